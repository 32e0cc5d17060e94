/*
 * Shows live controller values in five scrolling columns, lets one value at a time be edited in
 * place, and hosts a data log page. Construction builds the widgets, asks for the controller's
 * generation and then probes the highest index of the types; no refresh runs before that has
 * ended. From then on a timer starts refreshes that walk the ticked columns of the current page as
 * a chain of asynchronous requests, m_reading staying set until the chain ends so that two never
 * overlap. Edits set m_command and disable the window while they wait, which holds back refreshes
 * and closing. Callbacks carry a QPointer, since the window can be freed before an answer comes.
 */
#include "korvel/online/ui/TFmPlcDump.h"

#include "comm/UnconfirmedWrite.h"
#include "korvel/online/OperandWatch.h"

#include "comm/ControllerSession.h"
#include "comm/DeviceRecords.h"
#include "comm/PortFailureText.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "korvel/online/ToolLinkWatch.h"
#include "korvel/online/ui/TfrVariableLog.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

using OperandValues::Kind;

namespace {

// Indexed by the numeric value of Kind, so the order of the letters must follow the enum.
const char *const kLetters = "RMDLX";
// The line under the pages while the controller does not answer.
constexpr int TxStationSilent = 64403;

// Object name of a column's widget: the prefix plus the type's letter, so "Cb" for M gives "CbM".
QString name(const char *prefix, Kind k)
{
    return QString::fromLatin1(prefix) + QLatin1Char(kLetters[int(k)]);
}

} // namespace

TFmPlcDump::TFmPlcDump(QWidget *mainWindow, DumpSettings *settings, int station, const ControllerSession &session)
    : QWidget(mainWindow, Qt::Window)
    , m_main(mainWindow)
    , m_settings(settings)
    , m_station(station)
    , m_port(session.Port())
{
    setObjectName(QStringLiteral("FmPlcDump"));
    // Closing does not delete the window: closeEvent posts MsgFreeDump and leaves the deletion to
    // the main window.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setProperty("helpContext", HelpContext);
    setWindowTitle(LoadText(19720));
    // column() finds a column by using its Kind as the index, so position and kind must agree. The
    // row counts are set before BuildColumn, which takes the memo's minimum height from them.
    for (int k = 0; k < 5; ++k) {
        m_cols[size_t(k)].kind = Kind(k);
        m_cols[size_t(k)].rows = k == Kind::X ? 7 : 20;
    }

    PgVar = new QTabWidget(this);
    PgVar->setObjectName(QStringLiteral("PgVar"));
    TsDumpVar = new QWidget;
    TsDumpVar->setObjectName(QStringLiteral("TsDumpVar"));
    auto *dumpGrid = new QHBoxLayout(TsDumpVar);
    BuildColumn(Kind::R, TsDumpVar, LoadText(60071));
    BuildColumn(Kind::M, TsDumpVar, LoadText(60072));
    BuildColumn(Kind::D, TsDumpVar, LoadText(60073));
    for (Kind k : {Kind::R, Kind::M, Kind::D})
        dumpGrid->addWidget(column(k).memo->parentWidget());
    CbPrec = new QComboBox(TsDumpVar);
    CbPrec->setObjectName(QStringLiteral("CbPrec"));
    // The index of an entry equals its number of decimals, and LineText passes the index on as the
    // precision: index 0 is "0", index 2 is "0.00", index 5 is "0.00000".
    for (int i = 0; i <= 5; ++i)
        CbPrec->addItem(i == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(i, QLatin1Char('0')));
    CbPrec->setCurrentIndex(2);
    // BuildColumn fills grid rows 0 to 2, so the precision box takes row 3 under the D values.
    static_cast<QGridLayout *>(column(Kind::D).memo->parentWidget()->layout())->addWidget(CbPrec, 3, 0, 1, 2);
    PgVar->addTab(TsDumpVar, LoadText(60065));

    // The L page starts without a parent and outside the tabs. GenerationRead inserts it for
    // generation 4 only; otherwise it stays unowned and the destructor deletes it.
    ts_L = new QWidget;
    ts_L->setObjectName(QStringLiteral("ts_L"));
    auto *lBox = new QHBoxLayout(ts_L);
    BuildColumn(Kind::L, ts_L, LoadText(60074));
    column(Kind::L).hex->setText(LoadText(60075));
    lBox->addWidget(column(Kind::L).memo->parentWidget());
    lBox->addStretch();

    LogFrame = new TfrVariableLog(nullptr, VariableLog::Form::DataLogTab, m_port, station);
    TsLogVar = LogFrame;
    TsLogVar->setObjectName(QStringLiteral("TsLogVar"));
    PgVar->addTab(TsLogVar, LoadText(60076));
    // Repeats a close that closeEvent put off because a command of the log page was running.
    LogFrame->OnCommandEnd = [this] {
        if (m_closeAsked)
            close();
    };

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *xBox = new QHBoxLayout(Panel1);
    xBox->setContentsMargins(0, 0, 0, 0);
    BuildColumn(Kind::X, Panel1, LoadText(60077));
    xBox->addWidget(column(Kind::X).memo->parentWidget());

    BtCpOk = new QPushButton(LoadText(60064), this);
    BtCpOk->setObjectName(QStringLiteral("BtCpOk"));
    connect(BtCpOk, &QPushButton::clicked, this, &QWidget::close);
    auto *v = new QVBoxLayout(this);
    v->addWidget(PgVar, 3);
    v->addWidget(Panel1, 2);
    LbLine = new QLabel(this);
    LbLine->setObjectName(QStringLiteral("LbLine"));
    LbLine->setWordWrap(true);
    LbLine->setStyleSheet(QStringLiteral("color: #c00000;"));
    LbLine->hide();
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(LbLine, 1);
    bottom->addStretch();
    bottom->addWidget(BtCpOk);
    v->addLayout(bottom);

    // The predicate tells the watch when this window already has business with the controller: a
    // refresh or probe, a waited-for edit, or a command of the log page.
    Watch = new ToolLinkWatch(this, m_port, station,
                              [this] { return m_reading || m_command || LogFrame->CommandRunning(); });
    connect(Watch, &ToolLinkWatch::LinkChanged, this, [this](bool linked) {
        // A lost controller greys what the columns show and the window says so; the next
        // refresh after it is back shows its values again.
        ShowSilent(!linked);
        if (linked)
            return;
        // Columns without a range or not ticked are left out: there are no live values in them
        // that could have become old.
        for (Column &c : m_cols)
            if (c.highest >= 0 && c.acquire->isChecked())
                SetStale(c, true);
    });

    TimerVarRMD = new QTimer(this);
    // The period is also the limit for an answer: a refresh still outstanding at the next tick
    // gets its columns greyed.
    TimerVarRMD->setInterval(2000);
    connect(TimerVarRMD, &QTimer::timeout, this, &TFmPlcDump::TimerVarRMDTimer);
    connect(PgVar, &QTabWidget::currentChanged, this, &TFmPlcDump::PgVarChange);

    const int rc = TranslateComponentTree(this);
    if (rc != 0)
        ShowMessageId(rc);

    // showEvent copies these flags into the check boxes, so clearing them makes the window open
    // with no column being read. closeEvent writes the final ticks back.
    if (m_settings)
        for (auto &item : m_settings->items)
            item.acquire = 0;
    // The controller's generation decides the pages; the ranges are probed once it has
    // answered, the window going on meanwhile.
    m_reading = true;
    // The answer may come after the main window has freed this one; the guarded pointer is null
    // then and the callback does nothing.
    QPointer<TFmPlcDump> self(this);
    TGIIPlcAccess *gii = session.GIIPlcAccess();
    // Without a port, or when the call itself returns an error, GenerationRead runs from here with
    // generation 0. The ranges are then still probed, but m_gii stays null and the X column gets
    // no range.
    const int r = !m_port ? -1
                          : m_port->ReadDeviceGenerationAsync(m_station, [self, gii](int st, int generation) {
                                if (self)
                                    self->GenerationRead(st == 0 ? generation : 0, gii);
                            });
    if (r != 0)
        GenerationRead(0, gii);
    // Ticks that come before the probing has ended do nothing, because TimerVarRMDTimer tests
    // m_probed.
    TimerVarRMD->start();
    resize(760, 640);
}

TFmPlcDump::~TFmPlcDump()
{
    // Once inserted as a tab the page has a parent and is deleted with the widget tree. Only a
    // page that was never inserted has to be deleted here.
    if (ts_L && !ts_L->parent()) {
        // The L column goes with its page while this window still filters its events:
        // the filter must not reach widgets half destroyed.
        Column &l = column(Kind::L);
        // eventFilter skips a column in which one of these pointers is null.
        l.memo = nullptr, l.cb = nullptr, l.edit = nullptr;
        delete ts_L;
    }
}

// Lays out one column in a box of its own: the check box on top, then the index box with the
// hexadecimal switch, then the memo beside its scroll bar. The box is not stored; callers reach it
// as memo->parentWidget() and place it in their layout.
void TFmPlcDump::BuildColumn(Kind k, QWidget *parent, const QString &caption)
{
    Column &c = column(k);
    auto *box = new QWidget(parent);
    auto *g = new QGridLayout(box);
    g->setContentsMargins(2, 2, 2, 2);
    c.acquire = new QCheckBox(caption, box);
    c.acquire->setObjectName(k == Kind::L ? QStringLiteral("cbEnaL") : name("CxB", k));
    c.cb = new QComboBox(box);
    c.cb->setObjectName(k == Kind::L ? QStringLiteral("cbL") : name("Cb", k));
    c.cb->setEditable(true);
    // Qt would otherwise add typed text to the list on Enter. CbKeyPress does the adding itself,
    // once the index has been checked against the range.
    c.cb->setInsertPolicy(QComboBox::NoInsert);
    c.cb->installEventFilter(this);
    c.cb->lineEdit()->installEventFilter(this);
    c.memo = new QPlainTextEdit(box);
    c.memo->setObjectName(k == Kind::L ? QStringLiteral("MemoL") : name("Memo", k));
    c.memo->setReadOnly(true);
    c.memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The memo holds only the rows being shown. Moving through the operands is the work of the
    // separate scroll bar, whose value is the index of the first row.
    c.memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    c.memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    c.memo->setStyleSheet(QStringLiteral("QPlainTextEdit { background: black; color: #00ff00; }"
                                         "QPlainTextEdit:disabled { color: #607060; }"));
    const int lineHeight = QFontMetrics(c.memo->font()).lineSpacing();
    c.memo->setMinimumHeight(c.rows * lineHeight + 12);
    c.memo->setMinimumWidth(k == Kind::X ? 560 : 170);
    // Mouse events of a scroll area go to its viewport, so the double-click that opens an edit is
    // caught there and not on the memo.
    c.memo->viewport()->installEventFilter(this);
    c.sb = new QScrollBar(Qt::Vertical, box);
    c.sb->setObjectName(k == Kind::L ? QStringLiteral("sbL") : name("Sb", k));
    c.sb->setRange(0, 0);
    connect(c.sb, &QScrollBar::valueChanged, this, [this, k] { SbRChange(k); });
    g->addWidget(c.acquire, 0, 0, 1, 2);
    auto *row = new QHBoxLayout;
    row->addWidget(c.cb, 1);
    // R has no hexadecimal form, so its `hex` stays null; code that handles the types alike must
    // test the pointer first.
    if (k != Kind::R) {
        c.hex = new QCheckBox(LoadText(19727), box);
        c.hex->setObjectName(k == Kind::L ? QStringLiteral("cbHexaL") : name("CbHexa", k));
        c.hex->setEnabled(false);
        row->addWidget(c.hex);
    }
    g->addLayout(row, 1, 0, 1, 2);
    g->addWidget(c.memo, 2, 0);
    g->addWidget(c.sb, 2, 1);
    // A child of the memo and in no layout, so that EditRow can place it over the row being
    // edited.
    c.edit = new QLineEdit(c.memo);
    c.edit->setObjectName(k == Kind::L ? QStringLiteral("edL") : name("Ed", k));
    c.edit->hide();
    if (k == Kind::R) {
        c.edit->setToolTip(LoadText(58710));
        c.edit->setMaxLength(6);
    } else if (k == Kind::M) {
        // Six characters are just enough for the longest value allowed, "-32768".
        c.edit->setToolTip(QStringLiteral("Min: -32768, Max: 65535"));
        c.edit->setMaxLength(6);
    } else if (k == Kind::X) {
        c.edit->setMaxLength(OperandValues::TextMaxLength + 1);
    }
    c.edit->installEventFilter(this);
    // toggled comes only when the state changes, so the look of an unticked column has to be set
    // by hand at the start.
    c.cb->setEnabled(false);
    connect(c.acquire, &QCheckBox::toggled, this, [this, k] { CxBClick(k); });
}

// Generation 1 hides the X panel; 2 to 4 take the access that the texts need, and 4 also gets the
// L page between the dump and log tabs. With another number m_gii stays null and X is later shown
// as having no range. The probing follows in each case.
void TFmPlcDump::GenerationRead(int generation, TGIIPlcAccess *gii)
{
    m_reading = false;
    m_generation = generation;
    if (m_generation == 1) {
        Panel1->hide();
    } else if (m_generation >= 2 && m_generation <= 4) {
        m_gii = gii;
        if (m_generation == 4)
            PgVar->insertTab(1, ts_L, LoadText(60078));
    }
    FormCreate();
}

void TFmPlcDump::FormCreate()
{
    // Highest indexes in the order R, M, L, D, X, each type's probe once the one before has
    // ended; the window goes on meanwhile.
    ProbeNext(0);
}

// Each answer calls the next step, so the probes run strictly one after the other. X sends no
// request and goes straight on; step 5 ends the chain.
void TFmPlcDump::ProbeNext(int step)
{
    static const Kind order[] = {Kind::R, Kind::M, Kind::L, Kind::D, Kind::X};
    if (step >= 5) {
        ProbeEnded(false);
        return;
    }
    const Kind k = order[step];
    if (k == Kind::X) {
        // The texts are counted, not read: there are none without the later access.
        column(k).highest = m_gii ? OperandValues::TextCount - 1 : -1;
        ProbeNext(step + 1);
        return;
    }
    m_reading = true;
    QPointer<TFmPlcDump> self(this);
    OperandValues::ProbeHighestAsync(
        m_port, m_station, k, 8000,
        [self, step, k](const OperandValues::ProbeResult &p) {
            if (!self)
                return;
            self->m_reading = false;
            self->column(k).highest = p.highest;
            // A failure of R, M, D ends the probing and leaves every column empty; one of
            // L is passed over.
            if (p.status != 0 && k != Kind::L)
                self->ProbeEnded(true);
            else
                self->ProbeNext(step + 1);
        });
}

// m_probed is set after a failure too: it says that the probing is over, not that it went well.
// The log page is told the outcome in both cases.
void TFmPlcDump::ProbeEnded(bool failed)
{
    m_probed = true;
    // The position gives the type: R, M, D. The fourth place is passed as having no range.
    std::array<int, 4> highest {column(Kind::R).highest, column(Kind::M).highest, column(Kind::D).highest, -1};
    LogFrame->SetHighest(highest, !failed);
    if (failed)
        return;
    for (Column &c : m_cols) {
        if (c.highest < 0) {
            c.cb->setEnabled(false);
            c.sb->setEnabled(false);
            c.memo->setEnabled(false);
            c.acquire->setEnabled(false);
            c.memo->setPlainText(LoadText(19800));
            continue;
        }
        const int page = c.kind == Kind::X ? 7 : 20;
        // The bar's maximum is the last index itself, not the last possible first row. SbRChange
        // does the limiting, so that the last page stays full.
        c.sb->setMaximum(c.highest);
        c.sb->setPageStep(page);
        c.sb->setSingleStep(1);
        // The value is still 0 at this point, so valueChanged does not come and the index box has
        // to be filled by hand.
        c.cb->setEditText(QString::number(c.sb->value()));
        // A short range gets fewer rows: a highest index of 4 gives 5 rows, one of 99 gives the
        // full 20, or 7 for X.
        c.rows = std::min(c.highest + 1, page);
        QStringList empty;
        for (int i = 0; i < c.rows; ++i)
            empty << QString();
        c.memo->setPlainText(empty.join(QLatin1Char('\n')));
    }
}

void TFmPlcDump::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shownOnce || !m_settings)
        return;
    m_shownOnce = true;
    // The saved settings have indexes of their own; this lists them in the order of Kind to match
    // m_cols.
    const int entry[5] = {DumpSettings::R, DumpSettings::M, DumpSettings::D, DumpSettings::L, DumpSettings::X};
    for (int k = 0; k < 5; ++k) {
        const DumpSettings::Item &item = m_settings->items[size_t(entry[k])];
        Column &c = m_cols[size_t(k)];
        const QString text = QString::number(item.start);
        if (c.cb->findText(text) < 0)
            c.cb->addItem(text);
        // The saved start only goes into the drop-down list. Adding the first entry to an empty
        // combo box also selects it, so the index really shown is put back.
        c.cb->setEditText(QString::number(c.sb->value()));
        if (c.acquire->isEnabled())
            c.acquire->setChecked(item.acquire != 0);
    }
}

void TFmPlcDump::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// An idle window saves its ticks, stops refreshing and asks the main window to free it. With a
// command outstanding only the wish is noted, and CommandEnded or the log page's OnCommandEnd
// calls close() again.
void TFmPlcDump::closeEvent(QCloseEvent *event)
{
    // Asked to close while a command waits for the controller: it closes once it has ended.
    if (m_command || LogFrame->CommandRunning()) {
        m_closeAsked = true;
        event->ignore();
        return;
    }
    m_closeAsked = false;
    if (m_settings) {
        m_settings->items[DumpSettings::R].acquire = column(Kind::R).acquire->isChecked();
        m_settings->items[DumpSettings::M].acquire = column(Kind::M).acquire->isChecked();
        m_settings->items[DumpSettings::L].acquire = column(Kind::L).acquire->isChecked();
        m_settings->items[DumpSettings::D].acquire = column(Kind::D).acquire->isChecked();
        m_settings->items[DumpSettings::X].acquire = column(Kind::X).acquire->isChecked();
    }
    // The main window frees the window.
    TimerVarRMD->stop();
    if (m_main)
        platform::postMessage(m_main, MsgFreeDump, 0, 0);
    // Ignored in this case too, so Qt does not hide the window; it stays until the main window
    // deletes it.
    event->ignore();
}

void TFmPlcDump::CxBClick(Kind k)
{
    Column &c = column(k);
    const bool on = c.acquire->isChecked();
    // A column taken up again shows only what is read from now on: its rows stay empty
    // until the controller answers.
    if (on && c.highest >= 0 && c.memo) {
        // With no values held, EditRow opens an empty box on a numeric row instead of offering a
        // number from before the pause.
        c.values.clear();
        QStringList empty;
        for (int i = 0; i < c.rows; ++i)
            empty << QString();
        c.memo->setPlainText(empty.join(QLatin1Char('\n')));
        // Set directly and not through SetStale, which would also disable the memo.
        c.stale = true;
    }
    c.memo->setEnabled(on);
    c.cb->setEnabled(on);
    if (c.hex)
        c.hex->setEnabled(on);
    if (k == Kind::D)
        CbPrec->setEnabled(on);
}

void TFmPlcDump::SetLine(QPlainTextEdit *memo, int line, const QString &text)
{
    QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));
    while (lines.size() <= line)
        lines << QString();
    if (lines.at(line) == text)
        return;
    lines[line] = text;
    memo->setPlainText(lines.join(QLatin1Char('\n')));
}

// Formats one row from the bytes of the last good read; index 15 of M starts with "M0015" and a
// tab. c.values must already reach past this row, which ValuesRead makes sure of by checking the
// length before it calls.
QString TFmPlcDump::LineText(const Column &c, int row) const
{
    OperandValues::TextStyle style;
    style.hex = c.hex && c.hex->isChecked();
    style.precision = CbPrec->currentIndex();
    style.invalid = LoadText(19802);
    style.longHex8 = true;
    const int size = OperandValues::ValueSize(c.kind);
    QString value = OperandValues::ValueText(c.kind, reinterpret_cast<const uint8_t *>(c.values.constData()) + row * size,
                                             style);
    QString line = QString(OperandValues::Letter(c.kind)) + QStringLiteral("%1\t").arg(c.sb->value() + row, 4, 10, QLatin1Char('0'))
        + value;
    // With a four-digit index the letter, digits and tab take 6 characters, so up to 20 characters
    // of value appear whole. A longer one keeps its first 18, followed by dots.
    if (c.kind == Kind::D && line.size() > 26)
        line = line.left(24) + QStringLiteral("...");
    return line;
}

// Identifies what a column shows now, so that a late answer can be told from a current one. With a
// highest index of 99, first row 80 gives a count of 20; a column without range gives 0. The
// precision is not part of it: LineText reads that when the answer is shown.
TFmPlcDump::ReadKey TFmPlcDump::KeyOf(const Column &c) const
{
    ReadKey key {c.sb->value(), 0, c.hex && c.hex->isChecked()};
    // Never past the highest index found; one text in hexadecimal fills the column.
    key.count = std::min(c.kind == Kind::X && key.hex ? 1 : c.rows, c.highest - key.first + 1);
    return key;
}

void TFmPlcDump::SetStale(Column &c, bool stale)
{
    c.stale = stale;
    // Greying is done by disabling the memo, so an unticked column stays grey even when its values
    // are fresh.
    c.memo->setEnabled(!stale && c.acquire->isChecked());
}

// The caller must have found m_reading clear: it is a single flag, and a second chain would clear
// it while the first was still running.
void TFmPlcDump::StartRefresh(const QList<Kind> &kinds)
{
    m_reading = true;
    RefreshStep(kinds, 0);
}

// Handles the column at position `at` and leaves the rest to its answer. Ticks are looked at when
// a column's turn comes, so one unticked during the refresh is no longer asked. Running past the
// end clears m_reading.
void TFmPlcDump::RefreshStep(const QList<Kind> &kinds, int at)
{
    // The columns not acquired (or without range) are passed over.
    while (at < kinds.size() && (column(kinds.at(at)).highest < 0 || !column(kinds.at(at)).acquire->isChecked()))
        ++at;
    if (at >= kinds.size()) {
        m_reading = false;
        return;
    }
    Column &c = column(kinds.at(at));
    const ReadKey key = KeyOf(c);
    if (key.count <= 0) {
        RefreshStep(kinds, at + 1);
        return;
    }
    if (c.kind == Kind::X) {
        TextRead(kinds, at, key, -1, 0, {});
        return;
    }
    QPointer<TFmPlcDump> self(this);
    const int r = OperandValues::ReadOperandsAsync(m_port, m_station, c.kind, key.first, key.count,
                                                   [self, kinds, at, key](int st, const QByteArray &values) {
                                                       if (self)
                                                           self->ValuesRead(kinds, at, key, st, values);
                                                   });
    // A request refused at once takes the same path as a failed answer, so the chain always goes
    // on or ends properly.
    if (r != 0)
        ValuesRead(kinds, at, key, r, {});
}

void TFmPlcDump::ValuesRead(const QList<Kind> &kinds, int at, const ReadKey &key, int status, const QByteArray &values)
{
    Column &c = column(kinds.at(at));
    // A column moved meanwhile shows its own values on the next refresh.
    if (KeyOf(c) == key && c.acquire->isChecked()) {
        // LineText indexes straight into these bytes, so an answer of the wrong length counts as a
        // failed read even with status 0.
        if (status == 0 && values.size() == qsizetype(key.count) * OperandValues::ValueSize(c.kind)) {
            c.values = values;
            QStringList lines;
            for (int row = 0; row < key.count; ++row)
                lines << LineText(c, row);
            const QString text = lines.join(QLatin1Char('\n'));
            // Writing equal text would drop the user's selection and cursor every two seconds.
            if (c.memo->toPlainText() != text)
                c.memo->setPlainText(text);
            SetStale(c, false);
            ShowSilent(false);
        } else {
            // The values stay, greyed.
            SetStale(c, true);
        }
    }
    // Outside the test on the key, because a lost link concerns the controller whatever the column
    // shows by now.
    if (status != 0 && PortFailureText::isLinkFailure(status))
        ShowSilent(true);
    if (status != 0 && TMplComPort::StationUnreachable(status)) {
        RefreshEnded(true, kinds, at + 1);
        return;
    }
    RefreshStep(kinds, at + 1);
}

// The texts of the column one after the other, each asked once the one before has
// answered; `row` -1 starts them.
void TFmPlcDump::TextRead(const QList<Kind> &kinds, int at, const ReadKey &key, int row, int status,
                          const QByteArray &record)
{
    Column &c = column(Kind::X);
    // Tested again before each text: a column scrolled or unticked midway stops here and the chain
    // goes on with the next one.
    if (!(KeyOf(c) == key) || !c.acquire->isChecked()) {
        RefreshStep(kinds, at + 1);
        return;
    }
    if (row >= 0) {
        // IllegalValue is an answer about this one text, not a failed read: the row is shown,
        // marked with a question mark instead of a dot, and the reading goes on.
        if (status != 0 && status != TGIIPlcAccess::IllegalValue) {
            // The controller did not give the text: the column stays as it was, greyed.
            SetStale(c, true);
            if (PortFailureText::isLinkFailure(status))
                ShowSilent(true);
            if (TMplComPort::StationUnreachable(status) || status == -1)
                RefreshEnded(true, kinds, at + 1);
            else
                RefreshStep(kinds, at + 1);
            return;
        }
        if (row == 0)
            c.values = record;
        SetLine(c.memo, row, OperandValues::TextLine(key.first + row, record, status == 0 ? QLatin1Char('.') : QLatin1Char('?')));
        if (key.hex) {
            SetLine(c.memo, 1, QString());
            const QStringList rows = OperandValues::TextHexRows(record);
            for (int i = 0; i < rows.size(); ++i)
                SetLine(c.memo, 2 + i, rows.at(i));
        }
        if (row + 1 >= key.count) {
            SetStale(c, false);
            RefreshStep(kinds, at + 1);
            return;
        }
    }
    // The starting call comes with row -1, so the first text asked for is row 0.
    const int next = row + 1;
    QPointer<TFmPlcDump> self(this);
    const int r = !m_gii ? -1
                         : m_gii->ReadTextOperandAsync(m_station, key.first + next, OperandValues::TextRecordSize,
                                                       [self, kinds, at, key, next](int st, const QByteArray &text) {
                                                           if (self)
                                                               self->TextRead(kinds, at, key, next, st, text);
                                                       });
    if (r != 0)
        TextRead(kinds, at, key, next, r, {});
}

void TFmPlcDump::ShowSilent(bool silent)
{
    if (silent)
        LbLine->setText(PortFailureText::silentStation(m_port, m_station, TxStationSilent));
    LbLine->setVisible(silent);
}

// Ends the chain without another request. `at` is the first column that was not asked.
void TFmPlcDump::RefreshEnded(bool failed, const QList<Kind> &kinds, int at)
{
    // The controller did not answer: the columns after are not asked this time (one
    // time-out per refresh), their values old.
    if (failed)
        for (int i = at; i < kinds.size(); ++i) {
            Column &c = column(kinds.at(i));
            if (c.highest >= 0 && c.acquire->isChecked())
                SetStale(c, true);
        }
    m_reading = false;
}

// Starts one refresh of the current page, unless the window is minimized, a value is being edited
// or a command is running. On the log page the list is empty and the refresh ends at once.
void TFmPlcDump::TimerVarRMDTimer()
{
    if (isMinimized() || m_editing || m_command || !m_probed || LogFrame->CommandRunning())
        return;
    QList<Kind> kinds;
    if (PgVar->currentWidget() == TsDumpVar)
        kinds = {Kind::R, Kind::M, Kind::D, Kind::X};
    else if (PgVar->currentWidget() == ts_L)
        kinds = {Kind::L};
    // The last refresh has not answered within a period: what the columns show is old.
    if (m_reading) {
        for (Kind k : kinds) {
            Column &c = column(k);
            if (c.highest >= 0 && c.acquire->isChecked())
                SetStale(c, true);
        }
        return;
    }
    StartRefresh(kinds);
}

// Keeps the last page full: with a highest index of 99 and 20 rows the first row can be 80 at
// most, and a range shorter than a page stays at 0.
void TFmPlcDump::SbRChange(Kind k)
{
    Column &c = column(k);
    const int page = k == Kind::X ? 7 : 20;
    const int top = std::max(0, c.sb->maximum() - (page - 1));
    if (c.sb->value() > top) {
        // This raises valueChanged and so calls SbRChange again with the limited value; that inner
        // call fills the index box.
        c.sb->setValue(top);
        return;
    }
    c.cb->setEditText(QString::number(c.sb->value()));
}

// Takes the index typed by the user. Anything that is not a number from 0 to the highest index is
// dropped and the current one put back. With a highest index of 99, typing 95 scrolls to 80, keeps
// "95" in the list and shows "80".
void TFmPlcDump::CbKeyPress(Kind k)
{
    Column &c = column(k);
    const QString text = c.cb->currentText().trimmed();
    bool ok = false;
    int v = text.toInt(&ok);
    if (!ok)
        v = -1;
    if (v < 0 || v > c.highest) {
        c.cb->setEditText(QString::number(c.sb->value()));
        return;
    }
    c.sb->setValue(v);
    // setValue raises no signal when the value is unchanged, so the handler is called here as
    // well.
    SbRChange(k);
    if (c.cb->findText(text) < 0) {
        c.cb->addItem(text);
        // The entries are strings and sort as text: "100" comes before "20".
        c.cb->model()->sort(0);
    }
    c.cb->setEditText(QString::number(c.sb->value()));
}

// Opens the edit box on a row that lies within the range. A D value is not edited in hexadecimal,
// and an X text only on row 0, since the lines below it are its dump.
void TFmPlcDump::EditRow(Kind k, int row)
{
    Column &c = column(k);
    if (c.highest < 0 || row < 0 || row >= c.rows || c.sb->value() + row > c.highest)
        return;
    if (k == Kind::D && c.hex->isChecked())
        return;
    if (k == Kind::X && c.hex->isChecked() && row != 0)
        return;
    QString text;
    const int size = OperandValues::ValueSize(k);
    if (k == Kind::X) {
        if (!m_gii || !m_port)
            return;
        // The text as the controller holds it now, waited for without holding the window.
        QByteArray record;
        QPointer<TFmPlcDump> self(this);
        const int index = c.sb->value() + row;
        CommandStarted();
        m_port->Await(
            [&](TMplComPort::AsyncDone done) {
                return m_gii->ReadTextOperandAsync(m_station, index, OperandValues::TextRecordSize, std::move(done));
            },
            &record);
        // CommandEnded must come first: it finds out whether the window still exists before the
        // members are used. If the column has moved meanwhile, the text belongs to another row and
        // no box opens.
        if (!CommandEnded(self) || c.sb->value() + row != index || !isVisible())
            return;
        text = OperandValues::RecordText(record);
    } else if ((row + 1) * size <= c.values.size()) {
        text = OperandValues::EditText(k, reinterpret_cast<const uint8_t *>(c.values.constData()) + row * size,
                                       CbPrec->currentIndex(), c.hex && c.hex->isChecked());
    }
    c.edit->setText(text);
    const QTextBlock block = c.memo->document()->findBlockByNumber(row);
    // cursorRect counts from the viewport while the box is a child of the memo, hence the
    // viewport's offset. The left edge leaves the operand's name readable.
    QRect r = c.memo->cursorRect(QTextCursor(block));
    const int left = c.memo->fontMetrics().horizontalAdvance(QStringLiteral("R0000  "));
    c.edit->setGeometry(left, r.top() + c.memo->viewport()->y(), c.memo->width() - left - 4, r.height() + 4);
    c.edit->setProperty("row", row);
    // Stops the timer from starting refreshes, which could rewrite the row under the box.
    m_editing = true;
    c.edit->show();
    c.edit->setFocus();
}

// Takes the typed value, closes the box, and writes to the controller only if Parse accepts it. A
// refused value is reported and nothing is sent.
void TFmPlcDump::EdMKeyPress(Kind k)
{
    Column &c = column(k);
    const int index = c.sb->value() + c.edit->property("row").toInt();
    const QString typed = c.edit->text();
    c.edit->hide();
    m_editing = false;
    int status = 0;
    QByteArray value;
    // Texts keep their case; for the other types, upper and lower case letters reach Parse alike.
    if (!OperandValues::Parse(k, k == Kind::X ? typed : typed.toUpper(), value)) {
        ShowMessageString(OperandValues::RefusedText(k, index, typed));
        return;
    } else if (!m_port) {
        status = -1;
    } else {
        // The write is waited for without holding the window, which takes no input meanwhile.
        QPointer<TFmPlcDump> self(this);
        CommandStarted();
        status = m_port->Await([&](TMplComPort::AsyncDone done) {
            if (k == Kind::X)
                return m_gii ? m_gii->WriteTextOperandAsync(m_station, index, OperandValues::TextRecordSize, value,
                                                            std::move(done))
                             : -1;
            return OperandValues::WriteOperandAsync(m_port, m_station, k, index, value, std::move(done));
        });
        if (!CommandEnded(self))
            return;
    }
    if (status != 0) {
        // A line that went away names the port from the settings it holds (nothing waits for the line).
        QPointer<TFmPlcDump> self(this);
        const bool late = UnconfirmedWrite::MayStillApply(status);
        QString text = OperandValues::NotWrittenText(k, index, typed, m_station, status, m_port);
        if (late)
            text += QLatin1Char('\n') + UnconfirmedWrite::MayStillApplyText();
        ShowMessageBox(text, MkErw, MbFlags::DefButton1);
        // The window may have gone while the message was open, so the pointer is tested again.
        // Only a write that may still take effect is watched further.
        if (self && late)
            OperandWatch::Watch(this, m_port, m_gii, m_station, k, index);
        return;
    }
    // The value written shows at once, unless a refresh is on its way.
    if (!m_reading && c.highest >= 0 && c.acquire->isChecked())
        StartRefresh({k});
}

void TFmPlcDump::CommandStarted()
{
    m_command = true;
    // Controls disabled one by one stay so when the window is enabled again.
    setEnabled(false);
}

// Must follow each CommandStarted. It also returns false when it has just carried out a postponed
// close, so callers stop at once in both cases.
bool TFmPlcDump::CommandEnded(const QPointer<TFmPlcDump> &self)
{
    if (!self)
        return false;
    // Cleared before close(), or closeEvent would put the close off again.
    m_command = false;
    setEnabled(true);
    if (m_closeAsked) {
        close();
        return false;
    }
    return true;
}

// Gives up the edit: the typed text is not written, and the refreshes may start again.
void TFmPlcDump::EdMExit(Kind k)
{
    column(k).edit->hide();
    m_editing = false;
}

void TFmPlcDump::PgVarChange()
{
    // Without the access the panel stays as GenerationRead left it, hidden for generation 1.
    if (!m_gii)
        return;
    Panel1->setVisible(PgVar->currentWidget() == TsDumpVar);
}

bool TFmPlcDump::eventFilter(QObject *watched, QEvent *event)
{
    for (Column &c : m_cols) {
        const Kind k = c.kind;
        // Filters are installed while BuildColumn is still creating the column, and the destructor
        // clears these pointers, so incomplete columns are passed over.
        if (!c.memo || !c.cb || !c.edit)
            continue;
        if (watched == c.memo->viewport() && event->type() == QEvent::MouseButtonDblClick) {
            const auto *me = static_cast<QMouseEvent *>(event);
            EditRow(k, c.memo->cursorForPosition(me->position().toPoint()).blockNumber());
            // Consumed, so that the memo does not also select the word under the mouse.
            return true;
        }
        if ((watched == c.cb || watched == c.cb->lineEdit()) && event->type() == QEvent::KeyPress) {
            const auto *ke = static_cast<QKeyEvent *>(event);
            if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
                CbKeyPress(k);
                return true;
            }
        }
        if (watched == c.edit) {
            if (event->type() == QEvent::KeyPress) {
                const auto *ke = static_cast<QKeyEvent *>(event);
                if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
                    EdMKeyPress(k);
                    return true;
                }
                if (ke->key() == Qt::Key_Escape) {
                    EdMExit(k);
                    return true;
                }
            } else if (event->type() == QEvent::FocusOut && c.edit->isVisible()) {
                EdMExit(k);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
