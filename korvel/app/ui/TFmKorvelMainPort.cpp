// The main window's communication port: creating and freeing the port objects, the
// controller identification, and the port and connection events with their lamps.

#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/app/ui/TFmKorvelMainParts.h"

#include "korvel/project/AppContext.h"
#include "korvel/app/ControllerHooks.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/app/TCtrlCom.h"
#include "comm/ControllerState.h"
#include "comm/DeviceModelCatalogue.h"
#include "comm/PortFailureText.h"
#include "platform/MessageEvent.h"
#include "support/OpenMessageBoxes.h"
#include "support/ui/TTrafficLight.h"


#include <QApplication>
#include <QDir>
#include <QPointer>

#include <climits>

using namespace KorvelMainWindow;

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
        // The poll keeps away while a command waits for the line or a load runs its steps
        // (the command's own requests tell the station's state); a load window whose run
        // has ended keeps it away no longer. A command that waits for the user's answer to
        // a box waits for nothing on the line: the checks go on behind the box (they queue
        // before the command's next request). Windows that only hold the port (panels,
        // dumps, the debugger) never keep it away: a lost or returning link is seen
        // whatever windows are open.
        hooks.busy = [this] {
            if (m_comPort && m_comPort->Awaiting())
                return true;
            return (m_commandRunning || m_loadsRunning > 0) && m_state.BusyCount > m_state.PollFreeCount
                && MessageBoxesOpen() == 0;
        };
        // The editor and the debugger keep the poll away only while the user works in
        // them: left open behind the main window, a lost frame is found again by the poll.
        hooks.editorOrDebuggerActive = [this] {
            const QObject *active = QApplication::activeWindow();
            return active && (active == m_app.LadderEditorWindow || active == m_app.DebuggerWindow);
        };
        hooks.identified = [this] { return m_ctrlCom && m_ctrlCom->Identified; };
        hooks.messageTarget = this;
        // A load the controller never confirmed leaves its running bank unknown after
        // Korvel ends too: the next start must not write into it.
        hooks.unconfirmedLoadsFile = QDir(TGlobEnv::DataFolder()).filePath(QStringLiteral("UnconfirmedLoads.txt"));
        m_session.Create(this, m_env->ScpConfigFile, hooks);
        m_comPort = m_session.Port();
        m_scpPort = m_session.Supervisor();
        AttachControllerHooks(*m_env, *m_program, &m_session);
        // Another station (the one an opened project names, such as a converted project's
        // legacy station) is another link: what the window showed of the station before
        // holds no longer, and the new one is shown as the port knows it until it answers.
        m_program->SetStationSelector([this](int station) {
            if (!m_scpPort)
                return;
            const bool changed = station != m_scpPort->Station();
            m_scpPort->SetStation(station);
            if (changed && m_comPort)
                OnConnectionState(m_comPort->GetStationState(station), station);
        });
        connect(m_comPort, &TMplComPort::OnPortState, this,
                [this](TMplComPort *port, int state) { OnPortStateChange(state, port->LastError()); });
        connect(m_comPort, &TMplComPort::OnStationState, this, [this](TMplComPort *, int station, int state) {
            if (m_scpPort && station == m_scpPort->Station())
                OnConnectionState(state, station);
        });
        connect(m_comPort, &TMplComPort::OnPortNotReady, this, [this](TMplComPort *) { OnPortDisconnected(); });
        connect(m_scpPort->State(), &ControllerState::IdentityChanged, this, [this](int) { OnControllerReplaced(); });
        // A user command waiting for the controller shows the busy pointer.
        connect(m_comPort, &TMplComPort::OnAwait, this, [](TMplComPort *, bool waiting) {
            if (waiting)
                QApplication::setOverrideCursor(Qt::BusyCursor);
            else
                QApplication::restoreOverrideCursor();
        });
        m_scpPort->SetStation(m_env->Station);
        m_ctrlCom = std::make_unique<TCtrlCom>(m_session, *m_env);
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
        m_ctrlCom->ForgetIdentification();
    m_env->Generation = 0;
    // A port that failed is reopened by the supervisor's retry when the settings ask for
    // it; the retry starts after the request that saw the failure has returned.
    if (m_env->AutoReopenPort && m_comPort && m_comPort->PortState() == TMplComPort::PortError)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_scpPort && m_comPort && m_comPort->PortState() == TMplComPort::PortError)
                    m_scpPort->SetAutoConnect(true);
            },
            Qt::QueuedConnection);
    platform::postMessage(this, MsgStatus, 4);
}

void TFmKorvelMain::OnControllerReplaced()
{
    // The identification that follows reads the generation anew; answers still on their
    // way for the former controller are dropped.
    if (m_ctrlCom)
        m_ctrlCom->ForgetIdentification();
    m_runAsked = false;
    ++m_connectionChange;
    m_env->Generation = 0;
    // An open debugger shows nothing of the former controller as this one's: it forgets
    // what it read (1: another controller) and reads the state and the bases again, as
    // when the link comes back.
    if (QObject *debugger = m_app.DebuggerWindow)
        platform::postMessage(debugger, 51292, 1);
    platform::postMessage(this, MsgStatus, 4);
}

void TFmKorvelMain::IdentifyController()
{
    // The identification runs on the port's worker and its answer refreshes the window;
    // one on its way answers for the requests that follow it.
    if (m_ctrlCom && m_scpPort && !m_ctrlCom->IdentifyPending()) {
        QPointer<TFmKorvelMain> self(this);
        m_ctrlCom->IdentifyAsync([self](int r) {
            if (!self || !self->m_ctrlCom)
                return;
            if (self->m_env->Generation <= 0)
                self->m_env->Generation = r == 0 ? self->m_ctrlCom->Generation() : 0;
            platform::postMessage(self.data(), MsgStatus, 3);
        });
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

void TFmKorvelMain::SetCommEnabled(bool enabled)
{
    m_commEnabled = enabled;
    platform::postMessage(this, MsgStatus, 4);
}

void TFmKorvelMain::OnPortStateChange(int state, int lastError)
{
    struct Row { int light; int hint; };
    static const Row rows[] = {{st1Cinza, 40122}, {st1Amarelo, 40116}, {st1Vermelho, 0}, {st1Azul, 40117}, {st1Verde, 40118}};
    if (state >= 0 && state <= 4) {
        PortLight->SetTrafficLight(rows[state].light);
        QString hint;
        // A failed port names the port and its device (or channel) after the cause.
        if (state == 2 && m_comPort) {
            hint = PortFailureText::failedPortHint(*m_comPort, lastError,
                                                   m_scpPort ? m_scpPort->Station() : m_env->Station);
        } else {
            hint = LoadText(state == 2 ? lastError : rows[state].hint);
            StripMessageKind(hint);
        }
        PortLight->setToolTip(hint);
        if (state == 2 && lastError == 19214)
            ShowMessageId(19200);
    }
    platform::postMessage(this, MsgStatus, 5);
}

void TFmKorvelMain::OnConnectionState(int kind, qint64)
{
    // A new connection state asks for a new identification; a station that answers is
    // asked for its generation first, on the port's worker. A later state supersedes the
    // answers still on their way.
    if (m_ctrlCom)
        m_ctrlCom->ForgetIdentification();
    m_runAsked = false;
    const quint64 change = ++m_connectionChange;
    m_generationPending = false;
    if (m_comPort && m_scpPort) {
        m_env->Generation = 0;
        if (kind == TMplComPort::StationOk) {
            QPointer<TFmKorvelMain> self(this);
            m_generationPending = true;
            const int posted =
                m_comPort->ReadDeviceGenerationAsync(m_scpPort->Station(), [self, change](int r, int generation) {
                    if (!self || change != self->m_connectionChange)
                        return;
                    self->m_generationPending = false;
                    if (r == 0)
                        self->m_env->Generation = generation;
                    platform::postMessage(self.data(), MsgProbe);
                });
            if (posted != 0) {
                m_generationPending = false;
                platform::postMessage(this, MsgProbe);
            }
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
