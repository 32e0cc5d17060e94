#pragma once

#include <QIcon>
#include <QList>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <map>
#include <memory>

// Message posted to the owner window when the tree's selection moves to a node and
// when the active property page changes: w 0, l the item id.
constexpr int kTreeSelectionMessage = 51182;

// One node of the item tree. The node keeps only the item's id; items are looked up
// on each use.
struct TreeNodeRecord {
    int type = 0;
    QTreeWidgetItem *node = nullptr;
    int itemId = 0;
    bool editable = false;
    bool expanded = false;
};

// A tree view of typed items, rebuilt from a list of root item ids.
class TTreePanel : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TTreePanel(QWidget *owner = nullptr);
    ~TTreePanel() override;

    int RebuildTree(const QList<int> &roots, int selectType);
    // Later: after 100 ms; 15430 while a rebuild is pending. Now: at once.
    int RebuildTreeLater(const QList<int> &roots, int selectType, bool now);
    virtual void SelectItem(int itemId);
    void ClearTree();

    bool RebuildPending() const { return m_timer.isActive(); }
    const TreeNodeRecord *RecordOf(const QTreeWidgetItem *node) const;
    QTreeWidgetItem *NodeOf(int itemId) const;
    const TreeNodeRecord *SelectedRecord() const;

    bool ShowIds = false;
    // Node images by index (ItemTypeImage).
    QList<QIcon> Images;

protected:
    // A completed change of the current node (not while the tree is rebuilt).
    virtual void currentNodeChanged(QTreeWidgetItem *node);

private:
    int addTree(int itemId, QTreeWidgetItem *parent, QTreeWidgetItem *&selectNode, int selectType);
    QTreeWidgetItem *addNode(int type, QTreeWidgetItem *parent, int itemId);
    void nodeEdited(QTreeWidgetItem *node);

    std::map<int, std::unique_ptr<TreeNodeRecord>> m_records;
    QTimer m_timer;
    QList<int> m_pendingRoots;
    int m_pendingType = 0;
    bool m_quiet = false;
};

// The item tree of a project window: multiple selection, the owner told of selection
// moves by message 51182, and callbacks for selection, keys and double clicks.
class TTreeviewPanel : public TTreePanel
{
    Q_OBJECT
public:
    TTreeviewPanel(QObject *ownerWindow, const QList<QIcon> &images, QWidget *parent = nullptr);

    int GetSelectedType() const;
    int GetSelectedItemId() const;

    std::function<void(int itemId)> OnItemSelected;
    std::function<void(int key, Qt::KeyboardModifiers shift)> OnKeyDown;
    std::function<void()> OnDoubleClick;

protected:
    void currentNodeChanged(QTreeWidgetItem *node) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QObject *m_owner;
};
