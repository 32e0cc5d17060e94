/*
 * Drives a complete first-generation compile, from memory layout to the program file on disk.
 * GenerateProgram lays out the header, checks it against the controller records, then lets the
 * start-up and scan generators write through one emitter into the image buffer. The parameter
 * tables follow, and the finished image can be written out together with snapshots of the work
 * files. Failures at any of these steps leave as ECodeGen, carrying the operand fields and cell
 * held by the generator.
 */
#include "korvel/compiler/TCodeGen.h"

#include "comm/TCodeGeneration.h"
#include "korvel/compiler/ECodeGen.h"
#include "korvel/compiler/EParser.h"
#include "korvel/compiler/T180Compiler.h"
#include "korvel/compiler/TPfxParser.h"
#include "korvel/compiler/TScanCode.h"
#include "korvel/compiler/TStartupCode.h"
#include "korvel/project/AppConfigStruct.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/ladder/LadderTables.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "korvel/ladder/TOperandDescription.h"
#include "platform/FilePaths.h"
#include "platform/MessageEvent.h"
#include "support/TFileMannager.h"

#include <algorithm>

// Leaves m_postfixData empty, which is how GenerateProgram knows to read the postfix from the
// path.
TCodeGen::TCodeGen(const QString &postfixPath, const QString &ladderPath, TAppProgram &project,
                   const ControllerRecordsGI &controller)
    : TMemoryAlloc(project, ladderPath),
      m_controller(controller),
      m_image(ImageSize, 0),
      m_postfixPath(postfixPath),
      m_ladderPath(ladderPath)
{
}

TCodeGen::TCodeGen(const QByteArray &postfixData, TBaseLadderProg &ladder,
                   std::unique_ptr<TOperandDescription> descriptions, TAppProgram &project,
                   const ControllerRecordsGI &controller)
    : TMemoryAlloc(project, ladder, std::move(descriptions)),
      m_controller(controller),
      m_image(ImageSize, 0),
      m_postfixData(postfixData)
{
}

TCodeGen::~TCodeGen() = default;

// Status 0 passes through, so calls can wrap any function that returns a status.
void TCodeGen::RaiseCodeGenError(int textId) const
{
    if (textId != 0)
        throw ECodeGen(textId, m_errorFirst, m_errorSecond, FailedCell);
}

void TCodeGen::GenerateProgram(const QString &listingName, CompileStatistics *statistics, bool writeFile)
{
    RaiseCodeGenError(m_controller.status);
    const ProgramInfoGI &info = m_controller.programInfo;
    // Allocation has to come before the controller check and the code: it fills the header whose
    // flags and codeStart are read below.
    RaiseCodeGenError(AllocateMemory(m_header, info));
    CheckController(m_controller.statusRecord, info, m_controller.identification, m_header);

    // The code starts behind the tables; the code-area size and the image both bound
    // the room of the assembler.
    const int start = m_header.codeStart;
    // Converts a controller address into an index of the image, whose byte 0 corresponds to
    // info.codeStart. The 16-bit cut turns a start below the area into a large offset instead of a
    // negative one.
    const int offset = uint16_t(start - info.codeStart);
    if (offset > ImageSize)
        RaiseCodeGenError(ErrProgramArea);
    // With a code area of 16384 bytes as the smaller bound and an offset of 4608, 11776 bytes
    // remain. The result is never negative, even when the tables already fill the code area.
    const int room = std::max(0, std::min<int>(info.codeSize, ImageSize) - offset);

    // The descriptions beside the ladder, read when this generator was made (a failed
    // read has already ended the compile with its status).
    const TOperandDescription *described = m_descriptions.get();
    const TBaseCodeGen::RoutineTable routines = TBaseCodeGen::RoutinesFromInfo(m_controller.codeGenInfo);

    // Parser errors are rethrown as ECodeGen so that callers handle one exception type; the failed
    // cell is not passed on in this case.
    try {
        T180Compiler emitter(m_image.data() + offset, room);
        const FileHeaderTexts &texts = Project().Env()->FileHeaderTexts;
        // One parser and one emitter serve both generators, so the scan code is added to the same
        // output as the start-up code.
        TPfxParser parser = m_postfixData.isEmpty() ? TPfxParser(LadderTables::Instructions, m_postfixPath, texts)
                                                    : TPfxParser(LadderTables::Instructions, m_postfixData);
        if (!listingName.isEmpty())
            RaiseCodeGenError(emitter.OpenListing(listingName));
        // The emitter writes at image + offset but must assemble for the address the code will
        // have in the controller.
        emitter.SetProgramCounter(start);
        {
            TStartupCode startup(Project(), parser, routines, emitter, described, m_header);
            startup.GenerateStartupCode(info);
        }
        {
            TScanCode scan(Project(), parser, routines, LadderProgram(), emitter, described, m_header);
            scan.GenerateScanCode(info);
        }
        WriteParameterTablesGI(m_header, info);
        // Taken after both generators have run, because the code sizes are read from the header.
        // The pointer may be null when no figures are wanted.
        if (statistics) {
            CompileStatistics &s = *statistics;
            const ProgramHeaderGI &h = m_header;
            // R, M and D take 1, 2 and 4 bytes: 10 R, 5 M and 2 D make 28. Retained counts come
            // from nvCounts, the others from the even group rows.
            s.nvramOperandBytes = h.nvCounts[0] + 2 * h.nvCounts[1] + 4 * h.nvCounts[2];
            s.ramOperandBytes = h.groups[0].count + 2 * h.groups[2].count + 4 * h.groups[4].count;
            s.codeBytes = h.startupSize + h.scanSize;
            s.tableBytes = int(EndOfTables()) - int(h.firstAfterHeader);
            s.flashBytes = h.flashLayout[1] + h.flashLayout[3] + h.flashLayout[5];
            // Whatever lies between the end of the tables and the first code byte is counted here.
            s.terminalBytes = int(h.codeStart) - int(EndOfTables());
            // A retained area below 50 bytes is reported as none.
            s.nvramSize = info.nvSize < 50 ? 0 : info.nvSize;
            s.ramSize = info.ramSize;
            s.codeAreaSize = info.codeSize;
            s.fixedSize = 0x4000;
        }
        // The length counts from the start of the code area, so the tables in front of the code
        // are included.
        m_imageLength = offset + emitter.CodeSize();
        emitter.CloseListing();
        // Without the file, the image and its length still remain in the generator.
        if (writeFile)
            WriteBinaryLadderFile(info, m_header, m_imageLength, m_image.data());
    } catch (const EParser &e) {
        throw ECodeGen(e.TextId(), m_errorFirst, m_errorSecond);
    }
}

void TCodeGen::CheckController(const QByteArray &statusRecord, const ProgramInfoGI &info,
                               const QByteArray &identification, const ProgramHeaderGI &header)
{
    // Clears the operand fields left by allocation, so that a controller error does not name an
    // unrelated operand.
    m_errorFirst = m_errorSecond = -1;
    int32_t connected = 0;
    RaiseCodeGenError(TAppProgram::IdentifyControllerModel(identification, connected));
    const int32_t project = Project().GetControllerConfig()->modelCode;
    // The last digit is ignored: 700 and 705 match, 700 and 710 do not.
    if (project / 10 != connected / 10)
        RaiseCodeGenError(ErrModel);
    // The top bit of the first status byte tells that a clock is present; an empty record counts
    // as no clock. This matters only to a program whose header asks for one.
    const bool clock = !statusRecord.isEmpty() && (uint8_t(statusRecord[0]) & 0x80);
    if ((header.flags & ProgramHeaderGI::FlagRtc) && !clock)
        RaiseCodeGenError(ErrNoClock);
    // Major 3 and minor 7 give 307, the form in which minFirmware is compared.
    const int version = info.firmwareMajor * 100 + info.firmwareMinor;
    for (const ControllerModels::IdentRow &row : ControllerModels::IdentTable()) {
        // The NotIdentified row closes the table; rows behind it are not looked at.
        if (row.modelCode == ControllerModels::NotIdentified)
            break;
        // The search goes on after a match, so a model with several rows has to meet the highest
        // minimum among them.
        if (row.modelCode == connected && row.minFirmware > version)
            RaiseCodeGenError(ErrFirmware);
    }
}

void TCodeGen::StampWorkChecksum(TAppProgram &project)
{
    // The compiled code is known current by the checksum the work program and its
    // snapshot share, and one of 0 never counts as current: a program without one takes
    // it before its code file is written, as the code file's date must not be older than
    // the program's.
    TBaseLadderProg program(project.Env()->FileHeaderTexts);
    const QString work = project.Env()->WorkDir + QLatin1String(TAppProgram::WorkBaseName) + QStringLiteral(".LBF");
    // A program that cannot be loaded is passed over without an error, and one with a checksum is
    // not saved again, which keeps its file date.
    if (program.LoadFromFile(work) == 0 && program.Checksum() == 0)
        program.Save(work);
}

int TCodeGen::CopyWorkSnapshots(TAppProgram &project)
{
    const QString folder = project.Env()->WorkDir + QLatin1String(TAppProgram::WorkBaseName) + QLatin1Char('.');
    static constexpr const char *kSnapshots[3][2] = {{"LBF", "LBG"}, {"LDF", "LDG"}, {"ODF", "ODG"}};
    // Normally done before the code file was written; a caller that did not gets it here.
    StampWorkChecksum(project);
    int status = 0;
    // A failed copy does not stop the remaining pairs; the failure is remembered and returned at
    // the end.
    for (const auto &pair : kSnapshots) {
        const bool copied =
            platform::FilePaths::copyDerived(folder + QLatin1String(pair[0]), folder + QLatin1String(pair[1]));
        if (!copied && status == 0)
            status = TAppProgram::ErrCopy;
    }
    return status;
}

// Writes the file as common header, descriptor part, program information and image, in that order.
// Each step runs only while the status is 0, and the error is raised last, after the file has been
// closed or discarded.
void TCodeGen::WriteBinaryLadderFile(const ProgramInfoGI &info, const ProgramHeaderGI &header, int imageLength,
                                     const uint8_t *image)
{
    (void)header;
    m_errorFirst = m_errorSecond = -1;
    ProjectEnv *env = Project().Env();
    const QString base = env->WorkDir + QLatin1String(TAppProgram::WorkBaseName) + QLatin1Char('.');
    StampWorkChecksum(Project());
    TFileMannager file(env->FileHeaderTexts);
    // The common file header of every compiled program file; this generation's data follows.
    int status = file.CreateFile(base + QStringLiteral("BLC"), TCodeGeneration::KorvelDescription(), true,
                                 TCodeGeneration::KorvelFileType);
    if (status == 0) {
        // The descriptor's part from the controller configuration on, written from the
        // serialised descriptor without a copy of the part.
        const QByteArray descriptor = Project().Descriptor().toBytes();
        // The start is limited to the descriptor's size because sliced requires a position within
        // the data; a shorter descriptor gives an empty part.
        const QByteArrayView part = QByteArrayView(descriptor).sliced(
            std::min<qsizetype>(AppConfigStruct::OffCtrlConfig, descriptor.size()));
        status = file.Write(part.constData(), std::min<qsizetype>(part.size(), DescriptorPartSize));
        if (status == 0)
            status = file.Write(info.toBytes());
        if (status == 0)
            status = file.Write(reinterpret_cast<const char *>(image), imageLength);
        // A failed write discards the new file: the previous program file stays.
        status = file.CloseIfFailed(status);
        if (status == 0)
            status = file.Close();
    }
    // Snapshots and the notification wait until the file is closed without error, so a failed
    // write leaves the old snapshots in place.
    if (status == 0) {
        CopyWorkSnapshots(Project());
        if (QObject *receiver = Project().NotifyReceiver())
            platform::postMessage(receiver, TAppProgram::MsgProjectParts, TAppProgram::PartBlc);
    }
    RaiseCodeGenError(status);
}
