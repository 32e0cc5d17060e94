/*
 * Fills a three-column table with operand classes, a start number for each and the next free
 * number from there on. The constructor builds the rows with their initial starts; Recompute then
 * fills the third column, and does so again after an edit in the second. The program, project and
 * hardware are borrowed pointers and must outlive the dialog.
 */
#include "korvel/ladder/ui/TFmAvail.h"

#include "korvel/project/TCtrlAccess.h"
#include "korvel/ladder/AvailableOperands.h"
#include "korvel/project/LadderProjectQueries.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace A = AvailableOperands;

TFmAvail::TFmAvail(QWidget *owner, const TLdProgAcs *program, const TAppProgram *project, const TCtrlAccess *hardware)
    : QDialog(owner), m_program(program), m_project(project), m_hardware(hardware)
{
    setObjectName(QStringLiteral("TFmAvail"));
    setWindowTitle(LoadText(60920));
    setProperty("helpContext", 40430);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_grid = new QTableWidget(A::RowCount, 3, this);
    m_grid->setObjectName(QStringLiteral("sgAvail"));
    m_grid->verticalHeader()->hide();
    m_grid->setHorizontalHeaderLabels({QString(), LoadText(40315), LoadText(40316)});
    m_grid->setColumnWidth(0, 180);
    m_grid->setColumnWidth(1, 110);
    m_grid->setColumnWidth(2, 110);
    layout->addWidget(m_grid);
    TranslateComponentTree(this);

    A::Context ctx;
    ctx.area = [project](int type) {
        const LadderProjectQueries::Range r = LadderProjectQueries::RetentiveRange(type, project);
        return A::Area{r.first, r.count};
    };
    for (int i = 0; i < A::RowCount; ++i) {
        const A::Row &row = A::Rows[size_t(i)];
        auto *name = new QTableWidgetItem(LoadText(row.textId));
        // Without the editable flag the name stays fixed; the result cell gets no flags at all,
        // which leaves the start number to edit.
        name->setFlags(Qt::ItemIsEnabled);
        m_grid->setItem(i, 0, name);
        m_grid->setItem(i, 1, new QTableWidgetItem(QString::number(A::InitialStart(row, ctx))));
        auto *next = new QTableWidgetItem;
        next->setFlags(Qt::NoItemFlags);
        m_grid->setItem(i, 2, next);
    }
    Recompute();
    // Connected only once the rows exist: Recompute reads the items of all rows and would meet
    // null ones while the table is filling.
    connect(m_grid, &QTableWidget::cellChanged, this, [this](int, int column) {
        if (column == 1)
            Recompute();
    });
    // Makes room for all rows without scrolling; the three columns take 400 of the 408 pixels.
    const int h = m_grid->horizontalHeader()->height() + m_grid->verticalHeader()->defaultSectionSize() * A::RowCount + 4;
    resize(408, h);
}

void TFmAvail::Recompute()
{
    A::Context ctx;
    ctx.program = m_program;
    const TAppProgram *project = m_project;
    const TCtrlAccess *hw = m_hardware;
    ctx.area = [project](int type) {
        const LadderProjectQueries::Range r = LadderProjectQueries::RetentiveRange(type, project);
        return A::Area{r.first, r.count};
    };
    ctx.highest = [hw](int type) { return LadderProjectQueries::HighestNumber(type, hw); };
    ctx.ioPresent = [hw](int type, int n) { return hw && hw->IsIoOperandPresent(type, n); };
    // Writing the results must not raise cellChanged; the model still tells the view to repaint.
    const QSignalBlocker block(m_grid);
    for (int i = 0; i < A::RowCount; ++i) {
        bool ok = false;
        const int start = m_grid->item(i, 1)->text().trimmed().toInt(&ok);
        // A start that is not a number goes in as -1. 0 is a valid result, so only a negative one,
        // as without a program, shows text 40314.
        const int found = m_program ? A::NextFree(A::Rows[size_t(i)], ok ? start : -1, ctx) : -1;
        m_grid->item(i, 2)->setText(found >= 0 ? QString::number(found) : LoadText(40314));
    }
}
