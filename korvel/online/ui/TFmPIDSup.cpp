/*
 * Supervises one PID block of a controller station in a dialog, with value panels, bars, a trend
 * chart, a settings page and a page of block internals. A posted message starts a chain of reads,
 * generation, then tables, then the chosen block, and a timer goes on reading that block.
 * m_polling marks a read in flight, m_choosing holds the poll back during a user's block choice,
 * and m_selection numbers the choices so that late answers are dropped. A failure on the line sets
 * m_relist, which sends a later tick back to the tables. Panel edits go to the controller; scales,
 * units and tags go to the supervision file.
 */
#include "korvel/online/ui/TFmPIDSup.h"

#include "comm/ControllerSession.h"
#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "korvel/app/ControllerFailure.h"
#include "platform/MessageEvent.h"
#include "support/NumberText.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"
#include "support/ui/TBargraph.h"
#include "support/ui/TInfoPanel.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

using namespace PidSupervision;

namespace {

// Trend colours. kSp and kOv also colour the SP and OV panels and bars; kPv belongs to the chart,
// the PV panel and bar being plain cyan.
const QColor kSp(Qt::magenta);
const QColor kPv(0xa0, 0xff, 0xff);
const QColor kOv(Qt::yellow);

// The message kind is taken off the loaded text, so that the status bar shows the message alone.
QString statusText(int status)
{
    QString t = LoadText(status);
    StripMessageKind(t);
    return t;
}

// Takes the value as raw bits so that a pattern that is no finite number is caught before it is
// converted. `format` must take exactly one double: 0.5 with "%.4f" gives "0.5000".
QString floatText(uint32_t bits, const char *format)
{
    if (!IsFiniteFloat(bits))
        return QStringLiteral("NAN ?");
    return QString::asprintf(format, double(FloatOf(bits)));
}

} // namespace

// Builds the whole window without asking the controller anything; the reads begin with the message
// posted at the end. `mainWindow` becomes the Qt parent, and the access and port pointers are the
// session's.
TFmPIDSup::TFmPIDSup(QWidget *mainWindow, const QString &supervisionFile, int station, const ControllerSession &session)
    : QDialog(mainWindow)
    , m_plc(session.PlcAccess())
    , m_port(session.Port())
    , m_station(station)
    , m_file(supervisionFile)
{
    setObjectName(QStringLiteral("FmPIDSup"));
    setProperty("helpContext", HelpContext);
    setWindowTitle(LoadText(19686));
    setSizeGripEnabled(true);

    // The actions come first: the Apply button, the menus and the tool bar look them up by name,
    // and BuildConfiguration uses the one it finds at once. PageControl1 must likewise exist
    // before the steps that add their pages to it.
    BuildActions();
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    BuildPanel();
    BuildConfiguration();
    BuildStructure();
    BuildChart();
    StBar = new QStatusBar(this);
    StBar->setObjectName(QStringLiteral("StBar"));
    StBar->setSizeGripEnabled(false);

    auto *menu = new QMenuBar(this);
    QMenu *file = menu->addMenu(LoadText(60712));
    file->addAction(Actions.value(QStringLiteral("AcPrint")));
    file->addAction(Actions.value(QStringLiteral("AcSetupImp")));
    file->addSeparator();
    file->addAction(Actions.value(QStringLiteral("AcEnd")));
    QMenu *chart = menu->addMenu(LoadText(60713));
    for (const char *n : {"AcClear", "AcCopy", "AcFreez"})
        chart->addAction(Actions.value(QString::fromLatin1(n)));
    auto *tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("ToolBar1"));
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const char *n : {"AcCopy", "AcGPrint", "AcClear", "AcFreez"})
        tools->addAction(Actions.value(QString::fromLatin1(n)));
    tools->addSeparator();
    const char *names[3] = {"SP", "PV", "OV"};
    // The button's position is also the index into Series, so TbSeriesClick needs one number for
    // both.
    for (int i = 0; i < 3; ++i) {
        TbSeries[i] = new QToolButton(tools);
        TbSeries[i]->setObjectName(QStringLiteral("Tb%1").arg(QLatin1String(names[i])));
        TbSeries[i]->setText(QString::fromLatin1(names[i]));
        TbSeries[i]->setCheckable(true);
        TbSeries[i]->setChecked(true);
        connect(TbSeries[i], &QToolButton::clicked, this, [this, i] { TbSeriesClick(i); });
        tools->addWidget(TbSeries[i]);
    }
    tools->addSeparator();
    tools->addAction(Actions.value(QStringLiteral("AcUnZoom")));
    tools->addAction(Actions.value(QStringLiteral("AcEnd")));

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(PageControl1);
    split->addWidget(Chart1);
    split->setStretchFactor(1, 1);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->setMenuBar(menu);
    v->addWidget(tools);
    v->addWidget(split, 1);
    v->addWidget(StBar);

    // Runs when the widgets are all in place under the window. A non-zero result is itself a
    // message id.
    const int rc = TranslateComponentTree(this);
    if (rc != 0)
        ShowMessageId(rc);

    // The controller's generation is asked once the window shows (the later generations
    // read through the session's access); until the values come they show "?".
    m_sessionGii = session.GIIPlcAccess();
    SetPanelsValid(false);
    // Both pages start hidden: StartSupervision shows the settings page once a block has been
    // selected, and ShowStructureTab shows the other on request.
    PageControl1->setTabVisible(tabIndex(TbConf), false);
    PageControl1->setTabVisible(tabIndex(TbEstrut), false);
    // Created stopped, since Initialise starts it. The 1000 ms hold until ShowSelection sets the
    // block's own acquisition time.
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TFmPIDSup::Timer1Timer);
    if (!m_file.hasPath())
        for (QLineEdit *e : {EdSPMin, EdSPMax, EdSPUn, EdOVMin, EdOVMax, EdOVUn})
            e->setEnabled(false);

    // Placement from the supervision file.
    if (m_file.hasPath()) {
        // The remembered block is taken over unchecked, because the number of blocks is not known
        // yet; ShowTables tests it against the tables.
        m_place = m_file.Place();
        m_hasPlace = true;
        m_selected = m_place.block;
        setGeometry(m_place.rect);
    } else {
        resize(700, 445);
    }
    // Posted and not called, so that the first read starts from the event loop, after the
    // constructor has returned.
    platform::postMessage(this, MsgInitialise);
}

TFmPIDSup::~TFmPIDSup() = default;

// Finds a page by its widget, so the callers do not depend on the order in which the Build steps
// add the pages. A hidden page keeps its index.
int TFmPIDSup::tabIndex(QWidget *tab) const
{
    return PageControl1->indexOf(tab);
}

// The waiting form of the table read, used for the user's block choice; ReadListing has the
// asynchronous one. It needs m_access and writes straight into m_tables. `keep` lives until the
// return, so it covers the whole read.
int TFmPIDSup::ReadTables()
{
    // The tables are found through a refreshed directory: the session's access keeps the one
    // its other users identified.
    TGIIPlcAccess::KeptIdentification keep(m_gii);
    return m_access->ReadTables(m_tables);
}

// Creates the actions from one table and files them in Actions under their names. The other Build
// steps and the handlers find them by these strings, and a name missing from the map would give
// them a null pointer.
void TFmPIDSup::BuildActions()
{
    // One action: its object name, the id of its text and its shortcut, where an empty string
    // means none.
    struct Row {
        const char *name;
        int text;
        const char *shortcut;
    };
    const Row rows[] = {{"AcCopy", 60714, ""},     {"AcGPrint", 60715, ""},   {"AcClear", 60716, ""},
                        {"AcFreez", 60717, ""},    {"AcUnZoom", 60718, ""},   {"AcEnd", 60068, ""},
                        {"AcSetupImp", 60719, ""}, {"AcPrint", 60720, "Ctrl+P"}, {"AcApply", 60721, ""}};
    for (const Row &r : rows) {
        auto *a = new QAction(LoadText(r.text), this);
        a->setObjectName(QString::fromLatin1(r.name));
        if (*r.shortcut)
            a->setShortcut(QKeySequence(QString::fromLatin1(r.shortcut)));
        // Belonging to the window as well as to a menu lets the shortcut work wherever the focus
        // is in the window.
        addAction(a);
        Actions.insert(QString::fromLatin1(r.name), a);
    }
    // The check mark itself is the freeze flag: BlockRead looks at it before adding points to the
    // chart.
    Actions.value(QStringLiteral("AcFreez"))->setCheckable(true);
    // Apply stays grey until ConfigChanged reports an edit.
    Actions.value(QStringLiteral("AcApply"))->setEnabled(false);
    connect(Actions.value(QStringLiteral("AcCopy")), &QAction::triggered, this, &TFmPIDSup::AcCopyExecute);
    connect(Actions.value(QStringLiteral("AcGPrint")), &QAction::triggered, this, &TFmPIDSup::AcGPrintExecute);
    connect(Actions.value(QStringLiteral("AcPrint")), &QAction::triggered, this, &TFmPIDSup::AcGPrintExecute);
    connect(Actions.value(QStringLiteral("AcClear")), &QAction::triggered, this, &TFmPIDSup::AcClearExecute);
    connect(Actions.value(QStringLiteral("AcFreez")), &QAction::triggered, this, &TFmPIDSup::AcFreezExecute);
    connect(Actions.value(QStringLiteral("AcUnZoom")), &QAction::triggered, this, &TFmPIDSup::AcUnZoomExecute);
    connect(Actions.value(QStringLiteral("AcSetupImp")), &QAction::triggered, this, &TFmPIDSup::AcSetupImpExecute);
    connect(Actions.value(QStringLiteral("AcEnd")), &QAction::triggered, this, &QDialog::close);
    connect(Actions.value(QStringLiteral("AcApply")), &QAction::triggered, this, &TFmPIDSup::AcApplyExecute);
}

// Lays out the value panels and the three bars. The loop index serves as the place in Panels, the
// grid row and the "tag" property by which WriteBack tells the panels apart.
void TFmPIDSup::BuildPanel()
{
    TbPainel = new QWidget;
    TbPainel->setObjectName(QStringLiteral("TbPainel"));
    auto *h = new QHBoxLayout(TbPainel);
    auto *grid = new QGridLayout;
    const char *labels[7] = {"", "SP", "PV", "OV", "PG", "IT", "DT"};
    const QColor colours[7] = {Qt::green, kSp, QColor(Qt::cyan), kOv, Qt::green, Qt::green, Qt::green};
    for (int i = 0; i < 7; ++i) {
        auto *p = new TInfoPanel(TbPainel);
        p->setObjectName(QStringLiteral("Panel%1").arg(i));
        p->setProperty("tag", i);
        p->setStyleSheet(QStringLiteral("color: %1; background: black;").arg(colours[i].name()));
        QPalette pal = p->palette();
        pal.setColor(QPalette::WindowText, colours[i]);
        pal.setColor(QPalette::Window, Qt::black);
        p->setPalette(pal);
        p->setMinimumSize(i == PanelState ? 140 : 110, 26);
        // SP, PV and OV arrive as counts from 0 to 4095; the engineering limits they are shown in
        // come later, from ShowSelection. The gains are floats already and get no raw range here.
        if (i >= PanelSP && i <= PanelOV) {
            p->SetRawMin(0);
            p->SetRawMax(4095);
            p->SetPrecision(2);
        } else if (i >= PanelPG) {
            p->SetPrecision(3);
        } else {
            p->SetPrecision(0);
        }
        // PV and the state stay read-only, and WriteBack has no case for them. A panel made
        // editable here needs one there, or its edit is dropped.
        p->SetEditable(i == PanelSP || i == PanelOV || i >= PanelPG);
        if (p->isEditable())
            p->OnChange = [this](TInfoPanel *panel) { WriteBack(panel); };
        Panels[i] = p;
        grid->addWidget(new QLabel(QString::fromLatin1(labels[i]), TbPainel), i, 0);
        grid->addWidget(p, i, 1);
    }
    h->addLayout(grid);
    const QColor barColours[3] = {kSp, QColor(Qt::cyan), kOv};
    // The bars are fed raw counts in BlockRead, so their maximum stays 4095 whatever scale the
    // block has.
    for (int i = 0; i < 3; ++i) {
        auto *b = new TBargraph(TbPainel);
        b->setObjectName(QStringLiteral("Bar%1").arg(i));
        b->SetBackColor(Qt::black);
        b->SetBarColor(barColours[i]);
        b->SetMaxValue(4095);
        b->setFixedWidth(25);
        b->setMinimumHeight(240);
        Bars[i] = b;
        h->addWidget(b);
    }
    PageControl1->addTab(TbPainel, LoadText(60722));
}

// Builds the settings page. An edit here just enables Apply; the values take effect when
// AcApplyExecute reads the fields back.
void TFmPIDSup::BuildConfiguration()
{
    TbConf = new QWidget;
    TbConf->setObjectName(QStringLiteral("TbConf"));
    auto *form = new QFormLayout(TbConf);
    CbPID = new QComboBox(TbConf);
    CbPID->setObjectName(QStringLiteral("CbPID"));
    CbPID->setEditable(true);
    // An item's position is the block's index in the tables. Without NoInsert, Enter on an edited
    // tag would add an item that stands for no block.
    CbPID->setInsertPolicy(QComboBox::NoInsert);
    // The filter sees the key presses of the tag field before the field does, which is how Enter
    // comes to rename the block.
    CbPID->lineEdit()->installEventFilter(this);
    // activated comes from the user's choice and not from setCurrentIndex, so ShowTables can
    // select a block without starting a second selection through CbPIDClick.
    connect(CbPID, &QComboBox::activated, this, [this] { CbPIDClick(); });
    form->addRow(LoadText(60723), CbPID);
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(TbConf);
        e->setObjectName(QString::fromLatin1(name));
        // textEdited is sent for typing but not for setText, so ShowSelection can fill the fields
        // without each one enabling Apply.
        connect(e, &QLineEdit::textEdited, this, &TFmPIDSup::ConfigChanged);
        return e;
    };
    EdAqTime = edit("EdAqTime");
    auto *aq = new QHBoxLayout;
    aq->addWidget(EdAqTime);
    aq->addWidget(new QLabel(QStringLiteral("ms"), TbConf));
    form->addRow(LoadText(60724), aq);
    EdSPMin = edit("EdSPMin");
    EdSPMax = edit("EdSPMax");
    EdSPUn = edit("EdSPUn");
    EdOVMin = edit("EdOVMin");
    EdOVMax = edit("EdOVMax");
    EdOVUn = edit("EdOVUn");
    form->addRow(LoadText(60725), EdSPMin);
    form->addRow(LoadText(60726), EdSPMax);
    form->addRow(LoadText(60727), EdSPUn);
    form->addRow(LoadText(60728), EdOVMin);
    form->addRow(LoadText(60729), EdOVMax);
    form->addRow(LoadText(60730), EdOVUn);
    auto *rg = new QGroupBox(LoadText(60731), TbConf);
    rg->setObjectName(QStringLiteral("RgTime"));
    auto *rgl = new QHBoxLayout(rg);
    RgTimeSeconds = new QRadioButton(LoadText(60732), rg);
    RgTimeMinutes = new QRadioButton(LoadText(60733), rg);
    RgTimeSeconds->setChecked(true);
    rgl->addWidget(RgTimeSeconds);
    rgl->addWidget(RgTimeMinutes);
    connect(RgTimeSeconds, &QRadioButton::clicked, this, &TFmPIDSup::ConfigChanged);
    connect(RgTimeMinutes, &QRadioButton::clicked, this, &TFmPIDSup::ConfigChanged);
    form->addRow(rg);
    auto *apply = new QPushButton(TbConf);
    apply->setObjectName(QStringLiteral("BtApply"));
    QAction *a = Actions.value(QStringLiteral("AcApply"));
    apply->setText(a->text());
    apply->setEnabled(false);
    // The button is not tied to the action by Qt, so its enabled state is copied each time the
    // action changes; a click goes the other way and triggers the action.
    connect(a, &QAction::changed, apply, [apply, a] { apply->setEnabled(a->isEnabled()); });
    connect(apply, &QPushButton::clicked, a, &QAction::trigger);
    form->addRow(apply);
    PageControl1->addTab(TbConf, LoadText(60734));
}

// Builds the page of block internals. Labels and check boxes are stored under the names that
// ShowStructure looks up, so a name changed here must change there too.
void TFmPIDSup::BuildStructure()
{
    TbEstrut = new QWidget;
    TbEstrut->setObjectName(QStringLiteral("TbEstrut"));
    auto *grid = new QGridLayout(TbEstrut);
    // `labels` and `captions` run in parallel, 14 entries each: an entry added to one needs its
    // partner at the same place in the other.
    const char *labels[] = {"SomErro", "Erro", "Ka", "Kb", "Kc", "PV_1", "PV_2", "PV_3", "OVIni", "OVMin", "OVMax", "SP", "PV", "OV"};
    const QString captions[] = {QStringLiteral("SErr"), LoadText(60736), QStringLiteral("KA"), QStringLiteral("KB"),
                                QStringLiteral("KC"), QStringLiteral("PV - 1 [UC]"), QStringLiteral("PV - 2 [UC]"),
                                QStringLiteral("PV - 3 [UC]"), LoadText(60737), LoadText(60738), LoadText(60739),
                                QStringLiteral("SP"), QStringLiteral("PV"), QStringLiteral("OV")};
    int row = 0;
    for (size_t i = 0; i < std::size(labels); ++i, ++row) {
        auto *l = new QLabel(TbEstrut);
        l->setObjectName(QString::fromLatin1(labels[i]));
        StructLabels.insert(QString::fromLatin1(labels[i]), l);
        grid->addWidget(new QLabel(captions[i], TbEstrut), row, 0);
        grid->addWidget(l, row, 1);
    }
    const char *modeBits[] = {"CbMOper", "CbCtInv", "CbOvComp", "CbNoBump", "RbAutoTra"};
    const char *modeText[] = {"Automatic", "Inverted Ctrl.", "OV Complem.", "No Bumpless", "Auto Transition"};
    const char *stateBits[] = {"RbGP", "RbTI", "RbTD", "RbPI", "RbTDZ", "RbPVI", "RbOVS", "RbERR"};
    const int stateText[] = {60740, 60741, 60742, 60743, 60744, 60745, 60746, 60747};
    for (int i = 0; i < 5; ++i) {
        auto *c = new QCheckBox(QString::fromLatin1(modeText[i]), TbEstrut);
        c->setObjectName(QString::fromLatin1(modeBits[i]));
        // The box shows a bit of the controller and must not be toggled by hand. Shutting out
        // mouse and focus does this without the greyed look of a disabled box.
        c->setAttribute(Qt::WA_TransparentForMouseEvents);
        c->setFocusPolicy(Qt::NoFocus);
        StructBits.insert(c->objectName(), c);
        grid->addWidget(c, i, 2);
    }
    for (int i = 0; i < 8; ++i) {
        auto *c = new QCheckBox(LoadText(stateText[i]), TbEstrut);
        c->setObjectName(QString::fromLatin1(stateBits[i]));
        c->setAttribute(Qt::WA_TransparentForMouseEvents);
        c->setFocusPolicy(Qt::NoFocus);
        StructBits.insert(c->objectName(), c);
        // The state bits take rows 5 to 12, below the five mode boxes in rows 0 to 4.
        grid->addWidget(c, 5 + i, 2);
    }
    PageControl1->addTab(TbEstrut, LoadText(60735));
}

// Builds the trend chart with one time axis and two value axes: SP and PV share the left one, OV
// has the right one because its scale is set separately.
void TFmPIDSup::BuildChart()
{
    auto *chart = new QChart;
    chart->setBackgroundBrush(Qt::black);
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->legend()->setLabelColor(Qt::white);
    const char *names[3] = {"SP", "PV", "OV"};
    const QColor colours[3] = {kSp, kPv, kOv};
    for (int i = 0; i < 3; ++i) {
        Series[i] = new QLineSeries(chart);
        Series[i]->setName(QString::fromLatin1(names[i]));
        Series[i]->setColor(colours[i]);
        chart->addSeries(Series[i]);
    }
    m_axisX = new QValueAxis(chart);
    m_axisY = new QValueAxis(chart);
    m_axisY2 = new QValueAxis(chart);
    // Starting ranges that fit raw counts; ApplyAxes replaces them when a block's settings are
    // loaded.
    m_axisY->setRange(-50, 4150);
    m_axisY2->setRange(-50, 4150);
    m_axisX->setRange(0, 10);
    for (QValueAxis *a : {m_axisX, m_axisY, m_axisY2}) {
        a->setLabelsColor(Qt::white);
        a->setGridLineColor(QColor(60, 60, 60));
    }
    chart->addAxis(m_axisX, Qt::AlignBottom);
    chart->addAxis(m_axisY, Qt::AlignLeft);
    chart->addAxis(m_axisY2, Qt::AlignRight);
    // Attached last, because Qt links a series to an axis only when both already belong to the
    // chart.
    for (int i = 0; i < 3; ++i) {
        Series[i]->attachAxis(m_axisX);
        Series[i]->attachAxis(i == 2 ? m_axisY2 : m_axisY);
    }
    Chart1 = new QChartView(chart, this);
    Chart1->setObjectName(QStringLiteral("Chart1"));
    Chart1->setRenderHint(QPainter::Antialiasing);
    // Dragging a rectangle zooms into it; AcUnZoomExecute brings the full view back.
    Chart1->setRubberBand(QChartView::RectangleRubberBand);
    Chart1->setMinimumWidth(300);
}

// Affects the tab alone. BlockRead fills the page on each good answer, shown or hidden, so it is
// up to date when it appears.
void TFmPIDSup::ShowStructureTab(bool show)
{
    m_structureShown = show;
    PageControl1->setTabVisible(tabIndex(TbEstrut), show);
}

// Takes the message posted by the constructor and leaves other events, other private messages
// included, to QDialog.
bool TFmPIDSup::event(QEvent *event)
{
    if (platform::MessageEvent::isMessage(event)) {
        auto *m = static_cast<platform::MessageEvent *>(event);
        if (m->message() == MsgInitialise) {
            Initialise();
            return true;
        }
    }
    return QDialog::event(event);
}

void TFmPIDSup::ShowStatus(int status)
{
    // A line that went away names the port and its cause.
    StBar->showMessage(ControllerFailure::Text(m_port, m_station, status));
}

// Marks the numeric panels as holding, or not holding, the controller's present values. The bars
// are not touched and keep their last reading.
void TFmPIDSup::SetPanelsValid(bool valid)
{
    for (int i = PanelSP; i <= PanelDT; ++i)
        Panels[i]->SetValid(valid);
}

// First step after opening. The window may have been closed before the posted message arrives, and
// then nothing is started.
void TFmPIDSup::Initialise()
{
    if (m_closed)
        return;
    StBar->showMessage(LoadText(19987));
    // The poll runs from the opening whatever the first reads give: should they fail on
    // the line, its station check finds the controller back and the tables are read again.
    Timer1->start();
    // With a read in flight a second one is not begun; the flag leaves the listing to a later
    // tick.
    if (m_polling)
        m_relist = true;
    else
        ReadListing();
}

// Starts the read of the tables, in two passes when the generation is unknown: the first asks for
// it, then GenerationRead creates m_access and calls here again for the tables. With no port the
// access is created directly, with generation 0.
void TFmPIDSup::ReadListing()
{
    // Cleared before asking, so that a failure of this attempt can set it again.
    m_relist = false;
    // The answers may come after the window is gone. The guarded pointer turns null then, and the
    // callback does nothing.
    QPointer<TFmPIDSup> self(this);
    if (!m_access && m_port) {
        m_polling = true;
        const int posted = m_port->ReadDeviceGenerationAsync(m_station, [self](int status, int generation) {
            if (self)
                self->GenerationRead(status, generation);
        });
        // A request that could not be posted is handled as a failed answer, so that m_polling is
        // cleared and the cause shown in one place.
        if (posted != 0)
            GenerationRead(posted, 0);
        return;
    }
    if (!m_access)
        m_access = std::make_unique<Access>(m_port, m_plc, nullptr, 0, m_station);
    m_polling = true;
    const int posted = m_access->ReadTablesAsync([self](int status, const Tables &tables) {
        if (self)
            self->TablesRead(status, tables);
    });
    // A controller of no known generation has no tables.
    if (posted != 0)
        TablesRead(m_generation >= 1 && m_generation <= 4 ? posted : 0, Tables());
}

// Answer to the generation request. Success creates m_access, and as ReadListing tests that
// pointer the generation is not asked again afterwards.
void TFmPIDSup::GenerationRead(int r, int generation)
{
    // Cleared before any early return, here and in the other answer handlers: left set, it would
    // make each later tick believe that a read is still outstanding.
    m_polling = false;
    if (m_closed)
        return;
    if (r != 0) {
        // Asked again on the next tick the controller answers.
        m_relist = true;
        SetPanelsValid(false);
        ShowStatus(r);
        return;
    }
    m_generation = generation;
    // Generations 2 to 4 read through the session's access; for others m_gii is left as it was.
    if (m_generation >= 2 && m_generation <= 4)
        m_gii = m_sessionGii;
    m_access = std::make_unique<Access>(m_port, m_plc, m_gii, m_generation, m_station);
    ReadListing();
}

// Fills the block list and returns the index to select, or -1 when there is nothing to select, the
// cause then being in the status bar. After a failed read the list is built from the tables kept
// from before.
int TFmPIDSup::ShowTables(int r)
{
    CbPID->clear();
    // The count comes from the controller's tables, the tags from the supervision file, matched by
    // index.
    for (int i = 0; i < m_tables.count; ++i)
        CbPID->addItem(m_file.Settings(i).tag);
    if (r != 0) {
        // A failure on the line is retried once the controller answers; any other stands.
        if (!TMplComPort::StationUnreachable(r))
            Timer1->stop();
        SetPanelsValid(false);
        ShowStatus(r);
        return -1;
    }
    if (m_tables.count <= 0) {
        SetPanelsValid(false);
        PageControl1->setTabVisible(tabIndex(TbConf), false);
        ShowStatus(NoBlocks);
        return -1;
    }
    // The block remembered from the file, or the one selected before a re-initialisation.
    int sel = m_selected;
    // A remembered index that does not fit falls back to the first block: 5 on a controller with 3
    // blocks gives 0.
    if (sel < 0 || sel >= m_tables.count)
        sel = 0;
    CbPID->setCurrentIndex(sel);
    return sel;
}

// Last step of the opening chain, reached again each time the tables are re-read. The trend clock
// starts from zero here.
void TFmPIDSup::StartSupervision()
{
    PageControl1->setTabVisible(tabIndex(TbConf), true);
    m_trend.start();
    Timer1->start();
    StBar->showMessage(LoadText(19988));
}

// Drops the old block before the new one is known. With m_blockRead false WriteBack refuses edits,
// so a value typed now cannot go to the previous block's addresses.
void TFmPIDSup::BeginSelection(int index)
{
    m_sel = Access::Selected();
    m_blockRead = false;
    // Makes answers already on their way out of date: one requested under number 4 is ignored once
    // the number is 5.
    ++m_selection;
    // The values are the block's once its first read has answered.
    SetPanelsValid(false);
    setWindowTitle(CbPID->itemText(index));
    m_selected = index;
}

// Answer to the table read. Success goes on to select a block, and a line failure leaves m_relist
// set for a later tick. m_tables is replaced only on success.
void TFmPIDSup::TablesRead(int r, const Tables &tables)
{
    m_polling = false;
    // A block chosen meanwhile reads the tables and its selection itself.
    if (m_closed || m_choosing)
        return;
    if (r == 0)
        m_tables = tables;
    else if (TMplComPort::StationUnreachable(r))
        m_relist = true;
    const int sel = ShowTables(r);
    if (sel < 0)
        return;
    BeginSelection(sel);
    QPointer<TFmPIDSup> self(this);
    // Copied now, so that the callback compares the number valid at the request with the one valid
    // at the answer.
    const int selection = m_selection;
    m_polling = true;
    const int posted = m_access->SelectAsync(m_tables, sel, [self, selection, sel](int status, const Access::Selected &s) {
        if (self)
            self->SelectionRead(selection, sel, status, s);
    });
    if (posted != 0)
        SelectionRead(selection, sel, posted, Access::Selected());
}

// Answer to the automatic selection. A line failure is left to the poll; success and other
// failures go on through ShowSelection, which fills the page or shows the error.
void TFmPIDSup::SelectionRead(int selection, int index, int r, const Access::Selected &s)
{
    m_polling = false;
    // The user chose a block meanwhile: that choice stands.
    if (m_closed || selection != m_selection)
        return;
    if (r == 0) {
        m_sel = s;
    } else if (TMplComPort::StationUnreachable(r)) {
        // Asked again once the controller answers; said in the status bar as the poll
        // says its failures, with no box over the window.
        m_relist = true;
        SetPanelsValid(false);
        ShowStatus(r);
        return;
    }
    ShowSelection(index, r);
    StartSupervision();
}

// Selects the block the user picked, and is also how AcApplyExecute puts new settings into effect.
// Unlike the opening chain it waits for its answers in place, so the state has to be tested again
// after the wait.
void TFmPIDSup::CbPIDClick()
{
    const int index = CbPID->currentIndex();
    // Events are handled during the wait below, so this can be entered again; m_choosing turns the
    // second call away.
    if (index < 0 || !m_access || m_choosing || m_closed)
        return;
    BeginSelection(index);
    const int selection = m_selection;
    // The user's choice waits for each answer with the window free: its commands take
    // nothing meanwhile and the poll asks nothing of its own.
    QPointer<TFmPIDSup> self(this);
    m_choosing = true;
    SetCommandsEnabled(false);
    Access::Selected s;
    int r;
    {
        TMplComPort::AwaitScope wait(m_port);
        r = ReadTables();
        // A controller without a program has no blocks either, so both cases give the same
        // message.
        if (r == PidSupervision::NoProgram)
            r = NoBlocks;
        // The tables were just read again and may have shrunk: index 3 with 3 blocks left gives
        // NoBlocks. `self` is tested before the members, since the window may have been destroyed
        // during the read.
        if (r == 0 && self && index < m_tables.count)
            r = m_access->Select(m_tables, index, s);
        else if (r == 0)
            r = NoBlocks;
    }
    if (!self)
        return;
    // Both are undone before the test for a closed window or a newer selection, so an abandoned
    // choice leaves neither the poll held back nor the controls grey.
    m_choosing = false;
    SetCommandsEnabled(true);
    // Closed meanwhile, or the tables read again on the link's return chose for itself.
    if (m_closed || selection != m_selection)
        return;
    if (r == 0)
        m_sel = s;
    else if (TMplComPort::StationUnreachable(r))
        m_relist = true;
    ShowSelection(index, r);
}

// Covers the block list, the settings page and the numeric panels. The menu and tool-bar actions
// are not touched, so closing and printing remain possible during a wait.
void TFmPIDSup::SetCommandsEnabled(bool enabled)
{
    CbPID->setEnabled(enabled);
    TbConf->setEnabled(enabled);
    for (int i = PanelSP; i <= PanelDT; ++i)
        Panels[i]->setEnabled(enabled);
}

// On success loads the block's settings from the file into the fields, panels, axes and timer. On
// failure these keep what they had and a message is shown.
void TFmPIDSup::ShowSelection(int index, int r)
{
    if (r == 0) {
        m_settings = m_file.Settings(index);
        EdAqTime->setText(QString::number(m_settings.acquisitionMs));
        EdSPMin->setText(SupervisionFile::FloatText(m_settings.spMin));
        EdSPMax->setText(SupervisionFile::FloatText(m_settings.spMax));
        EdSPUn->setText(m_settings.spUnit);
        EdOVMin->setText(SupervisionFile::FloatText(m_settings.ovMin));
        EdOVMax->setText(SupervisionFile::FloatText(m_settings.ovMax));
        EdOVUn->setText(m_settings.ovUnit);
        (m_settings.minutes ? RgTimeMinutes : RgTimeSeconds)->setChecked(true);
        // The fields now match the file, so there is nothing to apply.
        Actions.value(QStringLiteral("AcApply"))->setEnabled(false);
        for (int i = PanelSP; i <= PanelOV; ++i) {
            const bool ov = i == PanelOV;
            const float lo = ov ? m_settings.ovMin : m_settings.spMin;
            const float hi = ov ? m_settings.ovMax : m_settings.spMax;
            // A panel takes a minimum only below its maximum: widen first, then set.
            Panels[i]->SetEngMin(-1e30f);
            Panels[i]->SetEngMax(hi);
            Panels[i]->SetEngMin(lo);
            Panels[i]->SetUnitText(ov ? m_settings.ovUnit : m_settings.spUnit);
        }
        ApplyAxes();
        // A shorter time from the file is raised to the minimum. An interval of 0 would make the
        // timer fire on each pass of the event loop.
        Timer1->setInterval(std::max(MinAcquisitionMs, m_settings.acquisitionMs));
    }
    if (r != 0)
        ControllerFailure::Show(m_port, m_station, r);
}

// Leaves 2.5 % of the span free at each end, so that a curve at its limit does not run along the
// frame: 0 to 100 gives an axis from -2.5 to 102.5.
void TFmPIDSup::ApplyAxes()
{
    const float sp = m_settings.spMax - m_settings.spMin;
    const float ov = m_settings.ovMax - m_settings.ovMin;
    m_axisY->setRange(m_settings.spMin - 0.025 * sp, m_settings.spMax + 0.025 * sp);
    m_axisY2->setRange(m_settings.ovMin - 0.025 * ov, m_settings.ovMax + 0.025 * ov);
}

// Shows the block as the controller holds it: the words as plain counts without scaling, the
// floats from their bits. `sp`, `pv` and `ov` come beside the block because they are not fields of
// it.
void TFmPIDSup::ShowStructure(const Block &b, uint16_t sp, uint16_t pv, uint16_t ov)
{
    StructLabels.value(QStringLiteral("SomErro"))->setText(floatText(b.errorSum, "%.2f"));
    StructLabels.value(QStringLiteral("Erro"))->setText(floatText(b.error, "%.4f"));
    StructLabels.value(QStringLiteral("Ka"))->setText(floatText(b.ka, "%.6f"));
    StructLabels.value(QStringLiteral("Kb"))->setText(floatText(b.kb, "%.4f"));
    StructLabels.value(QStringLiteral("Kc"))->setText(floatText(b.kc, "%.4f"));
    const std::pair<const char *, uint16_t> words[] = {{"PV_1", b.pv1}, {"PV_2", b.pv2}, {"PV_3", b.pv3},
                                                       {"OVIni", b.ovInitial}, {"OVMin", b.ovMin}, {"OVMax", b.ovMax},
                                                       {"SP", sp}, {"PV", pv}, {"OV", ov}};
    for (const auto &w : words)
        StructLabels.value(QString::fromLatin1(w.first))->setText(QString::number(w.second));
    const char *modeBits[] = {"CbMOper", "CbCtInv", "CbOvComp", "CbNoBump"};
    // The first four names stand for bits 0 to 3 in this order, while RbAutoTra is bit 7: a mode
    // of 0x81 checks CbMOper and RbAutoTra.
    for (int i = 0; i < 4; ++i)
        StructBits.value(QString::fromLatin1(modeBits[i]))->setChecked(b.mode & (1u << i));
    StructBits.value(QStringLiteral("RbAutoTra"))->setChecked(b.mode & 0x80);
    const char *stateBits[] = {"RbGP", "RbTI", "RbTD", "RbPI", "RbTDZ", "RbPVI", "RbOVS", "RbERR"};
    // The order of the names is the order of the bits: a state of 0x05 checks RbGP and RbTD.
    for (int i = 0; i < 8; ++i)
        StructBits.value(QString::fromLatin1(stateBits[i]))->setChecked(b.state & (1u << i));
}

// One step of the poll. The order of the tests matters: a read in flight comes first, then the
// station's state, then tables due to be read again, and the block is read when none of these
// applies.
void TFmPIDSup::Timer1Timer()
{
    if (!m_port)
        return;
    // One read (or station check) of the window's own at a time; a tick that finds it
    // still outstanding, or a block choice waiting, shows the values as not answered.
    if (m_polling || m_choosing) {
        SetPanelsValid(false);
        return;
    }
    QPointer<TFmPIDSup> self(this);
    if (m_port->GetStationState(m_station) != TMplComPort::StationOk) {
        // The selection is void until the tables have been read again; with block 0 WriteBack
        // refuses edits while the station does not answer.
        m_sel.block = 0;
        m_polling = true;
        const int r = m_port->CheckStationAsync(m_station, [self](int status) {
            if (self)
                self->StationChecked(status);
        });
        if (r != 0)
            StationChecked(r);
        return;
    }
    // A read that failed on the line while the controller has answered since (another
    // window's check): the tables are read again.
    if (m_relist) {
        StBar->showMessage(LoadText(19987));
        ReadListing();
        return;
    }
    // Nothing is selected, as after a listing that found no blocks.
    if (m_sel.block == 0)
        return;
    m_polling = true;
    // The answer for a block no longer selected is dropped.
    const int selection = m_selection;
    const int r = m_access->ReadBlockAsync(m_sel, [self, selection](int status, const Block &b, uint16_t sp,
                                                                    uint16_t pv, uint16_t ov) {
        if (self)
            self->BlockRead(selection, status, b, sp, pv, ov);
    });
    if (r != 0)
        BlockRead(selection, r, Block(), 0, 0, 0);
}

// Answer to the poll's station check. A failure arranges no retry here, because the next tick
// looks at the station's state again.
void TFmPIDSup::StationChecked(int r)
{
    m_polling = false;
    if (m_closed || m_choosing)
        return;
    if (r != 0) {
        SetPanelsValid(false);
        ShowStatus(r);
        return;
    }
    // The controller answers again: its generation (still unknown when the window opened
    // on a silent line), the tables and the selected block are read again, each answer
    // an event.
    StBar->showMessage(LoadText(19987));
    ReadListing();
}

// Answer to the poll's block read: spreads one reading over the internals page, bars, panels and
// chart, and keeps the block for WriteBack.
void TFmPIDSup::BlockRead(int selection, int r, const Block &b, uint16_t sp, uint16_t pv, uint16_t ov)
{
    m_polling = false;
    if (m_closed || selection != m_selection || m_sel.block == 0)
        return;
    if (r != 0) {
        // The values shown are no longer the controller's: "?" and the cause. A line that
        // failed has the tables read again once the controller answers, whichever window's
        // request finds it back first (the link supervision checks it meanwhile).
        if (TMplComPort::StationUnreachable(r))
            m_relist = true;
        SetPanelsValid(false);
        ShowStatus(r);
        return;
    }
    SetPanelsValid(true);
    // WriteBack takes the SP and OV addresses from this copy, and m_blockRead tells it that the
    // copy belongs to the selected block.
    m_block = b;
    m_blockRead = true;
    ShowStructure(b, sp, pv, ov);
    Bars[0]->SetValue(sp);
    Bars[1]->SetValue(pv);
    Bars[2]->SetValue(ov);
    Panels[PanelSP]->SetRawValue(sp);
    Panels[PanelPV]->SetRawValue(pv);
    Panels[PanelOV]->SetRawValue(ov);
    const uint32_t gains[3] = {b.pg, b.it, b.dt};
    for (int i = 0; i < 3; ++i) {
        // The gains are tested as bits first, so a pattern that is no finite number is shown as
        // text and never set as a panel's value.
        if (IsFiniteFloat(gains[i]))
            Panels[PanelPG + i]->SetRawValue(FloatOf(gains[i]));
        else
            Panels[PanelPG + i]->ShowText(QStringLiteral("NAN ?"));
    }
    Panels[PanelState]->ShowText(LoadText(StateTextId(b)));
    // Freezing holds the chart alone; panels, bars and the internals page go on following the
    // controller.
    if (!Actions.value(QStringLiteral("AcFreez"))->isChecked()) {
        const double t = TrendTime(m_trend.elapsed(), m_settings.minutes);
        // The points are the panels' engineering values, so this has to follow the SetRawValue
        // calls above. PanelSP, PanelPV and PanelOV must be consecutive, in the order of Series.
        for (int i = 0; i < 3; ++i)
            Series[i]->append(t, Panels[PanelSP + i]->engValue());
        // The axis starts at 0 and is at least 10 long, then grows in whole units: a time of 3.2
        // gives 10, a time of 12.3 gives 13.
        m_axisX->setRange(0, std::max(10.0, std::ceil(t)));
    }
    StBar->showMessage(LoadText(19988));
}

// Sends a value edited in a panel to the controller. It needs a block that has been read at least
// once, because the SP and OV addresses come from that reading.
void TFmPIDSup::WriteBack(TInfoPanel *panel)
{
    if (m_sel.block == 0 || !m_blockRead || !m_port)
        return;
    const int tag = panel->property("tag").toInt();
    std::function<int(Access::WriteDone)> write;
    // Taken before the wait and copied into the request, so that a poll answer arriving meanwhile
    // cannot change what is written.
    const float raw = panel->rawValue();
    switch (tag) {
    // SP and OV are written as words through RawWord, the gains as floats at the places found by
    // the selection.
    case PanelSP: write = [this, raw](Access::WriteDone d) { return m_access->WriteWordAsync(m_block.spAddress, RawWord(raw), d); }; break;
    case PanelOV: write = [this, raw](Access::WriteDone d) { return m_access->WriteWordAsync(m_block.ovAddress, RawWord(raw), d); }; break;
    case PanelPG: write = [this, raw](Access::WriteDone d) { return m_access->WriteFloatAsync(m_sel.pg, raw, d); }; break;
    case PanelIT: write = [this, raw](Access::WriteDone d) { return m_access->WriteFloatAsync(m_sel.it, raw, d); }; break;
    case PanelDT: write = [this, raw](Access::WriteDone d) { return m_access->WriteFloatAsync(m_sel.dt, raw, d); }; break;
    default: return;
    }
    // The write waits without holding the window; the panels take no edit meanwhile, and
    // a window closed during the wait is left alone.
    QPointer<TFmPIDSup> self(this);
    for (int i = PanelSP; i <= PanelDT; ++i)
        Panels[i]->setEnabled(false);
    // Events are handled during the wait, so `self` has to be tested before a member is used
    // again.
    const int r = m_port->Await(write);
    if (!self)
        return;
    for (int i = PanelSP; i <= PanelDT; ++i)
        Panels[i]->setEnabled(true);
    // A write that did not reach the controller is not passed over in silence.
    if (r != 0)
        ShowStatus(r);
}

void TFmPIDSup::ConfigChanged()
{
    Actions.value(QStringLiteral("AcApply"))->setEnabled(true);
}

// Checks the fields, stores them for the selected block and selects the block anew. A field that
// does not parse ends it with a message and changes nothing.
void TFmPIDSup::AcApplyExecute()
{
    // Works on a copy: a failed parse leaves m_settings as it was, and what the page does not show
    // is carried over.
    BlockSettings s = m_settings;
    const int r = ParseSettings(EdAqTime->text(), EdSPMin->text(), EdSPMax->text(), EdOVMin->text(), EdOVMax->text(), s);
    if (r != 0) {
        ShowMessageId(r);
        return;
    }
    s.spUnit = EdSPUn->text();
    s.ovUnit = EdOVUn->text();
    s.minutes = RgTimeMinutes->isChecked();
    if (m_selected >= 0)
        s.tag = CbPID->itemText(m_selected);
    if (m_file.hasPath() && m_selected >= 0) {
        m_file.SetSettings(m_selected, s);
        // A failed save is reported but does not stop the new settings, which m_file already
        // holds, from being used below.
        if (m_file.Save() != 0)
            StBar->showMessage(statusText(-1));
    }
    m_changed = true;
    Actions.value(QStringLiteral("AcApply"))->setEnabled(false);
    // Selecting the same block again makes ShowSelection read the stored settings back and set
    // scales, axes and timer from them.
    CbPIDClick();
}

void TFmPIDSup::AcFreezExecute()
{
    if (!Actions.value(QStringLiteral("AcFreez"))->isChecked())
        m_trend.start();
}

// Empties the three curves, hidden ones included, and restarts the trend clock, so that new points
// begin at the left edge.
void TFmPIDSup::AcClearExecute()
{
    for (QLineSeries *s : Series)
        s->clear();
    m_trend.start();
}

// Prints the chart view as it stands, zoom included, stretched over the page area. The black
// background is swapped for white during printing.
void TFmPIDSup::PrintChart(QPrinter &printer)
{
    // Set before the painter opens the printer, so that it holds for the first page.
    printer.setPageOrientation(QPageLayout::Landscape);
    QChart *chart = Chart1->chart();
    chart->setBackgroundBrush(Qt::white);
    QPainter painter(&printer);
    if (painter.isActive()) {
        const QRect page = painter.viewport();
        Chart1->render(&painter, page, Chart1->viewport()->rect());
    }
    painter.end();
    // Outside the test for an active painter, so the screen gets its black background back even if
    // the printer could not be opened.
    chart->setBackgroundBrush(Qt::black);
}

// Created at the first call and owned by the window. The set-up and print dialogs work on this one
// object, so what is chosen in one is still set in the other.
QPrinter *TFmPIDSup::Printer()
{
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setPageOrientation(QPageLayout::Landscape);
    }
    return m_printer.get();
}

void TFmPIDSup::AcGPrintExecute()
{
    // The printer, paper and margins of the printer set-up.
    QPrintDialog dialog(Printer(), this);
    dialog.setObjectName(QStringLiteral("PrintChartDialog"));
    if (dialog.exec() == QDialog::Accepted)
        PrintChart(*Printer());
}

void TFmPIDSup::AcCopyExecute()
{
    // Copies the view as seen on screen, with its black background, current zoom and hidden
    // series.
    QApplication::clipboard()->setPixmap(Chart1->grab());
}

void TFmPIDSup::AcUnZoomExecute()
{
    Chart1->chart()->zoomReset();
}

void TFmPIDSup::AcSetupImpExecute()
{
    QPageSetupDialog dialog(Printer(), this);
    dialog.setObjectName(QStringLiteral("PrinterSetupDialog"));
    dialog.exec();
}

// Shows or hides one curve. The button has already toggled when this runs, so isChecked() is the
// state the user asks for.
void TFmPIDSup::TbSeriesClick(int series)
{
    QToolButton *b = TbSeries[series];
    if (!b->isChecked()) {
        // Counts the curves still shown: with PV alone visible, a click on PV finds 1 and the
        // button is pressed in again.
        int visible = 0;
        for (QLineSeries *s : Series)
            visible += s->isVisible() ? 1 : 0;
        if (visible <= 1 && Series[series]->isVisible()) {
            b->setChecked(true); // the last visible series stays
            return;
        }
    }
    Series[series]->setVisible(b->isChecked());
}

// QDialog's closing paths end here, the window's close button and AcEnd included. The position and
// block are saved for the next opening.
void TFmPIDSup::done(int result)
{
    // Set first, so that answers still on their way and a block choice still waiting find the
    // window closed and do nothing.
    m_closed = true;
    Timer1->stop();
    if (m_file.hasPath()) {
        WindowPlace p;
        p.rect = geometry();
        p.block = m_selected;
        if (m_hasPlace && p.rect != m_place.rect)
            m_changed = true;
        m_file.SetPlace(p);
        m_file.Save();
    }
    QDialog::done(result);
}

// Watches the tag field of the block list. A key press enables Apply, and Enter renames the
// selected block and applies the page.
bool TFmPIDSup::eventFilter(QObject *watched, QEvent *event)
{
    if (CbPID && watched == CbPID->lineEdit() && event->type() == QEvent::KeyPress) {
        const auto *ke = static_cast<QKeyEvent *>(event);
        ConfigChanged();
        if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) && m_selected >= 0) {
            const QString tag = CbPID->currentText();
            // AcApplyExecute takes the tag from the item and not from the field, so the item has
            // to be renamed first.
            CbPID->setItemText(m_selected, tag);
            AcApplyExecute();
            // Consumed here, as Enter passed on could also press the dialog's default button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
