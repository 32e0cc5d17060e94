/*
 * Implements the item tree of a panel project: items with a name, an id and binary data, lists
 * that own ordered children, and groups whose children are lists. A load reads name and id, the
 * fixed part, the blocks and, for a list, a child count and the child records; a save writes them
 * in the same order, so both must change together. Changes travel upward through callbacks: a
 * renamed child tells its list, which rebuilds Names, and the list tells its group. While Loading
 * is set, Add does not mark, sort or refresh, and the names are rebuilt once at the end. The id
 * counter, the pump and the clipboard pointer are shared by all items.
 */
#include "ombrel/DataItem.h"

#include "ombrel/CheckLine.h"
#include "platform/Cp1252.h"
#include "support/ByteBuffer.h"
#include "support/IniDocument.h"
#include "support/TextTable.h"
#include "support/Texts.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <tuple>

namespace {

// The last id given out or read. Users increment it before taking it, so after a reset the first
// new id is 1, and 0 is left for the NoneText entry of a name list.
int32_t g_idCounter = 0;
std::function<void()> g_pump;
ItemClipboard *g_clipboard = nullptr;

// "%s - E:%s nº %d sem nome": the list's path, the item's kind and place.
constexpr int TxUnnamedItem = 62441;
// "%s - W:%s %s com nome repetido": the list's path, the items' kind and their name.
constexpr int TxRepeatedItemName = 62457;

// Children need 36 bytes of record at least (name and id).
constexpr qsizetype kMinRecord = kItemNameSize + 4;

// Indexed by the type code, so the rows must stay in the order of the ItemType enum. Row 6 (Tag),
// for example, has caption 41426, children not sorted, a name editable in the tree and image 6.
constexpr ItemTypeInfo kTypes[ItemType::Count] = {
    {41420, false, false, 0},  {41421, false, false, 1},  {41422, false, false, 2},  {41423, false, false, 3},
    {41424, true, false, 4},   {41425, true, true, 5},    {41426, false, true, 6},   {41427, true, false, 7},
    {41428, false, true, 8},   {41429, false, true, 9},   {41430, false, false, 10}, {41431, true, false, 11},
    {41432, false, true, 12},  {41433, false, false, 13}, {41434, true, false, 14},  {41435, false, true, 15},
    {41436, true, false, 16},  {41437, false, true, 17},  {41438, false, false, 18}, {41439, true, false, 19},
    {41440, false, false, 20}, {41441, false, false, 21}, {41442, false, true, 22},
};
constexpr int kInvalidCaption = 41443;

// Runs in the middle of the work: a list calls it after its own record and before its children are
// read, so a callback that handles events can meet a half-read list.
void pump()
{
    if (g_pump)
        g_pump();
}

// The status of a count whose records cannot all be in what is left of the file.
int tooFew(const ProjectReader &in)
{
    // Nothing left means the file stops at a record boundary; some bytes left, but too few, means
    // a record is cut.
    return in.remaining() == 0 ? ProjectReader::EndOfFile : ProjectReader::ShortRecord;
}

// Reads a child count: refused past maxChildren, and cut short when the rest of the
// stream cannot hold that many records of at least minRecord bytes.
int readChildCount(ProjectReader &in, int32_t &count, int maxChildren, qsizetype minRecord)
{
    int st = in.readI32(count);
    if (st == 0 && (count < 0 || count > maxChildren))
        st = ItemStatus::CreateFailed;
    // Checked before any child is created, so a damaged count cannot start a long run of
    // creations. With 36-byte records a count of 3 needs 108 bytes: 100 left gives ShortRecord,
    // none left gives EndOfFile. A count of 0 passes even at the end of the stream.
    if (st == 0 && qsizetype(count) * minRecord > in.remaining())
        st = tooFew(in);
    return st;
}

// Case-insensitive order, as QString::compare gives it; names are nearly always ASCII,
// which is folded here without the library's per-character look-ups.
int compareByName(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        // The first character outside ASCII hands both whole strings to the library, not just the
        // rest. A difference found earlier has already decided the order.
        if (x >= 0x80 || y >= 0x80)
            return QtPrivate::compareStrings(a, b, Qt::CaseInsensitive);
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x + (u'a' - u'A'));
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y + (u'a' - u'A'));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // One name is the start of the other here, so the shorter goes first: "Tag" before "tag1".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The script section of the item numbered `n`: "ITEM_%04d".
QString scriptSection(int n)
{
    return NumberedKey("ITEM_", n, 4).toString();
}

bool lessByName(const QString &a, const QString &b)
{
    return compareByName(a, b) < 0;
}

// Orders names without regard to case, equal ones kept in their order (a tag group's
// names run to thousands).
void sortByName(NameList &names)
{
    const auto less = [](const NameEntry &a, const NameEntry &b) { return lessByName(a.name, b.name); };
    // A sorted list is saved in its order, so a loaded one is nearly always in order already.
    if (!std::is_sorted(names.cbegin(), names.cend(), less))
        std::stable_sort(names.begin(), names.end(), less);
}

} // namespace

const ItemTypeInfo *ItemTypeRow(int type)
{
    return type >= 0 && type < ItemType::Count ? &kTypes[type] : nullptr;
}

QString ItemTypeCaption(int type)
{
    const ItemTypeInfo *row = ItemTypeRow(type);
    return LoadText(row ? row->captionId : kInvalidCaption);
}

// Takes the raw text and picks variant 0 instead of calling LoadText, which would follow the
// current language and give the two sides of a paste different formats.
QString ItemClipboardFormat(int type)
{
    const ItemTypeInfo *row = ItemTypeRow(type);
    QString raw;
    TextTable::lookup(row ? row->captionId : kInvalidCaption, &raw);
    return QStringLiteral("application/x-OMBREL_") + GetTextVariant(raw, 0);
}

QString ItemChildrenClipboardFormat(int type)
{
    return ItemClipboardFormat(type) + QStringLiteral("-children");
}

int32_t ItemIdCounter()
{
    return g_idCounter;
}

// Items that exist keep their ids, so one made after the reset can get a number an older item
// still holds.
void ResetItemIds()
{
    g_idCounter = 0;
}

// Moves the counter up but not down: at 12, reading id 40 makes the next new id 41, while reading
// id 7 changes nothing.
void RaiseItemId(int32_t id)
{
    if (id > g_idCounter)
        g_idCounter = id;
}

int32_t NewItemId()
{
    return ++g_idCounter;
}

bool IsBlankItemName(const QString &name)
{
    return name.trimmed().isEmpty();
}

QString ItemNameOrPlace(const TCustomDItem &item)
{
    // "%1 nº %2": the kind and the place, counted from 1.
    constexpr int TxItemByPlace = 64605;
    // Without a parent there is no place to tell, so a blank name is returned as it is.
    if (!IsBlankItemName(item.Name) || !item.Parent)
        return item.Name;
    return LoadText(TxItemByPlace).arg(ItemTypeCaption(item.Type)).arg(item.Parent->IndexOfItem(&item) + 1);
}

// 31 characters leave room for the terminator in the 32-byte name field. Compare names in their
// cut form, as that is what gets stored.
QString CutItemName(const QString &name)
{
    return name.left(kMaxItemName);
}

// The format must take exactly one int, since that is the one argument passed: "%03d" with 7 gives
// "007".
QString FormatItemName(const QString &format, int n)
{
    return QString::asprintf(format.toUtf8().constData(), n);
}

void SetItemPump(std::function<void()> p)
{
    g_pump = std::move(p);
}

// The pointer is borrowed, not owned: the caller keeps the object alive while it is installed and
// can put the returned one back afterwards.
ItemClipboard *SetItemClipboard(ItemClipboard *clipboard)
{
    ItemClipboard *old = g_clipboard;
    g_clipboard = clipboard;
    return old;
}

ItemClipboard *CurrentItemClipboard()
{
    return g_clipboard;
}

// Where a list has a NoneText, id 0 finds that entry at position 0.
int IndexOfObject(const NameList &names, int32_t id)
{
    for (int i = 0; i < names.size(); ++i)
        if (names[i].id == id)
            return i;
    return -1;
}

// ---- TCustomDItem ----

TCustomDItem::TCustomDItem(const QString &name) : Name(CutItemName(name)), Id(++g_idCounter) {}

TCustomDItem::~TCustomDItem() = default;

// Asks the whole subtree, so a change deep in the tree shows at its ancestors without having to be
// passed up to them.
bool TCustomDItem::IsModified() const
{
    if (Modified)
        return true;
    for (const auto &c : m_children)
        if (c->IsModified())
            return true;
    return false;
}

// Not symmetric: true marks this item alone, while false also clears everything below it.
void TCustomDItem::SetModified(bool modified)
{
    Modified = modified;
    if (!modified)
        for (auto &c : m_children)
            c->SetModified(false);
}

// A span with null data ends the blocks for loading and saving alike, so a class must number its
// blocks from 0 without gaps. An empty block in between needs a non-null pointer with size 0.
TCustomDItem::Span TCustomDItem::GetBlock(int)
{
    return {};
}

int TCustomDItem::ImportKeys(const IniSection &)
{
    return 0;
}

// Any non-zero result refuses the deletion. TCustomDList overrides this, so a list is asked
// through CheckDeleteItem instead.
int TCustomDItem::CheckDelete(TCustomDItem *item)
{
    return item && item->m_hasChildList ? -1 : 0;
}

int TCustomDItem::LoadHeader(ProjectReader &in)
{
    char name[kItemNameSize];
    int st = in.read(name, kItemNameSize);
    int32_t id = 0;
    if (st == 0)
        st = in.readI32(id);
    if (st != 0)
        return st;
    // The name must end inside its field.
    if (!std::memchr(name, 0, kItemNameSize))
        return ProjectReader::BadRecord;
    // Name and Id change only once both fields are read and the terminator is found, so a failed
    // header leaves them as they were.
    Name = platform::Cp1252::decodeZ(name, kItemNameSize);
    Id = id;
    // Keeps ids made later above those of the file, so a new item does not take an id just read.
    RaiseItemId(id);
    return 0;
}

void TCustomDItem::SaveHeader(ProjectWriter &out) const
{
    // The name, cut to leave its terminator and zero-filled, then the id: written from a
    // record on the stack, as a save writes one per item (tens of thousands).
    char rec[kItemNameSize + 4] = {};
    const qsizetype n = std::min<qsizetype>(Name.size(), kItemNameSize - 1);
    for (qsizetype i = 0; i < n; ++i)
        rec[i] = char(platform::Cp1252::fromUnicode(Name[i].unicode()));
    // The id goes little-endian at offset 32, right behind the name, which makes the 36 bytes that
    // kMinRecord counts on.
    qToLittleEndian<qint32>(Id, rec + kItemNameSize);
    out.write(rec, sizeof rec);
}

// A loaded item counts as neither changed nor saved. Save and Import set the two flags themselves,
// to other values.
void TCustomDItem::Loaded()
{
    Modified = false;
    Saved = false;
}

int TCustomDItem::Load(ProjectReader &in)
{
    // Comes first so that nothing of the old state survives under the new record; for a list this
    // drops the children it had.
    SetDefaults();
    int st = LoadHeader(in);
    if (st != 0)
        return st;
    if (Span data = GetData()) {
        st = in.read(data.data, data.size);
        // Must come before the first GetBlock: a class whose block sizes depend on the fixed part
        // can refuse bad values here, before anything is read into its blocks.
        if (st == 0)
            st = CheckLoadedData();
        if (st != 0)
            return st;
    }
    for (int n = 0;; ++n) {
        const Span block = GetBlock(n);
        if (!block)
            break;
        // An empty block reads nothing but does not end the loop, as only null data does.
        if (block.size > 0 && (st = in.read(block.data, block.size)) != 0)
            return st;
    }
    Loaded();
    pump();
    return 0;
}

int TCustomDItem::Save(ProjectWriter &out)
{
    SaveHeader(out);
    EachDataSpan([&](const Span &span) { out.write(span.data, span.size); });
    Modified = false;
    Saved = true;
    pump();
    return 0;
}

// Items take the script's sections in tree order through the shared counter: a list at ITEM_0003
// with two plain children reads them from ITEM_0004 and ITEM_0005. The section number also becomes
// the item's id.
int TCustomDItem::Import(const IniDocument &ini, int &section)
{
    SetDefaults();
    const IniSection keys = ini.SectionOf(scriptSection(section));
    const QString itemName = keys.ReadString(u"NAME");
    // Stays the answer when the section has no NAME; by then the item already holds its defaults.
    int st = ItemStatus::Refused;
    if (!itemName.isEmpty()) {
        Id = section;
        RaiseItemId(section);
        Name = CutItemName(itemName);
        st = ImportKeys(keys);
        if (st == 0) {
            Modified = true;
            Saved = false;
        }
    }
    // Moves on after a failure too, so the counter stands past this item's section whatever the
    // result.
    ++section;
    pump();
    return st;
}

// The validator gets the cut name, the one that would be stored. With no validator installed any
// name is accepted, and a refusal changes nothing and calls no OnChange.
bool TCustomDItem::Rename(const QString &name)
{
    const QString cut = CutItemName(name);
    bool accept = true;
    if (OnValidateName)
        OnValidateName(cut, accept);
    if (accept) {
        Name = cut;
        Modified = true;
        if (OnChange)
            OnChange(this);
    }
    return accept;
}

void TCustomDItem::Check(CheckReport &, QString &path)
{
    path += QLatin1Char(':') + Name;
}

QByteArray TCustomDItem::DataBytes()
{
    QByteArray out;
    EachDataSpan([&](const Span &span) { out.append(span.data, span.size); });
    return out;
}

// The name lies at 0, the data size at 32 and the data from 36, the offsets Paste reads. An item
// with 10 data bytes gives a block of 36 + 10 + 4 = 50 bytes.
QByteArray TCustomDItem::ClipboardBlock()
{
    const QByteArray data = DataBytes();
    QByteArray out;
    LeWriter w(out);
    w.cp1252(Name, kItemNameSize);
    w.i32(int32_t(data.size()));
    w.bytes(data);
    w.zeros(4);
    return out;
}

int TCustomDItem::CopyToClipboard(const QList<ClipboardPart> &extra)
{
    if (!g_clipboard)
        return ItemStatus::Refused;
    QList<ClipboardPart> parts{{ItemClipboardFormat(Type), ClipboardBlock()}};
    if (auto *list = dynamic_cast<TCustomDList *>(this))
        parts.append({ItemChildrenClipboardFormat(Type), list->ChildrenBytes()});
    parts.append(extra);
    // All parts go in a single put, because a put replaces the whole content: a second one would
    // drop the first.
    return g_clipboard->put(parts) ? 0 : ItemStatus::Refused;
}

namespace {

// Every item below `item` with its flags, so that writing them for the clipboard leaves
// them as they were.
void collectFlags(TCustomDList *list, QList<std::tuple<TCustomDItem *, bool, bool>> &flags)
{
    // Keeps plain pointers, so the tree must not change until the flags are put back.
    for (int i = 0; i < list->Count(); ++i) {
        TCustomDItem *c = list->ItemAt(i);
        flags.append({c, c->Modified, c->Saved});
        if (auto *sub = dynamic_cast<TCustomDList *>(c))
            collectFlags(sub, flags);
    }
}

// Fresh ids for an item read from the clipboard and everything below it: the copy's
// ids belong to the items it was made from.
void renewIds(TCustomDItem *item)
{
    item->Id = ++g_idCounter;
    if (auto *list = dynamic_cast<TCustomDList *>(item))
        for (int i = 0; i < list->Count(); ++i)
            renewIds(list->ItemAt(i));
}

} // namespace

// ---- TCustomDList ----

TCustomDList::TCustomDList(const QString &name, int32_t value) : TCustomDItem(name), Value(value)
{
    m_hasChildList = true;
}

TCustomDList::~TCustomDList() = default;

TCustomDItem *TCustomDList::ItemAt(int position) const
{
    return position >= 0 && position < Count() ? m_children[size_t(position)].get() : nullptr;
}

TCustomDItem *TCustomDList::FindByName(const QString &name) const
{
    int position;
    return FindByNameAt(name, position);
}

// Exact and case-sensitive, unlike the sort order: "Pump" and "pump" are two different names here.
// Of repeated names the first is found.
TCustomDItem *TCustomDList::FindByNameAt(const QString &name, int &position) const
{
    for (int i = 0; i < Count(); ++i) {
        if (m_children[size_t(i)]->Name == name) {
            position = i;
            return m_children[size_t(i)].get();
        }
    }
    position = -1;
    return nullptr;
}

int TCustomDList::IndexOfItem(const TCustomDItem *item) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_children[size_t(i)].get() == item)
            return i;
    return -1;
}

int TCustomDList::BaseIndexOfId(int32_t id) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_children[size_t(i)]->Id == id)
            return i;
    return -1;
}

// The callbacks hold a pointer to this list, so the list must outlive their use. Hooking the child
// into another list replaces them.
void TCustomDList::HookChild(TCustomDItem *child)
{
    child->OnChange = [this](TCustomDItem *item) { ChildChanged(item); };
    child->OnValidateName = [this](const QString &name, bool &accept) {
        // A blank name is refused in any list; a taken one is refused unless the list allows
        // repeats and does not ask for unique renames.
        if (IsBlankItemName(name) || ((!AllowDuplicates || UniqueRenames) && FindByName(name)))
            accept = false;
    };
}

void TCustomDList::ChildChanged(TCustomDItem *child)
{
    RefreshNames();
    if (OnItemChange)
        OnItemChange(this, child);
}

void TCustomDList::SortChildren()
{
    std::stable_sort(m_children.begin(), m_children.end(),
                     [](const auto &a, const auto &b) { return lessByName(a->Name, b->Name); });
}

std::unique_ptr<TCustomDItem> TCustomDList::Detach(TCustomDItem *child)
{
    const int position = IndexOfItem(child);
    if (position < 0)
        return nullptr;
    // The pointer is moved out before the erase, so the erase destroys an empty slot and the child
    // lives on with the caller.
    std::unique_ptr<TCustomDItem> owned = std::move(m_children[size_t(position)]);
    m_children.erase(m_children.begin() + position);
    owned->Parent = nullptr;
    return owned;
}

// Takes ownership and returns a plain pointer, which stays valid when the vector grows or is
// sorted, since only the owning pointers move.
TCustomDItem *TCustomDList::Add(std::unique_ptr<TCustomDItem> child)
{
    if (!child)
        return nullptr;
    TCustomDItem *raw = child.get();
    raw->Parent = this;
    m_children.push_back(std::move(child));
    // Skipped while loading, or a project would count as changed just by being opened.
    if (!Loading)
        SetModified(true);
    HookChild(raw);
    if (!Loading) {
        RefreshNames();
        // Called before the sort, so the handler sees the children in the order they had, with the
        // new one last.
        if (OnItemAdded)
            OnItemAdded(this, raw);
        if (Sorted)
            SortChildren();
    }
    return raw;
}

// On a refusal the child is destroyed with the argument, so a plain pointer the caller kept to it
// is no longer valid.
int TCustomDList::AddChecked(std::unique_ptr<TCustomDItem> child)
{
    if (!child)
        return ItemStatus::NotFound;
    child->Name = CutItemName(child->Name);
    if (!AllowDuplicates && FindByName(child->Name))
        return ItemStatus::DuplicateName;
    Add(std::move(child));
    return 0;
}

// Appends without clearing, so a group can gather several lists into one. With QualifiedNames,
// item "Level" of list "Tanks" becomes "Tanks:Level".
void TCustomDList::FillNames(TCustomDList *list, NameList &names)
{
    names.reserve(names.size() + list->Count());
    for (int i = 0; i < list->Count(); ++i) {
        const TCustomDItem *c = list->ItemAt(i);
        if (!list->QualifiedNames) {
            names.append({c->Name, c->Id});
            continue;
        }
        // Built in one allocation: a project's names run to thousands.
        QString qualified;
        qualified.reserve(list->Name.size() + 1 + c->Name.size());
        qualified.append(list->Name).append(QLatin1Char(':')).append(c->Name);
        names.append({std::move(qualified), c->Id});
    }
}

void TCustomDList::RefreshNames()
{
    Names.clear();
    FillNames(this, Names);
    // Sorts the copy in Names, not the children, and NoneText shifts the entries by one more. A
    // position in Names therefore need not be a position in the list; go by the id.
    if (Sorted)
        sortByName(Names);
    // Added after the sort so that it stays in first place whatever its text.
    if (!NoneText.isEmpty())
        Names.prepend({NoneText, 0});
    if (OnListChange)
        OnListChange(this);
}

// Replaces the base refusal: a list may be deleted with its children unless a class's
// CheckDeleteItem objects.
int TCustomDList::CheckDelete(TCustomDItem *)
{
    return CheckDeleteItem(this, this);
}

int TCustomDList::CheckDeleteItem(TCustomDList *, TCustomDItem *)
{
    return 0;
}

int TCustomDList::DeleteItem(TCustomDItem *child)
{
    // Compares pointers alone, so a pointer that is not a child is turned away before CanDelete is
    // called on it.
    if (IndexOfItem(child) < 0)
        return ItemStatus::NotFound;
    if (const int st = child->CanDelete())
        return st;
    // Detached by pointer before it is destroyed.
    Detach(child).reset();
    SetModified(true);
    RefreshNames();
    return 0;
}

int TCustomDList::MoveItem(TCustomDItem *child, int direction)
{
    const int position = IndexOfItem(child);
    if (position < 0)
        return ItemStatus::BadField;
    // Only the sign counts: negative moves up, zero or more moves down. At either end nothing
    // moves and the result is still 0, without marking the list.
    const int other = direction < 0 ? position - 1 : position + 1;
    if (other < 0 || other >= Count())
        return 0;
    std::swap(m_children[size_t(position)], m_children[size_t(other)]);
    SetModified(true);
    return 0;
}

// Asks no child whether it may go, unlike DeleteAll, and does not mark the list, as loads empty it
// this way.
void TCustomDList::Clear()
{
    m_children.clear();
    RefreshNames();
}

// Takes the first free number: with "001" and "003" present the new item is "002". With
// QualifiedNames, list "Tanks" gives "Tanks001".
TCustomDItem *TCustomDList::NewItem()
{
    for (int n = 1; n <= 0x10000; ++n) {
        QString name = FormatItemName(NameFormat, n);
        if (QualifiedNames)
            name = Name + name;
        // Tests the cut name, as it is the one stored: a long prefix can lose its number to the
        // cut, and then every try gives the same name and the loop ends in null.
        if (!FindByName(CutItemName(name)))
            return NewNamedItem(name);
    }
    return nullptr;
}

TCustomDItem *TCustomDList::NewNamedItem(const QString &name)
{
    const QString cut = CutItemName(name);
    if (!AllowDuplicates && FindByName(cut))
        return nullptr;
    return Add(CreateItem(cut));
}

int TCustomDList::DeleteByName(const QString &name)
{
    TCustomDItem *child = FindByName(name);
    return child ? DeleteItem(child) : ItemStatus::NotFound;
}

int TCustomDList::DeleteAll()
{
    // Asks all children before removing one, so a single refusal leaves the list whole.
    for (auto &c : m_children)
        if (const int st = c->CanDelete())
            return st;
    m_children.clear();
    RefreshNames();
    return 0;
}

int TCustomDList::IndexOfId(int32_t id) const
{
    return BaseIndexOfId(id);
}

// Numbers from 1 in list order and goes through Rename, so a child whose new name is refused keeps
// the old one.
void TCustomDList::RenameAll(const QString &format)
{
    for (int i = 0; i < Count(); ++i)
        m_children[size_t(i)]->Rename(FormatItemName(format, i + 1));
}

TCustomDItem *TCustomDList::FindById(int32_t id) const
{
    // An unknown id gives -1, which ItemAt turns into null.
    return ItemAt(BaseIndexOfId(id));
}

TCustomDItem *TCustomDList::Paste()
{
    // The item is made first because its Type selects the clipboard format; the failures below
    // delete it again.
    TCustomDItem *child = NewItem();
    if (!child)
        return nullptr;
    QByteArray block;
    const bool got = g_clipboard && g_clipboard->take(ItemClipboardFormat(child->Type), block);
    LeReader in(block);
    const int32_t size = in.i32At(kItemNameSize);
    // The stored size is compared with what follows the 36-byte head, so a wrong one cannot reach
    // past the block: 50 bytes allow sizes 0 to 14.
    if (!got || block.size() < kMinRecord || size < 0 || size > block.size() - kMinRecord) {
        DeleteItem(child);
        return nullptr;
    }
    child->SetData(block.mid(kMinRecord, size));
    // A list brings its children, read as the project file holds them; children that
    // cannot be read fail the paste rather than give half the copy.
    QByteArray children;
    auto *list = dynamic_cast<TCustomDList *>(child);
    // The clipboard is known to be set here, as the check above returned otherwise. A block
    // without a children part pastes the list empty of them.
    if (list && g_clipboard->take(ItemChildrenClipboardFormat(child->Type), children)
        && list->ReadChildren(children) != 0) {
        DeleteItem(child);
        return nullptr;
    }
    // The copy keeps the stored name only where no item of the list has it; else the
    // free name it was made with stays, as in lists that allow repeated names, so a paste
    // never makes a second item of the same name.
    const QString stored = CutItemName(platform::Cp1252::decodeZ(block.constData(), kItemNameSize));
    if (!FindByName(stored))
        child->Rename(stored);
    return child;
}

QByteArray TCustomDList::ChildrenBytes()
{
    QList<std::tuple<TCustomDItem *, bool, bool>> flags;
    // Taken before the saves below, which clear Modified and set Saved on each item they write.
    collectFlags(this, flags);
    QByteArray out;
    ProjectWriter writer(out);
    writer.writeI32(Count());
    for (auto &c : m_children)
        c->Save(writer);
    for (const auto &[item, modified, saved] : flags) {
        item->Modified = modified;
        item->Saved = saved;
    }
    return out;
}

int TCustomDList::ReadChildren(const QByteArray &bytes)
{
    ProjectReader in(bytes);
    std::optional<QSet<QString>> names;
    Loading = true;
    int32_t count = 0;
    int st = readChildCount(in, count, MaxChildren(), kMinRecord);
    for (int i = 0; st == 0 && i < count; ++i) {
        std::unique_ptr<TCustomDItem> child = CreateItem(QString());
        if (!child) {
            st = ItemStatus::CreateFailed;
            break;
        }
        st = child->Load(in);
        if (st == 0) {
            // Done before the child joins the list, so it does not appear under the ids of its
            // source. With the counter at 30, a copied item 20 with child 21 becomes 31 and 32.
            renewIds(child.get());
            AddReadChild(std::move(child), names);
        }
    }
    Loading = false;
    RefreshNames();
    // Loading kept Add from marking the list, so it is marked here. After a failure the children
    // already read stay, and Paste deletes the whole item.
    if (st == 0)
        SetModified(true);
    return st;
}

void TCustomDList::Renew()
{
    for (auto &c : m_children)
        c->Renew();
}

void TCustomDList::AddReadChild(std::unique_ptr<TCustomDItem> child, std::optional<QSet<QString>> &names)
{
    child->Name = CutItemName(child->Name);
    if (!AllowDuplicates) {
        // Taken at the first new child: the children read in place have their names by then.
        if (!names) {
            names.emplace();
            for (const auto &c : m_children)
                names->insert(c->Name);
        }
        // Drops the child without an error: its record is already read, so the reading goes on
        // with the next one.
        if (names->contains(child->Name))
            return;
        names->insert(child->Name);
    }
    Add(std::move(child));
}

void TCustomDList::Check(CheckReport &report, QString &path)
{
    TCustomDItem::Check(report, path);
    CheckChildren(report, path);
}

void TCustomDList::CheckChildren(CheckReport &report, const QString &path)
{
    // A list that refuses a repeated name may still hold one a file brought: each such
    // name is told once. (Lists that take repeated names tell them in their own check.)
    if (!AllowDuplicates) {
        QSet<QString> seen, told;
        for (int i = 0; i < Count(); ++i) {
            const TCustomDItem *c = m_children[size_t(i)].get();
            if (!IsBlankItemName(c->Name) && seen.contains(c->Name) && !told.contains(c->Name)) {
                AddCheckLine(report, TxRepeatedItemName, path, {ItemTypeCaption(c->Type), c->Name});
                told.insert(c->Name);
            }
            // Seen collects the names met, told those already reported: three items named "A" give
            // one line, at the second.
            seen.insert(c->Name);
        }
    }
    for (int i = 0; i < Count(); ++i) {
        TCustomDItem *c = m_children[size_t(i)].get();
        // An item without a name cannot be told by its path: the list names its place.
        if (IsBlankItemName(c->Name))
            AddCheckLine(report, TxUnnamedItem, path, {ItemTypeCaption(c->Type), i + 1});
        // Check appends the child's name to the path it gets, so with a shared one the next child
        // would appear below its sibling.
        QString p = path;
        c->Check(report, p);
    }
}

int TCustomDList::Load(ProjectReader &in)
{
    Loading = true;
    int st = TCustomDItem::Load(in);
    int32_t count = 0;
    if (st == 0)
        st = readChildCount(in, count, MaxChildren(), kMinRecord);
    for (int i = 0; st == 0 && i < count; ++i) {
        // Children that SetDefaults left in the list are read in place, in order; only the records
        // beyond them create new items. With the default SetDefaults the list is empty and all are
        // created.
        if (i < Count()) {
            TCustomDItem *child = ItemAt(i);
            HookChild(child);
            st = child->Load(in);
        } else {
            std::unique_ptr<TCustomDItem> child = CreateItem(QString());
            if (!child) {
                st = ItemStatus::CreateFailed;
                break;
            }
            st = child->Load(in);
            if (st == 0) {
                // Kept even when its name repeats another's (an earlier build could save
                // one): a project opens with every item it holds, and the check names it.
                child->Name = CutItemName(child->Name);
                Add(std::move(child));
            }
        }
    }
    Loading = false;
    RefreshNames();
    return st;
}

int TCustomDList::Import(const IniDocument &ini, int &section)
{
    // Taken before the base import, which moves the section number on; COUNT stands in the list's
    // own section.
    const QString own = scriptSection(section);
    std::optional<QSet<QString>> names;
    Loading = true;
    int st = TCustomDItem::Import(ini, section);
    int count = -1;
    if (st == 0) {
        // The default of -1 makes a missing COUNT a refusal, while COUNT=0 is a valid empty list.
        count = ini.ReadInteger(own, QStringLiteral("COUNT"), -1);
        if (count < 0)
            st = ItemStatus::Refused;
        else if (count > MaxChildren())
            st = ItemStatus::CreateFailed;
    }
    for (int i = 0; st == 0 && i < count; ++i) {
        if (i < Count()) {
            TCustomDItem *child = ItemAt(i);
            HookChild(child);
            st = child->Import(ini, section);
        } else {
            std::unique_ptr<TCustomDItem> child = CreateItem(QString());
            if (!child) {
                st = ItemStatus::CreateFailed;
                break;
            }
            st = child->Import(ini, section);
            // Unlike Load, which keeps repeated names, an import drops a child whose name is taken
            // in a list that does not allow repeats.
            if (st == 0)
                AddReadChild(std::move(child), names);
        }
    }
    Loading = false;
    RefreshNames();
    return st;
}

int TCustomDList::Save(ProjectWriter &out)
{
    int st = TCustomDItem::Save(out);
    if (st != 0)
        return st;
    // The count goes between the list's own data and its children, where Load looks for it.
    out.writeI32(Count());
    for (auto &c : m_children) {
        if (!c)
            return ItemStatus::SaveFailed;
        if ((st = c->Save(out)) != 0)
            return st;
    }
    return 0;
}

// ---- TCustomDGroup ----

TCustomDGroup::TCustomDGroup(const QString &name) : TCustomDList(name, 0)
{
    // The base refresh fills Names with the sub-lists, then this callback replaces them with the
    // group's own names. Setting another OnListChange on a group switches that off.
    OnListChange = [this](TCustomDList *) { RefreshGroupNames(); };
}

// False does not clear GroupModified; that is left to a load or a successful save.
void TCustomDGroup::SetModified(bool modified)
{
    TCustomDList::SetModified(modified);
    if (modified)
        GroupModified = true;
}

void TCustomDGroup::SetDefaults()
{
    const bool loading = Loading;
    Loading = true; // one name refresh at the end, not one per sub-list
    for (auto &c : m_children)
        if (auto *list = dynamic_cast<TCustomDList *>(c.get()))
            list->Clear();
    // Puts the former value back rather than false: during a group's load this runs with Loading
    // already set, and it must stay set.
    Loading = loading;
    Clear();
}

void TCustomDGroup::Renew()
{
    const bool loading = Loading;
    Loading = true;
    TCustomDList::Renew();
    Loading = loading;
    RefreshNames();
}

void TCustomDGroup::HookList(TCustomDList *list)
{
    list->OnListChange = [this](TCustomDList *) { RefreshGroupNames(); };
    list->OnItemChange = [this](TCustomDList *sub, TCustomDItem *item) {
        if (OnSubItemChange)
            OnSubItemChange(sub, item);
    };
}

// Load and AddList come through here too, so their lists get the hooks. A child that is not a list
// is accepted without them.
TCustomDItem *TCustomDGroup::Add(std::unique_ptr<TCustomDItem> child)
{
    auto *list = dynamic_cast<TCustomDList *>(child.get());
    if (list)
        HookList(list);
    return TCustomDList::Add(std::move(child));
}

void TCustomDGroup::RefreshGroupNames()
{
    // A group that loads or imports refreshes once at the end, not per sub-list.
    if (Loading)
        return;
    Names.clear();
    if (FlatNames) {
        for (auto &c : m_children) {
            auto *list = dynamic_cast<TCustomDList *>(c.get());
            if (!list)
                continue;
            const bool qualified = list->QualifiedNames;
            // Forced for the call so that the names read "List:Item", then put back, as the
            // sub-list's own Names may be unqualified.
            list->QualifiedNames = true;
            list->FillNames(list, Names);
            list->QualifiedNames = qualified;
        }
    } else {
        for (auto &c : m_children)
            Names.append({c->Name, c->Id});
    }
    if (Sorted)
        sortByName(Names);
    if (FlatNames && !NoneText.isEmpty())
        Names.prepend({NoneText, 0});
}

// A sub-list's own id gives its position in the group; a grandchild's gives its place counted
// across the sub-lists. With lists of 3 and 5 items, the second item of the second list is 3 + 1 =
// 4.
int TCustomDGroup::IndexOfId(int32_t id) const
{
    const int direct = BaseIndexOfId(id);
    if (direct >= 0)
        return direct;
    int s = 0;
    for (int i = 0; i < Count(); ++i) {
        if (const TCustomDList *list = ListAt(i)) {
            const int p = list->IndexOfId(id);
            if (p >= 0)
                return s + p;
            s += list->Count();
        }
    }
    return -1;
}

// Looks in the same order as IndexOfId: the sub-lists themselves first, then their contents.
TCustomDItem *TCustomDGroup::FindById(int32_t id) const
{
    if (TCustomDItem *direct = TCustomDList::FindById(id))
        return direct;
    for (int i = 0; i < Count(); ++i)
        if (const TCustomDList *list = ListAt(i))
            if (TCustomDItem *found = list->FindById(id))
                return found;
    return nullptr;
}

TCustomDList *TCustomDGroup::GetList(int position) const
{
    return ListAt(position);
}

// Null for a position outside the group and also for a child that is not a list, so callers must
// test it.
TCustomDList *TCustomDGroup::ListAt(int position) const
{
    return dynamic_cast<TCustomDList *>(ItemAt(position));
}

// For the id of a sub-list the answer is the group itself, as the list that holds it.
TCustomDList *TCustomDGroup::FindListOf(int32_t id)
{
    if (BaseIndexOfId(id) >= 0)
        return this;
    for (int i = 0; i < Count(); ++i)
        if (TCustomDList *list = ListAt(i); list && list->IndexOfId(id) >= 0)
            return list;
    return nullptr;
}

TCustomDList *TCustomDGroup::AddList(const QString &name)
{
    std::unique_ptr<TCustomDList> list = CreateList(name);
    if (!list)
        return nullptr;
    TCustomDList *raw = list.get();
    // A refused list is already destroyed, so its pointer is returned only on success.
    return AddChecked(std::move(list)) == 0 ? raw : nullptr;
}

int TCustomDGroup::Load(ProjectReader &in)
{
    SetDefaults();
    Loading = true;
    int st = TCustomDItem::Load(in);
    int32_t count = 0;
    // A sub-list's record also holds its own child count, so it takes at least 36 + 4 = 40 bytes.
    if (st == 0)
        st = readChildCount(in, count, MaxChildren(), kMinRecord + 4);
    for (int i = 0; st == 0 && i < count; ++i) {
        // Created under an empty name that the record then replaces: a list the file
        // holds without a name (an earlier one may) must not refuse the next one, whose
        // placeholder name it would repeat. The check names an unnamed list.
        std::unique_ptr<TCustomDList> list = CreateList(QString());
        if (!list) {
            st = ItemStatus::CreateFailed;
            break;
        }
        // Added before it is read, unlike a plain list's new child, so a sub-list whose read fails
        // stays in the group with what it got.
        st = static_cast<TCustomDList *>(Add(std::move(list)))->Load(in);
    }
    Loading = false;
    GroupModified = false;
    // Must follow the reset of Loading, because RefreshGroupNames returns at once while it is set.
    RefreshNames();
    return st;
}

int TCustomDGroup::Save(ProjectWriter &out)
{
    const int st = TCustomDList::Save(out);
    // A failed save leaves the group marked, so its changes still count as unsaved.
    if (st == 0)
        GroupModified = false;
    return st;
}
