/*
 * Keeps a tab for each record in m_records, which links the tab's sheet and grid to an item id and
 * type. ShowItemProperties makes a page when the item's type has none, then ActivatePage reveals
 * the tab, hands the item to the grid and ends in pageChanged, which tells OnPageChanged and the
 * owner. The tab control belongs to the host and may be destroyed first, so adding, activating and
 * removing test m_pages. While m_quiet is set, tab switches made by the code itself are not
 * reported.
 */
#include "support/ui/TPropertyPanel.h"

#include "platform/MessageEvent.h"
#include "support/ItemTypeRegistry.h"
#include "support/TPropertyXItem.h"
#include "support/ui/TDynamicPViewEditor.h"
#include "support/ui/TTreePanel.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Gives a host panel a margin-free layout, so what is put in it fills it.
QLayout *fillingLayout(QWidget *host)
{
    if (!host->layout()) {
        auto *l = new QVBoxLayout(host);
        l->setContentsMargins(0, 0, 0, 0);
    }
    return host->layout();
}

} // namespace

TPropertyPanel::TPropertyPanel(QObject *owner, QWidget *host) : QObject(owner), m_owner(owner)
{
    m_pages = new QTabWidget(host);
    m_pages->setObjectName(QStringLiteral("PropertyPages"));
    fillingLayout(host)->addWidget(m_pages);
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
        if (!m_quiet)
            pageChanged(index);
    });
}

TPropertyPanel::~TPropertyPanel()
{
    // While the tab control lives, this runs OnPageRemoved for each page with its grid still
    // there. If the host went first, m_pages is null and deleting it does nothing.
    RemoveAllPages();
    delete m_pages.data();
}

void TPropertyPanel::AddPage(int itemType, int itemId)
{
    if (!m_pages)
        return;
    for (const PropertyPageRecord &r : m_records) {
        if (r.itemType == itemType && r.itemId == itemId)
            return;
    }
    const TCustomXItem *item = FindXItem(itemId);
    QString caption = ItemTypeName(itemType);
    if (item)
        caption += QStringLiteral(" [ ") + item->Name() + QStringLiteral(" ]");
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("PropertySheet"));
    fillingLayout(sheet);
    TDynamicPViewEditor *editor = OnCreateEditor ? OnCreateEditor(sheet, itemId) : nullptr;
    // Without a grid there is no page; the sheet has no parent yet, so it must be deleted here.
    if (!editor) {
        delete sheet;
        return;
    }
    sheet->layout()->addWidget(editor);
    // addTab makes the first tab current, which would be reported before its record exists. The
    // tab stays hidden until ActivatePage shows it.
    m_quiet = true;
    const int index = m_pages->addTab(sheet, caption);
    m_pages->setTabVisible(index, false);
    m_quiet = false;
    m_records.push_back({itemId, itemType, sheet, editor});
}

int TPropertyPanel::ShowItemProperties(int itemId)
{
    const TCustomXItem *item = FindXItem(itemId);
    if (!item || !ItemTypeHasPropertyPage(item->TypeId()))
        return -1;
    if (!HasPageForType(item->TypeId()))
        AddPage(item->TypeId(), itemId);
    return ActivatePage(itemId);
}

bool TPropertyPanel::HasPageForType(int itemType) const
{
    for (const PropertyPageRecord &r : m_records) {
        if (r.itemType == itemType)
            return true;
    }
    return false;
}

int TPropertyPanel::ActivatePage(int itemId)
{
    TCustomXItem *item = FindXItem(itemId);
    if (!item || !m_pages)
        return -1;
    for (const PropertyPageRecord &r : m_records) {
        if (r.itemType != item->TypeId() || r.itemId != itemId)
            continue;
        const int index = m_pages->indexOf(r.sheet);
        // The switch is muted and pageChanged called by hand below, so listeners hear of it once,
        // after SetItem, even when the tab was already current.
        m_quiet = true;
        m_pages->setTabVisible(index, true);
        m_pages->setCurrentIndex(index);
        m_quiet = false;
        r.editor->SetItem(item);
        pageChanged(index);
        return 0;
    }
    return -1;
}

int TPropertyPanel::RemovePage(int itemType, std::optional<int> ownerItemId)
{
    if (!m_pages)
        return -1;
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        if (it->itemType != itemType || (ownerItemId && it->itemId != *ownerItemId))
            continue;
        // Copied because erase destroys the record, which leaves the list before OnPageRemoved
        // runs.
        const PropertyPageRecord r = *it;
        m_records.erase(it);
        if (OnPageRemoved)
            OnPageRemoved(r.editor, r.itemType);
        m_quiet = true;
        m_pages->removeTab(m_pages->indexOf(r.sheet));
        m_quiet = false;
        delete r.sheet; // and the grid on it
        return 0;
    }
    return -1;
}

void TPropertyPanel::RemoveAllPages()
{
    if (!m_pages) {
        m_records.clear(); // the sheets went with the page control
        return;
    }
    while (!m_records.empty())
        RemovePage(m_records.front().itemType);
}

void TPropertyPanel::pageChanged(int index)
{
    QWidget *sheet = m_pages->widget(index);
    for (const PropertyPageRecord &r : m_records) {
        if (r.sheet != sheet)
            continue;
        // With no item in the grid OnPageChanged still runs, with null, but the owner gets no
        // message.
        TCustomXItem *item = r.editor->Item();
        if (OnPageChanged)
            OnPageChanged(r, item);
        if (m_owner && item)
            platform::postMessage(m_owner, kTreeSelectionMessage, 0, item->Id());
        return;
    }
}
