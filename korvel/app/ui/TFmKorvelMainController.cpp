// The main window's access gates, controller commands and communication actions:
// thin handlers over ControllerCommands, with the password dialogs, message boxes and
// the footer's progress bar as its prompt and waiter.

#include "korvel/project/AppContext.h"
#include "korvel/project/AppPreferences.h"
#include "korvel/app/ControllerCommands.h"
#include "korvel/app/ControllerFailure.h"
#include "korvel/app/LiveControllerOps.h"
#include "korvel/app/TCtrlCom.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/app/ui/TFmKorvelMainParts.h"
#include "comm/AwaitedPauses.h"
#include "comm/ControllerSession.h"
#include "comm/PortFailureText.h"
#include "comm/ScpStatus.h"
#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"
#include "support/ui/Controls.h"
#include "support/ui/PasswordDialogs.h"

#include <QAction>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTimer>

#include <array>
#include <memory>

namespace {

// Two kinds of number share this enum. The Msg values are posted to the main window and come back
// in HandleControllerMessage, so both sides must use the same constant; the Tx values are text
// numbers for LoadText.
enum : int {
    MsgRun = 51258,
    MsgStop = 51259,
    MsgStepMode = 51264,
    TxProjectCaption = 30086,
    TxControllerCaption = 30087,
    // The access-control page, which says what both password prompts guard.
    AccessControlHelp = 41245,
};

// After Executar, the wait for the status read that tells whether the program kept running.
constexpr int kHaltSettleMs = 1000;

// Message boxes and the two password dialogs, owned by the main window.
class WindowPrompt : public CommandPrompt
{
public:
    // The session and the station number are held by reference, so a failure is reported for the
    // station in force when it is shown, not the one set at construction. Both must outlive the
    // prompt.
    WindowPrompt(QWidget *owner, const ControllerSession &session, const int &station)
        : m_owner(owner), m_session(session), m_station(station)
    {
    }
    int Show(int textId) override { return ShowMessageId(textId); }
    int ShowStatus(int status) override
    {
        return ControllerFailure::Show(m_session.Port(), m_session.Station(m_station), status);
    }
    // The return value and match answer different questions: the return value says whether the
    // dialog was confirmed, match whether what was typed fits. Cancelling gives false for both,
    // while a wrong password gives true with match false.
    bool ProjectPassword(const QByteArray &stored, bool &match) override
    {
        TfmAcsPassword dialog(m_owner, stored, LoadText(TxProjectCaption));
        dialog.setProperty("helpContext", AccessControlHelp);
        const bool confirmed = dialog.exec() == 1;
        match = confirmed && dialog.ScrambledMatch();
        return confirmed;
    }
    // A cancelled dialog returns false and leaves typed as the caller passed it, so typed may be
    // read only after true.
    bool ControllerPassword(QString &typed) override
    {
        // The dialog has the main window as owner but is freed here on every return; without the
        // unique_ptr, one dialog for each prompt would stay until the window closes.
        std::unique_ptr<TfmAcsPassword> dialog(TfmAcsPassword::CreatePrompt(m_owner, LoadText(TxControllerCaption)));
        dialog->setProperty("helpContext", AccessControlHelp);
        if (dialog->exec() != 1)
            return false;
        typed = dialog->TypedPassword();
        return true;
    }

private:
    QWidget *m_owner;
    const ControllerSession &m_session;
    const int &m_station;
};

class WindowWaiter : public CommandWaiter
{
public:
    explicit WindowWaiter(TFmKorvelMain *owner) : m_owner(owner) {}
    // Returns only when the wait is over, yet events keep being handled meanwhile, so state can
    // change between the caller's line before the wait and the one after it.
    void Wait(int ms) override { m_owner->WaitWithProgressBar(ms); }
    void ProcessEvents() override { QCoreApplication::processEvents(); }

private:
    TFmKorvelMain *m_owner;
};


// Forwards each entry to the windows given for it later; the commands hold this one.
class SetupWindowsSlot : public UnavailableSetupWindows
{
public:
    // One pointer for each entry, null until SetCommSetupWindows fills it. The slot does not own
    // the windows, so a registered object must stay alive as long as commands can call it.
    std::array<CommSetupWindows *, size_t(CommSetupEntry::Count)> targets {};
    // There is no range check: e must be below Count, which is the size of the array and not an
    // entry.
    CommSetupWindows *at(CommSetupEntry e) const { return targets[size_t(e)]; }

    // The target is looked up on each call, so windows registered after the commands were built
    // are still found. With none registered the result is NotCreated and the output arguments keep
    // their values; the other forwarders follow the same pattern.
    int ScpCfg(ScpCommSettings &r, int &e) override
    {
        auto *t = at(CommSetupEntry::ScpCfg);
        return t ? t->ScpCfg(r, e) : NotCreated;
    }
    int PrgPcSta(int &s) override
    {
        auto *t = at(CommSetupEntry::PrgPcSta);
        return t ? t->PrgPcSta(s) : NotCreated;
    }
    int ModemDial(ModemDialRecord &r, int s, TMplComPort *p) override
    {
        auto *t = at(CommSetupEntry::ModemDial);
        return t ? t->ModemDial(r, s, p) : NotCreated;
    }
    int CtrlComCfg(int m, int s, int o, TPlcAccess *a) override
    {
        auto *t = at(CommSetupEntry::CtrlComCfg);
        return t ? t->CtrlComCfg(m, s, o, a) : NotCreated;
    }
    int DeviceComCfg(bool all, QByteArray &r) override
    {
        auto *t = at(CommSetupEntry::DeviceComCfg);
        return t ? t->DeviceComCfg(all, r) : NotCreated;
    }
    int DuoDeviceComCfg(int type, const QByteArray &d, QByteArray &s) override
    {
        auto *t = at(CommSetupEntry::DuoDeviceComCfg);
        return t ? t->DuoDeviceComCfg(type, d, s) : NotCreated;
    }
    int GIIIDeviceComCfg(int type, const QByteArray &d, QByteArray &s) override
    {
        auto *t = at(CommSetupEntry::GIIIDeviceComCfg);
        return t ? t->GIIIDeviceComCfg(type, d, s) : NotCreated;
    }
    int DeviceEthCfg() override
    {
        auto *t = at(CommSetupEntry::DeviceEthCfg);
        return t ? t->DeviceEthCfg() : NotCreated;
    }
    int GIIIDeviceEthCfg() override
    {
        auto *t = at(CommSetupEntry::GIIIDeviceEthCfg);
        return t ? t->GIIIDeviceEthCfg() : NotCreated;
    }
    // The callback is only handed on. With no window registered beforeSearch is not run, so
    // nothing it would prepare or ask takes place, and found is left alone.
    int FindS(TGIIPlcAccess *a, const std::function<bool()> &beforeSearch, int &found) override
    {
        auto *t = at(CommSetupEntry::FindS);
        return t ? t->FindS(a, beforeSearch, found) : NotCreated;
    }
    int LdFirm(int f, QString &d, int s, TPlcAccess *a) override
    {
        auto *t = at(CommSetupEntry::LdFirm);
        return t ? t->LdFirm(f, d, s, a) : NotCreated;
    }
    int LoaderFunc(int s, TMplComPort *p) override
    {
        auto *t = at(CommSetupEntry::LoaderFunc);
        return t ? t->LoaderFunc(s, p) : NotCreated;
    }
    int RtcAcs(int s, TMplComPort *p) override
    {
        auto *t = at(CommSetupEntry::RtcAcs);
        return t ? t->RtcAcs(s, p) : NotCreated;
    }
    int ComTest(int s, TMplComPort *p, const std::function<bool()> &beforeExchange) override
    {
        auto *t = at(CommSetupEntry::ComTest);
        return t ? t->ComTest(s, p, beforeExchange) : NotCreated;
    }
    int LoadFirmware(int s, TMplComPort *p, bool o) override
    {
        auto *t = at(CommSetupEntry::LoadFirmware);
        return t ? t->LoadFirmware(s, p, o) : NotCreated;
    }
};

// Calls `click` on a left-button release over the watched widget.
class ClickFilter : public QObject
{
public:
    // The parent owns the filter, but that alone does not make it see events: it must also be
    // installed on the widget with installEventFilter.
    ClickFilter(QObject *parent, std::function<void()> click) : QObject(parent), m_click(std::move(click)) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The type is tested first because the cast to QMouseEvent is valid only for mouse events;
        // swapping the two conditions would read another event class as a mouse event.
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            m_click();
        // The base class answers false, so the release is not swallowed and the watched widget
        // still handles it after m_click.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_click;
};

} // namespace

// Builds the helpers first and the commands last, since ControllerCommands receives them as
// existing objects. m_app.Preferences must be set by then, because it is dereferenced here. Call
// this once: a second call would connect the actions again, and one click would then run its
// handler twice.
void TFmKorvelMain::InitControllerCommands()
{
    TGlobEnv &env = *m_env;
    m_controllerOps = std::make_unique<LiveControllerOps>(env, m_session);
    // Clearing the identified flag reaches the controller object the window shows.
    m_controllerOps->OnClearIdentified = [this] {
        if (m_ctrlCom)
            m_ctrlCom->ForgetIdentification();
    };
    m_portControl = std::make_unique<LivePortControl>(env, m_session);
    m_commandPrompt = std::make_unique<WindowPrompt>(this, m_session, env.Station);
    m_commandWaiter = std::make_unique<WindowWaiter>(this);
    // The commands get an empty slot, so each setup entry answers NotCreated until
    // SetCommSetupWindows names a window for it.
    m_noSetupWindows = std::make_unique<SetupWindowsSlot>();
    m_commands = std::make_unique<ControllerCommands>(env, *m_app.Preferences, m_state, *m_controllerOps,
                                                      *m_portControl, *m_commandPrompt, *m_commandWaiter,
                                                      *m_noSetupWindows);
    m_commands->PostMain = [this](int message, qint64 wParam) { platform::postMessage(this, message, wParam); };
    // The debugger is looked up for each message, as it can open and close while the commands
    // live. With none open the message is dropped.
    m_commands->PostDebugger = [this](int message, qint64 wParam) {
        if (QObject *debugger = m_app.DebuggerWindow)
            platform::postMessage(debugger, message, wParam);
    };
    m_commands->ShowCommSummary = [this] { ShowCommSummary(); };
    m_commands->SetCommEnabled = [this](bool on) { SetCommEnabled(on); };
    m_commands->SetNodeAddress = [this](int station) {
        if (m_program)
            m_program->SetNodeAddress(station);
    };

    // Pairs action names with handlers. The lookup goes by these exact spellings, mixed case
    // included, and a name without an action is skipped silently, so a misspelt entry shows only
    // as a menu item that does nothing.
    const std::pair<const char *, void (TFmKorvelMain::*)()> handlers[] = {
        {"AcCtrRun", &TFmKorvelMain::AcCtrRunExecute},
        {"AcCtrPause", &TFmKorvelMain::AcCtrPauseExecute},
        {"AcAppMode", &TFmKorvelMain::AcAppModeExecute},
        {"AcDevelMode", &TFmKorvelMain::AcDevelModeExecute},
        {"AcKillPrg", &TFmKorvelMain::AcKillPrgExecute},
        {"AcCtrRst", &TFmKorvelMain::AcCtrRstExecute},
        {"AcWDT", &TFmKorvelMain::AcWDTExecute},
        {"AcLoaderMode", &TFmKorvelMain::AcLoaderModeExecute},
        {"AcPlcMode", &TFmKorvelMain::AcPlcModeExecute},
        {"AcLoaderCmd", &TFmKorvelMain::AcLoaderCmdExecute},
        {"AcFirmware", &TFmKorvelMain::AcFirmwareExecute},
        {"AcConnect", &TFmKorvelMain::AcConnectExecute},
        {"AcCfgCom", &TFmKorvelMain::AcCfgComExecute},
        {"AcDial", &TFmKorvelMain::AcDialExecute},
        {"AcFindId", &TFmKorvelMain::AcFindIdExecute},
        {"AcCfgTme", &TFmKorvelMain::AcCfgTmeExecute},
        {"AcComCtr", &TFmKorvelMain::AcComCtrExecute},
        {"acDevEthCfg", &TFmKorvelMain::acDevEthCfgExecute},
        {"acSearchDevice", &TFmKorvelMain::acSearchDeviceExecute},
        {"AcComTest", &TFmKorvelMain::AcComTestExecute},
    };
    for (const auto &[name, handler] : handlers) {
        if (QAction *a = action(QString::fromLatin1(name))) {
            // The lambda needs its own copy of the member pointer: the table is local and gone by
            // the time an action triggers, and C++17 does not let a lambda capture a structured
            // binding directly.
            const auto h = handler;
            connect(a, &QAction::triggered, this, [this, h] { (this->*h)(); });
        }
    }
    // StId is both the watched widget and the parent, so the filter is destroyed together with it.
    StId->installEventFilter(new ClickFilter(StId, [this] { StIdClick(); }));
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Set before the port is touched, because the delayed retry in ReleasePortOnDeactivate
        // reads it. Any state other than active counts as inactive, hidden and suspended included.
        m_applicationInactive = state != Qt::ApplicationActive;
        if (state == Qt::ApplicationActive)
            ResumePortOnActivate();
        else
            ReleasePortOnDeactivate();
    });
}

// Can be called several times to give different entries to different windows; a later call for the
// same entry replaces the earlier one, and null takes the entry back to NotCreated.
void TFmKorvelMain::SetCommSetupWindows(CommSetupWindows *windows, std::initializer_list<CommSetupEntry> entries)
{
    // The cast holds because InitControllerCommands puts a SetupWindowsSlot here, so that must
    // have run first.
    auto *slot = static_cast<SetupWindowsSlot *>(m_noSetupWindows.get());
    for (const CommSetupEntry e : entries)
        if (e != CommSetupEntry::Count)
            slot->targets[size_t(e)] = windows;
}

// Returns true when the message was one of the three handled here and false to leave it to the
// caller. The two message parameters are not used.
bool TFmKorvelMain::HandleControllerMessage(int message, qint64, qint64)
{
    switch (message) {
    case MsgRun:
        StartController();
        return true;
    case MsgStop:
        StopController();
        return true;
    case MsgStepMode:
        ToggleStepMode();
        return true;
    default:
        return false;
    }
}

// A ProjectPasswordGate, when set, decides alone and the project is not looked at. Otherwise the
// stored password is passed to the commands, or an empty array when no project is open.
bool TFmKorvelMain::CheckProjectPassword()
{
    if (ProjectPasswordGate)
        return ProjectPasswordGate();
    QByteArray stored;
    if (m_program && m_program->IsProjectOpen()) {
        const auto &password = m_program->Descriptor().projectPassword;
        // The length is given explicitly, so the copy does not stop at a zero byte inside the
        // stored password.
        stored = QByteArray(password.data(), qsizetype(password.size()));
    }
    return m_commands->CheckProjectPassword(stored);
}

int TFmKorvelMain::CheckControllerAccess(int operationBit)
{
    return m_commands->CheckControllerAccess(operationBit);
}

// The mask is cut to its low 16 bits: 0x10003 would arrive as 0x0003.
void TFmKorvelMain::RelockController(int gateResult, int mask)
{
    m_commands->RelockController(gateResult, uint16_t(mask));
}

// The action posts a message instead of calling StartController, so the menu and any other sender
// of MsgRun take the same path through HandleControllerMessage.
void TFmKorvelMain::AcCtrRunExecute()
{
    platform::postMessage(this, MsgRun);
}

void TFmKorvelMain::AcCtrPauseExecute()
{
    platform::postMessage(this, MsgStop);
}

void TFmKorvelMain::StartController()
{
    if (!ControllerIdentifiedOrSay())
        return;
    // Records what the user asked for, before the command runs. If another command is in progress
    // this one is queued, and the flag is already set while it waits.
    m_runAsked = true;
    RunControllerCommand([this] {
        m_commands->StartController();
        ReadBackRunState();
    });
}

void TFmKorvelMain::StopController()
{
    if (!ControllerIdentifiedOrSay())
        return;
    m_runAsked = false;
    RunControllerCommand([this] {
        m_commands->StopController();
        ReadBackRunState();
    });
}

// Call it inside the command, after the start or stop, so that the first read follows it. It does
// not wait for the answers: one read is asked at once and another after kHaltSettleMs, 1000 ms.
void TFmKorvelMain::ReadBackRunState()
{
    // The run state the command left is read back, in place of any status read asked
    // for before the command; and once more after the first scans, as a stop is taken
    // at the end of a scan and a program may halt as it starts.
    QPointer<TFmKorvelMain> self(this);
    // The lambda holds a QPointer instead of this because an answer can arrive after the window is
    // gone; the pointer is then null and the answer is ignored.
    const auto read = [self] {
        if (!self || !self->m_ctrlCom)
            return;
        // The read's result code is ignored: the display and the actions are refreshed after a
        // failed read as well as a good one.
        self->m_ctrlCom->ReadStatusAsync([self](int) {
            if (!self)
                return;
            self->ShowControllerStatus(false);
            self->UpdateActionStates();
        });
    };
    read();
    QTimer::singleShot(kHaltSettleMs, this, read);
}

void TFmKorvelMain::ToggleStepMode()
{
    if (!ControllerIdentifiedOrSay())
        return;
    RunControllerCommand([this] { m_commands->ToggleStepMode(); });
}

void TFmKorvelMain::SetOperatingMode(int mode, bool confirm)
{
    if (!ControllerIdentifiedOrSay())
        return;
    // Mode and confirm are captured by value because the command may be queued and run after this
    // method has returned. Any command given to RunControllerCommand must avoid references to
    // locals for the same reason.
    RunControllerCommand([this, mode, confirm] { m_commands->SetOperatingMode(mode, confirm); });
}

void TFmKorvelMain::AcAppModeExecute()
{
    // The mode numbers are 2 for this action and 1 for AcDevelMode.
    SetOperatingMode(2, true);
}

void TFmKorvelMain::AcDevelModeExecute()
{
    SetOperatingMode(1, true);
}

void TFmKorvelMain::AcKillPrgExecute()
{
    if (!ControllerIdentifiedOrSay())
        return;
    RunControllerCommand([this] { m_commands->KillProgram(); });
}

void TFmKorvelMain::AcCtrRstExecute()
{
    if (!ControllerIdentifiedOrSay())
        return;
    RunControllerCommand([this] { m_commands->ResetController(); });
}

void TFmKorvelMain::AcWDTExecute()
{
    if (!ControllerIdentifiedOrSay())
        return;
    RunControllerCommand([this] { m_commands->WatchdogTest(); });
}

void TFmKorvelMain::AcLoaderModeExecute()
{
    if (!ControllerIdentifiedOrSay())
        return;
    RunControllerCommand([this] { m_commands->EnterLoaderMode(); });
}

void TFmKorvelMain::AcPlcModeExecute()
{
    if (!ControllerIdentifiedOrSay())
        return;
    RunControllerCommand([this] { m_commands->LeaveLoaderMode(); });
}

void TFmKorvelMain::AcLoaderCmdExecute()
{
    m_commands->LoaderCommands();
}

void TFmKorvelMain::AcFirmwareExecute()
{
    // Copied before each call, so a change of the setting counts from the next use without
    // rebuilding the commands.
    m_commands->LoaderTabEnabled = m_settings.EnableLoaderTab;
    m_commands->LoadFirmware();
}

void TFmKorvelMain::AcConnectExecute()
{
    // Connecting skips ControllerIdentifiedOrSay, which would otherwise turn away the very
    // controller that still has to be identified.
    RunControllerCommand([this] { m_commands->ConnectReporting(); });
}

// True means the caller may go on; false means the user has been told and a probe is posted, so
// the caller just returns. Without an m_ctrlCom there is no identification to judge and the answer
// is true.
bool TFmKorvelMain::ControllerIdentifiedOrSay()
{
    // A command is built for the controller's generation: one that was not identified
    // (another controller answers since, or the link came back) gets nothing. It is
    // identified now, and the user gives the command again once it is shown.
    if (!m_ctrlCom || m_ctrlCom->Identified)
        return true;
    constexpr int TxNotIdentified = 63712, TxStoppedAnswering = 63713, TxLineNotOpen = 63714;
    const int station = m_scpPort ? m_scpPort->Station() : m_env->Station;
    // A controller that stopped answering, or whose line is not open, is said to be so,
    // with the port and the cause: it was identified before and is simply not there.
    const bool portReady = m_comPort && m_comPort->PortState() == TMplComPort::PortReady;
    // Picks the message. No port gives 0 and the plain not-identified text. A ready port gives the
    // station's recorded failure, where 0 again means not identified and anything else that it
    // stopped answering. A port that is not ready gives ServerNotActive, which leads to the
    // line-not-open text.
    const int lost = !m_comPort ? 0 : portReady ? m_comPort->StationFailure(station) : ScpStatus::ServerNotActive;
    if (lost != 0) {
        QString text = LoadText(portReady ? TxStoppedAnswering : TxLineNotOpen);
        StripMessageKind(text);
        // The three values go into one arg call, which fills the places in a single pass; chained
        // calls could mistake a percent sign and digit inside the cause sentence for another
        // place.
        ShowMessageBox(text.arg(QString::number(station), PortFailureText::causeSentenceOnPort(m_comPort, lost, station),
                                LoadText(29966)),
                       MkErw, MbFlags::DefButton1);
    } else {
        ShowMessageBox(LoadText(TxNotIdentified).arg(QString::number(station), LoadText(29966)), MkWaw,
                       MbFlags::DefButton1);
    }
    // Posted after the message box has closed, so the new identification is not requested while
    // the user is still reading.
    platform::postMessage(this, KorvelMainWindow::MsgProbe);
    return false;
}

// Blocks the caller for about ms milliseconds while timers, painting and port events go on. A
// WaitHook replaces the whole wait, bar included, and a zero or negative time returns at once.
void TFmKorvelMain::WaitWithProgressBar(int ms)
{
    if (WaitHook) {
        WaitHook(ms);
        return;
    }
    if (ms <= 0)
        return;
    // A bar in the footer, stepped by a timer; user input waits until the end and the
    // commands that use the link stay disabled.
    m_waitBar = new QProgressBar(SbFooter);
    m_waitBar->setObjectName(QStringLiteral("WaitBar"));
    m_waitBar->setTextVisible(false);
    m_waitBar->setRange(0, ms);
    // Leaves 166 pixels of the footer free: a footer 500 wide gives a bar of 334. The lower limits
    // keep the bar visible in a very small footer.
    m_waitBar->setGeometry(2, 2, std::max(10, SbFooter->width() - 166), std::max(4, SbFooter->height() - 2));
    m_waitBar->show();
    m_waitBar->raise();
    const QList<QAction *> disabled = HoldLinkActions();
    QEventLoop loop;
    QTimer step;
    // Time is counted in timer ticks of 100, so it rounds up: for 250, left goes 150, 50, -50 and
    // the loop ends on the third tick, near 300 ms. The bar shows 100, 200 and then 250, held
    // there by the min.
    int left = ms;
    // Capturing locals by reference is sound here because loop.exec returns before they go out of
    // scope, and the timer dies with them.
    connect(&step, &QTimer::timeout, &loop, [&] {
        m_waitBar->setValue(std::min(ms, m_waitBar->value() + 100));
        left -= 100;
        if (left <= 0)
            loop.quit();
    });
    step.start(100);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    for (QAction *a : disabled)
        a->setEnabled(true);
    delete m_waitBar;
    // Cleared along with the delete so that the member does not point to a freed bar between
    // waits.
    m_waitBar = nullptr;
}

// Disables the actions of the link menus and returns just those that were enabled, which the
// caller must enable again. Actions already disabled are not in the list, so they stay disabled
// afterwards, and an action found in two menus is listed once. Entries that open a submenu are
// left alone, and a menu that does not exist is skipped.
QList<QAction *> TFmKorvelMain::HoldLinkActions()
{
    QList<QAction *> disabled;
    for (const char *menuName : {"MNCtrl", "MNComm", "MnHdwAjt", "mnPanelSup", "mnOperMode"}) {
        if (QMenu *m = menu(QString::fromLatin1(menuName)))
            for (QAction *a : m->actions())
                if (a->isEnabled() && !a->menu()) {
                    a->setEnabled(false);
                    disabled << a;
                }
    }
    return disabled;
}

// Runs one command at a time. It returns after the command when none is running, but at once when
// the command is queued, so callers must not count on its effects. Work that depends on the result
// belongs inside the command, as ReadBackRunState does.
void TFmKorvelMain::RunControllerCommand(const std::function<void()> &command)
{
    // A command asked for while one waits for the controller (a message of another
    // window) runs after it.
    if (m_commandRunning) {
        m_queuedCommands << command;
        return;
    }
    m_commandRunning = true;
    AwaitLinkRequests(command);
    m_commandRunning = false;
    // Only the oldest waiting command is taken, and it starts from the event loop, not nested in
    // this call. Its own run then takes the next: with B and C queued behind A, A schedules B and
    // B schedules C.
    if (!m_queuedCommands.isEmpty())
        QMetaObject::invokeMethod(this, [this, next = m_queuedCommands.takeFirst()] { RunControllerCommand(next); },
                                  Qt::QueuedConnection);
}

// Runs the requests before returning, with the link actions held. In a nested call the outer one
// has already disabled them, so the inner list holds only actions enabled since, and the rest stay
// held until the outer call ends.
void TFmKorvelMain::AwaitLinkRequests(const std::function<void()> &requests, bool pauses)
{
    const QList<QAction *> held = HoldLinkActions();
    for (QAction *a : held)
        m_heldActions.insert(a, true);
    {
        // Every request, its access objects' included, waits for its answer with the
        // windows free.
        TMplComPort::AwaitScope awaited(m_comPort);
        // With pauses false both pointers stay null, and no Sleep of the access objects is handed
        // to AwaitedPauses. An access object the session lacks is treated the same way.
        TGIIPlcAccess *gii = pauses ? m_session.GIIPlcAccess() : nullptr;
        TPlcAccess *plc = pauses ? m_session.PlcAccess() : nullptr;
        const AwaitedPauses awaitedPauses(m_comPort, {gii ? &gii->Sleep : nullptr, plc ? &plc->Sleep : nullptr},
                                          m_session.Supervisor());
        // The inner block ends right after this, so both scope objects are gone before the actions
        // come back and a new command can be given.
        requests();
    }
    for (QAction *a : held)
        a->setEnabled(m_heldActions.take(a));
}

void TFmKorvelMain::AcCfgComExecute()
{
    m_commands->CommSettings();
}

void TFmKorvelMain::StIdClick()
{
    m_commands->StationAddress();
}

void TFmKorvelMain::AcDialExecute()
{
    m_commands->Dial();
}

void TFmKorvelMain::AcFindIdExecute()
{
    m_commands->FindStation();
}

void TFmKorvelMain::AcCfgTmeExecute()
{
    m_commands->ClockSetup();
}

void TFmKorvelMain::AcComCtrExecute()
{
    // The gate, the setup's reads and its write wait for their answers with the windows free.
    RunControllerCommand([this] { m_commands->ControllerCommSetup(); });
}

void TFmKorvelMain::SetupDeviceSerialGII()
{
    m_commands->SetupDeviceSerialGII();
}

void TFmKorvelMain::SetupDeviceSerialGIII()
{
    m_commands->SetupDeviceSerialGIII();
}

void TFmKorvelMain::acDevEthCfgExecute()
{
    m_commands->DeviceEthernetSetup();
}

void TFmKorvelMain::acSearchDeviceExecute()
{
    m_commands->SearchDevices();
}

void TFmKorvelMain::AcComTestExecute()
{
    m_commands->CommTest();
}

void TFmKorvelMain::ResumePortOnActivate()
{
    m_commands->ResumePortOnActivate(m_closePending);
}

// A true result from the commands means the port is still held, and one more try is set for
// ReleaseRetryMs later. Each try can set the next, until the port is let go or the program is
// active again.
void TFmKorvelMain::ReleasePortOnDeactivate()
{
    // A request on the line (the poll's, another window's) or a running command keeps the
    // port a moment: it is released once they are done, if the program is still inactive.
    if (m_commands->ReleasePortOnDeactivate())
        QTimer::singleShot(ReleaseRetryMs, this, [this] {
            // Tested when the timer fires, not when it is set: if the user came back in between,
            // releasing now would take the port away from an active program.
            if (m_applicationInactive)
                ReleasePortOnDeactivate();
        });
}
