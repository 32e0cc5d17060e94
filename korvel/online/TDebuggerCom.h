#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QTimer;
class TMplComPort;
class TVelmScpPort;
class TPlcAccess;
class TGIIPlcAccess;
class TOperandDescription;

// What the debugger engine talks through: the port component, the supervisor (link state
// and station), the access object of the controller's generation, the window that gets
// the engine's messages, the project's controller model number and its operand
// descriptions (constants). All borrowed.
struct DebuggerLinks {
    TMplComPort *port = nullptr;
    TVelmScpPort *scp = nullptr;
    TPlcAccess *plc = nullptr;
    TGIIPlcAccess *gii = nullptr;
    int generation = 0; // 1, 2 and 3 (alike), 4
    QObject *mainWindow = nullptr;
    int modelNumber = 0;
    const TOperandDescription *operands = nullptr;
};

// The polling and command engine of the live ladder debugger: local images of the R, M,
// L and D operands with a state byte each (255 watched and fresh, 1 watched and waiting
// for its first read, 0 otherwise), the
// digital and analog images of the controller's generation, a watch set packed into at
// most 50 read blocks, a poll timer that reads them, the value texts of the view and the
// commands on the controller (contact toggle, forcing, program restart).
class TDebuggerCom : public QObject, public std::enable_shared_from_this<TDebuggerCom>
{
    Q_OBJECT
public:
    // Operand type codes of the ladder program.
    enum : int {
        TypeR = 1, TypeM = 2, TypeD = 4, TypeI = 8, TypeO = 16, TypeE = 32, TypeS = 64, TypeK = 128,
        TypeL = 256, TypeQ = 512, TypeT = 1024, TypeX = 2048, TypeW = 4096, TypeY = 8192,
        TypeOutWord = 0x4000, TypeInWord = 0x8000
    };
    static constexpr int Elements = 8192;
    // State byte of a watched element not read since it was added.
    static constexpr uint8_t Waiting = 1;
    static constexpr int MaxBlocks = 50;
    static constexpr int DigitalImageBytes = 400;
    static constexpr int AnalogImageWords = 230;
    static constexpr int ForceWordsGII = 101;
    static constexpr int ForceEntriesGI = 128;
    static constexpr int DigitalWordsGI = 128;
    static constexpr int AnalogWordsGI = 1024;
    static constexpr int SlowPollMs = 1000;
    static constexpr int MsgPollResult = 51287;
    static constexpr int MsgLinkBack = 51292;
    // Status codes.
    static constexpr int NotConnected = 30015, InspectFull = 30651, TooManyBlocks = 30654, ForceNotSupported = 30655,
                         DigitalOverflow = 30656, InvalidIo = 30657, InvalidContact = 30659, InvalidType = 31221;

    struct Block {
        int32_t type = 0;
        uint16_t first = 0;
        uint16_t count = 0;
    };

    explicit TDebuggerCom(const DebuggerLinks &links, QObject *parent = nullptr);
    ~TDebuggerCom() override;

    void SetPollInterval(int ms);
    int PollInterval() const { return m_interval; }
    void EnablePolling(bool on);
    bool IsPolling() const;
    QTimer *PollTimer() const { return m_timer; }
    void SetSmallDecimals(int n);
    void SetLargeDecimals(int n);

    // Reads the program, I/O and description bases and the force table as a user
    // command (RunCommand); BasesRead tells whether the last read succeeded.
    int ReadControllerBases();
    bool BasesRead() const { return m_basesRead; }
    // The controller's program as the last status read found it. Without one the bases
    // read from the former program no longer say where the force table is: a force is
    // refused (ProgramAbsent) and the bases are read again before the next one. Nor does
    // the controller force anything then: the force marks go. When the program comes or
    // goes, the values read before show unknown until the next poll reads them.
    void SetProgramPresent(bool present);
    bool ProgramPresent() const { return !m_programAbsent; }
    // Whether the program runs, as the same status read found it. A program that came
    // to a controller that had none (loaded after it restarted empty) has not written
    // its input and output images before it first runs: they show unknown until then.
    void SetProgramRunning(bool running);
    bool ImagesAwaitRun() const { return m_imagesAwaitRun; }
    // The controller on the line may not be the one read so far (the link came back, or
    // another controller answers at the station): every value is unknown, the bases are
    // read again and nothing is polled until a status read tells whether a program is
    // there (SetProgramPresent).
    void ControllerChanged();
    bool PresenceAwaited() const { return m_presenceAwaited; }
    static constexpr int ProgramAbsent = 19253;
    // Whether the last ToggleContact or Force sent its write: one that failed before it
    // (the controller silent while the value or the bases were read) changed nothing.
    bool LastWriteSent() const { return m_lastWriteSent; }
    void ResetWatch();
    // An R, M, D or L index above those known to be readable is probed on the port's
    // worker (a one-operand read) and joins the watch set, with the read blocks built
    // again, when the controller answers it.
    int AddWatch(int type, int index);
    int BuildBlocks();
    // One poll cycle: follows the link state and, while linked, posts the reads of the
    // watch set to the port's worker, one after the other; the values land and
    // MsgPollResult is posted when the last answers. 0, or why the cycle did not start.
    int Poll();
    void OnPollTimer();
    // Reads the watched operands now rather than at the next tick (a watch just rebuilt
    // for the lines that came into view); a cycle still on the line is followed at once by
    // another, since its reads were of the watch before.
    void PollNow();
    // A poll cycle, a probe or the identification of a station that answers again is on
    // the line.
    bool Busy() const { return m_cyclePending || m_probePending || m_identifying; }
    // The result of the last poll cycle that ended.
    int LastPollResult() const { return m_lastPollResult; }

    // Runs `command` as a user command: each of its requests waits on the port's worker
    // in a local event loop that leaves user input for later (as do the access objects'
    // pauses), and meanwhile the poll, the probes and whatever waits in WhenIdle send
    // nothing, so that no request comes between its steps; what was held back goes out,
    // in order, when it ends. CommandStateChanged tells its start and end. Returns what
    // `command` returns. The engine's own commands below run this way; an engine held by
    // a shared pointer lives until its running command has ended.
    int RunCommand(const std::function<int()> &command);
    bool CommandRunning() const { return m_commands > 0; }
    // Runs `task` now, or when the running command has ended.
    void WhenIdle(std::function<void()> task);

    int ToggleContact(int index);
    // The text stays valid until the next call (as a QString it is a copy anyway).
    QString ValueText(int type, int index, int mode);
    int BitValue(int type, int index, int &out) const;
    // Whether the value of the operand was read in the last poll cycle and the link held
    // since: false for a value the view must show as unknown (greyed, "?").
    bool IsFresh(int type, int index) const;
    // Whether a status read (SetProgramPresent) answered and the link held since: what
    // the view shows of the controller's state is its own, else it is unknown.
    bool StateKnown() const;
    int ForceState(int type, int index) const;
    // The points the force table read from the controller forces: its inputs and outputs
    // as the bases count them (the copy beyond them stands for no point).
    int ForcedPoints() const;
    int Force(int type, int index, int action);
    int RestartProgram();

    int BlockCount() const { return m_blockCount; }
    const std::array<Block, MaxBlocks> &Blocks() const { return m_blocks; }
    int HighestIndex(int type) const;
    uint8_t StateByte(int type, int index) const;
    int Generation() const { return m_links.generation; }
    const DebuggerLinks &Links() const { return m_links; }
    const QByteArray &ForceTableGI() const { return m_forceGI; }
    const QByteArray &ForceTableGII() const { return m_forceGII; }
    const QByteArray &ProgramBase() const { return m_programBase; }

signals:
    void CommandStateChanged(bool running);

private:
    int ReadBases();
    int ForceSteps(int type, int index, int action);
    // After a failed write of a force table: one the link layer held back (never sent)
    // restores the kept copy from `before` and marks the write as not sent.
    void forgetUnsent(int status, QByteArray &table, const QByteArray &before);
    int RestartSteps();
    // One operand family of the R/M/L/D images: its element size, image and state
    // bytes, and its coalescing limits (elements).
    struct Family {
        int type;
        int slot;
        int size;
        int maxGap;
        int maxSpan;
        uint8_t *image;
        uint8_t *state;
    };
    Family *FamilyOf(int type);
    const Family *FamilyOf(int type) const;
    int Station() const;
    bool LinkUp() const;
    // The station answers on the line (its controller may not be identified yet).
    bool Answering() const;
    int ReadOperands(int type, int first, int count, uint8_t *into);
    // One read of a poll cycle: what it posts, where its bytes go, and the bytes.
    struct PollStep {
        std::function<int(std::function<void(int, const QByteArray &)>)> post;
        std::function<void(const QByteArray &)> apply;
        QByteArray reply;
    };
    void AddDigitalSteps(std::vector<PollStep> &steps);
    void AddAnalogSteps(std::vector<PollStep> &steps);
    // A step that reads `bytes` bytes of memory from `at` into `apply`.
    PollStep MemoryStep(uint16_t at, int bytes, std::function<void(const QByteArray &)> apply);
    void RunStep(std::shared_ptr<std::vector<PollStep>> steps, size_t k, int epoch);
    void FinishCycle(int r);
    // The values read so far turn unknown: the link was lost or a cycle failed.
    void MarkStale();
    // The link to the station was lost: the controller that answers next may be another
    // one, or have restarted empty or with another program; polling slows down until it
    // answers. Once for each loss, whether a poll tick saw the station failed or a
    // cycle's read did (the station may answer again before the next tick looks).
    void LinkLost();
    // The kept force tables force nothing.
    void ClearForceCopies();
    void StartProbe();
    bool Gen1() const { return m_links.generation == 1; }
    bool GenII() const { return m_links.generation == 2 || m_links.generation == 3; }
    bool GenIII() const { return m_links.generation == 4; }
    uint16_t HeaderWord(int offset) const;
    uint16_t IoWord(int n) const;
    uint16_t SpecWord(int offset) const;
    int ForceActiveByte() const { return GenIII() ? 29 : 30; }
    int AnalogWord(int type, int index, bool &found) const;
    int Decimals(double x) const;
    QString FloatText(const QString &prefix, double x, int mode) const;

    DebuggerLinks m_links;
    std::array<int32_t, 4> m_highest {};
    std::array<uint8_t, Elements> m_r {}, m_rState {};
    std::array<int16_t, Elements> m_m {};
    std::array<uint8_t, Elements> m_mState {};
    std::array<int32_t, Elements> m_l {};
    std::array<uint8_t, Elements> m_lState {};
    std::array<float, Elements> m_d {};
    std::array<uint8_t, Elements> m_dState {};
    int m_blockCount = 0;
    bool m_digitalWatch = false;
    bool m_analogWatch = false;
    int m_interval = 2000;
    int m_smallDecimals = 3;
    int m_largeDecimals = 1;
    int m_lastLinkState = 0;
    bool m_checkPending = false; // a presence check of the slow poll is on the line
    // The identification LinkUp sent is on the line; the last one found no link.
    mutable bool m_identifying = false;
    mutable bool m_identifyFailed = false;
    bool m_cyclePending = false;
    // The digital and analog images hold what the last cycle read, the link up since.
    bool m_ioFresh = false;
    bool m_probePending = false;
    bool m_probeJoined = false; // a probe of the current set answered since its blocks were built
    int m_lastPollResult = 0;
    // Counts the watch sets: answers for an older one only fill the images.
    int m_epoch = 0;
    // The highest index of each family the controller answered since the link came up.
    std::array<int32_t, 4> m_readable {-1, -1, -1, -1};
    struct Probe {
        int type;
        int index;
    };
    std::deque<Probe> m_probes;
    int m_commands = 0;
    bool m_basesRead = false;
    bool m_lastWriteSent = false;
    bool m_programAbsent = false;
    bool m_presenceAwaited = false;
    bool m_stateRead = false; // a status read answered since the link came up
    bool m_imagesAwaitRun = false;
    bool m_pollHeld = false;
    bool m_pollAgain = false;
    std::vector<std::function<void()>> m_held; // what a running command held back
    QByteArray m_header = QByteArray(492, '\0');
    std::array<uint16_t, DigitalWordsGI> m_digitalGI {};
    std::array<uint16_t, AnalogWordsGI> m_analogGI {};
    QByteArray m_forceGI = QByteArray(ForceEntriesGI * 4, '\0');
    std::array<Block, MaxBlocks> m_blocks {};
    std::array<Family, 4> m_families {};
    QTimer *m_timer = nullptr;
    QByteArray m_programBase, m_ioMap = QByteArray(26, '\0'), m_specBase;
    std::array<uint8_t, DigitalImageBytes> m_inputs {}, m_outputs {};
    std::array<int16_t, AnalogImageWords> m_analogIn {}, m_analogOut {};
    QByteArray m_forceGII = QByteArray(ForceWordsGII * 2, '\0');
};
