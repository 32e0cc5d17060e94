/*
 * Keeps a level, a press action and a release action for each function key in one flat record.
 * Defaults and imports both write through SetKey, while the check and the reference list read the
 * actions back, so all of them depend on the same 12-byte layout.
 */
#include "ombrel/OPKeyboard.h"

#include "ombrel/ActionRef.h"
#include "ombrel/CheckLine.h"
#include "ombrel/OPBase.h"
#include "ombrel/OPModel.h"
#include "support/IniDocument.h"

TOPKeyboard::TOPKeyboard(const QString &name, const TOPBase *owner) : RecordItem(name), m_owner(owner)
{
    Type = ItemType::Keyboard;
    SetDefaults();
}

void TOPKeyboard::SetDefaults()
{
    m_rec.clear();
    for (int k = 0; k < Keys; ++k)
        SetKey(k, 0, ActionRef::NoCommand, ActionRef::NoCommand);
}

// Key 2 has its level at byte 28, press at 32 and release at 36. The key is not range checked
// here, so callers must stay below Keys.
void TOPKeyboard::SetKey(int key, int level, int32_t press, int32_t release)
{
    m_rec.setI32(4 + 12 * key, level);
    m_rec.setI32(8 + 12 * key, press);
    m_rec.setI32(12 + 12 * key, release);
}

QList<ItemReference> TOPKeyboard::References()
{
    QList<ItemReference> refs;
    // Covers all keys of the record, including those beyond the model's count, so their actions
    // can be rewritten too.
    for (int key = 0; key < Keys; ++key)
        for (const int offset : {8 + 12 * key, 12 + 12 * key})
            refs.append({ItemRefKind::Action, m_rec.i32(offset), [this, offset](int32_t v) { m_rec.setI32(offset, v); }});
    return refs;
}

int TOPKeyboard::ImportKeys(const IniSection &keys)
{
    for (int k = 0; k < Keys; ++k) {
        const int level = keys.ReadInteger(NumberedKey("KEY", k, 2, "_LEV"), -1);
        const int32_t down =
            ActionRef::FromScript(keys.ReadInteger(NumberedKey("KEY", k, 2, "_DOWN"), ActionRef::NoCommand));
        const int32_t up =
            ActionRef::FromScript(keys.ReadInteger(NumberedKey("KEY", k, 2, "_UP"), ActionRef::NoCommand));
        // A level of -1 stands for a missing key and keeps the present level, whereas a missing
        // action is replaced by NoCommand.
        SetKey(k, level != -1 ? level : Level(k), down, up);
    }
    return 0;
}

void TOPKeyboard::Check(CheckReport &report, QString &path)
{
    TCustomDItem::Check(report, path);
    const TOPBase *base = m_owner;
    if (!base)
        return;
    // Limits the check to keys the model has, so actions left on higher keys are not reported.
    // Messages count keys from 1.
    const int keys = std::min(base->Model()->FunctionKeys(), int(Keys));
    for (int k = 0; k < keys; ++k) {
        const int32_t press = PressAction(k), release = ReleaseAction(k);
        if (ActionRef::IdOf(press) != 0 && base->CheckReference(ItemType::Command, press) != 1)
            AddCheckLine(report, 55360, path, {k + 1});
        if (ActionRef::IdOf(release) != 0 && base->CheckReference(ItemType::Command, release) != 1)
            AddCheckLine(report, 55361, path, {k + 1});
    }
}
