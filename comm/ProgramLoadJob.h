#pragma once

#include "comm/ProgramHeaderGI.h"
#include "comm/RecordsGI.h"
#include "comm/TGIIPlcAccess.h"
#include "support/TFileMannager.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ControllerSession;
class TMplComPort;
class TPlcAccess;

// Loads a compiled program (a .BLC code file) into the connected controller of any
// generation, one step at a time.
//
// First generation: firmware check, status and program information, the code file's
// checks (with the expansion-module check of its descriptor copy), stop (130) of a
// running controller, the preparation (141, 142), erase (132), the code in pieces of
// 128 bytes, the force table, 128, the zeroing of D operands that are not finite floats
// and the restart (129). Later generations: the application load of the access object,
// one step.
//
// Run() takes every step at once. A window drives Next() from its own event loop
// instead (one step per turn of the loop), so that it repaints and its Cancel button
// is heard between steps: Cancel() ends the load before the step that would follow,
// with Canceled. Nothing here runs an event loop.
class ProgramLoadJob
{
public:
    static constexpr int Canceled = 30011;
    static constexpr int ErrNotPlcFirmware = 30410;
    static constexpr int ErrNotRecognized = 30709;
    static constexpr int ErrObsoleteCpu = 30722;
    static constexpr int ErrOtherModel = 30723;
    static constexpr int ErrOtherFirmware = 30725;
    static constexpr int ErrCodeTooLarge = 30727;
    static constexpr int MsgDZeroed = 31414;
    static constexpr int AskStop = 31603, AskStart = 31604, AskRestart = 31610;
    // A running controller whose running bank is not known is stopped for the load.
    static constexpr int AskStopUnknownBank = 62261;

    static constexpr int PieceSize = 128;
    static constexpr int ProgramHeaderSize = 72;
    static constexpr int DescriptorCopySize = 185676;
    // Options: ask before stopping, ask before starting the controller.
    static constexpr uint32_t OptionAskBeforeStop = 0x100, OptionAskBeforeStart = 0x200;
    // The first writer version whose first-generation code files carry the descriptor copy.
    static constexpr int DescriptorCopyVersion = 1403;

    // The steps in their order; a step that does not apply is passed over.
    enum class Step {
        Firmware,
        Status,
        CodeFile,
        Stop,
        Prepare,
        ClearProgram,
        ReadCode,
        Erase,
        Pieces,
        ForceTable,
        Commit,
        ZeroD,
        Restart,
        LaterApplication,
        Done
    };

    struct Request {
        int generation = 0;
        int station = 0;
        QString path;
        uint32_t options = 0;
        // The header texts the code file is opened with.
        FileHeaderTexts headerTexts;
        // The environment a later-generation application must have been compiled for.
        int environmentVersion = 0, environmentId = 0;
    };

    // What the caller supplies. Unset entries fall back as noted.
    struct Hooks {
        // A question by text id; MessageResult. Default ShowMessageId.
        std::function<int(int id)> Ask;
        // The connected controller's firmware type; `type` comes in as 251. Default:
        // the identification read through the session's access.
        std::function<int(int &type)> FirmwareType;
        // The expansion-module check of the descriptor copy of a first-generation file
        // (the caller knows the project's modules). Default: no check.
        std::function<int(const QByteArray &descriptor)> CheckExpansionModule;
        // Progress of the load, 0..100.
        std::function<void(int percent)> Progress;
        // Writes a later-generation application with a block loader window.
        TGIIPlcAccess::WriteApplicationHook RunBlockLoader;
        // Runs once every check has passed, right before the program's blocks are
        // written; a non-zero status ends the load with it.
        std::function<int()> BeforeTransfer;
    };

    ProgramLoadJob(const ControllerSession &session, Request request, Hooks hooks = {});
    ~ProgramLoadJob();
    ProgramLoadJob(const ProgramLoadJob &) = delete;
    ProgramLoadJob &operator=(const ProgramLoadJob &) = delete;

    // Runs the next step: true while steps remain, false once the load has ended
    // (Result() holds its status).
    bool Next();
    // Every step that is left; the load's status.
    int Run();
    // The load ends before its next step with Canceled (a step under way completes).
    void Cancel() { m_cancel = true; }

    bool Finished() const { return m_step == Step::Done; }
    int Result() const { return m_result; }
    // The step Next() runs next (Done once finished); after a cancel, the step that did
    // not run.
    Step NextStep() const { return m_step; }
    Step CanceledBefore() const { return m_canceledBefore; }

    // The code-buffer size of a generation (0 for an unknown one).
    static int CodeBufferSize(int generation);
    // `done` of `total` in percent; 0 for a total of 0.
    static int Percent(qint64 done, qint64 total);
    // Whether a firmware type is the application firmware of a generation.
    static bool FirmwareFits(int generation, int type);
    // The firmware check of a generation: 0, or ErrNotPlcFirmware.
    static int CheckFirmware(const Hooks &hooks, TGIIPlcAccess *access, int station, int generation);

    // Writes `size` bytes at `address` in pieces of at most PieceSize, reporting progress
    // after each (one step of the load per piece).
    static int WriteCodeInPieces(TPlcAccess &access, int station, uint16_t address, int size, int selector,
                                 bool flash, const uint8_t *data, const std::function<void(int)> &progress);
    // Zeroes the first `dCount` D operands that are not finite floats: 0, MsgDZeroed when
    // one was zeroed, else the line's failure.
    static int ZeroInvalidDOperands(TMplComPort *port, int station, int dCount);

private:
    int ask(int id) const;
    void progress(int percent) const;
    // Runs the current step and sets the next; a non-zero status ends the load.
    int runStep();
    int stepStatus();
    int stepCodeFile();
    int stepPrepare();
    int stepClearProgram();
    int stepReadCode();
    int stepPiece();
    int stepForceTable();
    int stepZeroD();
    int stepRestart();
    int stepLater();
    int service(int sub, int timeout, const QByteArray &params = {});
    void finish(int result);

    const ControllerSession &m_session;
    Request m_request;
    Hooks m_hooks;
    Step m_step = Step::Firmware;
    Step m_canceledBefore = Step::Done;
    bool m_cancel = false;
    int m_result = 0;

    TFileMannager m_file;
    bool m_fileOpen = false;
    StatusGI m_status;
    ProgramInfoGI m_info;
    ProgramHeaderGI m_header;
    QByteArray m_fileHeader;
    std::vector<uint8_t> m_code;
    qint64 m_codeSize = 0;
    int m_cpuClass = 0;
    bool m_wasRunning = false;
    int m_written = 0;
    qint64 m_bytesSent = 0;
};
