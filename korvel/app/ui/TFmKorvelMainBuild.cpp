// The main window's construction: its actions, menus and tool bars, the project and
// controller panels, the footer and the recent-projects menu.

#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/app/ui/TFmKorvelMainParts.h"

#include "support/TFNameList.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/app/ui/MainWindowActions.h"
#include "platform/MessageEvent.h"
#include "support/ui/Controls.h"
#include "support/ui/HelpIcon.h"
#include "support/ui/TTrafficLight.h"

#include <QAction>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

using namespace KorvelMainWindow;

namespace {

// The hidden marker that keeps a tool's place in its menu until the tool adds its action.
QString placeName(const QString &name)
{
    // The prefix keeps a marker's object name apart from the action's own: for AcLoad the marker
    // is "place:AcLoad". BuildActions names the markers and AddActions finds them through this one
    // function, so the two spellings cannot drift apart.
    return QStringLiteral("place:") + name;
}

} // namespace

// Turns one table row into an action owned by the window and registers it under its object name.
// It puts the action in no menu and connects nothing; BuildActions and AddActions choose the menu.
QAction *TFmKorvelMain::NewAction(const MainWindowActionRow &row)
{
    auto *a = new QAction(lang(row.caption), this);
    a->setObjectName(QString::fromLatin1(row.name));
    a->setProperty("helpContext", row.helpContext);
    a->setProperty("available", row.available);
    // An empty shortcut string means the command has none. The pointer itself is dereferenced
    // here, so a row must not carry a null shortcut.
    if (*row.shortcut)
        a->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
    // An unavailable command stays in its menu, greyed out, and the same text explains why in both
    // the tool tip and the status bar.
    if (!row.available) {
        const QString notYet = LoadText(NotAvailableTextId);
        a->setEnabled(false);
        a->setToolTip(notYet);
        a->setStatusTip(notYet);
    }
    // The object name is the key for later lookups, so names must be unique: a second insert under
    // the same name would replace the first action in the map. AddActions checks for that
    // beforehand, BuildActions relies on its table.
    m_actions.insert(a->objectName(), a);
    return a;
}

// Adds a tool's commands to menus that already exist, so BuildActions has to run first to create
// the menus and the hidden markers.
void TFmKorvelMain::AddActions(std::span<const MainWindowActionRow> rows)
{
    for (const MainWindowActionRow &row : rows) {
        // A row without a caption only reserves a place, so there is no action to make. A name
        // already registered is skipped as well, which lets the same rows be passed twice without
        // doubling menu entries.
        if (!row.caption || action(QString::fromLatin1(row.name)))
            continue;
        QAction *a = NewAction(row);
        // The state rules enable it (or the tool, for a command no rule governs).
        a->setEnabled(false);
        QMenu *target = menu(QString::fromLatin1(row.menu));
        // With no such menu the action still exists and can be found by name; it just has no menu
        // entry.
        if (!target)
            continue;
        const QString place = placeName(a->objectName());
        const QList<QAction *> present = target->actions();
        // Looks for this action's own marker among the menu's present entries. The marker stays
        // where it is, hidden, after the action has been put before it.
        const auto marker = std::find_if(present.begin(), present.end(),
                                         [&place](const QAction *p) { return p->objectName() == place; });
        // A null position makes Qt append, so an action without a marker lands at the end of the
        // menu.
        target->insertAction(marker == present.end() ? nullptr : *marker, a);
    }
}

// Order matters here: menus come first because the rows look them up by name, and the tool bar and
// connections come last because they look up the actions. Names fetched below without a null test,
// such as AcSave or MNView, must stay in the tables, and the actions among them must have a
// caption.
void TFmKorvelMain::BuildActions()
{
    QMenuBar *bar = menuBar();
    for (const MainWindowMenuRow &m : MainWindowMenuTable()) {
        QMenu *menu = bar->addMenu(lang(m.caption));
        menu->setObjectName(QString::fromLatin1(m.name));
        m_menus.insert(menu->objectName(), menu);
    }
    // This submenu is registered before the rows are read, so a row can name mnOperMode as its
    // menu. It is not on the menu bar; it gets attached right after AcWDT in the loop below.
    QMenu *opMode = new QMenu(lang("Modo de &Operação||&Operating mode"), this);
    opMode->setObjectName(QStringLiteral("mnOperMode"));
    m_menus.insert(opMode->objectName(), opMode);

    QString lastMenu;
    for (const MainWindowActionRow &row : MainWindowActionTable()) {
        const QString name = QString::fromLatin1(row.name);
        QMenu *target = m_menus.value(QString::fromLatin1(row.menu));
        QAction *a = nullptr;
        if (row.caption) {
            a = NewAction(row);
        } else {
            // A tool's place: a hidden marker its action is put before when the tool
            // adds it.
            a = new QAction(this);
            // The marker is left out of m_actions on purpose. If it were registered under the
            // plain name, AddActions would take the command as present and skip it.
            a->setObjectName(placeName(name));
            a->setVisible(false);
        }
        if (target) {
            // These names start a new group. The separator is added only if the previous row
            // belonged to the same menu, so a menu never opens with one; this depends on a menu's
            // rows standing together in the table. The test uses the row's name, so a tool's
            // hidden marker gets its separator too, and the action added later falls between the
            // two.
            if (!lastMenu.isEmpty() && lastMenu == QString::fromLatin1(row.menu)
                && (name == QLatin1String("AcPjProp") || name == QLatin1String("AcPreview")
                    || name == QLatin1String("AcCtrRun") || name == QLatin1String("AcLoaderMode")
                    || name == QLatin1String("AcNVProcess") || name == QLatin1String("AcLadder")
                    || name == QLatin1String("acShowDISupPanel")))
                target->addSeparator();
            // Two named separators go in before AcEnd, and the recent projects are later inserted
            // between them. While those are hidden, QMenu by default draws the neighbouring
            // separators as one.
            if (name == QLatin1String("AcEnd")) {
                QAction *sep = target->addSeparator();
                sep->setObjectName(QStringLiteral("RecentSeparator"));
                QAction *end = target->addSeparator();
                end->setObjectName(QStringLiteral("EndSeparator"));
            }
            target->addAction(a);
            if (name == QLatin1String("AcWDT"))
                target->addMenu(opMode);
        }
        lastMenu = QString::fromLatin1(row.menu);
    }
    // Save follows the modified-state masks, which start empty: nothing to save yet.
    action(QStringLiteral("AcSave"))->setEnabled(false);
    // Four hidden slots, matching the limit of 4 that BuildRecentMenu gives the name list. Each
    // goes in before EndSeparator, so slots 0 to 3 keep their order. The list does not exist until
    // BuildRecentMenu runs, hence the test in the handler.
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
        // The mode is captured by value because the list that m refers to is gone after the loop.
        // The signal is triggered, not toggled, so checking an item from code does not call
        // SetScreenMode again.
        connect(a, &QAction::triggered, this, [this, mode] { SetScreenMode(mode); });
    }

    // These must be checkable before BuildControllerToolBar makes its buttons, since four of them
    // become default actions there and pass their checked state on to the button.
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
    // The order here is the order of the buttons. Separators after AcSave and AcDebug split the
    // eight into groups of three, three and two.
    const std::pair<const char *, QStyle::StandardPixmap> tools[] = {
        {"AcNew", QStyle::SP_FileIcon},         {"AcOpen", QStyle::SP_DialogOpenButton},
        {"AcSave", QStyle::SP_DialogSaveButton}, {"AcLadder", QStyle::SP_FileDialogDetailedView},
        {"AcLoad", QStyle::SP_ArrowDown},        {"AcDebug", QStyle::SP_FileDialogContentsView},
        {"AcCfgCom", QStyle::SP_DriveNetIcon},   {"AcHelp", QStyle::SP_DialogHelpButton},
    };
    for (const auto &[name, pixmap] : tools) {
        QAction *a = action(QString::fromLatin1(name));
        // The help pixmap serves only as a selector for the program's own help icon; the others
        // come from the current style. The icon is set on the action, which the menu and the tool
        // bar share.
        a->setIcon(pixmap == QStyle::SP_DialogHelpButton ? HelpIcon() : st->standardIcon(pixmap));
        ToolBar1->addAction(a);
        if (QLatin1String(name) == QLatin1String("AcSave") || QLatin1String(name) == QLatin1String("AcDebug"))
            ToolBar1->addSeparator();
    }
}

// Runs after BuildActions, because the controller's command bar needs its actions, and before
// BuildFooter, which appends to the layout made here.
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
    // Both calls use PnCt as parent and leave their frames in PnCtrl and PnImag, so they must come
    // between its creation and the lines that lay them out. The controller panel has a fixed
    // width; the stretch of 1 gives the project panel the rest.
    BuildControllerPanel();
    BuildProjectPanel();
    ctLayout->addWidget(PnCtrl);
    ctLayout->addWidget(PnImag, 1);

    BuildStationField(central);
    sbInfoPanel = new TStatusBar(central);
    sbInfoPanel->setObjectName(QStringLiteral("sbInfoPanel"));
    sbInfoPanel->setPanelCount(4);
    sbInfoPanel->setSizeGripEnabled(false);

    // Only PnCt stretches, so extra window height goes to the panels and not to the address line
    // or the info bar.
    outer->addWidget(PnCt, 1);
    outer->addWidget(PnId);
    outer->addWidget(sbInfoPanel);
    setCentralWidget(central);

    // The captions are written into the grids, so both panels must have been built by now.
    FillDetailCaptions();
    FillProjectCaptions();
}

// The controller panel: its header, firmware and program lines, the command bar, and the
// details grid that takes the picture's place while "Detalhes" is down.
void TFmKorvelMain::BuildControllerPanel()
{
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

    // Creates TbCtrl, which the grid layout below places in row 4.
    BuildControllerToolBar();

    SbDetail = new QToolButton(PnCtrl);
    SbDetail->setObjectName(QStringLiteral("SbDetail"));
    SbDetail->setText(lang("Detalhes||Details"));
    SbDetail->setCheckable(true);
    SbDetail->setAutoRaise(true);
    // The grid and the picture swap places with the button's state, also when code changes that
    // state. Opening the details additionally posts MsgStatus with 3; closing them only swaps the
    // widgets back.
    connect(SbDetail, &QToolButton::toggled, this, [this](bool down) {
        SgDetail->setVisible(down);
        ImCtrl->setVisible(!down);
        if (down)
            platform::postMessage(this, MsgStatus, 3);
    });
    SgDetail = makeGrid(PnCtrl, "SgDetail", 14);
    // Hidden at the start to agree with the button, which begins unchecked and so sends no toggled
    // signal.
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
    // Spare height is shared by the details row and the picture row alone; the lines above keep
    // their own height.
    cl->setRowStretch(6, 1);
    cl->setRowStretch(7, 1);
    cl->setColumnStretch(1, 1);
}

// The command bar of the controller panel: run and pause, the controller's light, and
// the two operating modes.
void TFmKorvelMain::BuildControllerToolBar()
{
    TbCtrl = new QToolBar(PnCtrl);
    TbCtrl->setObjectName(QStringLiteral("TbCtrl"));
    TbCtrl->setIconSize(QSize(16, 16));
    // The default action gives the button its text, enabled and checked state, and a click on the
    // button triggers the action. The button therefore needs no connection of its own, but the
    // action must already exist.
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
    // PnLeds has no layout, so the light is placed by hand inside its fixed 67 by 27 area.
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
}

// The project panel: the header over the project's grid, or the product picture while
// no project is open.
void TFmKorvelMain::BuildProjectPanel()
{
    PnImag = new QFrame(PnCt);
    PnImag->setObjectName(QStringLiteral("PnImag"));
    PnImag->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto *pl = new QVBoxLayout(PnImag);
    pl->setContentsMargins(3, 3, 3, 3);
    pl->setSpacing(2);
    // A model without rows, kept only to supply the three column titles. The header view does not
    // take ownership of it, so the window is its parent.
    m_prjHeaderModel = new QStandardItemModel(0, 3, this);
    m_prjHeaderModel->setHorizontalHeaderLabels(
        {QString(), lang("Projeto||Project"), QString()});
    HcPrj = new QHeaderView(Qt::Horizontal, PnImag);
    HcPrj->setObjectName(QStringLiteral("HcPrj"));
    HcPrj->setModel(m_prjHeaderModel);
    // Sections 90, the rest, 90; the user cannot resize them.
    HcPrj->setMinimumSectionSize(0);
    // The model must be set first, as the sections exist only through its columns. The call for
    // all sections precedes the one for section 1, which it would otherwise override. In a header
    // 600 wide, section 1 gets 600 - 90 - 90 = 420.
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
    // With the header and the grid hidden, only the picture shows until other code switches them.
    HcPrj->hide();
    SgPjt->hide();
}

// The station address below the panels.
void TFmKorvelMain::BuildStationField(QWidget *central)
{
    // Only builds the field and leaves it in PnId; BuildPanels decides where it goes in the outer
    // layout.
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
}

void TFmKorvelMain::BuildFooter()
{
    SbFooter = new TStatusBar(this);
    SbFooter->setObjectName(QStringLiteral("SbFooter"));
    SbFooter->setPanelCount(4);
    SbFooter->setFixedHeight(24);
    SbFooter->setSizeGripEnabled(false);
    // The footer becomes the last row of the central layout, below the info bar, and so passes
    // from the window to the central widget as its parent. BuildPanels must have set that widget
    // and its layout before.
    centralWidget()->layout()->addWidget(SbFooter);
    // Both lights sit in one holder, so the status bar handles them as a single permanent widget
    // with its own spacing.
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
    // The loaded text is used as the printf format, so its placeholders must fit three integers
    // and a character, in that order. A version of 2345 splits into 2345 / 1000 = 2, 345 / 100 = 3
    // and 2345 % 100 = 45; the character is a blank.
    SbFooter->setPanelText(2, QString::asprintf(qPrintable(LoadText(40480)), v / 1000, (v % 1000) / 100, v % 100, ' '));
}

void TFmKorvelMain::FillDetailCaptions()
{
    QStringList captions;
    // The position in this list is the row in the grid. The ids are not continuous (40129 is left
    // out), so they are spelled out; the 14 entries match the 14 given to makeGrid.
    for (int id : {40126, 40127, 40128, 40130, 40131, 40132, 40133, 40134, 40135, 40136, 40137, 40138, 40700, 40705})
        captions << LoadText(id);
    fillColumn(SgDetail, 0, captions);
    SgDetail->setColumnWidth(0, 150);
}

void TFmKorvelMain::FillProjectCaptions()
{
    QStringList captions;
    // Both ends are included, which gives 12 captions for the 12 given to makeGrid.
    for (int id = 40139; id <= 40150; ++id)
        captions << LoadText(id);
    fillColumn(SgPjt, 0, captions);
    SgPjt->setColumnWidth(0, 130);
}

// Needs m_env for the settings file, and the menu slots that BuildActions made: without them the
// refresh has nothing to fill.
void TFmKorvelMain::BuildRecentMenu()
{
    m_recent = std::make_unique<TFNameList>(m_env->SettingsFile, 4);
    // Later changes to the list refresh the menu through this callback. The direct call after it
    // shows the entries right away, without waiting for a change.
    m_recent->OnChanged = [this] { RefreshRecentMenu(); };
    RefreshRecentMenu();
}

void TFmKorvelMain::RefreshRecentMenu()
{
    for (int i = 0; i < m_recentItems.size(); ++i) {
        const QString name = m_recent ? m_recent->GetDisplayName(i) : QString();
        // Long names are cut in the middle to 360 pixels, so the beginning and the end stay
        // readable.
        const QString shown = fontMetrics().elidedText(name, Qt::ElideMiddle, 360);
        // Slot 0 becomes "&1 name", so the digit is its menu key. The name is filled in last, so a
        // percent sign in it is not taken for a placeholder.
        m_recentItems[i]->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
        // The stored entry decides visibility, not the caption, which always holds at least the
        // number. Empty slots are hidden, and all of them are while there is no list.
        m_recentItems[i]->setVisible(m_recent && !m_recent->Entry(i).isEmpty());
    }
}
