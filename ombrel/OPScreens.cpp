#include "ombrel/OPScreens.h"

#include "ombrel/ActionRef.h"
#include "ombrel/CheckLine.h"
#include "ombrel/OPBase.h"
#include "ombrel/OPField.h"
#include "ombrel/OPModel.h"
#include "ombrel/PanelModelTable.h"
#include "support/IniDocument.h"
#include "support/Texts.h"

#include <QList>
#include <QSet>

#include <algorithm>
#include <vector>

namespace {
// "%s - W:Nome de campo %s repetido na tela".
constexpr int TxRepeatedFieldName = 62442;
// Two fields of a screen with a cell in common: both fields, the first such cell.
constexpr int TxFieldsShareCell = 65603;
} // namespace

QString AccessLevelName(int level)
{
    return LoadText(level >= 0 && level <= 4 ? 41410 + level : 41443);
}

// ---- TOPScreen ----

TOPScreen::TOPScreen(const QString &name, const TOPBase *owner) : RecordItem(name, 0), m_owner(owner)
{
    Type = ItemType::Screen;
    NameFormat = LoadText(54205); // "Campo%02d": new fields are named in the session's language
    // Fields read from a project keep the names they have; a renamed field takes a name no
    // other field of the screen has.
    AllowDuplicates = true;
    UniqueRenames = true;
    SetDefaults();
}

void TOPScreen::SetDefaults()
{
    const int identifier = m_rec.i32(IdentifierOffset);
    TCustomDList::SetDefaults();
    m_rec.clear();
    m_rec.setI32(RefreshOffset, 2000);
    for (int i = 0; i < 5; ++i)
        SetActionAt(i, ActionRef::NoCommand);
    for (int i = 0; i < TextSize; ++i)
        m_rec.setByte(TextOffset + i, ' ');
    // The identifier is the screen list's to give.
    SetIdentifier(identifier);
}

void TOPScreen::Renew()
{
    // Its fields go with SetDefaults: renewing them first would be work thrown away.
    SetDefaults();
}

QByteArray TOPScreen::Text() const
{
    const QByteArray field = m_rec.bytes().mid(TextOffset, TextSize);
    const qsizetype end = field.indexOf('\0');
    return end < 0 ? field : field.left(end);
}

void TOPScreen::SetText(const QByteArray &text)
{
    const QByteArray cut = text.left(TextSize);
    for (qsizetype i = 0; i < cut.size(); ++i)
        m_rec.setByte(TextOffset + i, cut[i]);
    if (cut.size() < TextSize)
        m_rec.setByte(TextOffset + cut.size(), '\0');
}

int TOPScreen::MaxChildren() const
{
    return PanelModels::MaxFieldsPerScreen;
}

std::unique_ptr<TCustomDItem> TOPScreen::CreateItem(const QString &name)
{
    // A stored screen may hold the fields of a larger model chosen before (the check
    // reports the excess); an added field obeys the current model.
    const int limit = Loading || !m_owner ? PanelModels::MaxFieldsPerScreen : m_owner->Model()->FieldsPerScreen();
    if (Count() >= limit)
        return nullptr;
    if (!Loading)
        m_rec.setI32(FieldCountOffset, FieldCount() + 1);
    return std::make_unique<TOPField>(name, m_owner);
}

int TOPScreen::DeleteItem(TCustomDItem *child)
{
    const int st = TCustomDList::DeleteItem(child);
    if (st == 0 && !Loading)
        m_rec.setI32(FieldCountOffset, FieldCount() - 1);
    return st;
}

int TOPScreen::ImportKeys(const IniSection &keys)
{
    const int count = keys.ReadInteger(u"COUNT", -1);
    const int identifier = keys.ReadInteger(u"ID", -1);
    if (count == -1 || identifier == -1)
        return ItemStatus::Refused;
    m_rec.setI32(FieldCountOffset, count);
    SetDescription(keys.ReadString(u"DESC").left(DescriptionSize - 1));
    SetIdentifier(identifier);
    const int refresh = keys.ReadInteger(u"REF_TIME", -1);
    if (refresh != -1)
        m_rec.setI32(RefreshOffset, refresh);
    const int level = keys.ReadInteger(u"ACS_LEV", -1);
    if (level != -1)
        m_rec.setI32(AccessOffset, level);
    static const char *const actions[5] = {"ENTER_MAC", "EXIT_MAC", "REF_MAC", "NEXT_MAC", "PREV_MAC"};
    for (int i = 0; i < 5; ++i)
        SetActionAt(i, ActionRef::FromScript(keys.ReadInteger(QLatin1StringView(actions[i]), ActionRef::NoCommand)));
    const QString data = keys.ReadString(u"DATA");
    if (!data.isEmpty())
        SetText(platform::Cp1252::encode(data.mid(1, data.size() - 2)));
    return 0;
}

void TOPScreen::Check(CheckReport &report, QString &path)
{
    TCustomDItem::Check(report, path);
    const TOPBase *base = m_owner;
    if (!base) {
        CheckChildren(report, path);
        return;
    }
    const TOPModel *model = base->Model();
    const qint64 used = qint64(model->Lines()) * model->Columns();
    if (used >= 0 && used < TextSize)
        m_rec.setByte(TextOffset + used, '\0');
    for (int i = 0; i < 5; ++i) {
        const int32_t ref = ActionAt(i);
        if (ActionRef::IdOf(ref) != 0 && base->CheckReference(ItemType::Command, ref) != 1)
            AddCheckLine(report, 55470 + i, path);
    }
    m_rec.setI32(FieldCountOffset, Count());
    if (Count() > model->FieldsPerScreen())
        AddCheckLine(report, 55475, path);
    // Fields read from older projects may share a name; each such name is told once.
    QSet<QString> seen, told;
    for (int i = 0; i < Count(); ++i) {
        const QString &name = ItemAt(i)->Name;
        if (!IsBlankItemName(name) && seen.contains(name) && !told.contains(name)) {
            AddCheckLine(report, TxRepeatedFieldName, path, {name});
            told.insert(name);
        }
        seen.insert(name);
    }
    checkSharedCells(report, path);
    CheckChildren(report, path);
}

void TOPScreen::checkSharedCells(CheckReport &report, const QString &path)
{
    // Two fields with a cell in common: the panel draws one over the other, so the screen
    // shows something other than either field. Hidden fields draw nothing.
    QList<const TOPField *> shown;
    for (int i = 0; i < Count(); ++i)
        if (const auto *f = dynamic_cast<const TOPField *>(ItemAt(i)); f && f->FieldType() != FieldTypes::Hidden)
            shown.append(f);
    for (qsizetype a = 0; a < shown.size(); ++a)
        for (qsizetype b = a + 1; b < shown.size(); ++b) {
            const TOPField &f = *shown[a], &g = *shown[b];
            const qint64 top = std::max<qint64>(f.Line(), g.Line());
            const qint64 left = std::max<qint64>(f.Column(), g.Column());
            if (top > std::min(f.LastLine(), g.LastLine()) || left >= std::min(f.End(), g.End()))
                continue;
            AddCheckLine(report, TxFieldsShareCell, path, {ItemNameOrPlace(f), ItemNameOrPlace(g), left, top});
        }
}

// ---- TOPScreens ----

TOPScreens::TOPScreens(const QString &name, const TOPBase *owner) : TCustomDGroup(name), m_owner(owner)
{
    Type = ItemType::Screens;
    NameFormat = LoadText(54204); // "Tela%02d": new screens are named in the session's language
    Sorted = ItemTypeRow(Type)->sortedChildren;
}

void TOPScreens::Renew()
{
    // Its screens and their fields go with SetDefaults: renewing them first would be work
    // thrown away.
    SetDefaults();
}

TOPScreen *TOPScreens::ScreenAt(int position) const
{
    return dynamic_cast<TOPScreen *>(ItemAt(position));
}

int TOPScreens::FreeIdentifier() const
{
    // The lowest identifier no screen holds: one pass marks the identifiers in use (there
    // are never more than Count() of them, so the answer is at most Count()).
    std::vector<bool> used(size_t(Count()) + 1, false);
    for (int i = 0; i < Count(); ++i) {
        const int id = ScreenAt(i)->Identifier();
        if (id >= 0 && id <= Count())
            used[size_t(id)] = true;
    }
    return int(std::find(used.begin(), used.end(), false) - used.begin());
}

QList<ItemReference> TOPScreen::References()
{
    QList<ItemReference> refs;
    for (int which = 0; which < 5; ++which)
        refs.append({ItemRefKind::Action, ActionAt(which), [this, which](int32_t v) { SetActionAt(which, v); }});
    return refs;
}

std::unique_ptr<TCustomDItem> TOPScreens::CreateItem(const QString &name)
{
    return CreateList(name);
}

std::unique_ptr<TCustomDList> TOPScreens::CreateList(const QString &name)
{
    if (Count() >= MaxScreens)
        return nullptr;
    auto screen = std::make_unique<TOPScreen>(name, m_owner);
    // A load or an import gives each screen its identifier from the file: looking for a
    // free one for each would make the load quadratic in its screens.
    screen->SetIdentifier(Loading ? 0 : FreeIdentifier());
    return screen;
}

int TOPScreens::DeleteItem(TCustomDItem *child)
{
    auto *screen = dynamic_cast<TOPScreen *>(child);
    if (!screen || IndexOfItem(screen) < 0)
        return ItemStatus::NotFound;
    const int freed = screen->Identifier();
    const int st = TCustomDGroup::DeleteItem(screen);
    if (st != 0)
        return st;
    for (int i = 0; i < Count(); ++i)
        if (ScreenAt(i)->Identifier() == Count())
            ScreenAt(i)->SetIdentifier(freed);
    return 0;
}

TCustomDList *TOPScreens::GetList(int n) const
{
    if (ConvertingByPosition)
        return ListAt(n);
    for (int i = 0; i < Count(); ++i)
        if (ScreenAt(i)->Identifier() == n)
            return ScreenAt(i);
    return nullptr;
}

int TOPScreens::IndexOfId(int32_t id) const
{
    const TOPScreen *screen = ScreenAt(BaseIndexOfId(id));
    return screen ? screen->Identifier() : -1;
}

TCustomDItem *TOPScreens::Paste()
{
    auto *screen = dynamic_cast<TOPScreen *>(TCustomDGroup::Paste());
    if (screen)
        screen->SetIdentifier(Count() - 1);
    return screen;
}

void TOPScreens::Check(CheckReport &report, QString &path)
{
    TCustomDItem::Check(report, path);
    if (!m_owner) {
        CheckChildren(report, path);
        return;
    }
    const TOPModel *model = m_owner->Model();
    if (Count() > model->MaxScreens())
        AddCheckLine(report, 55560, path);
    if (Count() == 0)
        AddCheckLine(report, 55561, path);
    // Every walk by identifier expects exactly 0 .. count - 1.
    QList<std::pair<QString, int>> identifiers;
    for (int i = 0; i < Count(); ++i)
        identifiers.append({ScreenAt(i)->Name, ScreenAt(i)->Identifier()});
    AddDenseNumberLines(report, 55562, path, identifiers);
    CheckChildren(report, path);
}
