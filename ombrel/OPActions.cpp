/*
 * Implements the commands and macros of a project and the lists that create them: import from key
 * sections, checks, and the references each item holds to others. TOPCommand::Check hands the
 * command's code to four groups of checks until one recognises it. TOPCommand::References reads
 * the same parameters by the same codes, so a change to what a parameter means has to be made in
 * both places. TOPMacros keeps the macro numbers running from 0 to count - 1 through CreateItem,
 * DeleteItem and Paste, and its Check reports numbers that break this.
 */
#include "ombrel/OPActions.h"

#include "ombrel/ActionRef.h"
#include "ombrel/CheckLine.h"
#include "ombrel/CommandTable.h"
#include "ombrel/OPBase.h"
#include "ombrel/OPModel.h"
#include "ombrel/OPScreens.h"
#include "ombrel/OPTags.h"
#include "ombrel/PanelModelTable.h"
#include "support/IniDocument.h"
#include "support/Texts.h"

#include <QList>

#include <algorithm>
#include <vector>

namespace {
constexpr int kListFull = 40320, kBadIndex = 40321, kListEmpty = 40322;
}

// ---- TOPCommand ----

TOPCommand::TOPCommand(const QString &name, const TOPBase *owner) : RecordItem(name), m_owner(owner)
{
    Type = ItemType::Command;
    SetDefaults();
}

int TOPCommand::ImportKeys(const IniSection &keys)
{
    // Without a CMD key the code becomes -1, which the check reports as 55266.
    SetCode(keys.ReadInteger(u"CMD", -1));
    SetValue(keys.ReadFloat(u"DVAL", 0.0));
    // The import ends at the first missing number, so a parameter after a gap is not read. One key
    // too many refuses the section after the earlier parameters have already been stored.
    for (int i = 0; keys.ValueExists(NumberedKey("P", i, 0)); ++i) {
        if (i >= Params)
            return ItemStatus::Refused;
        int32_t p = keys.ReadInteger(NumberedKey("P", i, 0), 0);
        const bool direct = keys.ReadInteger(NumberedKey("P", i, 0, "D"), 0) != 0;
        const bool hex = keys.ReadInteger(NumberedKey("P", i, 0, "H"), 0) != 0;
        if (direct || hex) {
            // A hex parameter is also marked direct, even when its D key is absent. Its value
            // keeps the low 16 bits, so -1 becomes 65535.
            SetFlags(i, Flags(i) | DirectFlag | (hex ? HexFlag : 0));
            if (hex)
                p &= 0xFFFF;
        } else {
            p = ActionRef::FromScript(p);
        }
        SetParam(i, p);
    }
    return 0;
}

namespace {

// An OpenScreen command's field past its screen's fields: the screen, the field, the count.
constexpr int TxNoSuchFieldOfScreen = 65605;

// The parameters of one command checked against its workspace's model, tags and actions.
// Each group of codes has its own check, which answers false for a code it does not know.
class CommandCheck
{
public:
    // The base is dereferenced here, so it must not be null; TOPCommand::Check returns earlier for
    // a command without an owner. The report and path are held by reference and the first three
    // parameters are copied, so an object serves one check and is not kept.
    CommandCheck(const TOPCommand &command, const TOPBase *base, CheckReport &report, const QString &path)
        : m_command(command), m_base(base), m_model(base->Model()), m_tags(base->Tags()), m_report(report),
          m_path(path), p0(command.Param(0)), p1(command.Param(1)), p2(command.Param(2))
    {
    }

    bool Screens(int code) const;
    bool TagOperations(int code) const;
    bool ConditionalActions(int code) const;
    bool PanelFeatures(int code) const;

private:
    void err(int id) const { AddCheckError(m_report, m_path, id); }
    bool isTag(int32_t p) const { return m_base->CheckReference(ItemType::Tag, p) == 1; }
    int tagType(int32_t p) const
    {
        const TOPTag *t = m_tags->FindTag(p);
        return t ? t->TagType() : -1;
    }
    bool actionFound(int32_t ref) const { return m_base->CheckReference(ItemType::Command, ref) == 1; }
    // The field a screen opens at (from 1): past the fields of a screen that has fields,
    // the panel cannot open the screen there.
    void fieldOfScreen(int32_t screenId, int32_t field) const
    {
        const TCustomDItem *screen = m_base->Screens()->FindById(screenId);
        const auto *list = dynamic_cast<const TCustomDList *>(screen);
        // A screen with 3 fields accepts positions up to 3 and reports 4. A list without fields
        // accepts every position.
        if (!list || list->Count() == 0 || field <= list->Count())
            return;
        AddCheckLine(m_report, TxNoSuchFieldOfScreen, m_path, {ItemNameOrPlace(*screen), field, list->Count()});
    }
    void counterTag(int32_t p) const // codes 78, 79, 87, 96, 100
    {
        // The type is looked at only once the tag is known to exist, so each parameter gives at
        // most one error.
        if (p == 0 || !isTag(p))
            err(55292);
        else if (tagType(p) != 1 && tagType(p) != TagTypes::LocalInteger16)
            err(55294);
    }

    const TOPCommand &m_command;
    const TOPBase *m_base;
    const TOPModel *m_model;
    TOPTags *m_tags;
    CheckReport &m_report;
    const QString &m_path;
    const int32_t p0, p1, p2;
};

bool CommandCheck::Screens(int code) const
{
    switch (code) {
    // Both codes mean that no command is set; -1 is also what an import without a CMD key leaves.
    case 0:
    case -1:
        err(55266);
        return true;
    case 16:
        if (m_base->CheckReference(ItemType::Screen, p0) != 1)
            err(55267);
        else if (m_base->Screens()->IndexOfId(p0) >= m_model->MaxScreens())
            err(55268);
        else
            fieldOfScreen(p0, p1);
        return true;
    case 19:
        // Only kind 0 carries a screen id in the second parameter, so the other two kinds skip
        // that test. References follows the same rule.
        if (p0 < 0 || p0 > 2)
            err(55271);
        else if (p0 == 0 && m_base->CheckReference(ItemType::Screen, p1) != 1)
            err(55267);
        return true;
    case 24:
        if (p0 <= 0)
            err(55269);
        else if (p0 >= m_model->FieldsPerScreen())
            err(55270);
        return true;
    default:
        return false;
    }
}

bool CommandCheck::TagOperations(int code) const
{
    switch (code) {
    case 32:
        if (!isTag(p0))
            err(55273);
        else if (!TagTypes::IsNumeric(tagType(p0)))
            err(55272);
        return true;
    case 33:
        if (!isTag(p0))
            err(55274);
        if (!isTag(p1))
            err(55273);
        // The two tags are tested separately so that both can be reported. Their types are
        // compared only when both exist, since tagType gives -1 for a missing tag.
        if (isTag(p0) && isTag(p1) && !TagTypes::AssignmentAllowed(tagType(p0), tagType(p1)))
            err(55275);
        return true;
    case 34:
    case 35:
        if (!isTag(p0))
            err(55276);
        if (!isTag(p1))
            err(55273);
        if (isTag(p0) && isTag(p1)) {
            if (!TagTypes::AssignmentAllowed(tagType(p0), tagType(p1)))
                err(55275);
            // Code 35 needs the assignment to be allowed in both directions, code 34 in one only.
            // A pair that fits neither way therefore gets the error twice.
            if (code == 35 && !TagTypes::AssignmentAllowed(tagType(p1), tagType(p0)))
                err(55275);
        }
        return true;
    case 36:
        if (Comparisons::At(p0) < 0)
            err(55297);
        if (!isTag(p1))
            err(55293);
        // A direct parameter is a plain number, so it is not looked up as a tag.
        if (!m_command.IsDirect(2) && !isTag(p2))
            err(55293);
        return true;
    case 37: case 38: case 39: case 40: case 41: case 42: case 43:
        if (!isTag(p0))
            err(55293);
        if (!m_command.IsDirect(1) && !isTag(p1))
            err(55293);
        if (!isTag(p2))
            err(55273);
        return true;
    default:
        return false;
    }
}

bool CommandCheck::ConditionalActions(int code) const
{
    if (code != 48 && code != 49)
        return false;
    // An id of 0 inside the reference means that no action is chosen, which is allowed for one of
    // the two.
    const bool trueSet = ActionRef::IdOf(p0) != 0, falseSet = ActionRef::IdOf(p2) != 0;
    // Every failed test down to the tag rules returns at once, so the cycle search below runs only
    // on actions that exist.
    if ((trueSet && !actionFound(p0)) || (falseSet && !actionFound(p2))) {
        err(55287);
        return true;
    }
    if (!trueSet && !falseSet) {
        err(55278);
        return true;
    }
    // Without a tag only the first action may be set: the second alone gives 55279, both give
    // 55280, and the first alone passes.
    if (p1 != 0) {
        if (!isTag(p1)) {
            err(55274);
            return true;
        }
    } else if (!trueSet) {
        err(55279);
        return true;
    } else if (falseSet) {
        err(55280);
        return true;
    }
    if (trueSet && m_base->HasActionCycle(p0))
        err(55281);
    if (falseSet && m_base->HasActionCycle(p2))
        err(55282);
    return true;
}

bool CommandCheck::PanelFeatures(int code) const
{
    switch (code) {
    case 64:
        if (p0 < 0 || p0 >= PanelModels::Of(m_model->Code()).timers)
            err(55289);
        // The action and the limit of 100 on parameter 4 matter only when the second parameter is
        // 1. An unset action counts as missing here, unlike in ConditionalActions.
        if (p1 == 1) {
            if (ActionRef::IdOf(p2) == 0 || !actionFound(p2))
                err(55290);
            if (m_command.Param(4) < 100)
                err(55291);
        }
        return true;
    case 78: case 79: case 96: case 100:
        counterTag(p0);
        return true;
    case 80:
        if (!m_model->Backlight())
            err(55296);
        return true;
    case 82:
        // The lower limits of the second and third parameters apply only when the first one is 2.
        if (!m_model->Sound())
            err(55283);
        else if (p0 == 2 && (p1 < 1 || p2 < 2))
            err(55284);
        return true;
    case 84:
    case 85:
        if (m_model->Leds() == 0)
            err(55295);
        return true;
    case 86:
        // A model without LEDs gets its own error; otherwise the index must lie between 0 and
        // Leds() - 1.
        if (m_model->Leds() == 0)
            err(55285);
        else if (p0 < 0 || p0 >= m_model->Leds())
            err(55286);
        return true;
    case 87:
        counterTag(p0);
        if (!m_command.IsDirect(1))
            counterTag(p1);
        return true;
    case 88:
        // The subtraction is done in 64 bits, so it cannot wrap. With LocalInteger() at 100, 93 is
        // the highest value accepted and 94 is reported.
        if (p0 > qint64(m_model->LocalInteger()) - 7)
            err(55288);
        return true;
    default:
        return false;
    }
}

} // namespace

void TOPCommand::Check(CheckReport &report, QString &path)
{
    TCustomDItem::Check(report, path);
    if (!m_owner)
        return;
    const CommandCheck check(*this, m_owner, report, path);
    const int code = Code();
    // The groups have no code in common, so their order does not affect the result. A code that
    // none of them knows adds no line.
    for (auto group : {&CommandCheck::Screens, &CommandCheck::TagOperations, &CommandCheck::ConditionalActions,
                       &CommandCheck::PanelFeatures})
        if ((check.*group)(code))
            break;
}

// Lists the parameters that name other items, each with its kind, its present value and a setter
// that writes a new id into the same parameter. An unset parameter is listed too, with the value
// 0. The setters keep a pointer to this command and must not be called after it is gone.
QList<ItemReference> TOPCommand::References()
{
    QList<ItemReference> refs;
    const auto param = [&](int kind, int i) {
        refs.append({kind, Param(i), [this, i](int32_t v) { SetParam(i, v); }});
    };
    const auto tag = [&](int i) { param(ItemRefKind::Tag, i); };
    const auto tagUnlessDirect = [&](int i) {
        if (!IsDirect(i))
            tag(i);
    };
    // As the compiler reads them: a parameter it writes as a number names nothing.
    switch (Code()) {
    case 16: param(ItemRefKind::Screen, 0); break;
    case 19:
        if (Param(0) == 0)
            param(ItemRefKind::Screen, 1);
        break;
    case 17: case 32: case 78: case 79: case 96: case 100: tag(0); break;
    case 33: case 34: case 35: tag(0); tag(1); break;
    case 36: tag(1); tagUnlessDirect(2); tag(3); break;
    case 37: case 38: case 39: case 40: case 41: case 42: case 43: tag(0); tagUnlessDirect(1); tag(2); break;
    case 48: case 49: param(ItemRefKind::Action, 0); tag(1); param(ItemRefKind::Action, 2); break;
    // The third parameter names an action only when the second is 1, the same condition under
    // which PanelFeatures checks it.
    case 64:
        if (Param(1) == 1)
            param(ItemRefKind::Action, 2);
        break;
    case 87: tag(0); tagUnlessDirect(1); break;
    default: break;
    }
    return refs;
}

// ---- TOPMacro ----

TOPMacro::TOPMacro(const QString &name, const TOPBase *owner) : RecordItem(name), m_owner(owner)
{
    Type = ItemType::Macro;
    SetDefaults();
}

int TOPMacro::SetData(const QByteArray &copy)
{
    const int n = LeReader(copy).i32At(CountOffset);
    // A copy with a wrong size or count is refused before anything is stored, so the macro keeps
    // its old content.
    if (copy.size() != Size || n < 0 || n > MaxEntries)
        return ItemStatus::Refused;
    m_rec.assign(copy);
    return 0;
}

int TOPMacro::CheckLoadedData()
{
    const int n = EntryCount();
    return n >= 0 && n <= MaxEntries ? 0 : ProjectReader::BadRecord;
}

int TOPMacro::ImportKeys(const IniSection &keys)
{
    const int n = keys.ReadInteger(u"TOTAL", 0);
    // The total is tested before the first store, so a refused section leaves the macro as it was.
    if (n < 0 || n > MaxEntries)
        return ItemStatus::Refused;
    SetEntryCount(n);
    SetNumber(keys.ReadInteger(u"ID", 0));
    // A missing entry key is stored as 0, which Check reports as 55382.
    for (int i = 0; i < n; ++i)
        SetEntry(i, keys.ReadInteger(NumberedKey("C", i, 2), 0));
    return 0;
}

int TOPMacro::InsertEntry(int position)
{
    const int n = EntryCount();
    if (n >= MaxEntries)
        return kListFull;
    // The new entry goes after the given position, so -1 inserts at the front and the last
    // position appends. With three entries and position 0, entries 1 and 2 move to 2 and 3, entry
    // 1 becomes 0 and the count is 4.
    const int at = position + 1;
    if (at < 0 || at > n)
        return kBadIndex;
    // Moving from the end down copies each entry before its place is overwritten.
    for (int i = n; i > at; --i)
        SetEntry(i, Entry(i - 1));
    SetEntry(at, 0);
    SetEntryCount(n + 1);
    Modified = true;
    return 0;
}

int TOPMacro::DeleteEntry(int position)
{
    const int n = EntryCount();
    if (n <= 0)
        return kListEmpty;
    if (position < 0 || position >= n)
        return kBadIndex;
    for (int i = position; i < n - 1; ++i)
        SetEntry(i, Entry(i + 1));
    // The slot that falls free is zeroed so that no old id stays in the record behind the count.
    SetEntry(n - 1, 0);
    SetEntryCount(n - 1);
    Modified = true;
    return 0;
}

void TOPMacro::Check(CheckReport &report, QString &path)
{
    TCustomDItem::Check(report, path);
    const TOPBase *base = m_owner;
    if (!base)
        return;
    const int n = EntryCount();
    if (n == 0)
        AddCheckLine(report, 55380, path);
    // The second bound keeps the loop within the entries a record can hold, whatever count it
    // carries.
    for (int i = 0; i < n && i < MaxEntries; ++i) {
        const int32_t id = Entry(i);
        if (id == 0)
            AddCheckLine(report, 55382, path);
        else if (!base->Commands()->FindById(id))
            AddCheckLine(report, 55381, path);
    }
    // A missing command is named above; only a real cycle is a recursive call.
    if (base->HasActionCycle(Id))
        AddCheckLine(report, 55383, path);
}

QList<ItemReference> TOPMacro::References()
{
    QList<ItemReference> refs;
    // Each setter addresses its entry by index, so inserting or deleting entries before it is used
    // would make it write to a different one.
    for (int i = 0; i < EntryCount() && i < MaxEntries; ++i)
        refs.append({ItemRefKind::Command, Entry(i), [this, i](int32_t v) { SetEntry(i, v); }});
    return refs;
}

// ---- TOPCommands ----

TOPCommands::TOPCommands(const QString &name, const TOPBase *owner) : TCustomDList(name, 0), m_owner(owner)
{
    // The type has to be set first, because the row that tells whether children are sorted is
    // looked up by it.
    Type = ItemType::Commands;
    NameFormat = LoadText(54202);
    Sorted = ItemTypeRow(Type)->sortedChildren;
}

void TOPCommands::Renew()
{
    // Its items go with SetDefaults: renewing them first would be work thrown away.
    SetDefaults();
}

std::unique_ptr<TCustomDItem> TOPCommands::CreateItem(const QString &name)
{
    // At the limit no item is made, and the caller has to handle the null.
    if (Count() >= MaxCommands)
        return nullptr;
    return std::make_unique<TOPCommand>(name, m_owner);
}

// ---- TOPMacros ----

TOPMacros::TOPMacros(const QString &name, const TOPBase *owner) : TCustomDList(name, 0), m_owner(owner)
{
    Type = ItemType::Macros;
    NameFormat = LoadText(54203);
    Sorted = ItemTypeRow(Type)->sortedChildren;
}

void TOPMacros::Renew()
{
    // Its items go with SetDefaults: renewing them first would be work thrown away.
    SetDefaults();
}

std::unique_ptr<TCustomDItem> TOPMacros::CreateItem(const QString &name)
{
    if (Count() >= MaxMacros)
        return nullptr;
    auto macro = std::make_unique<TOPMacro>(name, m_owner);
    // The lowest number no macro holds: at most Count(), found in one pass.
    std::vector<bool> used(size_t(Count()) + 1);
    for (int i = 0; i < Count(); ++i) {
        const int n = MacroAt(i)->Number();
        if (n >= 0 && n <= Count())
            used[size_t(n)] = true;
    }
    macro->SetNumber(int(std::find(used.begin(), used.end(), false) - used.begin()));
    return macro;
}

int TOPMacros::DeleteItem(TCustomDItem *child)
{
    auto *macro = dynamic_cast<TOPMacro *>(child);
    if (!macro || IndexOfItem(macro) < 0)
        return ItemStatus::NotFound;
    // The number is read before the deletion, after which the macro must not be touched.
    const int freed = macro->Number();
    const int st = TCustomDList::DeleteItem(macro);
    if (st != 0)
        return st;
    // Count() is now one lower and so equals the highest number of a gapless list; the macro that
    // holds it fills the gap. After deleting number 1 of 0, 1 and 2, the macro with number 2
    // becomes 1. If the highest number itself was deleted, nothing matches and nothing changes.
    for (int i = 0; i < Count(); ++i)
        if (MacroAt(i)->Number() == Count())
            MacroAt(i)->SetNumber(freed);
    return 0;
}

// Answers with the macro's number, not its place in the list, and with -1 when no macro is found.
// BaseIndexOfId gives the place.
int TOPMacros::IndexOfId(int32_t id) const
{
    const TOPMacro *macro = MacroAt(BaseIndexOfId(id));
    return macro ? macro->Number() : -1;
}

TCustomDItem *TOPMacros::Paste()
{
    auto *macro = dynamic_cast<TOPMacro *>(TCustomDList::Paste());
    // The count already includes the pasted macro, so it takes the next number after 0 to Count()
    // - 2.
    if (macro)
        macro->SetNumber(Count() - 1);
    return macro;
}

TOPMacro *TOPMacros::MacroOfNumber(int n) const
{
    // While this flag is set, n is taken as a place in the list and the stored numbers are
    // ignored.
    if (ConvertingByPosition)
        return MacroAt(n);
    for (int i = 0; i < Count(); ++i)
        if (MacroAt(i)->Number() == n)
            return MacroAt(i);
    return nullptr;
}

void TOPMacros::Check(CheckReport &report, QString &path)
{
    TCustomDItem::Check(report, path);
    // The program image numbers the macros 0 .. count - 1.
    QList<std::pair<QString, int>> numbers;
    for (int i = 0; i < Count(); ++i)
        numbers.append({MacroAt(i)->Name, MacroAt(i)->Number()});
    // The numbering is reported for the list as a whole, before the lines of the single macros.
    AddDenseNumberLines(report, 55384, path, numbers);
    CheckChildren(report, path);
}

// ---- TOPActions ----

TOPActions::TOPActions(const QString &name) : TCustomDList(name, 0)
{
    Type = ItemType::Actions;
    NameFormat = LoadText(54209);
}

// Unlike the two lists above, this one renews its items first and then sets its defaults, so the
// defaults have the last word.
void TOPActions::Renew()
{
    TCustomDList::Renew();
    SetDefaults();
}
