/*
 * Lets a user calibrate and test one analog module over a serial station: offsets, gains, ranges,
 * sample count, slew, special functions and frequency outputs. `Open` shows the window and runs
 * `OpeningReads`, which settles the unit object, reads its configuration and starts the timer;
 * `DisplayRefresh` then copies the unit's values into the controls. Each tick starts a chain of
 * asynchronous steps, `tmAtualizaTimer`, `CheckArrived`, `InputsArrived` and `ShowInputs`, with
 * `m_pollPending` keeping two chains from overlapping. `m_state` decides what the handlers may do,
 * and edits go to the unit through the event filter and the button handlers.
 */
#include "korvel/hardware/ui/TFmGIWAcs.h"

#include "comm/PortFailureText.h"
#include "comm/TMplComPort.h"
#include "korvel/app/ControllerFailure.h"
#include "korvel/hardware/TGIWBasic.h"
#include "korvel/hardware/ui/ModuleWait.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Counts good station checks, not time: `CheckArrived` lowers the counter only after a status of
// 0, so a lost connection does not use it up.
constexpr int kSaveSkipTicks = 3;
// The O19 bit is shared by both models; the I8 bit is used only with the GIW590 controls and the
// O16 bit only with those of the GIW360.
constexpr int kMaskI8 = 0x01, kMaskO19 = 0x02, kMaskO16 = 0x04;
constexpr int kCalibrationOutOfRange = 65300;
constexpr int kCellNotANumber = 66200;
constexpr int kWholeOutOfRange = 66201;
constexpr int kRealOutOfRange = 66202;

// Hands the same pointer back, so a control can be created, named and stored in one expression.
template<class W>
W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

QString real(double v)
{
    return QString::number(v, 'f', 2);
}

// Starts without rows, which `Prepare` adds once the unit's channel counts are known. Cell editing
// is off because the calibration grids use the floating `Editor`; `buildRangePanel` turns it on
// again for its own grids.
QTableWidget *grid(const char *name, const QStringList &headers)
{
    auto *g = named(new QTableWidget(0, int(headers.size())), name);
    g->setHorizontalHeaderLabels(headers);
    g->verticalHeader()->hide();
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    return g;
}

// An existing item only gets a new text, so the limits kept under `Qt::UserRole` and the item's
// flags survive later calls. A new item belongs to the table.
void setCell(QTableWidget *g, int row, int column, const QString &text)
{
    auto *item = g->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        g->setItem(row, column, item);
    }
    item->setText(text);
}

// A cell that was never filled reads as an empty string, so callers need no null check.
QString cell(const QTableWidget *g, int row, int column)
{
    const auto *item = g->item(row, column);
    return item ? item->text() : QString();
}

// The buttons get the ids 0 and 1 in the order of the texts. `DisplayRefresh` and
// `SpecialFunctionClick` rely on id 1 meaning that the function's mask bit is set, so the two
// texts must not be swapped.
QGroupBox *radioGroup(const char *name, QButtonGroup *&group, QObject *owner, const QString &first,
                      const QString &second)
{
    auto *box = named(new QGroupBox, name);
    group = new QButtonGroup(owner);
    auto *l = new QVBoxLayout(box);
    int id = 0;
    for (const QString &text : {first, second}) {
        auto *b = new QRadioButton(text);
        b->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(name)).arg(id));
        group->addButton(b, id++);
        l->addWidget(b);
    }
    return box;
}

// A field's caption without the range it may carry ("Aquisição [1..16]").
QString fieldName(const QString &caption)
{
    QString name = caption;
    // The pattern is anchored at the end, so a bracket in the middle of a caption stays.
    name.remove(QRegularExpression(QStringLiteral("\\s*\\[[^\\]]*\\]\\s*$")));
    return name.trimmed();
}

// Says a typed value the field refuses, with the field and its range; the text stays in
// the field, selected, for the user to mend.
void refuseTyped(QLineEdit *edit, int text, const QString &field, double lo, double hi)
{
    ShowMessageBox(LoadText(text).arg(field, edit->text().trimmed()).arg(lo).arg(hi), MkErw, MbFlags::DefButton1);
    // The focus goes back only to a field still on screen; a hidden one cannot be mended by the
    // user.
    if (edit->isVisible()) {
        edit->setFocus();
        edit->selectAll();
    }
}

} // namespace

// Builds all controls before laying them out and connecting them, as the later steps use the
// pointers set by the earlier ones. The configuration is not read here but in `OpeningReads`, when
// the window is already up.
TFmGIWAcs::TFmGIWAcs(QWidget *owner, int moduleAddress, int station, TMplComPort *port)
    : QDialog(owner), m_port(port), m_station(station)
{
    setObjectName(QStringLiteral("FmGIWAcs"));
    setWindowTitle(LoadText(60400));
    setProperty("helpContext", HelpContext);
    buildCalibrationPanel();
    buildGIW590Panel();
    buildGIW360Panel();
    buildRangePanel();
    layOut();
    connectControls();

    // Has to follow the building of the panels, since only controls that already hang in the tree
    // can be translated. A failure is reported and the window goes on.
    if (const int r = TranslateComponentTree(this))
        ShowMessageId(r);

    m_unit = TGIWBasic::Create(port, station, int16_t(moduleAddress));
    // Sends the unit's own pauses through `Wait`, which knows the command buttons. The lambda
    // holds a bare `this`, so the unit must not outlive the dialog.
    m_unit->Sleep = [this](int ms) { Wait(ms); };
}

// Ends in one of three states: `Enabled` on 0, `InvalidBlock` when the unit answers but its block
// is not valid, and `Failed` for any other status. An invalid block still leaves a usable window,
// as saving can bring it back to `Enabled`.
void TFmGIWAcs::OpeningReads()
{
    int r = 0;
    {
        // The inner scope ends the busy state before the grids are prepared.
        ModuleWait::Busy busy(Commands());
        r = TGIWBasic::CreateByType(m_unit);
        if (r == 0) {
            // Set a second time because `CreateByType` works on `m_unit` itself, and a hook set on
            // an earlier object would not carry over to a new one.
            m_unit->Sleep = [this](int ms) { Wait(ms); };
            r = m_unit->ReadConfiguration();
        }
    }
    if (r == 0) {
        m_state = Enabled;
    } else if (r == TGIWBasic::ErrInvalidBlock) {
        m_state = InvalidBlock;
        m_status = r;
    } else {
        m_state = Failed;
        m_status = r;
    }
    // `Prepare` asks the unit for its model and channel counts, which mean nothing after a failed
    // read; the grids then stay without rows.
    if (m_state != Failed)
        Prepare();
    // Started in the failed state too, because the tick is what writes the cause of the failure
    // into the status line.
    tmAtualiza->start();
}

// Analog input and output calibration grids with their limits, the input filter and slew.
void TFmGIWAcs::buildCalibrationPanel()
{
    pnCalibra = named(new QWidget, "pnCalibra");
    // The column numbers are used directly elsewhere: 0 name, 1 engineering unit, 2 value, 3
    // offset, 4 gain. Moving a column means changing `Prepare`, `DisplayRefresh`, `ShowInputs`,
    // `sgSelectCell` and `EditorEnter` as well.
    sgInAna = grid("sgInAna", {LoadText(60401), LoadText(60402), LoadText(60403), LoadText(60404), LoadText(60405)});
    sgOutAna = grid("sgOutAna", {LoadText(60401), LoadText(60402), LoadText(60406), LoadText(60404), LoadText(60405)});
    lbLimitsEA = named(new QLabel, "lbLimitsEA");
    lbLimitsSA = named(new QLabel, "lbLimitsSA");
    EdAinFilter = named(new QLineEdit, "EdAinFilter");
    EdAinFilter->setMaxLength(2);
    EdAinFilter->setMaximumWidth(40);
    lbNroAquisicao = named(new QLabel, "lbNroAquisicao");
    CbSlew = named(new QComboBox, "CbSlew");
    pnEstado = named(new QLabel, "pnEstado");
    pnEstado->setFrameShape(QFrame::Panel);
    pnEstado->setFrameShadow(QFrame::Sunken);
    BitSave = named(new QPushButton(LoadText(60407)), "BitSave");
    BitDefault = named(new QPushButton(LoadText(60408)), "BitDefault");
    BitRanges = named(new QPushButton(LoadText(60409)), "BitRanges");
    BtCpOk = named(new QPushButton(LoadText(60001)), "BtCpOk");
    // Push buttons in a dialog are auto-default, so Enter in an edit field could press one of
    // them; here Enter has to commit the field.
    for (QPushButton *b : {BitSave, BitDefault, BitRanges, BtCpOk})
        b->setAutoDefault(false);

    auto *cal = new QGridLayout(pnCalibra);
    cal->addWidget(new QLabel(LoadText(60410)), 0, 0, 1, 2);
    cal->addWidget(sgInAna, 1, 0, 1, 2);
    cal->addWidget(lbLimitsEA, 2, 0, 1, 2);
    cal->addWidget(new QLabel(LoadText(60411)), 3, 0, 1, 2);
    cal->addWidget(sgOutAna, 4, 0, 1, 2);
    cal->addWidget(lbLimitsSA, 5, 0, 1, 2);
    auto *filter = new QHBoxLayout;
    filter->addWidget(lbNroAquisicao);
    filter->addWidget(EdAinFilter);
    filter->addWidget(new QLabel(LoadText(60602)));
    filter->addWidget(CbSlew, 1);
    cal->addLayout(filter, 6, 0, 1, 2);
}

// The special functions of I8 and O19 on a GIW590, with its test frequency.
void TFmGIWAcs::buildGIW590Panel()
{
    // The frequency field sits in a widget of its own so that it can be shown and hidden with the
    // O19 bit.
    pnGIW590 = named(new QWidget, "pnGIW590");
    rgG590I8Box = radioGroup("rgG590I8", rgG590I8, this, LoadText(60412), LoadText(60413));
    rgG590O19Box = radioGroup("rgG590O19", rgG590O19, this, LoadText(60414), LoadText(60415));
    rgG590I8Box->setTitle(QStringLiteral(" I8 "));
    rgG590O19Box->setTitle(QStringLiteral(" O19 "));
    pnFreqG590 = named(new QWidget, "pnFreqG590");
    edFreqG590 = named(new QLineEdit, "edFreqG590");
    auto *f590 = new QHBoxLayout(pnFreqG590);
    f590->addWidget(new QLabel(LoadText(60418)));
    f590->addWidget(edFreqG590);
    f590->addWidget(new QLabel(QStringLiteral("Hertz")));
    auto *l590 = new QVBoxLayout(pnGIW590);
    l590->addWidget(rgG590I8Box);
    l590->addWidget(rgG590O19Box);
    l590->addWidget(pnFreqG590);
    l590->addStretch();
}

// The special functions of O19 and O16 on a GIW360, with test frequency and duty cycle.
void TFmGIWAcs::buildGIW360Panel()
{
    pnGIW360 = named(new QWidget, "pnGIW360");
    rgG360O19Box = radioGroup("rgG360O19", rgG360O19, this, LoadText(60416), LoadText(60415));
    rgG360O16Box = radioGroup("rgG360O16", rgG360O16, this, LoadText(60414), LoadText(60417));
    rgG360O19Box->setTitle(QStringLiteral(" O19 "));
    rgG360O16Box->setTitle(QStringLiteral(" O16 "));
    // This label, the O16 radio box and the second frequency panel are shown or hidden together in
    // `DisplayRefresh`, depending on the unit's identification.
    lbG360O16 = named(new QLabel(QStringLiteral("O16")), "lbG360O16");
    pnFreq1G360 = named(new QWidget, "pnFreq1G360");
    edFreqG360 = named(new QLineEdit, "edFreqG360");
    auto *f1 = new QHBoxLayout(pnFreq1G360);
    f1->addWidget(new QLabel(LoadText(60420)));
    f1->addWidget(edFreqG360);
    f1->addWidget(new QLabel(QStringLiteral("Hz")));
    pnFreq2G360 = named(new QWidget, "pnFreq2G360");
    edFreq2G360 = named(new QLineEdit, "edFreq2G360");
    edDuttyG360 = named(new QLineEdit, "edDuttyG360");
    auto *f2 = new QGridLayout(pnFreq2G360);
    f2->addWidget(new QLabel(LoadText(60421)), 0, 0);
    f2->addWidget(edFreq2G360, 0, 1);
    f2->addWidget(new QLabel(QStringLiteral("Hz")), 0, 2);
    f2->addWidget(new QLabel(LoadText(60422)), 1, 0);
    f2->addWidget(edDuttyG360, 1, 1);
    f2->addWidget(new QLabel(QStringLiteral("%")), 1, 2);
    auto *l360 = new QVBoxLayout(pnGIW360);
    l360->addWidget(rgG360O19Box);
    l360->addWidget(pnFreq1G360);
    l360->addWidget(lbG360O16);
    l360->addWidget(rgG360O16Box);
    l360->addWidget(pnFreq2G360);
    l360->addStretch();
    // Both model panels stay hidden until `Prepare` knows the model and shows one of them.
    pnGIW590->hide();
    pnGIW360->hide();
}

// The ranges of the analog output, analog input and frequency generator.
void TFmGIWAcs::buildRangePanel()
{
    pnRange = named(new QWidget, "pnRange");
    // Columns are name, lower limit, upper limit and unit; `BuildRangeGrid`, `RangeOf` and
    // `bbOkRangeClick` address them by number.
    const QStringList rangeHeaders = {LoadText(60401), LoadText(60423), LoadText(60424), LoadText(60402)};
    sgInAnaRange = grid("sgInAnaRange", rangeHeaders);
    sgOutAnaRange = grid("sgOutAnaRange", rangeHeaders);
    sgFreqRange = grid("sgFreqRange", rangeHeaders);
    // These grids are edited in place. What is typed counts only after `bbOkRangeClick` has
    // checked it.
    for (QTableWidget *g : {sgInAnaRange, sgOutAnaRange, sgFreqRange})
        g->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                           | QAbstractItemView::AnyKeyPressed);
    bbOkRange = named(new QPushButton(QStringLiteral("OK")), "bbOkRange");
    bbOkRange->setAutoDefault(false);
    auto *range = new QVBoxLayout(pnRange);
    range->addWidget(new QLabel(LoadText(60425)));
    range->addWidget(sgOutAnaRange);
    range->addWidget(new QLabel(LoadText(60426)));
    range->addWidget(sgInAnaRange);
    range->addWidget(new QLabel(LoadText(60427)));
    range->addWidget(sgFreqRange);
    range->addWidget(bbOkRange);
    pnRange->hide();
}

// The panels side by side over the status and the buttons; the cell editor and the timer.
void TFmGIWAcs::layOut()
{
    auto *top = new QHBoxLayout;
    // The calibration and range panels have the same stretch and are shown in turn, so one takes
    // the place of the other.
    top->addWidget(pnCalibra, 1);
    top->addWidget(pnRange, 1);
    top->addWidget(pnGIW590);
    top->addWidget(pnGIW360);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(pnEstado, 1);
    for (QPushButton *b : {BitRanges, BitDefault, BitSave, BtCpOk})
        buttons->addWidget(b);
    auto *v = new QVBoxLayout(this);
    v->addLayout(top, 1);
    v->addLayout(buttons);

    // One editor serves both calibration grids; `sgSelectCell` moves it into the viewport of the
    // grid that was clicked.
    Editor = named(new QLineEdit(sgInAna->viewport()), "Editor");
    Editor->setStyleSheet(QStringLiteral("background-color: #008080; color: white;"));
    Editor->hide();
    Editor->installEventFilter(this);
    // These fields have no signal connections: Enter, typing and loss of focus are all handled in
    // `eventFilter`, so a new field of this kind must be added here and there.
    for (QLineEdit *e : {EdAinFilter, edFreqG590, edFreqG360, edFreq2G360, edDuttyG360})
        e->installEventFilter(this);

    // Only created here; `OpeningReads` starts it, so no poll can run before the unit has been
    // read.
    tmAtualiza = new QTimer(this);
    tmAtualiza->setObjectName(QStringLiteral("tmAtualiza"));
    tmAtualiza->setInterval(RefreshMs);
}

// The signals for the slew list and the radio buttons are ones that Qt sends for user actions
// only, so filling the controls from the unit does not write back to it.
void TFmGIWAcs::connectControls()
{
    connect(tmAtualiza, &QTimer::timeout, this, &TFmGIWAcs::tmAtualizaTimer);
    for (QTableWidget *g : {sgInAna, sgOutAna})
        connect(g, &QTableWidget::cellClicked, this, [this, g](int row, int column) { sgSelectCell(g, row, column); });
    connect(CbSlew, &QComboBox::activated, this, &TFmGIWAcs::CbSlewChange);
    for (QButtonGroup *g : {rgG590I8, rgG590O19, rgG360O19, rgG360O16})
        connect(g, &QButtonGroup::idClicked, this, [this, g](int id) { SpecialFunctionClick(g, id); });
    connect(BitSave, &QPushButton::clicked, this, &TFmGIWAcs::BitSaveClick);
    connect(BitDefault, &QPushButton::clicked, this, &TFmGIWAcs::BitDefaultClick);
    connect(BitRanges, &QPushButton::clicked, this, &TFmGIWAcs::BitRangesClick);
    connect(bbOkRange, &QPushButton::clicked, this, [this] { bbOkRangeClick(); });
    connect(BtCpOk, &QPushButton::clicked, this, &TFmGIWAcs::BtCpOkClick);
}

TFmGIWAcs::~TFmGIWAcs() = default;

// Runs the window modally and returns the start status, not the dialog result. The lambda may
// refer to `w` because the window lives until `exec` has returned.
int TFmGIWAcs::Open(QWidget *owner, int moduleAddress, int station, TMplComPort *port)
{
    TFmGIWAcs w(owner, moduleAddress, station, port);
    // The window comes up at once; a unit that cannot be read closes it with the failure.
    ModuleWait::ReadWhenShown(&w, [&w] {
        w.OpeningReads();
        if (w.StartStatus())
            w.reject();
        else
            w.DisplayRefresh();
    });
    w.exec();
    return w.StartStatus();
}

// The buttons that `ModuleWait` handles while the unit is busy. A new button that talks to the
// unit belongs in this list, or it could start a second command in the middle of the first.
QList<QWidget *> TFmGIWAcs::Commands() const
{
    return {BitSave, BitDefault, BitRanges, BtCpOk, bbOkRange};
}

int TFmGIWAcs::ModelKind() const
{
    return m_unit ? m_unit->ModelKind() : 0;
}

void TFmGIWAcs::Wait(int ms)
{
    ModuleWait::Wait(ms, Commands());
}

// Reports a failure and passes the status on unchanged, so callers can write `Show(...) == 0`
// around a unit call. Zero shows nothing.
int TFmGIWAcs::Show(int status)
{
    if (status != 0)
        ControllerFailure::Show(m_port, m_station, status);
    return status;
}

// Keeps each limit twice: as cell text, which the user may edit, and under `Qt::UserRole`, which
// is the range in force. With the prefix "SA" and two rows the names are SA0 and SA1.
void TFmGIWAcs::BuildRangeGrid(QTableWidget *g, const QString &prefix, int rows, int lo, int hi, const QString &unit)
{
    g->setRowCount(rows);
    for (int i = 0; i < rows; ++i) {
        setCell(g, i, 0, prefix + QString::number(i));
        setCell(g, i, 1, QString::number(lo));
        setCell(g, i, 2, QString::number(hi));
        setCell(g, i, 3, unit);
        // The items must exist before data can be attached, so this comes after the `setCell`
        // calls.
        g->item(i, 1)->setData(Qt::UserRole, lo);
        g->item(i, 2)->setData(Qt::UserRole, hi);
        // The name is fixed because it identifies the channel; limits and unit stay editable.
        g->item(i, 0)->setFlags(g->item(i, 0)->flags() & ~Qt::ItemIsEditable);
    }
}

// Returns the limits in force, not the text being typed. For a missing row it returns false and
// leaves `lo` and `hi` alone, so callers set their fallback first, as `edFreqEnter` does with 16
// and 2000.
bool TFmGIWAcs::RangeOf(QTableWidget *g, int row, int &lo, int &hi) const
{
    if (row < 0 || row >= g->rowCount() || !g->item(row, 1) || !g->item(row, 2))
        return false;
    lo = g->item(row, 1)->data(Qt::UserRole).toInt();
    hi = g->item(row, 2)->data(Qt::UserRole).toInt();
    return true;
}

// Runs once per window, after the unit's type is settled: it appends the model name to the title,
// and a second call would append it again. The range grids must be built before the calibration
// rows, which copy their names and units.
void TFmGIWAcs::Prepare()
{
    const int inputs = m_unit->AnalogInputCount(), outputs = m_unit->AnalogOutputCount(),
              frequencies = m_unit->FrequencyOutputCount();
    const int widths[] = {50, 60, 75, 60, 60};
    for (QTableWidget *g : {sgInAna, sgOutAna}) {
        for (int c = 0; c < 5; ++c)
            g->setColumnWidth(c, widths[c]);
        // The five widths add up to 305; the frame on both sides and 4 spare pixels are added so
        // that the columns fit without scrolling.
        g->setMinimumWidth(50 + 60 + 75 + 60 + 60 + 2 * g->frameWidth() + 4);
        g->horizontalHeader()->setStretchLastSection(true);
    }
    setWindowTitle(windowTitle() + QLatin1Char(' ') + QString::fromLatin1(TSIOAccess::UnitTypeName(ModelKind())));
    lbLimitsEA->setText(m_unit->InputRangeText());
    lbLimitsSA->setText(m_unit->OutputRangeText());
    BuildRangeGrid(sgOutAnaRange, QStringLiteral("SA"), outputs, 4, 20, QStringLiteral("mA"));
    BuildRangeGrid(sgInAnaRange, QStringLiteral("EA"), inputs, 4, 20, QStringLiteral("mA"));
    BuildRangeGrid(sgFreqRange, QStringLiteral("Frq"), frequencies, 16, 2000, QStringLiteral("Hz"));
    sgInAna->setRowCount(inputs);
    sgOutAna->setRowCount(outputs);
    for (int i = 0; i < inputs; ++i) {
        setCell(sgInAna, i, 0, cell(sgInAnaRange, i, 0));
        setCell(sgInAna, i, 1, cell(sgInAnaRange, i, 3));
    }
    for (int i = 0; i < outputs; ++i) {
        setCell(sgOutAna, i, 0, cell(sgOutAnaRange, i, 0));
        setCell(sgOutAna, i, 1, cell(sgOutAnaRange, i, 3));
    }
    // Only two cases exist here: whatever is not a GIW590 gets the GIW360 panel and caption.
    const bool g590 = ModelKind() == TSIOAccess::UnitGIW590;
    lbNroAquisicao->setText(LoadText(g590 ? 60428 : 60429));
    pnGIW590->setVisible(g590);
    pnGIW360->setVisible(!g590);
}

// Builds 16 texts whose position is the slew index given to the unit. Entry 0 uses the factor 254,
// the others twice their index. With 1 sample entry 1 gives 2 / 1024 * 200 * 100 = 39.1 and entry
// 0 gives 4960.9; with 10 samples entry 1 falls to 3.9. `samples` must not be 0, as it divides.
QStringList TFmGIWAcs::SlewTexts(int samples)
{
    QStringList out;
    for (int k = 0; k < 16; ++k) {
        const int c = k == 0 ? 254 : 2 * k;
        const double v = c * (1.0 / 1024) * 200 * 100 / samples;
        out << QString::asprintf("%*.1f  ", 6, v) + LoadText(60419);
    }
    return out;
}

// Clearing the list loses the selection, so the index is kept and set again: the same step stays
// chosen while its text changes. A count below 1 leaves the list empty, which also keeps the
// division in `SlewTexts` valid.
void TFmGIWAcs::FillSlewList(int samples)
{
    const int index = CbSlew->currentIndex();
    CbSlew->clear();
    if (samples >= 1)
        CbSlew->addItems(SlewTexts(samples));
    CbSlew->setCurrentIndex(index);
}

void TFmGIWAcs::SetState(const QString &text, bool red)
{
    pnEstado->setText(text);
    // The empty style sheet removes an earlier red and returns the label to its normal colour.
    pnEstado->setStyleSheet(red ? QStringLiteral("color: red;") : QString());
}

// Reads the configuration block from the unit first and then fills the controls from the unit
// object. If the read fails, the failure is shown and the controls keep their former values.
void TFmGIWAcs::DisplayRefresh()
{
    if (m_state == Failed)
        return;
    if (Show(m_unit->ReadConfigBlock()) != 0)
        return;
    // While this is set, the slew and special function handlers return without writing, so showing
    // the unit's values cannot change them.
    m_filling = true;
    for (int i = 0; i < m_unit->AnalogInputCount(); ++i) {
        setCell(sgInAna, i, 4, real(m_unit->InputGain(i)));
        setCell(sgInAna, i, 3, real(m_unit->InputOffset(i)));
    }
    for (int i = 0; i < m_unit->AnalogOutputCount(); ++i) {
        setCell(sgOutAna, i, 4, real(m_unit->OutputGain(i)));
        setCell(sgOutAna, i, 3, real(m_unit->OutputOffset(i)));
    }
    const int samples = m_unit->SampleCount();
    EdAinFilter->setText(QString::number(samples));
    // The list must be filled before the unit's index is selected, because an index without an
    // entry cannot be chosen.
    FillSlewList(samples);
    CbSlew->setCurrentIndex(m_unit->SlewIndex());
    if (auto *g590 = dynamic_cast<TGIW590 *>(m_unit.get())) {
        const int mask = g590->GetSpecialFunctions();
        // Button 1 stands for a set bit; checking it unchecks its partner, since the group is
        // exclusive.
        rgG590I8->button(mask & kMaskI8 ? 1 : 0)->setChecked(true);
        rgG590O19->button(mask & kMaskO19 ? 1 : 0)->setChecked(true);
        pnFreqG590->setVisible(mask & kMaskO19);
    } else if (auto *g360 = dynamic_cast<TGIW360 *>(m_unit.get())) {
        const int mask = g360->GetSpecialFunctions();
        // The O16 controls appear only when the third identification byte is 4 or more; below that
        // they are hidden, whatever the mask holds.
        const bool o16 = m_unit->IdentificationByte3() >= 4;
        rgG360O16->button(mask & kMaskO16 ? 1 : 0)->setChecked(true);
        rgG360O16Box->setVisible(o16);
        lbG360O16->setVisible(o16);
        pnFreq2G360->setVisible(o16);
        rgG360O19->button(mask & kMaskO19 ? 1 : 0)->setChecked(true);
        pnFreq1G360->setVisible(mask & kMaskO19);
    }
    m_filling = false;
}

// First step of a poll: checks that the station answers, without blocking the window. In the
// failed state it only repeats the cause and sends nothing.
void TFmGIWAcs::tmAtualizaTimer()
{
    if (m_state == Failed) {
        SetState(QString(LoadText(19846))
                     .replace(QLatin1String("%s"), PortFailureText::causeOnPort(m_port, m_status, m_station)),
                 true);
        return;
    }
    // A running command has the unit to itself; this tick is dropped and the next one tries again.
    if (ModuleWait::CommandRunning(this))
        return;
    if (m_pollPending) {
        // The last answer is late: the values shown are not current any more.
        ShowInputs(false);
        return;
    }
    // The answer may come after the window is gone. The guarded pointer is null by then, where a
    // captured `this` would dangle.
    QPointer<TFmGIWAcs> self(this);
    // Set before the call, so that an answer arriving within it can clear the mark without its
    // being set again afterwards.
    m_pollPending = true;
    const int r = m_port ? m_port->CheckStationAsync(m_station, [self](int status) {
        if (self)
            self->CheckArrived(status);
    })
                         : -1;
    // A check that could not be started, also for want of a port, gets no callback here; it is
    // treated as a failed answer at once, so the mark does not stay set.
    if (r != 0) {
        m_pollPending = false;
        CheckArrived(r);
    }
}

// Second step of a poll: judges the station check, updates the status line and asks for the input
// image. A failed check marks the unit disconnected and replaces the input values with question
// marks.
void TFmGIWAcs::CheckArrived(int status)
{
    m_pollPending = false;
    if (status != 0) {
        m_state = Disconnected;
        SetState(LoadText(19847), true);
        ShowInputs(false);
        return;
    }
    // After a break the unit's settings may differ from those on screen, so the whole block is
    // read again before polling goes on.
    if (m_state == Disconnected) {
        m_state = Enabled;
        // The block is read anew (the window thread runs on meanwhile): ticks meanwhile
        // count as a late answer.
        m_pollPending = true;
        DisplayRefresh();
        m_pollPending = false;
    }
    if (m_state == InvalidBlock)
        SetState(LoadText(19848), true);
    else
        SetState(LoadText(19849), false);
    // After a click on save the counter is 3: three good checks pass without reading inputs, and
    // the fourth reads them again.
    if (m_skip > 0) {
        --m_skip;
        return;
    }
    QPointer<TFmGIWAcs> self(this);
    m_pollPending = true;
    const int r = m_unit->ReadIoDataAsync(0, m_unit->InputImageSize(), [self](int s, const QByteArray &image) {
        if (self)
            self->InputsArrived(s, image);
    });
    // A request that did not start goes through the same failure path as a bad answer, with an
    // empty image.
    if (r != 0)
        InputsArrived(r, {});
}

// Last step of a poll. An image the unit object does not accept counts as a failure like a port
// error. Either one sets `Disconnected`, so the next good check rereads the configuration.
void TFmGIWAcs::InputsArrived(int r, const QByteArray &image)
{
    m_pollPending = false;
    if (r == 0 && !m_unit->SetInputImage(image))
        r = TGIWBasic::ErrInvalidParams;
    if (r != 0) {
        m_state = Disconnected;
        SetState(QString(LoadText(19850)).replace(QLatin1String("%s"), PortFailureText::causeOnPort(m_port, r, m_station)),
                 true);
        ShowInputs(false);
        return;
    }
    ShowInputs(true);
}

// With `known` false every value becomes a question mark, so old readings do not pass for current
// ones. A raw value of 0xFFFF shows a text instead of a number; others are scaled to the row's
// range in force.
void TFmGIWAcs::ShowInputs(bool known)
{
    for (int i = 0; i < m_unit->AnalogInputCount(); ++i) {
        const uint16_t raw = m_unit->AnalogInputRaw(i);
        int lo = 0, hi = 0;
        RangeOf(sgInAnaRange, i, lo, hi);
        setCell(sgInAna, i, 2,
                !known         ? QStringLiteral("?")
                : raw == 0xFFFF ? LoadText(19851)
                                : real(TGIWBasic::RawToScaled(raw, lo, hi)));
        // The unit can be edited in the range grid, so it is copied again with each update.
        setCell(sgInAna, i, 1, cell(sgInAnaRange, i, 3));
    }
}

void TFmGIWAcs::sgSelectCell(QTableWidget *g, int row, int column)
{
    // An input's value is measured and cannot be typed, so editing starts at the offset column;
    // for an output the value column takes a test value.
    const int first = g == sgInAna ? 3 : 2;
    if (m_state == Failed || column < first || column > 4 || row < 0 || row >= g->rowCount())
        return;
    // `EditorEnter` works on this remembered cell, not on the grid's current one.
    m_editGrid = g;
    m_editRow = row;
    m_editColumn = column;
    // The cell positions below are relative to this viewport. Changing the parent also hides a
    // widget, hence the `show` further down.
    Editor->setParent(g->viewport());
    const QRect rect(g->columnViewportPosition(column), g->rowViewportPosition(row), g->columnWidth(column),
                     g->rowHeight(row));
    Editor->setGeometry(rect);
    Editor->setText(cell(g, row, column));
    Editor->show();
    Editor->setFocus();
}

// Drops the typed text: the cell still holds its old one, because only `EditorEnter` copies the
// editor into it.
void TFmGIWAcs::EditorEscape()
{
    Editor->hide();
}

// Checks the text completely before anything is written, then sends it to the unit and reads the
// block back. Offsets and gains therefore end up as the unit reports them, while an output's test
// value stays as typed, since `DisplayRefresh` does not touch that column.
void TFmGIWAcs::EditorEnter()
{
    if (!m_editGrid || !Editor->isVisible())
        return;
    bool ok = false;
    const double value = Editor->text().trimmed().toDouble(&ok);
    QTableWidget *g = m_editGrid;
    const int row = m_editRow, column = m_editColumn;
    const int captionText = column == 2 ? 60406 : column == 3 ? 60404 : 60405;
    const int gridText = g == sgOutAna ? 60411 : 60410;
    // A refused text is named with its field and left in the open editor: nothing is
    // written to the unit.
    const QString typed = Editor->text().trimmed();
    const auto refuse = [&](const QString &message) {
        ShowMessageBox(message, MkErw, MbFlags::DefButton1);
        Editor->setFocus();
        Editor->selectAll();
    };
    const auto outOfRange = [&](double lo, double hi) {
        return LoadText(kCalibrationOutOfRange)
            .arg(LoadText(captionText), cell(g, row, 0), LoadText(gridText), typed)
            .arg(lo)
            .arg(hi);
    };
    if (!ok || !std::isfinite(value)) {
        refuse(LoadText(kCellNotANumber).arg(LoadText(captionText), cell(g, row, 0), LoadText(gridText), typed));
        return;
    }
    // An offset or gain outside the range the window states.
    if (column == 3 || column == 4) {
        double lo = 0, hi = 0;
        // When the unit gives no limits for this kind of value, the check is skipped and the
        // unit's own status decides.
        if (m_unit->CalibrationLimits(g == sgOutAna, column == 4, lo, hi) && (value < lo || value > hi)) {
            refuse(outOfRange(lo, hi));
            return;
        }
    }
    // A test value outside the row's range.
    int lo = 0, hi = 0;
    if (g == sgOutAna && column == 2) {
        // These limits are used twice: to check the value here and to convert it to the raw output
        // below.
        RangeOf(sgOutAnaRange, row, lo, hi);
        if (value < lo || value > hi) {
            refuse(outOfRange(lo, hi));
            return;
        }
    }
    // The buttons are greyed only while the unit is written, not while a refusal is said.
    ModuleWait::Busy busy(Commands());
    setCell(g, row, column, Editor->text());
    Editor->hide();
    m_modified = true;
    int r = 0;
    if (g == sgInAna) {
        // Inputs open the editor only in columns 3 and 4, so what is not an offset is a gain.
        r = column == 3 ? m_unit->SetInputOffset(row, value) : m_unit->SetInputGain(row, value);
    } else if (column == 3) {
        r = m_unit->SetOutputOffset(row, value);
    } else if (column == 4) {
        r = m_unit->SetOutputGain(row, value);
    } else {
        uint16_t raw = 0;
        r = TGIWBasic::ScaledToRaw(value, lo, hi, raw);
        // A failed conversion is kept in `r` and reported below; nothing is written to the output
        // then.
        if (r == 0)
            r = m_unit->WriteAnalogOutput(row, raw);
    }
    if (Show(r) == 0)
        DisplayRefresh();
}

void TFmGIWAcs::EdAinFilterEnter()
{
    takeSampleCount(false);
}

void TFmGIWAcs::EdAinFilterLeave()
{
    // This call was queued when the focus left, so the window may have been closed in the
    // meantime.
    if (m_state == Failed || !isVisible())
        return;
    // A count typed and left without Enter is taken, or refused and said, as on Enter;
    // the box then shows the unit's count.
    if (EdAinFilter->text().trimmed() != QString::number(m_unit->SampleCount()))
        takeSampleCount(true);
    // Shows the count the unit object holds, whether the typed one was taken, refused or
    // unchanged.
    EdAinFilter->setText(QString::number(m_unit->SampleCount()));
}

// Accepts 1 up to the unit's maximum. `leaving` only decides how a refusal is said: after Enter
// the field gets the focus back, but a user who has already moved on is not pulled back.
bool TFmGIWAcs::takeSampleCount(bool leaving)
{
    bool ok = false;
    const int n = EdAinFilter->text().trimmed().toInt(&ok);
    if (!ok || n < 1 || n > m_unit->MaxSamples()) {
        const QString field = fieldName(lbNroAquisicao->text());
        if (leaving)
            ShowMessageBox(LoadText(kWholeOutOfRange).arg(field, EdAinFilter->text().trimmed()).arg(1).arg(m_unit->MaxSamples()),
                           MkErw, MbFlags::DefButton1);
        else
            refuseTyped(EdAinFilter, kWholeOutOfRange, field, 1, m_unit->MaxSamples());
        return false;
    }
    ModuleWait::Busy busy(Commands());
    // The slew texts depend on the count, so they are rebuilt with it: going from 1 to 10 samples
    // turns 39.1 into 3.9.
    FillSlewList(n);
    Show(m_unit->SetSampleCount(n));
    m_modified = true;
    return true;
}

void TFmGIWAcs::CbSlewChange(int index)
{
    ModuleWait::Busy busy(Commands());
    // An index of -1 means that nothing is chosen.
    if (m_filling || index < 0)
        return;
    Show(m_unit->SetSlewIndex(index));
}

// Changes one bit of the unit's mask and keeps the others. With a mask of 0x03, choosing item 0 of
// the O19 group gives 0x03 & ~0x02 = 0x01, so I8 stays on.
void TFmGIWAcs::SpecialFunctionClick(QButtonGroup *group, int item)
{
    ModuleWait::Busy busy(Commands());
    if (m_filling || m_state == Failed)
        return;
    const int bit = group == rgG590I8 ? kMaskI8 : group == rgG360O16 ? kMaskO16 : kMaskO19;
    int mask = 0;
    auto *g590 = dynamic_cast<TGIW590 *>(m_unit.get());
    auto *g360 = dynamic_cast<TGIW360 *>(m_unit.get());
    if (g590)
        mask = g590->GetSpecialFunctions();
    else if (g360)
        mask = g360->GetSpecialFunctions();
    const int next = item == 1 ? mask | bit : mask & ~bit;
    if (group == rgG360O19)
        pnFreq1G360->setVisible(next & bit);
    else if (group == rgG360O16)
        pnFreq2G360->setVisible(next & bit);
    else if (group == rgG590O19)
        pnFreqG590->setVisible(next & bit);
    // Clicking the choice already in force adjusts the visible fields but writes nothing.
    if (next == mask)
        return;
    if (g590)
        g590->SetSpecialFunctions(next);
    else if (g360)
        g360->SetSpecialFunctions(next);
    m_modified = true;
}

// Serves the first frequency output of both models, with the limits in force in row 0 of the
// frequency range grid.
void TFmGIWAcs::edFreqEnter(QLineEdit *edit)
{
    int lo = 16, hi = 2000;
    RangeOf(sgFreqRange, 0, lo, hi);
    bool ok = false;
    const double v = edit->text().trimmed().toDouble(&ok);
    if (!ok || v < lo || v > hi) {
        refuseTyped(edit, kRealOutOfRange, LoadText(edit == edFreqG590 ? 60418 : 60420), lo, hi);
        return;
    }
    ModuleWait::Busy busy(Commands());
    // Rounds to the nearest whole number, so 60.5 is sent as 61, with a fixed duty cycle of 50.
    // Only an accepted write sets the mark that keeps the text when the focus leaves.
    if (Show(m_unit->WriteFrequencyOutput(0, uint16_t(std::floor(v + 0.5)), 50)) == 0)
        m_freqAccepted = true;
}

// Enter in either field sends both values together to output 1. The duty cycle is checked first,
// then the frequency, and nothing is written unless both pass.
void TFmGIWAcs::edFreq2G360Enter()
{
    bool ok = true;
    // An empty duty cycle is the usual 50; any other text must be a number of its range.
    int duty = 50;
    if (!edDuttyG360->text().trimmed().isEmpty())
        duty = edDuttyG360->text().trimmed().toInt(&ok);
    // The bound is the largest value of `uint16_t`, so the casts in the write cannot wrap.
    if (!ok || duty < 0 || duty > 65535) {
        refuseTyped(edDuttyG360, kWholeOutOfRange, LoadText(60422), 0, 65535);
        return;
    }
    // Puts the number really used into the field, which matters when it was left empty and 50 was
    // taken.
    edDuttyG360->setText(QString::number(duty));
    const int f = edFreq2G360->text().trimmed().toInt(&ok);
    if (!ok || f < 0 || f > 65535) {
        refuseTyped(edFreq2G360, kWholeOutOfRange, LoadText(60421), 0, 65535);
        return;
    }
    ModuleWait::Busy busy(Commands());
    if (Show(m_unit->WriteFrequencyOutput(1, uint16_t(f), uint16_t(duty))) == 0)
        m_freq2Accepted = true;
}

bool TFmGIWAcs::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // Escape is consumed here, since the dialog would otherwise take it as a request to close.
        if (watched == Editor && key == Qt::Key_Escape) {
            EditorEscape();
            return true;
        }
        if (enter) {
            if (watched == Editor)
                EditorEnter();
            else if (watched == EdAinFilter)
                EdAinFilterEnter();
            else if (watched == edFreqG590 || watched == edFreqG360)
                edFreqEnter(static_cast<QLineEdit *>(watched));
            else if (watched == edFreq2G360 || watched == edDuttyG360)
                edFreq2G360Enter();
            else
                return QDialog::eventFilter(watched, event);
            // Enter is consumed once a field has handled it, so the dialog does not act on it as
            // well.
            return true;
        }
        // Typing clears the accepted mark of a test frequency.
        if (watched == edFreqG590 || watched == edFreqG360)
            m_freqAccepted = false;
        else if (watched == edFreq2G360 || watched == edDuttyG360)
            m_freq2Accepted = false;
    } else if (event->type() == QEvent::FocusOut) {
        // A message box or menu taking the focus for a while is no leaving.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        const bool away = reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
        // Queued, so that a message box is opened only after the change of focus is complete and
        // not from within the event.
        if (watched == EdAinFilter && m_state != Failed && away)
            QMetaObject::invokeMethod(this, &TFmGIWAcs::EdAinFilterLeave, Qt::QueuedConnection);
        else if ((watched == edFreqG590 || watched == edFreqG360) && !m_freqAccepted)
            static_cast<QLineEdit *>(watched)->clear();
        else if ((watched == edFreq2G360 || watched == edDuttyG360) && !m_freq2Accepted)
            static_cast<QLineEdit *>(watched)->clear();
    }
    return QDialog::eventFilter(watched, event);
}

void TFmGIWAcs::BitRangesClick()
{
    pnCalibra->hide();
    pnRange->show();
}

// Puts the typed limits into force and returns to the calibration panel. Returns 0, or the number
// of the message shown, in which case the range panel stays open for correction.
int TFmGIWAcs::bbOkRangeClick()
{
    ModuleWait::Busy busy(Commands());
    for (QTableWidget *g : {sgOutAnaRange, sgInAnaRange, sgFreqRange}) {
        for (int row = 0; row < g->rowCount(); ++row) {
            bool okLo = false, okHi = false;
            // Limits are whole numbers: "4.5" is refused just like an empty cell.
            const int lo = cell(g, row, 1).trimmed().toInt(&okLo);
            const int hi = cell(g, row, 2).trimmed().toInt(&okHi);
            if (!okLo || !okHi) {
                ShowMessageString(LoadText(19853));
                return 19853;
            }
            if (hi < lo) {
                const QString text = QStringLiteral("[%1, %2]").arg(lo).arg(hi) + LoadText(19852);
                ShowMessageString(g == sgInAnaRange ? QStringLiteral("WAW: ") + text : text);
                return 19852;
            }
            // From here on `RangeOf` returns the new limits, which changes the scaling of the
            // inputs and the check of test values.
            g->item(row, 1)->setData(Qt::UserRole, lo);
            g->item(row, 2)->setData(Qt::UserRole, hi);
        }
    }
    pnRange->hide();
    pnCalibra->show();
    return 0;
}

void TFmGIWAcs::BitSaveClick()
{
    ModuleWait::Busy busy(Commands());
    // Set before the question, so input reads pause for the next checks whatever the answer is.
    m_skip = kSaveSkipTicks;
    if (ShowMessageId(19355) == MrNo)
        return;
    if (Show(m_unit->SaveConfiguration()) != 0)
        return;
    // With nothing left to save, `BtCpOkClick` closes the window without asking.
    m_modified = false;
    // A block that has just been saved is valid again, so the warning in the status line ends with
    // the next check.
    if (m_state == InvalidBlock)
        m_state = Enabled;
}

void TFmGIWAcs::BitDefaultClick()
{
    ModuleWait::Busy busy(Commands());
    // The defaults change the unit's values behind the controls, so a successful write is followed
    // by a fresh read.
    if (Show(m_unit->WriteDefaults()) == 0)
        DisplayRefresh();
}

// Asks only when there are unsaved changes and the unit was readable; the answer No keeps the
// window open.
void TFmGIWAcs::BtCpOkClick()
{
    if (!m_modified || m_state == Failed || ShowMessageId(19356) != MrNo)
        accept();
}
