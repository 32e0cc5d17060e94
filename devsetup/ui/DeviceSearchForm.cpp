/*
 * Builds and updates the widgets that device search dialogs have in common: a tab holder with a
 * result grid, and a status bar with text panels and a progress bar. AddSearchPages comes before
 * AddSearchStatus, because it installs the dialog layout to which the bar is appended. Nothing is
 * stored here; the widgets go back to the caller, who passes them to the row and progress helpers.
 */
#include "devsetup/ui/DeviceSearchForm.h"

#include "support/Texts.h"

#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace SetupForm {

QTableWidget *DeviceGrid(QWidget *parent, std::span<const GridColumn> columns, int minimumWidth)
{
    // The grid starts with one row that has no items, which SelectDeviceRow recognises as an empty
    // list.
    auto *grid = new QTableWidget(1, int(columns.size()), parent);
    grid->setObjectName(QStringLiteral("sgDev"));
    QStringList headings;
    for (const GridColumn &c : columns)
        headings << LoadText(c.text);
    grid->setHorizontalHeaderLabels(headings);
    for (int c = 0; c < int(columns.size()); ++c)
        grid->setColumnWidth(c, columns[size_t(c)].width);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->setMinimumWidth(minimumWidth);
    return grid;
}

SearchPages AddSearchPages(QDialog *dialog, const char *pagesName, std::span<const GridColumn> columns,
                           int minimumWidth)
{
    SearchPages s;
    auto *top = new QVBoxLayout(dialog);
    s.pages = new QTabWidget(dialog);
    s.pages->setObjectName(QString::fromLatin1(pagesName));
    top->addWidget(s.pages);
    // Created without a parent and not yet a tab: it belongs to the caller until it is added to
    // the pages.
    s.search = new QWidget;
    s.search->setObjectName(QStringLiteral("tbSearch"));
    s.searchLayout = new QVBoxLayout(s.search);
    s.grid = DeviceGrid(s.search, columns, minimumWidth);
    s.searchLayout->addWidget(s.grid);
    return s;
}

// Grows the grid but does not shrink it: writing row 4 of a one-row grid leaves five rows. setItem
// takes ownership of the new item and deletes the one it replaces.
void SetDeviceRow(QTableWidget *grid, int row, const QStringList &cells)
{
    if (grid->rowCount() < row + 1)
        grid->setRowCount(row + 1);
    for (int c = 0; c < cells.size(); ++c)
        grid->setItem(row, c, new QTableWidgetItem(cells[c]));
    grid->clearSelection();
}

// An empty first cell means that no device is listed. On refusal the current selection stays as it
// was.
bool SelectDeviceRow(QTableWidget *grid, int row, int keyColumn)
{
    const QTableWidgetItem *first = grid->item(0, 0);
    if (!first || first->text().isEmpty() || row < 0 || row >= grid->rowCount() || !grid->item(row, keyColumn))
        return false;
    grid->selectRow(row);
    return true;
}

// `widths` needs at least as many entries as `panels`, since its length is not checked. The new
// labels are returned through `panels`.
SearchStatus AddSearchStatus(QDialog *dialog, std::span<QLabel *> panels, std::span<const int> widths,
                             const char *progressName)
{
    SearchStatus s;
    s.bar = new QStatusBar(dialog);
    s.bar->setObjectName(QStringLiteral("StatusBar1"));
    s.bar->setSizeGripEnabled(false);
    for (size_t i = 0; i < panels.size(); ++i) {
        panels[i] = new QLabel(s.bar);
        panels[i]->setMinimumWidth(widths[i]);
        s.bar->addWidget(panels[i]);
    }
    s.progress = new QProgressBar(s.bar);
    s.progress->setObjectName(QString::fromLatin1(progressName));
    s.progress->setTextVisible(false);
    s.progress->hide();
    s.bar->addPermanentWidget(s.progress, 1);
    // Without a layout the bar is still a child of the dialog, but nothing positions it.
    if (dialog->layout())
        dialog->layout()->addWidget(s.bar);
    return s;
}

// Going past the maximum restarts at 0 and drops the excess: with maximum 100, 90 + 30 gives 0,
// while exactly 100 is shown.
void StepProgress(QProgressBar *bar, int step)
{
    int value = bar->value() + step;
    if (value > bar->maximum())
        value = 0;
    bar->setValue(value);
}

} // namespace SetupForm
