#pragma once

#include <QStringList>

#include <span>

class QDialog;
class QLabel;
class QProgressBar;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QVBoxLayout;
class QWidget;

// What the network search windows share: the list of the devices found, one whole row
// each, and the status bar with the chosen device's panels and the progress of a search.
namespace SetupForm {

struct GridColumn {
    int text; // text id of the heading
    int width;
};

// The list `sgDev` with its headings and column widths and one empty row; it is at
// least `minimumWidth` wide.
QTableWidget *DeviceGrid(QWidget *parent, std::span<const GridColumn> columns, int minimumWidth);
// Shows `cells` in row `row`, adding rows up to it, with no row chosen.
void SetDeviceRow(QTableWidget *grid, int row, const QStringList &cells);
// Chooses row `row` when the list has devices and the row names one in `keyColumn`.
bool SelectDeviceRow(QTableWidget *grid, int row, int keyColumn);

// The top of a search window: in the dialog's new column layout, its page holder named
// `pagesName`, and the search page `tbSearch` with the list of devices. The caller adds
// the page to the holder once it has placed the rest of the page's controls in
// `searchLayout`.
struct SearchPages {
    QTabWidget *pages = nullptr;
    QWidget *search = nullptr;
    QVBoxLayout *searchLayout = nullptr;
    QTableWidget *grid = nullptr;
};
SearchPages AddSearchPages(QDialog *dialog, const char *pagesName, std::span<const GridColumn> columns,
                           int minimumWidth);

struct SearchStatus {
    QStatusBar *bar = nullptr;
    QProgressBar *progress = nullptr;
};
// `StatusBar1` with one panel of each width in `panels` and, hidden at its right, the
// progress bar named `progressName`; it goes at the end of the dialog's layout.
SearchStatus AddSearchStatus(QDialog *dialog, std::span<QLabel *> panels, std::span<const int> widths,
                             const char *progressName);
// Moves the bar on by `step`, back to 0 past its end.
void StepProgress(QProgressBar *bar, int step);

} // namespace SetupForm
