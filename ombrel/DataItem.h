#pragma once

#include "ombrel/ProjectStream.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class IniDocument;
class IniSection;
class TCustomDItem;
class TCustomDList;

// Item types of a panel project: they select caption, tree node, editor page and
// clipboard format. 18..22 have captions and formats but no item class.
namespace ItemType {
enum : int {
    Preferences = 0, Project, ProjPref, Model, Tags, TagGroup, Tag, Screens, Screen, Field, Keyboard,
    TextLists, TextList, Actions, Macros, Macro, Commands, Command, Alarms, AlarmTags, AlarmTag, AlarmList,
    Alarm,
    Count
};
} // namespace ItemType

struct ItemTypeInfo {
    int captionId;      // 41420 + code
    bool sortedChildren;
    bool nameEditable;  // in the project tree
    int image;          // tree image index
};

// The row of a type code; null outside 0..22.
const ItemTypeInfo *ItemTypeRow(int type);
// The caption in the current language; 41443 "Inválido" for any other code.
QString ItemTypeCaption(int type);
// The clipboard format of a type: "application/x-OMBREL_" and its Portuguese caption,
// the same in every language so that a copy pastes whatever language either side runs.
QString ItemClipboardFormat(int type);
// The format beside it that carries a copied list's children: their count and their
// records as the project file holds them, so that a screen travels with its fields.
QString ItemChildrenClipboardFormat(int type);

// Status codes of the item framework.
namespace ItemStatus {
constexpr int BadField = 40200;      // MoveItem of a non-child
constexpr int NotFound = 40201;
constexpr int DuplicateName = 40202;
constexpr int CreateFailed = 40204;
constexpr int SaveFailed = 40205;
constexpr int Refused = -1;
} // namespace ItemStatus

constexpr int kItemNameSize = 32;
constexpr int kMaxItemName = 31;

// The process-wide item id counter: constructors take the next value; loading and
// importing raise it to the ids they read; the environment preferences set it back.
int32_t ItemIdCounter();
void ResetItemIds();
void RaiseItemId(int32_t id);
// The next id of the counter, for a reference that is to name no item: no item holds it,
// and none made later takes it.
int32_t NewItemId();

// The name cut to 31 characters.
QString CutItemName(const QString &name);
// Whether a name shows nothing (empty or blanks only): no rename gives one.
bool IsBlankItemName(const QString &name);
// The item's name, or for an item without one its kind and place in its list
// ("Tela nº 2"), as the confirmations and the check name it.
QString ItemNameOrPlace(const TCustomDItem &item);
// "%s" of a C format applied to `n` ("%03d", "Lista%02d").
QString FormatItemName(const QString &format, int n);

// Called once per item loaded, saved or imported, so that windows can process their
// pending events and show progress during long files; empty by default.
void SetItemPump(std::function<void()> pump);

// The clipboard the items copy to and paste from, installed by the windows (over
// QClipboard); without one, copying and pasting fail.
struct ClipboardPart {
    QString format;
    QByteArray bytes;
};
class ItemClipboard
{
public:
    virtual ~ItemClipboard() = default;
    // Replaces the clipboard's content with the parts, each under its format.
    virtual bool put(const QList<ClipboardPart> &parts) = 0;
    // False when the clipboard holds no data of the format.
    virtual bool take(const QString &format, QByteArray &block) = 0;
};
ItemClipboard *SetItemClipboard(ItemClipboard *clipboard);
// The clipboard installed; null when none.
ItemClipboard *CurrentItemClipboard();

// What an item's record points at in its project, by the id of the item it names: a
// tag, a text list, an action (a command or a macro, ActionRef), a screen or a command
// (its plain id, as a macro lists it). A paste from another project binds each anew by
// the name it had where it was copied.
namespace ItemRefKind {
enum : int { Tag = 1, TextList, Action, Screen, Command };
} // namespace ItemRefKind
struct ItemReference {
    int kind = 0;
    int32_t value = 0;
    std::function<void(int32_t)> set;
};

// One entry of a list's display names: the name and the id of the item it names.
struct NameEntry {
    QString name;
    int32_t id = 0;
};
using NameList = QList<NameEntry>;
// Position of the first entry whose id equals `id`; -1 when none.
int IndexOfObject(const NameList &names, int32_t id);

// A consistency-check sink: lines and the counts of errors and warnings.
struct CheckReport {
    QStringList lines;
    int warnings = 0;
    int errors = 0;
};

// Base of every item of a panel project: a name of at most 31 characters, an id, an
// optional fixed binary part and optional blocks behind it.
class TCustomDItem
{
public:
    // A piece of the item's memory that a load reads into and a save writes from.
    struct Span {
        char *data = nullptr;
        qsizetype size = 0;
        explicit operator bool() const { return data != nullptr; }
    };

    explicit TCustomDItem(const QString &name = {});
    virtual ~TCustomDItem();
    TCustomDItem(const TCustomDItem &) = delete;
    TCustomDItem &operator=(const TCustomDItem &) = delete;

    // Fields.
    bool Modified = false;
    bool Saved = false;
    QString Name;
    int32_t Id = 0;
    int32_t Reserved = -1;
    std::function<void(TCustomDItem *)> OnChange;
    std::function<void(const QString &, bool &)> OnValidateName;
    TCustomDList *Parent = nullptr;
    int32_t Type = -1;

    // Virtual operations.
    virtual bool IsModified() const;
    virtual void SetModified(bool modified);
    virtual void SetDefaults() = 0;
    virtual Span GetData() { return {}; }
    virtual Span GetBlock(int n);
    // The fixed part, then each block, in the order a project stores them (a save calls
    // it for every item: no std::function between).
    template <typename F>
    void EachDataSpan(F &&f)
    {
        if (const Span data = GetData())
            f(data);
        for (int n = 0;; ++n) {
            const Span block = GetBlock(n);
            if (!block)
                break;
            f(block);
        }
    }
    virtual int ImportKeys(const IniSection &keys);
    virtual int CheckDelete(TCustomDItem *item);
    int CanDelete() { return CheckDelete(this); }
    virtual int Load(ProjectReader &in);
    virtual int Import(const IniDocument &ini, int &section);
    virtual int Save(ProjectWriter &out);
    virtual void Renew() {}
    virtual bool Rename(const QString &name);
    // Appends ":" and the name to `path`; classes add their lines after calling this.
    virtual void Check(CheckReport &report, QString &path);
    // Puts the item (and a list's children) on the clipboard, with `extra` parts beside.
    virtual int CopyToClipboard(const QList<ClipboardPart> &extra = {});
    // What the item's record points at, in a fixed order per class; none by default.
    virtual QList<ItemReference> References() { return {}; }
    // Takes a copy of the fixed part and blocks (`copy` holds exactly the stored size);
    // 0, or -1 when the class refuses its size or content.
    virtual int SetData(const QByteArray &copy) = 0;

    // Checks the fixed part just read by Load, before any block: 0 or a status.
    virtual int CheckLoadedData() { return 0; }

    // The clipboard block: the 32-byte name, the size S, the fixed part and the blocks,
    // 4 unused bytes.
    QByteArray ClipboardBlock();
    bool HasChildList() const { return m_hasChildList; }

    // The record bytes of the fixed part and the blocks, as the clipboard holds them.
    QByteArray DataBytes();

protected:
    // Reads the name and id of the record; 0 or a status.
    int LoadHeader(ProjectReader &in);
    void SaveHeader(ProjectWriter &out) const;
    // Sets Modified and Saved after a successful load/save/import.
    void Loaded();

    bool m_hasChildList = false;
    std::vector<std::unique_ptr<TCustomDItem>> m_children;

    friend class TCustomDList;
    friend class TCustomDGroup;
};

// An item with ordered children.
class TCustomDList : public TCustomDItem
{
public:
    explicit TCustomDList(const QString &name = {}, int32_t value = 0);
    ~TCustomDList() override;

    int32_t Value = 0;
    NameList Names;
    QString NameFormat = QStringLiteral("%03d");
    QString NoneText;
    bool AllowDuplicates = false;
    // With AllowDuplicates: a rename still refuses a name another child has (the
    // repeated names the list reads stay).
    bool UniqueRenames = false;
    bool Sorted = false;
    bool QualifiedNames = false;
    bool Loading = false;
    std::function<void(TCustomDList *)> OnListChange;
    std::function<void(TCustomDList *, TCustomDItem *)> OnItemAdded;
    std::function<void(TCustomDList *, TCustomDItem *)> OnItemChange;

    int Count() const { return int(m_children.size()); }
    TCustomDItem *ItemAt(int position) const;
    TCustomDItem *FindByName(const QString &name) const;
    TCustomDItem *FindByNameAt(const QString &name, int &position) const;
    int IndexOfItem(const TCustomDItem *item) const;
    // Deletes that child (never another of the same name); lists that number their
    // children give the freed number on.
    virtual int DeleteItem(TCustomDItem *child);
    int MoveItem(TCustomDItem *child, int direction);
    int AddChecked(std::unique_ptr<TCustomDItem> child);
    void RefreshNames();

    // Overrides of the item operations.
    void SetDefaults() override { Clear(); }
    int CheckDelete(TCustomDItem *item) override;
    int Load(ProjectReader &in) override;
    int Import(const IniDocument &ini, int &section) override;
    int Save(ProjectWriter &out) override;
    void Renew() override;
    void Check(CheckReport &report, QString &path) override;
    int SetData(const QByteArray &) override { return ItemStatus::Refused; }

    // Virtual operations of lists.
    virtual TCustomDItem *Add(std::unique_ptr<TCustomDItem> child);
    virtual std::unique_ptr<TCustomDItem> CreateItem(const QString &name) = 0;
    virtual void FillNames(TCustomDList *list, NameList &names);
    virtual int CheckDeleteItem(TCustomDList *list, TCustomDItem *item);
    virtual void Clear();
    virtual TCustomDItem *NewItem();
    virtual TCustomDItem *NewNamedItem(const QString &name);
    // The first child of the name: a list may hold several (older files), so a command on
    // the item the user chose goes through DeleteItem.
    int DeleteByName(const QString &name);
    virtual int DeleteAll();
    virtual int IndexOfId(int32_t id) const;
    virtual void RenameAll(const QString &format);
    virtual TCustomDItem *FindById(int32_t id) const;
    virtual TCustomDItem *Paste();

    // The children as the project file holds them behind the list's record: their count
    // and their records. The items' flags stay as they were.
    QByteArray ChildrenBytes();
    // Adds the children held in `bytes` (ChildrenBytes), each with a fresh id; 0 or the
    // first read failure.
    int ReadChildren(const QByteArray &bytes);

    // The most children a stored or imported list may hold (checked before any child
    // is created).
    virtual int MaxChildren() const { return 0x10000; }

protected:
    // Each child's check with its own copy of the path.
    void CheckChildren(CheckReport &report, const QString &path);
    // Linear search for the id among the children (never an overriding IndexOfId).
    int BaseIndexOfId(int32_t id) const;
    void HookChild(TCustomDItem *child);
    void ChildChanged(TCustomDItem *child);
    void SortChildren();
    // Detaches the child (by pointer) and gives it to the caller.
    std::unique_ptr<TCustomDItem> Detach(TCustomDItem *child);
    // Adds a child read from a project or a script as AddChecked does (a taken name is
    // refused); `names` keeps the names in the list across one read, so that a long list
    // is not scanned once per child.
    void AddReadChild(std::unique_ptr<TCustomDItem> child, std::optional<QSet<QString>> &names);
};

// A list whose children are lists; its Names show the grandchildren.
class TCustomDGroup : public TCustomDList
{
public:
    explicit TCustomDGroup(const QString &name = {});

    bool GroupModified = false;
    bool FlatNames = true;
    std::function<void(TCustomDList *, TCustomDItem *)> OnSubItemChange;

    void SetModified(bool modified) override;
    void SetDefaults() override;
    void Renew() override;
    int Load(ProjectReader &in) override;
    int Save(ProjectWriter &out) override;
    TCustomDItem *Add(std::unique_ptr<TCustomDItem> child) override;
    int IndexOfId(int32_t id) const override;
    TCustomDItem *FindById(int32_t id) const override;

    virtual int GroupHook(int, int, int) { return 0; }
    virtual std::unique_ptr<TCustomDList> CreateList(const QString &name) = 0;
    virtual TCustomDList *GetList(int position) const;
    // The sub-list at a position (GetList may answer by another key).
    TCustomDList *ListAt(int position) const;
    virtual TCustomDList *FindListOf(int32_t id);

    TCustomDList *AddList(const QString &name);

    // Every grandchild in order.
    template <class F>
    void ForEachMember(F &&f) const
    {
        for (int i = 0; i < Count(); ++i)
            if (TCustomDList *list = ListAt(i))
                for (int j = 0; j < list->Count(); ++j)
                    f(list, list->ItemAt(j));
    }

protected:
    void RefreshGroupNames();
    void HookList(TCustomDList *list);
};
