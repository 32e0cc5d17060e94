#include "korvel/compiler/TControllerAcs.h"

#include "comm/ControllerSession.h"
#include "comm/DeviceModelCatalogue.h"
#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "comm/TVelmScpPort.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/CtrlConfigStruct.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/compiler/ControllerSources.h"
#include "korvel/compiler/EAsm180.h"
#include "korvel/compiler/EBaseCodeGen.h"
#include "korvel/compiler/ECodeGen.h"
#include "korvel/compiler/ELadderNode.h"
#include "korvel/compiler/TCodeGenGII.h"
#include "korvel/compiler/TLadPosfix.h"
#include "korvel/compiler/TSintaxCheck.h"
#include "korvel/hardware/TQAH870.h"
#include "platform/MessageEvent.h"
#include "support/ByteBuffer.h"
#include "support/NumberText.h"
#include "support/TFileMannager.h"
#include "support/Texts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr int kFirstFirmwareType = 251;
constexpr int kCompileOptionForce = 0x1;
constexpr int kAskBeforeStop = 0x100;
constexpr int kAskBeforeStart = 0x200;
constexpr int kDescriptorCopyVersion = 1403;
constexpr int kServiceTimeout = 2500;
constexpr int kEraseTimeout = 3000;
constexpr int kKindNoModule = 5000, kKindHybrid = 5015, kKindNetwork = 5016;
constexpr int kExpansionAddress = 1;
constexpr int kModuleEntryBytes = 3; // ident, length in bits, on-fail flag

// The expansion module of a compact controller: the first module of its rack of kind
// hybrid I/O or network interface.
int expansionKind(const CtrlConfigStruct &config)
{
    const RackConfigStruct &rack = config.racks[0];
    for (int i = 0; i < rack.usedModules(); ++i) {
        const int kind = rack.modules[size_t(i)].kind;
        if (kind == kKindHybrid || kind == kKindNetwork)
            return kind;
    }
    return kKindNoModule;
}

QString textWithoutKind(int id)
{
    QString text = LoadText(id);
    StripMessageKind(text);
    return text;
}

// Applies a "%s ... %d" text of the table to the message so far and two figures.
QString applyText(int id, const QString &text, int a, int b = 0)
{
    const QByteArray format = textWithoutKind(id).toUtf8();
    const QByteArray head = text.toUtf8();
    return QString::asprintf(format.constData(), head.constData(), a, b);
}

} // namespace

int TControllerAcs::CodeBufferSize(int generation)
{
    switch (generation) {
    case 1:
        return 32768;
    case 2:
    case 3:
        return 65536;
    case 4:
        return 131072;
    default:
        return 0;
    }
}

int TControllerAcs::Percent(qint64 done, qint64 total)
{
    return total > 0 ? int(done * 100 / total) : 0;
}

TControllerAcs::TControllerAcs(AppContext *project, QObject *progressWindow, int generation, ProjectEnv *env,
                               const ControllerSession *session)
    : Project(project), ProgressWindow(progressWindow), Env(env ? env : GetProjectEnv()), Session(session)
{
    if (generation < 0) {
        generation = 0;
        if (comPort()) {
            PlcIdentStruct ident;
            // A failed read leaves generation 0; its status is what the check reports.
            m_generationStatus = comPort()->ReadDeviceGeneration(station(), ident);
            generation = ident.generation;
        }
    }
    Generation = generation;
    CodeBuffer.resize(size_t(CodeBufferSize(Generation)));
}

TControllerAcs::~TControllerAcs() = default;

TMplComPort *TControllerAcs::comPort() const
{
    return Session ? Session->Port() : nullptr;
}

TPlcAccess *TControllerAcs::plcAccess() const
{
    return Session ? Session->PlcAccess() : nullptr;
}

TGIIPlcAccess *TControllerAcs::giiAccess() const
{
    return Session ? Session->GIIPlcAccess() : nullptr;
}

int TControllerAcs::station() const
{
    // The station the port supervisor has selected (the environment's is a fallback).
    return Session ? Session->Station(Env->Station) : Env->Station;
}

QString TControllerAcs::workFile(const char *ext) const
{
    return QStringLiteral("%1%2.%3").arg(Env->WorkDir, QLatin1String(TAppProgram::WorkBaseName), QLatin1String(ext));
}

void TControllerAcs::post(int message, qint64 wParam) const
{
    if (ProgressWindow)
        platform::postMessage(ProgressWindow, message, wParam);
    QCoreApplication::processEvents();
}

int TControllerAcs::ask(int id) const
{
    return hooks.Ask ? hooks.Ask(id) : ShowMessageId(id);
}

int TControllerAcs::checkFirmware(int generation)
{
    int type = kFirstFirmwareType;
    if (hooks.FirmwareType) {
        hooks.FirmwareType(type);
    } else if (giiAccess() && giiAccess()->ReadIdentification(station()) == 0) {
        type = giiAccess()->Ident.firmwareType;
    }
    const bool ok = generation == 1   ? type == 1
                    : generation == 4 ? IsGIIIFirmwareKind(type)
                                      : IsGIIFirmwareKind(type);
    return ok ? 0 : ErrNotPlcFirmware;
}

// ---- connected controller -----------------------------------------------------------------

int TControllerAcs::CheckConnectedController()
{
    if (Generation < 1 || Generation > 4)
        return m_generationStatus != 0 ? m_generationStatus : -1;
    int32_t model = 0;
    int r = -1;
    if (hooks.ConnectedModel) {
        r = hooks.ConnectedModel(model);
    } else if (TGIIPlcAccess *access = giiAccess()) {
        r = access->ReadIdentification(station());
        if (r == 0)
            r = TAppProgram::IdentifyControllerModel(access->Ident.toBytes(), model);
    }
    if (r != 0)
        return r;
    const int32_t projectModel = Project && Project->Program ? Project->Program->Descriptor().ctrl.modelCode : 0;
    if (projectModel / 10 != model / 10)
        return ErrModelDiffers;
    return checkFirmware(Generation);
}

// ---- dates ----------------------------------------------------------------------------------

int TControllerAcs::IsCodeOutOfDate(const QString &codePath, bool &upToDate)
{
    upToDate = false;
    const QFileInfo code(codePath);
    if (!code.exists())
        return 0;
    if (!IsCodeCurrent())
        return 0;
    const QDateTime codeTime = code.lastModified();
    const struct {
        const char *ext;
        int error;
    } sources[] = {{"LBF", ErrAccessLbf}, {"ODF", ErrAccessOdf}};
    for (const auto &s : sources) {
        const QFileInfo source(workFile(s.ext));
        if (!source.exists()) {
            ReportCompileError(s.error, 0, nullptr);
            return s.error;
        }
        if (source.lastModified() > codeTime)
            return 0;
    }
    upToDate = true;
    return 0;
}

// ---- compile ----------------------------------------------------------------------------------

int TControllerAcs::syntaxCheck()
{
    post(MsgSyntaxStart);
    SintaxCheckOptions options;
    TAppProgram *program = Project ? Project->Program : nullptr;
    if (program) {
        options.Descriptor = &program->Descriptor();
        options.Terminal = &program->Mmi();
    }
    if (Project && Project->Preferences)
        options.CompileOptions = Project->Preferences->EffectiveFlags;
    if (Generation >= 2 && Generation <= 4) {
        // The connected controller's limits come from its spec base.
        std::unique_ptr<ControllerBasesSource> own = ownBasesSource();
        ControllerBasesSource *bases = hooks.Bases ? hooks.Bases : own.get();
        const int layout = Generation == 4 ? 4 : 2;
        QByteArray directory, spec;
        options.SpecReadStatus = bases ? bases->ReadBaseDirectory(layout, directory) : -1;
        if (options.SpecReadStatus == 0)
            options.SpecReadStatus = bases->ReadSpecBase(layout, spec);
        options.MaxOperandIndex = [spec, layout](int operandClass) {
            return layout == 4 ? TGIIPlcAccess::MaxOperandIndexGIII(spec, operandClass)
                               : TGIIPlcAccess::MaxOperandIndexGII(spec, operandClass);
        };
    } else {
        options.MaxOperandIndex = [](int operandClass) { return TPlcAccess::MaxOperandIndex(operandClass); };
    }
    int r = 0;
    {
        TSintaxCheck check(options, ProgressWindow);
        r = check.Check(ErrorLine, ErrorColumn);
    }
    if (r != 0)
        return ReportCompileError(r, 6, nullptr), r;
    post(MsgSyntaxDone);
    return 0;
}

int TControllerAcs::postfix(QString &postfixPath, QByteArray &postfixData)
{
    post(MsgPostfixStart);
    int r = CheckConnectedController();
    if (r == 0) {
        TLadPosfix posfix(ProgressWindow);
        posfix.SetDump(DumpFiles != 0);
        r = posfix.ProcessProgram(workFile("LBF"));
        if (r == 0) {
            postfixPath = posfix.PostfixFileName();
            postfixData = posfix.PostfixData();
            post(MsgPostfixDone);
        }
    }
    if (r != 0)
        ReportCompileError(r, 0, nullptr);
    return r;
}

int TControllerAcs::checkedCompile(int generation, CompileStatistics *statistics, QString *codePath)
{
    TAppProgram *program = Project ? Project->Program : nullptr;
    if (!program)
        return -1;
    int r = syntaxCheck();
    if (r != 0)
        return r;
    QString postfixPath;
    QByteArray postfixData;
    r = postfix(postfixPath, postfixData);
    if (r != 0)
        return r;
    post(MsgCodeStart);
    if (codePath)
        codePath->clear();
    if (generation == 2 || generation == 3 || generation == 4) {
        std::unique_ptr<ControllerBasesSource> own = ownBasesSource();
        ControllerBasesSource *bases = hooks.Bases ? hooks.Bases : own.get();
        if (!bases)
            return -1;
        std::unique_ptr<TCodeGenLater> gen;
        if (generation == 4)
            gen = std::make_unique<TCodeGenGIII>(postfixPath, workFile("LBF"), *program, *bases);
        else
            gen = std::make_unique<TCodeGenGII>(postfixPath, workFile("LBF"), *program, *bases);
        if (gen->ReadStatus() != 0)
            return gen->ReadStatus();
        gen->SetPostfixData(postfixData);
        gen->SetListingName(ListingFile);
        if (statistics) {
            int length = 0;
            gen->GenerateBank(0, length);
            gen->FillStatistics(*statistics);
        } else {
            if (codePath)
                *codePath = workFile("BLC");
            gen->WriteBinaryLadderFile(workFile("BLC"));
        }
    } else {
        ControllerRecordsGI records;
        r = hooks.RecordsGI ? hooks.RecordsGI(records) : readRecordsGI(records);
        if (r != 0)
            return r;
        TCodeGen gen(postfixPath, workFile("LBF"), *program, records);
        gen.SetPostfixData(postfixData);
        gen.GenerateProgram(ListingFile, statistics, statistics == nullptr);
        if (codePath)
            *codePath = workFile("BLC");
    }
    post(MsgCodeDone);
    return 0;
}

int TControllerAcs::readRecordsGI(ControllerRecordsGI &records)
{
    if (!plcAccess() || !giiAccess())
        return -1;
    records = ReadControllerRecordsGI(*plcAccess(), *giiAccess(), station());
    return records.status;
}

std::unique_ptr<ControllerBasesSource> TControllerAcs::ownBasesSource()
{
    if (!giiAccess())
        return nullptr;
    return std::make_unique<PlcBasesSource>(*giiAccess(), station());
}

int TControllerAcs::CompileProgram()
{
    if (hooks.FlushEditor)
        hooks.FlushEditor();
    else if (Project && Project->Program && Project->LadderEditorWindow)
        Project->Program->SaveEditor(); // its result does not stop the compilation
    try {
        QString codePath;
        m_reported = false;
        const int r = checkedCompile(Generation, nullptr, &codePath);
        // Steps such as reading the controller records return a status without a message.
        if (r != 0 && !m_reported)
            ReportCompileError(r, 0, nullptr);
        return r;
    } catch (const ELadderNode &e) {
        ReportCompileError(e.TextId(), 1, &e);
        return e.TextId();
    } catch (const EBaseCodeGen &e) {
        ErrorLine = e.Line();
        ErrorColumn = 0;
        ErrorLogicLine = e.Line();
        ErrorLogic = -1;
        ReportCompileError(e.TextId(), 4, &e);
        return e.TextId();
    } catch (const ECodeGen &e) {
        ErrorLine = e.First();
        ErrorColumn = 0;
        ErrorLogicLine = e.First();
        ErrorLogic = e.Second();
        ReportCompileError(e.TextId(), 5, &e);
        return e.TextId();
    } catch (const EAsm180 &e) {
        ErrorLine = e.SourceLine();
        ErrorColumn = 0;
        ErrorLogicLine = e.SourceLine();
        ErrorLogic = -1;
        ReportCompileError(e.TextId(), 3, &e);
        return e.TextId();
    }
}

int TControllerAcs::CollectStatistics(CompileStatistics &statistics)
{
    return checkedCompile(Generation, &statistics, nullptr);
}

int TControllerAcs::ReportCompileError(int id, int kind, const std::exception *e)
{
    m_reported = true;
    QString text = textWithoutKind(id);
    bool error = false;
    switch (kind) {
    case 1:
        if (const auto *n = dynamic_cast<const ELadderNode *>(e)) {
            ErrorLine = n->Line();
            ErrorColumn = n->Column();
            ErrorLogicLine = n->LogicLine();
            ErrorLogic = n->Logic();
        }
        if (ErrorLogic != -1) {
            ErrorLine = ErrorLogicLine;
            text = applyText(40163, text, ErrorLogic, ErrorLogicLine);
        }
        if (ErrorLine != -1)
            text = applyText(40164, text, ErrorLine, ErrorColumn);
        error = true;
        break;
    case 3:
        if (id == 31315)
            text = textWithoutKind(31420);
        text = applyText(40167, text, ErrorLine);
        error = true;
        break;
    case 4:
        if (const auto *b = dynamic_cast<const EBaseCodeGen *>(e); b && b->Line() != -1)
            text = applyText(40166, text, ErrorLine);
        error = true;
        break;
    case 5:
        if (ErrorLogic != -1)
            text = applyText(40165, text, ErrorLogic, ErrorLogicLine);
        error = true;
        break;
    case 6:
        if (ErrorLine != -1)
            text = applyText(40162, text, ErrorLine, ErrorColumn);
        break;
    default:
        break;
    }
    ShowMessageString(error ? QStringLiteral("ERW:") + text : text);
    return 0;
}

// ---- compile and load -------------------------------------------------------------------------

int TControllerAcs::CompileIfNeededAndLoad(const QString &codePath, uint32_t options)
{
    bool upToDate = false;
    int r = IsCodeOutOfDate(codePath, upToDate);
    if (r != 0)
        return r;
    bool compiled = false;
    if ((options & kCompileOptionForce) || !upToDate) {
        compiled = true;
        r = CompileProgram();
        if (r != 0)
            return r;
    }
    r = LoadProgram(codePath, options);
    if (r == ErrOtherFirmware || r == ErrDeviceVersion) {
        compiled = true;
        r = CompileProgram();
        if (r == 0)
            r = LoadProgramReporting(codePath, options);
    } else if (r != 0) {
        ReportCompileError(r, 0, nullptr);
    }
    if (r == 0 && compiled && Project && Project->Program) {
        TAppProgram *program = Project->Program;
        program->Descriptor().lastLoad = AppConfigStruct::now();
        if (QObject *main = program->NotifyReceiver()) {
            platform::postMessage(main, TAppProgram::MsgProjectParts, 40);
            platform::postMessage(main, TAppProgram::MsgStatus, 5);
        }
        QCoreApplication::processEvents();
    }
    return r;
}

int TControllerAcs::LoadProgram(const QString &codePath, uint32_t options)
{
    switch (Generation) {
    case 1:
        return loadGI(codePath, options);
    case 2:
    case 3:
    case 4:
        return loadLater(codePath);
    default:
        return ErrNotRecognized;
    }
}

int TControllerAcs::LoadProgramReporting(const QString &codePath, uint32_t options)
{
    const int r = LoadProgram(codePath, options);
    if (r != 0)
        ReportCompileError(r, 0, nullptr);
    return r;
}

// ---- first-generation load ------------------------------------------------------------------

int TControllerAcs::WriteCodeInPieces(uint16_t address, int size, int selector, bool flash, const uint8_t *data)
{
    TPlcAccess *access = plcAccess();
    if (!access)
        return -1;
    int remaining = size;
    while (remaining > 0) {
        const int n = std::min(remaining, PieceSize);
        const int offset = size - remaining;
        const int r = access->WriteCode(station(), uint16_t(address + offset), selector, flash, data + offset, n);
        if (r != 0)
            return r;
        remaining -= n;
        post(MsgProgress, Percent(size - remaining, size));
    }
    return 0;
}

int TControllerAcs::ZeroInvalidDOperands(int dCount)
{
    if (dCount <= 0)
        return 0;
    if (!comPort())
        return -1;
    // Four bytes per operand: the buffer is sized by the count.
    std::vector<uint8_t> values(size_t(dCount) * 4);
    int r = comPort()->ReadDOperands(station(), 0, false, values.data(), dCount);
    if (r != 0)
        return r;
    bool zeroed = false;
    for (int i = 0; i < dCount; ++i) {
        uint8_t *v = values.data() + 4 * i;
        uint32_t bits = uint32_t(v[0]) | uint32_t(v[1]) << 8 | uint32_t(v[2]) << 16 | uint32_t(v[3]) << 24;
        if (IsFiniteFloat(bits))
            continue;
        std::memset(v, 0, 4);
        r = comPort()->WriteDOperands(station(), i, false, v, 1);
        if (r != 0)
            return r;
        zeroed = true;
    }
    return zeroed ? MsgDZeroed : 0;
}

int TControllerAcs::CheckExpansionModule(const QByteArray &descriptor)
{
    // The block is large: it lives on the heap.
    auto block = std::make_unique<CtrlConfigStruct>();
    CtrlConfigStruct &config = *block;
    if (!config.fromBytes(descriptor))
        return -1;
    if (config.modelCode != 500 && config.modelCode != 501)
        return 0;
    const int kind = expansionKind(config);
    if (kind == kKindNoModule)
        return 0;
    int unit = TSIOAccess::UnitNone;
    {
        TSIOAccess sio(comPort(), station(), kExpansionAddress);
        sio.Sleep = hooks.ModuleSleep;
        if (sio.Identify(unit) != 0)
            return ErrExpansionIdentify;
    }
    const bool hybrid = unit == TSIOAccess::UnitGIW590 || unit == TSIOAccess::UnitGIW360;
    if (!(hybrid && kind == kKindHybrid) && !(unit == TSIOAccess::UnitQAH870 && kind == kKindNetwork))
        return ErrExpansionModule;
    if (kind != kKindNetwork)
        return 0;
    TQAH870 network(comPort(), station(), kExpansionAddress);
    network.Sleep = hooks.ModuleSleep;
    network.Xio().Sleep = hooks.ModuleSleep;
    int r = network.ReadModuleList();
    if (r != 0)
        return r;
    // The descriptor's list: 30 words whose low three bytes are significant.
    const auto *wanted = reinterpret_cast<const uint8_t *>(config.setupRest.data());
    bool differs = false;
    constexpr int entry = TQAH870::EntrySize;
    for (int i = 0; i < TQAH870::ModuleCount; ++i)
        differs |= !std::equal(wanted + entry * i, wanted + entry * i + kModuleEntryBytes,
                               network.ModuleList.begin() + entry * i);
    if (!differs)
        return 0;
    if (ask(AskNetworkModules) != MrYes)
        return ErrCanceled;
    for (int i = 0; i < TQAH870::ModuleCount; ++i)
        std::copy(wanted + entry * i, wanted + entry * i + kModuleEntryBytes, network.ModuleList.begin() + entry * i);
    r = network.WriteModuleList();
    if (r == 0)
        r = network.SaveModuleList();
    return r;
}

int TControllerAcs::loadGI(const QString &codePath, uint32_t options)
{
    post(MsgLoadStart);
    int r = checkFirmware(1);
    if (r != 0)
        return r;
    TPlcAccess *access = plcAccess();
    if (!access)
        return -1;
    const int st = station();
    StatusGI status;
    ProgramInfoGI info;
    r = access->ReadStatus(st, status);
    if (r == 0)
        r = access->ReadProgramInfo(st, info);
    if (r != 0)
        return r;
    post(MsgProgress, 30);
    int cpuClass = 0;
    access->GetCpuClass(st, status, cpuClass);
    if (cpuClass == 2)
        return ErrObsoleteCpu;

    TFileMannager file(Env->FileHeaderTexts);
    r = file.OpenFile(codePath, TCodeGeneration::KorvelFileType);
    if (r != 0)
        return r;
    int major = 0, minor = 0, build = 0;
    r = file.GetWriterVersion(major, minor, build);
    if (r != 0)
        return file.CloseIfFailed(r);
    const qint64 dataSize = TFileMannager::GetDataSize(codePath);
    qint64 codeSize = dataSize - ProgramHeaderSize;
    if (major * 1000 + minor * 100 + build >= kDescriptorCopyVersion) {
        codeSize = dataSize - DescriptorCopySize - ProgramHeaderSize;
        QByteArray descriptor;
        r = file.Read(descriptor, DescriptorCopySize);
        if (r == 0)
            r = hooks.CheckExpansionModule ? hooks.CheckExpansionModule(descriptor) : CheckExpansionModule(descriptor);
        if (r != 0)
            return file.CloseIfFailed(r);
    }
    // The code part must fit the generation's buffer.
    if (codeSize < 0 || codeSize > qint64(CodeBuffer.size()))
        return file.CloseIfFailed(ErrCodeTooLarge);
    QByteArray fileHeader;
    r = file.Read(fileHeader, ProgramHeaderSize);
    if (r != 0)
        return file.CloseIfFailed(r);
    const QByteArray device = info.toBytes();
    const uint16_t fileModel = LeReader(fileHeader).u16At(22);
    const uint16_t deviceModel = LeReader(device).u16At(22);
    if ((fileModel & 0xF000) != (deviceModel & 0xF000))
        r = ErrOtherModel;
    else if (fileHeader.mid(8, 2) != device.mid(8, 2))
        r = ErrOtherFirmware;
    post(MsgProgress, 45);

    uint8_t reply[256];
    int replyLength = 0;
    // The packet starts with its parameter count.
    auto service = [&](int sub, int timeout, const QByteArray &params = {}) {
        const QByteArray packet = char(params.size()) + params;
        replyLength = int(sizeof reply);
        return access->SendServiceCommand(st, sub, timeout, replyLength, reply,
                                          reinterpret_cast<const uint8_t *>(packet.constData()));
    };
    const bool wasRunning = TPlcAccess::IsRunning(status);
    if (r == 0 && wasRunning) {
        if ((options & kAskBeforeStop) && ask(AskStop) != MrYes)
            r = ErrCanceled;
        if (r == 0)
            r = service(130, kServiceTimeout);
    }
    post(MsgProgress, 60);
    if (r == 0 && !((status.word0 >> 8) & 0x02))
        r = service(141, kServiceTimeout, QByteArray("\x01\xFF", 2));
    post(MsgProgress, 80);
    if (r == 0 && (status.word0 & 0x01))
        r = service(142, kServiceTimeout);
    ProgramHeaderGI header;
    if (r == 0) {
        r = file.Read(reinterpret_cast<char *>(CodeBuffer.data()), codeSize);
        if (r == 0)
            r = access->DecodeProgramHeader(QByteArray(reinterpret_cast<const char *>(CodeBuffer.data()),
                                                       int(std::min<qint64>(codeSize, ProgramHeaderGI::WireSize))),
                                            header, st);
        post(MsgProgress, 90);
    }
    if (r == 0)
        r = service(132, kEraseTimeout);
    if (r == 0)
        r = WriteCodeInPieces(LeReader(fileHeader).u16At(10), int(codeSize), 3, cpuClass != 0, CodeBuffer.data());
    if (r == 0) {
        QByteArray table;
        r = access->ClearForceTable(st, header, 3, table);
        if (r == 0)
            r = access->WriteForceTable(st, table, header);
    }
    if (r == 0)
        r = service(128, kServiceTimeout);
    if (r == 0)
        r = ZeroInvalidDOperands(header.nvCounts[2]);
    if (r == 0 && wasRunning) {
        if (!(options & kAskBeforeStart) || ask(AskStart) == MrYes)
            r = service(129, kServiceTimeout);
    }
    file.Close();
    if (r == 0)
        post(MsgLoadDone);
    QCoreApplication::processEvents();
    return r;
}

// ---- later-generation load --------------------------------------------------------------------

int TControllerAcs::loadLater(const QString &codePath)
{
    post(MsgLoadStart);
    if (!QFileInfo::exists(codePath))
        return -1;
    TGIIPlcAccess *access = giiAccess();
    if (!access)
        return -1;
    BytesSent = 0;
    access->OnProgress = [this](int, int done, int total) {
        BytesSent += done;
        post(MsgProgress, Percent(BytesSent, total));
        return false;
    };
    access->OnProgramChanged = [this](bool &proceed) {
        if (ask(AskRestart) != MrYes)
            proceed = false;
    };
    if (hooks.RunBlockLoader)
        access->OnWriteApplication = hooks.RunBlockLoader;
    const int r = access->LoadApplication(station(), codePath, TCodeGenLater::EnvironmentVersion,
                                          TCodeGenLater::EnvironmentId);
    access->OnProgress = nullptr;
    access->OnProgramChanged = nullptr;
    access->OnWriteApplication = nullptr;
    if (r == 0)
        post(MsgLoadDone);
    QCoreApplication::processEvents();
    return r;
}
