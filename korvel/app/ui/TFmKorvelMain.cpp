#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/app/ui/MainWindowExtensions.h"

#include "korvel/project/AppContext.h"
#include "korvel/project/AppPreferences.h"
#include "korvel/app/ControllerHooks.h"
#include "korvel/app/ControllerCommands.h"
#include "korvel/app/LiveControllerOps.h"
#include "korvel/project/MmiModelSpecs.h"
#include "korvel/project/PreferencesFile.h"
#include "korvel/project/TAppProgram.h"
#include "support/TFNameList.h"
#include "korvel/app/PanelEditorLaunch.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/project/TPlcDb.h"
#include "korvel/app/ui/MainWindowActions.h"
#include "korvel/app/TCtrlCom.h"
#include "comm/DeviceModelCatalogue.h"
#include "comm/TMplComPort.h"
#include "comm/TScpThread.h"
#include "comm/TVelmScpPort.h"
#include "platform/FilePaths.h"
#include "platform/MessageChannel.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"
#include "support/ui/Controls.h"
#include "support/ui/ModelPicture.h"
#include "support/ui/TAboutPanel.h"
#include "support/ui/THtmlHelp.h"
#include "support/ui/TTrafficLight.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <climits>

namespace {

constexpr int kClientWidth = 660;
constexpr int kFullClientHeight = 375;

// Messages of the main window.
enum : int {
    MsgAsyncReply = 49555,
    MsgCreatePort = 49602,
    MsgFreePort = 49603,
    MsgPortReady = 49604,
    MsgPortClosed = 49605,
    MsgPortState = 49582,
    MsgConnectionState = 49583,
    MsgOpenPath = 51252,
    MsgOpenPathItem = 51162,
    MsgEditor = 51254,
    MsgDebugger = 51255,
    MsgTerminal = 51256,
    MsgStatus = 51257,
    MsgSave = 51260,
    MsgProbe = 51261,
    MsgPartMask = 51262,
    MsgShowText = 51263,
    MsgClipboardProject = 51326,
};

// A text of the table with its "%s" replaced by `arg`.
QString textWith(int id, const QString &arg)
{
    QString text = LoadText(id);
    const int at = text.indexOf(QLatin1String("%s"));
    if (at >= 0)
        text.replace(at, 2, arg);
    return text;
}

QString lang(const char *text)
{
    return SelectLanguageText(QString::fromUtf8(text));
}

QColor windowsColour(uint32_t bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

QString dateTimeText(double dayCount)
{
    if (dayCount == 0)
        return {};
    const QDateTime when = AppConfigStruct::fromDayCount(dayCount);
    return when.isValid() ? QLocale().toString(when, QLocale::ShortFormat) : QString();
}

void fillColumn(QTableWidget *grid, int column, const QStringList &texts)
{
    for (int row = 0; row < grid->rowCount(); ++row) {
        QTableWidgetItem *item = grid->item(row, column);
        if (!item) {
            item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsEnabled);
            grid->setItem(row, column, item);
        }
        item->setText(texts.value(row));
    }
}

QTableWidget *makeGrid(QWidget *parent, const char *name, int rows)
{
    auto *grid = new QTableWidget(rows, 2, parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(QFontMetrics(grid->font()).height() + 4);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setFocusPolicy(Qt::NoFocus);
    grid->setShowGrid(true);
    return grid;
}

QLabel *makeStatic(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setMargin(2);
    return l;
}

} // namespace

namespace {
QString &channelName()
{
    static QString name = QStringLiteral("korvel-main");
    return name;
}
} // namespace

QString TFmKorvelMain::ChannelName()
{
    return channelName();
}

void TFmKorvelMain::SetChannelName(const QString &name)
{
    channelName() = name;
}

TFmKorvelMain::TFmKorvelMain(QWidget *parent)
    : QMainWindow(parent)
    , m_env(GetGlobEnv())
{
    setObjectName(QStringLiteral("TFmKorvelMain"));
    setProperty("helpContext", 40000);
    setWindowTitle(LoadText(29966));
    setWindowIcon(ModelPicture::ProgramIcon());
    BuildActions();
    ConnectProjectActions();
    BuildPanels();
    BuildFooter();
    TimerApp = new QTimer(this);
    TimerApp->setObjectName(QStringLiteral("TimerApp"));
    TimerApp->setInterval(4000);
    connect(TimerApp, &QTimer::timeout, this, &TFmKorvelMain::TimerAppTimer);
    InitFields();
    InitControllerCommands();
    TranslateMainWindow();
    MainWindowExtensions::Apply(*this);
}

TFmKorvelMain::~TFmKorvelMain()
{
    if (m_startupStatus == 0)
        CloseProjectAndGlobals();
    if (m_startupStatus == 0 && !m_env->SettingsFile.isEmpty())
        WriteSettingsFile(m_env->SettingsFile, m_settings);
    m_recent.reset();
    // A window destroyed without closing still frees its port objects.
    FreeCommPort();
}

void TFmKorvelMain::InitFields()
{
    m_slideIndex = 0;
    m_slideShown = false;
    m_slidePicture.clear();
    m_commEnabled = true;
    GetMainWindowState() = MainWindowState();
    m_preferencesModified = false;
    if (QMenu *m = menu(QStringLiteral("mnPanelSup")))
        m->menuAction()->setVisible(true);
}

void TFmKorvelMain::BuildActions()
{
    QMenuBar *bar = menuBar();
    for (const MainWindowMenuRow &m : MainWindowMenuTable()) {
        QMenu *menu = bar->addMenu(lang(m.caption));
        menu->setObjectName(QString::fromLatin1(m.name));
        m_menus.insert(menu->objectName(), menu);
    }
    QMenu *opMode = new QMenu(lang("Modo de &Operação||&Operating mode"), this);
    opMode->setObjectName(QStringLiteral("mnOperMode"));
    m_menus.insert(opMode->objectName(), opMode);

    const QString notYet = LoadText(NotAvailableTextId);
    QString lastMenu;
    for (const MainWindowActionRow &row : MainWindowActionTable()) {
        auto *a = new QAction(lang(row.caption), this);
        a->setObjectName(QString::fromLatin1(row.name));
        a->setProperty("helpContext", row.helpContext);
        a->setProperty("available", row.available);
        if (*row.shortcut)
            a->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
        if (!row.available) {
            a->setEnabled(false);
            a->setToolTip(notYet);
            a->setStatusTip(notYet);
        }
        m_actions.insert(a->objectName(), a);
        QMenu *target = m_menus.value(QString::fromLatin1(row.menu));
        if (target) {
            if (!lastMenu.isEmpty() && lastMenu == QString::fromLatin1(row.menu)
                && (a->objectName() == QLatin1String("AcPjProp") || a->objectName() == QLatin1String("AcPreview")
                    || a->objectName() == QLatin1String("AcCtrRun") || a->objectName() == QLatin1String("AcLoaderMode")
                    || a->objectName() == QLatin1String("AcNVProcess") || a->objectName() == QLatin1String("AcLadder")
                    || a->objectName() == QLatin1String("acShowDISupPanel")))
                target->addSeparator();
            if (a->objectName() == QLatin1String("AcEnd")) {
                QAction *sep = target->addSeparator();
                sep->setObjectName(QStringLiteral("RecentSeparator"));
                QAction *end = target->addSeparator();
                end->setObjectName(QStringLiteral("EndSeparator"));
            }
            target->addAction(a);
            if (a->objectName() == QLatin1String("AcWDT"))
                target->addMenu(opMode);
        }
        lastMenu = QString::fromLatin1(row.menu);
    }
    // Save follows the modified-state masks, which start empty: nothing to save yet.
    action(QStringLiteral("AcSave"))->setEnabled(false);
    for (int i = 0; i < 4; ++i) {
        auto *item = new QAction(this);
        item->setVisible(false);
        connect(item, &QAction::triggered, this, [this, i] {
            if (m_recent)
                m_recent->OnRecentFileClick(i, this);
        });
        m_menus.value(QStringLiteral("MNProj"))->insertAction(m_menus.value(QStringLiteral("MNProj"))->findChild<QAction *>(QStringLiteral("EndSeparator")), item);
        m_recentItems << item;
    }

    QMenu *view = m_menus.value(QStringLiteral("MNView"));
    view->addSeparator();
    struct Mode { const char *name; const char *caption; int mode; int help; };
    for (const Mode &m : {Mode{"MNFullScr", "Tela &completa||&Full window", 1, 40200},
                          Mode{"MNStsScr", "Tela de &status||&Status window", 2, 40220},
                          Mode{"MNButScr", "Somente &botões||&Buttons only", 4, 40210}}) {
        auto *a = view->addAction(lang(m.caption));
        a->setObjectName(QString::fromLatin1(m.name));
        a->setCheckable(true);
        a->setProperty("helpContext", m.help);
        m_actions.insert(a->objectName(), a);
        const int mode = m.mode;
        connect(a, &QAction::triggered, this, [this, mode] { SetScreenMode(mode); });
    }

    for (const char *n : {"AcLadder", "AcDebug", "AcCtrRun", "AcCtrPause", "AcDevelMode", "AcAppMode"})
        m_actions.value(QString::fromLatin1(n))->setCheckable(true);

    connect(action(QStringLiteral("AcEnd")), &QAction::triggered, this, &TFmKorvelMain::AcEndExecute);
    connect(action(QStringLiteral("AcInfo")), &QAction::triggered, this, &TFmKorvelMain::AcInfoExecute);
    connect(action(QStringLiteral("AcVELMWeb")), &QAction::triggered, this, &TFmKorvelMain::AcVELMWebExecute);
    connect(action(QStringLiteral("AcMail")), &QAction::triggered, this, &TFmKorvelMain::AcMailExecute);
    connect(action(QStringLiteral("AcHelp")), &QAction::triggered, this, &TFmKorvelMain::AcHelpExecute);

    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setIconSize(QSize(20, 20));
    QStyle *st = style();
    const std::pair<const char *, QStyle::StandardPixmap> tools[] = {
        {"AcNew", QStyle::SP_FileIcon},         {"AcOpen", QStyle::SP_DialogOpenButton},
        {"AcSave", QStyle::SP_DialogSaveButton}, {"AcLadder", QStyle::SP_FileDialogDetailedView},
        {"AcLoad", QStyle::SP_ArrowDown},        {"AcDebug", QStyle::SP_FileDialogContentsView},
        {"AcCfgCom", QStyle::SP_DriveNetIcon},   {"AcHelp", QStyle::SP_DialogHelpButton},
    };
    for (const auto &[name, pixmap] : tools) {
        QAction *a = action(QString::fromLatin1(name));
        a->setIcon(st->standardIcon(pixmap));
        ToolBar1->addAction(a);
        if (QLatin1String(name) == QLatin1String("AcSave") || QLatin1String(name) == QLatin1String("AcDebug"))
            ToolBar1->addSeparator();
    }
}

void TFmKorvelMain::BuildPanels()
{
    auto *central = new QWidget(this);
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    PnCt = new QFrame(central);
    PnCt->setObjectName(QStringLiteral("PnCt"));
    auto *ctLayout = new QHBoxLayout(PnCt);
    ctLayout->setContentsMargins(2, 2, 2, 2);
    ctLayout->setSpacing(2);

    // Controller panel.
    PnCtrl = new QFrame(PnCt);
    PnCtrl->setObjectName(QStringLiteral("PnCtrl"));
    PnCtrl->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PnCtrl->setFixedWidth(325);
    auto *cl = new QGridLayout(PnCtrl);
    cl->setContentsMargins(3, 3, 3, 3);
    cl->setVerticalSpacing(3);
    HcCtrl = new QLabel(PnCtrl);
    HcCtrl->setObjectName(QStringLiteral("HcCtrl"));
    HcCtrl->setFrameStyle(QFrame::Panel | QFrame::Raised);
    HcCtrl->setMargin(2);
    StCtrFirm = makeStatic(PnCtrl, "StCtrFirm");
    LbProg = new QLabel(lang("Programa:||Program:"), PnCtrl);
    LbProg->setObjectName(QStringLiteral("LbProg"));
    StCtrProg = makeStatic(PnCtrl, "StCtrProg");
    for (QLabel *l : {StCtrFirm, StCtrProg})
        l->setStyleSheet(QStringLiteral("QLabel { background: black; color: lime; }"));
    LbNoCtrl = new QLabel(lang("Conecte o cabo de comunicação ao controlador...||"
                               "Connect the communication cable to the controller..."),
                          PnCtrl);
    LbNoCtrl->setObjectName(QStringLiteral("LbNoCtrl"));
    LbNoCtrl->setWordWrap(true);

    TbCtrl = new QToolBar(PnCtrl);
    TbCtrl->setObjectName(QStringLiteral("TbCtrl"));
    TbCtrl->setIconSize(QSize(16, 16));
    auto toolButton = [this](const char *name, const char *actionName) {
        auto *b = new QToolButton(TbCtrl);
        b->setObjectName(QString::fromLatin1(name));
        b->setDefaultAction(action(QString::fromLatin1(actionName)));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setCheckable(true);
        return b;
    };
    TbRun = toolButton("TbRun", "AcCtrRun");
    TbPaus = toolButton("TbPaus", "AcCtrPause");
    PnLeds = new QFrame(TbCtrl);
    PnLeds->setObjectName(QStringLiteral("PnLeds"));
    PnLeds->setFixedSize(67, 27);
    CtrlLight = new TTrafficLight(PnLeds);
    CtrlLight->setObjectName(QStringLiteral("CtrlLight"));
    CtrlLight->move(8, 4);
    TbApplic = toolButton("TbApplic", "AcAppMode");
    TbDevelop = toolButton("TbDevelop", "AcDevelMode");
    TbCtrl->addWidget(TbRun);
    TbCtrl->addWidget(TbPaus);
    TbCtrl->addSeparator()->setObjectName(QStringLiteral("TbSep1"));
    TbCtrl->addWidget(PnLeds);
    TbCtrl->addSeparator()->setObjectName(QStringLiteral("TbSep2"));
    TbCtrl->addWidget(TbApplic);
    TbCtrl->addWidget(TbDevelop);

    SbDetail = new QToolButton(PnCtrl);
    SbDetail->setObjectName(QStringLiteral("SbDetail"));
    SbDetail->setText(lang("Detalhes||Details"));
    SbDetail->setCheckable(true);
    SbDetail->setAutoRaise(true);
    connect(SbDetail, &QToolButton::toggled, this, [this](bool down) {
        SgDetail->setVisible(down);
        ImCtrl->setVisible(!down);
        if (down)
            platform::postMessage(this, MsgStatus, 3);
    });
    SgDetail = makeGrid(PnCtrl, "SgDetail", 14);
    SgDetail->hide();
    ImCtrl = new QLabel(PnCtrl);
    ImCtrl->setObjectName(QStringLiteral("ImCtrl"));
    ImCtrl->setAlignment(Qt::AlignCenter);
    ImCtrl->setMinimumHeight(120);

    cl->addWidget(HcCtrl, 0, 0, 1, 2);
    cl->addWidget(StCtrFirm, 1, 0, 1, 2);
    cl->addWidget(LbProg, 2, 0);
    cl->addWidget(StCtrProg, 2, 1);
    cl->addWidget(LbNoCtrl, 3, 0, 1, 2);
    cl->addWidget(TbCtrl, 4, 0, 1, 2);
    cl->addWidget(SbDetail, 5, 0, 1, 2, Qt::AlignLeft);
    cl->addWidget(SgDetail, 6, 0, 1, 2);
    cl->addWidget(ImCtrl, 7, 0, 1, 2);
    cl->setRowStretch(6, 1);
    cl->setRowStretch(7, 1);
    cl->setColumnStretch(1, 1);

    // Project panel.
    PnImag = new QFrame(PnCt);
    PnImag->setObjectName(QStringLiteral("PnImag"));
    PnImag->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto *pl = new QVBoxLayout(PnImag);
    pl->setContentsMargins(3, 3, 3, 3);
    pl->setSpacing(2);
    m_prjHeaderModel = new QStandardItemModel(0, 3, this);
    m_prjHeaderModel->setHorizontalHeaderLabels(
        {QString(), lang("Projeto||Project"), QString()});
    HcPrj = new QHeaderView(Qt::Horizontal, PnImag);
    HcPrj->setObjectName(QStringLiteral("HcPrj"));
    HcPrj->setModel(m_prjHeaderModel);
    // Sections 90, the rest, 90; the user cannot resize them.
    HcPrj->setMinimumSectionSize(0);
    HcPrj->setSectionResizeMode(QHeaderView::Fixed);
    HcPrj->setSectionResizeMode(1, QHeaderView::Stretch);
    HcPrj->resizeSection(0, 90);
    HcPrj->resizeSection(2, 90);
    HcPrj->setFixedHeight(QFontMetrics(font()).height() + 8);
    SgPjt = makeGrid(PnImag, "SgPjt", 12);
    ImArdun = new QLabel(PnImag);
    ImArdun->setObjectName(QStringLiteral("ImArdun"));
    ImArdun->setAlignment(Qt::AlignCenter);
    pl->addWidget(HcPrj);
    pl->addWidget(SgPjt, 1);
    pl->addWidget(ImArdun, 1);
    HcPrj->hide();
    SgPjt->hide();

    ctLayout->addWidget(PnCtrl);
    ctLayout->addWidget(PnImag, 1);

    // Station field.
    PnId = new QFrame(central);
    PnId->setObjectName(QStringLiteral("PnId"));
    auto *il = new QHBoxLayout(PnId);
    il->setContentsMargins(4, 1, 4, 1);
    LbId = new QLabel(lang("Endereço:||Address:"), PnId);
    LbId->setObjectName(QStringLiteral("LbId"));
    StId = new QLineEdit(PnId);
    StId->setObjectName(QStringLiteral("StId"));
    StId->setReadOnly(true);
    StId->setFixedWidth(70);
    il->addWidget(LbId);
    il->addWidget(StId);
    il->addStretch(1);

    sbInfoPanel = new TStatusBar(central);
    sbInfoPanel->setObjectName(QStringLiteral("sbInfoPanel"));
    sbInfoPanel->setPanelCount(4);
    sbInfoPanel->setSizeGripEnabled(false);

    outer->addWidget(PnCt, 1);
    outer->addWidget(PnId);
    outer->addWidget(sbInfoPanel);
    setCentralWidget(central);

    FillDetailCaptions();
    FillProjectCaptions();
}

void TFmKorvelMain::BuildFooter()
{
    SbFooter = new TStatusBar(this);
    SbFooter->setObjectName(QStringLiteral("SbFooter"));
    SbFooter->setPanelCount(4);
    SbFooter->setFixedHeight(24);
    SbFooter->setSizeGripEnabled(false);
    centralWidget()->layout()->addWidget(SbFooter);
    auto *lights = new QWidget(SbFooter);
    auto *ll = new QHBoxLayout(lights);
    ll->setContentsMargins(0, 0, 4, 0);
    ll->setSpacing(6);
    PortLight = new TTrafficLight(lights);
    PortLight->setObjectName(QStringLiteral("PortLight"));
    PortLight->setToolTip(LoadText(40122));
    ConnLight = new TTrafficLight(lights);
    ConnLight->setObjectName(QStringLiteral("ConnLight"));
    ConnLight->setToolTip(LoadText(40123));
    ll->addWidget(PortLight);
    ll->addWidget(ConnLight);
    SbFooter->addPermanentWidget(lights);
    SbFooter->setPanelText(1, LoadText(29958));
    const int v = AppConfigStruct::ProgramVersion;
    SbFooter->setPanelText(2, QString::asprintf(qPrintable(LoadText(40480)), v / 1000, (v % 1000) / 100, v % 100, ' '));
}

void TFmKorvelMain::FillDetailCaptions()
{
    QStringList captions;
    for (int id : {40126, 40127, 40128, 40130, 40131, 40132, 40133, 40134, 40135, 40136, 40137, 40138, 40700, 40705})
        captions << LoadText(id);
    fillColumn(SgDetail, 0, captions);
    SgDetail->setColumnWidth(0, 150);
}

void TFmKorvelMain::FillProjectCaptions()
{
    QStringList captions;
    for (int id = 40139; id <= 40150; ++id)
        captions << LoadText(id);
    fillColumn(SgPjt, 0, captions);
    SgPjt->setColumnWidth(0, 130);
}

int TFmKorvelMain::FormCreate(const QStringList &arguments)
{
    m_arguments = arguments;
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_env->SetProgramFolder(platform::FilePaths::programDir());
    // The window title is the only title: an application display name would be appended
    // to every window's title by the platform.
    setWindowTitle(LoadText(29966));
    const QString icon = platform::FilePaths::findNoCase(platform::FilePaths::programDir(), QStringLiteral("KORVEL.ICO"));
    if (!icon.isEmpty())
        setWindowIcon(QIcon(icon));

    const QString programDir = platform::FilePaths::programDir();
    m_help = new THtmlHelp(this, programDir + QStringLiteral("/APPHELP.HTD"), programDir + QStringLiteral("/help/index.htm"));
    if (m_help->Status() != 0)
        ShowMessageId(m_help->Status());

    m_env->SettingsFile = ChooseSettingsFile(arguments.value(0));
    m_startupStatus = ReadSettingsFile(m_env->SettingsFile, m_settings);
    if (m_startupStatus != 0) {
        ShowMessageId(m_startupStatus);
        EndProgram();
        return m_startupStatus;
    }
    BuildRecentMenu();
    SetupMainWindow();
    platform::postMessage(this, MsgCreatePort);
    if (!m_channel) {
        // Another program may only send the converter's answer; nothing else it sends
        // reaches the window.
        m_channel = new platform::MessageChannel(nullptr, this);
        connect(m_channel, &platform::MessageChannel::messageReceived, this,
                [this](int message, qint64, qint64, const QByteArray &payload) {
                    if (message == MsgClipboardProject)
                        platform::postMessage(this, MsgClipboardProject, 0, 0, QVariant(payload));
                });
        m_channel->listen(ChannelName());
    }
    return 0;
}

void TFmKorvelMain::BuildRecentMenu()
{
    m_recent = std::make_unique<TFNameList>(m_env->SettingsFile, 4);
    m_recent->OnChanged = [this] { RefreshRecentMenu(); };
    RefreshRecentMenu();
}

void TFmKorvelMain::RefreshRecentMenu()
{
    for (int i = 0; i < m_recentItems.size(); ++i) {
        const QString name = m_recent ? m_recent->GetDisplayName(i) : QString();
        const QString shown = fontMetrics().elidedText(name, Qt::ElideMiddle, 360);
        m_recentItems[i]->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
        m_recentItems[i]->setVisible(m_recent && !m_recent->Entry(i).isEmpty());
    }
}

void TFmKorvelMain::SetupMainWindow()
{
    for (const char *n : {"AcPageSetup", "AcPreview", "AcPrintCfg", "AcPrint"})
        action(QString::fromLatin1(n))->setEnabled(false);

    const int mode = int(GetAppPreferences().Colours[PcScrMode] & 7);
    SetScreenMode(mode == 2 || mode == 4 ? mode : 1);

    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect placed = MainWindowStatus::KeepOnScreen(
            QRect(m_settings.Left, m_settings.Top, width(), height()), screen->availableGeometry());
        move(placed.topLeft());
    }


    action(QStringLiteral("AcMail"))->setText(m_env->ContactText.isEmpty() ? m_env->EMail : m_env->ContactText);
    action(QStringLiteral("AcVELMWeb"))->setText(m_env->WebSite);
    action(QStringLiteral("AcMail"))->setVisible(!m_env->EMail.isEmpty());
    action(QStringLiteral("AcVELMWeb"))->setVisible(!m_env->WebSite.isEmpty());

    m_env->WorkDir = TGlobEnv::DataFolder() + QStringLiteral("WorkFolder/");
    if (!QDir(m_env->WorkDir).exists() && !QDir().mkdir(m_env->WorkDir))
        ShowMessageNamingFile(30080, m_env->WorkDir);

    if (!m_env->PlcDb) {
        m_env->PlcDb = new TPlcDb();
        if (m_env->PlcDb->Status() != 0) {
            ShowMessageId(m_env->PlcDb->Status());
            EndProgram();
        }
    }
    LoadMmiModelSpecs();

    if (!m_env->ProjectsDir.isEmpty() && !QDir(m_env->ProjectsDir).exists()) {
        if (QDir().mkpath(m_env->ProjectsDir))
            ShowMessageString(textWith(40151, m_env->ProjectsDir));
    }
    ApplyPanelColours();

    // The panel editor lives in a sibling folder of the program's, or beside it.
    m_env->PanelEditorPath = PanelEditorLaunch::FindEditor(platform::FilePaths::programDir());
    ImArdun->setPixmap(ModelPicture::Product(LoadText(29966), QSize(280, 190), devicePixelRatioF()));
    ImCtrl->setPixmap(QPixmap());
    RefreshStatus(4);
    ShowProjectInfo();
}

void TFmKorvelMain::EndProgram()
{
    m_startupFailed = true;
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

int TFmKorvelMain::CreateCommPort()
{
    if (m_portCreated || m_sessionStarted)
        return 0;
    int status = 0;
    if (PortFactory) {
        status = PortFactory();
        m_portCreated = true;
    } else {
        EnsureProgram();
        TGlobEnv *env = m_env;
        ScpPortHooks hooks;
        hooks.settingsFile = [env] { return env->ScpConfigFile; };
        hooks.autoReopen = m_env->AutoReopenPort != 0;
        hooks.busy = [] { return GetMainWindowState().BusyCount > 0; };
        hooks.editorOrDebuggerActive = [] {
            const AppContext &ctx = GetAppContext();
            return ctx.LadderEditorWindow != nullptr || ctx.DebuggerWindow != nullptr;
        };
        hooks.identified = [this] { return m_ctrlCom && m_ctrlCom->Identified; };
        hooks.messageTarget = this;
        m_session.Create(this, m_env->ScpConfigFile, hooks);
        m_comPort = m_session.Port();
        m_scpPort = m_session.Supervisor();
        AttachControllerHooks(*m_env, *m_program, &m_session);
        connect(m_comPort, &TMplComPort::OnPortState, this,
                [this](TMplComPort *port, int state) { OnPortStateChange(state, port->LastError()); });
        connect(m_comPort, &TMplComPort::OnStationState, this, [this](TMplComPort *, int station, int state) {
            if (m_scpPort && station == m_scpPort->Station())
                OnConnectionState(state, station);
        });
        connect(m_comPort, &TMplComPort::OnPortNotReady, this, [this](TMplComPort *) { OnPortDisconnected(); });
        m_scpPort->SetStation(m_env->Station);
        m_ctrlCom = std::make_unique<TCtrlCom>(m_session, m_env);
        m_ctrlCom->PostMain = [this](int message, int wParam) { platform::postMessage(this, message, wParam); };
        if (m_env->AutoOpenPort)
            m_scpPort->SetPortOpen(true);
        m_scpPort->SetPolling(true);
        m_portCreated = true;
    }
    m_sessionStarted = true;
    StartSession(status);
    return status;
}

int TFmKorvelMain::FreeCommPort()
{
    if (!m_portCreated)
        return 0;
    FreeCtrlCom();
    if (m_scpPort) {
        m_scpPort->SetPolling(false);
        m_scpPort->SetAutoConnect(false);
        if (m_program)
            AttachControllerHooks(*m_env, *m_program, nullptr);
    }
    if (m_comPort) {
        m_comPort->disconnect(this);
        m_comPort->Close();
    }
    // What a PortFactory attached stays its own.
    if (m_scpPort || m_comPort)
        m_session.Release();
    m_scpPort = nullptr;
    m_comPort = nullptr;
    m_portCreated = false;
    return 0;
}

void TFmKorvelMain::FreeCtrlCom()
{
    m_ctrlCom.reset();
}

void TFmKorvelMain::OnPortDisconnected()
{
    if (m_ctrlCom)
        m_ctrlCom->Identified = false;
    m_env->Generation = 0;
    platform::postMessage(this, MsgStatus, 4);
}

void TFmKorvelMain::IdentifyController()
{
    if (m_ctrlCom && m_scpPort && m_scpPort->IsLinked()) {
        if (m_env->Generation <= 0)
            m_env->Generation = m_ctrlCom->Identify() == 0 ? m_ctrlCom->Generation() : 0;
        else
            m_ctrlCom->Identify();
    }
    platform::postMessage(this, MsgStatus, 3);
}

void TFmKorvelMain::GatherLinkFacts(MainWindowStatus::ActionFacts &f)
{
    if (LinkFacts) {
        LinkFacts(f);
        return;
    }
    f.supervisorExists = m_scpPort != nullptr;
    f.portComponentExists = m_comPort != nullptr;
    f.hasControllerObject = m_ctrlCom != nullptr;
    if (m_comPort) {
        f.portReady = m_comPort->PortState() == TMplComPort::PortReady;
        f.modemLink = m_comPort->PortState() == TMplComPort::PortNoLink;
    }
    f.linked = m_scpPort && m_scpPort->Linked() && m_ctrlCom && m_ctrlCom->Identified;
    if (m_ctrlCom) {
        int type = 251;
        if (m_ctrlCom->FirmwareType(type) == 0)
            f.firmwareType = type;
        f.plcFirmwareKind = IsPlcFirmwareKind(f.firmwareType);
        f.programLoaded = m_ctrlCom->IsProgramLoaded() != 0;
        int n = 0;
        m_ctrlCom->UserNvramSize(n);
        f.userNvramSize = n;
    }
}

TAppProgram *TFmKorvelMain::Program() const
{
    return m_program.get();
}

void TFmKorvelMain::EnsureProgram()
{
    if (!m_program) {
        m_program = std::make_unique<TAppProgram>(m_env);
        m_program->SetNotifyReceiver(this);
        m_program->SetMessageFunction([](int id) { return ShowMessageId(id); });
        InstallProjectHooks();
        GetAppContext().Program = m_program.get();
    }
}

void TFmKorvelMain::StartSession(int)
{
    EnsureProgram();
    QCoreApplication::processEvents();

    // Work files left by an interrupted run.
    const QString workDescriptor =
        platform::FilePaths::findNoCase(m_env->WorkDir, QStringLiteral("KORVEL_WP.PJW"));
    if (!workDescriptor.isEmpty() && !m_env->LastProject.isEmpty()) {
        QString question = LoadText(40114);
        StripMessageKind(question);
        for (const QString &part : {LoadText(29966), QFileInfo(m_env->LastProject).fileName()}) {
            const int at = question.indexOf(QLatin1String("%s"));
            if (at >= 0)
                question.replace(at, 2, part);
        }
        question.prepend(QStringLiteral("YN2:"));
        if (ShowMessageString(question) == MrYes) {
            const int rc = m_program->RecoverWorkProject(m_env->LastProject);
            if (rc != 0)
                ShowMessageId(rc);
        }
    }

    const QString arg = m_arguments.value(0);
    if (!arg.isEmpty()) {
        const QFileInfo info(arg);
        const QString ext = info.suffix().toUpper();
        if (!info.exists())
            ShowMessageString(textWith(40115, arg));
        else if (ext == QLatin1String("PJW") || ext == QLatin1String("PJT"))
            m_env->LastProject = info.absoluteFilePath();
    }

    if (!m_env->LastProject.isEmpty()) {
        if (OpenProjectFile(m_env->LastProject) != 0) {
            m_env->LastProject.clear();
            ShowMessageId(30404);
        }
    }
    platform::postMessage(this, MsgProbe);
    TimerApp->start();
    ShowCommSummary();
}

void TFmKorvelMain::RefreshStatus(int code, qint64)
{
    switch (code) {
    case 1:
    case 2: {
        const bool open = m_program && m_program->IsProjectOpen();
        HcPrj->setVisible(open);
        SgPjt->setVisible(open);
        ImArdun->setVisible(!open);
        UpdateActionStates();
        platform::postMessage(this, MsgStatus, 7);
        break;
    }
    case 3:
    case 4:
    case 6:
        ShowControllerStatus();
        UpdateActionStates();
        break;
    case 5:
        ShowControllerStatus();
        UpdateActionStates();
        ShowProjectInfo();
        break;
    case 7:
        ShowProjectInfo();
        break;
    case 8:
        ApplyPanelColours();
        break;
    case 9:
        platform::postMessage(this, MsgStatus, 6);
        break;
    default:
        break;
    }
}

void TFmKorvelMain::UpdateActionStates()
{
    MainWindowStatus::ActionFacts f;
    f.open = m_program && m_program->IsProjectOpen();
    f.hasController = m_program && m_program->HasController();
    f.named = m_program && !m_program->IsUnnamed();
    f.generation = m_env->Generation;
    f.firstGenFirmwareWindow = FirstGenFirmwareWindow;
    f.profileNamed = !m_env->ProfileFile.isEmpty();
    f.panelEditorKnown = !m_env->PanelEditorPath.isEmpty();
    f.printerAvailable = m_printerAvailable;
    const AppContext &ctx = GetAppContext();
    f.editorOpen = ctx.LadderEditorWindow != nullptr;
    f.debuggerOpen = ctx.DebuggerWindow != nullptr;
    if (m_program && f.open) {
        const int type = m_program->Mmi().modelType;
        f.terminalTypeExportable = type == 1 || type == 2;
        const TControllerSpec *spec =
            m_env->PlcDb ? m_env->PlcDb->FindControllerByModel(m_program->Descriptor().ctrl.modelCode) : nullptr;
        f.integratedTerminalAbsent = !spec || spec->IntegratedMmi == -1;
    }
    GatherLinkFacts(f);
    f.linked = f.linked && m_commEnabled;
    StId->setText(MainWindowStatus::StationText(f.supervisorExists, m_scpPort ? m_scpPort->Station() : m_env->Station));

    for (const MainWindowStatus::ActionState &s : MainWindowStatus::ComputeActionStates(f)) {
        if (QAction *a = action(s.name)) {
            const bool available = a->property("available").toBool();
            if (s.setEnabled)
                a->setEnabled(s.enabled && available);
            if (s.setVisible)
                a->setVisible(s.visible);
            if (s.setChecked)
                a->setChecked(s.checked);
        } else if (QMenu *m = menu(s.name)) {
            if (s.setEnabled)
                m->menuAction()->setEnabled(s.enabled);
            if (s.setVisible)
                m->menuAction()->setVisible(s.visible);
        }
    }
    QMenu *op = menu(QStringLiteral("mnOperMode"));
    op->menuAction()->setVisible(action(QStringLiteral("AcDevelMode"))->isVisible()
                                 || action(QStringLiteral("AcAppMode"))->isVisible());
}

void TFmKorvelMain::SetCommEnabled(bool enabled)
{
    m_commEnabled = enabled;
    platform::postMessage(this, MsgStatus, 4);
}

void TFmKorvelMain::ApplyControllerActions(const MainWindowStatus::ControllerFacts &facts)
{
    for (const MainWindowStatus::ActionState &s : MainWindowStatus::ControllerActionStates(facts)) {
        QAction *a = action(s.name);
        if (s.setEnabled)
            a->setEnabled(s.enabled);
        if (s.setVisible)
            a->setVisible(s.visible);
        if (s.setChecked)
            a->setChecked(s.checked);
    }
}

void TFmKorvelMain::ShowControllerLamp(const MainWindowStatus::ControllerLamp &lamp)
{
    static const LIGHT_TYPES kColours[] = {st1Cinza, st3Verde, st3Amarelo, st3Vermelho};
    CtrlLight->SetTrafficLight(kColours[lamp.colour]);
    if (lamp.tipTextId != 0)
        CtrlLight->setToolTip(LoadText(lamp.tipTextId));
}

void TFmKorvelMain::ShowControllerStatus()
{
    MainWindowStatus::ActionFacts f;
    GatherLinkFacts(f);
    const bool linked = f.linked && m_commEnabled;
    if (!linked) {
        HcCtrl->setText(LoadText(40158));
        LbNoCtrl->show();
        TbCtrl->hide();
        SbDetail->setChecked(false);
        SbDetail->setEnabled(false);
        ImCtrl->show();
        if (m_slidePicture.isEmpty()) {
            ModelPicture::ModelFacts generic;
            generic.slotCount = 2;
            ImCtrl->setPixmap(ModelPicture::Controller(generic, QSize(200, 130), devicePixelRatioF()));
        }
        SgDetail->hide();
        StCtrProg->hide();
        LbProg->hide();
        ApplyControllerActions(MainWindowStatus::ControllerFacts{});
        StCtrFirm->setText(LoadText(40159));
        sbInfoPanel->setPanelText(0, LoadText(40160));
        ShowControllerLamp(MainWindowStatus::ControllerLampState(MainWindowStatus::ControllerFacts{}));
    } else if (m_ctrlCom) {
        TCtrlCom &com = *m_ctrlCom;
        const int station = m_scpPort ? m_scpPort->Station() : m_env->Station;
        const bool program = com.IsProgramLoaded() != 0;
        com.ReadStatus();
        StCtrFirm->setText(com.DeviceModelText());
        StCtrProg->show();
        LbProg->show();
        StCtrProg->setText(com.ProgramText(0));
        HcCtrl->setText(LoadText(40154));
        SbDetail->setEnabled(true);
        if (SbDetail->isChecked())
            fillColumn(SgDetail, 1, ControllerDetailTexts(com, station));
        MainWindowStatus::ControllerFacts facts;
        facts.linked = true;
        facts.programLoaded = program;
        facts.running = program && com.IsRunning() != 0;
        facts.firstGeneration = com.Generation() == 1;
        facts.developMode = facts.firstGeneration && com.IsDevelopMode() != 0;
        ApplyControllerActions(facts);
        ShowControllerLamp(MainWindowStatus::ControllerLampState(facts));
        // The mode buttons follow the mode actions; widgets of a tool bar show and hide
        // through their tool-bar actions.
        const bool modes = action(QStringLiteral("AcDevelMode"))->isVisible();
        for (QAction *a : TbCtrl->actions()) {
            QWidget *w = TbCtrl->widgetForAction(a);
            if (w == TbApplic || w == TbDevelop)
                a->setVisible(modes);
        }
        LbNoCtrl->hide();
        TbCtrl->show();

        const QString firmwareType = com.FirmwareTypeText(); // the texts share one buffer
        sbInfoPanel->setPanelText(0, QStringLiteral("%1 [ %2 ]").arg(firmwareType, com.FirmwareVersionText()));
        int model = 0;
        if (com.ModelNumber(model) == 0 && model > 0) {
            m_slidePicture = m_env->ProgramFolder() + WithSeparator(m_env->ImagesDir)
                             + QStringLiteral("CT%1.JPG").arg(model);
            const QString found = platform::FilePaths::findNoCase(QFileInfo(m_slidePicture).path(),
                                                                  QFileInfo(m_slidePicture).fileName());
            const QPixmap file = found.isEmpty() ? QPixmap() : QPixmap(found);
            if (!file.isNull()) {
                ImCtrl->setPixmap(file.scaled(QSize(200, 130), Qt::KeepAspectRatio, Qt::SmoothTransformation));
            } else {
                // No picture delivered for the model: it is drawn from its facts.
                ModelPicture::ModelFacts facts;
                facts.name = com.DeviceModelText();
                facts.modelNumber = model;
                if (m_env->PlcDb) {
                    if (const TControllerSpec *spec = m_env->PlcDb->FindControllerByModel(model))
                        facts.slotCount = spec->MaxSlots;
                }
                ImCtrl->setPixmap(ModelPicture::Controller(facts, QSize(200, 130), devicePixelRatioF()));
            }
            update();
        }
    }
    menu(QStringLiteral("mnOperMode"))
        ->menuAction()
        ->setVisible(action(QStringLiteral("AcDevelMode"))->isVisible() || action(QStringLiteral("AcAppMode"))->isVisible());
    if (QObject *debugger = GetAppContext().DebuggerWindow)
        platform::postMessage(debugger, 51289);
}

void TFmKorvelMain::ShowCommSummary()
{
    const MainWindowStatus::CommSummary s = MainWindowStatus::ReadCommSummary(m_env->ScpConfigFile, m_env->Station);
    sbInfoPanel->setPanelText(1, s.kind);
    sbInfoPanel->setPanelText(2, s.address);
    sbInfoPanel->setPanelText(3, s.protocol);
}

void TFmKorvelMain::ShowProjectInfo()
{
    const QString product = LoadText(29966);
    if (!m_program || !m_program->IsProjectOpen()) {
        setWindowTitle(product);
        fillColumn(SgPjt, 1, {});
        return;
    }
    const AppConfigStruct &d = m_program->Descriptor();
    const QString path = QDir::toNativeSeparators(m_program->GetProjectDir() + m_program->GetProjectName());
    setWindowTitle(QStringLiteral("%1 - %2").arg(product, fontMetrics().elidedText(path, Qt::ElideMiddle,
                                                                                  std::max(80, width() - 200))));
    int integrated = INT_MIN;
    if (m_env->PlcDb)
        if (const TControllerSpec *spec = m_env->PlcDb->FindControllerByModel(d.ctrl.modelCode))
            integrated = spec->IntegratedMmi;
    const MmiConfigStruct &mmi = m_program->Mmi();
    const QStringList values = {
        d.nameText(),
        m_program->GetControllerName(),
        MainWindowStatus::TerminalText(mmi.modelNameText(), mmi.modelId != 0, integrated),
        QString::asprintf("%d.%03d", d.version, d.revision),
        d.descriptionText(),
        d.responsibleText(),
        d.companyText(),
        MainWindowStatus::CreatorText(d.createdWith),
        dateTimeText(d.created),
        dateTimeText(d.lastLoad),
        MainWindowStatus::RunningProgramText(),
        dateTimeText(d.lastChange),
    };
    fillColumn(SgPjt, 1, values);
    RefreshHeaderImages();
}

void TFmKorvelMain::ApplyPanelColours()
{
    const AppPreferences &p = GetAppPreferences();
    const QColor back = windowsColour(p.Colours[PcMaBack]);
    const QColor line = windowsColour(p.Colours[PcMaLine]);
    const QString sheet = QStringLiteral("background: %1; color: %2;").arg(back.name(), line.name());
    for (QWidget *w : {static_cast<QWidget *>(SgPjt), static_cast<QWidget *>(SgDetail)})
        w->setStyleSheet(QStringLiteral("QTableWidget { %1 gridline-color: %2; }").arg(sheet, line.name()));
    for (QLabel *l : {StCtrProg, StCtrFirm})
        l->setStyleSheet(QStringLiteral("QLabel { %1 }").arg(sheet));
}

void TFmKorvelMain::SetScreenMode(int mode)
{
    if (mode != 1 && mode != 2 && mode != 4)
        return;
    m_screenMode = mode;
    AppPreferences &prefs = GetAppPreferences();
    prefs.Colours[PcScrMode] = (prefs.Colours[PcScrMode] & ~7u) | uint32_t(mode);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    PnCt->setVisible(mode != 4);
    PnId->setVisible(mode != 4);
    SgPjt->setVerticalScrollBarPolicy(mode == 2 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    action(QStringLiteral("MNFullScr"))->setChecked(mode == 1);
    action(QStringLiteral("MNStsScr"))->setChecked(mode == 2);
    action(QStringLiteral("MNButScr"))->setChecked(mode == 4);
    centralWidget()->layout()->activate();
    int height = 0;
    if (mode == 1) {
        height = std::max(kFullClientHeight, sizeHint().height());
    } else if (mode == 2) {
        height = menuBar()->sizeHint().height() + ToolBar1->sizeHint().height() + PnCt->minimumSizeHint().height()
                 + PnId->sizeHint().height() + sbInfoPanel->sizeHint().height() + SbFooter->height();
    } else {
        height = menuBar()->sizeHint().height() + ToolBar1->sizeHint().height() + sbInfoPanel->sizeHint().height()
                 + SbFooter->height();
    }
    const QSize size(kClientWidth, height);
    resize(size);
    setFixedSize(size);
    FormResize();
}

bool TFmKorvelMain::HasProjectChanges() const
{
    const MainWindowState &s = GetMainWindowState();
    return s.UnflushedMask != 0 || s.UnsavedMask != 0;
}

void TFmKorvelMain::OnPortStateChange(int state, int lastError)
{
    struct Row { int light; int hint; };
    static const Row rows[] = {{st1Cinza, 40122}, {st1Amarelo, 40116}, {st1Vermelho, 0}, {st1Azul, 40117}, {st1Verde, 40118}};
    if (state >= 0 && state <= 4) {
        PortLight->SetTrafficLight(rows[state].light);
        QString hint = LoadText(state == 2 ? lastError : rows[state].hint);
        StripMessageKind(hint);
        PortLight->setToolTip(hint);
        if (state == 2 && lastError == 19214)
            ShowMessageId(19200);
    }
    platform::postMessage(this, MsgStatus, 5);
}

void TFmKorvelMain::OnConnectionState(int kind, qint64)
{
    // A new connection state asks for a new identification; a station that answers is
    // asked for its generation first.
    if (m_ctrlCom)
        m_ctrlCom->Identified = false;
    if (m_comPort && m_scpPort) {
        m_env->Generation = 0;
        if (kind == TMplComPort::StationOk) {
            PlcIdentStruct ident;
            if (m_comPort->ReadDeviceGeneration(m_scpPort->Station(), ident) == 0)
                m_env->Generation = ident.generation;
            platform::postMessage(this, MsgProbe);
        }
    }
    struct Row { int light; int hint; };
    static const Row rows[] = {{st1Cinza, 40123}, {st1Amarelo, 40119}, {st1Vermelho, 40120}, {st1Verde, 40121}};
    if (kind >= 0 && kind <= 3) {
        ConnLight->SetTrafficLight(rows[kind].light);
        ConnLight->setToolTip(LoadText(rows[kind].hint));
    }
    platform::postMessage(this, MsgStatus, kind == 3 ? 3 : 4);
}

void TFmKorvelMain::TimerAppTimer()
{
    MainWindowStatus::ActionFacts f;
    GatherLinkFacts(f);
    if (!m_commEnabled || !f.supervisorExists || f.linked)
        return;
    const auto &slides = m_env->SlidePictures;
    SelectSlidePicture(m_slideIndex);
    ++m_slideIndex;
    if (m_slideIndex >= int(slides.size()) || slides[m_slideIndex].isEmpty())
        m_slideIndex = 0;
}

void TFmKorvelMain::RefreshHeaderImages()
{
    QStyle *st = style();
    m_prjHeaderModel->setHeaderData(2, Qt::Horizontal,
                                    action(QStringLiteral("AcSave"))->isEnabled()
                                        ? st->standardIcon(QStyle::SP_DialogSaveButton)
                                        : QIcon(),
                                    Qt::DecorationRole);
    m_prjHeaderModel->setHeaderData(0, Qt::Horizontal,
                                    IsCodeCurrent() ? st->standardIcon(QStyle::SP_DialogApplyButton)
                                                    : st->standardIcon(QStyle::SP_MessageBoxWarning),
                                    Qt::DecorationRole);
}

void TFmKorvelMain::HandlePartMask(uint32_t wParam, qint64 lParam)
{
    const MainWindowStatus::PartMaskEffect e = MainWindowStatus::ApplyPartMask(GetMainWindowState(), wParam);
    if (e.codeCurrent >= 0)
        SetCodeCurrent(e.codeCurrent == 1);
    if (e.preferencesModified)
        m_preferencesModified = true;
    QAction *save = action(QStringLiteral("AcSave"));
    save->setEnabled(e.saveEnabled && save->property("available").toBool());
    RefreshHeaderImages();
    const AppContext &ctx = GetAppContext();
    for (QObject *w : {ctx.LadderEditorWindow, ctx.DebuggerWindow, ctx.TerminalDisplayWindow})
        if (w)
            platform::postMessage(w, MsgPartMask, wParam, lParam);
}

void TFmKorvelMain::OpenClipboardProject(const QByteArray &payload)
{
    // Only the answer of a converter this window started is taken, once.
    if (!m_converterPending)
        return;
    m_converterPending = false;
    // The converter sends the path with its message; the clipboard is the fallback.
    QString text = QString::fromUtf8(payload);
    if (text.isEmpty()) {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        if (!data || !data->hasText())
            return;
        text = data->text();
    }
    // A longer text is refused whole: cut, it could name another file.
    const QString path = text.trimmed();
    if (path.isEmpty() || path.size() > 511)
        return;
    const QFileInfo info(path);
    if (!info.isFile() || info.suffix().compare(QLatin1String("PJW"), Qt::CaseInsensitive) != 0)
        return;
    const int rc = OpenProjectFile(info.absoluteFilePath());
    if (rc != 0)
        ShowProjectStatus(rc);
}

bool TFmKorvelMain::event(QEvent *e)
{
    if (!platform::MessageEvent::isMessage(e))
        return QMainWindow::event(e);
    auto *m = static_cast<platform::MessageEvent *>(e);
    const int message = m->message();
    switch (message) {
    case MsgCreatePort: {
        const int rc = CreateCommPort();
        if (rc != 0)
            ShowMessageId(rc);
        return true;
    }
    case MsgFreePort: {
        const int rc = FreeCommPort();
        if (rc != 0)
            ShowMessageId(rc);
        if (m_closePending)
            close();
        return true;
    }
    case MsgConnectionState:
        OnConnectionState(int(m->wParam()), m->lParam());
        break;
    case TScpThread::MsgRequestDone:
        if (m_comPort)
            m_comPort->HandleAsyncReply(reinterpret_cast<TScpDataPack *>(m->lParam()));
        return true;
    case TScpThread::MsgModemState:
        if (ModemStateHook)
            ModemStateHook(int(m->lParam()));
        break;
    case MsgProbe:
        IdentifyController();
        return true;
    case MsgOpenPath: {
        const int rc = OpenProjectFile(m->data().toString());
        if (rc != 0)
            ShowProjectStatus(rc);
        return true;
    }
    default:
        break;
    }
    HandleAppMessage(message, m->wParam(), m->lParam(), m->data());
    return true;
}

bool TFmKorvelMain::HandleAppMessage(int message, qint64 wParam, qint64 lParam, const QVariant &data)
{
    switch (message) {
    case MsgOpenPathItem: {
        const int rc = OpenProjectFile(data.toString());
        if (rc != 0)
            ShowProjectStatus(rc);
        return true;
    }
    case MsgStatus:
        RefreshStatus(int(wParam), lParam);
        return true;
    case MsgPartMask:
        HandlePartMask(uint32_t(wParam), lParam);
        return false;
    case MsgShowText:
        ShowMessageId(int(wParam));
        return true;
    case MsgSave:
        // The ladder editor's Save: the project is saved as the Save command does.
        AcSaveExecute();
        return true;
    case MsgClipboardProject:
        OpenClipboardProject(data.toByteArray());
        return true;
    case 51287:
    case 51292:
        if (QObject *debugger = GetAppContext().DebuggerWindow)
            platform::postMessage(debugger, message, wParam, lParam);
        return false;
    default:
        if (HandleControllerMessage(message, wParam, lParam))
            return true;
        return HandleToolWindowRequest(message, wParam, lParam);
    }
}

void TFmKorvelMain::closeEvent(QCloseEvent *event)
{
    if (!m_startupFailed && !m_closePending) {
        if (HasProjectChanges()) {
            const int answer = ShowMessageId(30103);
            if (answer == MrCancel) {
                event->ignore();
                return;
            }
            if (answer == MrYes && m_program) {
                // An unnamed project asks for its path first.
                const int rc = SaveProjectCommand(false);
                if (rc != 0) {
                    if (rc > 0)
                        ShowProjectStatus(rc);
                    event->ignore();
                    return;
                }
            }
        }
        FreeEditorWindow();
        FreeDebuggerWindow();
    }
    if (m_portCreated && !m_closePending) {
        platform::postMessage(this, MsgFreePort);
        m_closePending = true;
        event->ignore();
        return;
    }
    if (m_program) {
        const QString last = m_program->IsProjectOpen() && !m_program->IsUnnamed()
                                 ? m_program->GetProjectFilePath(QStringLiteral("PJW"))
                                 : QString();
        m_program->StoreLastProject(last);
    }
    m_settings.Left = x();
    m_settings.Top = y();
    event->accept();
    // Help and tool windows close with the main window, so that nothing keeps the
    // program alive once its main window is gone.
    for (QWidget *other : QApplication::topLevelWidgets()) {
        if (other != this && other->isVisible() && !other->isModal())
            other->close();
    }
    emit Closed();
}

void TFmKorvelMain::CloseProjectAndGlobals()
{
    if (m_program) {
        if (m_program->IsProjectOpen() && !m_program->IsUnnamed() && m_preferencesModified) {
            const int rc = WritePreferencesFile(m_program->GetProjectFilePath(QStringLiteral("PFC")));
            if (rc != 0)
                ShowMessageId(rc);
        }
        m_program->ClearWorkFolder();
        GetAppContext().Program = nullptr;
        m_program.reset();
    }
    delete m_env->PlcDb;
    m_env->PlcDb = nullptr;
}

void TFmKorvelMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TFmKorvelMain::FormResize()
{
    const MainWindowStatus::FooterWidths w = MainWindowStatus::ComputeFooterWidths(width());
    if (SbFooter->panelCount() < 4)
        return;
    SbFooter->panel(0)->setFixedWidth(w.panel0);
    SbFooter->panel(1)->setFixedWidth(w.panel1);
    SbFooter->panel(1)->setVisible(w.panel1 > 0);
    SbFooter->panel(2)->setFixedWidth(w.panel2);
    SbFooter->panel(2)->setVisible(w.panel2 > 0);
    SbFooter->panel(3)->setFixedWidth(13);
}

void TFmKorvelMain::AcInfoExecute()
{
    TAboutPanel about(this);
    about.LbRelease->setText(LoadText(29952));
    about.LbProduct->setText(LoadText(29966));
    const int v = AppConfigStruct::ProgramVersion;
    about.LbVersion->setText(QString::asprintf("%d.%d.%02d%c", v / 1000, (v % 1000) / 100, v % 100, ' '));
    about.LbComments->setText(LoadText(29958));
    about.LbUrl->setText(m_env->WebSite);
    const QString logo = platform::FilePaths::findNoCase(platform::FilePaths::programDir(), QStringLiteral("KORVELLOGO.BMP"));
    if (!logo.isEmpty())
        about.LoadLogo(QStringLiteral("KORVELLOGO.BMP"));
    else
        about.SetLogo(ModelPicture::Logo(QSize(100, 100), devicePixelRatioF()));
    about.exec();
}

void TFmKorvelMain::AcVELMWebExecute()
{
    if (m_env->WebSite.size() >= 40)
        return;
    const QUrl url = QUrl::fromUserInput(m_env->WebSite);
    const bool web = url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
    if (!web || !QDesktopServices::openUrl(url))
        ShowMessageId(45202);
}

void TFmKorvelMain::AcMailExecute()
{
    const QString address = QString::fromLatin1(QUrl::toPercentEncoding(m_env->EMail, "@"));
    const QUrl url(QStringLiteral("mailto:") + address);
    if (m_env->EMail.isEmpty() || !url.isValid() || !QDesktopServices::openUrl(url))
        ShowMessageId(45203);
}

void TFmKorvelMain::AcHelpExecute()
{
    if (m_help)
        m_help->ShowContext(0, 40000);
}
