/*
 * Shows the project as a tree and keeps a record for each node in m_records, keyed by the node's
 * address. Rebuild fills the whole tree through AddNode and addList; the other methods add,
 * delete, rename, select or move single nodes. Items are looked up by type and address, not by
 * name. Two flags hold back signals: m_quiet stops nodeChanged while the tree is altered, and
 * m_settingCaption lets labelEdited tell the code's own changes from typed ones. A typed name is
 * not stored here but posted to the main window as a rename request.
 */
#include "ombrel/ui/OmbrelTreePanel.h"

#include "ombrel/OPActions.h"
#include "ombrel/OPBase.h"
#include "ombrel/OPKeyboard.h"
#include "ombrel/OPModel.h"
#include "ombrel/OPPreferences.h"
#include "ombrel/OPProject.h"
#include "ombrel/OPScreens.h"
#include "ombrel/OPTags.h"
#include "ombrel/OPTextLists.h"
#include "ombrel/ui/OmbrelIcons.h"
#include "platform/MessageEvent.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QScrollBar>

namespace ombrel {

TTreePanel::TTreePanel(TOPBase *base, QObject *mainWindow, QWidget *parent)
    : QTreeWidget(parent), m_base(base), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("TreePanel"));
    setHeaderHidden(true);
    setColumnCount(1);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Long names scroll sideways instead of being cut.
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The single column is also the last section; stretched, it would follow the view's width
    // instead of its content.
    header()->setStretchLastSection(false);
    setTextElideMode(Qt::ElideNone);
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *node) {
        if (!m_quiet)
            emit nodeChanged(RecordOf(node));
    });
    // itemChanged is raised for captions set by code as well as typed ones, so code that sets a
    // caption in the tree must raise m_settingCaption first.
    connect(this, &QTreeWidget::itemChanged, this, &TTreePanel::labelEdited);
}

TTreePanel::~TTreePanel()
{
    m_quiet = true;
}

int TTreePanel::LabelsWidth() const
{
    const QScrollBar *bar = verticalScrollBar();
    // A column of 180, a frame of 1 and a visible scroll bar of 16 give 198.
    return columnWidth(0) + 2 * frameWidth() + (bar && bar->isVisible() ? bar->width() : 0);
}

NodeRecord *TTreePanel::RecordOf(const QTreeWidgetItem *node) const
{
    auto it = m_records.find(node);
    // A null node has no record either, so callers may pass currentItem() of an empty tree.
    return it == m_records.end() ? nullptr : it->second.get();
}

NodeRecord *TTreePanel::SelectedRecord() const
{
    return RecordOf(currentItem());
}

void TTreePanel::ClearTree()
{
    // The former value is put back at the end instead of false, so a caller that was already quiet
    // stays so.
    const bool quiet = std::exchange(m_quiet, true);
    setUpdatesEnabled(false);
    clear();
    m_records.clear();
    // Both pointers refer to nodes that clear() has just deleted.
    m_prefsNode = m_projectNode = nullptr;
    setUpdatesEnabled(true);
    m_quiet = quiet;
}

QTreeWidgetItem *TTreePanel::AddNode(int type, QTreeWidgetItem *parent, bool fixed, TCustomDItem *item)
{
    const ItemTypeInfo *row = ItemTypeRow(type);
    // A type without a row in the table gets no node, so callers have to expect null.
    if (!row)
        return nullptr;
    auto record = std::make_unique<NodeRecord>();
    record->type = type;
    record->parent = parent;
    record->item = item;
    record->editable = row->nameEditable;
    record->sorted = row->sortedChildren;
    QString caption = ItemTypeCaption(type);
    if (item) {
        if (!fixed)
            caption = item->Name;
        else if (item->Name != caption)
            item->Name = caption; // fixed items carry the caption of the current language; no change of the project
    }
    auto *node = new QTreeWidgetItem;
    m_settingCaption = true;
    node->setText(0, caption);
    node->setIcon(0, OmbrelIcons::ItemType(type));
    if (record->editable)
        node->setFlags(node->flags() | Qt::ItemIsEditable);
    m_settingCaption = false;
    record->node = node;
    // The record is entered before the node joins the tree, so a handler run by the insertion can
    // already find it.
    m_records[node] = std::move(record);
    if (parent)
        parent->addChild(node);
    else
        addTopLevelItem(node);
    ++m_count;
    // Outside Rebuild m_total is 0, so a node added singly reports a total of 0.
    if (m_mainWindow)
        platform::postMessage(m_mainWindow, Progress, m_count, m_total);
    return node;
}

void TTreePanel::sortChildren(QTreeWidgetItem *node)
{
    if (node)
        node->sortChildren(0, Qt::AscendingOrder);
}

void TTreePanel::addList(QTreeWidgetItem *parent, int type, TCustomDList *list, int childType, int grandType)
{
    QTreeWidgetItem *node = AddNode(type, parent, true, list);
    if (!node || !list)
        return;
    for (int i = 0; i < list->Count(); ++i) {
        TCustomDItem *child = list->ItemAt(i);
        QTreeWidgetItem *childNode = AddNode(childType, node, false, child);
        // A negative grandType stops at one level. Otherwise children that are lists themselves,
        // such as tag groups, get nodes for their members.
        if (grandType >= 0)
            if (auto *sub = dynamic_cast<TCustomDList *>(child))
                for (int j = 0; j < sub->Count(); ++j)
                    AddNode(grandType, childNode, false, sub->ItemAt(j));
    }
    // Sorted once after the loop instead of after each insertion.
    if (RecordOf(node)->sorted)
        sortChildren(node);
}

int TTreePanel::Rebuild(int selectType)
{
    ClearTree();
    QCoreApplication::processEvents();
    const bool quiet = std::exchange(m_quiet, true);
    setUpdatesEnabled(false);
    m_count = 0;
    // Eleven fixed nodes: preferences, project, project preferences, model, tags, screens,
    // keyboard, text lists, actions, commands and macros. Two tag groups with five tags between
    // them and nothing else make a total of 18.
    m_total = 11;
    TOPBase *b = m_base;
    auto members = [](TCustomDGroup *g) {
        int n = 0;
        g->ForEachMember([&n](TCustomDList *, TCustomDItem *) { ++n; });
        return n;
    };
    m_total += b->Tags()->Count() + members(b->Tags()) + b->Screens()->Count() + members(b->Screens()) +
               b->TextLists()->Count() + b->Commands()->Count() + b->Macros()->Count();

    m_prefsNode = AddNode(ItemType::Preferences, nullptr, true, b->Preferences());
    QTreeWidgetItem *select = selectType == 0 ? m_prefsNode : nullptr;
    if (b->IsOpen()) {
        m_projectNode = AddNode(ItemType::Project, nullptr, true, b->Project());
        QTreeWidgetItem *projPref = AddNode(ItemType::ProjPref, m_projectNode, true, b->ProjPref());
        QTreeWidgetItem *model = AddNode(ItemType::Model, m_projectNode, true, b->Model());
        QTreeWidgetItem *keyboard = nullptr, *textLists = nullptr, *actions = nullptr, *macros = nullptr,
                        *commands = nullptr;
        // With a model code of 0 the project shows only its preferences and the model. Asking to
        // select one of the other nodes then selects nothing.
        if (b->Model()->Code() != 0) {
            addList(m_projectNode, ItemType::Tags, b->Tags(), ItemType::TagGroup, ItemType::Tag);
            addList(m_projectNode, ItemType::Screens, b->Screens(), ItemType::Screen, ItemType::Field);
            keyboard = AddNode(ItemType::Keyboard, m_projectNode, true, b->Keyboard());
            addList(m_projectNode, ItemType::TextLists, b->TextLists(), ItemType::TextList);
            // addList returns no node, so its list node is picked up as the last child, before
            // anything else is appended.
            textLists = m_projectNode->child(m_projectNode->childCount() - 1);
            actions = AddNode(ItemType::Actions, m_projectNode, true, b->Actions());
            addList(actions, ItemType::Commands, b->Commands(), ItemType::Command);
            commands = actions->child(actions->childCount() - 1);
            addList(actions, ItemType::Macros, b->Macros(), ItemType::Macro);
            macros = actions->child(actions->childCount() - 1);
            actions->setExpanded(true);
        }
        m_projectNode->setExpanded(true);
        switch (selectType) {
        case ItemType::Project: select = m_projectNode; break;
        case ItemType::ProjPref: select = projPref; break;
        case ItemType::Model: select = model; break;
        case ItemType::Keyboard: select = keyboard; break;
        case ItemType::TextLists: select = textLists; break;
        case ItemType::Actions: select = actions; break;
        case ItemType::Macros: select = macros; break;
        case ItemType::Commands: select = commands; break;
        default: break;
        }
    }
    setUpdatesEnabled(true);
    m_quiet = quiet;
    // Selected after m_quiet is restored, so nodeChanged announces the new node unless the caller
    // had silenced it.
    if (select)
        setCurrentItem(select);
    m_total = 0;
    // Ends the progress in each case, also when a closed project or missing model left fewer nodes
    // than were counted.
    if (m_mainWindow)
        platform::postMessage(m_mainWindow, Progress, 0, 0);
    return 0;
}

QTreeWidgetItem *TTreePanel::FindNode(QTreeWidgetItem *start, int type, const TCustomDItem *item) const
{
    if (!start)
        return nullptr;
    // Searches depth first below start and never tests start itself. A null start, as when no
    // project node exists, finds nothing.
    for (int i = 0; i < start->childCount(); ++i) {
        QTreeWidgetItem *child = start->child(i);
        const NodeRecord *r = RecordOf(child);
        if (r && r->type == type && (r->item == item || (r->list && r->list == item)))
            return child;
        if (QTreeWidgetItem *found = FindNode(child, type, item))
            return found;
    }
    return nullptr;
}

int TTreePanel::AddItemNode(TCustomDList *list, TCustomDItem *item)
{
    if (!list || !item || list->Type < 0 || item->Type < 0)
        return InvalidList;
    // The list's own node: another list may have its name (two screens of one name).
    QTreeWidgetItem *listNode = FindNode(m_projectNode, list->Type, list);
    if (!listNode)
        return ListNotFound;
    if (!AddNode(item->Type, listNode, false, item))
        return ItemStatus::CreateFailed;
    // A pasted screen brings its fields.
    if (auto *sub = dynamic_cast<TCustomDList *>(item); sub && item->Type == ItemType::Screen) {
        // The new node is the last child only until the list is sorted, so its fields are added
        // before that.
        QTreeWidgetItem *node = listNode->child(listNode->childCount() - 1);
        for (int j = 0; j < sub->Count(); ++j)
            AddNode(sub->ItemAt(j)->Type, node, false, sub->ItemAt(j));
    }
    if (RecordOf(listNode)->sorted)
        sortChildren(listNode);
    return 0;
}

void TTreePanel::forgetRecords(QTreeWidgetItem *node)
{
    // Goes through the children first, since the whole subtree is about to be deleted and its
    // addresses must not stay behind as keys.
    for (int i = 0; i < node->childCount(); ++i)
        forgetRecords(node->child(i));
    m_records.erase(node);
}

int TTreePanel::DeleteNode(NodeRecord *record)
{
    if (!record || !record->node)
        return InvalidNode;
    // The node is copied out first because forgetRecords destroys the record passed in; from then
    // on record must not be used.
    QTreeWidgetItem *node = record->node;
    forgetRecords(node);
    delete node;
    return 0;
}

int TTreePanel::DeleteItemNode(TCustomDItem *item)
{
    // The list is reached through the item's Parent, so the item must still belong to its list
    // when this is called.
    if (!item || !item->Parent)
        return NoParentList;
    TCustomDList *list = item->Parent;
    if (item->Type < 0 || list->Type < 0)
        return InvalidList;
    // The nodes of the item and its list, never those of namesakes.
    QTreeWidgetItem *listNode = FindNode(m_projectNode, list->Type, list);
    if (!listNode)
        return ListNotFound;
    QTreeWidgetItem *node = FindNode(listNode, item->Type, item);
    if (!node)
        return ItemNotFound;
    return DeleteNode(RecordOf(node));
}

void TTreePanel::UpdateItemNode(TCustomDList *list, TCustomDItem *item)
{
    // Without a list the item is searched for in the whole project. Without an item the list's own
    // caption is refreshed.
    QTreeWidgetItem *listNode = m_projectNode;
    if (list) {
        if (list->Type < 0)
            return;
        listNode = FindNode(m_projectNode, list->Type, list);
        if (!listNode)
            return;
    }
    m_settingCaption = true;
    if (!item) {
        if (list && listNode)
            listNode->setText(0, list->Name);
    } else if (QTreeWidgetItem *node = FindNode(listNode, item->Type, item)) {
        node->setText(0, item->Name);
        // A new name can change the item's place in a sorted list.
        if (const NodeRecord *r = RecordOf(listNode); r && r->sorted)
            sortChildren(listNode);
    }
    m_settingCaption = false;
}

void TTreePanel::SelectItem(int type, const TCustomDItem *item)
{
    QTreeWidgetItem *node = FindNode(m_projectNode, type, item);
    // The preferences node stands beside the project, out of reach of the search, so it is matched
    // by type alone.
    if (!node && type == ItemType::Preferences)
        node = m_prefsNode;
    if (node && node != currentItem())
        setCurrentItem(node);
}

int TTreePanel::MoveNode(QTreeWidgetItem *node, int direction)
{
    QTreeWidgetItem *parent = node ? node->parent() : nullptr;
    const int index = parent ? parent->indexOfChild(node) : -1;
    if (index < 0)
        return ItemStatus::BadField;
    // A negative direction moves up and anything else down. At either end the call changes nothing
    // and still returns 0; a top-level node has no parent and is refused.
    const int target = direction < 0 ? index - 1 : index + 1;
    if (target < 0 || target >= parent->childCount())
        return 0;
    // Taking out the current node makes another one current for a moment, which must not be
    // announced. Only the node moves here; the item's place in its list is not touched.
    const bool quiet = std::exchange(m_quiet, true);
    const bool wasCurrent = currentItem() == node;
    parent->takeChild(index);
    parent->insertChild(target, node);
    if (wasCurrent)
        setCurrentItem(node);
    m_quiet = quiet;
    return 0;
}

void TTreePanel::CommitLabelEdit()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    if (QWidget *editor = indexWidget(currentIndex())) {
        // A changed text reaches labelEdited within this call, so the rename request is posted
        // before the editor closes.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TTreePanel::labelEdited(QTreeWidgetItem *node, int)
{
    if (m_settingCaption)
        return;
    NodeRecord *r = RecordOf(node);
    if (!r || !r->item)
        return;
    // Read before the caption is put back, which overwrites the typed text.
    const QString typed = node->text(0);
    // The node keeps the item's name until the rename comes back as an item change.
    m_settingCaption = true;
    node->setText(0, r->item->Name);
    m_settingCaption = false;
    const QString name = CutItemName(typed);
    // Compared after cutting, so typing the same name again posts no request.
    if (name == r->item->Name)
        return;
    if (m_mainWindow)
        platform::postMessage(m_mainWindow, RenameRequest, r->item->Id, 0, name);
}

} // namespace ombrel
