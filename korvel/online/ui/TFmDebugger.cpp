/*
 * Runs the debugger window: a tool bar, an inspect panel and the ladder view, whose engine deals
 * with the controller. Clicks and keys end in RunCommand, which posts a request to the main window
 * or calls the view, while news comes back as messages handled in event(). An application-wide
 * filter supplies the panel's key, mouse and focus events. m_view stays null when the program
 * cannot be loaded, so handlers test it, and code that may wait holds a QPointer because the
 * window can be freed meanwhile.
 */
#include "korvel/online/ui/TFmDebugger.h"

#include "comm/UnconfirmedWrite.h"
#include "support/ui/DisabledReasons.h"
#include "support/ui/FailedStart.h"
#include "support/ui/HelpIcon.h"

#include "comm/ControllerSession.h"
#include "korvel/app/ControllerFailure.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TCtrlAccess.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/project/WorkKeeper.h"
#include "korvel/ladder/LadderStatus.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/project/LadderProjectQueries.h"
#include "korvel/ladder/ui/TFmEditor.h"
#include "korvel/ladder/ui/ViewerMessages.h"
#include "korvel/online/ui/TLadDebugger.h"
#include "korvel/online/DebuggerControl.h"
#include "korvel/online/TDebuggerCom.h"
#include "platform/MessageEvent.h"
#include "support/FilledText.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"
#include "support/ui/WindowCaption.h"
#include "support/ui/HelpKey.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace Cmd = DebuggerCommands;

namespace {

// Message numbers posted to the main window, which acts on them: RunCommand posts the first four
// and closeEvent posts kDebuggerRequest. The receiver must use the same numbers.
constexpr int kDataDump = 49215;
constexpr int kStartProgram = 51258, kStopProgram = 51259, kStepMode = 51264;
constexpr int kDebuggerRequest = 51255;
constexpr int kCaption = 46360, kCaptionPath = 40309, kInspectCaption = 46361;
// Why a command button is grey, said below its hint in its tool tip.
constexpr int kReasonCommandWaits = 61050, kReasonNoStepMode = 61051, kReasonInStepMode = 61052;

// The pictures of the command images (the picture of each number is this program's own).
QIcon commandImage(const QStyle *style, int image)
{
    // A starting value that never reaches the style: a listed image replaces it or returns its own
    // icon, and an unlisted number, such as 9, gives an empty icon.
    QStyle::StandardPixmap p = QStyle::SP_CustomBase;
    switch (image) {
    case 1: p = QStyle::SP_FileDialogContentsView; break;
    case 2: p = QStyle::SP_ArrowForward; break;
    case 3: p = QStyle::SP_FileDialogListView; break;
    case 4: p = QStyle::SP_FileDialogDetailedView; break;
    case 5: p = QStyle::SP_MessageBoxQuestion; break;
    case 6: return HelpIcon();
    case 7: p = QStyle::SP_MediaPlay; break;
    case 8: p = QStyle::SP_MediaStop; break;
    case 10: p = QStyle::SP_FileDialogNewFolder; break;
    case 11: p = QStyle::SP_ComputerIcon; break;
    case 12: p = QStyle::SP_DriveHDIcon; break;
    case 13: p = QStyle::SP_ToolBarHorizontalExtensionButton; break;
    case 16: p = QStyle::SP_MediaSkipForward; break;
    case 17: p = QStyle::SP_BrowserReload; break;
    default: return QIcon();
    }
    return style->standardIcon(p);
}

// Decides whether a double click in the inspect memo opens the value field; entries of other types
// can be looked at but not edited there.
bool isEditableInspectType(int type)
{
    return type == 1 || type == 2 || type == 4 || type == 256; // R, M, D, L
}

} // namespace

// The window has no Qt parent, so mainWindow is just the target of its messages and has to free
// it. An empty showHelp is replaced by a default that returns 0 or a message number, so later
// calls need no test. A null session leaves the view's links at their defaults.
TFmDebugger::TFmDebugger(QObject *mainWindow, AppContext &app, std::function<int(int)> showHelp,
                         const ControllerSession *session)
    : QWidget(nullptr), m_mainWindow(mainWindow), m_app(app)
    , m_showHelp(showHelp ? std::move(showHelp) : [](int context) { return HelpKey::showContext(context) ? 0 : 15272; })
{
    setObjectName(QStringLiteral("TFmDebugger"));
    setWindowTitle(LoadText(kCaption));
    setProperty("helpContext", HelpContext);
    setMinimumSize(500, 300);

    // The stored rectangle, fitted to the screen and stored back.
    if (DebuggerPlacement *d = m_app.Debugger) {
        // Stands in for the screen size when Qt reports no primary screen.
        QSize screen(1920, 1080);
        if (QScreen *s = QGuiApplication::primaryScreen())
            screen = s->availableGeometry().size();
        const QRect r = TFmEditor::FitToScreen(QRect(d->Left, d->Top, d->Width, d->Height), screen);
        d->Left = r.left();
        d->Top = r.top();
        d->Width = r.width();
        d->Height = r.height();
        setGeometry(r);
        // The three numbers are the top line, the cursor line and the cursor column, in the order
        // StorePlacement writes them back.
        m_viewPlacement.TopLine = d->Position[0];
        m_viewPlacement.CursorLine = d->Position[1];
        m_viewPlacement.CursorColumn = d->Position[2];
    }

    ProjectEnv *env = m_app.Env;
    TAppProgram *project = m_app.Program;
    m_program = env ? std::make_unique<TLadderDocument>(env->FileHeaderTexts) : std::make_unique<TLadderDocument>();
    // A status other than 0 leaves m_view null for the life of the window; the constructor still
    // finishes the panel and buttons before it reports the failure.
    m_status = LadderProjectQueries::LoadProjectLadder(project, QStringLiteral("LBG"), *m_program, m_hardware);
    m_table = Cmd::Table();

    TbCmd = new QToolBar(this);
    TbCmd->setObjectName(QStringLiteral("TbCmd"));
    TbCmd->setIconSize(QSize(20, 20));
    TbCmd->setMovable(false);
    // Comes before the view is made, since the view's context takes the value label and the memo
    // created here.
    BuildInspectPanel();

    if (m_status == 0) {
        DebuggerViewContext ctx;
        // The context holds plain pointers to this window's own members, which is why the
        // destructor deletes the view itself before those members go.
        ctx.Viewer = {m_app.Preferences, &m_viewPlacement, m_program.get(), project, m_hardware.get(), env, &m_app};
        ctx.Debugger = m_app.Debugger;
        ctx.StoredList = m_app.DebuggerList;
        ctx.MainWindow = mainWindow;
        ctx.ValueLabel = StValue;
        ctx.InspectMemo = MeInspect;
        if (session) {
            ctx.Links.port = session->Port();
            ctx.Links.scp = session->Supervisor();
            ctx.Links.plc = session->PlcAccess();
            ctx.Links.gii = session->GIIPlcAccess();
        }
        ctx.Links.generation = env ? env->Generation : 0;
        ctx.Links.modelNumber = project->GetControllerConfig()->modelCode;
        ctx.ShowHelp = m_showHelp;
        m_view = new TLadDebugger(this, ctx);
        // The inspect list reaches its work file shortly after it changed.
        if (m_app.Keeper)
            m_app.Keeper->Add(this, [this] {
                if (m_view)
                    m_view->KeepList();
            });
    }

    QFont mono(QStringLiteral("Courier New"));
    // The hint lets Qt choose another monospaced font where the named one is missing, so columns
    // in the memo still line up.
    mono.setStyleHint(QFont::Monospace);
    mono.setFixedPitch(true);
    mono.setPixelSize(13);
    MeInspect->setFont(mono);
    MeInspect->setLineWrapMode(QPlainTextEdit::NoWrap);
    MeInspect->setReadOnly(true);
    EdVal->setFont(mono);
    QFont label(QStringLiteral("Arial"));
    label.setPointSize(9);
    StValue->setFont(label);

    TranslateComponentTree(this);
    // Installed on the application, the filter sees events of other windows too and has to sort
    // out its own. It uses MeInspect without a null test, so the inspect panel must exist by now.
    qApp->installEventFilter(this);
    // Fills m_buttons, which the state and panel functions index without a check; no toolbar state
    // may be applied before this.
    FormCreate();
    // Cleared before the failure branch, so that a close following from it is posted to the main
    // window by closeEvent.
    m_constructing = false;
    if (m_status != 0) {
        // The compiled program could not be read (a project never compiled has none): the
        // message names its file.
        CloseWithMessage(this, m_status, project ? project->GetWorkFilePath(QStringLiteral("LBG")) : QString());
        return;
    }
    WidenForStatusFields();
    // The command buttons wait while a command of the debugger waits for the controller.
    connect(m_view->Engine(), &TDebuggerCom::CommandStateChanged, TbCmd, [this](bool running) {
        // The flag is kept as well as the tool bar's own state because UpdateButtonStates needs it
        // to choose the reason shown in the tool tips.
        m_commandRunning = running;
        TbCmd->setEnabled(!running);
        UpdateButtonStates();
    });
    // The first reads go out once the window shows (it shows the values unread until
    // they answer); the status read follows them.
    QMetaObject::invokeMethod(
        m_view, [view = QPointer<TLadDebugger>(m_view)] { if (view) view->ReadControllerBases(); },
        Qt::QueuedConnection);
    platform::postMessage(m_view, TLadDebugger::MsgReadStatus);
}

// The needed width is the panel's, if shown, plus that of the status fields. With a panel of 200
// pixels and fields of 700, a window 800 wide grows to 900 and one 950 wide is left as it is. It
// needs m_view, so it runs after the failure branch of the constructor.
void TFmDebugger::WidenForStatusFields()
{
    // A width that cuts the view's status fields (the record's first 600 pixels beside
    // the inspect panel do) grows to show them whole, as far as the screen allows.
    const int needed = (PnDeb->isHidden() ? 0 : PanelWidth) + m_view->StatusFieldsWidth();
    if (width() >= needed)
        return;
    QSize screen(1920, 1080);
    if (QScreen *s = QGuiApplication::primaryScreen())
        screen = s->availableGeometry().size();
    QRect r = geometry();
    r.setWidth(needed);
    r = TFmEditor::FitToScreen(r, screen);
    setGeometry(r);
    // Fitting the wider window to the screen can shift it sideways, so the left edge is stored
    // together with the width.
    if (DebuggerPlacement *d = m_app.Debugger) {
        d->Left = r.left();
        d->Width = r.width();
    }
}

TFmDebugger::~TFmDebugger()
{
    // Taken off first: widgets being destroyed still cause events, and the filter would handle
    // them with a window already partly gone.
    qApp->removeEventFilter(this);
    if (m_app.Keeper)
        m_app.Keeper->Remove(this);
    // The placement and the list are kept while the window is whole: a failed save shows
    // a message, and the main window frees the debugger without closing it first.
    StorePlacement();
    if (m_view)
        m_view->SaveListIfModified();
    // The view leaves the program and the hardware access it shows.
    delete m_view;
    // Code that still runs while the remaining parts are destroyed finds a null view and does
    // nothing with it.
    m_view = nullptr;
}

// Copies the window's rectangle, panel state and view position into the shared record. Without a
// view there is no position to store, so the record keeps what an earlier session left, even if
// this window was moved.
void TFmDebugger::StorePlacement()
{
    if (!m_view || !m_app.Debugger)
        return;
    DebuggerPlacement &d = *m_app.Debugger;
    const QRect g = geometry();
    d.Left = g.left();
    d.Top = g.top();
    d.Width = g.width();
    d.Height = g.height();
    // isHidden tells whether the panel itself was hidden. isVisible would also be false whenever
    // the window is not on screen, and a shown panel would be stored as hidden.
    d.PanelHidden = PnDeb->isHidden() ? 1 : 0;
    d.Position[0] = m_view->TopLine();
    d.Position[1] = m_view->CursorLine();
    d.Position[2] = m_view->CursorColumn();
}

// Creates the panel's widgets and wires the list's scroll bar and menu. EdVal belongs to no
// layout, because MeInspectDblClick lays it over the line being edited.
void TFmDebugger::BuildInspectPanel()
{
    PnDeb = new QWidget(this);
    PnDeb->setObjectName(QStringLiteral("PnDeb"));
    auto *layout = new QVBoxLayout(PnDeb);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);

    auto *frame = new QFrame(PnDeb);
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1 = frame;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *top = new QVBoxLayout(Panel1);
    top->setContentsMargins(3, 3, 3, 3);
    top->setSpacing(2);
    StaticText1 = new QLabel(LoadText(kInspectCaption), Panel1);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StValue = new QLabel(Panel1);
    StValue->setObjectName(QStringLiteral("StValue"));
    StValue->setAlignment(Qt::AlignCenter);
    StValue->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StValue->setMinimumHeight(20);
    top->addWidget(StaticText1);
    top->addWidget(StValue);
    layout->addWidget(Panel1);

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    MeInspect = new QPlainTextEdit(PnDeb);
    MeInspect->setObjectName(QStringLiteral("MeInspect"));
    // The memo's own bars stay off because SbInspect does the scrolling: its value is the number
    // of the entry on the memo's first line, as EntryOfLine counts it.
    MeInspect->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MeInspect->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Makes a right click raise the signal that opens PmInsp, in place of the text editor's
    // standard menu.
    MeInspect->setContextMenuPolicy(Qt::CustomContextMenu);
    // Without tracking, Qt sends mouse moves only while a button is held, and the tool tip would
    // not follow the pointer.
    MeInspect->viewport()->setMouseTracking(true);
    SbInspect = new QScrollBar(Qt::Vertical, PnDeb);
    SbInspect->setObjectName(QStringLiteral("SbInspect"));
    SbInspect->hide();
    row->addWidget(MeInspect, 1);
    row->addWidget(SbInspect);
    layout->addLayout(row, 1);
    connect(SbInspect, &QScrollBar::valueChanged, this, [this] { RefreshMemo(); });

    EdVal = new QLineEdit(PnDeb);
    EdVal->setObjectName(QStringLiteral("EdVal"));
    EdVal->setMaxLength(10);
    QPalette pal = EdVal->palette();
    pal.setColor(QPalette::Base, Qt::yellow);
    pal.setColor(QPalette::Text, Qt::black);
    EdVal->setPalette(pal);
    EdVal->hide();

    PmInsp = new QMenu(MeInspect);
    PmInsp->setObjectName(QStringLiteral("PmInsp"));
    // Items and handlers are paired by index, so a new entry must go at the same place in both
    // arrays and the loop's count must grow with them.
    const std::pair<const char *, int> items[] = {
        {"Moveparabaixo1", 58706}, {"Moveparacima1", 58707}, {"Eliminaitem1", 58708}, {"EliminaTodos1", 58709}};
    const std::function<void()> handlers[] = {[this] { Moveparabaixo1Click(); }, [this] { Moveparacima1Click(); },
                                              [this] { Eliminaitem1Click(); }, [this] { EliminaTodos1Click(); }};
    for (int i = 0; i < 4; ++i) {
        QAction *a = PmInsp->addAction(LoadText(items[i].second));
        a->setObjectName(QLatin1String(items[i].first));
        connect(a, &QAction::triggered, this, handlers[i]);
    }
    connect(PmInsp, &QMenu::aboutToShow, this, [this] { PmInspPopup(); });
    connect(MeInspect, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PmInsp->popup(MeInspect->mapToGlobal(p)); });
    // The memo, its viewport and the value field reach eventFilter through the
    // application-wide filter; a filter of their own would handle each event twice.
}

// Builds the tool bar from the command table, one button for each position, and then applies the
// stored panel state. It relies on m_table and the panel being ready.
void TFmDebugger::FormCreate()
{
    // Each button is created at the left of the ones before it.
    m_buttons.assign(Cmd::ButtonRows, nullptr);
    for (int position = 0; position < Cmd::ButtonRows; ++position) {
        const Cmd::Row &row = m_table[size_t(Cmd::RowOfButton(position))];
        auto *b = new QToolButton(TbCmd);
        b->setObjectName(QStringLiteral("TbCmd_%1").arg(position));
        b->setFixedSize(27, 26);
        b->setIconSize(QSize(20, 20));
        b->setAutoRaise(true);
        // A click must not take the focus: a value field that lost it would be closed by
        // EdValExit.
        b->setFocusPolicy(Qt::NoFocus);
        b->setProperty("tag", row.id);
        b->setIcon(commandImage(style(), row.image));
        // A button shows only a picture: its hint (what it does and its key) is its tool
        // tip, whatever the hint preferences say; while it is grey the tip says why.
        SetButtonHint(b, row.hint);
        // These buttons show a state. Qt flips the check mark at the click itself;
        // SetToolBarStates, or TogglePanel for the panel button, then sets it to the real state.
        if (position == Cmd::StartButton || position == Cmd::StopButton || position == Cmd::StepButton
            || position == Cmd::PanelButton)
            b->setCheckable(true);
        // Copied so that the click handler holds the number itself and not a reference to the
        // loop's row.
        const int id = row.id;
        connect(b, &QToolButton::clicked, this, [this, id] { RunCommand(id); });
        TbCmd->addWidget(b);
        m_buttons[size_t(position)] = b;
    }
    // The sense is inverted: the panel button is down while the panel is hidden. Without a stored
    // record the panel shows.
    const bool hidden = m_app.Debugger && m_app.Debugger->PanelHidden != 0;
    PnDeb->setVisible(!hidden);
    m_buttons[Cmd::PanelButton]->setChecked(hidden);
}

// Gives null for a position outside the tool bar, so a caller has to test the result.
QToolButton *TFmDebugger::Button(int position) const
{
    return position >= 0 && position < int(m_buttons.size()) ? m_buttons[size_t(position)] : nullptr;
}

// ---------------------------------------------------------------- commands

int TFmDebugger::RunCommand(int id)
{
    if (!m_view) {
        // Without a program to show, the window still answers its help key and button.
        if (id == 310)
            m_showHelp(HelpContext);
        return 0;
    }
    // Requests posted to the main window leave this at 0, so a return of 0 says that the command
    // was passed on, not that the controller has carried it out.
    int status = 0;
    // The window may be freed while a command waits (closed meanwhile).
    QPointer<TFmDebugger> self(this);
    switch (id) {
    case 315: TogglePanel(); break;
    case 312: platform::postMessage(m_mainWindow, kDataDump); break;
    case 307: platform::postMessage(m_mainWindow, kStepMode); break;
    case 306: platform::postMessage(m_mainWindow, kStopProgram); break;
    case 305: platform::postMessage(m_mainWindow, kStartProgram); break;
    case 304: status = GoToEditor(); break;
    case 302: m_view->IdentifyOperand(); break;
    // Switches between two modes: 0 becomes 1, and whatever else is set becomes 0.
    case 314: m_view->SetPresentationMode(m_view->PresentationMode() == 0 ? 1 : 0); break;
    case 313: m_view->EditAtCursor(); break; // shows its own failure
    default: status = m_view->RunCommand(id); break;
    }
    // self is tested first because showStatus reads members. The status is a local and can be
    // returned even when the window has gone.
    if (self && status != 0)
        showStatus(status);
    return status;
}

// Reads the program again and brings the window to the front. The status read is posted even when
// the reload failed, and the failure is shown last with the file it concerns. It uses m_view
// untested, so callers must have checked it, as MsgReload does.
void TFmDebugger::Reload()
{
    QPointer<TFmDebugger> self(this);
    QString file;
    const int status = m_view->ReloadProgram(&file);
    if (!self)
        return;
    platform::postMessage(m_view, TLadDebugger::MsgReadStatus);
    activateWindow();
    if (status != 0)
        ShowFileMessageId(status, file);
}

// Flips the panel and sets its button to match. No layout manages the window's body, so FormResize
// must follow to give the freed strip to the view or take it back.
void TFmDebugger::TogglePanel()
{
    PnDeb->setVisible(PnDeb->isHidden());
    m_buttons[Cmd::PanelButton]->setChecked(PnDeb->isHidden());
    FormResize();
}

// Takes the cursor's cell to the ladder editor and minimises this window. An open editor is told
// the cell by message and raised.
int TFmDebugger::GoToEditor()
{
    int line = 0, column = 0;
    m_view->GetCursor(line, column);
    if (QObject *editor = m_app.LadderEditorWindow) {
        platform::postMessage(editor, ViewerMessage::SelectCell, line, column);
        if (auto *w = qobject_cast<QWidget *>(editor)) {
            w->showNormal();
            w->activateWindow();
        }
    } else {
        // With no editor open, the cell travels in the shared placement record instead, so it has
        // to be stored before the main window is sent its message.
        if (m_app.Debugger) {
            m_app.Debugger->Position[1] = line;
            m_app.Debugger->Position[2] = column;
        }
        platform::postMessage(m_mainWindow, ViewerMessage::EditorClosed, 2);
    }
    showMinimized();
    return 0;
}

// Turns the status flags and the controller generation into button states. The result is kept in
// m_toolBarState because UpdateButtonStates also runs when a command starts or ends, with no new
// flags at hand.
void TFmDebugger::SetToolBarStates(int flags)
{
    const Cmd::ToolBarState s = Cmd::ToolBarStates(flags, m_app.Env ? m_app.Env->Generation : 0);
    m_toolBarState = s;
    UpdateButtonStates();
    m_buttons[Cmd::StepButton]->setChecked(s.stepDown);
    m_buttons[Cmd::StartButton]->setChecked(s.startDown);
    m_buttons[Cmd::StopButton]->setChecked(s.stopDown);
}

// Works out for each button whether it is enabled and, if not, why. Step, start and stop follow
// the last toolbar state; the others are grey only while a command runs.
void TFmDebugger::UpdateButtonStates()
{
    for (int position = 0; position < int(m_buttons.size()); ++position) {
        bool enabled = true;
        int reason = 0;
        if (position == Cmd::StepButton) {
            enabled = m_toolBarState.stepEnabled;
            reason = kReasonNoStepMode;
        } else if (position == Cmd::StartButton || position == Cmd::StopButton) {
            enabled = m_toolBarState.startStopEnabled;
            reason = kReasonInStepMode;
        }
        // Comes last so that it outranks the other reasons: a step button without step mode says
        // that a command is waiting until that command ends, and then gives its own reason again.
        if (m_commandRunning) {
            enabled = false;
            reason = kReasonCommandWaits;
        }
        SetDisabledReason(m_buttons[size_t(position)], enabled, enabled ? QString() : LoadText(reason));
    }
}

// ---------------------------------------------------------------- messages and events

bool TFmDebugger::event(QEvent *event)
{
    // Ordinary Qt events, and below them message numbers not listed, go on to QWidget; handled
    // messages return true.
    if (!platform::MessageEvent::isMessage(event))
        return QWidget::event(event);
    auto *m = static_cast<platform::MessageEvent *>(event);
    switch (m->message()) {
    case MsgMinimise: showMinimized(); break;
    case MsgRestore: showNormal(); break;
    case MsgGoTo:
        if (m_view)
            m_view->SelectCell(int(m->wParam()), int(m->lParam()));
        break;
    case MsgReload:
        // The reload is put off until the engine is idle, so it does not cut into a running
        // command. The window may be freed before that, hence the guarded pointer.
        if (m_view)
            m_view->Engine()->WhenIdle([self = QPointer<TFmDebugger>(this)] {
                if (self)
                    self->Reload();
            });
        break;
    case MsgValues:
        if (m_view) {
            // The ladder rows and the inspect memo show the same round of values, so both are
            // redrawn for one message.
            m_view->PaintRows();
            RefreshMemo();
        }
        break;
    case MsgReadStatus:
        platform::postMessage(m_view, TLadDebugger::MsgReadStatus);
        break;
    case MsgStatusFlags:
        SetToolBarStates(int(m->wParam()));
        break;
    case MsgLinkBack:
        if (m_view) {
            // Another controller at the station (the main window says so with 1; a link
            // that came back was forgotten when it dropped): nothing read before holds
            // until its status and bases are read again.
            if (m->wParam() == 1)
                m_view->Engine()->ControllerChanged();
            m_view->RequestRebuild();
            // The controller that answers again may have restarted (perhaps empty): its
            // state is read at once rather than at the main window's next refresh.
            platform::postMessage(m_view, TLadDebugger::MsgReadStatus);
            // Bases the controller did not give (it was silent when the window opened)
            // are read once it answers.
            m_view->Engine()->WhenIdle([view = QPointer<TLadDebugger>(m_view)] {
                if (view && !view->Engine()->BasesRead())
                    view->ReadControllerBases();
            });
        }
        break;
    default:
        return QWidget::event(event);
    }
    return true;
}

// Receives the events of the whole application before their targets do. Keys and wheel turns count
// when they are meant for this window or a widget inside it; the other cases compare with one
// particular widget. Returning true keeps the event from its target.
bool TFmDebugger::eventFilter(QObject *watched, QEvent *event)
{
    auto *w = qobject_cast<QWidget *>(watched);
    const bool mine = w && (w == this || isAncestorOf(w));
    switch (event->type()) {
    case QEvent::KeyPress:
        // EdVal is left out so that typed characters reach the field and do not start commands;
        // its Return key is dealt with in the next test.
        if (mine && watched != EdVal && FormKeyDown(static_cast<QKeyEvent *>(event)))
            return true;
        if (watched == EdVal && EdValKeyPress(static_cast<QKeyEvent *>(event)))
            return true;
        // The filter runs before the memo has moved its caret. The zero timer puts the handler
        // after that, so it selects the new line and not the old one.
        if (watched == MeInspect)
            QTimer::singleShot(0, this, [this] { MeInspectKeyDown(); });
        break;
    case QEvent::Wheel:
        // The wheel is consumed here even over the memo or the tool bar, so it scrolls the ladder
        // wherever the pointer is in the window.
        if (mine) {
            FormMouseWheel(static_cast<QWheelEvent *>(event)->angleDelta().y());
            return true;
        }
        break;
    case QEvent::FocusIn:
        if (watched == MeInspect)
            MeInspectEnter();
        break;
    case QEvent::FocusOut:
        if (watched == MeInspect)
            MeInspectExit();
        else if (watched == EdVal)
            EdValExit();
        break;
    case QEvent::MouseButtonRelease:
        if (watched == MeInspect->viewport() && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            MeInspectClick();
        break;
    case QEvent::MouseButtonDblClick:
        // Delayed so that the memo first finishes its own double-click handling; otherwise that
        // would run after the value field had opened and taken the focus.
        if (watched == MeInspect->viewport())
            QTimer::singleShot(0, this, [this] { MeInspectDblClick(); });
        break;
    case QEvent::MouseMove:
        if (watched == MeInspect->viewport())
            MeInspectMouseMove(static_cast<QMouseEvent *>(event)->position().toPoint().y());
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// One key may stand for several commands, which run in table order until one of them causes the
// window to be freed. The key counts as used as soon as it has a command, whether or not that
// command succeeds.
bool TFmDebugger::FormKeyDown(QKeyEvent *event)
{
    const std::vector<int> ids = Cmd::CommandsOfKey(m_table, TFmEditor::KeyValue(event));
    QPointer<TFmDebugger> self(this);
    for (int id : ids)
        if (self)
            RunCommand(id);
    return !ids.empty();
}

void TFmDebugger::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            FormActivate();
        else
            FormDeactivate();
    }
}

// The poll goes on whichever window is active: an inactive debugger keeps showing the
// controller's values, or marks them unknown when the link is lost, and its checks bring
// the link back.
void TFmDebugger::FormActivate() {}

void TFmDebugger::FormDeactivate() {}

void TFmDebugger::wheelEvent(QWheelEvent *event)
{
    FormMouseWheel(event->angleDelta().y());
    event->accept();
}

// Moves the view by one step per wheel event whatever the size of the turn: deltas of 120 and 240
// both scroll once. A purely sideways turn has a delta of 0 and is ignored.
void TFmDebugger::FormMouseWheel(int delta)
{
    if (m_view && delta != 0)
        m_view->ScrollLine(delta > 0 ? 0 : 1);
}

// The constructor sets the size before the tool bar and panel exist. Qt holds back the resize
// event of a hidden window until it is shown, so they are there when this runs.
void TFmDebugger::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

// Lays out the window by hand: the tool bar on top, the panel at the left and the view in what
// remains. With a tool bar 30 high in a window of 300, the body gets 270; heights and widths are
// kept from going below 0. The panel is placed even while hidden, ready for when it is shown.
void TFmDebugger::FormResize()
{
    const int toolBar = TbCmd->sizeHint().height();
    TbCmd->setGeometry(0, 0, width(), toolBar);
    const int body = std::max(height() - toolBar, 0);
    PnDeb->setGeometry(0, toolBar, PanelWidth, body);
    if (m_view) {
        const int left = PnDeb->isHidden() ? 0 : PanelWidth;
        m_view->setGeometry(left, toolBar, std::max(width() - left, 0), body);
    }
    UpdateCaption();
}

void TFmDebugger::UpdateCaption()
{
    const QString path = m_app.Program ? m_app.Program->GetProjectFilePath(QString()) : QString();
    setWindowTitle(ProjectPathCaption(LoadText(kCaptionPath), path, *this));
}

// Closing is a request: the event is ignored and the window stays until the main window frees it.
// The placement is stored now and once more in the destructor. During construction nothing is
// posted.
void TFmDebugger::closeEvent(QCloseEvent *event)
{
    StorePlacement();
    if (!m_constructing)
        platform::postMessage(m_mainWindow, kDebuggerRequest, 1);
    // The main window frees the window.
    event->ignore();
}

// ---------------------------------------------------------------- inspect panel

void TFmDebugger::RefreshMemo()
{
    if (m_view)
        m_view->RefreshInspectMemo(MeInspect, SbInspect);
}

int TFmDebugger::EntryOfLine(int line) const
{
    return (SbInspect->isHidden() ? 0 : SbInspect->value()) + line;
}

// Relies on the memo holding one text block per entry; lines counted any other way would address
// the wrong entry.
int TFmDebugger::CaretEntry() const
{
    return EntryOfLine(MeInspect->textCursor().blockNumber());
}

// Holds the polling while the memo has the focus. This reason is separate from PauseInspectEdit,
// so when the focus passes from the memo to the value field, ending the one does not end the
// other.
void TFmDebugger::MeInspectEnter()
{
    if (m_view)
        m_view->PausePolling(TLadDebugger::PauseInspectFocus, true);
}

void TFmDebugger::MeInspectExit()
{
    if (m_view)
        m_view->PausePolling(TLadDebugger::PauseInspectFocus, false);
}

// Selects the caret's whole line to mark the current entry and sets that entry's hint as tool tip.
// The menu commands and the value field work on this same caret line.
void TFmDebugger::MeInspectClick()
{
    QTextCursor c = MeInspect->textCursor();
    c.select(QTextCursor::LineUnderCursor);
    MeInspect->setTextCursor(c);
    if (m_view)
        MeInspect->setToolTip(m_view->InspectHint(CaretEntry()));
}

void TFmDebugger::MeInspectKeyDown()
{
    MeInspectClick();
}

void TFmDebugger::MeInspectMouseMove(int y)
{
    const int fontHeight = std::max(MeInspect->fontMetrics().height(), 1);
    if (m_view)
        MeInspect->setToolTip(m_view->InspectHint(EntryOfLine(y / fontHeight)));
}

void TFmDebugger::MeInspectDblClick()
{
    if (!m_view)
        return;
    const QTextCursor caret = MeInspect->textCursor();
    const QRect line = MeInspect->cursorRect(caret);
    // The caret's rectangle is in the viewport's coordinates while EdVal is a child of PnDeb, so
    // the point is mapped across. The field stands out 2 pixels above and below: a line at 30 that
    // is 15 high gives a field at 28 that is 19 high.
    const QPoint at = MeInspect->viewport()->mapTo(PnDeb, QPoint(0, line.top()));
    EdVal->setGeometry(at.x(), at.y() - 2, MeInspect->viewport()->width(), line.height() + 4);
    // Starts at 0, which isEditableInspectType refuses, so an entry for which no type is set opens
    // no field.
    int type = 0;
    const QString value = m_view->InspectValue(CaretEntry(), type);
    if (!isEditableInspectType(type))
        return;
    EdVal->setText(value);
    EdVal->show();
    EdVal->raise();
    // The flag and the edit pause are set before the focus moves. Moving it makes the memo end its
    // own pause, and polling would otherwise resume while a value is being typed.
    m_inspectEditing = true;
    m_view->PausePolling(TLadDebugger::PauseInspectEdit, true);
    EdVal->setFocus();
    EdVal->selectAll();
}

void TFmDebugger::showStatus(int status)
{
    ControllerFailure::Show(m_view ? m_view->LinkedPort() : nullptr, m_view ? m_view->LinkedStation() : 0, status);
}

// Handles Return and Enter by writing the typed value; other keys return false and go on to the
// field as normal typing.
bool TFmDebugger::EdValKeyPress(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    QPointer<TFmDebugger> self(this);
    // Entry and text are taken before the write, which may wait; the caret and the field can
    // change by the time the failure message needs them.
    const int entry = CaretEntry();
    const QString typed = EdVal->text();
    const int status = m_view ? m_view->WriteInspectValue(entry, typed) : 0;
    if (!self)
        return true;
    // Moving the focus to the grid makes EdVal lose it, and EdValExit then hides the field and
    // ends the edit pause, whether or not the write succeeded.
    if (m_view)
        m_view->FocusGrid();
    // The value and the operand it was meant for, with why it was not written.
    if (status != 0 && m_view && entry >= 0 && entry < InspectList::Capacity) {
        // A copy, since the entry's type and number are needed again after the message box, during
        // which the list may change.
        const InspectList::Entry written = m_view->Inspect().At(entry);
        QString text =
            DebuggerControl::InspectNotWrittenText(written, typed, m_view->LinkedStation(), status, m_view->LinkedPort());
        // An answer lost on the line: the write may still be carried out, and what the
        // controller holds is shown once it answers again.
        const bool late = UnconfirmedWrite::MayStillApply(status);
        if (late)
            text += QLatin1Char('\n') + UnconfirmedWrite::MayStillApplyText();
        ShowMessageBox(text, MkErw, MbFlags::DefButton1);
        // The message box processes events while it is open, so the window is tested once more
        // before the view is asked to watch the operand.
        if (self && m_view && late)
            m_view->WatchUnconfirmed(written.type, written.number);
    } else if (status != 0)
        showStatus(status);
    return true;
}

// Closes the value field when it loses the focus. Nothing is written here, so leaving the field
// without Return drops the typed text. The flag keeps the pause from being ended when no edit had
// begun it.
void TFmDebugger::EdValExit()
{
    if (m_inspectEditing && m_view)
        m_view->PausePolling(TLadDebugger::PauseInspectEdit, false);
    EdVal->hide();
    m_inspectEditing = false;
}

// Moves the entry on the caret's line, which need not be the line that was right-clicked, one
// place down; Moveparacima1Click passes -1 to go up. The memo is filled again to show the new
// order.
void TFmDebugger::Moveparabaixo1Click()
{
    if (m_view)
        m_view->MoveInspect(CaretEntry(), 1);
    RefreshMemo();
}

void TFmDebugger::Moveparacima1Click()
{
    if (m_view)
        m_view->MoveInspect(CaretEntry(), -1);
    RefreshMemo();
}

// Deletes the entry at the caret, found through the scroll offset, so the memo must still show the
// list as it was when the line was chosen.
void TFmDebugger::Eliminaitem1Click()
{
    if (m_view)
        m_view->DeleteInspect(CaretEntry());
    RefreshMemo();
}

// Empties the list without a question of its own; the refresh that follows clears the old lines
// from the memo.
void TFmDebugger::EliminaTodos1Click()
{
    if (m_view)
        m_view->ClearInspect();
    RefreshMemo();
}
