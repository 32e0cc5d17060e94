#pragma once

#include "comm/ProgramLoadJob.h"
#include "comm/TCodeLoader.h"
#include "korvel/compiler/ProgramCompiler.h"
#include "korvel/compiler/TCodeGen.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

struct AppContext;
class ControllerSession;
class TGIIPlcAccess;
class TPlcAccess;
class TMplComPort;
class ControllerBasesSource;
class QObject;
class ProjectEnv;

// The load driver: finds the connected controller's generation, compiles the work
// ladder when its code is out of date (ProgramCompiler, over a CompileInput made of the
// project and the controller's facts), loads the compiled program through the load job
// of the communication library (ProgramLoadJob, every generation) and shows every
// failure as one message naming its position. Progress goes to the progress object as
// messages 51303-51313, delivered at once on the calling thread.
//
// A run is a sequence of steps: the blocking calls (CompileIfNeededAndLoad,
// LoadProgram) take them all; a window starts a run with Begin...() and takes one step
// per turn of its own event loop with NextStep(), so that Cancel() is heard between
// steps. Nothing here runs an event loop.
class TControllerAcs
{
public:
    static constexpr int MsgProgress = 51303;
    static constexpr int MsgSyntaxStart = 51306, MsgSyntaxDone = 51307;
    static constexpr int MsgPostfixStart = 51308, MsgPostfixDone = 51309;
    static constexpr int MsgCodeStart = 51310, MsgCodeDone = 51311;
    static constexpr int MsgLoadStart = 51312, MsgLoadDone = 51313;

    static constexpr int ErrCanceled = ProgramLoadJob::Canceled;
    static constexpr int ErrAccessLbf = 30064, ErrAccessOdf = 30066;
    static constexpr int ErrNotPlcFirmware = ProgramLoadJob::ErrNotPlcFirmware;
    static constexpr int ErrExpansionModule = 30413, ErrExpansionIdentify = 30414;
    static constexpr int ErrNotRecognized = ProgramLoadJob::ErrNotRecognized;
    static constexpr int ErrObsoleteCpu = ProgramLoadJob::ErrObsoleteCpu;
    static constexpr int ErrOtherModel = ProgramLoadJob::ErrOtherModel;
    static constexpr int ErrOtherFirmware = ProgramLoadJob::ErrOtherFirmware;
    static constexpr int ErrDeviceVersion = 16427;
    static constexpr int ErrCodeTooLarge = ProgramLoadJob::ErrCodeTooLarge;
    static constexpr int MsgDZeroed = ProgramLoadJob::MsgDZeroed;
    static constexpr int ErrModelDiffers = 31601;
    static constexpr int AskStop = ProgramLoadJob::AskStop, AskStart = ProgramLoadJob::AskStart,
                         AskRestart = ProgramLoadJob::AskRestart;
    static constexpr int AskNetworkModules = 40592;
    // The load ended because the link failed: after the controller was changed (its
    // program partly written, the controller stopped) or before.
    static constexpr int TxLoadInterrupted = 47316, TxLoadInterruptedUntouched = 47317;
    // ... while the controller was being stopped for the load (which bank runs was not
    // known), before any write: the order to stop may have reached it.
    static constexpr int TxLoadInterruptedStopping = 62267;
    static constexpr int TxLoadedController = 59053; // "Controlador: estação %1, %2."
    // The user cancelled the load while the controller's program was being replaced.
    static constexpr int TxLoadCanceledPartly = 60200;
    // ... while the bank the controller does not run its program from was written: the
    // earlier program read back unchanged (its name, running or stopped), or not read.
    static constexpr int TxLoadCanceledProgramKept = 60241, TxLoadCanceledNotReadBack = 60242;
    static constexpr int TxRunning = 60243, TxStopped = 60244;
    // A refusal before anything was written: a code file for another model (a question
    // that offers the controller configuration), and what any other refusal adds.
    static constexpr int AskLoadOtherModel = 62200, TxNothingWritten = 62201, AskRecompileForConnected = 62265;
    // A later generation's load over a program, whose line failed while the other bank
    // was written, after every block was written, or after the controller confirmed the
    // order to take the program; and what the read-back found.
    static constexpr int TxInterruptedInOtherBank = 62202, TxInterruptedWritten = 62203,
                         TxInterruptedCommanded = 62208, TxInterruptedOrderNotSent = 62262;
    static constexpr int TxReadBackKept = 62204, TxReadBackBasePartly = 62205, TxReadBackBaseNew = 62206,
                         TxReadBackFailed = 62207, TxReadBackBaseNewNoOrder = 62263;
    // The preferences switched compiling off and the run would compile: the code compiled
    // before is loaded at the user's word; there is none, or it is for another controller;
    // the statistics, taken from a compilation, cannot be made.
    static constexpr int AskLoadWithoutCompile = 64300, TxCompileDisabledNoCode = 64301,
                         TxCompileDisabledOtherModel = 64302, TxCompileDisabledStatistics = 64303;
    // The expansion module of the project that the controller does not have, or has another.
    static constexpr int TxExpansionMissing = 47318, TxExpansionOther = 47319;

    // Whether a status says the link failed (the line went away, the port closed, no
    // answer came) rather than the controller refused.
    static bool IsLinkFailure(int status);

    static constexpr int PieceSize = ProgramLoadJob::PieceSize;
    static constexpr int ProgramHeaderSize = ProgramLoadJob::ProgramHeaderSize;
    static constexpr int DescriptorCopySize = ProgramLoadJob::DescriptorCopySize;

    // What the window layer supplies. Unset entries fall back as noted.
    struct Hooks {
        // A question by text id; MessageResult. Default ShowMessageId.
        std::function<int(int id)> Ask;
        // The connected controller's firmware type; `type` comes in as 251. Default: the
        // identification read through the environment's access.
        std::function<int(int &type)> FirmwareType;
        // The connected controller's model code. Default: from the identification.
        std::function<int(int32_t &model)> ConnectedModel;
        // Writes a later-generation application with the block loader window.
        std::function<int(int station, const QString &path, int expectedEnvironment,
                          const TCodeLoader::AddressList &addresses)>
            RunBlockLoader;
        // Runs once the compile and every check have passed, right before a later
        // generation's program is written; a non-zero status ends the load with it.
        std::function<int()> BeforeTransfer;
        // Makes an open ladder editor write its files. Default: the project's editor
        // save while the editor window is open.
        std::function<void()> FlushEditor;
        // The first-generation controller records for the code generator. Default: read
        // through the environment's access objects.
        std::function<int(ControllerRecordsGI &records)> RecordsGI;
        // The later generations' controller bases for the code generator. Default: read
        // through the environment's access objects.
        ControllerBasesSource *Bases = nullptr;
        // The expansion-module check of models 500/501 (the descriptor copy). Default:
        // CheckExpansionModule over the environment's port.
        std::function<int(const QByteArray &descriptor)> CheckExpansionModule;
        // The pauses of the expansion-module access while it waits for the unit.
        // Default: a real sleep.
        std::function<void(int ms)> ModuleSleep;
        // Runs right before a failure is shown (its position, ErrorLine and ErrorColumn,
        // recorded), so that the window takes the user input held while the step waited
        // (a Cancel given meanwhile) before the box takes the input, and may offer the
        // failing cell. Default: nothing.
        std::function<void()> BeforeReport;
    };

    // Reads the folders, the station and the controller database of `env`; talks to the
    // controller through `session` (none: no controller). `generation` < 0 reads it from
    // the session's port for the environment's station.
    TControllerAcs(AppContext *project, QObject *progressWindow, int generation, ProjectEnv &env,
                   const ControllerSession *session = nullptr);
    ~TControllerAcs();
    TControllerAcs(const TControllerAcs &) = delete;
    TControllerAcs &operator=(const TControllerAcs &) = delete;

    int CheckConnectedController();
    int IsCodeOutOfDate(const QString &codePath, bool &upToDate);
    int CompileIfNeededAndLoad(const QString &codePath, uint32_t options);
    int CompileProgram();
    int LoadProgram(const QString &codePath, uint32_t options);
    int LoadProgramReporting(const QString &codePath, uint32_t options);
    int ReportCompileError(int id, int kind, const std::exception *e);
    // Shows the warnings of a compilation that went on (ProgramCompiler::Warn) in one
    // message; a failure reported later is still reported.
    void ReportCompileWarnings(const QStringList &warnings);
    static constexpr int TxCompiledWithWarnings = 59906, TxMoreWarnings = 59907;
    int CollectStatistics(CompileStatistics &statistics);

    // The steps of one run: Begin...() sets the run up (the first step is taken by
    // NextStep), NextStep() takes one step and answers whether steps remain, RunResult()
    // is the run's status once none remain. Cancel() ends the run before its next step
    // with ErrCanceled, reported as any failure is.
    void BeginCompileIfNeededAndLoad(const QString &codePath, uint32_t options);
    void BeginLoadReporting(const QString &codePath, uint32_t options);
    bool NextStep();
    int RunResult() const { return m_runResult; }
    bool Running() const { return m_phase != Phase::Idle && m_phase != Phase::Done; }
    void Cancel();
    // The load step a cancelled load did not take (Done when none was cancelled).
    ProgramLoadJob::Step CanceledBefore() const { return m_canceledBefore; }
    // The load was refused before anything was written, its code file being for another
    // model, and the user asked for the controller configuration.
    bool ControllerSetupAsked() const { return m_controllerSetupAsked; }
    // The run stopped before any work because compiling is switched off in the
    // preferences (said, or declined by the user): nothing is left to offer.
    bool StoppedByPreference() const { return m_stoppedByPreference; }
    // The last run compiled the program.
    bool Compiled() const { return m_compiled; }

    int WriteCodeInPieces(uint16_t address, int size, int selector, bool flash, const uint8_t *data);
    int ZeroInvalidDOperands(int dCount);
    // Models 500 and 501 with an expansion module: the unit on the controller's remote-I/O
    // port must be the one the descriptor copy names, and a network interface must hold
    // the descriptor's module list (written and stored after question 40592).
    int CheckExpansionModule(const QByteArray &descriptor);

    Hooks hooks;
    AppContext *Project;
    QObject *ProgressWindow;
    uint8_t DumpFiles = 0;
    std::vector<uint8_t> CodeBuffer;
    int32_t ErrorLine = -1, ErrorColumn = -1, ErrorLogicLine = -1, ErrorLogic = -1;
    QString ListingFile;
    int32_t Generation = 0;
    ProjectEnv *Env;
    const ControllerSession *Session;

    // The code-buffer size of a generation (0 for an unknown one).
    static int CodeBufferSize(int generation);
    // `done` of `total` in percent; 0 for a total of 0.
    static int Percent(qint64 done, qint64 total);

private:
    int station() const;
    TMplComPort *comPort() const;
    TPlcAccess *plcAccess() const;
    TGIIPlcAccess *giiAccess() const;
    QString workFile(const char *ext) const;
    void post(int message, qint64 wParam = 0) const;
    int ask(int id) const;
    int checkFirmware(int generation);
    ProgramLoadJob::Hooks loadHooks();
    std::unique_ptr<ProgramLoadJob> makeLoadJob(const QString &codePath, uint32_t options);
    // A load job's messages around its run: 51312 before, 51313 after success.
    int runLoadJob(ProgramLoadJob &job);
    void endRun(int result);
    // A compiled program is in the controller: the project records the load.
    void recordLoad();
    // The compile time of the code file at `codePath` (a day count).
    static double compileTime(const QString &codePath);
    int readRecordsGI(ControllerRecordsGI &records);
    // The later generations' bases over the environment's access object (null without it).
    std::unique_ptr<ControllerBasesSource> ownBasesSource();
    // The compiler's input for `generation`: the project's program and options, the
    // controller's facts through the hooks or the session.
    CompileInput compileInput(int generation);
    void flushEditor();
    std::unique_ptr<ProgramCompiler> makeCompiler();
    // Runs `work`, reporting its failure once, the compilers' exceptions as their
    // positions say; the status.
    int reportingFailures(const std::function<int()> &work);
    // Compiles through ProgramCompiler; its failures are reported here.
    int checkedCompile(int generation, CompileStatistics *statistics, QString *codePath);
    static bool compileDisabled(uint32_t options);
    // Whether the code file at `codePath` was built for the connected controller (true
    // when that cannot be told).
    bool codeForConnectedController(const QString &codePath) const;
    // With compiling switched off: 0 when the code compiled before is to be loaded, else
    // the status the run ends with (its message shown).
    int loadWithoutCompile();
    bool m_stoppedByPreference = false;
    // The run loads the code compiled before, compiling switched off.
    bool m_loadedUncompiled = false;
    bool m_compiled = false;
    // Set by ReportCompileError: a failing step that shows nothing itself is reported once
    // by the compile's caller.
    bool m_reported = false;
    // Status of the generation read of the constructor.
    int m_generationStatus = 0;

    enum class Phase { Idle, Date, Compile, Load, Recompile, Reload, Done };
    Phase m_phase = Phase::Idle;
    QString m_runPath;
    uint32_t m_runOptions = 0;
    bool m_fromDisk = false;
    bool m_cancel = false;
    int m_runResult = 0;
    std::unique_ptr<ProgramLoadJob> m_job;
    std::unique_ptr<ProgramCompiler> m_compiler;
    ProgramLoadJob::Step m_canceledBefore = ProgramLoadJob::Step::Done;
    // The load step under way (the one a failure ended).
    ProgramLoadJob::Step m_loadStep = ProgramLoadJob::Step::Done;
    // A later generation's load has handed its blocks to the block loader.
    bool m_blocksStarted = false;
    // A failure's own text naming what it concerns, shown instead of its status's text.
    QString m_failureText;
    // The message kind m_failureText shows with; -1: an error.
    int m_failureKind = -1;
    // Reports a failure of the load phase: an interrupted link says so and what the
    // controller may hold; other failures as ReportCompileError does.
    void reportLoadFailure(int status);
    // What a later generation's load cancelled during its writes says of the program the
    // controller held (its kind set); empty where it held none or the base was reached.
    QString canceledLaterLoadText();
    // Whether the failed load wrote nothing into the controller.
    bool nothingWritten() const;
    // A refusal before anything was written: what was refused and why, and that the
    // controller was not changed.
    void reportRefusal(int status);
    // A later generation's load over a program whose line failed once the writes had
    // begun: what the controller was left with and what the read-back found (empty when
    // no program was there).
    QString readBackCause(int status) const;
    QString interruptedLaterLoadText(const QString &cause) const;
    bool m_controllerSetupAsked = false;
    // The user agreed to compile again for the connected controller.
    bool m_recompileAsked = false;
    // The user agreed to stop the controller for this load (which bank runs was not known).
    bool m_stopForUnknownBank = false;
};
