#include "korvel/project/TAppProgram.h"

#include "korvel/project/AppContext.h"
#include "korvel/project/MigrateDescriptor.h"
#include "korvel/project/PreferencesFile.h"
#include "korvel/project/ProjectFileSet.h"
#include "korvel/project/TCtrlAccess.h"
#include "korvel/project/TDbRamFlash.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/project/TMmiApi.h"
#include "korvel/project/TPlcDb.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/TOperandDescription.h"
#include "comm/TCodeGeneration.h"
#include "platform/FilePaths.h"
#include "platform/MessageEvent.h"
#include "support/ByteBuffer.h"
#include "support/TFileMannager.h"
#include "support/TIniDataBase.h"
#include "support/FileFailureCause.h"
#include "support/Texts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A descriptor names its own station; 0 and the global station 255 (every descriptor's
// default) name none.
bool namesOwnStation(int address)
{
    return address >= 1 && address <= 1023 && address != 255;
}

constexpr int TextUnnamed = 29964;        // "SemNome"
constexpr int TextUndefined = 40261;      // "Indefinido"

QString resolved(const QString &path)
{
    return platform::FilePaths::resolveNoCase(path);
}

bool fileExists(const QString &path)
{
    return QFileInfo(resolved(path)).isFile();
}

// `path` without the suffix of its file name.
QString withoutExtension(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? path.left(dot) : path;
}

// `path` with the suffix of its file name replaced by `ext` (added when it has none).
QString withExtension(const QString &path, const QString &ext)
{
    return withoutExtension(path) + QLatin1Char('.') + ext;
}

// The file carries the read-only attribute (no write permission), or cannot be
// opened for reading and writing.
bool isReadOnly(const QString &path)
{
    if (!(QFileInfo(path).permissions() & QFileDevice::WriteOwner))
        return true;
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return true;
    return false;
}

// The project id of a descriptor file of the current layout. Older files (a converted
// project not saved yet) hold no id of this project.
bool descriptorId(const QString &path, const FileHeaderTexts &texts, int32_t &id)
{
    TFileMannager fm(texts);
    int version = 0;
    if (DescriptorFile::Open(fm, resolved(path), version) != 0)
        return false;
    bool ok = false;
    if (version == AppConfigStruct::FileType && fm.Seek(AppConfigStruct::OffProjectId, 0) >= 0) {
        QByteArray b;
        ok = fm.Read(b, 4) == 0;
        if (ok)
            id = LeReader(b).i32();
    }
    fm.Close();
    return ok;
}

// Two paths name the same project when they agree but for the extension and the case
// of the file name.
bool sameProject(const QString &a, const QString &b)
{
    const QFileInfo fa(withExtension(a, QStringLiteral("PJW")));
    const QFileInfo fb(withExtension(b, QStringLiteral("PJW")));
    return QDir::cleanPath(fa.absolutePath()) == QDir::cleanPath(fb.absolutePath())
           && fa.fileName().compare(fb.fileName(), Qt::CaseInsensitive) == 0;
}

} // namespace

TAppProgram::TAppProgram(ProjectEnv &env, AppContext &app)
    : m_env(&env),
      m_app(app),
      m_mmi(std::make_unique<MmiConfigStruct>()),
      m_desc(std::make_unique<AppConfigStruct>())
{
    m_defaultControllerName = LoadText(TextUndefined).left(79);
    if (m_env->WorkDir.isEmpty())
        m_env->WorkDir = ProjectEnv::DataFolder() + QStringLiteral("WorkFolder/");
    QDir().mkpath(m_env->WorkDir);
    Reset();
}

TAppProgram::~TAppProgram() = default;

void TAppProgram::SetNotifyReceiver(QObject *receiver)
{
    m_receiver = receiver;
}

int TAppProgram::show(int id) const
{
    return m_showMessage ? m_showMessage(id) : ShowMessageId(id);
}

void TAppProgram::post(int message, qint64 wParam) const
{
    if (m_receiver)
        platform::postMessage(m_receiver, message, wParam, 0);
}

// Creates the file of a record kind: its description and file type in the header.
template <typename Record>
static int createFileOf(TFileMannager &fm, const QString &path)
{
    return fm.CreateFile(path, QString::fromLatin1(Record::FileDescription), true, Record::FileType);
}

// ---------------------------------------------------------------------------------
// Descriptor

int TAppProgram::ResetDescriptor()
{
    m_desc->reset();
    post(MsgProjectParts, PartsWritten | PartPjw);
    return 0;
}

int TAppProgram::WriteDescriptor(const QString &path)
{
    TFileMannager fm(m_env->FileHeaderTexts);
    int status = createFileOf<AppConfigStruct>(fm, resolved(path));
    if (status != 0)
        return noteWriteFailure(status, path, fm.SystemError());
    m_desc->lastChange = AppConfigStruct::now();
    m_desc->savedWith = AppConfigStruct::ProgramVersion;
    m_desc->nodeAddress = GetNodeAddress();
    m_desc->codeCurrent = IsCodeCurrent() ? 1 : 0;
    m_desc->reserved = 0;
    status = fm.WriteAndClose(m_desc->toBytes());
    return noteWriteFailure(status, path, fm.SystemError());
}

int TAppProgram::ReadDescriptor(const QString &path)
{
    TFileMannager fm(m_env->FileHeaderTexts);
    int version = 0;
    int status = DescriptorFile::Open(fm, resolved(path), version);
    if (status != 0)
        return status;

    if (version > AppConfigStruct::FileType) {
        status = ErrNewerVersion;
    } else if (version == AppConfigStruct::FileType) {
        // Read into a scratch record: a short or corrupt body leaves the descriptor.
        auto record = std::make_unique<AppConfigStruct>();
        status = DescriptorFile::ReadBody(fm, *record);
        if (status == 0) {
            *m_desc = *record;
            if (m_desc->ctrl.modelNumber == 0)
                m_desc->ctrl.modelNumber = m_desc->ctrl.modelCode;
            SetCodeCurrent(m_desc->codeCurrent != 0);
            post(MsgProjectParts, 0);
        }
    } else {
        const qint64 size = fm.Seek(0, 2) - TFileMannager::HeaderSize;
        fm.Seek(0, 0);
        status = MigrateDescriptor(fm, version, size);
        if (status == 0) {
            SetCodeCurrent(m_desc->codeCurrent != 0);
            show(MsgConverted);
        }
    }
    fm.Close();
    return status;
}

int TAppProgram::MigrateDescriptor(TFileMannager &file, int version, qint64 bodySize)
{
    Q_UNUSED(bodySize);
    MigrationContext ctx;
    ctx.workDir = GetWorkDir();
    ctx.docTemplate = m_env->ProgramFolder() + QStringLiteral("DOCBASE")
                      + QString::asprintf("%04X", unsigned(m_env->LanguageId)) + QStringLiteral(".TXT");
    ctx.programSeed = &m_env->ProgramSeed;
    ctx.plcDb = m_env->PlcDb;
    ctx.headerTexts = m_env->FileHeaderTexts;
    ctx.showMessage = [this](int id) { return show(id); };

    ::MigrateDescriptor migration(std::move(ctx));
    const int status = migration.Run(file, version);
    if (status != 0)
        return status;
    *m_desc = migration.Result();
    TCtrlAccess(&m_desc->ctrl, m_mmi.get(), m_env->PlcDb).AssignModuleAddresses();
    post(MsgProjectParts, PartPjw);
    return 0;
}

int TAppProgram::GetNvRamAllocation(NvRamAllocation &out) const
{
    const AppConfigStruct &d = *m_desc;
    out.rCount = d.nvCountR;
    out.mCount = d.nvCountM;
    out.xOffset = d.nvOffX;
    out.dOffset = d.nvOffD;
    out.lOffset = d.nvOffL;
    out.mOffset = d.nvOffM;
    out.rOffset = d.nvOffR;
    out.xCount = d.nvCountX;
    out.dCount = d.nvCountD;
    out.lCount = d.nvCountL;
    return 0;
}

int TAppProgram::GetFlashAllocation(FlashAllocation &out) const
{
    const AppConfigStruct &d = *m_desc;
    out.rCount = d.flCountR;
    out.mCount = d.flCountM;
    out.word4 = int16_t(d.flWord4);
    out.dCount = d.flCountD;
    out.lCount = d.flCountL;
    return 0;
}

bool TAppProgram::IsFirstGenerationModel() const
{
    return ControllerModels::IsFirstGenerationModel(m_desc->ctrl.modelCode);
}

bool TAppProgram::IsGIIModel() const
{
    return ControllerModels::IsGIIModel(m_desc->ctrl.modelCode);
}

bool TAppProgram::IsGIIFctModel() const
{
    return ControllerModels::IsGIIFctModel(m_desc->ctrl.modelCode, m_desc->processorCode());
}

bool TAppProgram::IsG3Model() const
{
    return ControllerModels::IsG3Model(m_desc->ctrl.modelCode, m_desc->processorCode());
}

bool TAppProgram::IsMmiTypeSupported(int32_t modelCode, int32_t terminalType)
{
    return ControllerModels::IsMmiTypeSupported(modelCode, terminalType);
}

int TAppProgram::IdentifyControllerModel(const QByteArray &identification, int32_t &modelCode)
{
    modelCode = ControllerModels::ModelForDeviceModel(LeReader(identification).i32At(16));
    return 0;
}

// ---------------------------------------------------------------------------------
// Project life

int TAppProgram::ResetMmi()
{
    TMmiApi(m_mmi.get(), m_receiver).Clear();
    return 0;
}

int TAppProgram::Reset()
{
    FreeEditorWindow();
    FreeDebuggerWindow();
    FreeTerminalDisplayWindow();
    ResetMmi();
    ResetDescriptor();

    const QString folder = !m_env->LastProjectDir.isEmpty() && QFileInfo(m_env->LastProjectDir).isDir()
                               ? m_env->LastProjectDir
                               : m_env->ProjectsDir;
    m_drive.clear();
    m_folder = WithSeparator(folder);
    m_name = LoadText(TextUnnamed);
    m_unnamed = 1;
    m_open = 0;
    SetCodeCurrent(false);

    if (m_app.Preferences)
        m_app.Preferences->EffectiveFlags = m_app.Preferences->StoredFlags;
    if (m_app.Project)
        m_app.Project->clearCursors();
    if (m_app.DebuggerList)
        m_app.DebuggerList->clear();

    m_env->ProjectLocked = 0;
    m_env->ControllerAccessCode = 0;
    m_env->PermissionMask = 0xFFFF;
    m_storedPreferences.clear();
    post(MsgProjectParts, AllPartsSaved);
    return 0;
}

int TAppProgram::ClearWorkFolder()
{
    QDir().mkpath(GetWorkDir());
    DeleteProjectFiles(GetWorkFilePath(QStringLiteral("PJW")));
    QFile::remove(ownerFile());
    ClearWorkNotKept();
    ClearWorkLeftovers();
    return 0;
}

void TAppProgram::ClearWorkLeftovers()
{
    platform::FilePaths::removeStaleSaveTemporaries(GetWorkDir(), QLatin1String(WorkBaseName));
}

int TAppProgram::DeleteProjectFiles(const QString &path)
{
    static const char *const exts[] = {"PJW", "MMI", "LBF", "LDF", "PFS", "BLC", "LBG", "ODG",
                                       "LDG", "ODF", "RFB", "TXT", "SSP", "DGS", "PFC", "OSF"};
    for (const char *ext : exts)
        QFile::remove(resolved(withExtension(path, QLatin1String(ext))));
    ProjectFileSet::Discard(withoutExtension(path));
    return 0;
}

QString TAppProgram::projectFile(const QString &folder, const QString &name, const QString &ext) const
{
    return folder + name + QLatin1Char('.') + ext;
}

int TAppProgram::NewProject(const QString &folder, const QString &baseName, const QString &templatePath)
{
    int status = Reset();
    if (status == 0)
        ClearWorkFolder();

    m_problemFile.clear();
    m_problemCause.clear();
    const QString target = WithSeparator(folder) + baseName;
    auto targetFile = [&target](const char *ext) { return target + QLatin1Char('.') + QLatin1String(ext); };
    auto templateFile = [&templatePath](const char *ext) { return withExtension(templatePath, QLatin1String(ext)); };

    // From the template: its ladder program, documentation, operand descriptions, value
    // base, documentation text and preferences.
    bool fromTemplate = false;
    int templateStatus = 0;
    if (!templatePath.isEmpty() && fileExists(templateFile("PJW"))) {
        templateStatus = platform::FilePaths::copyWhole(templateFile("PJW"), targetFile("PJW")) ? 0 : ErrCreatePjw;
        if (templateStatus == 0)
            templateStatus = WriteMmiFile(targetFile("MMI"));
        else
            m_problemFile = targetFile("PJW");
        const struct {
            const char *ext;
            int error;
        } parts[] = {{"LBF", ErrCreateLbf}, {"LDF", ErrCreateLdf}, {"ODF", ErrCreateOdf},
                     {"RFB", ErrCreateRfb}, {"TXT", ErrCreateTxt}};
        for (const auto &part : parts) {
            if (templateStatus != 0)
                break;
            if (!fileExists(templateFile(part.ext))) {
                templateStatus = part.error;
                m_problemFile = templateFile(part.ext);
            } else if (!platform::FilePaths::copyWhole(templateFile(part.ext), targetFile(part.ext))) {
                templateStatus = part.error;
                m_problemFile = targetFile(part.ext);
            }
        }
        if (templateStatus == 0)
            templateStatus = ReadPreferences(resolved(templateFile("PFC")));
        if (templateStatus == 0)
            templateStatus = ReadDescriptor(templateFile("PJW"));
        fromTemplate = templateStatus == 0;
        m_problemFile.clear(); // a failed template falls back to an empty project
    }

    if (fromTemplate) {
        status = templateStatus;
    } else {
        // An empty project; a failing step names the file it was writing.
        const char *step = "PJW";
        status = WriteDescriptor(targetFile(step));
        if (status == 0)
            status = WriteMmiFile(targetFile(step = "MMI"));
        if (status == 0)
            status = TBaseLadderProg(m_env->FileHeaderTexts).Save(resolved(targetFile(step = "LBF")));
        if (status == 0)
            status = TLadderDocument(m_env->FileHeaderTexts).WriteDocumentation(resolved(targetFile(step = "LDF")));
        if (status == 0) {
            TOperandDescription descriptions;
            descriptions.SetWebSite(m_env->WebSite);
            status = descriptions.Save(resolved(targetFile(step = "ODF")));
        }
        if (status == 0) {
            TDbRamFlash values;
            values.SetWebSite(m_env->WebSite);
            status = values.Save(resolved(targetFile(step = "RFB")));
        }
        if (status != 0)
            m_problemFile = targetFile(step);
        if (status == 0) {
            const QString docBase = m_env->ProgramFolder() + QStringLiteral("DOCBASE")
                                    + QString::asprintf("%04X", unsigned(m_env->LanguageId)) + QStringLiteral(".TXT");
            if (!fileExists(docBase)) {
                status = ErrCreateTxt;
                m_problemFile = docBase;
            } else if (!platform::FilePaths::copyWhole(docBase, targetFile("TXT"))) {
                status = ErrCreateTxt;
                m_problemFile = targetFile("TXT");
            }
        }
    }

    if (fromTemplate) {
        ResetDescriptor();
        ResetMmi();
    }

    AppConfigStruct &d = *m_desc;
    d.version = 1;
    d.revision = 0;
    if (m_app.Preferences) {
        d.setResponsibleText(m_app.Preferences->DefaultResponsible);
        d.setCompanyText(m_app.Preferences->DefaultCompany);
    }
    const double now = AppConfigStruct::now();
    d.created = d.lastLoad = d.lastChange = now;
    d.createdWith = d.savedWith = AppConfigStruct::ProgramVersion;
    d.projectId = ProjectIds::Next(m_env->ProgramSeed);

    m_open = 1;
    post(MsgProjectParts, PartLdf | PartLbf | PartMmi | PartPjw | PartOdf);
    return status;
}

int TAppProgram::New(const QString &templatePath)
{
    // A project opened before took the link to the station it names (a converted one, its
    // legacy station): the new project, naming none, gets the link's own station back,
    // unless the station was changed since. A link that had no station before keeps the
    // one it talks to now: the new project does not leave the controller it is linked to.
    if (m_stationBeforeProject >= 1 && m_selectStation && m_currentStation
        && m_currentStation() == m_stationOfProject)
        m_selectStation(m_stationBeforeProject);
    m_stationBeforeProject = m_stationOfProject = kNoStationKept;
    const int status = NewProject(GetWorkDir(), QLatin1String(WorkBaseName), templatePath);
    // The new project is used with the station the link talks to: it records that one,
    // so that it opens there again rather than at the global station every fresh
    // descriptor names. With no station chosen it names none until one is.
    takeLinkStation();
    // An unnamed project: its work set belongs to no project file.
    writeOwner(QString());
    post(MsgStatus, 1);
    return status;
}

int TAppProgram::FetchProjectFile(const QString &folder, const QString &name, const QString &extension)
{
    const QString source = resolved(projectFile(folder, name, extension));
    m_problemFile = source;
    m_problemCause.clear();
    if (!QFileInfo(source).isFile())
        return ErrNotFound;
    if (isReadOnly(source))
        return ErrReadOnly;
    if (!platform::FilePaths::copyWhole(source, GetWorkFilePath(extension))) {
        m_problemFile = GetWorkFilePath(extension);
        return ErrCopy;
    }
    m_problemFile.clear();
    return 0;
}

int TAppProgram::OpenProject(const QString &path, bool quiet)
{
    if (!quiet && (HasUnflushedChanges(0xFFFF) || HasUnsavedChanges(0xFFFF))) {
        const int answer = show(AskSaveModified);
        if (answer == MrCancel)
            return 0;
        if (answer == MrYes) {
            const int saved = Save();
            if (saved != 0)
                return saved;
        }
    }

    Reset();
    ClearWorkFolder();
    SetProjectPath(path);
    const QString folder = GetProjectDir();
    const QString name = m_name;

    // A save of this project that was cut short is completed or rolled back first.
    int status = ProjectFileSet::Recover(folder + name) == 0 ? 0 : ErrAccessProject;
    // So are the temporaries of single-file saves that a kill cut short.
    platform::FilePaths::removeStaleSaveTemporaries(folder, name);
    const struct {
        const char *ext;
        int copyError;   // what a failed copy becomes; 0: the status is ignored
    } required[] = {{"PJW", ErrAccessProject}, {"MMI", 0}, {"LBF", ErrAccessLbf},
                    {"LDF", ErrAccessLdf}, {"ODF", ErrAccessOdf}, {"RFB", ErrAccessRfb}};
    for (const auto &part : required) {
        if (status != 0)
            break;
        const int st = FetchProjectFile(folder, name, QLatin1String(part.ext));
        if (part.copyError == 0)
            continue;
        if (st != 0) {
            status = st == ErrCopy ? part.copyError : st;
            break;
        }
    }

    if (status == 0) {
        const int blc = FetchProjectFile(folder, name, QStringLiteral("BLC"));
        if (blc == 0) {
            for (const char *ext : {"LBG", "LDG", "ODG"}) {
                const int st = FetchProjectFile(folder, name, QLatin1String(ext));
                if (st == ErrNotFound || st == ErrReadOnly)
                    platform::FilePaths::copyWhole(projectFile(folder, name, QLatin1String(ext)), GetWorkFilePath(QLatin1String(ext)));
            }
        } else if (blc != ErrNotFound) {
            status = blc;
        }
    }
    if (status == 0)
        m_problemFile.clear(); // optional parts that were missing are no failure

    if (status == 0)
        status = ReadDescriptor(GetWorkFilePath(QStringLiteral("PJW")));
    if (status == 0)
        confirmStoredCodeCurrent();
    if (status == 0 && IsFirstGenerationModel())
        status = ReadMmiFile(GetWorkFilePath(QStringLiteral("MMI")));
    if (status == 0) {
        // A project without preferences opens with the current ones.
        const int st = ReadPreferences(resolved(projectFile(folder, name, QStringLiteral("PFC"))));
        if (st != PreferencesFile::MissingFile)
            status = st;
        // What the file holds now, or would hold unchanged: the close writes it only when
        // the preferences changed from this.
        if (status == 0)
            m_storedPreferences = PreferencesFileBody(m_app);
    }
    if (status == 0) {
        for (const char *ext : {"SSP", "DGS"})
            platform::FilePaths::copyWhole(projectFile(folder, name, QLatin1String(ext)), GetWorkFilePath(QLatin1String(ext)));
    }

    if (status != 0) {
        CloseProject();
    } else {
        m_open = 1;
        writeOwner(GetProjectFilePath(QStringLiteral("PJW")));
        // The project's own station is taken; one that names none (0, or the global
        // station 255 every descriptor gets by default) keeps the station the link uses.
        const int current = m_currentStation ? m_currentStation() : -1;
        const bool named = namesOwnStation(m_desc->nodeAddress);
        if (named && m_currentStation && current != m_desc->nodeAddress) {
            // The station the link had is given back to a new project made next.
            if (m_stationBeforeProject == kNoStationKept)
                m_stationBeforeProject = current;
            m_stationOfProject = m_desc->nodeAddress;
        }
        if (named || current < 0) {
            SetNodeAddress(m_desc->nodeAddress);
        } else {
            // Used with the link's station, the project records it: saved, it opens there.
            takeLinkStation();
            post(MsgStatus, 1);
        }
        status = StoreLastProject(path);
        takeDescriptorAccess();
    }
    post(MsgStatus, 8);
    post(MsgStatus, 1);
    return status;
}

int TAppProgram::FlushWork()
{
    int status = WriteDescriptor(GetWorkFilePath(QStringLiteral("PJW")));
    if (status == 0)
        status = WriteMmiFile(GetWorkFilePath(QStringLiteral("MMI")));
    if (status == 0 && m_editorSave && m_app.LadderEditorWindow) {
        status = m_editorSave();
        if (status != 0 && WorkNotKept().isNull())
            NoteWorkNotKept(QString());
    }
    return status;
}

int TAppProgram::CheckProjectOpenable(const QString &path)
{
    constexpr int TxLinkLoop = 64050, TxNoFile = 64051, TxNoReadRight = 64052, TxIsAFolder = 15243,
                  TxFileReadOnly = 59553;
    m_problemFile.clear();
    m_problemCause.clear();
    const QString stored = path.contains(QLatin1Char('\\')) ? platform::FilePaths::fromStored(path) : path;
    const QString base = withoutExtension(stored);
    // A save of that project cut short is completed or rolled back by the open itself: its
    // files are taken as the open finds them then.
    if (QFileInfo::exists(base + QLatin1String(ProjectFileSet::RecordSuffix)))
        return 0;
    const auto fail = [this](int status, const QString &file, int cause) {
        m_problemFile = file;
        m_problemCause = LoadText(cause);
        StripMessageKind(m_problemCause);
        return status;
    };
    // The parts the open takes, in its order, with what their failure becomes there.
    // The compiled program is optional, but one that is there must be taken whole.
    const struct {
        const char *ext;
        int unreadable;
        bool optional;
    } parts[] = {{"PJW", ErrAccessProject, false}, {"LBF", ErrAccessLbf, false}, {"LDF", ErrAccessLdf, false},
                 {"ODF", ErrAccessOdf, false},     {"RFB", ErrAccessRfb, false}, {"BLC", ErrCopy, true}};
    for (const auto &part : parts) {
        const QString file = resolved(base + QLatin1Char('.') + QLatin1String(part.ext));
        struct stat st {};
        if (::stat(QFile::encodeName(file).constData(), &st) != 0) {
            if (part.optional && errno == ENOENT)
                continue;
            return fail(ErrNotFound, file, errno == ELOOP ? TxLinkLoop : TxNoFile);
        }
        if (S_ISDIR(st.st_mode))
            return fail(ErrNotFound, file, TxIsAFolder);
        if (!S_ISREG(st.st_mode))
            return fail(ErrNotFound, file, TxNoFile);
        if (::access(QFile::encodeName(file).constData(), R_OK) != 0)
            return fail(part.unreadable, file, TxNoReadRight);
        if (isReadOnly(file))
            return fail(ErrReadOnly, file, TxFileReadOnly);
    }
    // A descriptor of the current layout must read whole; a newer one is refused as the
    // open refuses it.
    const QString descriptor = resolved(base + QStringLiteral(".PJW"));
    TFileMannager fm(m_env->FileHeaderTexts);
    int version = 0;
    int status = DescriptorFile::Open(fm, descriptor, version);
    if (status == 0 && version > AppConfigStruct::FileType) {
        status = ErrNewerVersion;
    } else if (status == 0 && version == AppConfigStruct::FileType) {
        auto record = std::make_unique<AppConfigStruct>();
        status = DescriptorFile::ReadBody(fm, *record);
    }
    fm.Close();
    if (status != 0)
        m_problemFile = descriptor;
    return status;
}

int TAppProgram::ReadPreferences(const QString &path)
{
    return ReadPreferencesFile(path, m_env->FileHeaderTexts, m_app);
}

int TAppProgram::WritePreferences(const QString &path)
{
    int err = 0;
    const int status = WritePreferencesFile(path, m_env->FileHeaderTexts, m_app, &err);
    return noteWriteFailure(status, path, err);
}

bool TAppProgram::PreferencesChanged() const
{
    return m_storedPreferences.isEmpty() || PreferencesFileBody(m_app) != m_storedPreferences;
}

int TAppProgram::noteWriteFailure(int status, const QString &path, int err)
{
    if (status == 0)
        return 0;
    // The file is named with its cause: its folder's, or what the system told.
    m_problemFile = path;
    m_problemCause = FolderFailure(QFileInfo(resolved(path)).absolutePath());
    if (m_problemCause.isEmpty())
        noteSystemError(err);
    return status;
}

// Binds the work ladder program to the project: its stamp word takes the project id
// and its name field the stored project password (both cleared for a template).
int TAppProgram::stampLadder(bool clearStamp)
{
    const QString path = resolved(GetWorkFilePath(QStringLiteral("LBF")));
    auto prog = std::make_unique<TBaseLadderProg>(m_env->FileHeaderTexts);
    if (prog->LoadFromFile(path) != 0)
        return ErrSaveLbf;
    LadderImage &image = prog->Image();
    const int32_t id = clearStamp ? 0 : m_desc->projectId;
    std::array<char, LadderImage::PasswordSize> password{};
    if (!clearStamp)
        std::copy(m_desc->projectPassword.begin(), m_desc->projectPassword.end(), password.begin());
    if (!clearStamp && image.projectId == id && image.password == password)
        return 0;
    image.projectId = id;
    image.password = password;
    // The stamp is no part of the program's logic: the file keeps its date, so that code
    // compiled from it before the save still counts as current.
    const QDateTime modified = QFileInfo(path).lastModified();
    if (prog->Save(path) != 0)
        return ErrSaveLbf;
    if (modified.isValid()) {
        QFile file(path);
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(modified, QFileDevice::FileModificationTime);
    }
    return 0;
}

void TAppProgram::noteSystemError(int err)
{
    if (err != 0)
        m_problemCause = FileFailureCause(err);
}

int TAppProgram::SaveProject(const QString &folder, const QString &name, bool clearStamp)
{
    m_problemFile.clear();
    m_problemCause.clear();
    if (folder.isEmpty() || name.isEmpty())
        return ErrSavePjw;
    // A folder that cannot take the files is named with its cause before anything moves.
    if (QString cause = FolderFailure(folder); !cause.isEmpty()) {
        m_problemFile = WithSeparator(folder) + name + QStringLiteral(".PJW");
        m_problemCause = std::move(cause);
        return ErrSavePjw;
    }
    int status = FlushWork();
    if (status != 0)
        return status;
    status = stampLadder(clearStamp);
    if (status != 0)
        return status;

    // The required parts are written in full and then replace the project's files as
    // one set.
    const QString target = WithSeparator(folder) + name;
    if (ProjectFileSet::Recover(target) != 0)
        return ErrSavePjw;
    auto targetFile = [&target](const QString &ext) { return target + QLatin1Char('.') + ext; };
    const struct {
        const char *ext;
        int error;
        qint64 bit;
    } required[] = {{"PJW", ErrSavePjw, PartPjw}, {"MMI", ErrSaveMmi, PartMmi}, {"LBF", ErrSaveLbf, PartLbf},
                    {"LDF", ErrSaveLdf, PartLdf}, {"ODF", ErrSaveOdf, PartOdf}, {"RFB", ErrSaveRfb, PartRfb}};
    ProjectFileSet set(target);
    for (const auto &part : required) {
        const QString ext = QLatin1String(part.ext);
        if (!set.stage(GetWorkFilePath(ext), targetFile(ext))) {
            m_problemFile = targetFile(ext);
            noteSystemError(set.SystemError());
            return part.error;
        }
    }
    const int failed = set.commit();
    qint64 marks = 0;
    for (int i = 0; i < int(std::size(required)); ++i) {
        if (failed >= 0 && i >= failed) {
            m_problemFile = targetFile(QLatin1String(required[i].ext));
            noteSystemError(set.SystemError());
            return required[i].error;
        }
        marks |= required[i].bit;
    }

    if (platform::FilePaths::copyWhole(GetWorkFilePath(QStringLiteral("BLC")), targetFile(QStringLiteral("BLC")))) {
        marks |= PartBlc;
        for (const char *ext : {"LBG", "LDG", "ODG"})
            platform::FilePaths::copyWhole(GetWorkFilePath(QLatin1String(ext)), targetFile(QLatin1String(ext)));
    }
    // The documentation text and the panel project move to the project: the work copy
    // goes only once it reached the project folder.
    for (const char *ext : {"TXT", "OPJ"}) {
        const QString work = GetWorkFilePath(QLatin1String(ext));
        if (fileExists(work) && platform::FilePaths::copyWhole(work, targetFile(QLatin1String(ext))))
            QFile::remove(resolved(work));
    }
    if (platform::FilePaths::copyWhole(GetWorkFilePath(QStringLiteral("SSP")), targetFile(QStringLiteral("SSP"))))
        marks |= PartSsp;
    platform::FilePaths::copyWhole(GetWorkFilePath(QStringLiteral("PFL")), targetFile(QStringLiteral("PFL")));
    if (platform::FilePaths::copyWhole(GetWorkFilePath(QStringLiteral("DGS")), targetFile(QStringLiteral("DGS"))))
        marks |= PartDgs;

    status = WritePreferences(resolved(targetFile(QStringLiteral("PFC"))));
    if (status != 0)
        return status;
    m_storedPreferences = PreferencesFileBody(m_app);
    platform::FilePaths::copyWhole(GetWorkFilePath(QStringLiteral("OSF")), targetFile(QStringLiteral("OSF")));
    post(MsgStatus, 1);
    post(MsgProjectParts, marks | PartsWritten);
    return 0;
}

int TAppProgram::Save()
{
    const int status = SaveProject(GetProjectDir(), GetProjectName(), false);
    if (status == 0) {
        writeOwner(GetProjectFilePath(QStringLiteral("PJW")));
        post(MsgProjectParts, AllPartsSaved);
    }
    return status;
}

int TAppProgram::SaveTo(const QString &path)
{
    const QString keptDrive = m_drive, keptFolder = m_folder, keptName = m_name;
    const uint8_t keptUnnamed = m_unnamed;
    SetProjectPath(path);
    // Should the run end on the way, the next start finds the set at its new place.
    writeOwner(QString(), GetProjectFilePath(QStringLiteral("PJW")));
    const int status = Save();
    if (status != 0) {
        m_drive = keptDrive;
        m_folder = keptFolder;
        m_name = keptName;
        m_unnamed = keptUnnamed;
        writeOwnerOfOpenProject();
    }
    return status;
}

int TAppProgram::SaveAs(const QString &path)
{
    // The documentation text and panel project of this project, unless the work
    // folder already holds newer ones.
    if (!m_unnamed) {
        for (const char *ext : {"TXT", "OPJ"}) {
            if (!fileExists(GetWorkFilePath(QLatin1String(ext))))
                FetchProjectFile(GetProjectDir(), GetProjectName(), QLatin1String(ext));
        }
    }
    const int32_t keptId = m_desc->projectId;
    int32_t seed = m_env->ProgramSeed;
    m_desc->projectId = ProjectIds::Next(seed);
    const int status = SaveTo(path);
    if (status != 0) {
        m_desc->projectId = keptId;
        // The work descriptor was flushed with the new id.
        WriteDescriptor(GetWorkFilePath(QStringLiteral("PJW")));
        writeOwnerOfOpenProject();
    } else {
        m_env->ProgramSeed = seed;
    }
    return status;
}

int TAppProgram::CloseProject()
{
    ClearWorkFolder();
    const int status = Reset();
    // The window shows the closed state when its event loop takes the message.
    post(MsgStatus, 2);
    return status;
}

int TAppProgram::CopyProject(const QString &sourceFolder, const QString &sourceName, const QString &targetName,
                             const QString &targetFolder)
{
    if (sourceName.isEmpty() || targetName.isEmpty())
        return ErrSavePjw;
    const QString source = WithSeparator(sourceFolder) + sourceName;
    const QString target = WithSeparator(targetFolder) + targetName;
    const struct {
        const char *ext;
        int error;
    } required[] = {{"PJW", ErrSavePjw}, {"MMI", ErrSaveMmi}, {"LBF", ErrSaveLbf},
                    {"LDF", ErrSaveLdf}, {"ODF", ErrSaveOdf}, {"RFB", ErrSaveRfb}};
    if (ProjectFileSet::Recover(target) != 0)
        return ErrSavePjw;
    ProjectFileSet set(target);
    for (const auto &part : required) {
        const QString ext = QLatin1String(part.ext);
        if (!set.stage(source + QLatin1Char('.') + ext, target + QLatin1Char('.') + ext))
            return part.error;
    }
    // The companions the source has belong to the same set: a program never lands beside
    // the panel script or texts of an earlier copy.
    for (const char *companion : {"TXT", "OPJ", "PFC", "OSF", "PFL"}) {
        const QString from = source + QLatin1Char('.') + QLatin1String(companion);
        if (fileExists(from) && !set.stage(from, target + QLatin1Char('.') + QLatin1String(companion)))
            return ErrCopy;
    }
    const int failed = set.commit();
    if (failed >= 0)
        return failed < int(std::size(required)) ? required[failed].error : ErrCopy;
    return 0;
}

QString TAppProgram::ownerFile() const
{
    return GetWorkFilePath(QStringLiteral("OWN"));
}

void TAppProgram::NoteWorkNotKept(const QString &cause)
{
    // Best effort: a folder that takes nothing keeps no work to offer either.
    QFile note(GetWorkFilePath(QStringLiteral("NKP")));
    if (note.open(QIODevice::WriteOnly | QIODevice::Truncate))
        note.write(cause.toUtf8());
}

void TAppProgram::ClearWorkNotKept()
{
    QFile::remove(GetWorkFilePath(QStringLiteral("NKP")));
}

QString TAppProgram::WorkNotKept() const
{
    QFile note(GetWorkFilePath(QStringLiteral("NKP")));
    if (!note.open(QIODevice::ReadOnly))
        return QString();
    const QString cause = QString::fromUtf8(note.read(4096));
    return cause.isNull() ? QStringLiteral("") : cause;
}

// The owner record: the project file the work set belongs to (empty for a new project
// never saved) and the id its descriptor has, one a line; while a save under another name
// runs, two more lines name the new place and the id the set has there.
void TAppProgram::writeOwner(const QString &projectPath, const QString &savingTo)
{
    QString text = (projectPath.isEmpty() ? QString() : QFileInfo(projectPath).absoluteFilePath())
                   + QLatin1Char('\n') + QString::number(m_desc->projectId) + QLatin1Char('\n');
    if (!savingTo.isEmpty()) {
        // The lines of the project the set still belongs to stay as they are.
        QFile in(ownerFile());
        const QStringList lines = in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'))
                                                                : QStringList();
        if (lines.size() >= 2)
            text = lines[0] + QLatin1Char('\n') + lines[1] + QLatin1Char('\n');
        text += QFileInfo(savingTo).absoluteFilePath() + QLatin1Char('\n') + QString::number(m_desc->projectId)
                + QLatin1Char('\n');
    }
    platform::FilePaths::writeWhole(ownerFile(), text.toUtf8());
}

void TAppProgram::writeOwnerOfOpenProject()
{
    writeOwner(m_unnamed ? QString() : GetProjectFilePath(QStringLiteral("PJW")));
}

bool TAppProgram::IsWorkSetOwnedBy(const QString &path) const
{
    QFile in(ownerFile());
    if (path.isEmpty() || !in.open(QIODevice::ReadOnly))
        return false;
    const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    // The project the set belongs to, or the new place of a save under another name.
    for (int at : {0, 2}) {
        if (lines.size() < at + 2 || lines[at].isEmpty() || !sameProject(lines[at], path))
            continue;
        bool ok = false;
        const int32_t ownerId = lines[at + 1].toInt(&ok);
        if (!ok)
            continue;
        // The work descriptor must be the owner's, when its layout carries an id.
        int32_t workId = 0;
        if (descriptorId(GetWorkFilePath(QStringLiteral("PJW")), m_env->FileHeaderTexts, workId) && workId != ownerId)
            continue;
        return fileExists(GetWorkFilePath(QStringLiteral("PJW")));
    }
    return false;
}

TAppProgram::WorkSetOwner TAppProgram::WorkSetOwnerOf(QString *path) const
{
    if (!fileExists(GetWorkFilePath(QStringLiteral("PJW"))))
        return WorkSetOwner::None;
    QFile in(ownerFile());
    if (!in.open(QIODevice::ReadOnly))
        return WorkSetOwner::Unknown;
    const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    if (lines.size() < 2)
        return WorkSetOwner::Unknown;
    // A save under another name cut short once the set reached the new place (its record
    // or its descriptor is there): the set is that project's.
    if (lines.size() >= 4 && IsWorkSetOwnedBy(lines[2])) {
        const QString base = withoutExtension(resolved(lines[2]));
        if (fileExists(lines[2]) || ProjectFileSet::Pending(base)) {
            if (path)
                *path = lines[2];
            return WorkSetOwner::Project;
        }
    }
    if (lines[0].isEmpty())
        return WorkSetOwner::NewProject;
    if (path)
        *path = lines[0];
    return IsWorkSetOwnedBy(lines[0]) ? WorkSetOwner::Project : WorkSetOwner::Unknown;
}

int TAppProgram::ResumeWorkProject()
{
    // The reset leaves the work folder as it is and posts "all saved"; what follows marks
    // every part modified.
    Reset();
    m_problemFile.clear();
    m_problemCause.clear();
    int status = ReadDescriptor(GetWorkFilePath(QStringLiteral("PJW")));
    if (status != 0) {
        m_problemFile = GetWorkFilePath(QStringLiteral("PJW"));
        return status;
    }
    confirmStoredCodeCurrent();
    if (IsFirstGenerationModel() && fileExists(GetWorkFilePath(QStringLiteral("MMI"))))
        ReadMmiFile(GetWorkFilePath(QStringLiteral("MMI")));
    m_open = 1;
    m_stationBeforeProject = m_stationOfProject = kNoStationKept;
    takeDescriptorAccess();
    writeOwner(QString());
    // The station it was used with, else the link's.
    if (namesOwnStation(m_desc->nodeAddress))
        SetNodeAddress(m_desc->nodeAddress);
    else
        takeLinkStation();
    post(MsgProjectParts, PartLdf | PartLbf | PartMmi | PartPjw | PartOdf);
    post(MsgStatus, 8);
    post(MsgStatus, 1);
    return 0;
}

QString TAppProgram::WorkProjectName() const
{
    TFileMannager file(m_env->FileHeaderTexts);
    int version = 0;
    if (DescriptorFile::Open(file, resolved(GetWorkFilePath(QStringLiteral("PJW"))), version) != 0
        || version != AppConfigStruct::FileType)
        return {};
    auto record = std::make_unique<AppConfigStruct>();
    if (DescriptorFile::ReadBody(file, *record) != 0)
        return {};
    return record->nameText().trimmed();
}

int TAppProgram::KeepDescriptorInWork()
{
    if (!m_open)
        return 0;
    return WriteDescriptor(GetWorkFilePath(QStringLiteral("PJW")));
}

int TAppProgram::RecoverWorkProject(const QString &path)
{
    m_problemFile.clear();
    m_problemCause.clear();
    m_replacedFiles.clear();
    if (!IsWorkSetOwnedBy(path))
        return -1;
    const QString base = withoutExtension(resolved(path));
    auto target = [&base](const char *ext) { return base + QLatin1Char('.') + QLatin1String(ext); };
    // A project whose folder or descriptor is gone (moved, deleted) takes nothing.
    if (!fileExists(target("PJW"))) {
        m_problemFile = target("PJW");
        m_problemCause = FolderFailure(QFileInfo(base).absolutePath());
        if (m_problemCause.isEmpty())
            noteSystemError(ENOENT);
        return ErrNotFound;
    }
    // A save cut short is completed first, so that it never completes later over the
    // recovered files.
    if (ProjectFileSet::Recover(base) != 0) {
        m_problemFile = base + QLatin1String(ProjectFileSet::RecordSuffix);
        return ErrAccessProject;
    }
    // The work files replace the project's as one set, as a save does: a stop at any
    // moment leaves the old project or the recovered one.
    const struct {
        const char *ext;
        int error;
    } parts[] = {{"PJW", ErrSavePjw}, {"MMI", ErrSaveMmi}, {"LBF", ErrSaveLbf}, {"LDF", ErrSaveLdf},
                 {"ODF", ErrSaveOdf}, {"BLC", ErrCopy},    {"LBG", ErrCopy},    {"LDG", ErrCopy},
                 {"ODG", ErrCopy},    {"RFB", ErrSaveRfb}, {"SSP", ErrCopy},    {"DGS", ErrCopy}};
    ProjectFileSet set(base);
    std::vector<int> staged;
    for (int i = 0; i < int(std::size(parts)); ++i) {
        const QString work = GetWorkFilePath(QLatin1String(parts[i].ext));
        if (!fileExists(work))
            continue;
        if (!set.stage(work, target(parts[i].ext))) {
            m_problemFile = target(parts[i].ext);
            m_problemCause = FileReplaceFailure(m_problemFile);
            if (m_problemCause.isEmpty())
                m_problemCause = FolderFailure(QFileInfo(base).absolutePath());
            if (m_problemCause.isEmpty())
                noteSystemError(set.SystemError() != 0 ? set.SystemError() : EIO);
            return parts[i].error;
        }
        staged.push_back(i);
    }
    const int failed = set.commit();
    if (failed >= 0) {
        const size_t at = std::min<size_t>(size_t(failed), staged.size() - 1);
        const auto &part = parts[staged[at]];
        // Once the set is recorded, the files renamed before the one that failed are the
        // recovered ones already.
        if (set.Recorded())
            for (size_t i = 0; i < at; ++i)
                m_replacedFiles << target(parts[staged[i]].ext);
        m_problemFile = target(part.ext);
        // The file's own cause when it has one, else the folder's, else the system's.
        m_problemCause = FileReplaceFailure(m_problemFile);
        if (m_problemCause.isEmpty() && !set.Recorded())
            m_problemCause = FolderFailure(QFileInfo(base).absolutePath());
        if (m_problemCause.isEmpty())
            noteSystemError(set.SystemError() != 0 ? set.SystemError() : EIO);
        return part.error;
    }
    return 0;
}

bool TAppProgram::CompleteCutSet(const QString &path)
{
    const QString base = withoutExtension(resolved(path));
    return ProjectFileSet::Pending(base) && ProjectFileSet::Recover(base) == 0;
}

bool TAppProgram::WorkSetHeldBy(const QString &path) const
{
    return !path.isEmpty() && fileExists(path) && !WorkSetDiffersFrom(path);
}

bool TAppProgram::WorkSetDiffersFrom(const QString &path) const
{
    // A work file the project lacks, or holds otherwise, is work the project may not have.
    for (const char *ext : {"PJW", "MMI", "LBF", "LDF", "ODF", "BLC", "LBG", "LDG", "ODG", "RFB", "SSP", "DGS"}) {
        QFile work(GetWorkFilePath(QLatin1String(ext)));
        if (!work.exists())
            continue;
        QFile kept(resolved(withExtension(path, QLatin1String(ext))));
        if (!work.open(QIODevice::ReadOnly) || !kept.open(QIODevice::ReadOnly) || work.size() != kept.size()
            || work.readAll() != kept.readAll())
            return true;
    }
    return false;
}

int TAppProgram::StoreLastProject(const QString &path)
{
    // No settings of the user's are kept (the start said so): nothing to store.
    if (m_env->SettingsFile.isEmpty())
        return 0;
    const QString file = resolved(m_env->SettingsFile);
    TIniDataBase db(file);
    if (db.LoadStatus() != 0)
        return db.LoadStatus();
    db.Ini().WriteString(QLatin1String(SettingsSections::App), QStringLiteral("LAST_PROJECT"),
                         platform::FilePaths::toStored(path));
    return db.Save(file);
}

int TAppProgram::EditProjectData(QString &templateText, bool newMode)
{
    if (!m_editProjectData || !m_editProjectData(*m_desc, templateText, newMode))
        return -1;
    post(MsgProjectParts, PartPjw);
    post(MsgStatus, 1);
    return 0;
}

int TAppProgram::WriteMmiFile(const QString &path)
{
    TFileMannager fm(m_env->FileHeaderTexts);
    int status = createFileOf<MmiConfigStruct>(fm, resolved(path));
    if (status != 0)
        return noteWriteFailure(status, path, fm.SystemError());
    status = fm.WriteAndClose(m_mmi->toBytes());
    if (status == 0)
        TMmiApi(m_mmi.get(), m_receiver).SetModified(false);
    return noteWriteFailure(status, path, fm.SystemError());
}

int TAppProgram::ReadMmiBlock(const QString &path, const FileHeaderTexts &texts, MmiConfigStruct &block)
{
    TFileMannager fm(texts);
    int status = fm.OpenFile(resolved(path), MmiConfigStruct::FileType);
    if (status != 0)
        return status;
    QByteArray body;
    status = fm.Read(body, MmiConfigStruct::Size);
    fm.Close();
    if (status != 0)
        return status;
    auto record = std::make_unique<MmiConfigStruct>();
    if (!record->fromBytes(body))
        return fm.ErrorBase() + FileError::ShortRecord;
    block = *record;
    return 0;
}

int TAppProgram::ReadMmiFile(const QString &path)
{
    if (int status = ReadMmiBlock(path, m_env->FileHeaderTexts, *m_mmi); status != 0)
        return status;
    TMmiApi(m_mmi.get(), m_receiver).SetModified(false);
    return 0;
}

// ---------------------------------------------------------------------------------
// Paths and answers

void TAppProgram::SetProjectPath(const QString &path)
{
    const QString p = path.contains(QLatin1Char('\\')) ? platform::FilePaths::fromStored(path) : path;
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    const QString file = p.mid(slash + 1);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    m_drive.clear();
    m_folder = p.left(slash + 1);
    m_name = dot >= 0 ? file.left(dot) : file;
    m_unnamed = 0;
}

QString TAppProgram::GetProjectFilePath(const QString &extension) const
{
    return m_drive + m_folder + m_name + QLatin1Char('.') + extension;
}

QString TAppProgram::GetWorkDir() const
{
    return WithSeparator(m_env->WorkDir);
}

QString TAppProgram::GetWorkFilePath(const QString &extension) const
{
    return GetWorkDir() + QLatin1String(WorkBaseName) + QLatin1Char('.') + extension;
}

int TAppProgram::GetWorkFileTime(const QString &extension, QDateTime &time) const
{
    const QFileInfo info(resolved(GetWorkFilePath(extension)));
    time = info.isFile() ? info.lastModified() : QDateTime();
    return time.isValid() ? 0 : ErrFileAccess;
}

QString TAppProgram::GetControllerName() const
{
    if (HasController() && m_env->PlcDb) {
        if (const TControllerSpec *spec = m_env->PlcDb->FindControllerByModel(m_desc->ctrl.modelNumber))
            return spec->Name;
    }
    return m_defaultControllerName;
}

QString TAppProgram::GetTerminalText() const
{
    int integrated = INT_MIN;
    if (m_env->PlcDb)
        if (const TControllerSpec *spec = m_env->PlcDb->FindControllerByModel(m_desc->ctrl.modelCode))
            integrated = spec->IntegratedMmi;
    // The model's name in the program's language, not as the block stored it.
    return TerminalText(TMmiApi(m_mmi.get()).ShownModelName(), m_mmi->modelId != 0, integrated);
}

QString TAppProgram::TerminalText(const QString &terminalName, bool hasTerminalBlock, int integrated)
{
    QString text = LoadText(40488);
    if (hasTerminalBlock && !terminalName.isEmpty())
        text = terminalName;
    if (integrated != INT_MIN) {
        if (integrated == 0 || !hasTerminalBlock)
            text = LoadText(40488);
        else if (integrated == 1)
            text = LoadText(40489);
    }
    return text;
}

void TAppProgram::takeDescriptorAccess()
{
    m_env->ProjectLocked = m_desc->hasProjectPassword() ? 1 : 0;
    m_env->ControllerAccessCode = 0;
    m_env->PermissionMask = uint32_t(m_desc->permissionMask);
}

void TAppProgram::takeLinkStation()
{
    const int current = m_currentStation ? m_currentStation() : -1;
    if (current >= 1 && current <= 1023)
        m_desc->nodeAddress = current;
}

void TAppProgram::SetNodeAddress(int address)
{
    if (!((address >= 1 && address <= 1023) || address == 255))
        return;
    if (m_selectStation)
        m_selectStation(address);
    if (address != m_desc->nodeAddress) {
        m_desc->nodeAddress = address;
        // With no project open the station belongs to the link only: nothing to save.
        if (IsProjectOpen())
            post(MsgProjectParts, PartPjw);
    }
    post(MsgStatus, 1);
}

void TAppProgram::confirmStoredCodeCurrent()
{
    // The flag says the code was current when the descriptor was written; the program
    // may have changed since (work kept after that write and recovered), and then the
    // project pane says what the debugger's check says.
    if (IsCodeCurrent() && compiledStatus(true) != 0)
        SetCodeCurrent(false);
}

int TAppProgram::CheckCompiled()
{
    return compiledStatus(m_open != 0);
}

int TAppProgram::compiledStatus(bool loaded)
{
    if (!CheckCodeCurrent(loaded, GetWorkDir(), m_env->FileHeaderTexts))
        return ErrCodeOutdated;
    QDateTime compiled;
    if (GetWorkFileTime(QStringLiteral("BLC"), compiled) != 0)
        return ErrNotCompiled;
    QDateTime source;
    if (GetWorkFileTime(QStringLiteral("LBF"), source) != 0)
        return ErrAccessLbf;
    return source > compiled ? ErrRecompile : 0;
}

double TAppProgram::CodeCompileTime() const
{
    CodeFileHeader header;
    qint64 length = 0;
    const QString code = resolved(GetWorkFilePath(QStringLiteral("BLC")));
    if (!QFileInfo(code).isFile() || TCodeGeneration().ReadCodeFileHeader(code, header, length) != 0)
        return 0;
    return std::max(header.created, 0.0);
}

bool TAppProgram::compiledAfterLastLoad() const
{
    // A code file without a compile time (the first generation's) tells nothing.
    const double compiled = CodeCompileTime();
    return compiled > 0 && compiled > m_desc->lastLoad;
}

int TAppProgram::CheckControllerProgram()
{
    const int generation = m_env->Generation;
    if (generation >= 1 && generation <= 4) {
        if (!m_readController)
            return -1;
        ControllerProgramInfo info;
        const int status = m_readController(generation, info);
        if (status != 0)
            return status;
        if (!info.hasApplication)
            return ErrNoApplication;
        const QString project = m_desc->nameText().trimmed().toUpper();
        const int width = generation == 1 ? 8 : 16;
        const int n = std::min<int>(int(project.size()), width);
        if (info.programName.left(n) != project.left(n))
            return ErrOtherApplication;
        // The controller keeps the id in 16 bits.
        if (generation != 1 && info.programId != uint16_t(m_desc->projectId))
            return ErrOtherApplication;
        // Name and id are those of every compile of the project: a compile that was not
        // loaded (or whose load was cut short) leaves the controller with an earlier one.
        // The project's program is the controller's only when its last load came after
        // the compile; otherwise it is out of date there, as the debugger's question says.
        if (compiledAfterLastLoad())
            return ErrRecompile;
    }
    return CheckCompiled();
}
