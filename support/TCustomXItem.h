#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

#include <libxml/tree.h>

class QObject;
class TCustomXItem;

// Status codes of the item framework.
namespace XItemStatus {
constexpr int InvalidField = 15440;
constexpr int NotFound = 15441;
constexpr int DuplicateName = 15442;
constexpr int InvalidItem = 15443;
constexpr int CreateFailed = 15444;
constexpr int UndefinedType = 15449;
constexpr int FieldUnavailable = 15450;
constexpr int ResourceFailure = 15452;
constexpr int NewerVersion = 15453;
constexpr int OverBounds = 15454; // an item document larger or deeper than one may be
constexpr int NoPersistence = 15460;
} // namespace XItemStatus

// Messages posted to the program's receiver (its main window).
namespace XItemMsg {
constexpr int NameChanged = 50363;    // w: parent's id (0 without parent), l: item id
constexpr int ChildMoved = 50364;     // w: displacement, l: child's id
constexpr int FieldChanged = 50365;   // w: property id, l: item id
constexpr int FieldCommitted = 50366; // w: owner item id, data: the commit text
constexpr int IdReplaced = 50367;     // w: id read from XML, l: the new id
} // namespace XItemMsg

// Options bit the clipboard operations add, so items can tell a clipboard transfer.
constexpr int kXItemClipboardOption = 0x100000;
// Clipboard data type of copied items.
constexpr char kXItemMimeType[] = "application/x-customxitem";
// Largest clipboard text read, and deepest item nesting read from XML.
constexpr qsizetype kXItemMaxClipboardText = 1024 * 1024;
constexpr int kXItemMaxXmlDepth = 64;
// Most elements, and most attributes of one element, an item document may hold: the work
// of a paste is bounded, not only its bytes.
constexpr int kXItemMaxXmlElements = 50000;
constexpr int kXItemMaxXmlAttributes = 256;

// The factory the program installs: creates an item of a type, or null.
using XItemFactory = std::function<TCustomXItem *(int type, const QString &name, int level)>;
void SetXItemFactory(XItemFactory factory);
TCustomXItem *CreateXItemByFactory(int type, const QString &name, int level);

// The receiver of the framework's messages (the main window); none: nothing is posted.
void SetXItemReceiver(QObject *receiver);
QObject *XItemReceiver();
void PostXItemMessage(int message, qint64 wParam, qint64 lParam, const QVariant &data = {});

// Where copied items go. The core keeps them in memory; the window library installs
// one on the system clipboard.
class XItemClipboard
{
public:
    virtual ~XItemClipboard() = default;
    // Replaces the clipboard's item data; 0 or 15452.
    virtual int put(const QByteArray &data) = 0;
    // The item data; false when the clipboard holds none.
    virtual bool get(QByteArray *data) = 0;
};
// Installs the clipboard (not owned); null goes back to the in-memory one.
void SetXItemClipboard(XItemClipboard *clipboard);
XItemClipboard *CurrentXItemClipboard();

// A fresh id of a level (0..63): the level in bits 26..31, a counter below.
int NewItemId(int level);
// The live item of an id, or null.
TCustomXItem *FindXItem(int id);
// Takes 1 from a level's counter, never below 0 (an item took its id from XML).
void DecreaseItemCounter(int level);

// Applies a child-name format: "%d" with optional zero flag and width, "%%"; any
// other text is copied. Formats never reach printf.
QString FormatItemNumber(const QString &format, int number);

// A node of a tree of typed items.
class TCustomXItem
{
public:
    TCustomXItem(const QString &name, int typeId, int level);
    virtual ~TCustomXItem();
    TCustomXItem(const TCustomXItem &) = delete;
    TCustomXItem &operator=(const TCustomXItem &) = delete;

    // Callbacks.
    std::function<void(TCustomXItem *)> OnChanged;
    std::function<void(const QString &newName, bool &accept)> OnRenaming;
    std::function<void(TCustomXItem *)> OnNamesChanged;
    std::function<void(TCustomXItem *parent, TCustomXItem *item)> OnDestroy;
    std::function<void(TCustomXItem *item, TCustomXItem *child)> OnChildAdded;

    // Virtual operations.
    virtual int CanDeleteChildren();
    virtual void SetName(const QString &name);
    virtual bool IsModified() const;
    virtual void SetModified(bool modified);
    virtual int LoadFromXml(xmlNodePtr element, int options);
    virtual int ReadFields(xmlNodePtr element);
    virtual int WriteFields(xmlNodePtr element);
    virtual int ReadPrivateData(xmlNodePtr element, int options);
    virtual int WritePrivateData(xmlNodePtr element, int options);
    virtual bool Rename(const QString &name);
    virtual void AddChild(TCustomXItem *child);
    virtual int Reserved(int value);
    virtual void CollectNames(const QString &prefix, QStringList &list, bool qualified, int depth, int targetDepth);
    virtual int SaveToXml(xmlNodePtr parent, int options);
    virtual xmlNodePtr CreateXmlChild(xmlNodePtr element, const char *name);
    virtual xmlNodePtr LookupXmlChild(xmlNodePtr element, const char *name);
    virtual int CopyToClipboard(int options);
    virtual int PasteFromClipboard(int options);
    virtual int MoveChild(TCustomXItem *child, int displacement);
    virtual int MoveChildFirst(TCustomXItem *child);
    virtual int MoveChildLast(TCustomXItem *child);
    virtual int AddLinked(TCustomXItem *item);
    virtual int RemoveLinked(TCustomXItem *item);
    virtual int IndexOfLinked(TCustomXItem *item) const;
    virtual void RenameChildren(const QString &format);
    virtual int DeleteChildByName(const QString &name);
    virtual int DeleteAllChildren();
    virtual int IndexOfChildById(int id) const;
    virtual void *GetData(int fieldId);
    virtual int CompareType(const TCustomXItem *other) const;
    virtual TCustomXItem *CreateChild(const QString &name, int type, int level);
    virtual TCustomXItem *CreateNamedChild(int type, int level);
    virtual void SetDefaults(int value) = 0;
    virtual void SetDefaultsWithChildren(int value);
    virtual int CanBeDeleted();
    virtual void DestroyChildren();
    virtual void AppendPath(QString &path);

    // Non-virtual operations.
    int ChildCount() const { return int(m_children.size()); }
    TCustomXItem *GetChild(int index) const;
    void SetQualifiedNames(bool qualified);
    int AddChildChecked(TCustomXItem *child);
    void RemoveChild(TCustomXItem *child);
    int DeleteChild(TCustomXItem *child);
    void RebuildNameList();
    static TCustomXItem *FindChildByName(const QList<TCustomXItem *> &list, const QString &name);
    bool MakeUniqueChildName(QString &name, int type);

    // Creates an item of the element's type through the factory and loads it; null
    // and a status when that fails. An item whose load failed is destroyed.
    static TCustomXItem *CreateItemFromXml(xmlNodePtr element, int options, int &status, int level);
    // Copies the items of the ids (unknown ids skipped) to the clipboard; 0 or a code.
    static int CopyItemsToClipboard(const QList<int> &ids, int options);

    // Fields.
    int Level() const { return m_level; }
    int Id() const { return m_id; }
    int TypeId() const { return m_typeId; }
    const QString &Name() const { return m_name; }
    TCustomXItem *Parent() const { return m_parent; }
    const QList<TCustomXItem *> &Children() const { return m_children; }
    bool HasChildList() const { return m_hasChildList; }
    const QStringList &NameList() const { return m_nameList; }
    bool Modified() const { return m_modified; }
    bool Saved() const { return m_saved; }

    int NameDepth = 1;
    bool DuplicateNames = false;
    bool Sorted = false;
    bool TrackModified = true;
    QString ChildNameFormat = QStringLiteral("_%03d");
    QString FirstListEntry;
    bool SuspendNotifications = false;

protected:
    bool m_modified = false;
    bool m_saved = false;
    bool m_qualifiedNames = false;

private:
    class ChildBatch;
    int loadFromXmlAt(xmlNodePtr element, int options, int depth);
    static TCustomXItem *createItemFromXmlAt(xmlNodePtr element, int options, int &status, int level, int depth);
    void sortChildren();
    static void mapRemove(int id, TCustomXItem *item);
    static void mapInsert(int id, TCustomXItem *item);
    void postMoved(int displacement, TCustomXItem *child);

    int m_level;
    QString m_name;
    int m_id;
    TCustomXItem *m_parent = nullptr;
    int m_typeId;
    QStringList m_nameList;
    bool m_hasChildList = false;
    QList<TCustomXItem *> m_children;
    QList<TCustomXItem *> m_linked;
};

// Adds many children at once (a paste, a load): names are looked up in a set, free
// numbers come from a counter per base name, and the parent's notifications, name
// list and sort run once, when the batch ends. Linear in the number of children.
class TCustomXItem::ChildBatch
{
public:
    explicit ChildBatch(TCustomXItem &parent);
    ~ChildBatch();
    ChildBatch(const ChildBatch &) = delete;
    ChildBatch &operator=(const ChildBatch &) = delete;

    // MakeUniqueChildName over the batch's name set: true when `name` was changed.
    bool makeUnique(QString &name, int type);
    // AddChildChecked over the batch's name set: 0, 15441 or 15442 (child not taken).
    int add(TCustomXItem *child);

private:
    bool taken(const QString &name) const { return m_names.contains(name.toCaseFolded()); }

    TCustomXItem &m_parent;
    bool m_wasSuspended;
    QSet<QString> m_names; // case-folded names of the children
    QHash<QString, int> m_nextNumber; // per base name: no smaller number is free
    QList<TCustomXItem *> m_added;
};
