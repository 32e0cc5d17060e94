#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class ControllerState;
class QTimer;
class TGIIPlcAccess;
class TMplComPort;
class TPlcAccess;

// What the supervisor needs of its owner, so that this layer never reaches into the
// application: the settings file, whether the port reopens by itself, whether a command
// of the owner works the line or the editor or the debugger is active, whether the
// controller was identified, and who receives the status and identify requests (51257,
// 51261). Empty hooks answer false and post nothing.
struct ScpPortHooks {
    std::function<QString()> settingsFile;
    bool autoReopen = false;
    // A command or a load works the line (waits for its answer, or runs its steps): the
    // poll neither checks nor posts meanwhile, the command's own requests tell the
    // station's state. Windows that only keep the line open (panels, dumps, tools) are
    // no reason: the link is supervised whatever windows are open.
    std::function<bool()> busy;
    std::function<bool()> editorOrDebuggerActive;
    std::function<bool()> identified;
    QObject *messageTarget = nullptr;
    // Where the later-generation access keeps what unconfirmed loads left, across starts
    // (TGIIPlcAccess::KeepUnconfirmedLoadsIn); empty: in memory only.
    QString unconfirmedLoadsFile;
};

// Watches the port component for its owner: keeps the current station, polls it with a
// presence check and a read of the controller's identity while polling is on (another
// identity at the station is told through State()), asks the owner for a status refresh
// on every tick the station answers, whatever other windows talk to it or keep the line
// open (only a command of the owner that works the line holds the poll back), reopens
// the port while automatic reopening is on and the port is not ready, and opens and
// closes the port with the owner's settings file. Both timers are children of this object and fire on its thread; the presence
// check runs on the port's worker and its outcome comes back as an event, so that the
// owner's thread never waits for the station.
//
// It also owns the two controller-access objects the rest of the program uses through
// the global environment: a second/third-generation access (environment version 2903)
// and, when a port is given, a first-generation PLC access (the owner copies the pointers
// into its global environment and clears them before this object goes), and answers
// whether a controller is linked at the current station.
class TVelmScpPort : public QObject
{
    Q_OBJECT
public:
    static constexpr int EnvironmentVersion = 2903;
    static constexpr int CorruptedSetup = 19070;
    // A station that stopped answering is seen within two periods and a check's time-out.
    static constexpr int PollPeriod = 2000;
    static constexpr int FirstPoll = 1000;
    static constexpr int ReconnectPeriod = 15000;
    static constexpr int MsgRefreshStatus = 51257;
    static constexpr int MsgIdentify = 51261;
    // Poll ticks after which a check whose outcome never came is forgotten (some 30 s:
    // longer than the worker's time-outs of a check queued behind other requests).
    static constexpr int LostCheckTicks = 15;
    // While other requests prove the station present the presence check is left out,
    // but the controller's identity is read at least every this many ticks.
    static constexpr int IdentityTicks = 3;

    // `port` may be none: every operation then does nothing and the queries answer false.
    TVelmScpPort(QObject *owner, TMplComPort *port, ScpPortHooks hooks = {});
    ~TVelmScpPort() override;

    TMplComPort *Port() const { return m_port; }
    QTimer *PollTimer() const { return m_pollTimer; }
    QTimer *ReconnectTimer() const { return m_reconnectTimer; }
    bool Polling() const { return m_polling; }
    bool AutoConnect() const { return m_autoConnect; }
    int Station() const { return m_station; }
    int SuccessMark() const { return m_successMark; }
    // A presence check is on the line and its outcome has not come back yet.
    bool CheckPending() const { return m_checksPending > 0; }
    // What the session knows of the controller at the station; the poll gives it the
    // identity it reads. Owned by this object.
    ControllerState *State() const { return m_state; }

    bool IsPortReady() const;
    void SetStation(int station);
    void SetPolling(bool on);
    void SetPortOpen(bool open);
    void SetAutoConnect(bool on);
    void PollTimerTick();
    void ReconnectTimerTick();
    // The connection of a channel closed (the peer went, or the line was dropped to
    // resynchronise): the station is checked now rather than at the next tick, so that
    // a controller that went away is shown at once. Called on this object's thread.
    void ConnectionClosed();

    TGIIPlcAccess *GIIPlcAccess() const { return m_gii.get(); }
    TPlcAccess *PlcAccess() const { return m_plc.get(); }

    // True when the current station answers (station state 3) and a controller was
    // identified there since the last failure; identifies it once otherwise.
    bool IsLinked();
    bool Linked() const { return m_linked; }
    // IsLinked without waiting: the identification it may need runs on the port's worker
    // and `done` gets the answer on this thread (a later turn of the loop when it is known
    // already). False, with `done` not called, when there is no port.
    bool IsLinkedAsync(std::function<void(bool linked)> done);

private:
    // Posts the presence check of `station`; `report` asks the owner for a status
    // refresh or an identification when the station answers.
    void StartCheck(int station, bool report);
    // The identity read after a check that reports: the description, or the setup record
    // where the controller has no description; `done` gets the status and the identity.
    void ReadIdentity(int station, std::function<void(int status, const QByteArray &identity)> done);
    void CheckDone(int status);
    // Asks the owner for a status refresh, or an identification when not identified.
    void Report();

    QPointer<TMplComPort> m_port;
    ScpPortHooks m_hooks;
    QTimer *m_pollTimer = nullptr;
    QTimer *m_reconnectTimer = nullptr;
    QMetaObject::Connection m_reconnectHandler;
    bool m_polling = false;
    // Polling was on when the station went to none: a station chosen again resumes it.
    bool m_pollingWithoutStation = false;
    bool m_autoConnect = false;
    int m_station = -1;
    int m_successMark = 0x7FFFFFFF;
    std::unique_ptr<TGIIPlcAccess> m_gii;
    std::unique_ptr<TPlcAccess> m_plc;
    bool m_linked = false;
    int m_checksPending = 0;
    int m_ticksWaited = 0;
    // Ticks since the identity was last read.
    int m_ticksSinceIdentity = 0;
    ControllerState *m_state = nullptr;
};
