/*
 * Loads a code file into a controller as a chain of steps. The constructor picks the first one:
 * generation 1 starts at the firmware check and goes through the chain, while generations 2 to 4
 * have a single step that hands the transfer to TGIIPlcAccess. Run repeats Next, and Next runs one
 * step, so a caller can also drive the job and cancel between steps. A step returns 0 to go on;
 * another value ends the job through finish. Later steps rely on what earlier ones stored, such as
 * m_wasRunning, m_info, m_fileHeader and m_header.
 */
#include "comm/ProgramLoadJob.h"

#include "comm/ControllerFamily.h"
#include "comm/ControllerSession.h"
#include "comm/DeviceModelCatalogue.h"
#include "comm/TControllerAccess.h"
#include "comm/TMplComPort.h"
#include "support/ByteBuffer.h"
#include "support/NumberText.h"
#include "support/Texts.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace {

// The type assumed when neither the hook nor the controller's identification supplies one.
constexpr int kFirstFirmwareType = 251;
constexpr int kServiceTimeout = 2500;
constexpr int kEraseTimeout = 3000;
// The code file type of Korvel's code files.
constexpr int kCodeFileType = TCodeGeneration::KorvelFileType;

} // namespace

// m_file is built from m_request and not from the parameter, which has been moved from by then;
// this needs m_request to be declared before m_file in the class.
ProgramLoadJob::ProgramLoadJob(const ControllerSession &session, Request request, Hooks hooks)
    : m_session(session), m_request(std::move(request)), m_hooks(std::move(hooks)), m_file(m_request.headerTexts)
{
    switch (m_request.generation) {
    case 1:
        m_step = Step::Firmware;
        break;
    case 2:
    case 3:
    case 4:
        m_step = Step::LaterApplication;
        break;
    default:
        // An unknown generation starts out finished, so Run returns ErrNotRecognized without
        // running a step.
        m_step = Step::Done;
        m_result = ErrNotRecognized;
        break;
    }
}

// Closes the file of a job dropped between steps; after finish, m_fileOpen is already false.
ProgramLoadJob::~ProgramLoadJob()
{
    if (m_fileOpen)
        m_file.Close();
}

int ProgramLoadJob::CodeBufferSize(int generation)
{
    const ControllerFamily *family = FindControllerFamily(generation);
    // An unknown generation has a buffer of 0 bytes, so no code would fit it.
    return family ? family->codeBufferSize : 0;
}

int ProgramLoadJob::Percent(qint64 done, qint64 total)
{
    // Multiplies in 64 bits before dividing and rounds down: 300 of 1200 gives 25, 999 of 1000
    // gives 99. A total of 0 gives 0 rather than a division by zero.
    return total > 0 ? int(done * 100 / total) : 0;
}

bool ProgramLoadJob::FirmwareFits(int generation, int type)
{
    // An unknown generation is held to the second family's rule.
    const ControllerFamily *family = FindControllerFamily(generation);
    return (family ? *family : ControllerFamilies::Second).firmwareFits(type);
}

// The hook takes precedence over asking the controller. A null access or a failed identification
// is not an error of its own: the default type is judged instead.
int ProgramLoadJob::CheckFirmware(const Hooks &hooks, TGIIPlcAccess *access, int station, int generation)
{
    int type = kFirstFirmwareType;
    if (hooks.FirmwareType)
        hooks.FirmwareType(type);
    else if (access && access->ReadIdentification(station) == 0)
        type = access->Ident.firmwareType;
    return FirmwareFits(generation, type) ? 0 : ErrNotPlcFirmware;
}

int ProgramLoadJob::ask(int id) const
{
    return m_hooks.Ask ? m_hooks.Ask(id) : ShowMessageId(id);
}

void ProgramLoadJob::progress(int percent) const
{
    if (m_hooks.Progress)
        m_hooks.Progress(percent);
}

int ProgramLoadJob::Run()
{
    while (Next()) {
    }
    return m_result;
}

// Returns true while steps remain. Cancellation is looked at before a step starts, so
// m_canceledBefore names the step that did not run.
bool ProgramLoadJob::Next()
{
    if (m_step == Step::Done)
        return false;
    if (m_cancel) {
        m_canceledBefore = m_step;
        finish(Canceled);
        return false;
    }
    // Steps normally advance m_step before they do their work, so after an aborted wait m_step
    // already names the step that would have come next.
    const int r = runStep();
    // A wait the user cancelled inside the step: the load stops there, before the step
    // that would have followed.
    if (r == ControllerStatus::Aborted && m_cancel)
        m_canceledBefore = m_step;
    if (r != 0)
        finish(r);
    else if (m_step == Step::Done)
        finish(0);
    return m_step != Step::Done;
}

// Clears m_fileOpen along with closing, so the destructor does not close the file a second time. A
// nonzero result goes to CloseIfFailed, which is given the reason.
void ProgramLoadJob::finish(int result)
{
    m_result = result;
    m_step = Step::Done;
    if (m_fileOpen) {
        m_fileOpen = false;
        if (result != 0)
            m_file.CloseIfFailed(result);
        else
            m_file.Close();
    }
}

// Builds the packet from the count and the parameters: 01 FF is sent as 02 01 FF, and no
// parameters as the single byte 00. The reply is received into a local buffer and dropped; callers
// see just the status.
int ProgramLoadJob::service(int sub, int timeout, const QByteArray &params)
{
    uint8_t reply[256];
    int replyLength = int(sizeof reply);
    // The packet starts with its parameter count.
    const QByteArray packet = char(params.size()) + params;
    return m_session.PlcAccess()->SendServiceCommand(m_request.station, sub, timeout, replyLength, reply,
                                                     reinterpret_cast<const uint8_t *>(packet.constData()));
}

// Each case sets the following step first and then works, which Next relies on to name the step a
// cancellation prevented. Pieces is the exception: stepPiece moves on by itself when the code has
// been written.
int ProgramLoadJob::runStep()
{
    switch (m_step) {
    case Step::Firmware: {
        const int r = CheckFirmware(m_hooks, m_session.GIIPlcAccess(), m_request.station, 1);
        m_step = Step::Status;
        return r;
    }
    case Step::Status:
        m_step = Step::CodeFile;
        return stepStatus();
    case Step::CodeFile:
        m_step = Step::Stop;
        return stepCodeFile();
    case Step::Stop: {
        m_step = Step::Prepare;
        int r = 0;
        if (m_wasRunning) {
            // The question is put just when the option asks for it and the controller was running;
            // an answer other than yes ends the job before the stop service is sent.
            if ((m_request.options & OptionAskBeforeStop) && ask(AskStop) != MrYes)
                return Canceled;
            r = service(130, kServiceTimeout);
        }
        progress(60);
        return r;
    }
    case Step::Prepare: {
        m_step = Step::ClearProgram;
        int r = 0;
        // Tests bit 9 of the status word; service 141 goes out when the bit is clear. The status
        // is the one read in stepStatus, before the stop.
        if (!((m_status.word0 >> 8) & 0x02))
            r = service(141, kServiceTimeout, QByteArray("\x01\xFF", 2));
        progress(80);
        return r;
    }
    case Step::ClearProgram:
        m_step = Step::ReadCode;
        return (m_status.word0 & 0x01) ? service(142, kServiceTimeout) : 0;
    // Reading the code and decoding its header come before the Erase step, so an unreadable file
    // ends the job without it.
    case Step::ReadCode:
        m_step = Step::Erase;
        return stepReadCode();
    case Step::Erase:
        m_step = Step::Pieces;
        // stepPiece counts from here, so the first piece goes to the start address.
        m_written = 0;
        return service(132, kEraseTimeout);
    case Step::Pieces:
        return stepPiece();
    case Step::ForceTable: {
        m_step = Step::Commit;
        QByteArray table;
        // ClearForceTable fills the table that WriteForceTable then sends. Both take m_header,
        // which stepReadCode decoded from the new code.
        int r = m_session.PlcAccess()->ClearForceTable(m_request.station, m_header, 3, table);
        if (r == 0)
            r = m_session.PlcAccess()->WriteForceTable(m_request.station, table, m_header);
        return r;
    }
    case Step::Commit:
        m_step = Step::ZeroD;
        return service(128, kServiceTimeout);
    case Step::ZeroD:
        m_step = Step::Restart;
        // nvCounts holds the retained counts of R, M and D, so index 2 is the number of D operands
        // to look through.
        return ZeroInvalidDOperands(m_session.Port(), m_request.station, m_header.nvCounts[2]);
    case Step::Restart:
        m_step = Step::Done;
        // A controller that was not running before the load is left as it is, without a question.
        // Refusing the start still counts as success, since the code has been loaded.
        if (m_wasRunning && (!(m_request.options & OptionAskBeforeStart) || ask(AskStart) == MrYes))
            return service(129, kServiceTimeout);
        return 0;
    case Step::LaterApplication:
        m_step = Step::Done;
        return stepLater();
    case Step::Done:
        break;
    }
    return 0;
}

// Runs before the steps that talk to the controller through PlcAccess, which use the pointer
// without testing it again.
int ProgramLoadJob::stepStatus()
{
    TPlcAccess *access = m_session.PlcAccess();
    if (!access)
        return -1;
    int r = access->ReadStatus(m_request.station, m_status);
    if (r == 0)
        r = access->ReadProgramInfo(m_request.station, m_info);
    if (r != 0)
        return r;
    progress(30);
    access->GetCpuClass(m_request.station, m_status, m_cpuClass);
    // Refused here, while no service command has been sent yet.
    if (m_cpuClass == 2)
        return ErrObsoleteCpu;
    // Must be taken before the Stop step; Restart uses it to decide whether to start the
    // controller again.
    m_wasRunning = TPlcAccess::IsRunning(m_status);
    return 0;
}

// Reads the file in order: the optional descriptor copy, the program header, and then the code,
// which stepReadCode takes from where this step stops.
int ProgramLoadJob::stepCodeFile()
{
    int r = m_file.OpenFile(m_request.path, kCodeFileType);
    if (r != 0)
        return r;
    m_fileOpen = true;
    int major = 0, minor = 0, build = 0;
    r = m_file.GetWriterVersion(major, minor, build);
    if (r != 0)
        return r;
    const qint64 dataSize = TFileMannager::GetDataSize(m_request.path);
    m_codeSize = dataSize - ProgramHeaderSize;
    // The version is folded into one number, so 2.3.15 becomes 2315. From DescriptorCopyVersion
    // on, the data begins with a descriptor copy, which is not part of the code size.
    if (major * 1000 + minor * 100 + build >= DescriptorCopyVersion) {
        m_codeSize = dataSize - DescriptorCopySize - ProgramHeaderSize;
        QByteArray descriptor;
        // The descriptor is read even without a hook, because the read moves the file on to the
        // program header.
        r = m_file.Read(descriptor, DescriptorCopySize);
        if (r == 0 && m_hooks.CheckExpansionModule)
            r = m_hooks.CheckExpansionModule(descriptor);
        if (r != 0)
            return r;
    }
    // The code part must fit the generation's buffer.
    if (m_codeSize < 0 || m_codeSize > CodeBufferSize(1))
        return ErrCodeTooLarge;
    r = m_file.Read(m_fileHeader, ProgramHeaderSize);
    if (r != 0)
        return r;
    // The file's header is compared with the controller's record at the offsets of ProgramInfoGI:
    // bytes 8 and 9 are the firmware version, byte 22 begins the setup base.
    const QByteArray device = m_info.toBytes();
    const uint16_t fileModel = LeReader(m_fileHeader).u16At(22);
    const uint16_t deviceModel = LeReader(device).u16At(22);
    // Just the top four bits of the model word count: 3120h and 3455h match, 3120h and 4120h do
    // not. The firmware version must be equal in both bytes.
    if ((fileModel & 0xF000) != (deviceModel & 0xF000))
        r = ErrOtherModel;
    else if (m_fileHeader.mid(8, 2) != device.mid(8, 2))
        r = ErrOtherFirmware;
    progress(45);
    return r;
}

int ProgramLoadJob::stepReadCode()
{
    // The vector holds the whole code until the last piece is written.
    m_code.assign(size_t(m_codeSize), 0);
    int r = m_file.Read(reinterpret_cast<char *>(m_code.data()), m_codeSize);
    if (r == 0)
        r = m_session.PlcAccess()->DecodeProgramHeader(
            QByteArray(reinterpret_cast<const char *>(m_code.data()),
                       int(std::min<qint64>(m_codeSize, ProgramHeaderGI::WireSize))),
            m_header, m_request.station);
    progress(90);
    return r;
}

// Writes one piece per call, so Next can honour a cancellation between pieces.
int ProgramLoadJob::stepPiece()
{
    const int size = int(m_codeSize);
    // Reached when there is no code at all; the force table step then runs within this same call.
    if (m_written >= size) {
        m_step = Step::ForceTable;
        return runStep();
    }
    const int n = std::min(size - m_written, PieceSize);
    // Bytes 10 and 11 of the file header are the start address of the code: with 4000h there and
    // 512 bytes written, the next piece goes to 4200h.
    const uint16_t address = uint16_t(LeReader(m_fileHeader).u16At(10) + m_written);
    const int r = m_session.PlcAccess()->WriteCode(m_request.station, address, 3, m_cpuClass != 0,
                                                   m_code.data() + m_written, n);
    if (r != 0)
        return r;
    // Counted after a successful write, so the progress shows what the controller has accepted.
    m_written += n;
    progress(Percent(m_written, size));
    // Moves on with the last piece, so no further call is spent on finding that nothing is left.
    if (m_written >= size)
        m_step = Step::ForceTable;
    return 0;
}

// Installs this job's handlers on the shared access object for the length of one LoadApplication
// call.
int ProgramLoadJob::stepLater()
{
    if (!QFileInfo::exists(m_request.path))
        return -1;
    TGIIPlcAccess *access = m_session.GIIPlcAccess();
    if (!access)
        return -1;
    m_bytesSent = 0;
    access->OnProgress = [this](int, int done, int total) {
        // done is added up as the size of one block: two reports of 256 with a total of 1024 show
        // 25 and then 50 percent.
        m_bytesSent += done;
        progress(Percent(m_bytesSent, total));
        return false;
    };
    access->OnProgramChanged = [this](bool &proceed) {
        // Lowers the flag just on a refusal and otherwise leaves it as the access object set it.
        if (ask(AskRestart) != MrYes)
            proceed = false;
    };
    access->OnBankUnknown = [this](bool &stop) { stop = ask(AskStopUnknownBank) == MrYes; };
    if (m_hooks.BeforeTransfer) {
        access->OnWriteApplication = [this, access](int station, const QString &path, int expected,
                                                    const TCodeLoader::AddressList &addresses) {
            // A nonzero result of BeforeTransfer is returned in place of the transfer, so nothing
            // is sent. Otherwise the hook's block loader runs, or LoadBlocks where none is given.
            if (const int r = m_hooks.BeforeTransfer())
                return r;
            return m_hooks.RunBlockLoader ? m_hooks.RunBlockLoader(station, path, expected, addresses)
                                          : access->LoadBlocks(station, path, expected, &addresses);
        };
    } else if (m_hooks.RunBlockLoader) {
        access->OnWriteApplication = m_hooks.RunBlockLoader;
    }
    const int r = access->LoadApplication(m_request.station, m_request.path, m_request.environmentVersion,
                                          m_request.environmentId);
    // The handlers capture this job, so they are removed on success and failure alike; left in
    // place, they could be called after the job is gone. Handlers set by someone else before the
    // call are not restored.
    access->OnProgress = nullptr;
    access->OnProgramChanged = nullptr;
    access->OnBankUnknown = nullptr;
    access->OnWriteApplication = nullptr;
    return r;
}

// Does the same cutting into pieces as stepPiece in one blocking loop, for callers with their own
// data. A size of 0 or less writes nothing and returns 0; the first failing piece ends the loop,
// with the earlier ones already written.
int ProgramLoadJob::WriteCodeInPieces(TPlcAccess &access, int station, uint16_t address, int size, int selector,
                                      bool flash, const uint8_t *data, const std::function<void(int)> &progress)
{
    int remaining = size;
    while (remaining > 0) {
        const int n = std::min(remaining, PieceSize);
        const int offset = size - remaining;
        const int r = access.WriteCode(station, uint16_t(address + offset), selector, flash, data + offset, n);
        if (r != 0)
            return r;
        remaining -= n;
        if (progress)
            progress(Percent(size - remaining, size));
    }
    return 0;
}

// Reads the operands in one request and writes back just those that are not finite numbers. A
// count of 0 or less succeeds even without a port.
int ProgramLoadJob::ZeroInvalidDOperands(TMplComPort *port, int station, int dCount)
{
    if (dCount <= 0)
        return 0;
    if (!port)
        return -1;
    // Four bytes per operand: the buffer is sized by the count.
    std::vector<uint8_t> values(size_t(dCount) * 4);
    int r = port->ReadDOperands(station, 0, false, values.data(), dCount);
    if (r != 0)
        return r;
    bool zeroed = false;
    for (int i = 0; i < dCount; ++i) {
        uint8_t *v = values.data() + 4 * i;
        // 3F800000h is 1.0 and is kept; 7FC00000h is not a number and is replaced by four zero
        // bytes, which read as 0.0.
        const uint32_t bits = LeReader(v, 4).u32At(0);
        if (IsFiniteFloat(bits))
            continue;
        std::memset(v, 0, 4);
        // Written one operand at a time at its own index, so valid values are not sent again.
        // After a failure the operands before it stay zeroed.
        r = port->WriteDOperands(station, i, false, v, 1);
        if (r != 0)
            return r;
        zeroed = true;
    }
    // MsgDZeroed is a notice that values were replaced, not a communication error.
    return zeroed ? MsgDZeroed : 0;
}
