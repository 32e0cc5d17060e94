/*
 * Edits tags, descriptions and constant values in a table that shows one operand type per tab. The
 * constructor decides which types get a tab, ShowTab() rebuilds the grid for one of them, and
 * FillRow() draws a single operand. A closed cell editor leads to CellChanged(), which stores the
 * text straight into the descriptions and redraws the row from them. m_filling separates the
 * code's own cell changes from the user's, and m_type must still name the old type while an open
 * editor is committed. The last position for each type is kept in the caller's parameters.
 */
#include "korvel/ladder/ui/TFmOpDesc.h"

#include "korvel/project/TCtrlAccess.h"
#include "korvel/ladder/LadderStatus.h"
#include "korvel/ladder/OperandDescEditing.h"
#include "korvel/ladder/TLdProgAcs.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/ladder/ui/LadderIcons.h"
#include "korvel/ladder/ui/TDescGrid.h"
#include "support/CodePageText.h"
#include "support/FilledText.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"
#include "support/ui/HelpIcon.h"
#include "support/ui/HelpKey.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace Ed = OperandDescEditing;
using namespace OperandTypeBit;

namespace {
constexpr int CommaInTagText = 64114;
bool isIo(int type) { return type == I || type == O || type == E || type == S; }
} // namespace

// Tabs are chosen first, then the signals connected, then the first tab shown. The parameters are
// held by reference and updated as the user moves about, so they must outlive the dialog.
TFmOpDesc::TFmOpDesc(QWidget *owner, OperandDescParams &params, const TCtrlAccess *hardware,
                     const TAppProgram *project)
    : QDialog(owner), m_params(params), m_hardware(hardware), m_project(project)
{
    setObjectName(QStringLiteral("TFmOpDesc"));
    setProperty("helpContext", 40360);
    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("TcOpDesc"));
    m_tabs->setExpanding(false);
    layout->addWidget(m_tabs);
    m_grid = new TDescGrid(this);
    layout->addWidget(m_grid, 1);
    auto *buttons = new QDialogButtonBox(this);
    m_clear = buttons->addButton(LoadText(60931), QDialogButtonBox::ActionRole);
    m_clear->setObjectName(QStringLiteral("BtClear"));
    QPushButton *help = buttons->addButton(QDialogButtonBox::Help);
    help->setObjectName(QStringLiteral("BitBtn3"));
    UseHelpIcon(help);
    HelpKey::connectButton(help);
    QPushButton *ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("BtConf"));
    ok->setDefault(true);
    layout->addWidget(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_clear, &QPushButton::clicked, this, &TFmOpDesc::ClearClicked);
    TranslateComponentTree(this);

    const bool hasTexts = hardware && hardware->TextCount() > 0;
    for (int i = 0; i < LadderTables::OperandTypeCount; ++i) {
        const int type = TBaseLadElement::OperandTypeAt(i);
        // AllowedTypes is a bit mask of types, so one AND tells whether the caller wants this one.
        if (!(params.AllowedTypes & type) || !TBaseLadElement::IsDescribableType(type))
            continue;
        // W and X are left out when the hardware is known to have no texts. Without hardware
        // nothing is known, and they stay.
        if ((type == W || type == X) && !hasTexts && hardware)
            continue;
        if (LadderProjectQueries::HighestNumber(type, hardware) < 0)
            continue;
        // Must go together with addTab(): a tab's index is used directly as the index into
        // m_tabTypes.
        m_tabTypes.push_back(type);
        m_tabs->addTab(TBaseLadElement::OperandTypeName(type));
    }
    m_clear->setEnabled(!params.ReadOnly);
    m_grid->setEditTriggers(params.ReadOnly ? QAbstractItemView::NoEditTriggers : QAbstractItemView::AllEditTriggers);
    // The tab of the requested type, or the first one if that type was given no tab.
    int first = 0;
    for (size_t t = 0; t < m_tabTypes.size(); ++t)
        if (m_tabTypes[t] == params.OperandType)
            first = int(t);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) {
        // Commit before switching. m_type still names the old type here, so the text in an open
        // editor goes to the operand it was typed for; after ShowTab() it would land on the same
        // number of the new type.
        CommitCurrent();
        ShowTab(tab);
    });
    connect(m_grid, &QTableWidget::cellChanged, this, &TFmOpDesc::CellChanged);
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row, int column, int, int) {
        // Cursor moves made while the grid is being rebuilt are ignored, since they would
        // overwrite the remembered position of the type.
        if (m_filling || row < 0)
            return;
        if (isIo(m_type) && IsMissing(row))
            return;
        int index = 0;
        TBaseLadElement::OperandTypeIndex(m_type, index);
        if (index < LadderTables::OperandTypeCount) {
            m_params.Numbers[size_t(index)] = row;
            // Stored without the name column: Tag is 0, description 1, value 2. The name column
            // itself is stored as 0 as well.
            m_params.Columns[size_t(index)] = std::max(column - 1, 0);
        }
    });
    // The first tab is already current after addTab(), so setCurrentIndex(0) would emit nothing,
    // whereas another index would. Blocking the signal and calling ShowTab() directly fills the
    // grid exactly once in both cases.
    m_tabs->blockSignals(true);
    m_tabs->setCurrentIndex(first);
    m_tabs->blockSignals(false);
    ShowTab(first);
    resize(760, 520);
}

// Answers for the type in m_type, so that must be set first. Without hardware no operand is
// reported missing.
bool TFmOpDesc::IsMissing(int number) const
{
    return isIo(m_type) && m_hardware && !m_hardware->IsIoOperandPresent(m_type, number);
}

void TFmOpDesc::ShowTab(int tab)
{
    // Also covers a dialog without tabs, where the constructor asks for tab 0.
    if (tab < 0 || tab >= int(m_tabTypes.size()))
        return;
    // Stays set until the rows are filled; otherwise every item put into the grid would reach
    // CellChanged() as if the user had typed it.
    m_filling = true;
    m_type = m_tabTypes[size_t(tab)];
    m_params.OperandType = m_type;
    setWindowTitle(TBaseLadElement::OperandTypeName(m_type));
    m_highest = LadderProjectQueries::HighestNumber(m_type, m_hardware);
    m_used = m_params.Program ? LadderProjectQueries::UsedNumbers(*m_params.Program, m_type) : std::vector<bool>(32768);
    m_retentive = LadderProjectQueries::RetentiveRange(m_type, m_project);
    const bool constant = TBaseLadElement::IsConstantType(m_type);
    // Removes the headings along with the cells, so the labels have to be set again below.
    m_grid->clear();
    // Constant types get a fourth column for the value; FillRow() looks at the column count to
    // know whether to fill it.
    m_grid->setColumnCount(constant ? 4 : 3);
    QStringList headings{LoadText(40564), LoadText(40565), LoadText(40566)};
    if (constant)
        headings << LoadText(40567);
    m_grid->setHorizontalHeaderLabels(headings);
    m_grid->setColumnWidth(0, 80);
    m_grid->setColumnWidth(1, 140);
    if (constant)
        m_grid->setColumnWidth(3, m_type == W ? 350 : 100);
    // The stretch mode belongs to a section, so column 2 must exist by now. The description takes
    // the width the fixed columns leave.
    m_grid->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_grid->setRowCount(m_highest + 1);
    for (int r = 0; r <= m_highest; ++r)
        FillRow(r);
    int index = 0;
    TBaseLadElement::OperandTypeIndex(m_type, index);
    int number = index < LadderTables::OperandTypeCount ? m_params.Numbers[size_t(index)] : 0;
    const int column = index < LadderTables::OperandTypeCount ? m_params.Columns[size_t(index)] : 1;
    // The remembered number may lie beyond the present limit: 300 with a highest of 255 becomes
    // 255. The inner max keeps the bounds valid when there are no operands.
    number = std::clamp(number, 0, std::max(m_highest, 0));
    if (IsMissing(number) && number < m_highest)
        ++number;
    // Cleared before the cursor is set, so that the move is recorded as the type's position.
    m_filling = false;
    // Adds back the name column dropped when the position was stored: 0 leads to the Tag column.
    // The limit keeps a stored value column within a three-column grid.
    m_grid->setCurrentCell(number, std::min(column + 1, m_grid->columnCount() - 1));
    m_grid->scrollTo(m_grid->model()->index(number, 0), QAbstractItemView::PositionAtCenter);
    m_grid->setFocus();
}

// Draws one operand from the stored descriptions, replacing its items; the grid owns them and
// deletes the old ones.
void TFmOpDesc::FillRow(int row)
{
    const TOperandDescription *d = m_params.Descriptions;
    const bool missing = IsMissing(row);
    const OperandDescEntry *e = d ? d->FindEntry(m_type, row) : nullptr;
    const bool used = row < int(m_used.size()) && m_used[size_t(row)];
    const int icon = Ed::IconIndex(used, e && !e->Description.isEmpty(),
                                   e && (e->Flags & OperandDescEntry::ValueSet),
                                   TBaseLadElement::IsConstantType(m_type), m_retentive.contains(row), missing);
    auto *id = new QTableWidgetItem(LadderIcons::OperandState(icon),
                                    QStringLiteral("%1%2").arg(TBaseLadElement::OperandLetter(m_type)).arg(row, 4, 10, QLatin1Char('0')));
    // Enabled but neither selectable nor editable, as the operand's name is fixed.
    id->setFlags(Qt::ItemIsEnabled);
    // The earlier state is restored, not simply cleared. ShowTab() calls this with the flag set,
    // and clearing it after the first row would let the remaining rows through to CellChanged().
    const bool wasFilling = m_filling;
    m_filling = true;
    m_grid->setItem(row, 0, id);
    m_grid->setItem(row, 1, new QTableWidgetItem(e ? e->Tag : QString()));
    m_grid->setItem(row, 2, new QTableWidgetItem(e ? e->Description : QString()));
    if (m_grid->columnCount() > 3)
        m_grid->setItem(row, 3, new QTableWidgetItem(d ? Ed::ValueText(*d, m_type, row) : QString()));
    if (missing)
        for (int c = 0; c < m_grid->columnCount(); ++c) {
            // Changing an item's background or flags also raises cellChanged, so this has to
            // happen before the flag is restored.
            m_grid->item(row, c)->setBackground(QColor(190, 190, 190));
            m_grid->item(row, c)->setFlags(Qt::NoItemFlags);
        }
    m_filling = wasFilling;
}

void TFmOpDesc::CellChanged(int row, int column)
{
    if (m_filling || column < 1 || !m_params.Descriptions || m_params.ReadOnly)
        return;
    QString text = m_grid->item(row, column)->text();
    // Tags are kept in upper case and cut to 15 characters before the check for storable
    // characters.
    if (column == 1)
        text = CodePageText::UpperCase(text).left(15);
    // The description file holds single-byte characters: one it cannot hold is not taken,
    // and the user is told which, rather than finding "?" in its place after a reopen.
    const QString refused = CodePageText::Unstorable(text);
    for (QChar c : refused)
        text.remove(c);
    // The field number leaves out the name column: 0 for the tag, 1 for the description, 2 for the
    // value.
    const int status = Ed::CommitCell(*m_params.Descriptions, m_type, row, column - 1, text);
    // Reads the entry back, so the cell shows what the descriptions now hold, not the text as
    // typed. The old item is gone afterwards; text is a copy and still usable in the messages.
    FillRow(row);
    const QString operand =
        QStringLiteral("%1%2").arg(TBaseLadElement::OperandLetter(m_type)).arg(row, 4, 10, QLatin1Char('0'));
    if (!refused.isEmpty()) {
        // Returns to the cell, as the cursor may have moved on when the editor closed.
        m_grid->setCurrentCell(row, column);
        ShowMessageString(CodePageText::RefusalText(operand, refused));
    }
    if (status != 0) {
        m_grid->setCurrentCell(row, column);
        // A comma would end the tag in the file line: the box names the tag and why.
        if (status == LadderStatus::InvalidTag && column == 1 && text.contains(QLatin1Char(',')))
            ShowMessageString(FormatMessageId(CommaInTagText).arg(text, operand));
        else
            ShowMessageId(status);
    }
}

// Closing the editor sends its text through CellChanged(), which shows a refusal itself.
int TFmOpDesc::CommitCurrent()
{
    // Cells commit as their editor closes (cellChanged).
    m_grid->CloseEditor();
    return 0;
}

// Asks first, naming the type through the window title that ShowTab() set. The table is rebuilt
// from the descriptions even if clearing reported an error.
void TFmOpDesc::ClearClicked()
{
    if (ShowMessageIdFilled(40568, [this](const QString &t) { return FillTextPlaces(t, {windowTitle()}); }) != MrYes)
        return;
    if (const int status = m_params.Descriptions->ClearType(m_type))
        ShowMessageId(status);
    ShowTab(m_tabs->currentIndex());
}

void TFmOpDesc::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_grid->setFocus();
}

void TFmOpDesc::keyPressEvent(QKeyEvent *event)
{
    // Escape commits the open cell too. Edits go into the descriptions as they are made, so
    // rejecting closes the dialog without undoing them.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        CommitCurrent();
        if (event->key() == Qt::Key_Escape)
            reject();
        else
            accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Accepting and rejecting both pass through here, so an editor still open when the dialog closes
// is committed first.
void TFmOpDesc::done(int result)
{
    CommitCurrent();
    QDialog::done(result);
}
