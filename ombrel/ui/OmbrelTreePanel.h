#pragma once

#include <QTreeWidget>

#include <map>
#include <memory>

class TCustomDItem;
class TCustomDList;
class TOPBase;

namespace ombrel {

// The record of one tree node: which item of which type it shows.
struct NodeRecord {
    int type = 0;
    QTreeWidgetItem *parent = nullptr;
    QTreeWidgetItem *node = nullptr;
    TCustomDList *list = nullptr; // set by the main window when the node is selected
    TCustomDItem *item = nullptr;
    bool editable = false;
    bool sorted = false;
};

// The project tree of the main window: the environment preferences and the open
// project with its items. Label edits ask the main window to rename (51293, item id and
// the new name as text); the window's rename comes back as an item change.
class TTreePanel : public QTreeWidget
{
    Q_OBJECT
public:
    static constexpr int InvalidList = 40260, ListNotFound = 40261, NoParentList = 40262, ItemNotFound = 40263,
                         InvalidNode = 40264;
    static constexpr int RenameRequest = 51293, Progress = 51275;

    TTreePanel(TOPBase *base, QObject *mainWindow, QWidget *parent = nullptr);
    ~TTreePanel() override;

    int Rebuild(int selectType);
    void ClearTree();
    QTreeWidgetItem *AddNode(int type, QTreeWidgetItem *parent, bool fixed, TCustomDItem *item);
    int AddItemNode(TCustomDList *list, TCustomDItem *item);
    int DeleteItemNode(TCustomDItem *item);
    int DeleteNode(NodeRecord *record);
    void UpdateItemNode(TCustomDList *list, TCustomDItem *item);
    QTreeWidgetItem *FindNode(QTreeWidgetItem *start, int type, const TCustomDItem *item) const;
    void SelectItem(int type, const TCustomDItem *item);
    NodeRecord *SelectedRecord() const;
    NodeRecord *RecordOf(const QTreeWidgetItem *node) const;
    int MoveNode(QTreeWidgetItem *node, int direction);
    // A label being typed is taken as Enter would take it (a save calls it first).
    void CommitLabelEdit();

    QTreeWidgetItem *PreferencesNode() const { return m_prefsNode; }
    QTreeWidgetItem *ProjectNode() const { return m_projectNode; }
    // While set, no selection change reaches the main window.
    bool Quiet() const { return m_quiet; }
    // The width the tree needs to show every label whole (its column with the items'
    // indentation, its frame and a vertical scroll bar that shows).
    int LabelsWidth() const;

signals:
    void nodeChanged(ombrel::NodeRecord *record);

private:
    void addList(QTreeWidgetItem *parent, int type, TCustomDList *list, int childType, int grandType = -1);
    void sortChildren(QTreeWidgetItem *node);
    void labelEdited(QTreeWidgetItem *node, int column);
    void forgetRecords(QTreeWidgetItem *node);

    TOPBase *m_base;
    QObject *m_mainWindow;
    std::map<const QTreeWidgetItem *, std::unique_ptr<NodeRecord>> m_records;
    QTreeWidgetItem *m_prefsNode = nullptr;
    QTreeWidgetItem *m_projectNode = nullptr;
    int m_count = 0;
    int m_total = 0;
    bool m_quiet = false;
    bool m_settingCaption = false;
};

} // namespace ombrel
