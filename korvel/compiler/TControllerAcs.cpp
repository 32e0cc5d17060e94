#include "korvel/compiler/TControllerAcs.h"

#include "comm/ControllerSession.h"
#include "comm/DeviceModelCatalogue.h"
#include "comm/PortFailureText.h"
#include "comm/ScpStatus.h"
#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "comm/TVelmScpPort.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/AppPreferences.h"
#include "korvel/project/CtrlConfigStruct.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TPlcDb.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/compiler/ControllerSources.h"
#include "korvel/compiler/EAsm180.h"
#include "korvel/compiler/EBaseCodeGen.h"
#include "korvel/compiler/ECodeGen.h"
#include "korvel/compiler/ELadderNode.h"
#include "korvel/compiler/ProgramCompiler.h"
#include "korvel/compiler/TCodeGenGII.h"
#include "korvel/hardware/TQAH870.h"
#include "platform/MessageEvent.h"
#include "support/DayCount.h"
#include "support/FilledText.h"
#include "support/Texts.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <utility>
#include <cstring>
#include <memory>

namespace {

constexpr int kCompileOptionForce = 0x1;
constexpr int kKindHybrid = 5015, kKindNetwork = 5016;
constexpr int kExpansionAddress = 1;
constexpr int kModuleEntryBytes = 3; // ident, length in bits, on-fail flag

// The expansion module of a compact controller: the first module of its rack of kind
// hybrid I/O or network interface (null when there is none).
const ModuleConfigStruct *expansionModule(const CtrlConfigStruct &config)
{
    const RackConfigStruct &rack = config.racks[0];
    for (int i = 0; i < rack.usedModules(); ++i) {
        const int kind = rack.modules[size_t(i)].kind;
        if (kind == kKindHybrid || kind == kKindNetwork)
            return &rack.modules[size_t(i)];
    }
    return nullptr;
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
    return ProgramLoadJob::CodeBufferSize(generation);
}

int TControllerAcs::Percent(qint64 done, qint64 total)
{
    return ProgramLoadJob::Percent(done, total);
}

TControllerAcs::TControllerAcs(AppContext *project, QObject *progressWindow, int generation, ProjectEnv &env,
                               const ControllerSession *session)
    : Project(project), ProgressWindow(progressWindow), Env(&env), Session(session)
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
    // Delivered at once: the window follows the step that is running.
    if (ProgressWindow)
        platform::sendMessage(ProgressWindow, message, wParam);
}

int TControllerAcs::ask(int id) const
{
    return hooks.Ask ? hooks.Ask(id) : ShowMessageId(id);
}

int TControllerAcs::checkFirmware(int generation)
{
    return ProgramLoadJob::CheckFirmware(loadHooks(), giiAccess(), station(), generation);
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
    // Code built for another controller than the one connected (the other variant of one
    // model) is not the code to load: it is compiled again for the connected one.
    if (!codeForConnectedController(codePath))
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

bool TControllerAcs::codeForConnectedController(const QString &codePath) const
{
    const TGIIPlcAccess *access = Generation >= 2 ? giiAccess() : nullptr;
    if (!access || access->Ident.modelCode == 0)
        return true;
    CodeFileHeader header;
    qint64 body = 0;
    if (TCodeGeneration().ReadCodeFileHeader(codePath, header, body) != 0)
        return true; // the load says what is wrong with the file
    return header.deviceModel == access->Ident.modelCode;
}

// ---- compile switched off -------------------------------------------------------------------

bool TControllerAcs::compileDisabled(uint32_t options)
{
    return (options & OptionFlags::DisableCompile) != 0;
}

int TControllerAcs::loadWithoutCompile()
{
    // The run would compile, but the preferences switched compiling off: the code compiled
    // before is loaded only when there is one, it is for the connected controller and the
    // user takes it knowing it is not the program in the editor.
    if (!QFileInfo::exists(m_runPath)) {
        m_reported = true;
        ReportCompileError(TxCompileDisabledNoCode, 0, nullptr);
        return TxCompileDisabledNoCode;
    }
    if (!codeForConnectedController(m_runPath)) {
        CodeFileHeader header;
        qint64 body = 0;
        TCodeGeneration().ReadCodeFileHeader(m_runPath, header, body);
        m_failureText = textWithoutKind(TxCompileDisabledOtherModel)
                            .arg(DeviceModelName(header.deviceModel), DeviceModelName(giiAccess()->Ident.modelCode));
        ReportCompileError(TxCompileDisabledOtherModel, 0, nullptr);
        return TxCompileDisabledOtherModel;
    }
    return ask(AskLoadWithoutCompile) == MrYes ? 0 : int(ErrCanceled);
}

// ---- compile ----------------------------------------------------------------------------------

CompileInput TControllerAcs::compileInput(int generation)
{
    CompileInput in;
    in.program = Project ? Project->Program : nullptr;
    in.env = Env;
    in.workDir = Env->WorkDir;
    in.generation = generation;
    if (Project && Project->Preferences)
        in.options = Project->Preferences->EffectiveFlags;
    in.recordsGI = [this](ControllerRecordsGI &records) {
        return hooks.RecordsGI ? hooks.RecordsGI(records) : readRecordsGI(records);
    };
    in.bases = hooks.Bases;
    in.openBases = [this] { return ownBasesSource(); };
    in.checkController = [this] { return CheckConnectedController(); };
    in.listingFile = ListingFile;
    in.dumpFiles = DumpFiles != 0;
    in.progress = ProgressWindow;
    in.errorLine = &ErrorLine;
    in.errorColumn = &ErrorColumn;
    return in;
}

int TControllerAcs::checkedCompile(int generation, CompileStatistics *statistics, QString *codePath)
{
    ProgramCompiler compiler(compileInput(generation));
    compiler.Report = [this](int id, int kind) { ReportCompileError(id, kind, nullptr); };
    if (codePath)
        codePath->clear();
    const int r = compiler.Compile(statistics);
    if (codePath)
        *codePath = compiler.CodePath();
    return r;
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

void TControllerAcs::flushEditor()
{
    if (hooks.FlushEditor)
        hooks.FlushEditor();
    else if (Project && Project->Program && Project->LadderEditorWindow)
        Project->Program->SaveEditor(); // its result does not stop the compilation
}

int TControllerAcs::reportingFailures(const std::function<int()> &work)
{
    // A generator's failure points at one ladder line (and logic, -1 when none).
    const auto reportAtLine = [this](const ETextFailure &e, int line, int logic, int kind) {
        ErrorLine = line;
        ErrorColumn = 0;
        ErrorLogicLine = line;
        ErrorLogic = logic;
        ReportCompileError(e.TextId(), kind, &e);
        return e.TextId();
    };
    try {
        const int r = work();
        // Steps such as reading the controller records return a status without a message.
        if (r != 0 && !m_reported)
            ReportCompileError(r, 0, nullptr);
        return r;
    } catch (const ELadderNode &e) {
        ReportCompileError(e.TextId(), 1, &e);
        return e.TextId();
    } catch (const EBaseCodeGen &e) {
        return reportAtLine(e, e.Line(), -1, 4);
    } catch (const ECodeGen &e) {
        if (e.Cell().line != -1) {
            // A failure about one cell: the editor opens on that cell.
            ErrorLine = ErrorLogicLine = e.Cell().line;
            ErrorColumn = e.Cell().column;
            ErrorLogic = -1;
            ReportCompileError(e.TextId(), 5, &e);
            return e.TextId();
        }
        return reportAtLine(e, e.First(), e.Second(), 5);
    } catch (const EAsm180 &e) {
        return reportAtLine(e, e.SourceLine(), -1, 3);
    }
}

std::unique_ptr<ProgramCompiler> TControllerAcs::makeCompiler()
{
    auto compiler = std::make_unique<ProgramCompiler>(compileInput(Generation));
    compiler->Report = [this](int id, int kind) { ReportCompileError(id, kind, nullptr); };
    compiler->Warn = [this](const QStringList &warnings) { ReportCompileWarnings(warnings); };
    return compiler;
}

int TControllerAcs::CompileProgram()
{
    flushEditor();
    m_reported = false;
    std::unique_ptr<ProgramCompiler> compiler = makeCompiler();
    return reportingFailures([&] { return compiler->Compile(nullptr); });
}

int TControllerAcs::CollectStatistics(CompileStatistics &statistics)
{
    // The figures come from a compilation, which the preferences may have switched off.
    if (compileDisabled(Project && Project->Preferences ? Project->Preferences->EffectiveFlags : 0))
        return TxCompileDisabledStatistics;
    return checkedCompile(Generation, &statistics, nullptr);
}

int TControllerAcs::ReportCompileError(int id, int kind, const std::exception *e)
{
    m_reported = true;
    QString text = textWithoutKind(id);
    // A plain status keeps the kind of its text: an error shows as one.
    int storedKind = MkNone;
    SelectLanguageText(FormatMessageId(id), &storedKind);
    if (!m_failureText.isEmpty()) {
        text = std::exchange(m_failureText, QString());
        const int failureKind = std::exchange(m_failureKind, -1);
        storedKind = failureKind >= 0 ? failureKind : int(MkErw);
    }
    bool error = false;
    switch (kind) {
    case 1:
        if (const auto *n = dynamic_cast<const ELadderNode *>(e)) {
            ErrorLine = n->Line();
            ErrorColumn = n->Column();
            ErrorLogicLine = n->LogicLine();
            ErrorLogic = n->Logic();
        }
        if (ErrorLogic != -1)
            text = applyText(40163, text, ErrorLogic, ErrorLogicLine);
        // The failing cell itself is named and the editor opens on it; a failure that
        // knows only its logic opens the editor at the logic's first line.
        if (ErrorLine != -1 && ErrorColumn != -1)
            text = applyText(40164, text, ErrorLine, ErrorColumn);
        else if (ErrorLogic != -1)
            ErrorLine = ErrorLogicLine;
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
        if (const auto *g = dynamic_cast<const ECodeGen *>(e); g && g->Cell().line != -1) {
            // What the cell holds that failed, then the cell.
            if (!g->Cell().detail.isEmpty())
                text += QStringLiteral(":\n") + g->Cell().detail;
            text = applyText(40162, text, ErrorLine, ErrorColumn);
        } else if (ErrorLogic != -1) {
            text = applyText(40165, text, ErrorLogic, ErrorLogicLine);
        } else if (g && !g->Cell().detail.isEmpty()) {
            // A failure of no cell (a base the controller cannot hold) says what it is.
            text += QStringLiteral(":\n") + g->Cell().detail;
        }
        error = true;
        break;
    case 6:
        if (ErrorLine != -1)
            text = applyText(40162, text, ErrorLine, ErrorColumn);
        // A syntax-check status ends the chain: it is an error, and shows as one.
        error = true;
        break;
    default:
        break;
    }
    // Exceptions and syntax-check statuses are errors; a plain status keeps the kind of
    // its text, and one whose text has none is a failure too; other reports are information.
    if (error)
        storedKind = MkErw;
    else if (kind == 0 && storedKind == MkNone)
        storedKind = MkErw; // a failure status whose text carries no kind of its own
    else if (kind != 0 || storedKind >= MkOc1)
        storedKind = MkInw;
    // The failure's position is known from here on: the window may offer it meanwhile.
    if (hooks.BeforeReport)
        hooks.BeforeReport();
    ShowMessageBox(text, storedKind, MbFlags::DefButton1);
    return 0;
}

void TControllerAcs::ReportCompileWarnings(const QStringList &warnings)
{
    // One message for the compilation, which goes on: the first lines, then how many more.
    constexpr int MaxShown = 12;
    QStringList shown = warnings.mid(0, MaxShown);
    if (warnings.size() > MaxShown)
        shown << LoadText(TxMoreWarnings).arg(warnings.size() - MaxShown);
    int kind = MkWaw;
    SelectLanguageText(FormatMessageId(TxCompiledWithWarnings), &kind);
    ShowMessageBox(textWithoutKind(TxCompiledWithWarnings).arg(shown.join(QLatin1Char('\n'))), kind,
                   MbFlags::DefButton1);
}

// ---- compile and load -------------------------------------------------------------------------

void TControllerAcs::BeginCompileIfNeededAndLoad(const QString &codePath, uint32_t options)
{
    m_runPath = codePath;
    m_runOptions = options;
    m_fromDisk = false;
    m_cancel = false;
    m_recompileAsked = false;
    m_stoppedByPreference = false;
    m_loadedUncompiled = false;
    m_compiled = false;
    m_runResult = 0;
    m_job.reset();
    m_compiler.reset();
    m_canceledBefore = ProgramLoadJob::Step::Done;
    m_phase = Phase::Date;
}

void TControllerAcs::BeginLoadReporting(const QString &codePath, uint32_t options)
{
    BeginCompileIfNeededAndLoad(codePath, options);
    // A load of a given file: no compilation, and no second one after a mismatch.
    m_fromDisk = true;
    m_phase = Phase::Reload;
}

void TControllerAcs::Cancel()
{
    m_cancel = true;
    if (m_job)
        m_job->Cancel();
}

void TControllerAcs::endRun(int result)
{
    m_runResult = result;
    m_job.reset();
    m_compiler.reset();
    m_phase = Phase::Done;
}

bool TControllerAcs::NextStep()
{
    const bool loading = m_phase == Phase::Load || m_phase == Phase::Reload;
    if (m_cancel && Running() && !(loading && m_job)) {
        ReportCompileError(ErrCanceled, 0, nullptr);
        endRun(ErrCanceled);
        return false;
    }
    switch (m_phase) {
    case Phase::Idle:
    case Phase::Done:
        return false;
    case Phase::Date: {
        bool upToDate = false;
        const int r = IsCodeOutOfDate(m_runPath, upToDate);
        if (r != 0) {
            endRun(r);
            return false;
        }
        const bool compile = (m_runOptions & kCompileOptionForce) || !upToDate;
        if (compile && compileDisabled(m_runOptions)) {
            const int stop = loadWithoutCompile();
            if (stop != 0) {
                m_stoppedByPreference = true;
                endRun(stop);
                return false;
            }
            m_loadedUncompiled = true;
            m_phase = Phase::Load;
            return true;
        }
        m_phase = compile ? Phase::Compile : Phase::Load;
        return true;
    }
    case Phase::Compile:
    case Phase::Recompile: {
        if (!m_compiler) {
            flushEditor();
            m_reported = false;
            m_compiler = makeCompiler();
            m_compiler->Begin(nullptr);
            return true;
        }
        bool more = false;
        const int r = reportingFailures([&] {
            more = m_compiler->Next();
            return more ? 0 : m_compiler->Result();
        });
        if (more)
            return true;
        m_compiler.reset();
        if (r != 0) {
            endRun(r);
            return false;
        }
        m_compiled = true;
        m_phase = m_phase == Phase::Recompile ? Phase::Reload : Phase::Load;
        return true;
    }
    case Phase::Load:
    case Phase::Reload: {
        if (!m_job) {
            if (Generation >= 1 && Generation <= 4) {
                m_job = makeLoadJob(m_runPath, m_runOptions);
                post(MsgLoadStart);
                return true;
            }
        } else {
            m_loadStep = m_job->NextStep();
            if (m_job->Next())
                return true;
        }
        int r = ErrNotRecognized;
        if (m_job) {
            r = m_job->Result();
            m_canceledBefore = m_job->CanceledBefore();
            if (r == 0)
                post(MsgLoadDone);
        }
        m_job.reset();
        if (m_phase == Phase::Load && (r == ErrOtherFirmware || r == ErrDeviceVersion) && !compileDisabled(m_runOptions)) {
            m_phase = Phase::Recompile;
            return true;
        }
        if (r != 0)
            reportLoadFailure(r);
        else if (!m_fromDisk && Project && Project->Program)
            recordLoad(); // every load of the project's program, compiled now or before
        // Code compiled for another model of the same project: compiled again for the
        // connected controller, at the user's word, and loaded once more.
        if (r != 0 && m_recompileAsked && m_phase == Phase::Load) {
            m_recompileAsked = false;
            m_phase = Phase::Recompile;
            return true;
        }
        endRun(r);
        return false;
    }
    }
    return false;
}

void TControllerAcs::recordLoad()
{
    TAppProgram *program = Project->Program;
    if (m_loadedUncompiled) {
        // The controller took the code compiled before, which the ladder no longer
        // matches: the project names the time that code was compiled, and its code is
        // not marked current.
        const double compiled = compileTime(m_runPath);
        if (compiled == program->Descriptor().lastLoad)
            return;
        program->Descriptor().lastLoad = compiled;
        if (QObject *main = program->NotifyReceiver()) {
            platform::sendMessage(main, TAppProgram::MsgProjectParts, TAppProgram::PartPjw);
            platform::sendMessage(main, TAppProgram::MsgStatus, 5);
        }
        return;
    }
    program->Descriptor().lastLoad = AppConfigStruct::now();
    if (QObject *main = program->NotifyReceiver()) {
        platform::sendMessage(main, TAppProgram::MsgProjectParts, 40);
        platform::sendMessage(main, TAppProgram::MsgStatus, 5);
    }
}

double TControllerAcs::compileTime(const QString &codePath)
{
    // The time the code file carries; a file without one (the first generation's) is
    // dated by its last write, which the compile made.
    CodeFileHeader header;
    qint64 length = 0;
    if (TCodeGeneration().ReadCodeFileHeader(codePath, header, length) == 0 && header.created > 0)
        return header.created;
    return DayCountOf(QFileInfo(codePath).lastModified());
}

int TControllerAcs::CompileIfNeededAndLoad(const QString &codePath, uint32_t options)
{
    BeginCompileIfNeededAndLoad(codePath, options);
    while (NextStep()) {
    }
    return m_runResult;
}

ProgramLoadJob::Hooks TControllerAcs::loadHooks()
{
    ProgramLoadJob::Hooks h;
    h.Ask = [this](int id) {
        const int answer = ask(id);
        if (id == ProgramLoadJob::AskStopUnknownBank && answer == MrYes)
            m_stopForUnknownBank = true;
        return answer;
    };
    h.FirmwareType = hooks.FirmwareType;
    h.CheckExpansionModule = [this](const QByteArray &descriptor) {
        return hooks.CheckExpansionModule ? hooks.CheckExpansionModule(descriptor) : CheckExpansionModule(descriptor);
    };
    h.Progress = [this](int percent) { post(MsgProgress, percent); };
    if (hooks.RunBlockLoader)
        h.RunBlockLoader = [this](int station, const QString &path, int expected,
                                  const TCodeLoader::AddressList &addresses) {
            m_blocksStarted = true;
            return hooks.RunBlockLoader(station, path, expected, addresses);
        };
    h.BeforeTransfer = hooks.BeforeTransfer;
    return h;
}

std::unique_ptr<ProgramLoadJob> TControllerAcs::makeLoadJob(const QString &codePath, uint32_t options)
{
    static const ControllerSession none;
    m_blocksStarted = false;
    m_controllerSetupAsked = false;
    m_stopForUnknownBank = false;
    // What the access keeps of a load is this load's from here on.
    if (TGIIPlcAccess *access = Generation >= 2 ? giiAccess() : nullptr)
        access->LastStop = {};
    ProgramLoadJob::Request request;
    request.generation = Generation;
    request.station = station();
    request.path = codePath;
    request.options = options;
    request.headerTexts = Env->FileHeaderTexts;
    request.environmentVersion = TCodeGenLater::EnvironmentVersion;
    request.environmentId = TCodeGenLater::EnvironmentId;
    return std::make_unique<ProgramLoadJob>(Session ? *Session : none, request, loadHooks());
}

int TControllerAcs::runLoadJob(ProgramLoadJob &job)
{
    if (job.Finished())
        return job.Result();
    post(MsgLoadStart);
    const int r = job.Run();
    if (r == 0)
        post(MsgLoadDone);
    return r;
}

int TControllerAcs::LoadProgram(const QString &codePath, uint32_t options)
{
    if (Generation < 1 || Generation > 4)
        return ErrNotRecognized;
    return runLoadJob(*makeLoadJob(codePath, options));
}

int TControllerAcs::LoadProgramReporting(const QString &codePath, uint32_t options)
{
    const int r = LoadProgram(codePath, options);
    if (r != 0)
        ReportCompileError(r, 0, nullptr);
    return r;
}

bool TControllerAcs::IsLinkFailure(int status)
{
    return PortFailureText::isLinkFailure(status);
}

void TControllerAcs::reportLoadFailure(int status)
{
    using Step = ProgramLoadJob::Step;
    if (status == TGIIPlcAccess::ProgramMissingAfterLoad || status == TGIIPlcAccess::ProgramDiffersAfterLoad) {
        // Which controller holds no program: the station and its port.
        TMplComPort *port = comPort();
        QString where = port ? PortFailureText::portDescription(*port, station()) : QString();
        if (where.isEmpty())
            where = QStringLiteral("-");
        m_failureText =
            textWithoutKind(status) + QLatin1Char('\n') + textWithoutKind(TxLoadedController).arg(station()).arg(where);
        ReportCompileError(status, 0, nullptr);
        return;
    }
    if (status == ControllerStatus::Aborted || status == ErrCanceled) {
        // Cancelled by the user: once the controller's program was being replaced, the
        // message says that it holds no complete program, and which controller that is.
        // A wait cancelled inside a step counts from the stop of the controller, a load
        // cancelled between steps from the preparation on, a later generation's load from
        // its block writes.
        const Step at = status == ErrCanceled ? m_canceledBefore : m_loadStep;
        bool touched = at != Step::Done && at != Step::Firmware && at != Step::Status && at != Step::CodeFile
                       && !(status == ErrCanceled && at == Step::Stop);
        if (at == Step::LaterApplication && status != ErrCanceled && hooks.RunBlockLoader)
            touched = m_blocksStarted;
        if (!touched) {
            // Nothing in the controller changed: a cancel of the user's says so as one.
            ReportCompileError(m_cancel ? int(ErrCanceled) : status, 0, nullptr);
            return;
        }
        TMplComPort *port = comPort();
        QString where = port ? PortFailureText::portDescription(*port, station()) : QString();
        if (where.isEmpty())
            where = QStringLiteral("-");
        m_failureText = canceledLaterLoadText();
        if (m_failureText.isEmpty())
            m_failureText = textWithoutKind(TxLoadCanceledPartly);
        m_failureText += QLatin1Char('\n') + textWithoutKind(TxLoadedController).arg(station()).arg(where);
        ReportCompileError(status, 0, nullptr);
        return;
    }
    if (!IsLinkFailure(status)) {
        if (nothingWritten())
            reportRefusal(status);
        else
            ReportCompileError(status, 0, nullptr);
        return;
    }
    // Up to the stop of the controller nothing in it was changed; a later generation's
    // load changes nothing before its block writes.
    bool touched = m_loadStep != Step::Firmware && m_loadStep != Step::Status && m_loadStep != Step::CodeFile;
    if (Generation >= 2 && giiAccess())
        touched = giiAccess()->LastStop.reach != TGIIPlcAccess::LoadReach::Checks;
    // The cause follows a colon and ends its sentence: the message goes on with the next one.
    // A line that went away names the port as well.
    const QString cause = PortFailureText::causeOnPortEnded(comPort(), status, station());
    m_failureText = touched ? interruptedLaterLoadText(cause) : QString();
    // Nothing written yet, but the controller was being stopped for the load: the order to
    // stop may have reached it, so it is not said to be as it was.
    if (!touched && m_stopForUnknownBank)
        m_failureText = textWithoutKind(TxLoadInterruptedStopping).arg(cause);
    if (m_failureText.isEmpty())
        m_failureText = textWithoutKind(touched ? TxLoadInterrupted : TxLoadInterruptedUntouched).arg(cause);
    ReportCompileError(status, 0, nullptr);
}

bool TControllerAcs::nothingWritten() const
{
    using Step = ProgramLoadJob::Step;
    if (Generation >= 2) {
        const TGIIPlcAccess *access = giiAccess();
        return access && access->LastStop.reach == TGIIPlcAccess::LoadReach::Checks;
    }
    // The first generation writes nothing up to the stop, which the controller may refuse.
    return m_loadStep == Step::Firmware || m_loadStep == Step::Status || m_loadStep == Step::CodeFile
           || m_loadStep == Step::Stop;
}

void TControllerAcs::reportRefusal(int status)
{
    // The project's code file for another model names both and offers the controller
    // configuration, as a project for another model does before it is compiled.
    const TGIIPlcAccess *access = Generation >= 2 ? giiAccess() : nullptr;
    CodeFileHeader header;
    qint64 body = 0;
    if (access && !m_fromDisk && status == CodeFileError::OtherModel && m_failureText.isEmpty()
        && !compileDisabled(m_runOptions)
        && TCodeGeneration().ReadCodeFileHeader(m_runPath, header, body) == 0) {
        const auto name = [this](int code) {
            const TDeviceFamilySpec *family = Env->PlcDb ? Env->PlcDb->FindFamily(code) : nullptr;
            return family ? family->Name : DeviceModelName(code);
        };
        const QString file = name(header.deviceModel), connected = name(access->Ident.modelCode);
        m_reported = true;
        if (hooks.BeforeReport)
            hooks.BeforeReport();
        // A project the connected controller can run has only its compiled code out of
        // date: the offer is to compile it again for that controller. Else the project
        // itself names another controller, which its configuration changes.
        int32_t connectedModel = 0;
        const int32_t projectModel = Project && Project->Program ? Project->Program->Descriptor().ctrl.modelCode : 0;
        const bool projectFits = TAppProgram::IdentifyControllerModel(access->Ident.toBytes(), connectedModel) == 0
                                 && projectModel != 0 && projectModel / 10 == connectedModel / 10;
        const int question = projectFits ? AskRecompileForConnected : AskLoadOtherModel;
        const bool yes =
            ShowMessageIdFilled(question, [&](const QString &t) { return t.arg(file, connected); }) == MrYes;
        (projectFits ? m_recompileAsked : m_controllerSetupAsked) = yes;
        return;
    }
    // The refusal's own text (or the one that names what it concerns), with its kind,
    // then that the controller was not changed.
    if (m_failureText.isEmpty()) {
        m_failureText = textWithoutKind(status);
        int kind = MkNone;
        SelectLanguageText(FormatMessageId(status), &kind);
        m_failureKind = kind == MkNone || kind >= MkOc1 ? -1 : kind;
    }
    m_failureText += QLatin1Char('\n') + textWithoutKind(TxNothingWritten);
    ReportCompileError(status, 0, nullptr);
}

QString TControllerAcs::interruptedLaterLoadText(const QString &cause) const
{
    using Reach = TGIIPlcAccess::LoadReach;
    const TGIIPlcAccess *access = Generation >= 2 ? giiAccess() : nullptr;
    if (!access)
        return {};
    const TGIIPlcAccess::StoppedLoad &stop = access->LastStop;
    if (stop.reach == Reach::Commanded)
        return textWithoutKind(TxInterruptedCommanded).arg(cause);
    // Without a program the controller had nothing to go on with: the writes went to the
    // bank it takes, and the general text says what it may hold; so for one stopped for
    // the load, whose running bank was not known.
    if (!stop.earlierProgram || stop.stoppedFirst)
        return {};
    QString found;
    if (stop.readBack != 0) {
        found = textWithoutKind(TxReadBackFailed).arg(readBackCause(stop.readBack));
    } else {
        const QString state = LoadText(stop.running ? TxRunning : TxStopped);
        const QString name = stop.name.isEmpty() ? QStringLiteral("-") : stop.name;
        if (stop.kept)
            found = textWithoutKind(TxReadBackKept).arg(name, state);
        else if (stop.reach == Reach::Written)
            found = textWithoutKind(TxReadBackBaseNewNoOrder).arg(state, name);
        else if (stop.reach == Reach::Ordered)
            found = textWithoutKind(TxReadBackBaseNew).arg(state, name);
        else
            found = textWithoutKind(TxReadBackBasePartly).arg(state);
    }
    // Whether the order to take the new program was sent: only then may it still arrive.
    const int text = stop.reach == Reach::Ordered  ? TxInterruptedWritten
                     : stop.reach == Reach::Written ? TxInterruptedOrderNotSent
                                                    : TxInterruptedInOtherBank;
    return textWithoutKind(text).arg(cause, found);
}

QString TControllerAcs::canceledLaterLoadText()
{
    // A later generation keeps the program it runs in one bank and writes the new one into
    // the other, the program base last: a cancel there leaves the earlier program, which
    // the access read back.
    const TGIIPlcAccess *access = Generation >= 2 ? giiAccess() : nullptr;
    if (!access || !access->LastStop.earlierProgram || access->LastStop.stoppedFirst)
        return {};
    const TGIIPlcAccess::StoppedLoad &stop = access->LastStop;
    if (stop.readBack == 0 && stop.kept) {
        m_failureKind = MkInw;
        const QString name = stop.name.isEmpty() ? QStringLiteral("-") : stop.name;
        return textWithoutKind(TxLoadCanceledProgramKept).arg(name, LoadText(stop.running ? TxRunning : TxStopped));
    }
    if (stop.readBack == 0)
        return {}; // the program base was reached: the controller may hold no complete program
    return textWithoutKind(TxLoadCanceledNotReadBack).arg(readBackCause(stop.readBack));
}

QString TControllerAcs::readBackCause(int status) const
{
    // Why a stopped load's read-back failed, without the kind of its text; it follows a
    // colon and ends its sentence. A line that went away names the port as well.
    if (comPort() && PortFailureText::isLinkFailure(status))
        return PortFailureText::causeOnPortEnded(comPort(), status, station());
    QString cause = status < -1 ? LoadText(status) : textWithoutKind(status);
    StripMessageKind(cause);
    // It follows a colon and ends its sentence: the message goes on with the next one.
    if (!cause.isEmpty() && !cause.endsWith(QLatin1Char('.')))
        cause += QLatin1Char('.');
    return AsClause(cause);
}

// ---- first-generation load ------------------------------------------------------------------

int TControllerAcs::WriteCodeInPieces(uint16_t address, int size, int selector, bool flash, const uint8_t *data)
{
    TPlcAccess *access = plcAccess();
    if (!access)
        return -1;
    return ProgramLoadJob::WriteCodeInPieces(*access, station(), address, size, selector, flash, data,
                                             [this](int percent) { post(MsgProgress, percent); });
}

int TControllerAcs::ZeroInvalidDOperands(int dCount)
{
    return ProgramLoadJob::ZeroInvalidDOperands(comPort(), station(), dCount);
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
    const ModuleConfigStruct *module = expansionModule(config);
    if (!module)
        return 0;
    const int kind = module->kind;
    // The failures name the project's module, its slot and the station asked.
    const auto named = [&](int textId, int status) {
        QString name = module->moduleName().trimmed();
        if (name.isEmpty())
            name = QString::number(module->code);
        m_failureText = textWithoutKind(textId).arg(name).arg(module->slot).arg(station());
        return status;
    };
    int unit = TSIOAccess::UnitNone;
    {
        TSIOAccess sio(comPort(), station(), kExpansionAddress);
        sio.Sleep = hooks.ModuleSleep;
        if (sio.Identify(unit) != 0)
            return named(TxExpansionMissing, ErrExpansionIdentify);
    }
    const bool hybrid = unit == TSIOAccess::UnitGIW590 || unit == TSIOAccess::UnitGIW360;
    if (!(hybrid && kind == kKindHybrid) && !(unit == TSIOAccess::UnitQAH870 && kind == kKindNetwork))
        return named(unit == TSIOAccess::UnitNone ? TxExpansionMissing : TxExpansionOther, ErrExpansionModule);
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
