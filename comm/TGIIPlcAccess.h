#pragma once

#include "comm/ControllerFamily.h"
#include "comm/TCodeLoader.h"

#include <QByteArray>

#include <functional>
#include <map>

// Controller access of the second generation (generation codes 2 and 3) and the third
// (code 4): the base directory and the bases it points to, each read over the family's
// row (ControllerFamily), commands through the device's command area, run/stop/step
// modes, deleting the program, loading an application into the bank that is not
// running, and the text operands in M words.
//
// Base readers and RunCommand take a 16-bit address: 0 refreshes the identification and
// the directory and uses the directory's address, 0xFFFF uses the directory read before,
// any other value is the device address to use.
class TGIIPlcAccess : public TCodeLoader
{
public:
    using ProgramChangedHook = std::function<void(bool &proceed)>;
    // (stop&): asked when a load finds the controller running from a bank it cannot tell;
    // set `stop` to have the controller stopped first (and started again after the load).
    using BankUnknownHook = std::function<void(bool &stop)>;
    using WriteApplicationHook =
        std::function<int(int station, const QString &path, int expectedEnvironment, const AddressList &addresses)>;

    static constexpr uint16_t RefreshDirectory = 0;
    static constexpr uint16_t PreviousDirectory = 0xFFFF;
    static constexpr int IllegalValue = 16082;       // "Illegal data value"
    static constexpr int CanceledByUser = 16254;     // "Process canceled by user"
    static constexpr int CommandTimeout = 16517;     // "Sent command processing timeout"
    static constexpr int ProgramMissingAfterLoad = 59052; // the load ended, the controller reports no program
    static constexpr int ProgramDiffersAfterLoad = 59741; // the program reported after the load is not the one sent
    // The load ended, the program the controller reports is not the one sent.
    static constexpr int NotGIIIFirmware = 16523;
    // The controller runs, and which of its banks it runs from is not known: nothing was
    // written (the user did not have it stopped first).
    static constexpr int RunningBankUnknown = 62260;
    // Commands of the command area.
    enum { CmdReloadProgram = 128, CmdProgramUnchanged = 129, CmdStart = 130, CmdStop = 131, CmdStep = 136 };

    TGIIPlcAccess(TMplComPort *port, int environmentVersion);

    // From a status base of either later family (the same first byte).
    static bool HasProgram(const QByteArray &status);
    static bool InStepMode(const QByteArray &status);

    int ReadIdentification(int station);
    // The same without waiting (IdentifyAsync, then the directory): `done` gets
    // ReadIdentification's status on this thread. 0 when posted; otherwise the status, and
    // `done` is not called.
    int ReadIdentificationAsync(int station, std::function<void(int status)> done);
    // The base directory of the family into Directory.
    int ReadBaseDirectory(const ControllerFamily &family, int station);
    int ReadStatus(const ControllerFamily &family, int station, QByteArray &status, uint16_t address);
    // The status base at the directory read before, without waiting: `done` gets the
    // status and the decoded record as an event (the port component's asynchronous path).
    // 0 when posted; -1 without a port or a status address in that directory.
    int ReadStatusAsync(const ControllerFamily &family, int station,
                        std::function<void(int status, const QByteArray &record)> done);
    int ReadSpecBase(const ControllerFamily &family, int station, QByteArray &record, uint16_t address);
    int ReadProgramBase(const ControllerFamily &family, int station, QByteArray &record, uint16_t address);
    // The two bases at the directory read before, without waiting: `done` gets the status
    // and the decoded record. 0 when posted; -1 without a port or that base in the directory.
    using RecordDone = std::function<void(int status, const QByteArray &record)>;
    int ReadSpecBaseAsync(const ControllerFamily &family, int station, RecordDone done);
    int ReadProgramBaseAsync(const ControllerFamily &family, int station, RecordDone done);
    // A family whose memory map is counted: `record` byte 0 holds the entry count on entry.
    int ReadMemoryMap(const ControllerFamily &family, int station, QByteArray &record, uint16_t address);
    int ReadIoMap(const ControllerFamily &family, int station, QByteArray &record, uint16_t address);

    // Force tables of an I/O map (point counts at words 1 and 4, table address at word 6).
    int ReadForceTable(int station, const QByteArray &ioMap, QByteArray &table);
    int WriteForceTable(int station, const QByteArray &ioMap, const QByteArray &table);
    static void ClearForceTable(const QByteArray &ioMap, QByteArray &table);

    // The 10-byte command block is written, then read back every 200 ms within the
    // limit; the controller's status of the command, or 16517 when it was not processed.
    int RunCommand(int station, QByteArray &block, uint16_t address, int limitMs);
    int StartProgram(int station);
    int StopProgram(int station);
    int StepMode(int station, bool on);
    int KillProgram(int station);
    // StartProgram, StopProgram and StepMode without waiting: the identification, the
    // block's write and its read-backs (Sleep, when set, stands for the pause between
    // them) run on the port's worker, and `done` gets the synchronous call's status on
    // this thread. 0 when posted; otherwise the status, and `done` is not called.
    int StartProgramAsync(int station, std::function<void(int status)> done);
    int StopProgramAsync(int station, std::function<void(int status)> done);
    int StepModeAsync(int station, bool on, std::function<void(int status)> done);
    int LoadApplication(int station, const QString &path, int environmentVersion, int expectedEnvironment);
    // What a load the user cancelled during its writes, or one whose line failed once
    // they had begun, left of the program the controller held. Such a program's own bank
    // is never written (the writes go to the other bank and then to the program base,
    // last), and the controller is never stopped: the status and the program base are
    // read back (at most ReadBackLimitMs) to tell whether the controller still holds it.
    static constexpr int ReadBackLimitMs = 3000;
    // How far the last load went: its checks and reads only (nothing written), into the
    // block writes, every block written (the final command not yet sent), the final
    // command sent (not confirmed: it may reach the controller), or the final command
    // confirmed (the controller told to take the program written).
    enum class LoadReach { Checks, Blocks, Written, Ordered, Commanded };
    struct StoppedLoad {
        LoadReach reach = LoadReach::Checks;
        bool earlierProgram = false; // a program was there: the writes went to the other bank
        int readBack = -1;           // status of the read-back, 0 when read
        bool kept = false;           // read back: the program base is the earlier one
        bool running = false;        // read back: the controller runs a program
        QString name;                // read back: the name of the program its base names
        bool stoppedFirst = false;   // the controller was stopped for the load (its running bank unknown)
    };
    StoppedLoad LastStop;

    // A later generation runs its program from the bank its program base named when it
    // took that base (a load's final command, or a restart). A load that ended before the
    // controller confirmed that command may have left a base that names the other bank;
    // from then on the base read from the controller is known to name the bank that runs
    // only while it is the base the controller had taken, until a load at that station is
    // confirmed (or the controller tells that it processed the command). Whether `base`,
    // read at `station`, names the program the controller runs.
    bool BaseNamesRunningProgram(int station, const QByteArray &base) const;
    // Forgets what an unconfirmed load left at a station (its program was erased).
    void ForgetUnconfirmedLoad(int station);
    // Keeps what unconfirmed loads left in `path` (one line a station) and reads what it
    // holds: the controller goes on running from the bank it took after this program ends,
    // so a later start must not take the base a failed load wrote for the bank that runs.
    // Each record names the controller it was made with (generation, model and serial
    // number) and holds only for it. Empty: kept in memory only.
    void KeepUnconfirmedLoadsIn(const QString &path);

    // Text operands of `size` bytes (even, 2..254) below M word TextOperandTop.
    int ReadTextOperand(int station, int index, int size, QByteArray &text);
    int WriteTextOperand(int station, int index, int size, const QByteArray &text);
    // The same without waiting (the port component's asynchronous path): `done` gets the
    // status and, for a read, the record (also with 16082, as the synchronous read). 0 when
    // posted; otherwise the status, and `done` is not called.
    int ReadTextOperandAsync(int station, int index, int size, std::function<void(int, const QByteArray &)> done);
    int WriteTextOperandAsync(int station, int index, int size, const QByteArray &text,
                              std::function<void(int, const QByteArray &)> done);

    // Keeps the identification, the records it read and the base directory of an access
    // object as they were for its own life. A window that reads over the session's shared
    // object, refreshing the directory as it goes (perhaps of another station), leaves the
    // other users the device they identified. A null object keeps nothing.
    class KeptIdentification
    {
    public:
        explicit KeptIdentification(TGIIPlcAccess *access);
        ~KeptIdentification();
        KeptIdentification(const KeptIdentification &) = delete;
        KeptIdentification &operator=(const KeptIdentification &) = delete;

    private:
        TGIIPlcAccess *m_access;
        PlcIdentStruct m_ident;
        QByteArray m_directory, m_giiSetup, m_duoSetup, m_duoDescription, m_giiiSetup, m_giiiDescription,
            m_giIdBytes;
        SetupBaseGI m_giSetup;
    };

    ProgramChangedHook OnProgramChanged;
    BankUnknownHook OnBankUnknown;
    WriteApplicationHook OnWriteApplication;
    int TextOperandTop = 3000;
    PlcIdentStruct Ident;
    QByteArray ProgramBase;
    QByteArray Status;
    // The directory read last (of the identified family on ReadIdentification).
    QByteArray Directory = QByteArray(11, '\0');

private:
    // The device address of a base: the given one, or the directory's word at `offset`.
    int BaseAddress(int station, uint16_t address, int offset, uint16_t &out);
    int ReadAt(int station, uint16_t address, int n, QByteArray &out);
    // After locating with status r: reads n bytes at `at` and decodes them into out.
    int ReadDecoded(int r, int station, uint16_t at, int n, const BaseDecoder &decode, QByteArray &out);
    // Reads a base of `head`, whose address the directory keeps at `directoryOffset`:
    // its fixed part, then as many area entries as it counts (at most
    // AreaTable::MaxEntries, else 16308), into `wire`.
    int ReadBase(int station, uint16_t address, int directoryOffset, const BaseHead &head, QByteArray &wire);
    // The bytes of the area table a base's fixed part counts (at most AreaTable::MaxEntries
    // entries, else 16308).
    static int BaseTableBytes(const BaseHead &head, const QByteArray &fixed, int &bytes);
    // ReadBase at the directory read before, without waiting; `done` gets the wire bytes.
    int ReadBaseAsync(int station, int directoryOffset, const BaseHead &head, RecordDone done);
    // Where the family's directory is: 0 with `wire` taken from the setup record (nothing
    // to read) or with the device address to read it at (`near`, else `far`); else why it
    // cannot be read.
    int LocateDirectory(const ControllerFamily &family, QByteArray &wire, uint16_t &near, uint32_t &far) const;
    // A program base's wire bytes into its record, with the family's checksum check.
    static int DecodeProgramBase(const ControllerFamily &family, const QByteArray &wire, QByteArray &record);
    // The device address of a base that the controller's description base points to at
    // `offset`, or `address`.
    int SpecPointer(const ControllerFamily &family, int station, uint16_t address, qsizetype offset, uint16_t &at);
    int TextOperandFirstWord(int index, int size, int &first) const;
    // The program base record that block `block` of a code file begins with (`length`
    // bytes of it decoded).
    int ProgramInCodeFile(const ControllerFamily &family, const QString &path, int block, qsizetype length,
                          QByteArray &record);
    // LastStop after the writes of a load were cancelled (`before`: the program base read
    // before them, empty when there was no program).
    void ReadBackStoppedLoad(const ControllerFamily &family, int station, const QByteArray &before);
    // Whether two program base records name the same program.
    static bool SameProgram(const ControllerFamily &family, const QByteArray &file, const QByteArray &device);
    // What a load that ended unconfirmed left at a station: the base the controller had
    // taken before it, and whether the write of its final command was answered (the
    // controller holds the command; nothing else was written to its command area since).
    struct UnconfirmedLoad {
        QByteArray controller; // the identity of the controller the load went to
        QByteArray taken;
        bool orderHeld = false;
    };
    std::map<int, UnconfirmedLoad> m_unconfirmed;
    QString m_unconfirmedFile;
    // The identity a record names: generation, model and serial number of `ident`.
    static QByteArray ControllerOf(const PlcIdentStruct &ident);
    // The controller a load goes to, kept from its start until it ends: an identification
    // that fails meanwhile (a poll on a frozen line) empties Ident, and the load's records
    // must still name, find and forget the controller it wrote to.
    QByteArray m_loadController;
    // The identity records are made and matched with: the loading controller's during a
    // load, else the controller identified last.
    QByteArray RecordController() const;
    // The record of `station` when it was made with that controller.
    std::map<int, UnconfirmedLoad>::iterator HeldLoad(int station);
    std::map<int, UnconfirmedLoad>::const_iterator HeldLoad(int station) const;
    // Writes the records to the file they are kept in (nothing when there is none).
    void StoreUnconfirmed() const;
    // The record of `station` made with this controller goes: a load there was confirmed.
    void ForgetHeldLoad(int station);
    // Another command reached the command area: whether a held order was taken is unknown.
    void ReleaseHeldOrder(int station);
    // Set by RunCommand once the controller answered the write of its block.
    bool m_commandHeld = false;
    // A command held by the controller since an unconfirmed load: its command area read;
    // processed with success, the base it then names is the one it took.
    int SettleHeldOrder(int station, const QByteArray &base);
    // A load that ended once its writes had begun: what it leaves known of the bank that runs.
    void NoteLoadEnd(int station, const QByteArray &before, const QByteArray &takenBefore);
    // RunCommand at a refreshed directory, without waiting.
    int RunCommandAsync(int station, const QByteArray &block, int limitMs, std::function<void(int status)> done);
};
