#pragma once

#include "comm/DeviceRecords.h"
#include "comm/ProgramHeaderGI.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <climits>
#include <functional>
#include <memory>

class ControllerSession;
struct IdBlockGI;
class TGIIPlcAccess;
class TGlobEnv;
class TVelmScpPort;

// What the programming environment knows about the connected controller: its
// identification, run status, program information and the module list of its
// device description base, read per generation through the access objects of the global
// environment. The texts and predicates answer from that cache; only ProgramText (the
// program information on demand) and ClockText (always live) read from the controller.
// Every text operation fills one buffer and returns it.
class TCtrlCom
{
public:
    // The message that carries a setup or battery warning to the main window.
    static constexpr int MsgWarning = 51263;
    static constexpr int WarnSetupInvalid = 16531;
    static constexpr int WarnBatteryWeak = 16532;
    static constexpr int WarnBatteryMissing = 16533;

    static constexpr int NotUpdated = 30401;      // "Controller base not updated"
    static constexpr int StatusUnavailable = 30402;
    static constexpr int NotPlcFirmware = 30410;
    static constexpr int LoaderFirmware = 250;

    // Talks through the session's objects, at the station and generation of `env`.
    TCtrlCom(const ControllerSession &session, TGlobEnv &env);

    int Identify();
    // Identify without waiting, after the supervisor's link check (IsLinked): the reads run
    // one after the other on the port's worker and `done` gets Identify's result (-1 when
    // no controller is linked) on this thread. Meanwhile the controller is not identified.
    // A later IdentifyAsync or ForgetIdentification supersedes it: its answers are dropped
    // and `done` is not called. False when nothing was posted.
    bool IdentifyAsync(std::function<void(int)> done);
    bool IdentifyPending() const { return m_identifyPending; }
    // Not identified any more; an identification on its way is dropped.
    void ForgetIdentification();
    int ReadStatus();
    // The same reads without waiting: they run on the port's worker and `done` gets
    // ReadStatus's result on this thread when the answer comes; the status kept before
    // stays until then. False when nothing was posted (no linked, identified controller
    // with a PLC firmware, or the request was refused): the status is then not read and
    // `done` is not called.
    bool ReadStatusAsync(std::function<void(int)> done);
    // A status read of ReadStatusAsync has not answered yet.
    bool StatusReadPending() const { return m_statusPending; }
    int ReadProgramInfo();
    // A load may have replaced the controller's program (or been read half-way by a
    // status refresh during it): the program information is read again, and until that
    // read has ended the program is said to be being read.
    void ForgetProgramInfo()
    {
        m_programRead = m_programReadFailed = false;
        m_programPending = true;
    }

    // Catalogue id of module n of the controller's SpecBase: -1 without bases or on the first generation, 0 out of range.
    int ModuleIdAt(int n) const;
    int GetClockState(int &state) const;
    // Reads the program information when it is not read yet, unless `readMissing` is off
    // (a status refresh, which never waits for the line: the identification and the load
    // read it).
    const QString &ProgramText(int kind, bool readMissing = true);
    const QString &ClientIdText();
    const QString &SerialNumberText();
    const QString &FirmwareTypeText();
    const QString &ClockStateText();
    void DataFlashText(QString &text) const;
    void BatteryText(QString &text) const;
    const QString &ClockText(int station, int kind);
    // The clock read on the port's worker; `done` is called when it answered, and the
    // rows then come from KeptClockText ("?" before any read). False when nothing was
    // posted (no port, or a read is on the line).
    bool ReadClockAsync(int station, std::function<void()> done);
    const QString &KeptClockText(int kind);
    const QString &MemorySizeText(int kind);
    bool UserNvramSize(int &n) const;
    static bool IsProgramErasable() { return true; }
    const QString &FirmwareVersionText();
    const QString &DeviceModelText();
    int SplitFirmwareVersion(int &major, int &minor, int &build) const;
    int FirmwareType(int &type) const;
    int ModelNumber(int &n) const;
    // -1 for true, as the callers test them.
    int IsProgramLoaded() const;
    int IsRunning() const;
    int IsDevelopMode() const;
    // Later generations: the failure codes of the status read last (status byte 2); 0
    // for the first generation or without a status.
    int FailureCodes() const;

    // Read by the port supervisor on each poll; cleared by the main window to force a
    // new identification.
    bool Identified = false;
    // Posts a message to the main window (warnings 51263 with the text id).
    std::function<void(int message, int wParam)> PostMain;

    const PlcIdentStruct &Ident() const { return m_ident; }
    int Generation() const { return m_ident.generation; }

private:
    // Keeps what a later generation's identification read: its identity and setup record,
    // with the setup warning where it applies.
    void TakeIdentification(const TGIIPlcAccess &gii, int generation);
    // The same for the first generation, from its identity block and the program
    // information's setup base.
    void TakeIdentification(const IdBlockGI &id);
    int Station() const;
    bool Linked() const;
    void Warn(int textId);
    // The generation to read with: the identification's once identified, else the one
    // the environment knows, else the port's answer.
    int CurrentGeneration();
    const QString &Set(const QString &text);
    const QString &FormatClock(int r, std::array<int, 7> c, int kind);
    // Keeps a status record read with ReadStatus's reads (of `generation`); its result.
    int TakeStatus(int generation, int r, const QByteArray &bytes);
    static QString NotAccessible();

    bool m_programInfoGI = false;
    bool m_statusRead = false;
    bool m_programRead = false;
    // The last read of the program's information failed (not merely not read yet).
    bool m_programReadFailed = false;
    bool m_programPending = false; // forgotten for a read that has not ended yet
    bool m_basesRead = false;
    bool m_warningsPending = true;
    QString m_text;
    int m_firmwareType = 251;
    TGlobEnv *m_env;
    const ControllerSession &m_session;
    TVelmScpPort *m_supervisor;

    QByteArray m_setupGII;
    QByteArray m_setupDuo;
    QByteArray m_programBaseGII;
    QByteArray m_statusGII;
    QByteArray m_specBaseGII;
    QByteArray m_setupGIII;
    QByteArray m_programBaseGIII;
    QByteArray m_statusGIII;
    QByteArray m_specBaseGIII;
    ProgramInfoGI m_programInfo;
    ProgramHeaderGI m_headerGI;
    std::array<uint8_t, 4> m_status{};
    PlcIdentStruct m_ident;
    bool m_statusPending = false;
    bool m_identifyPending = false;
    // The identification on its way has identified the controller; its status and
    // program reads follow.
    bool m_identifiedPart = false;
    // The latest identification asked for: the answers of an earlier one are dropped.
    quint64 m_identifyRequest = 0;
    // The latest status read asked for: an answer to an earlier one is older than it.
    quint64 m_statusRequest = 0;
    bool m_clockPending = false;
    static constexpr int NoClockRead = INT_MIN;
    int m_clockStatus = NoClockRead;
    std::array<int, 7> m_clock {};
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Column 1 of the main window's details grid, 14 rows: program date, client id, serial
// number, firmware type and version, clock state, date, time, weekday, RAM, NV-RAM and
// FLASH sizes, data flash, battery. The clock rows are read live at `station`, or with
// `keptClock` are those of the last ReadClockAsync.
QStringList ControllerDetailTexts(TCtrlCom &com, int station, bool keptClock = false);
// `keptClock` also leaves a program information not read yet unread.
