#pragma once

#include <QObject>
#include <QPointer>
#include <QTabWidget>

#include <functional>
#include <optional>
#include <vector>

class QWidget;
class TCustomXItem;
class TDynamicPViewEditor;

// One page of the property panel: the item it was made for, its type, its sheet and
// the grid on it.
struct PropertyPageRecord {
    int itemId = 0;
    int itemType = 0;
    QWidget *sheet = nullptr;
    TDynamicPViewEditor *editor = nullptr;
};

// A page control whose pages host the property grids of items.
class TPropertyPanel : public QObject
{
    Q_OBJECT
public:
    // The page control is made on the host panel, filling it; `owner` receives 51182.
    TPropertyPanel(QObject *owner, QWidget *host);
    ~TPropertyPanel() override;

    void AddPage(int itemType, int itemId);
    int ShowItemProperties(int itemId);
    bool HasPageForType(int itemType) const;
    int ActivatePage(int itemId);
    int RemovePage(int itemType, std::optional<int> ownerItemId = std::nullopt);
    void RemoveAllPages();

    QTabWidget *Pages() const { return m_pages; }
    const std::vector<PropertyPageRecord> &Records() const { return m_records; }

    std::function<TDynamicPViewEditor *(QWidget *sheet, int itemId)> OnCreateEditor;
    std::function<void(TDynamicPViewEditor *editor, int itemType)> OnPageRemoved;
    std::function<void(const PropertyPageRecord &record, TCustomXItem *item)> OnPageChanged;

private:
    void pageChanged(int index);

    QObject *m_owner;
    QPointer<QTabWidget> m_pages; // owned by the host panel, which may go first
    std::vector<PropertyPageRecord> m_records;
    bool m_quiet = false;
};
