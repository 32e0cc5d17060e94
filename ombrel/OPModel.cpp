/*
 * Fills, imports and checks the record that describes the chosen panel. The constructor and Renew
 * both go through SetDefaults; an import then overwrites the code, initial action, clock and
 * password fields, and ends by copying the table row of the code into the resource fields. Screen
 * and tag checks read those copies and not the table, so a new code counts for them only after
 * CopyResources has run.
 */
#include "ombrel/OPModel.h"

#include "ombrel/ActionRef.h"
#include "ombrel/CheckLine.h"
#include "ombrel/OPBase.h"
#include "ombrel/PanelModelTable.h"
#include "support/IniDocument.h"

TOPModel::TOPModel(const QString &name, const TOPBase *owner) : RecordItem(name), m_owner(owner)
{
    Type = ItemType::Model;
    SetDefaults();
}

void TOPModel::SetDefaults()
{
    m_rec.clear();
    m_rec.setI32(ProtocolOffset, 4);
    m_rec.setI32(ProtocolModeOffset, 1);
    m_rec.setI32(InitialActionOffset, ActionRef::NoCommand);
    m_rec.setByte(FailureCharOffset, '?');
    for (int level = 0; level < 4; ++level) {
        // Each level takes eight bytes, password first and logout second: level 2 has password 3
        // at offset 496 and logout 15 at 500.
        m_rec.setI32(PasswordOffset + 8 * level, DefaultPasswords[level]);
        m_rec.setI32(PasswordOffset + 8 * level + 4, DefaultLogouts[level]);
    }
    SetModified(false);
}

void TOPModel::CopyResources()
{
    const PanelModels::Row &r = PanelModels::Of(Code());
    m_rec.setText(DescriptionOffset, DescriptionSize, PanelModels::Description(Code()));
    // The order must match the offsets from LinesOffset on, four bytes apart: maxScreens, at index
    // 5, lands at 712 + 20 = 732, which is MaxScreensOffset.
    const int values[] = {r.lines, r.columns, r.totalKeys, r.functionKeys, r.leds, r.maxScreens, r.fieldsPerScreen,
                          r.backlight, r.sound, r.localReal, r.localInteger, r.localLogic};
    for (int i = 0; i < int(std::size(values)); ++i)
        m_rec.setI32(LinesOffset + 4 * i, values[i]);
}

int TOPModel::ImportKeys(const IniSection &keys)
{
    const int code = keys.ReadInteger(u"EQP_ID", -1);
    // Leaves before the first write, so a refused section changes nothing in the record.
    if (code == -1)
        return ItemStatus::Refused;
    SetCode(code);
    SetInitialAction(ActionRef::FromScript(keys.ReadInteger(u"INI_MACRO", 0)));
    m_rec.setI32(UseClockOffset, keys.ReadBool(u"USE_RTC", false) ? 1 : 0);
    m_rec.setI32(ClockMemoryOffset, keys.ReadInteger(u"INI_RTC", 0));
    static const char *const names[4][2] = {
        {"ADM_PW", "ADM_LOG"}, {"MAN_PW", "MAN_LOG"}, {"SUP_PW", "SUP_LOG"}, {"OPE_PW", "OPE_LOG"}};
    for (int level = 0; level < 4; ++level) {
        const int pw = PasswordOffset + 8 * level;
        // A missing key keeps the value already in the record.
        m_rec.setI32(pw, keys.ReadInteger(QLatin1StringView(names[level][0]), m_rec.i32(pw)));
        m_rec.setI32(pw + 4, keys.ReadInteger(QLatin1StringView(names[level][1]), m_rec.i32(pw + 4)));
    }
    CopyResources();
    return 0;
}

QList<ItemReference> TOPModel::References()
{
    // The setter captures this model, so the returned list must not be used after the model is
    // gone.
    return {{ItemRefKind::Action, InitialAction(), [this](int32_t v) { SetInitialAction(v); }}};
}

void TOPModel::Check(CheckReport &report, QString &path)
{
    TCustomDItem::Check(report, path);
    if (Code() == 0)
        AddCheckLine(report, 55430, path);
    const int32_t action = InitialAction();
    if (m_owner && m_owner->CheckReference(ActionRef::IsCommand(action) ? ItemType::Command : ItemType::Macro, action) != 1)
        AddCheckLine(report, 55431, path);
    if (Protocol() == 0)
        AddCheckLine(report, 55432, path);
}
