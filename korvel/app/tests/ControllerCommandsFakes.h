/*
 * Lets a test drive ControllerCommands without a controller, a port, dialogs or real waiting. The
 * test creates one Log, hands it to the fakes by reference, sets their public fields, runs a
 * command and then reads the log and the recorded values. Because the log is shared, its order
 * shows how operations, port switching, messages, waits and windows follow one another, and it has
 * to outlive the fakes. Simple state queries answer from fields without being logged. Unset
 * results mean success, which is 0 for operations and 1 for windows.
 */
#pragma once

// Fakes of the interfaces the main window's controller commands run over: they record
// every call in one log and answer from tables the test fills.

#include "comm/ScpCommSettings.h"
#include "korvel/app/ControllerCommands.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace cmdtest {

// Entries are plain strings in call order, usually a name followed by its arguments after colons,
// such as "wait:1000".
struct Log {
    QStringList calls;
    void add(const QString &c) { calls << c; }
    // Matches by prefix, so "open:" counts the windows opened whatever their name, and "start"
    // also counts "startGI". Use has() for one exact entry.
    int count(const QString &prefix) const
    {
        int n = 0;
        for (const QString &c : calls)
            n += c.startsWith(prefix) ? 1 : 0;
        return n;
    }
    bool has(const QString &c) const { return calls.contains(c); }
};

// Results come from the results map, except for the security and status statuses, which have
// fields of their own, and Identify, which returns 0. Setting a result does not change what is
// logged: a failing call still leaves its entry.
class FakeOps : public ControllerOps
{
public:
    explicit FakeOps(Log &log) : log(log) {}
    Log &log;
    // SCP 153: the security block and the status of each request kind.
    QByteArray securityBlock = QByteArray(16, '\0');
    int securityStatus = 0;
    int unlockStatus = 0;
    int relockStatus = 0;
    QByteArray status = QByteArray(16, '\0');
    int statusResult = 0;
    // The keys can be shorter than the log entries: "step" covers entering and leaving, "128"
    // covers every block code, and "140:5" covers sub-command 5 with any time-out and data.
    QMap<QString, int> results; // per operation name, default 0
    bool running = false, program = false, develop = false, erasable = true;
    int firmwareType = 1;
    int generationRead = 4;
    QByteArray infoBlock = QByteArray(14, '\0');
    QByteArray statusGI = QByteArray(14, '\0');
    QList<QByteArray> securityRequests;

    int result(const QString &name) const { return results.value(name, 0); }
    int Station() const override { return 1; }
    // Keeps the raw request for byte checks and logs it in hex, so the one-byte block read 60h
    // becomes "153:60".
    int SecurityCommand(const QByteArray &request, QByteArray &reply) override
    {
        securityRequests << request;
        log.add(QStringLiteral("153:") + QString::fromLatin1(request.toHex()));
        reply.clear();
        // A one-byte request is the block read. The reply was cleared first, so it stays empty
        // when securityStatus reports a failure.
        if (request.size() == 1) {
            if (securityStatus == 0)
                reply = securityBlock;
            return securityStatus;
        }
        const bool relock = uint8_t(request.at(1)) == 0 && uint8_t(request.at(2)) == 0 && uint8_t(request.at(3)) != 0xFF;
        return relock ? relockStatus : unlockStatus;
    }
    // Cuts the shared status field to 16 bytes, while ReadStatusGIII hands it over whole. Both
    // fill the buffer even when statusResult is an error.
    int ReadStatusGII(QByteArray &s) override { log.add("statusGII"); s = status.left(16); return statusResult; }
    int ReadStatusGIII(QByteArray &s) override { log.add("statusGIII"); s = status; return statusResult; }
    // Independent of the other two status reads: it has its own 14-byte buffer and takes its
    // result from the map.
    int ReadStatusGI(QByteArray &s) override { log.add("statusGI"); s = statusGI; return result("statusGI"); }
    int StartProgram(bool gi) override { log.add(gi ? "startGI" : "start"); return result(gi ? "startGI" : "start"); }
    int StopProgram(bool gi) override { log.add(gi ? "stopGI" : "stop"); return result(gi ? "stopGI" : "stop"); }
    int StepMode(bool enter) override { log.add(enter ? "step:enter" : "step:leave"); return result("step"); }
    int KillProgram() override { log.add("kill"); return result("kill"); }
    // Sub-command 5 with a time-out of 200 and the data 01h 0Ah is logged as "140:5:200:010a",
    // while its result is looked up under "140:5".
    int ServiceCommandGI(int sub, int timeoutMs, const QByteArray &p) override
    {
        log.add(QStringLiteral("140:%1:%2:%3").arg(sub).arg(timeoutMs).arg(QString::fromLatin1(p.toHex())));
        return result(QStringLiteral("140:%1").arg(sub));
    }
    int RestartGI() override { log.add("restartGI"); return result("restartGI"); }
    // The code is logged as a character, so 84 gives "code:T", which is also the key of its
    // result.
    int SendServiceCode(int code) override
    {
        log.add(QStringLiteral("code:%1").arg(QChar(code)));
        return result(QStringLiteral("code:%1").arg(QChar(code)));
    }
    // The code and length are only logged: the reply is infoBlock as it stands, whatever length
    // was asked for.
    int ReadInfoBlock(int code, int length, QByteArray &reply) override
    {
        log.add(QStringLiteral("128:%1:%2").arg(code).arg(length));
        reply = infoBlock;
        return result("128");
    }
    int RestartInMode(int mode) override { log.add(QStringLiteral("restartIn:%1").arg(mode)); return result("restartIn"); }
    int EnterApplicationMode() override { log.add("appMode"); return result("appMode"); }
    int ReadDeviceGeneration(int &g) override
    {
        log.add("generation");
        // Set before the result is looked up, so the caller gets a generation even from a failing
        // read.
        g = generationRead;
        return result("generation");
    }
    // These flags are independent fields: StopProgram does not clear running, nor does KillProgram
    // clear program. A test that needs the new state has to set it.
    bool IsRunning() override { return running; }
    bool HasProgram() override { return program; }
    bool IsDevelopMode() override { return develop; }
    bool IsProgramErasable() override { return erasable; }
    int FirmwareType() override { return firmwareType; }
    // Only 250 and 251 are refused, so the default firmwareType of 1 passes.
    bool IsPlcFirmwareKind(int type) override { return type != 250 && type != 251; }
    int Identify() override { log.add("identify"); return 0; }
    void ClearProgramInfo() override { log.add("clearProgramInfo"); }
    void ClearIdentified() override { log.add("clearIdentified"); }
    // Each setup read fills its block with a different letter, so a test can tell from the bytes
    // which block reached a window or a write.
    int ReadGIISetup(QByteArray &r) override { log.add("readGII"); r = QByteArray(136, 'a'); return result("readGII"); }
    // The data to write is dropped; the log shows that a write took place, not what it held.
    int WriteGIISetup(const QByteArray &) override { log.add("writeGII"); return result("writeGII"); }
    int ReadDuoSetup(QByteArray &r) override { log.add("readDuo"); r = QByteArray(144, 'b'); return result("readDuo"); }
    int ReadDuoDescription(QByteArray &r) override { log.add("readDuoDesc"); r = QByteArray(64, 'c'); return result("readDuoDesc"); }
    int WriteDuoSetup(const QByteArray &) override { log.add("writeDuo"); return result("writeDuo"); }
    int ReadGIIISetup(QByteArray &r) override { log.add("readGIII"); r = QByteArray(144, 'd'); return result("readGIII"); }
    int ReadGIIIDescription(QByteArray &r) override { log.add("readGIIIDesc"); r = QByteArray(64, 'e'); return result("readGIIIDesc"); }
    int WriteGIIISetup(QByteArray &) override { log.add("writeGIII"); return result("writeGIII"); }
    // The three accessors return null, so commands run over this fake can hand the windows no real
    // port or access object.
    TMplComPort *Port() const override { return nullptr; }
    TPlcAccess *PlcAccess() const override { return nullptr; }
    TGIIPlcAccess *GIIPlcAccess() const override { return nullptr; }
};

// The switching calls are only logged and leave the fields alone: after SetPortOpen(false),
// PortState() still returns state.
class FakePort : public PortControl
{
public:
    explicit FakePort(Log &log) : log(log) {}
    Log &log;
    bool exists = true;
    int state = 4;
    bool workerBusy = false;
    int readResult = 0, writeResult = 0;
    ScpCommSettings fileRecord;
    bool Exists() const override { return exists; }
    int PortState() const override { return state; }
    bool WorkerBusy() const override { return workerBusy; }
    void SetPolling(bool on) override { log.add(on ? "polling:on" : "polling:off"); }
    void SetAutoConnect(bool on) override { log.add(on ? "auto:on" : "auto:off"); }
    void SetPortOpen(bool open) override { log.add(open ? "port:open" : "port:close"); }
    void ClearStationStates() override { log.add("clearStations"); }
    // The record is copied out even when readResult is an error, so a test can check that the
    // caller goes by the result.
    int ReadCommSettings(ScpCommSettings &r) override { log.add("readSettings"); r = fileRecord; return readResult; }
    int WriteCommSettings(const ScpCommSettings &r) override
    {
        log.add("writeSettings");
        // Only a successful write replaces fileRecord; a later read then returns the new settings,
        // and after a failed write the old ones.
        if (writeResult == 0)
            fileRecord = r;
        return writeResult;
    }
};

class FakePrompt : public CommandPrompt
{
public:
    explicit FakePrompt(Log &log) : log(log) {}
    Log &log;
    QList<int> shown;
    int answer = 0;             // to every question (0 Yes, -1 No)
    QStringList passwords;      // typed in turn; an empty list cancels
    int passwordPrompts = 0;
    bool projectConfirm = true; // the project dialog's button
    bool projectMatch = false;
    int projectPrompts = 0;
    // The same answer goes back for each message, whether it is a question or a notice, so a
    // command that asks twice gets it twice.
    int Show(int id) override
    {
        shown << id;
        log.add(QStringLiteral("show:%1").arg(id));
        return answer;
    }
    // The match is filled in even when the dialog counts as cancelled. The call leaves no log
    // entry, only the count in projectPrompts.
    bool ProjectPassword(const QByteArray &, bool &match) override
    {
        ++projectPrompts;
        match = projectMatch;
        return projectConfirm;
    }
    bool ControllerPassword(QString &typed) override
    {
        // Counted before the list is looked at, so a cancelled prompt counts too. On cancel, typed
        // keeps the caller's value.
        ++passwordPrompts;
        if (passwords.isEmpty())
            return false;
        typed = passwords.takeFirst();
        return true;
    }
};

class FakeWaiter : public CommandWaiter
{
public:
    explicit FakeWaiter(Log &log) : log(log) {}
    Log &log;
    // Returns at once; the requested time can be checked only through the log.
    void Wait(int ms) override { log.add(QStringLiteral("wait:%1").arg(ms)); }
};

// A window is opened by logging its name and returning the result set for it. Windows that fill no
// output leave the caller's buffers as they were, even when they report OK.
class FakeWindows : public CommSetupWindows
{
public:
    explicit FakeWindows(Log &log) : log(log) {}
    Log &log;
    QMap<QString, int> results; // per window, default 1 (OK)
    int scpOwnError = 0;
    int newStation = -1;
    // Stays at -2 until the station window is opened, then holds the station the caller passed in.
    int stationShown = -2;
    bool changeServer = false;
    QString firmwareFolderOut;
    int result(const QString &n) const { return results.value(n, 1); }
    int open(const QString &n)
    {
        log.add(QStringLiteral("open:") + n);
        return result(n);
    }
    // The record is changed before the result is known, so a cancelled window also returns a
    // changed baud rate, and a test can see whether the caller discards it.
    int ScpCfg(ScpCommSettings &r, int &ownError) override
    {
        ownError = scpOwnError;
        r.pcpsBaud = 9600;
        if (changeServer)
            r.M_USE_SCP_SERVER = !r.M_USE_SCP_SERVER;
        return open("ScpCfg");
    }
    int PrgPcSta(int &station) override
    {
        stationShown = station;
        // Station 0 can be entered as well; a negative newStation leaves the caller's number
        // unchanged.
        if (newStation >= 0)
            station = newStation;
        return open("PrgPcSta");
    }
    int ModemDial(ModemDialRecord &, int, TMplComPort *) override { return open("ModemDial"); }
    int CtrlComCfg(int, int, int, TPlcAccess *) override { return open("CtrlComCfg"); }
    int DeviceComCfg(bool, QByteArray &) override { return open("DeviceComCfg"); }
    int DuoDeviceComCfg(int, const QByteArray &, QByteArray &) override { return open("DuoDeviceComCfg"); }
    int GIIIDeviceComCfg(int, const QByteArray &, QByteArray &) override { return open("GIIIDeviceComCfg"); }
    int DeviceEthCfg() override { return open("DeviceEthCfg"); }
    int GIIIDeviceEthCfg() override { return open("GIIIDeviceEthCfg"); }
    int FindS(TGIIPlcAccess *, const std::function<bool()> &, int &found) override
    {
        // The station found and the window's result are set separately: with foundStation at 0 the
        // window still returns OK by default, and found keeps its value.
        if (foundStation > 0)
            found = foundStation;
        return open("FindS");
    }
    // The station a search finds, none while 0.
    int foundStation = 0;
    // Leaves two entries, first the flags as "LdFirm:3" for flags of 3, then "open:LdFirm". The
    // folder is replaced only when the test has set one.
    int LdFirm(int flags, QString &folder, int, TPlcAccess *) override
    {
        log.add(QStringLiteral("LdFirm:%1").arg(flags));
        if (!firmwareFolderOut.isEmpty())
            folder = firmwareFolderOut;
        return open("LdFirm");
    }
    int LoaderFunc(int, TMplComPort *) override { return open("LoaderFunc"); }
    int RtcAcs(int, TMplComPort *) override { return open("RtcAcs"); }
    int ComTest(int, TMplComPort *, const std::function<bool()> &) override { return open("ComTest"); }
    int LoadFirmware(int, TMplComPort *, bool) override { return open("LoadFirmware"); }
};

} // namespace cmdtest
