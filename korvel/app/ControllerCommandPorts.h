#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

struct ScpCommSettings;
class TMplComPort;
class TPlcAccess;
class TGIIPlcAccess;

// What the main window's controller and communication commands need of the world,
// as small interfaces: the controller access operations, the port, the user and the
// clock. The live implementations sit over the communication objects and the
// windows; tests give fakes.

// Access operations on the current station, by the controller's generation.
class ControllerOps
{
public:
    virtual ~ControllerOps() = default;

    virtual int Station() const = 0;
    // SCP 153 with `request`; the reply (at most 16 bytes) in `reply`.
    virtual int SecurityCommand(const QByteArray &request, QByteArray &reply) = 0;
    // Status bases: second generation 16 bytes, third 19, first generation 14.
    virtual int ReadStatusGII(QByteArray &status) = 0;
    virtual int ReadStatusGIII(QByteArray &status) = 0;
    virtual int ReadStatusGI(QByteArray &status) = 0;
    // Run and stop: first generation through the service command, else the command area.
    virtual int StartProgram(bool firstGeneration) = 0;
    virtual int StopProgram(bool firstGeneration) = 0;
    virtual int StepMode(bool enter) = 0;
    virtual int KillProgram() = 0;
    // SCP 140 to a first-generation controller with a temporary response time-out.
    virtual int ServiceCommandGI(int subFunction, int timeoutMs, const QByteArray &parameters) = 0;
    // SCP 140 sub-function 1 straight through the port (restart).
    virtual int RestartGI() = 0;
    // SCP 153 with a one-letter code ('S' loader, 'T' reset).
    virtual int SendServiceCode(int code) = 0;
    // SCP 128 with an info code.
    virtual int ReadInfoBlock(int infoCode, int length, QByteArray &reply) = 0;
    virtual int RestartInMode(int mode) = 0;
    virtual int EnterApplicationMode() = 0;
    virtual int ReadDeviceGeneration(int &generation) = 0;

    // The connected controller as last identified.
    virtual bool IsRunning() = 0;
    virtual bool HasProgram() = 0;
    virtual bool IsDevelopMode() = 0;
    virtual bool IsProgramErasable() = 0;
    // 251 when the controller was not identified.
    virtual int FirmwareType() = 0;
    virtual bool IsPlcFirmwareKind(int type) = 0;
    virtual int Identify() = 0;
    virtual void ClearProgramInfo() = 0;
    virtual void ClearIdentified() = 0;

    // Device setups of the controller's own ports.
    virtual int ReadGIISetup(QByteArray &record) = 0;
    virtual int WriteGIISetup(const QByteArray &record) = 0;
    virtual int ReadDuoSetup(QByteArray &record) = 0;
    virtual int ReadDuoDescription(QByteArray &record) = 0;
    virtual int WriteDuoSetup(const QByteArray &record) = 0;
    virtual int ReadGIIISetup(QByteArray &record) = 0;
    virtual int ReadGIIIDescription(QByteArray &record) = 0;
    virtual int WriteGIIISetup(QByteArray &record) = 0;

    // The objects the setup windows are opened with (may be null).
    virtual TMplComPort *Port() const = 0;
    virtual TPlcAccess *PlcAccess() const = 0;
    virtual TGIIPlcAccess *GIIPlcAccess() const = 0;
};

// The port component and its supervisor as the port-release logic and the
// communication settings see them.
class PortControl
{
public:
    virtual ~PortControl() = default;
    virtual bool Exists() const = 0;
    virtual int PortState() const = 0;
    // A request is in progress on the worker.
    virtual bool WorkerBusy() const = 0;
    virtual void SetPolling(bool on) = 0;
    virtual void SetAutoConnect(bool on) = 0;
    virtual void SetPortOpen(bool open) = 0;
    virtual void ClearStationStates() = 0;
    virtual int ReadCommSettings(ScpCommSettings &record) = 0;
    virtual int WriteCommSettings(const ScpCommSettings &record) = 0;
    // The status of the port's last failed open (0 when none is known).
    virtual int LastError() const { return 0; }
    // The settings the port's last open applied or tried (null when it never opened):
    // a failure text names the port from them without a request to the worker.
    virtual const ScpCommSettings *AppliedSettings() const { return nullptr; }
};

// Questions, messages and password entry. Results of Show follow the message box
// (0 OK or Yes, -1 No, -2 Cancel).
class CommandPrompt
{
public:
    virtual ~CommandPrompt() = default;
    virtual int Show(int textId) = 0;
    // A failed request's status: where the link failed, the window names the channel.
    virtual int ShowStatus(int status) { return Show(status); }
    // The project password dialog with the stored (scrambled) password: true when the
    // user confirmed; `match` tells whether the scrambled entry matched.
    virtual bool ProjectPassword(const QByteArray &stored, bool &match) = 0;
    // The controller password prompt: true when the user confirmed; `typed` holds the
    // entry, which the caller forgets after use.
    virtual bool ControllerPassword(QString &typed) = 0;
};

// Waits with progress and lets pending window messages run.
class CommandWaiter
{
public:
    virtual ~CommandWaiter() = default;
    virtual void Wait(int ms) = 0;
    virtual void ProcessEvents() {}
};

// The modem window's record (its flags and state).
struct ModemDialRecord {
    static constexpr uint32_t PhoneChanged = 1;
    uint32_t flags = 0;
    int state = 0;
    QString phone; // the number dialled last, kept while the program runs
};

// The communication and device setup windows the main window opens, with the
// arguments and results they take. Each returns the window's modal result (1 OK,
// 2 cancelled, or the window's own code) or NotCreated when it could not be opened.
class CommSetupWindows
{
public:
    static constexpr int NotCreated = -1;
    virtual ~CommSetupWindows() = default;

    // PC driver settings; `ownError` receives the window's own error code on OK.
    virtual int ScpCfg(ScpCommSettings &record, int &ownError) = 0;
    // Station address; on OK `station` holds the new one.
    virtual int PrgPcSta(int &station) = 0;
    virtual int ModemDial(ModemDialRecord &record, int station, TMplComPort *port) = 0;
    virtual int CtrlComCfg(int mode, int station, int option, TPlcAccess *access) = 0;
    virtual int DeviceComCfg(bool showAllPorts, QByteArray &record) = 0;
    virtual int DuoDeviceComCfg(int type, const QByteArray &description, QByteArray &setup) = 0;
    virtual int GIIIDeviceComCfg(int type, const QByteArray &description, QByteArray &setup) = 0;
    virtual int DeviceEthCfg() = 0;
    virtual int GIIIDeviceEthCfg() = 0;
    // `beforeSearch` runs before each search; false stops it. `found` is the station the
    // last search found, untouched when none did.
    virtual int FindS(TGIIPlcAccess *access, const std::function<bool()> &beforeSearch, int &found) = 0;
    // First-generation firmware; `folder` in and out; 2 = cancelled.
    virtual int LdFirm(int flags, QString &folder, int station, TPlcAccess *access) = 0;
    // Loader commands; 3 = the loader has no command support.
    virtual int LoaderFunc(int station, TMplComPort *port) = 0;
    virtual int RtcAcs(int station, TMplComPort *port) = 0;
    // `beforeExchange` runs before the window connects or starts a test; false stops it.
    virtual int ComTest(int station, TMplComPort *port, const std::function<bool()> &beforeExchange) = 0;
    // Firmware and loader load of generations 2-4.
    virtual int LoadFirmware(int station, TMplComPort *port, bool option) = 0;
};

// The entries of CommSetupWindows, so that each installer fills the windows it builds
// and leaves the others to theirs.
enum class CommSetupEntry {
    ScpCfg, PrgPcSta, ModemDial, CtrlComCfg, DeviceComCfg, DuoDeviceComCfg, GIIIDeviceComCfg, DeviceEthCfg,
    GIIIDeviceEthCfg, FindS, LdFirm, LoaderFunc, RtcAcs, ComTest, LoadFirmware, Count
};

// Every setup window reports that it could not be opened; the windows that exist
// override their own entry.
class UnavailableSetupWindows : public CommSetupWindows
{
public:
    int ScpCfg(ScpCommSettings &, int &) override { return NotCreated; }
    int PrgPcSta(int &) override { return NotCreated; }
    int ModemDial(ModemDialRecord &, int, TMplComPort *) override { return NotCreated; }
    int CtrlComCfg(int, int, int, TPlcAccess *) override { return NotCreated; }
    int DeviceComCfg(bool, QByteArray &) override { return NotCreated; }
    int DuoDeviceComCfg(int, const QByteArray &, QByteArray &) override { return NotCreated; }
    int GIIIDeviceComCfg(int, const QByteArray &, QByteArray &) override { return NotCreated; }
    int DeviceEthCfg() override { return NotCreated; }
    int GIIIDeviceEthCfg() override { return NotCreated; }
    int FindS(TGIIPlcAccess *, const std::function<bool()> &, int &) override { return NotCreated; }
    int LdFirm(int, QString &, int, TPlcAccess *) override { return NotCreated; }
    int LoaderFunc(int, TMplComPort *) override { return NotCreated; }
    int RtcAcs(int, TMplComPort *) override { return NotCreated; }
    int ComTest(int, TMplComPort *, const std::function<bool()> &) override { return NotCreated; }
    int LoadFirmware(int, TMplComPort *, bool) override { return NotCreated; }
};
