/*
 * Edits the ordered list of modules behind one interface unit, compares it with the modules found
 * installed, shows diagnostics and transfers data bytes. The first show posts a message that runs
 * OpeningReads, which fills m_installed and m_edited. Moves, deletes and cell changes go into
 * m_edited, ShowConfiguration draws it beside m_installed, and btSaveClick writes it to the unit
 * and into the project. m_filling keeps the code's own table changes from being taken as edits,
 * and m_loaded holds back painting until the reads succeed. Long commands share one progress bar
 * through StartProgress, Step and EndProgress.
 */
#include "korvel/hardware/ui/TFmQAH870Acs.h"

#include "korvel/app/ControllerFailure.h"
#include "korvel/hardware/TQAH870.h"
#include "korvel/hardware/ui/ModuleWait.h"
#include "platform/MessageEvent.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

namespace L = NetworkModuleList;

// Row r of the module tables stands for position r + 1, and the module lists are indexed the same
// way, so table rows and list entries must keep the same count.
constexpr int kRows = L::Count;
constexpr int kSaveTickMs = 500, kDiagnosticPeriodMs = 500;
// Full range of the diagnostic bar; DiagnosticWait spreads whatever is left of it over its waiting
// periods.
constexpr int kDiagnosticSteps = 400;
constexpr int kInvalidParams = 16525;

// Returns the widget it was given, so that creation, naming and assignment fit in one expression.
template<class W>
W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

QPushButton *button(const char *name, const QString &text)
{
    auto *b = named(new QPushButton(text), name);
    // In a QDialog a push button is auto-default, so Enter pressed in a table or field could click
    // it; this turns that off.
    b->setAutoDefault(false);
    return b;
}

QTableWidget *table(const char *name, const QStringList &headers, int rows)
{
    auto *t = named(new QTableWidget(rows, int(headers.size())), name);
    t->setHorizontalHeaderLabels(headers);
    t->verticalHeader()->hide();
    // Editing is shut for the whole table here; PrepareDataGrids opens it again for sgWriteData,
    // where the item flags then decide which cells accept it.
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return t;
}

// Creates the cell on first use, read-only, and hands it to the table, which owns it from then on.
// Callers therefore need no null check.
QTableWidgetItem *item(QTableWidget *t, int row, int column)
{
    QTableWidgetItem *it = t->item(row, column);
    if (!it) {
        it = new QTableWidgetItem;
        it->setFlags(it->flags() & ~Qt::ItemIsEditable);
        t->setItem(row, column, it);
    }
    return it;
}

void setText(QTableWidget *t, int row, int column, const QString &text)
{
    item(t, row, column)->setText(text);
}

// Reads without creating a cell: one that was never filled gives an empty string, the same as a
// blank one.
QString text(const QTableWidget *t, int row, int column)
{
    const QTableWidgetItem *it = t->item(row, column);
    return it ? it->text() : QString();
}

// The window's pictures: 0/11 a grey cell, 2 installed only, 5 different, 6 configured
// only, 8 the same, 9 on-fail flag clear, 10 on-fail flag set.
QIcon picture(int index)
{
    QPixmap pix(28, 28);
    // 28 pixels at ratio 2 make a picture of 14 logical units, the icon size set on sgModCfg; the
    // drawing below uses those logical units.
    pix.setDevicePixelRatio(2.0);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(1.5, 1.5, 11, 11);
    switch (index) {
    case 2: p.setBrush(QColor(0x15, 0x65, 0xc0)); p.setPen(Qt::NoPen); p.drawEllipse(box); break;
    case 5: p.setBrush(QColor(0xc6, 0x28, 0x28)); p.setPen(Qt::NoPen); p.drawEllipse(box); break;
    case 6: p.setBrush(QColor(0xf9, 0xa8, 0x25)); p.setPen(Qt::NoPen); p.drawEllipse(box); break;
    case 8: p.setBrush(QColor(0x2e, 0x7d, 0x32)); p.setPen(Qt::NoPen); p.drawEllipse(box); break;
    case 9:
    case 10:
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
        p.setBrush(Qt::white);
        p.drawRect(box);
        if (index == 10) {
            p.setPen(QPen(QColor(0x2e, 0x7d, 0x32), 2));
            p.drawLine(QPointF(4, 7), QPointF(6.5, 10));
            p.drawLine(QPointF(6.5, 10), QPointF(11, 4));
        }
        break;
    default: break;
    }
    return QIcon(pix);
}

// Accepts 0..255 with blanks around it. v is overwritten even on refusal: "300" leaves 300 and
// "abc" leaves 0, so a caller must look at the result before using it.
bool parseByte(const QString &t, int &v)
{
    bool ok = false;
    v = t.trimmed().toInt(&ok);
    return ok && v >= 0 && v <= 255;
}

} // namespace

TFmQAH870Acs::TFmQAH870Acs(QWidget *owner, int flags, int moduleAddress, int station, TMplComPort *port,
                           CtrlConfigStruct *config, bool projectOpen)
    : QDialog(owner), m_flags(flags), m_address(moduleAddress), m_station(station), m_port(port), m_config(config),
      m_projectOpen(projectOpen && config)
{
    setObjectName(QStringLiteral("FmQAH870Acs"));
    setWindowTitle(LoadText(60440));
    setProperty("helpContext", 41520);
    PageControl = named(new QTabWidget, "PageControl");
    buildConfigPage();
    // Both optional pages are built whatever the flags say, because PrepareDataGrids fills their
    // tables without asking; the flags decide only whether they get a tab.
    buildDiagnosticPage();
    buildDataPage();
    if (m_flags & FlagDiagnostic)
        PageControl->addTab(tsDiag, LoadText(60441));
    if (m_flags & FlagData)
        PageControl->addTab(tsDados, LoadText(60442));
    buildFoot();
    if (!Online()) {
        btClone->hide();
        btUpdate->hide();
        lbInstMod->hide();
        // The six columns left here add up to 43 + 50 + 58 + 50 + 50 + 75 = 326, which leaves 25
        // for the frame and the scroll bar.
        sgModCfg->setFixedWidth(351);
    }
    connectControls();

    if (const int r = TranslateComponentTree(this))
        ShowMessageId(r);
    // Column 0 is written once here; ShowConfiguration and PaintRow start at column 1 and leave
    // the position numbers alone.
    for (int r = 0; r < kRows; ++r)
        setText(sgModCfg, r, 0, QString::number(r + 1));
}

// The configured and installed modules with their ordering and save buttons.
void TFmQAH870Acs::buildConfigPage()
{
    tsConfig = named(new QWidget, "tsConfig");
    QStringList headers = {LoadText(60444), QStringLiteral("Ident."), QStringLiteral("Bits"),
                           QStringLiteral("In (M)"), QStringLiteral("Out (M)"), LoadText(60445)};
    // Columns 6 to 8 exist only when Online() holds. Code that touches them must test it too,
    // while loops over columnCount() adapt by themselves.
    if (Online())
        headers << QStringLiteral("Status") << QStringLiteral("Ident.") << QStringLiteral("Bits");
    sgModCfg = table("sgModCfg", headers, kRows);
    const int widths[] = {43, 50, 58, 50, 50, 75, 50, 60, 60};
    for (int c = 0; c < sgModCfg->columnCount(); ++c)
        sgModCfg->setColumnWidth(c, widths[c]);
    sgModCfg->setSelectionMode(QAbstractItemView::SingleSelection);
    int gridWidth = 2 * sgModCfg->frameWidth() + 20;
    for (int c = 0; c < sgModCfg->columnCount(); ++c)
        gridWidth += widths[c];
    sgModCfg->setMinimumSize(gridWidth, 420);
    sgModCfg->setIconSize(QSize(14, 14));
    btUp = button("btUp", QStringLiteral("▲"));
    btDown = button("btDown", QStringLiteral("▼"));
    btDelete = button("btDelete", QStringLiteral("✕"));
    btSave = button("btSave", LoadText(60446));
    btClone = button("btClone", LoadText(60447));
    btUpdate = button("btUpdate", LoadText(60448));
    btSave->setEnabled(false);
    lbCfgMod = named(new QLabel(LoadText(60449)), "lbCfgMod");
    lbInstMod = named(new QLabel(LoadText(60450)), "lbInstMod");
    auto *cfg = new QGridLayout(tsConfig);
    auto *labels = new QHBoxLayout;
    labels->addWidget(lbCfgMod);
    labels->addStretch();
    labels->addWidget(lbInstMod);
    cfg->addLayout(labels, 0, 0);
    cfg->addWidget(sgModCfg, 1, 0);
    auto *side = new QVBoxLayout;
    for (QPushButton *b : {btUp, btDown, btDelete})
        side->addWidget(b);
    side->addStretch();
    cfg->addLayout(side, 1, 1);
    auto *cfgButtons = new QHBoxLayout;
    cfgButtons->addStretch();
    cfgButtons->addWidget(btSave);
    cfgButtons->addWidget(btClone);
    cfgButtons->addWidget(btUpdate);
    cfgButtons->addStretch();
    cfg->addLayout(cfgButtons, 2, 0, 1, 2);
    PageControl->addTab(tsConfig, LoadText(60443));
}

// The module diagnostics and the bus status.
void TFmQAH870Acs::buildDiagnosticPage()
{
    tsDiag = named(new QWidget, "tsDiag");
    sgModuleCar = table("sgModuleCar", {QStringLiteral("Pos"), QStringLiteral("Ident"), QStringLiteral("Length (bits)"),
                                        QStringLiteral("No Match"), QStringLiteral("PF"), QStringLiteral("CRC"),
                                        QStringLiteral("Error Count")},
                        kRows);
    btGetDiag = button("btGetDiag", LoadText(60451));
    btResetIB = button("btResetIB", LoadText(60452));
    // Each column at least as wide as its heading asks.
    int diagWidth = 2 * sgModuleCar->frameWidth() + 20;
    for (int c = 0; c < sgModuleCar->columnCount(); ++c) {
        // The larger of a fixed minimum and the heading's own hint is taken, so a translated style
        // or larger font cannot cut the heading off.
        const int width = std::max(c == 2 || c == 6 ? 80 : 55, sgModuleCar->horizontalHeader()->sectionSizeHint(c));
        sgModuleCar->setColumnWidth(c, width);
        diagWidth += width;
    }
    sgModuleCar->setMinimumWidth(diagWidth);
    auto *gbStatus = named(new QGroupBox(QStringLiteral(" Status Interbus ")), "gbStatus");
    edRetCode = named(new QLineEdit, "edRetCode");
    edIBStatus = named(new QLineEdit, "edIBStatus");
    edRevisao = named(new QLineEdit, "edRevisao");
    for (QLineEdit *e : {edRetCode, edIBStatus, edRevisao})
        e->setReadOnly(true);
    sgBoardStatus = table("sgBoardStatus", {QStringLiteral("Invalid Setup"), QStringLiteral("Initializing"),
                                            QStringLiteral("Hw Fail"), QStringLiteral("Inconsistent Conf"),
                                            QStringLiteral("IB Fail"), QStringLiteral("WDT Init")},
                          1);
    sgBoardStatus->setMaximumHeight(60);
    sgBoardStatus->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    btUpdateStatus = button("btUpdateStatus", LoadText(60453));
    auto *st = new QGridLayout(gbStatus);
    st->addWidget(new QLabel(LoadText(60454)), 1, 0);
    st->addWidget(edRetCode, 1, 1);
    st->addWidget(new QLabel(LoadText(60455)), 2, 0);
    st->addWidget(edIBStatus, 2, 1);
    st->addWidget(new QLabel(LoadText(60456)), 3, 0);
    st->addWidget(edRevisao, 3, 1);
    st->addWidget(sgBoardStatus, 4, 0, 1, 2);
    st->addWidget(btUpdateStatus, 5, 1);
    st->setRowStretch(6, 1);
    auto *diag = new QGridLayout(tsDiag);
    diag->addWidget(sgModuleCar, 0, 0, 1, 2);
    diag->addWidget(btGetDiag, 1, 0);
    diag->addWidget(btResetIB, 1, 1);
    diag->addWidget(gbStatus, 0, 2, 2, 1);
}

// The output and input data bases.
void TFmQAH870Acs::buildDataPage()
{
    tsDados = named(new QWidget, "tsDados");
    const QStringList dataHeaders = {QStringLiteral("Seq"), QStringLiteral("Pos"), QStringLiteral("Ident"),
                                     QStringLiteral("Value")};
    sgWriteData = table("sgWriteData", dataHeaders, kRows);
    sgReadData = table("sgReadData", dataHeaders, kRows);
    btAtualiza = button("btAtualiza", LoadText(60457));
    btTransfere = button("btTransfere", LoadText(60458));
    auto *data = new QGridLayout(tsDados);
    data->addWidget(new QLabel(LoadText(60459)), 0, 0);
    data->addWidget(new QLabel(LoadText(60460)), 0, 1);
    data->addWidget(sgWriteData, 1, 0);
    data->addWidget(sgReadData, 1, 1);
    data->addWidget(btAtualiza, 2, 0);
    data->addWidget(btTransfere, 2, 1);
}

// The command and data marks, the progress bar and OK below the pages; the save timer.
void TFmQAH870Acs::buildFoot()
{
    btOk = button("btOk", QStringLiteral("OK"));
    pbAguarde = named(new QProgressBar, "pbAguarde");
    imComando = named(new QLabel(QStringLiteral("⚙")), "imComando");
    imDado = named(new QLabel(QStringLiteral("⇅")), "imDado");
    // Hidden at first, since StartProgress takes a visible bar to mean that an operation is
    // already running.
    for (QWidget *w : std::initializer_list<QWidget *> {pbAguarde, imComando, imDado})
        w->hide();
    tmUpdateSetup = new QTimer(this);
    tmUpdateSetup->setObjectName(QStringLiteral("tmUpdateSetup"));
    tmUpdateSetup->setInterval(kSaveTickMs);
    // Runs only between start and stop in btSaveClick, moving the bar while the save has no steps
    // of its own to report.
    connect(tmUpdateSetup, &QTimer::timeout, this, [this] { Step(); });

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(imComando);
    bottom->addWidget(imDado);
    bottom->addWidget(pbAguarde, 1);
    bottom->addStretch();
    bottom->addWidget(btOk);
    auto *v = new QVBoxLayout(this);
    v->addWidget(PageControl, 1);
    v->addLayout(bottom);
}

void TFmQAH870Acs::connectControls()
{
    connect(sgModCfg, &QTableWidget::currentCellChanged, this,
            [this](int row, int column) { sgModCfgSelectCell(row, column); });
    // Text, flags, icons and colours all raise itemChanged, so without the m_filling test every
    // repaint would come back as an edit.
    connect(sgModCfg, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *it) {
        if (!m_filling)
            sgModCfgSetEditText(it->row(), it->column(), it->text());
    });
    connect(sgModCfg, &QTableWidget::cellDoubleClicked, this, &TFmQAH870Acs::sgModCfgDblClick);
    connect(btUp, &QPushButton::clicked, this, &TFmQAH870Acs::btUpClick);
    connect(btDown, &QPushButton::clicked, this, &TFmQAH870Acs::btDownClick);
    connect(btDelete, &QPushButton::clicked, this, &TFmQAH870Acs::btDeleteClick);
    connect(btClone, &QPushButton::clicked, this, &TFmQAH870Acs::btCloneClick);
    connect(btSave, &QPushButton::clicked, this, [this] { btSaveClick(); });
    connect(btUpdate, &QPushButton::clicked, this, [this] { btUpdateClick(); });
    connect(btGetDiag, &QPushButton::clicked, this, [this] { btGetDiagClick(); });
    connect(btResetIB, &QPushButton::clicked, this, [this] { btResetIBClick(); });
    // clicked carries a bool that would land in the warn parameter if connected directly; the
    // lambda drops it so that the declared default applies.
    connect(btUpdateStatus, &QPushButton::clicked, this, [this] { btUpdateStatusClick(); });
    connect(btAtualiza, &QPushButton::clicked, this, [this] { btAtualizaClick(); });
    connect(btTransfere, &QPushButton::clicked, this, [this] { btTransfereClick(); });
    // OK saves nothing. It goes through closeEvent, which asks first when the table holds unsaved
    // changes.
    connect(btOk, &QPushButton::clicked, this, &QDialog::close);
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int) {
        if (PageControl->currentWidget() == tsConfig)
            sgModCfg->setFocus();
    });
}

// Defaulted here, where TQAH870 is a complete type, as deleting m_qah through its smart pointer
// requires.
TFmQAH870Acs::~TFmQAH870Acs() = default;

// Runs the window modally on the stack and returns 0 whatever happened in it; failures are
// reported to the user inside the window.
int TFmQAH870Acs::Open(QWidget *owner, int flags, int moduleAddress, int station, TMplComPort *port,
                       CtrlConfigStruct *config, bool projectOpen)
{
    TFmQAH870Acs w(owner, flags, moduleAddress, station, port, config, projectOpen);
    w.exec();
    return 0;
}

// Hands the status back after reporting it, so a command can end with "return Show(r)"; 0 passes
// through without a message.
int TFmQAH870Acs::Show(int status)
{
    if (status != 0)
        ControllerFailure::Show(m_port, m_station, status);
    return status;
}

void TFmQAH870Acs::Wait(int ms)
{
    ModuleWait::Wait(ms, {btGetDiag, btUpdate, btResetIB, btSave, btOk});
}

void TFmQAH870Acs::StartProgress(int minimum, int maximum, bool command)
{
    // A running bar keeps its range, so a nested call does nothing: ReadInstalledModules, called
    // from OpeningReads, goes on stepping the opening bar of 0..15. A caller that wants a new
    // range must call EndProgress first.
    if (pbAguarde->isVisible())
        return;
    imComando->setVisible(command);
    imDado->setVisible(!command);
    pbAguarde->setStyleSheet(command ? QStringLiteral("QProgressBar { background: white; }") : QString());
    pbAguarde->setRange(minimum, maximum);
    pbAguarde->setValue(1);
    pbAguarde->show();
    // Lets the bar paint before the line is used, while clicks and keys stay queued so that no
    // second command starts in between.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Moves the bar by one. QProgressBar ignores a value beyond its maximum, so surplus steps leave
// the bar full and do no harm.
int TFmQAH870Acs::Step()
{
    pbAguarde->setValue(pbAguarde->value() + 1);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return pbAguarde->value();
}

void TFmQAH870Acs::EndProgress()
{
    // Ignored while the opening reads run, so that a failing ReadInstalledModules cannot take away
    // the bar that OpeningReads started.
    if (!m_loaded)
        return;
    pbAguarde->hide();
    imComando->hide();
    imDado->hide();
}

void TFmQAH870Acs::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Qt sends a show event again whenever the window reappears; the flag keeps the opening reads
    // to a single run. Posting the message lets the window come up before the line is used.
    if (!m_opened) {
        m_opened = true;
        platform::postMessage(this, MsgOpen, 0);
    }
}

bool TFmQAH870Acs::event(QEvent *e)
{
    if (e->type() == QEvent::Type(MsgOpen)) {
        OpeningReads();
        return true;
    }
    return QDialog::event(e);
}

// Reads in a fixed order: the unit's own data, the installed modules, then the configured list.
// Each step runs only if the one before returned 0.
void TFmQAH870Acs::OpeningReads()
{
    StartProgress(0, 15, false);
    int r = 0;
    if (Online()) {
        m_qah = std::make_unique<TQAH870>(m_port, m_station, int16_t(m_address));
        // The unit's pauses go through Wait, and its Xio() part gets the same function, so both
        // have to be set before the first read.
        m_qah->Sleep = [this](int ms) { Wait(ms); };
        m_qah->Xio().Sleep = m_qah->Sleep;
        m_qah->ProcessEvents = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
        Step();
        r = m_qah->Refresh();
        Step();
        if (r == 0) {
            PrepareDataGrids();
            r = ReadInstalledModules();
            Step();
        }
    }
    if (r == 0) {
        r = LoadConfiguration();
        Step();
    }
    if (r != 0) {
        ControllerFailure::Show(m_port, m_station, r);
        if (r == ErrDistinctBases) {
            // Refusing the update of the module ends the window; m_forceClose makes closeEvent
            // skip its question.
            m_forceClose = true;
            close();
        }
        return;
    }
    // Must come before the two calls below: PaintRow and EndProgress both return at once while
    // m_loaded is false, which would leave the rows unpainted and the bar standing.
    m_loaded = true;
    ShowConfiguration();
    EndProgress();
}

// Chooses the list to edit. With a project open it is the project's; otherwise it is the unit's
// when online and an empty one when offline. A project list that differs from the unit's is
// written to the unit after a yes, and any other answer gives ErrDistinctBases.
int TFmQAH870Acs::LoadConfiguration()
{
    m_loadedList = {};
    m_edited = {};
    if (Online()) {
        if (const int r = m_qah->ReadModuleList())
            return r;
        // In this code the count only sizes progress bars; the reading loops run over kRows and
        // stop at the first empty position.
        m_moduleCount = L::ModuleCount(L::FromInterface(m_qah->ModuleList.data(), false));
    }
    if (!m_projectOpen) {
        if (Online())
            m_loadedList = m_edited = L::FromInterface(m_qah->ModuleList.data(), true);
        return 0;
    }
    m_loadedList = m_edited = L::FromConfig(*m_config);
    if (!Online())
        return 0;
    const L::Entries module = L::FromInterface(m_qah->ModuleList.data(), false);
    bool equal = true;
    // Compared row by row through Key, so the same modules in another order count as different.
    for (int i = 0; i < kRows; ++i)
        equal = equal && L::Key(m_edited[size_t(i)]) == L::Key(module[size_t(i)]);
    if (equal)
        return 0;
    if (ShowMessageId(AskUpdateModule) != MrYes)
        return ErrDistinctBases;
    // WriteModuleList takes no list of its own: the entries have to be in the unit's ModuleList
    // before it is called.
    L::ToInterface(m_edited, m_qah->ModuleList.data());
    if (const int r = m_qah->WriteModuleList())
        return r;
    return m_qah->SaveModuleList();
}

// Fills m_installed from position 1 upwards. On success the bar stays up for the caller to end; on
// failure the list holds the positions read so far.
int TFmQAH870Acs::ReadInstalledModules()
{
    m_installed = {};
    StartProgress(0, m_moduleCount, false);
    for (int p = 1; p <= kRows; ++p) {
        Step();
        uint8_t e[TQAH870::InstalledSize] = {};
        if (const int r = m_qah->ReadInstalledModule(p, e)) {
            EndProgress();
            return r;
        }
        // A first byte of 0 marks the end of the installed modules; the remaining entries keep the
        // 0 set above.
        if (e[0] == 0)
            break;
        m_installed[size_t(p - 1)] = L::Entry(e[0], e[1], e[2] != 0);
    }
    return 0;
}

// Redraws every row from m_edited and m_installed. When Layout reports an error, rows up to and
// including the failing one get new text and the later ones keep the old.
void TFmQAH870Acs::ShowConfiguration()
{
    m_filling = true;
    std::array<L::Row, kRows> rows;
    int failed = -1;
    const int error = L::Layout(m_edited, rows, failed);
    const int last = error ? failed : kRows - 1;
    for (int r = 0; r < kRows; ++r) {
        const L::Row &row = rows[size_t(r)];
        if (r <= last) {
            setText(sgModCfg, r, 1, row.ident);
            setText(sgModCfg, r, 2, row.length);
            setText(sgModCfg, r, 3, row.in);
            setText(sgModCfg, r, 4, row.out);
            // The on-fail flag has no text in the table; this role of column 5 is where
            // ChangeCheck and btSaveClick read it back.
            item(sgModCfg, r, 5)->setData(Qt::UserRole, row.onFail);
        }
        if (Online()) {
            const uint32_t inst = m_installed[size_t(r)];
            // Three digits with leading zeros, so 5 shows as "005"; an empty position shows
            // nothing.
            setText(sgModCfg, r, 7, inst ? QString::asprintf("%3.3d", L::Ident(inst)) : QString());
            setText(sgModCfg, r, 8, inst ? QString::asprintf("%3.3d", L::Length(inst)) : QString());
        }
        PaintRow(r);
    }
    m_filling = false;
    // The message names the position counting from 1, and ChangeCheck is left out, so the save
    // button stays as it was.
    if (error) {
        ShowMessageIdAfterText(QStringLiteral("Pos %1:").arg(failed + 1), error);
        return;
    }
    ChangeCheck();
}

// Colours one row and sets its pictures. The caller must have m_filling set, because each change
// made here raises itemChanged.
void TFmQAH870Acs::PaintRow(int r)
{
    if (!m_loaded)
        return;
    const uint32_t e = m_edited[size_t(r)];
    const bool selected = r == m_selected;
    const QColor base = sgModCfg->palette().color(QPalette::Base);
    for (int c = 1; c < sgModCfg->columnCount(); ++c) {
        QTableWidgetItem *it = item(sgModCfg, r, c);
        QColor bg = base, fg = Qt::black;
        if (c <= 5 && e == 0)
            bg = Qt::lightGray;
        // The installed side is coloured by m_installed alone: dark blue where a module was found,
        // grey where none was. Selection replaces the background but keeps the white text.
        if (c >= 7) {
            bg = m_installed[size_t(r)] ? QColor(Qt::darkBlue) : QColor(Qt::lightGray);
            fg = Qt::white;
        }
        if (selected)
            bg = QColor(Qt::darkCyan);
        it->setBackground(bg);
        it->setForeground(fg);
        const bool editable = (c == 1 || c == 2);
        it->setFlags(editable ? it->flags() | Qt::ItemIsEditable : it->flags() & ~Qt::ItemIsEditable);
    }
    int flagPicture = 11;
    // The on-fail mark appears only for directions 2 and 3, the same test that lets a double click
    // toggle it.
    if (e != 0 && (L::Direction(e) == 2 || L::Direction(e) == 3))
        flagPicture = L::OnFail(e) ? 10 : 9;
    item(sgModCfg, r, 5)->setIcon(picture(flagPicture));
    item(sgModCfg, r, 5)->setData(Qt::UserRole + 1, flagPicture);
    if (Online()) {
        const uint32_t inst = m_installed[size_t(r)];
        // Picture for configured against installed: 6 when only configured, 2 when only installed,
        // 8 when ident and length agree, 5 when either differs, 0 when both are empty. The on-fail
        // flag plays no part.
        int status = 0;
        if (e && !inst)
            status = 6;
        else if (!e && inst)
            status = 2;
        else if (e && inst)
            status = L::Ident(e) == L::Ident(inst) && L::Length(e) == L::Length(inst) ? 8 : 5;
        item(sgModCfg, r, 6)->setIcon(picture(status));
        item(sgModCfg, r, 6)->setData(Qt::UserRole + 1, status);
    }
}

// Compares the text in the table, not m_edited, with the reference list; text that is no number
// counts as 0. It can enable the save button but does not disable it, which is left to
// btSaveClick.
bool TFmQAH870Acs::ChangeCheck()
{
    const L::Entries reference = Online() ? L::FromInterface(m_qah->ModuleList.data(), false) : m_loadedList;
    bool changed = false;
    for (int r = 0; r < kRows; ++r) {
        bool ok = false;
        int ident = text(sgModCfg, r, 1).trimmed().toInt(&ok);
        if (!ok)
            ident = 0;
        int length = text(sgModCfg, r, 2).trimmed().toInt(&ok);
        if (!ok)
            length = 0;
        const bool onFail = item(sgModCfg, r, 5)->data(Qt::UserRole).toBool();
        if (L::Key(L::Entry(ident, length, onFail)) != L::Key(reference[size_t(r)]))
            changed = true;
    }
    if (changed)
        btSave->setEnabled(true);
    return changed;
}

void TFmQAH870Acs::sgModCfgSelectCell(int row, int column)
{
    // Only columns 1, 2 and 5 move the selection. Clicking elsewhere leaves m_selected, and with
    // it the row that the up, down and delete buttons act on.
    if (row < 0 || row >= kRows || (column != 1 && column != 2 && column != 5))
        return;
    const int previous = m_selected;
    m_selected = row;
    m_filling = true;
    // The old row is painted after m_selected has moved, so it loses the selection colour and the
    // new row gains it.
    PaintRow(previous);
    PaintRow(row);
    m_filling = false;
}

void TFmQAH870Acs::sgModCfgSetEditText(int row, int column, const QString &t)
{
    if (row < 0 || row >= kRows || (column != 1 && column != 2))
        return;
    // A value outside 0..255 is kept as 0 in m_edited while the cell still shows the typed text,
    // which btSaveClick later refuses.
    int v = 0;
    if (!parseByte(t, v))
        v = 0;
    uint32_t &e = m_edited[size_t(row)];
    // Ident is the low byte and length the next one; the higher bits stay. With 0x1003 and "32" in
    // column 2, clearing gives 0x0003 and adding 0x2000 gives 0x2003.
    e = column == 1 ? (e & ~0xFFu) | uint32_t(v) : (e & ~0xFF00u) | (uint32_t(v) << 8);
    ChangeCheck();
}

void TFmQAH870Acs::sgModCfgDblClick(int row, int column)
{
    if (column != 5 || row < 0 || row >= kRows)
        return;
    uint32_t &e = m_edited[size_t(row)];
    if (e == 0 || (L::Direction(e) != 2 && L::Direction(e) != 3))
        return;
    e = L::Entry(L::Ident(e), L::Length(e), !L::OnFail(e));
    ShowConfiguration();
}

void TFmQAH870Acs::btUpClick()
{
    if (m_selected <= 0)
        return;
    std::swap(m_edited[size_t(m_selected)], m_edited[size_t(m_selected - 1)]);
    // The selection travels with the moved entry, so repeated clicks carry the same module further
    // up.
    --m_selected;
    ShowConfiguration();
    sgModCfg->scrollToItem(item(sgModCfg, m_selected, 1));
}

void TFmQAH870Acs::btDownClick()
{
    if (m_selected >= kRows - 1)
        return;
    std::swap(m_edited[size_t(m_selected)], m_edited[size_t(m_selected + 1)]);
    ++m_selected;
    ShowConfiguration();
    sgModCfg->scrollToItem(item(sgModCfg, m_selected, 1));
}

void TFmQAH870Acs::btDeleteClick()
{
    // Later entries move up one row and the last becomes empty. m_selected stays, so the next
    // module comes under the selection.
    for (int r = m_selected; r < kRows - 1; ++r)
        m_edited[size_t(r)] = m_edited[size_t(r + 1)];
    m_edited[kRows - 1] = 0;
    ShowConfiguration();
}

void TFmQAH870Acs::btCloneClick()
{
    // Replaces the whole edited list, changes included, with the modules last read as installed;
    // nothing is written until btSaveClick.
    m_edited = m_installed;
    ShowConfiguration();
}

// Checks the table, then writes to the unit, then to the project. A refused cell stops it before
// any write, and a failure at the unit leaves the project's configuration untouched.
int TFmQAH870Acs::btSaveClick()
{
    bool started = false;
    // Goes from the last row up, so that started means a row further down is in use. Empty rows at
    // the end pass, but a gap does not: with rows 1 and 3 filled and row 2 blank, row 2 is refused
    // with ErrNotSpecified.
    for (int r = kRows - 1; r >= 0; --r) {
        const QString identText = text(sgModCfg, r, 1).trimmed(), lengthText = text(sgModCfg, r, 2).trimmed();
        int failColumn = 0, error = 0, ident = 0, length = 0;
        if (identText.isEmpty()) {
            if (started)
                failColumn = 1, error = ErrNotSpecified;
        } else if (!parseByte(identText, ident)) {
            failColumn = 1, error = ErrOutOfRange;
        }
        if (!error) {
            if (!identText.isEmpty())
                started = true;
            if (lengthText.isEmpty()) {
                if (started)
                    failColumn = 2, error = ErrNotSpecified;
            } else if (!parseByte(lengthText, length)) {
                failColumn = 2, error = ErrOutOfRange;
            } else if (identText.isEmpty()) {
                // A length without an ident is an error even below the last used row, and the
                // cursor goes to the missing ident.
                failColumn = 1, error = ErrOutOfRange;
            } else {
                started = true;
            }
        }
        if (error) {
            // Making the cell current also moves m_selected to the faulty row through
            // currentCellChanged.
            sgModCfg->setCurrentCell(r, failColumn);
            sgModCfg->setFocus();
            ShowMessageId(error);
            return error;
        }
        if (started)
            m_edited[size_t(r)] = L::Entry(ident, length, item(sgModCfg, r, 5)->data(Qt::UserRole).toBool());
    }
    if (Online()) {
        // Starting at 1 of 20 with a tick each 500 ms, the bar fills after 19 ticks, about 9.5
        // seconds, and then stays full.
        StartProgress(0, 20, false);
        tmUpdateSetup->start();
        // Disabled before the writes so that a second save cannot start during them; a failure
        // enables it again for another try.
        btSave->setEnabled(false);
        L::ToInterface(m_edited, m_qah->ModuleList.data());
        m_moduleCount = L::ModuleCount(m_edited);
        int r = m_qah->WriteModuleList();
        // No store follows a failed write.
        if (r == 0)
            r = m_qah->SaveModuleList();
        tmUpdateSetup->stop();
        if (r != 0) {
            btSave->setEnabled(true);
            EndProgress();
            return Show(r);
        }
    }
    if (m_projectOpen) {
        L::ToConfig(*m_config, m_edited);
        m_loadedList = m_edited;
        QWidget *target = parentWidget();
        // Walks to the top without stopping, so the outermost main window gets the message. With
        // none in the chain the direct parent does, and without a parent nothing is posted.
        for (QWidget *w = parentWidget(); w; w = w->parentWidget())
            if (qobject_cast<QMainWindow *>(w))
                target = w;
        if (target)
            platform::postMessage(target, MsgProjectChanged, ProjectMask);
    }
    // Disabled before the redraw, because the ChangeCheck inside ShowConfiguration enables it
    // again if the table still differs from the reference.
    btSave->setEnabled(false);
    ShowConfiguration();
    EndProgress();
    return 0;
}

// Runs the diagnostic and, when the status word is not 0, waits on. It leaves the bar up on
// success and on failure, so each caller has to call EndProgress.
int TFmQAH870Acs::DiagnosticWait()
{
    StartProgress(0, kDiagnosticSteps, true);
    int r = m_qah->RunDiagnostic([this] { Step(); });
    if (r == 0)
        r = m_qah->ReadInterfaceStatus();
    if (r != 0)
        return r;
    const int word = m_qah->LastIbStatus();
    if (word != 0) {
        // 36 periods of 500 ms make 18 seconds, and 6 make 3 seconds.
        const int periods = word == 0xFFFF ? 36 : 6;
        for (int i = 0; i < periods; ++i) {
            // The rest of the bar is divided anew in each period, so rounding evens out: from 101,
            // 299 / 6 gives 49 steps, then 250 / 5 gives 50, and the last period takes all that
            // remains up to 400.
            const int steps = (kDiagnosticSteps - pbAguarde->value()) / (periods - i);
            for (int s = 0; s < steps; ++s)
                Step();
            Wait(kDiagnosticPeriodMs);
        }
    }
    return 0;
}

int TFmQAH870Acs::btUpdateClick()
{
    if (!Online())
        return 0;
    btUpdate->setEnabled(false);
    int r = DiagnosticWait();
    if (r == 0) {
        // Ends the diagnostic bar so that ReadInstalledModules can start one with its own range;
        // StartProgress would ignore it otherwise.
        EndProgress();
        r = ReadInstalledModules();
        if (r == 0)
            ShowConfiguration();
    }
    EndProgress();
    btUpdate->setEnabled(true);
    return Show(r);
}

int TFmQAH870Acs::btGetDiagClick()
{
    if (!Online())
        return 0;
    btGetDiag->setEnabled(false);
    // Shared exit for the failing reads: bar and button are restored before the message appears.
    auto fail = [this](int r) {
        EndProgress();
        btGetDiag->setEnabled(true);
        return Show(r);
    };
    if (const int r = DiagnosticWait())
        return fail(r);
    EndProgress();
    StartProgress(0, m_moduleCount, false);
    uint8_t d[TQAH870::DiagnosticSize] = {};
    // Position 0 is read apart from the modules, which start at 1, and supplies only the status
    // field.
    if (const int r = m_qah->ReadModuleDiagnostic(0, d))
        return fail(r);
    if (d[0] != 0)
        edIBStatus->setText(QString::asprintf("%04X", LeReader(d, sizeof d).u16At(6)));
    bool more = true;
    for (int p = 1; p <= kRows; ++p) {
        uint8_t rec[TQAH870::DiagnosticSize] = {};
        // After the end is found no more reads are made, but the loop goes on with zeroed records,
        // which clears values left from an earlier run.
        if (more) {
            Step();
            if (const int r = m_qah->ReadModuleDiagnostic(p, rec))
                return fail(r);
        }
        // Bits 3, 2 and 1 of byte 3 become No Match, PF and CRC. For 0x0A these are 1, 0 and 1,
        // and the row turns red as any one of them is enough.
        const int values[] = {rec[0], rec[1], (rec[3] >> 3) & 1, (rec[3] >> 2) & 1, (rec[3] >> 1) & 1,
                              LeReader(rec, sizeof rec).u16At(4)};
        for (int c = 0; c < 6; ++c)
            setText(sgModuleCar, p - 1, c + 1, QString::number(values[c]));
        const bool red = values[2] || values[3] || values[4];
        for (int c = 0; c < sgModuleCar->columnCount(); ++c) {
            item(sgModuleCar, p - 1, c)->setBackground(red ? QColor(Qt::red) : sgModuleCar->palette().color(QPalette::Base));
            item(sgModuleCar, p - 1, c)->setForeground(red ? QColor(Qt::white) : QColor(Qt::black));
        }
        if (more && rec[0] == 0 && rec[3] == 0)
            more = false;
    }
    EndProgress();
    btGetDiag->setEnabled(true);
    // The status fields are refreshed without the warning box, which is kept for calls that pass
    // warn as true.
    return btUpdateStatusClick(false);
}

// Two reads fill the fields. If the second fails, the revision, board state and status word
// already shown remain, and only the result code keeps its old text.
int TFmQAH870Acs::btUpdateStatusClick(bool warn)
{
    if (!Online())
        return 0;
    if (const int r = m_qah->ReadInterfaceStatus())
        return Show(r);
    edRevisao->setText(QString::number(m_qah->FirmwareRevision()));
    // Bit 3 has no column. A board state of 0x12 has bits 1 and 4 set, so Initializing and
    // Inconsistent Conf show 1 and the others 0.
    const int bits[] = {0, 1, 2, 4, 5, 6};
    for (int c = 0; c < 6; ++c)
        setText(sgBoardStatus, 0, c, (m_qah->BoardState() >> bits[c]) & 1 ? QStringLiteral("1") : QStringLiteral("0"));
    edIBStatus->setText(QString::asprintf("0x%04X", m_qah->LastIbStatus()));
    if (const int r = m_qah->ReadCommandStatus())
        return Show(r);
    edRetCode->setText(QString::number(m_qah->ResultWord()));
    if (warn && (m_qah->ResultWord() != 0 || m_qah->LastIbStatus() != 0))
        ShowMessageId(WarnCommand);
    return 0;
}

int TFmQAH870Acs::btResetIBClick()
{
    if (!Online())
        return 0;
    btResetIB->setEnabled(false);
    const int r = m_qah->ResetNetwork();
    btResetIB->setEnabled(true);
    return Show(r);
}

void TFmQAH870Acs::PrepareDataGrids()
{
    for (QTableWidget *t : {sgWriteData, sgReadData})
        for (int r = 0; r < kRows; ++r) {
            setText(t, r, 0, QString::number(r + 1));
            setText(t, r, 1, QStringLiteral("??"));
            setText(t, r, 2, QStringLiteral("??"));
            setText(t, r, 3, QStringLiteral("0"));
            if (t == sgWriteData)
                item(t, r, 3)->setFlags(item(t, r, 3)->flags() | Qt::ItemIsEditable);
        }
    sgWriteData->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                 | QAbstractItemView::AnyKeyPressed);
    for (int r = 0; r < kRows; ++r) {
        setText(sgModuleCar, r, 0, QString::number(r + 1));
        for (int c = 1; c < 7; ++c)
            setText(sgModuleCar, r, c, QStringLiteral("0"));
    }
}

// Assigns data bytes to modules by walking the installed positions in order. Only columns 1 and 2
// change, so the values in column 3 stay.
int TFmQAH870Acs::btAtualizaClick()
{
    if (!Online())
        return 0;
    for (QTableWidget *t : {sgWriteData, sgReadData})
        for (int r = 0; r < kRows; ++r) {
            setText(t, r, 1, QStringLiteral("??"));
            setText(t, r, 2, QStringLiteral("??"));
        }
    StartProgress(0, m_moduleCount, false);
    int outRow = 0, inRow = 0;
    for (int p = 1; p <= kRows; ++p) {
        Step();
        uint8_t e[TQAH870::InstalledSize] = {};
        if (const int r = m_qah->ReadInstalledModule(p, e)) {
            EndProgress();
            return Show(r);
        }
        if (e[0] == 0)
            break;
        // Bit 0 of the first byte takes output rows and bit 1 input rows, one row per 8 bits. A
        // first byte of 3 with length 16 takes two rows in each table.
        const int direction = e[0] & 3, bytes = e[1] / 8;
        // A length that is no multiple of 8 takes no rows and later modules close up; the same
        // skip applies once either table is full.
        if (outRow >= kRows || inRow >= kRows || e[1] % 8 != 0)
            continue;
        // Advances the row counter of the table it is given, so the next module continues below
        // this one.
        auto place = [&](QTableWidget *t, int &row) {
            for (int b = 0; b < bytes && row < kRows; ++b, ++row) {
                setText(t, row, 1, QString::number(p));
                setText(t, row, 2, QString::number(e[0]));
            }
        };
        if (direction & 1)
            place(sgWriteData, outRow);
        if (direction & 2)
            place(sgReadData, inRow);
    }
    EndProgress();
    return btUpdateStatusClick(true);
}

int TFmQAH870Acs::btTransfereClick()
{
    if (!Online())
        return 0;
    // Rows 1..30 are output bytes 0..29; a value that is no number is refused.
    std::array<uint8_t, TQAH870::DataSize> out {};
    for (int r = 0; r < kRows; ++r) {
        QString t = text(sgWriteData, r, 3).trimmed();
        int base = 10;
        // A trailing H in either case selects base 16: "1FH" becomes "1F", which is 31.
        if (t.endsWith(QLatin1Char('H'), Qt::CaseInsensitive)) {
            t.chop(1);
            base = 16;
        }
        bool ok = false;
        const int v = t.toInt(&ok, base);
        if (!ok) {
            sgWriteData->setCurrentCell(r, 3);
            return Show(kInvalidParams);
        }
        // The cast keeps the low eight bits, so 300 is stored as 44.
        out[size_t(r)] = uint8_t(v);
    }
    // Reached only when every row was read as a number, so a bad value leaves the unit's
    // OutputData unchanged.
    m_qah->OutputData = out;
    if (const int r = m_qah->WriteOutputData())
        return Show(r);
    // Cleared first so that bytes from an earlier transfer cannot show up as new input.
    m_qah->InputData.fill(0);
    if (const int r = m_qah->ReadInputData())
        return Show(r);
    for (int r = 0; r < kRows; ++r) {
        // Input data starts at index 2, so row 1 shows InputData[2]; InputData must hold at least
        // kRows + 2 bytes. A byte of 31 reads "031   (0x1f)".
        const int b = m_qah->InputData[size_t(r + 2)];
        setText(sgReadData, r, 3, QString::asprintf("%3.3d   (0x%2.2x)", b, b));
    }
    // A nonzero second byte brings the warning at once and skips the status refresh, which could
    // show the same warning again.
    if (m_qah->InputData[1] != 0) {
        ShowMessageId(WarnCommand);
        return 0;
    }
    return btUpdateStatusClick(true);
}

void TFmQAH870Acs::closeEvent(QCloseEvent *e)
{
    // The order of the tests matters: m_loaded comes before ChangeCheck, which uses m_qah when
    // online, and the question is asked only if something changed. Any answer but yes keeps the
    // window open.
    if (!m_forceClose && m_loaded && ChangeCheck() && ShowMessageId(AskAbandon) != MrYes) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}
