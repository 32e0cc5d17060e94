/*
 * Keeps a tree of named, typed items in which a parent owns its children and every constructed
 * item is registered under an integer id. Changes to the tree pass through the parent, which marks
 * itself modified, rebuilds its cached name list, runs its callbacks and, if Sorted, orders the
 * children. Renames and moves are also posted to one receiver object. The id map, the level
 * counters, the factory, the receiver and the clipboard are shared by all items and have no
 * locking here. ChildBatch adds many children while that follow-up work is held back, then does it
 * once.
 */
#include "support/TCustomXItem.h"

#include "platform/MessageEvent.h"
#include "support/ItemTypeRegistry.h"

#include <QHash>
#include <QPointer>

#include <algorithm>

namespace {

// An id is the level above 26 counter bits: level 2 with counter 5 gives 2 * 67108864 + 5 =
// 134217733. Levels from 32 up set the sign bit, so their ids are negative.
constexpr int kLevelShift = 26;
constexpr int kCounterLimit = 1 << kLevelShift;

// Built on first use, so an item constructed during static initialization can already register.
// The map does not own the items; the destructor takes them out.
QHash<int, TCustomXItem *> &idMap()
{
    static QHash<int, TCustomXItem *> map = [] {
        QHash<int, TCustomXItem *> m;
        m.reserve(50000);
        return m;
    }();
    return map;
}

int g_counters[64] = {};
XItemFactory &factory()
{
    static XItemFactory f;
    return f;
}
// QPointer becomes null when the receiver is destroyed, so later messages are dropped instead of
// reaching a dead object.
QPointer<QObject> g_receiver;

class MemoryClipboard : public XItemClipboard
{
public:
    int put(const QByteArray &data) override
    {
        m_data = data;
        m_has = true;
        return 0;
    }
    bool get(QByteArray *data) override
    {
        // Before the first put, the caller's buffer is left untouched. An empty array that was put
        // still counts as held, which is why a flag is kept apart from the data.
        if (m_has)
            *data = m_data;
        return m_has;
    }

private:
    QByteArray m_data;
    bool m_has = false;
};

MemoryClipboard g_memoryClipboard;
XItemClipboard *g_clipboard = nullptr;

bool lessByName(const TCustomXItem *a, const TCustomXItem *b)
{
    return a->Name().compare(b->Name(), Qt::CaseInsensitive) < 0;
}

} // namespace

void SetXItemFactory(XItemFactory f)
{
    factory() = std::move(f);
}

TCustomXItem *CreateXItemByFactory(int type, const QString &name, int level)
{
    // An empty std::function would throw when called, so no installed factory means null.
    return factory() ? factory()(type, name, level) : nullptr;
}

void SetXItemReceiver(QObject *receiver)
{
    g_receiver = receiver;
}

QObject *XItemReceiver()
{
    return g_receiver.data();
}

void PostXItemMessage(int message, qint64 wParam, qint64 lParam, const QVariant &data)
{
    if (g_receiver)
        platform::postMessage(g_receiver.data(), message, wParam, lParam, data);
}

void SetXItemClipboard(XItemClipboard *clipboard)
{
    g_clipboard = clipboard;
}

XItemClipboard *CurrentXItemClipboard()
{
    return g_clipboard ? g_clipboard : &g_memoryClipboard;
}

int NewItemId(int level)
{
    if (level < 0 || level > 63)
        level = 0;
    int &counter = g_counters[level];
    const QHash<int, TCustomXItem *> &map = idMap();
    // The counter stays below the level bits: after the last counter value it starts
    // again at 1, skipping ids still in use.
    for (int tries = 0; tries < kCounterLimit; ++tries) {
        // The counter is raised before use and restarts at 1, so counter value 0 is not handed out
        // and level 0 does not produce id 0.
        counter = counter + 1 >= kCounterLimit ? 1 : counter + 1;
        const int id = int(quint32(level) << kLevelShift | quint32(counter));
        if (!map.contains(id))
            return id;
    }
    return int(quint32(level) << kLevelShift | quint32(counter));
}

TCustomXItem *FindXItem(int id)
{
    return idMap().value(id, nullptr);
}

// With "_%03d" the number 7 gives "_007"; "%%" gives one percent sign, and "%5x" comes out
// unchanged.
QString FormatItemNumber(const QString &format, int number)
{
    QString out;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        qsizetype j = i + 1;
        if (j < format.size() && format.at(j) == QLatin1Char('%')) {
            out += c;
            i = j;
            continue;
        }
        bool zero = false;
        if (j < format.size() && format.at(j) == QLatin1Char('0')) {
            zero = true;
            ++j;
        }
        int width = 0;
        // Reading stops once the width reaches 100, so it is at most 999 and cannot overflow; a
        // further digit makes the conversion invalid.
        while (j < format.size() && format.at(j).isDigit() && width < 100)
            width = width * 10 + format.at(j++).digitValue();
        if (j < format.size() && format.at(j) == QLatin1Char('d')) {
            out += QStringLiteral("%1").arg(number, width, 10, zero ? QLatin1Char('0') : QLatin1Char(' '));
            i = j;
        } else {
            // Only the percent sign is consumed; i stays on it, so the loop copies the flag and
            // digits after it as ordinary text.
            out += c; // not a number conversion: copied as text
        }
    }
    return out;
}

// Level counter access for the XML reader.
void DecreaseItemCounter(int level)
{
    if (level >= 0 && level < 64 && g_counters[level] > 0)
        --g_counters[level];
}

void TCustomXItem::mapRemove(int id, TCustomXItem *item)
{
    QHash<int, TCustomXItem *> &map = idMap();
    // An id may have been registered again for another item; that newer entry must survive the
    // removal of the old one.
    if (map.value(id) == item)
        map.remove(id);
}

void TCustomXItem::mapInsert(int id, TCustomXItem *item)
{
    idMap().insert(id, item);
}

TCustomXItem::TCustomXItem(const QString &name, int typeId, int level)
    : m_level(level < 0 || level > 63 ? 0 : level), m_name(name), m_typeId(typeId)
{
    m_id = NewItemId(m_level);
    idMap().insert(m_id, this);
}

// The id goes first, so FindXItem no longer returns an item that is being destroyed. OnDestroy
// runs while m_parent is still set and the item is still in its parent's list; only then does
// RemoveChild detach it. Overrides in derived classes no longer take part at this point, hence the
// qualified call to DestroyChildren.
TCustomXItem::~TCustomXItem()
{
    mapRemove(m_id, this);
    m_linked.clear();
    if (OnDestroy)
        OnDestroy(m_parent, this);
    if (m_parent)
        m_parent->RemoveChild(this);
    TCustomXItem::DestroyChildren();
}

int TCustomXItem::CanDeleteChildren()
{
    for (TCustomXItem *c : std::as_const(m_children)) {
        // Only -1 counts as a refusal here, whereas DeleteChild and DeleteAllChildren stop at any
        // non-zero code.
        if (c->CanBeDeleted() == -1)
            return -1;
    }
    return 0;
}

void TCustomXItem::SetName(const QString &name)
{
    // Rename would find the item itself among its parent's children and refuse, so an unchanged
    // name has to leave here.
    if (name == m_name)
        return;
    if (Rename(name))
        PostXItemMessage(XItemMsg::NameChanged, m_parent ? m_parent->Id() : 0, m_id);
}

bool TCustomXItem::IsModified() const
{
    // Turning TrackModified off hides changes in the whole subtree, since the children are not
    // asked either.
    if (!TrackModified)
        return false;
    if (m_modified)
        return true;
    for (const TCustomXItem *c : m_children) {
        if (c->IsModified())
            return true;
    }
    return false;
}

void TCustomXItem::SetModified(bool modified)
{
    // Setting marks this item alone, because IsModified searches downwards; clearing must reach
    // all descendants, or a child's flag would keep the parent modified.
    m_modified = modified;
    if (!modified) {
        for (TCustomXItem *c : std::as_const(m_children))
            c->SetModified(false);
    }
}

int TCustomXItem::ReadFields(xmlNodePtr)
{
    return XItemStatus::NoPersistence;
}

int TCustomXItem::WriteFields(xmlNodePtr)
{
    return XItemStatus::NoPersistence;
}

int TCustomXItem::ReadPrivateData(xmlNodePtr element, int)
{
    return ReadFields(element);
}

int TCustomXItem::WritePrivateData(xmlNodePtr element, int)
{
    return WriteFields(element);
}

bool TCustomXItem::Rename(const QString &name)
{
    bool accept = true;
    // Names under a parent that wants unique names are compared without regard to
    // case, the item's own name included.
    if (m_parent && !m_parent->DuplicateNames && FindChildByName(m_parent->m_children, name))
        return false;
    // The callback can veto by setting accept to false; nothing has been changed up to here.
    if (OnRenaming)
        OnRenaming(name, accept);
    if (accept) {
        m_name = name;
        m_modified = true;
        if (m_parent) {
            if (m_parent->Sorted)
                m_parent->sortChildren();
            m_parent->RebuildNameList();
        }
        if (OnChanged)
            OnChanged(this);
    }
    return accept;
}

// Takes the child without checking its name or detaching it from an earlier parent;
// AddChildChecked and CreateChild do the name check first. With SuspendNotifications set the child
// is only linked, and ChildBatch supplies the rest.
void TCustomXItem::AddChild(TCustomXItem *child)
{
    if (!child)
        return;
    child->m_parent = this;
    // Must be set before RebuildNameList, which does nothing for an item without a child list.
    m_hasChildList = true;
    m_children.append(child);
    if (SuspendNotifications)
        return;
    SetModified(true);
    RebuildNameList();
    if (OnChildAdded)
        OnChildAdded(this, child);
    if (Sorted)
        sortChildren();
}

int TCustomXItem::Reserved(int)
{
    return -1;
}

// Depth 0 is the item that owns the list, so its own name is left out. For child A with child B
// and a target depth of 2, the entry is "A:B" when qualified and "B" otherwise. A branch that ends
// above the target depth adds nothing.
void TCustomXItem::CollectNames(const QString &prefix, QStringList &list, bool qualified, int depth, int targetDepth)
{
    QString entry;
    if (depth > 0)
        entry = qualified && !prefix.isEmpty() ? prefix + QLatin1Char(':') + m_name : m_name;
    if (depth == targetDepth) {
        list.append(entry);
        return;
    }
    for (TCustomXItem *c : std::as_const(m_children))
        c->CollectNames(entry, list, qualified, depth + 1, targetDepth);
}

int TCustomXItem::MoveChild(TCustomXItem *child, int displacement)
{
    const int index = int(m_children.indexOf(child));
    if (index < 0)
        return XItemStatus::InvalidField;
    if (displacement == 0)
        return 0;
    // Added in 64 bits so that an extreme displacement cannot overflow. A target outside the list
    // is ignored and reported as 0.
    const qint64 target = qint64(index) + displacement;
    if (target < 0 || target >= m_children.size())
        return 0;
    // The two positions trade places: moving a by 2 in a, b, c, d gives c, b, a, d. MoveChildFirst
    // and MoveChildLast shift the items in between instead.
    m_children.swapItemsAt(index, qsizetype(target));
    postMoved(displacement, child);
    return 0;
}

int TCustomXItem::MoveChildFirst(TCustomXItem *child)
{
    const int index = int(m_children.indexOf(child));
    if (index < 0)
        return XItemStatus::InvalidField;
    if (index == 0)
        return 0;
    m_children.move(index, 0);
    // Negative means towards the front: the third child moved first reports -2.
    postMoved(-index, child);
    return 0;
}

int TCustomXItem::MoveChildLast(TCustomXItem *child)
{
    const int index = int(m_children.indexOf(child));
    if (index < 0)
        return XItemStatus::InvalidField;
    const int last = int(m_children.size()) - 1;
    if (index == last)
        return 0;
    m_children.move(index, last);
    postMoved(last - index, child);
    return 0;
}

void TCustomXItem::postMoved(int displacement, TCustomXItem *child)
{
    PostXItemMessage(XItemMsg::ChildMoved, displacement, child->Id());
    SetModified(true);
}

int TCustomXItem::AddLinked(TCustomXItem *item)
{
    // Links are plain pointers that are not owned. The same item may be linked twice, and
    // RemoveLinked takes out one entry per call.
    m_linked.append(item);
    return 0;
}

int TCustomXItem::RemoveLinked(TCustomXItem *item)
{
    return m_linked.removeOne(item) ? 0 : -1;
}

int TCustomXItem::IndexOfLinked(TCustomXItem *item) const
{
    return int(m_linked.indexOf(item));
}

void TCustomXItem::RenameChildren(const QString &format)
{
    const QList<TCustomXItem *> children = m_children; // a rename may re-sort
    // Numbers start at 1. A child whose new name is refused keeps its old one, and the loop goes
    // on.
    for (int i = 0; i < children.size(); ++i)
        children[i]->SetName(FormatItemNumber(format, i + 1));
}

int TCustomXItem::DeleteChildByName(const QString &name)
{
    for (TCustomXItem *c : std::as_const(m_children)) {
        // Case matters here, unlike in FindChildByName. Returning at once matters too, since
        // DeleteChild changes the list being walked.
        if (c->Name() == name)
            return DeleteChild(c);
    }
    return XItemStatus::NotFound;
}

int TCustomXItem::DeleteAllChildren()
{
    if (m_children.isEmpty())
        return 0;
    // All children are asked before the first one is deleted, so a refusal leaves the list whole.
    for (TCustomXItem *c : std::as_const(m_children)) {
        if (const int r = c->CanBeDeleted())
            return r;
    }
    while (!m_children.isEmpty())
        delete m_children.first(); // its destructor detaches it
    RebuildNameList();
    return 0;
}

int TCustomXItem::IndexOfChildById(int id) const
{
    for (int i = 0; i < m_children.size(); ++i) {
        if (m_children[i]->Id() == id)
            return i;
    }
    return -1;
}

void *TCustomXItem::GetData(int)
{
    return nullptr;
}

// Compares type ids and child order, not names; children are paired by index, and the first
// difference ends the search.
int TCustomXItem::CompareType(const TCustomXItem *other) const
{
    if (!other || other->m_typeId != m_typeId)
        return -1;
    if (m_hasChildList) {
        if (other->m_children.size() != m_children.size())
            return -1;
        for (int i = 0; i < m_children.size(); ++i) {
            if (const int r = m_children[i]->CompareType(other->m_children[i]))
                return r;
        }
    }
    return 0;
}

TCustomXItem *TCustomXItem::CreateChild(const QString &name, int type, int level)
{
    // Checked before the factory runs, so a duplicate name creates no item that would need
    // destroying.
    if (!DuplicateNames && FindChildByName(m_children, name))
        return nullptr;
    TCustomXItem *child = CreateXItemByFactory(type, name, level);
    if (child)
        AddChild(child);
    return child;
}

TCustomXItem *TCustomXItem::CreateNamedChild(int type, int level)
{
    QString name;
    MakeUniqueChildName(name, type);
    return CreateChild(name, type, level);
}

void TCustomXItem::SetDefaultsWithChildren(int value)
{
    SetDefaults(value);
    // Goes one level down: each child gets SetDefaults, not the variant that includes its own
    // children.
    for (TCustomXItem *c : std::as_const(m_children))
        c->SetDefaults(value);
}

int TCustomXItem::CanBeDeleted()
{
    return CanDeleteChildren();
}

// Deletes without asking CanBeDeleted. Clearing m_parent first makes each child's destructor skip
// RemoveChild, so the name list is rebuilt once at the end and not once per child.
void TCustomXItem::DestroyChildren()
{
    while (!m_children.isEmpty()) {
        TCustomXItem *c = m_children.takeFirst();
        c->m_parent = nullptr; // already off the list
        delete c;
    }
    m_nameList.clear();
    RebuildNameList();
}

void TCustomXItem::AppendPath(QString &path)
{
    const QString saved = path;
    path = path + QLatin1Char(':') + m_name;
    for (TCustomXItem *c : std::as_const(m_children))
        c->AppendPath(path);
    // Each child was called with the path down to this item; restoring it gives siblings the same
    // prefix and leaves the caller's text as it was.
    path = saved;
}

TCustomXItem *TCustomXItem::GetChild(int index) const
{
    return index >= 0 && index < m_children.size() ? m_children[index] : nullptr;
}

void TCustomXItem::SetQualifiedNames(bool qualified)
{
    // The cached list keeps its old form until the next RebuildNameList.
    m_qualifiedNames = qualified;
}

// On either error the child is not taken, so it still belongs to the caller.
int TCustomXItem::AddChildChecked(TCustomXItem *child)
{
    if (!child)
        return XItemStatus::NotFound;
    if (!DuplicateNames && FindChildByName(m_children, child->Name()))
        return XItemStatus::DuplicateName;
    AddChild(child);
    return 0;
}

// Detaches without deleting; after this the child belongs to the caller, unless its own destructor
// is what made the call.
void TCustomXItem::RemoveChild(TCustomXItem *child)
{
    if (!m_hasChildList)
        return;
    if (m_children.removeOne(child))
        child->m_parent = nullptr;
    RebuildNameList();
    SetModified(true);
}

int TCustomXItem::DeleteChild(TCustomXItem *child)
{
    // The parent test keeps an item of another branch from being deleted through the wrong parent.
    if (!child || child->m_parent != this)
        return XItemStatus::NotFound;
    if (const int r = child->CanBeDeleted())
        return r;
    delete child;
    SetModified(true);
    RebuildNameList();
    return 0;
}

void TCustomXItem::RebuildNameList()
{
    if (!m_hasChildList)
        return;
    m_nameList.clear();
    CollectNames(QString(), m_nameList, m_qualifiedNames, 0, NameDepth);
    if (Sorted)
        std::stable_sort(m_nameList.begin(), m_nameList.end(),
                         [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // Inserted after the sort so that it stays on top whatever its text.
    if (!FirstListEntry.isEmpty())
        m_nameList.insert(0, FirstListEntry);
    if (OnNamesChanged)
        OnNamesChanged(this);
}

TCustomXItem *TCustomXItem::FindChildByName(const QList<TCustomXItem *> &list, const QString &name)
{
    for (TCustomXItem *c : list) {
        if (c->Name().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    }
    return nullptr;
}

// Returns true when the name was replaced. A free, non-empty name is kept; otherwise, for a type
// named Item with Item_001 and Item_003 present, the default format gives Item_002. With an empty
// format the bare type name is used, even if it is taken.
bool TCustomXItem::MakeUniqueChildName(QString &name, int type)
{
    if (!name.isEmpty() && !FindChildByName(m_children, name))
        return false;
    const QString base = ItemTypeName(type);
    if (ChildNameFormat.isEmpty()) {
        name = base;
        return true;
    }
    // At most one number per child is taken, so a free one is found.
    for (int n = 1; n <= m_children.size() + 1; ++n) {
        name = base + FormatItemNumber(ChildNameFormat, n);
        if (!FindChildByName(m_children, name))
            break;
    }
    return true;
}

void TCustomXItem::sortChildren()
{
    std::stable_sort(m_children.begin(), m_children.end(), lessByName);
}

TCustomXItem::ChildBatch::ChildBatch(TCustomXItem &parent)
    : m_parent(parent), m_wasSuspended(parent.SuspendNotifications)
{
    m_parent.SuspendNotifications = true;
    if (!m_parent.DuplicateNames) {
        m_names.reserve(m_parent.m_children.size());
        // Folded once here so that a set lookup can stand in for the case-insensitive comparison
        // of FindChildByName.
        for (const TCustomXItem *c : std::as_const(m_parent.m_children))
            m_names.insert(c->Name().toCaseFolded());
    }
}

TCustomXItem::ChildBatch::~ChildBatch()
{
    // Restored before the callbacks run, so that a child added from within one is announced
    // normally. If notifications were already off when the batch began, they stay off and nothing
    // is sent.
    m_parent.SuspendNotifications = m_wasSuspended;
    if (m_added.isEmpty() || m_wasSuspended)
        return;
    // What AddChild does per child, once for the whole batch.
    m_parent.SetModified(true);
    m_parent.RebuildNameList();
    if (m_parent.OnChildAdded) {
        for (TCustomXItem *c : std::as_const(m_added))
            m_parent.OnChildAdded(&m_parent, c);
    }
    if (m_parent.Sorted)
        m_parent.sortChildren();
}

bool TCustomXItem::ChildBatch::makeUnique(QString &name, int type)
{
    if (!name.isEmpty() && !taken(name))
        return false;
    const QString base = ItemTypeName(type);
    if (m_parent.ChildNameFormat.isEmpty()) {
        name = base;
        return true;
    }
    // Names are only added while the batch runs, so the smallest free number never
    // goes down: the search goes on from where the last one ended.
    // As in MakeUniqueChildName, at most one number per child is tried: a format that
    // yields one name for every number ends there, on a taken name.
    const int limit = int(m_parent.m_children.size()) + 1;
    // The reference stores the search position for the next call. It stays on the number just
    // found: once that name is added the next search steps past it, and if it was not added the
    // number is offered again.
    int &n = m_nextNumber[base.toCaseFolded()];
    for (n = std::max(n, 1);; ++n) {
        name = base + FormatItemNumber(m_parent.ChildNameFormat, n);
        if (!taken(name) || n >= limit)
            break;
    }
    return true;
}

int TCustomXItem::ChildBatch::add(TCustomXItem *child)
{
    if (!child)
        return XItemStatus::NotFound;
    if (!m_parent.DuplicateNames) {
        const QString key = child->Name().toCaseFolded();
        if (m_names.contains(key))
            return XItemStatus::DuplicateName;
        m_names.insert(key);
    }
    // With notifications suspended this only links the child; m_added remembers it for the
    // destructor's OnChildAdded calls.
    m_parent.AddChild(child);
    m_added.append(child);
    return 0;
}
