/*
 * Shows items as a tree of nodes, each tied to its item by an id stored in the node and a record
 * in m_records. RebuildTree clears everything and walks the roots through addTree and addNode, at
 * once or after RebuildTreeLater's delay. Changes of the current node or of a node's text are
 * handled only while m_quiet is down, so filling the tree reports nothing. TTreeviewPanel turns a
 * new current node into a message to its owner window and a callback.
 */
#include "support/ui/TTreePanel.h"

#include "platform/MessageEvent.h"
#include "support/ItemTypeRegistry.h"
#include "support/TCustomXItem.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>

namespace {

constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kRebuildPending = 15430;

} // namespace

TTreePanel::TTreePanel(QWidget *owner) : QTreeWidget(owner)
{
    setObjectName(QStringLiteral("TreePanel"));
    setHeaderHidden(true);
    setColumnCount(1);
    m_timer.setSingleShot(true);
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_timer.stop();
        RebuildTree(m_pendingRoots, m_pendingType);
    });
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) {
        if (!m_quiet)
            currentNodeChanged(current);
    });
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *node) {
        if (!m_quiet)
            nodeEdited(node);
    });
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *node) {
        if (const TreeNodeRecord *r = RecordOf(node))
            m_records[r->itemId]->expanded = true;
    });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *node) {
        if (const TreeNodeRecord *r = RecordOf(node))
            m_records[r->itemId]->expanded = false;
    });
}

TTreePanel::~TTreePanel()
{
    m_quiet = true;
}

void TTreePanel::currentNodeChanged(QTreeWidgetItem *) {}

const TreeNodeRecord *TTreePanel::RecordOf(const QTreeWidgetItem *node) const
{
    if (!node)
        return nullptr;
    const auto it = m_records.find(node->data(0, kIdRole).toInt());
    // A node with no id reads as 0 and could hit another item's record; comparing the node
    // pointers rejects it.
    return it != m_records.end() && it->second->node == node ? it->second.get() : nullptr;
}

QTreeWidgetItem *TTreePanel::NodeOf(int itemId) const
{
    const auto it = m_records.find(itemId);
    return it != m_records.end() ? it->second->node : nullptr;
}

const TreeNodeRecord *TTreePanel::SelectedRecord() const
{
    return RecordOf(currentItem());
}

void TTreePanel::ClearTree()
{
    // Clearing changes the current item while records still point at nodes being deleted, so these
    // handlers stay off until both are gone.
    m_quiet = true;
    clear();
    m_records.clear();
    m_quiet = false;
}

int TTreePanel::RebuildTree(const QList<int> &roots, int selectType)
{
    setUpdatesEnabled(false);
    ClearTree();
    QTreeWidgetItem *selectNode = nullptr;
    // Raised again because ClearTree leaves it down.
    m_quiet = true;
    for (int id : roots) {
        // A root whose item is gone is skipped, while an error from addTree ends the walk and
        // keeps the nodes already added.
        if (!FindXItem(id))
            continue;
        if (addTree(id, nullptr, selectNode, selectType) != 0)
            break;
    }
    m_quiet = false;
    // Done with m_quiet down, so this selection is reported like a user's.
    if (selectNode)
        setCurrentItem(selectNode);
    setUpdatesEnabled(true);
    return 0;
}

int TTreePanel::RebuildTreeLater(const QList<int> &roots, int selectType, bool now)
{
    if (now)
        return RebuildTree(roots, selectType);
    // Until the timer fires the first request stands: later ones get kRebuildPending and their
    // roots and type are not kept.
    if (m_timer.isActive())
        return kRebuildPending;
    m_pendingRoots = roots;
    m_pendingType = selectType;
    m_timer.start();
    return 0;
}

int TTreePanel::addTree(int itemId, QTreeWidgetItem *parent, QTreeWidgetItem *&selectNode, int selectType)
{
    TCustomXItem *item = FindXItem(itemId);
    if (!item)
        return -1;
    const int type = item->TypeId();
    // Not an error: the item and its whole subtree are left out and the walk goes on with its
    // siblings.
    if (!ItemTypeInTree(type))
        return 0;
    // An item reached twice, say as a root and as a child, keeps its first node and place.
    QTreeWidgetItem *node = NodeOf(itemId);
    if (!node)
        node = addNode(type, parent, itemId);
    if (!node)
        return -1;
    if (type == selectType && !selectNode)
        selectNode = node;
    if (!ItemTypeCanHaveChildren(type))
        return 0;
    for (int i = 0; i < item->ChildCount(); ++i) {
        if (const int r = addTree(item->GetChild(i)->Id(), node, selectNode, selectType))
            return r;
    }
    return 0;
}

QTreeWidgetItem *TTreePanel::addNode(int type, QTreeWidgetItem *parent, int itemId)
{
    TCustomXItem *item = FindXItem(itemId);
    if (!item)
        return nullptr;
    auto record = std::make_unique<TreeNodeRecord>();
    record->type = type;
    record->itemId = itemId;
    record->editable = ItemTypeEditableInTree(type);
    auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    // With ShowIds, id 255 gives the name followed by :000000FF; the unsigned cast makes -1 read
    // FFFFFFFF.
    node->setText(0, ShowIds ? item->Name() + QLatin1Char(':')
                                   + QStringLiteral("%1").arg(quint32(itemId), 8, 16, QLatin1Char('0')).toUpper()
                             : item->Name());
    node->setData(0, kIdRole, itemId);
    if (record->editable)
        node->setFlags(node->flags() | Qt::ItemIsEditable);
    const int image = ItemTypeImage(type);
    if (image >= 0 && image < Images.size())
        node->setIcon(0, Images.at(image));
    record->node = node;
    m_records[itemId] = std::move(record);
    return node;
}

void TTreePanel::nodeEdited(QTreeWidgetItem *node)
{
    const TreeNodeRecord *r = RecordOf(node);
    TCustomXItem *item = r ? FindXItem(r->itemId) : nullptr;
    if (!item)
        return;
    const QString typed = node->text(0);
    // Muted because setText emits itemChanged and would come back here. The item's name is put
    // back first, so a node that may not be edited keeps it.
    m_quiet = true;
    node->setText(0, item->Name());
    m_quiet = false;
    if (!r->editable)
        return;
    item->SetName(typed);
    m_quiet = true;
    // Reads the name back from the item instead of assuming it took the typed text.
    node->setText(0, item->Name());
    m_quiet = false;
}

void TTreePanel::SelectItem(int itemId)
{
    QTreeWidgetItem *node = NodeOf(itemId);
    if (node && currentItem() != node)
        setCurrentItem(node);
}

TTreeviewPanel::TTreeviewPanel(QObject *ownerWindow, const QList<QIcon> &images, QWidget *parent)
    : TTreePanel(parent), m_owner(ownerWindow)
{
    setObjectName(QStringLiteral("TreeviewPanel"));
    Images = images;
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

int TTreeviewPanel::GetSelectedType() const
{
    // Several nodes can be selected at once; this and GetSelectedItemId answer for the current
    // one.
    const TreeNodeRecord *r = SelectedRecord();
    return r ? r->type : kNoItemType;
}

int TTreeviewPanel::GetSelectedItemId() const
{
    const TreeNodeRecord *r = SelectedRecord();
    return r ? r->itemId : -1;
}

void TTreeviewPanel::currentNodeChanged(QTreeWidgetItem *node)
{
    const TreeNodeRecord *r = RecordOf(node);
    if (!r)
        return;
    const int id = r->itemId;
    if (m_owner)
        platform::postMessage(m_owner, kTreeSelectionMessage, 0, id);
    if (OnItemSelected)
        OnItemSelected(id);
}

void TTreeviewPanel::mousePressEvent(QMouseEvent *event)
{
    // The base class is skipped: a right click makes the node under it current, and one on empty
    // space changes nothing.
    if (event->button() == Qt::RightButton) {
        if (QTreeWidgetItem *node = itemAt(event->position().toPoint()))
            setCurrentItem(node);
        return;
    }
    TTreePanel::mousePressEvent(event);
}

void TTreeviewPanel::mouseDoubleClickEvent(QMouseEvent *event)
{
    TTreePanel::mouseDoubleClickEvent(event);
    if (OnDoubleClick)
        OnDoubleClick();
}

void TTreeviewPanel::keyPressEvent(QKeyEvent *event)
{
    // The base class runs first, so after an arrow key OnKeyDown finds the new node already
    // current.
    TTreePanel::keyPressEvent(event);
    if (OnKeyDown)
        OnKeyDown(event->key(), event->modifiers());
}
