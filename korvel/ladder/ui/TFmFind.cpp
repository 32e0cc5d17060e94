/*
 * Runs a modal search for an operand's use in a ladder program and, where the request allows it,
 * renumbers runs of operands. The request object is the shared state: load() reads operand, type
 * and rights from it, and the combo, FindClicked, ReplaceClicked and done() write choices and
 * results back. Two grids show one OperandRows model, and selecting rows in them fills the text
 * fields that the buttons read. Both buttons pass those texts with a fresh context() to
 * OperandReplace. A successful find closes the dialog, while a replace leaves it open and
 * refreshes the affected rows.
 */
#include "korvel/ladder/ui/TFmFind.h"

#include "korvel/project/AppContext.h"
#include "korvel/project/TCtrlAccess.h"
#include "korvel/project/TMmiApi.h"
#include "korvel/ladder/LadderStatus.h"
#include "korvel/ladder/OperandDescEditing.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/ladder/ui/LadderIcons.h"
#include "korvel/ladder/ui/TLadderViewer.h"
#include "korvel/project/LadderProjectQueries.h"
#include "korvel/ladder/ui/ViewerMessages.h"
#include "platform/MessageEvent.h"
#include "support/FilledText.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QTableView>
#include <QVBoxLayout>

using namespace OperandTypeBit;

namespace {

// CbOper's items: operand-type table rows 0-8 and 10-11 (T is skipped).
constexpr int ComboRows[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11};

// Pads the number to four digits behind the type's letter, so 7 becomes the letter and "0007",
// while 12345 keeps its five digits. Negative numbers take the slower arg() path because
// rightJustified() would put the zeros before the minus sign: -5 would read "0-5".
QString operandName(int type, int number)
{
    if (number < 0)
        return QStringLiteral("%1%2").arg(TBaseLadElement::OperandLetter(type)).arg(number, 4, 10, QLatin1Char('0'));
    // The grids name thousands of operands: the same text without arg()'s parsing.
    return TBaseLadElement::OperandLetter(type) + QString::number(number).rightJustified(4, QLatin1Char('0'));
}

// The model has to be set before the column width, since a header ignores a width for a section it
// does not have yet. setModel() also creates the view's selection model, which the constructor
// connects to. Two grids on one model therefore share rows but keep separate selections.
QTableView *makeGrid(QWidget *parent, const char *name, QAbstractItemModel *model)
{
    auto *g = new QTableView(parent);
    g->setObjectName(QLatin1String(name));
    g->setModel(model);
    g->setColumnWidth(0, 80);
    g->horizontalHeader()->setStretchLastSection(true);
    g->verticalHeader()->hide();
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    return g;
}

} // namespace

// The operands of one type as the grids' rows: a type has thousands of operands, so a
// row's texts and icon are made when a grid shows it.
class OperandRows : public QAbstractTableModel
{
public:
    // Keeps a reference to the request, not a copy, so the request must outlive the model. Changed
    // program, hardware or description pointers are seen the next time a row is drawn or the use
    // is read.
    OperandRows(QObject *parent, const FindRequest &request) : QAbstractTableModel(parent), m_request(request) {}

    // All rows anew for `type`, numbered 0..highest.
    void Show(int type, int highest)
    {
        // The reset makes both attached views drop their cached rows and selections. m_type and
        // m_highest must be set before readUse(), which reads the use of that type and sizes its
        // result by that limit.
        beginResetModel();
        m_type = type;
        // A type without operands may report a negative limit; holding it at -1 makes rowCount()
        // exactly 0.
        m_highest = std::max(highest, -1);
        readUse();
        endResetModel();
    }
    // Only `rows` changed their use or description.
    void Refresh(const std::vector<int> &rows)
    {
        // The use flags are read again for the whole type, but dataChanged goes out for the listed
        // rows alone, so selection and scroll position survive. Numbers outside the grid are
        // dropped: with a highest of 255, a run reaching 257 signals nothing for 256 and 257.
        readUse();
        for (const int n : rows)
            if (n >= 0 && n <= m_highest)
                emit dataChanged(index(n, 0), index(n, 1));
    }
    int Type() const { return m_type; }
    int Highest() const { return m_highest; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A table has no child rows, so a valid parent must answer 0. Otherwise the highest number
        // plus one, as numbering starts at 0: a highest of 255 gives 256 rows.
        return parent.isValid() ? 0 : m_highest + 1;
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 2; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && (section == 0 || section == 1))
            return LoadText(section == 0 ? 40476 : 40478);
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The row is the operand number itself. The range check also protects the m_used lookup
        // below, because readUse() guarantees flags up to m_highest.
        const int n = index.row();
        if (!index.isValid() || n < 0 || n > m_highest)
            return QVariant();
        const int type = m_type;
        // Presence is asked of the hardware for the four types I, O, E and S. Without hardware, or
        // for another type, nothing counts as missing and no row turns grey.
        const bool missing = (type == I || type == O || type == E || type == S) && m_request.Hardware
                             && !m_request.Hardware->IsIoOperandPresent(type, n);
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            if (index.column() == 0)
                return operandName(type, n);
            if (const OperandDescEntry *e = description(n))
                return e->Description;
            return QString();
        case Qt::DecorationRole:
            if (index.column() != 0)
                return QVariant();
            {
                // An entry whose description text is empty counts as not described for the icon,
                // the same as no entry. The three false arguments stand for value, constant and
                // retentive states, which these grids do not show.
                const OperandDescEntry *e = description(n);
                return LadderIcons::OperandState(OperandDescEditing::IconIndex(
                    m_used[size_t(n)], e && !e->Description.isEmpty(), false, false, false, missing));
            }
        case Qt::BackgroundRole:
            return missing ? QVariant(QBrush(QColor(190, 190, 190))) : QVariant();
        default:
            return QVariant();
        }
    }

private:
    const OperandDescEntry *description(int n) const
    {
        return m_request.Descriptions ? m_request.Descriptions->FindEntry(m_type, n) : nullptr;
    }
    // Without a program the flags are all false. The vector is then grown, never shrunk, until
    // index m_highest exists, because data() indexes it without a check of its own.
    void readUse()
    {
        m_used = m_request.Program ? LadderProjectQueries::UsedNumbers(*m_request.Program, m_type)
                                   : std::vector<bool>(32768);
        if (int(m_used.size()) <= m_highest)
            m_used.resize(size_t(m_highest) + 1);
    }

    const FindRequest &m_request;
    int m_type = 0;
    int m_highest = -1;
    std::vector<bool> m_used;
};


// The order matters: widgets are built, their texts translated, the natural size noted, load()
// fills them from the request, and the signals are connected last. The first load() therefore runs
// without a slot reacting to it.
TFmFind::TFmFind(QWidget *owner, FindRequest &request) : QDialog(owner), m_request(request)
{
    setObjectName(QStringLiteral("TFmFind"));
    setWindowTitle(LoadText(60922));
    setProperty("helpContext", 40340);
    m_usedLines = request.Program ? request.Program->UsedLineCount() : 0;

    auto *top = new QGridLayout;
    top->addWidget(new QLabel(LoadText(60923), this), 0, 0);
    m_find = new QLineEdit(this);
    m_find->setObjectName(QStringLiteral("CbFind"));
    top->addWidget(m_find, 1, 0);
    auto *replaceLabel = new QLabel(LoadText(60924), this);
    top->addWidget(replaceLabel, 0, 1);
    m_replace = new QLineEdit(this);
    m_replace->setObjectName(QStringLiteral("CbReplace"));
    top->addWidget(m_replace, 1, 1);
    auto *quantLabel = new QLabel(LoadText(60925), this);
    top->addWidget(quantLabel, 0, 2);
    m_quantity = new QLineEdit(QStringLiteral("1"), this);
    m_quantity->setObjectName(QStringLiteral("EdQuant"));
    m_quantity->setMaximumWidth(70);
    top->addWidget(m_quantity, 1, 2);
    m_btFind = new QPushButton(LoadText(60926), this);
    m_btFind->setObjectName(QStringLiteral("BtFind"));
    m_btFind->setDefault(true);
    top->addWidget(m_btFind, 0, 3);
    m_btReplace = new QPushButton(LoadText(60927), this);
    m_btReplace->setObjectName(QStringLiteral("BtReplace"));
    top->addWidget(m_btReplace, 1, 3);
    m_advanced = new QCheckBox(LoadText(60928), this);
    m_advanced->setObjectName(QStringLiteral("CheckBox1"));
    top->addWidget(m_advanced, 2, 0);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("Panel1"));
    auto *panel = new QGridLayout(m_panel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(new QLabel(LoadText(60929), m_panel), 0, 0);
    m_oper = new QComboBox(m_panel);
    m_oper->setObjectName(QStringLiteral("CbOper"));
    // These labels must stay in step with ComboRows: the item at index i stands for the table row
    // ComboRows[i]. A new item needs an entry at the same place in both.
    for (const char *item : {"[ R ]", "[ M ]", "[ D ]", "[ I ]", "[ O ]", "[ E ]", "[ S ]", "[ K ]", "[ Q ]", "[ X ]", "[ W ]"})
        m_oper->addItem(QLatin1String(item));
    panel->addWidget(m_oper, 0, 1, Qt::AlignCenter);
    panel->addWidget(new QLabel(LoadText(60930), m_panel), 0, 2, Qt::AlignRight);
    // One model serves both grids, so a type change or a refresh is done once and reaches both.
    m_rows = new OperandRows(this, m_request);
    m_src = makeGrid(m_panel, "SgSrc", m_rows);
    // A contiguous selection lets the slot below read the run from its first range: the top row is
    // the start and the height the quantity. The target grid needs a start alone, hence its single
    // selection.
    m_src->setSelectionMode(QAbstractItemView::ContiguousSelection);
    m_dst = makeGrid(m_panel, "SgDst", m_rows);
    m_dst->setSelectionMode(QAbstractItemView::SingleSelection);
    panel->addWidget(m_src, 1, 0, 1, 2);
    panel->addWidget(m_dst, 1, 2);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_panel, 1);
    TranslateComponentTree(this);

    m_replaceLabel = replaceLabel;
    m_quantityLabel = quantLabel;
    // Taken before load(), which resizes the dialog through AdvancedChanged(); Reopen() goes back
    // to this size first.
    m_initialSize = size();
    load();

    connect(m_btFind, &QPushButton::clicked, this, &TFmFind::FindClicked);
    connect(m_btReplace, &QPushButton::clicked, this, &TFmFind::ReplaceClicked);
    connect(m_advanced, &QCheckBox::toggled, this, &TFmFind::AdvancedChanged);
    connect(m_oper, &QComboBox::currentIndexChanged, this, [this](int i) {
        // Turns the combo index into a table row, so index 9 gives row 10 because row 9 is
        // skipped. The clamp maps the -1 of an empty selection to the first item. TypeIndex has to
        // be stored before FillGrids(), which gets its type from it.
        m_request.TypeIndex = ComboRows[std::clamp(i, 0, int(std::size(ComboRows)) - 1)];
        FillGrids();
    });
    connect(m_src->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QItemSelection ranges = m_src->selectionModel()->selection();
        // m_filling is set while FillGrids() moves the current row; without this test that move
        // would overwrite the operand the user typed.
        if (m_filling || ranges.isEmpty())
            return;
        // Selecting rows 10 to 14 puts number 0010 with the type's letter in the find field and 5
        // in the quantity.
        m_find->setText(operandName(typeOfCombo(), ranges.first().top()));
        m_quantity->setText(QString::number(ranges.first().height()));
    });
    connect(m_dst->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QItemSelection ranges = m_dst->selectionModel()->selection();
        if (!m_filling && !ranges.isEmpty())
            m_replace->setText(operandName(typeOfCombo(), ranges.first().top()));
    });
}

// Brings a kept dialog back to the state of a new one. Replace text, quantity and size are reset
// here since load() does not set them, and the old focus is dropped so that no field stays focused
// from the last use.
void TFmFind::Reopen()
{
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    m_replace->clear();
    m_quantity->setText(QStringLiteral("1"));
    resize(m_initialSize);
    load();
}

void TFmFind::load()
{
    // Counted again at each load because the program may have changed since the dialog was last
    // shown; context() passes this count on to the find and replace.
    m_usedLines = m_request.Program ? m_request.Program->UsedLineCount() : 0;
    // The type row of the request's operand; M when it names none.
    int row = 1;
    m_find->clear();
    if (m_request.OperandType != 0) {
        int index = 0;
        // A return of 0 means the type was found in the table; otherwise the default row is kept,
        // though the operand's name still goes into the find field.
        if (TBaseLadElement::OperandTypeIndex(m_request.OperandType, index) == 0)
            row = index;
        m_find->setText(operandName(m_request.OperandType, m_request.OperandNumber));
    }
    m_request.TypeIndex = row;
    int comboIndex = 1;
    // The inverse of the lookup in the combo's slot: table row 10 is found at combo index 9.
    for (int i = 0; i < int(std::size(ComboRows)); ++i)
        if (ComboRows[i] == row)
            comboIndex = i;
    // On a reopen the slots are connected. Unblocked, the combo would write TypeIndex and fill the
    // grids a second time, and the check box would resize too early. The blockers last to the end
    // of the function, so FillGrids() and AdvancedChanged() are called directly below.
    const QSignalBlocker b1(m_oper), b2(m_advanced);
    m_oper->setCurrentIndex(comboIndex);
    m_advanced->setChecked(m_request.Advanced && m_request.ReplaceAllowed);
    for (QWidget *w : {static_cast<QWidget *>(m_replaceLabel), static_cast<QWidget *>(m_quantityLabel),
                       static_cast<QWidget *>(m_btReplace), static_cast<QWidget *>(m_replace),
                       static_cast<QWidget *>(m_quantity), static_cast<QWidget *>(m_advanced)})
        w->setEnabled(m_request.ReplaceAllowed);
    // Must come before FillGrids(), which returns at once for a hidden panel when replacing is not
    // allowed, sparing a find-only dialog the work of filling grids.
    m_panel->setHidden(!m_request.ReplaceAllowed);
    FillGrids();
    AdvancedChanged(m_advanced->isChecked());
}

int TFmFind::typeOfCombo() const
{
    return TBaseLadElement::OperandTypeAt(m_request.TypeIndex);
}

// Without the right to replace, the dialog takes its narrow find-only width and the panel stays
// hidden. Otherwise the width grows to at least 620 but does not shrink, so 800 stays 800, while
// the height switches between 375 with the grids and 78 without.
void TFmFind::AdvancedChanged(bool on)
{
    if (!m_request.ReplaceAllowed) {
        resize(202, sizeHint().height());
        return;
    }
    m_panel->setVisible(on);
    resize(std::max(width(), 620), on ? 375 : 78);
}

// Signals single rows when the model already holds this type and the same highest number; a
// different limit means a different row count, so the model is then reset whatever rows were
// passed.
void TFmFind::FillGrids(const std::vector<int> *rows)
{
    if (m_panel->isHidden() && !m_request.ReplaceAllowed)
        return;
    const int type = typeOfCombo();
    const int highest = LadderProjectQueries::HighestNumber(type, m_request.Hardware);
    // The request's operand comes to the top if it is of the shown type, else number 0.
    const int top = m_request.OperandType == type ? m_request.OperandNumber : 0;
    m_filling = true;
    if (rows && m_rows->Type() == type && m_rows->Highest() == highest)
        m_rows->Refresh(*rows);
    else
        m_rows->Show(type, highest);
    // With no operands the highest is -1, so 0 fails the test and no row becomes current.
    if (top >= 0 && top <= highest)
        for (QTableView *grid : {m_src, m_dst}) {
            grid->scrollTo(m_rows->index(top, 0), QAbstractItemView::PositionAtTop);
            grid->setCurrentIndex(m_rows->index(top, 0));
        }
    m_filling = false;
}

// Built anew for each click, so it carries the request's current pointers. The hardware and
// terminal pointers are captured by value, which leaves those two callbacks independent of the
// dialog.
OperandReplace::Context TFmFind::context() const
{
    OperandReplace::Context c;
    c.program = m_request.Program;
    c.descriptions = m_request.Descriptions;
    c.usedLines = m_usedLines;
    const TCtrlAccess *hw = m_request.Hardware;
    c.highest = [hw](int type) { return LadderProjectQueries::HighestNumber(type, hw); };
    TMmiApi *mmi = m_request.Mmi;
    c.renumberTerminal = [mmi](int type, int from, int to) {
        // Terminal renumbering is passed on for R, M and D operands alone, and skipped when there
        // is no terminal interface.
        if (mmi && (type == R || type == M || type == D))
            mmi->RenumberOperand(type, from, to);
    };
    c.askReplaceUsed = [](int type, int number) {
        // The message text holds a printf-style place that is swapped for the operand's name. The
        // lambda takes its text by value because replace() changes the string.
        return ShowMessageIdFilled(40479, [&](QString t) {
            return t.replace(QStringLiteral("%c%04d"), operandName(type, number));
        });
    };
    return c;
}

void TFmFind::FindClicked()
{
    if (!m_request.Program)
        return;
    const OperandReplace::Context c = context();
    OperandReplace::Operand op;
    int status = OperandReplace::ReadOperand(m_find->text(), c, op);
    // The permitted range is worked out just for an out-of-range number; an empty string later
    // selects the plain message.
    const QString range =
        status == LadderStatus::OperandOutOfRange ? OperandReplace::ValidRange(m_find->text(), c) : QString();
    if (status == 0) {
        // The operand is stored once it reads correctly, even if the search then finds nothing, so
        // a later FillGrids() scrolls to it. The found position is written on success alone, which
        // keeps the earlier one intact after a failure.
        m_request.OperandType = op.type;
        m_request.OperandNumber = op.number;
        int line = 0, column = 0;
        status = OperandReplace::Find(c, op, line, column);
        if (status == 0) {
            m_request.FoundLine = line;
            m_request.FoundColumn = column;
        }
    }
    m_request.Result = status;
    if (status == 0) {
        accept();
        return;
    }
    // A find that fails says why over this dialog, in the editor, and the dialog stays
    // for the next search.
    const MessageBoxOwner owner(this);
    if (range.isEmpty())
        ShowMessageId(status);
    else
        ShowMessageIdFilled(status, [&range](const QString &text) {
            return text + QLatin1Char('\n') + LoadText(TLadderViewer::TextValidRange).arg(range);
        });
    m_find->setFocus();
    m_find->selectAll();
}

// The dialog stays open after a replace, so several can follow one another. Result holds the
// status of the latest attempt, while Replaced, once set here, is not cleared by a later refusal.
void TFmFind::ReplaceClicked()
{
    if (!m_request.Program || !m_request.ReplaceAllowed)
        return;
    OperandReplace::Outcome outcome;
    const int status = OperandReplace::Replace(context(), m_find->text(), m_replace->text(), m_quantity->text(), outcome);
    if (status != 0) {
        ShowMessageId(status);
    } else {
        m_request.Replaced = true;
        if (m_panel->isVisible()) {
            // Only the numbers of the two runs changed their use or description: their
            // rows are filled again, the others stay.
            std::vector<int> rows;
            const int type = typeOfCombo();
            // Either run counts only if it is of the type on show. Source 10, target 100 and
            // quantity 3 give rows 10, 11, 12, 100, 101 and 102. Overlapping runs list a number
            // twice, which merely signals that row twice.
            for (const OperandReplace::Operand &run : {outcome.source, outcome.target})
                if (run.type == type)
                    for (int k = 0; k < outcome.quantity; ++k)
                        rows.push_back(run.number + k);
            FillGrids(&rows);
        }
        const QItemSelection ranges = m_src->selectionModel()->selection();
        // Reduces a selected run to its first row. m_filling is off here, so if the selection
        // changes, the slot puts that row's name in the find field and 1 in the quantity.
        if (!ranges.isEmpty())
            m_src->setCurrentIndex(m_rows->index(ranges.first().top(), 0));
        // The terminal display hears of the last target operand if at least one pair was done and
        // such a window exists.
        if (outcome.pairsDone > 0)
            if (QObject *display = m_request.App ? m_request.App->TerminalDisplayWindow : nullptr)
                platform::postMessage(display, ViewerMessage::TerminalRenumbered, outcome.lastTarget.number,
                                      outcome.lastTarget.type);
    }
    m_request.Result = status;
    // Sent after a refusal as well as after a success.
    platform::postMessage(m_request.Owner, ViewerMessage::RepaintRows, 0, 0);
}

// Accepting and rejecting both end here, so the state of the check box reaches the request however
// the dialog closes; load() reads it back.
void TFmFind::done(int result)
{
    m_request.Advanced = m_advanced->isChecked();
    QDialog::done(result);
}
