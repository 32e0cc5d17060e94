/*
 * Turns a flat list of type ids into a tree of items and joins a tree view and a property panel to
 * it through callbacks. Build creates the items first, and the views only when the whole list was
 * good. A selection in the tree then runs through itemSelected, which replaces the panel's page.
 * Only root ids are kept here, and items are looked up again by id.
 */
#include "support/ui/TProjectInterface.h"

#include "support/ItemTypeRegistry.h"
#include "support/TPropertyXItem.h"
#include "support/ui/TDynamicPViewEditor.h"
#include "support/ui/TPropertyPanel.h"
#include "support/ui/TTreePanel.h"

#include <QLayout>
#include <QVBoxLayout>

TProjectInterface::TProjectInterface(QWidget *ownerForm, QWidget *treeHost, QWidget *propertyHost)
    : QObject(ownerForm), m_owner(ownerForm), m_treeHost(treeHost), m_propertyHost(propertyHost)
{
}

TProjectInterface::~TProjectInterface()
{
    ClearInterface();
}

int TProjectInterface::Build(const QList<int> &types, QWidget *treeHost, QWidget *propertyHost)
{
    // A second Build without ClearInterface in between is refused, and so is one with no host at
    // all; either host alone is enough.
    if (m_tree || m_panel || (!treeHost && !propertyHost))
        return -1;
    m_treeHost = treeHost;
    m_propertyHost = propertyHost;
    int error = 0;
    // The stack of items whose children are being listed. With types A, B and C, the list A, -1,
    // B, -2, C makes A a root, B its child and C a second root.
    QList<TCustomXItem *> open;
    TCustomXItem *last = nullptr;
    for (int t : types) {
        if (t == EndOfList)
            break;
        if (t == CloseChildren) {
            if (open.isEmpty()) {
                error = -1;
                break;
            }
            // last stays on the child created last, so an opening marker straight after this one
            // applies to that child, not to its parent.
            open.removeLast();
        } else if (t == OpenChildren) {
            if (!last || !ItemTypeCanHaveChildren(last->TypeId())) {
                error = -1;
                break;
            }
            open.append(last);
        } else {
            TCustomXItem *parent = open.isEmpty() ? nullptr : open.last();
            TCustomXItem *item = CreateXItemByFactory(t, ItemTypeName(t), parent ? parent->Level() : 0);
            if (!item) {
                error = 15444;
                break;
            }
            if (parent) {
                if (parent->AddChildChecked(item) != 0) {
                    delete item; // refused: not leaked
                    // With last empty, an opening marker right after a refused child ends the
                    // build with -1 instead of using a deleted item.
                    item = nullptr;
                }
            } else {
                m_roots.append(item->Id());
            }
            last = item;
        }
    }
    if (error == 0) {
        if (propertyHost) {
            m_panel = new TPropertyPanel(m_owner, propertyHost);
            m_panel->OnCreateEditor = [this](QWidget *sheet, int itemId) -> TDynamicPViewEditor * {
                auto *item = dynamic_cast<TPropertyXItem *>(FindXItem(itemId));
                if (!item)
                    return nullptr;
                item->UpdateData();
                item->BuildFields();
                auto *editor = new TDynamicPViewEditor(sheet);
                if (OnEditorCreated)
                    OnEditorCreated(editor, itemId);
                return editor;
            };
            m_panel->OnPageChanged = [this](const PropertyPageRecord &, TCustomXItem *item) {
                if (item && m_tree)
                    m_tree->SelectItem(item->Id());
            };
        }
        if (treeHost) {
            m_tree = new TTreeviewPanel(m_owner, Images, treeHost);
            if (!treeHost->layout()) {
                auto *l = new QVBoxLayout(treeHost);
                l->setContentsMargins(0, 0, 0, 0);
            }
            treeHost->layout()->addWidget(m_tree);
            m_tree->OnItemSelected = [this](int id) { itemSelected(id); };
        }
    } else {
        // Roots created before the error are deleted too, so Build can be tried again.
        ClearInterface();
    }
    return error;
}

int TProjectInterface::Refresh(int selectType)
{
    if (m_roots.isEmpty())
        return -1;
    if (m_tree)
        return m_tree->RebuildTreeLater(m_roots, selectType, false);
    for (int id : std::as_const(m_roots)) {
        const TCustomXItem *item = FindXItem(id);
        if (item && item->TypeId() == selectType)
            return m_panel ? m_panel->ShowItemProperties(id) : -1;
    }
    return -1;
}

void TProjectInterface::ClearInterface()
{
    // The views go before the items they show. A guarded pointer is null when a host has already
    // deleted its view, and deleting null does nothing.
    delete m_panel.data();
    delete m_tree.data();
    for (int id : std::as_const(m_roots))
        delete FindXItem(id);
    m_roots.clear();
    m_current = 0;
}

void TProjectInterface::itemSelected(int itemId)
{
    TCustomXItem *item = FindXItem(itemId);
    if (!m_panel || !item)
        return;
    m_panel->RemoveAllPages();
    m_current = itemId;
    if (!m_panel->HasPageForType(item->TypeId()))
        m_panel->AddPage(item->TypeId(), itemId);
    m_panel->ActivatePage(itemId);
}
