#pragma once

#include "korvel/app/ControllerCommandPorts.h"

#include <QString>

#include <functional>

class TGlobEnv;
struct AppPreferences;
struct MainWindowState;

// Operation bits of the controller gate.
namespace OperationBit {
constexpr int Reset = 1;
constexpr int Firmware = 2;
constexpr int LoaderMode = 4;
constexpr int CommSetup = 8;
constexpr int ModuleWindows = 64;
constexpr int DeleteProgram = 256;
constexpr int LoadProgram = 512;
constexpr int StopAndStep = 1024;
} // namespace OperationBit

// Results of the controller gate.
namespace GateResult {
constexpr int Unprotected = 1, Free = 2, Unlocked = 3;
constexpr int Cancelled = -1, LinkError = -2, Refused = -3;
} // namespace GateResult

// The 16-byte reply of SCP 153 with request byte 96, read within its bytes.
struct SecurityBlock {
    static constexpr int Size = 16;
    static constexpr uint8_t Request = 96;
    static constexpr int OffMask = 7;
    static constexpr int OffHash = 9;
    uint16_t freeMask = 0;     // a set bit: that operation needs no password; 0: no protection
    uint16_t passwordHash = 0; // of the controller's application password
    // False when the reply is not exactly Size bytes (older firmware: no protection).
    static bool Decode(const QByteArray &reply, SecurityBlock &out);
};

// The request bytes of the unlock and re-lock commands.
QByteArray UnlockRequest(int32_t accessCode);
QByteArray RelockRequest(uint16_t mask);

// The main window's access gates, controller commands and communication actions, run
// on the user-interface thread over the interfaces of ControllerCommandPorts.h. Every
// command that uses the link holds the busy count for exactly as long as it runs,
// whatever path it leaves by; a command that the gate unlocked re-locks the controller.
class ControllerCommands
{
public:
    // Messages it posts.
    static constexpr int MsgStatus = 51257;
    static constexpr int MsgIdentify = 51261;
    static constexpr int MsgDebuggerRefresh = 51289;
    static constexpr int MsgDebuggerStep = 51290;
    static constexpr int MaxPasswordFailures = 10;
    static constexpr int ControllerPasswordLimit = 10;
    static constexpr int ResponseTimeout = 2500;

    ControllerCommands(TGlobEnv &env, AppPreferences &prefs, MainWindowState &state, ControllerOps &ops,
                       PortControl &port, CommandPrompt &prompt, CommandWaiter &waiter, CommSetupWindows &windows);

    // Gates.
    bool CheckProjectPassword(const QByteArray &storedPassword);
    int CheckControllerAccess(int operationBit);
    void RelockController(int gateResult, uint16_t mask = 0xFFFF);
    int ProjectPasswordFailures() const { return m_projectFailures; }
    int ControllerPasswordFailures() const { return m_controllerFailures; }
    // Whether the settings' protection switch applies (only in developer mode).
    bool ProtectionDisabled() const;

    // Controller commands.
    void StartController();
    void StopController();
    void ToggleStepMode();
    void SetOperatingMode(int mode, bool confirm);
    void KillProgram();
    void ResetController();
    void WatchdogTest();
    void EnterLoaderMode();
    void LeaveLoaderMode();
    void LoaderCommands();
    void LoadFirmware();
    void Connect();
    // "Conectar": opens the port again when it is not ready or its line went away, asks
    // the current station for its controller and says what came of it: the controller
    // linked, the port that did not open (naming its device) or the station that did not
    // answer.
    void ConnectReporting();

    // Communication actions.
    void CommSettings();
    void StationAddress();
    // The station search and the controller clock windows.
    void FindStation();
    void ClockSetup();
    void Dial();
    void ControllerCommSetup();
    void SetupDeviceSerialGII();
    void SetupDeviceSerialGIII();
    void DeviceEthernetSetup();
    void SearchDevices();
    void CommTest();
    void ResumePortOnActivate(bool closePending);
    // Releases the open port while the program is inactive. True when a command or a
    // request on the line holds it for now: the caller tries again once they are done.
    bool ReleasePortOnDeactivate();

    ModemDialRecord &ModemRecord() { return m_modem; }

    // Hooks to the main window; empty ones do nothing.
    std::function<void(int message, qint64 wParam)> PostMain;
    // Posts to the debugger window when it is open.
    std::function<void(int message, qint64 wParam)> PostDebugger;
    std::function<void()> ShowCommSummary;
    std::function<void(bool)> SetCommEnabled;
    std::function<void(int)> SetNodeAddress;
    // The settings' loader-tab switch.
    bool LoaderTabEnabled = false;

private:
    class BusyScope;
    // Reads the run state of generations 2-4: 1 running, 0 stopped, -1 the read failed.
    int ReadRunState(QByteArray *status = nullptr);
    int Generation() const;
    bool Ask(int textId);
    void ShowError(int status);
    // The failure of a setup write: a lost line says the setup was not written (or not
    // confirmed), with the station and the port.
    void ShowSetupNotWritten(int status);
    void Post(int message, qint64 wParam = 0);
    void PostToDebugger(int message, qint64 wParam = 0);
    int ServiceGI(int subFunction, const QByteArray &parameters = {});
    // The link check behind ConnectReporting and the settings and station changes:
    // `reopen` opens the port again first; `sayLinked` also reports success. True when
    // the station answered.
    bool LinkReporting(bool reopen, bool sayLinked);
    // A port that failed or closed opens again; false, after saying which port did not
    // open and why, when it stays shut.
    bool PortReadyReporting();
    void ShowPortFailed(int station);
    void ReopenPort();
    // The port as the user knows it: "COM1 (/dev/ttyS0)" or the station's TCP channel.
    QString PortDescription(int station);

    TGlobEnv &m_env;
    AppPreferences &m_prefs;
    MainWindowState &m_state;
    ControllerOps &m_ops;
    PortControl &m_port;
    CommandPrompt &m_prompt;
    CommandWaiter &m_waiter;
    CommSetupWindows &m_windows;
    int m_projectFailures = 0;
    int m_controllerFailures = 0;
    ModemDialRecord m_modem;
    // The station the last station search found; -1 before any.
    int m_foundStation = -1;
};
