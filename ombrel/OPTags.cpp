/*
 * Decides which data types a tag may have, and builds, imports, numbers and checks the tree of tag
 * groups and tags. The type functions work on one table, reached by row through RowOf. Creation
 * runs downward: TOPTags makes groups, a group makes tags and gives them its address and protocol,
 * and the workspace pointer is passed along at each step. The tag check then compares each tag
 * with the resources of the workspace's model.
 */
#include "ombrel/OPTags.h"

#include "ombrel/CheckLine.h"
#include "ombrel/DeviceTables.h"
#include "ombrel/OPBase.h"
#include "ombrel/OPModel.h"
#include "ombrel/PanelModelTable.h"
#include "support/IniDocument.h"
#include "support/Texts.h"

namespace TagTypes {

namespace {

// A type is offered when both masks share a bit with the current protocol and model; a zero mask
// rules it out.
struct TypeRow {
    int code;
    const char *name;
    int protocols; // 1 SCP-VELM, 2 MODBUS-RTU/TCP
    int models;    // 1 code 49, 2 50, 4 17, 8 19, 16 21, 32 51, 64 22
};

// The row order matters: it is the index into kAssign and the order in which NthAllowed counts.
// Codes are not rows: String48 has code 3 but stands in row 5. A model mask of 35 is 1 + 2 + 32,
// so it admits codes 49, 50 and 51. The last row is outside the searches and only lends its name
// to unknown types.
constexpr TypeRow kRows[] = {
    {0, "Logic", 3, 35},          {1, "Integer16", 3, 35},       {2, "Real32", 3, 35},
    {5, "AnalogInput16", 2, 3},   {6, "DigitalInput16", 2, 3},  {3, "String48", 1, 3},
    {32, "LocalLogic", 3, 127},   {33, "LocalInteger16", 3, 127}, {34, "LocalReal32", 3, 127},
    {35, "LocalString48", 1, 127}, {37, "Indefinido", 0, 0},
};
constexpr int kTypeRows = 10; // the end mark not counted

// The first argument of AssignmentAllowed picks the row, the second the column, both in kRows
// order. The table is not symmetric: Integer16 with AnalogInput16 is allowed, the reverse is not.
// String types pair only with string types.
constexpr unsigned char kAssign[kTypeRows][kTypeRows] = {
    {1, 1, 1, 0, 0, 0, 1, 1, 1, 0}, {1, 1, 1, 1, 1, 0, 1, 1, 1, 0}, {1, 1, 1, 1, 1, 0, 1, 1, 1, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 0, 0, 1},
    {1, 1, 1, 0, 0, 0, 1, 1, 1, 0}, {1, 1, 1, 1, 1, 0, 1, 1, 1, 0}, {1, 1, 1, 1, 1, 0, 1, 1, 1, 0},
    {0, 0, 0, 0, 0, 1, 0, 0, 0, 1},
};

int protocolBit(int protocol)
{
    if (protocol == 4)
        return 1;
    // Any other protocol gives 0, which no mask matches, so no type is allowed under it.
    return protocol == 8 || protocol == 9 ? 2 : 0;
}

// Bit order of the model masks.
constexpr int kModelOrder[] = {49, 50, 17, 19, 21, 51, 22};

int modelBit(int model)
{
    return PanelModels::ModelBit(kModelOrder, model);
}

bool allowed(const TypeRow &r, int model, int protocol)
{
    return (r.protocols & protocolBit(protocol)) && (r.models & modelBit(model));
}

} // namespace

// Counts from 0 over the allowed rows; n drops only on those, because the mask test comes first.
// For model 17 and protocol 4 the local types alone remain, so n = 1 gives 33. An n that is
// negative or too large gives Undefined.
int NthAllowed(int model, int protocol, int n)
{
    for (int i = 0; i < kTypeRows; ++i)
        if (allowed(kRows[i], model, protocol) && n-- == 0)
            return kRows[i].code;
    return Undefined;
}

// The inverse of NthAllowed: type 33 under model 17 and protocol 4 gives 1. A known type that is
// not allowed gets the position of the last allowed one before it, or -1 if there is none; an
// unknown type gives -1.
int PositionOfAllowed(int model, int protocol, int type)
{
    const int row = RowOf(type);
    int count = 0;
    for (int i = 0; i <= row && i < kTypeRows; ++i)
        if (allowed(kRows[i], model, protocol))
            ++count;
    return count - 1;
}

QString Name(int type)
{
    const int row = RowOf(type);
    return QString::fromLatin1(kRows[row < 0 ? kTypeRows : row].name);
}

int RowOf(int type)
{
    for (int i = 0; i < kTypeRows; ++i)
        if (kRows[i].code == type)
            return i;
    return -1;
}

bool IsValid(int type)
{
    return type >= 32 || DeviceDataTypeWritable(type);
}

bool IsNumeric(int type)
{
    return IsValid(type) && type != String48 && type != LocalString48;
}

bool IsLocal(int type)
{
    // Relies on the local codes being consecutive, 32 to 35.
    return type >= LocalLogic && type <= LocalString48;
}

bool AssignmentAllowed(int first, int second)
{
    const int a = RowOf(first), b = RowOf(second);
    // Both rows are tested before the lookup, since an unknown type has row -1.
    return a >= 0 && b >= 0 && kAssign[a][b] != 0;
}

} // namespace TagTypes

namespace {

// The protocol of the workspace's model; 4 outside a workspace.
int modelProtocol(const TOPBase *owner)
{
    return owner ? owner->Model()->Protocol() : 4;
}

} // namespace

// ---- TOPTag ----

TOPTag::TOPTag(const QString &name, const TOPBase *owner) : RecordItem(name), m_owner(owner)
{
    Type = ItemType::Tag;
    SetDefaults();
}

void TOPTag::SetDefaults()
{
    m_rec.clear();
    // The constructor is given no parent, so TOPTagGroup::CreateItem sets address and protocol
    // itself; this branch serves a tag already in a group when its defaults are set again.
    const auto *group = dynamic_cast<const TOPTagGroup *>(Parent);
    m_rec.setI32(ProtocolOffset, group ? group->Protocol() : modelProtocol(m_owner));
    m_rec.setI32(AddressOffset, group ? group->Address() : 1);
    m_rec.setI32(QuantityOffset, 1);
    // Both ranges start as 0 to 100, so switching the scale on without other changes passes the
    // check for empty ranges.
    m_rec.setF64(SourceMaxOffset, 100.0);
    m_rec.setF64(EngMaxOffset, 100.0);
}

void TOPTag::SetScale(bool on, double srcMin, double srcMax, double engMin, double engMax)
{
    m_rec.setI32(UseScaleOffset, on ? 1 : 0);
    m_rec.setF64(SourceMinOffset, srcMin);
    m_rec.setF64(SourceMaxOffset, srcMax);
    m_rec.setF64(EngMinOffset, engMin);
    m_rec.setF64(EngMaxOffset, engMax);
}

int TOPTag::ImportKeys(const IniSection &keys)
{
    SetProtocol(4);
    SetDescription(keys.ReadString(u"DESC").left(DescriptionSize - 1));
    const int type = keys.ReadInteger(u"TYPE", -1);
    const int variable = keys.ReadInteger(u"INIT_ID", -1);
    // Both values are stored even when missing, as -1; the refusal comes only at the end, after
    // the tag has been changed.
    SetTagType(type);
    SetVariable(variable);
    // Limits are read as whole numbers. Without the flag, the scale already in the record stays.
    if (keys.ReadBool(u"USE_SCALE", false))
        SetScale(true, keys.ReadInteger(u"UC_MIN", 0),
                 keys.ReadInteger(u"UC_MAX", 100),
                 keys.ReadInteger(u"UE_MIN", 0),
                 keys.ReadInteger(u"UE_MAX", 100));
    return type == -1 || variable == -1 ? ItemStatus::Refused : 0;
}

void TOPTag::Check(CheckReport &report, QString &path)
{
    TCustomDItem::Check(report, path);
    if (!m_owner)
        return;
    const TOPModel *model = m_owner->Model();
    const int type = TagType();
    const int variable = Variable();
    if (model->ProtocolMode() == 0 && !TagTypes::IsLocal(type))
        AddCheckLine(report, 55500, path);
    // Local variables count from 0, so a model with 100 reals accepts 0 to 99.
    if (type == TagTypes::LocalReal32 && variable >= model->LocalReal())
        AddCheckLine(report, 55501, path);
    if (type == TagTypes::LocalInteger16 && variable >= model->LocalInteger())
        AddCheckLine(report, 55502, path);
    if (type == TagTypes::LocalLogic && variable >= model->LocalLogic())
        AddCheckLine(report, 55503, path);
    // A string is reckoned as 50 local integers, and the division drops the rest: 120 integers
    // leave room for strings 0 and 1.
    if (type == TagTypes::LocalString48 && variable >= model->LocalInteger() / 50)
        AddCheckLine(report, 55505, path);
    // A range with equal ends has no width to scale over.
    if (UseScale() && (m_rec.f64(SourceMaxOffset) == m_rec.f64(SourceMinOffset) ||
                       m_rec.f64(EngMaxOffset) == m_rec.f64(EngMinOffset)))
        AddCheckLine(report, 55504, path);
}

// ---- TOPTagGroup ----

TOPTagGroup::TOPTagGroup(const QString &name, const TOPBase *owner) : RecordItem(name, 0), m_owner(owner)
{
    Type = ItemType::TagGroup;
    NameFormat = QStringLiteral("Tag%02d");
    Sorted = ItemTypeRow(Type)->sortedChildren;
    SetDefaults();
}

void TOPTagGroup::SetDefaults()
{
    TCustomDList::SetDefaults();
    m_rec.clear();
    SetAddress(1);
    SetProtocol(modelProtocol(m_owner));
}

int TOPTagGroup::ImportKeys(const IniSection &)
{
    SetAddress(1);
    SetProtocol(4);
    return 0;
}

void TOPTagGroup::Renew()
{
    // Its tags go with SetDefaults: renewing them first would be work thrown away.
    SetDefaults();
}

std::unique_ptr<TCustomDItem> TOPTagGroup::CreateItem(const QString &name)
{
    if (Count() >= MaxTags)
        return nullptr;
    auto tag = std::make_unique<TOPTag>(name, m_owner);
    // These replace the defaults from the tag's constructor, which could not see the group.
    tag->SetAddress(Address());
    tag->SetProtocol(Protocol());
    return tag;
}

// ---- TOPTags ----

TOPTags::TOPTags(const QString &name, const TOPBase *owner) : TCustomDGroup(name), m_owner(owner)
{
    Type = ItemType::Tags;
    NameFormat = LoadText(54206); // "Grupo%02d": new groups are named in the session's language
    Sorted = ItemTypeRow(Type)->sortedChildren;
}

void TOPTags::Renew()
{
    // Its groups and their tags go with SetDefaults: renewing them first would be work
    // thrown away.
    SetDefaults();
}

std::unique_ptr<TCustomDItem> TOPTags::CreateItem(const QString &name)
{
    return CreateList(name);
}

std::unique_ptr<TCustomDList> TOPTags::CreateList(const QString &name)
{
    // A full list yields null, which callers must expect.
    if (Count() >= MaxGroups)
        return nullptr;
    return std::make_unique<TOPTagGroup>(name, m_owner);
}

// Numbers run on across groups: with three tags in the first and two in the second, the second
// gets 3 and 4. Members that are not tags use up no number.
void TOPTags::RenumberTags()
{
    int next = 0;
    ForEachMember([&next](TCustomDList *, TCustomDItem *item) {
        if (auto *tag = dynamic_cast<TOPTag *>(item))
            tag->SetIdentifier(next++);
    });
}

TOPTag *TOPTags::FindTag(int32_t id) const
{
    for (int i = 0; i < Count(); ++i)
        if (const TCustomDList *list = ListAt(i))
            if (auto *tag = dynamic_cast<TOPTag *>(list->FindById(id)))
                return tag;
    return nullptr;
}
