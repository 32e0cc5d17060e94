#include "cravit/TCravitConverter.h"

#include "cravit/CravitTexts.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/project/ProjectFileSet.h"
#include "korvel/project/TDbRamFlash.h"
#include "platform/FilePaths.h"
#include "support/TFileMannager.h"
#include "support/FileFailureCause.h"
#include "support/Texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <functional>

TCravitConverter::TCravitConverter(const QString &programFolder, const TPlcDb *plcDb)
    : m_programFolder(programFolder)
    , m_plcDb(plcDb)
    , m_access(std::make_unique<TAppAccess>(CravitHeaderTexts()))
    , m_ladder(LadderImageSize, '\0')
{
}

TCravitConverter::~TCravitConverter() = default;

void TCravitConverter::log(const QString &line) const
{
    if (Log)
        Log(line);
}

void TCravitConverter::note(const QString &line)
{
    m_notes << line;
    log(line);
}

QString TCravitConverter::shownInput(const QString &ext) const
{
    const QString path = InputFilePath(ext);
    return path.isEmpty() ? ext : QDir::toNativeSeparators(path);
}

void TCravitConverter::SetInputPath(const QString &path) { m_inputPath = path; }
void TCravitConverter::SetOutputPath(const QString &path) { m_outputPath = path; }

QString TCravitConverter::InputName() const { return QFileInfo(m_inputPath).completeBaseName(); }
QString TCravitConverter::OutputName() const { return QFileInfo(m_outputPath).completeBaseName(); }

namespace {

QString projectFile(const QString &path, const QString &ext)
{
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    return WithSeparator(info.absolutePath()) + info.completeBaseName() + QLatin1Char('.') + ext;
}

} // namespace

QString TCravitConverter::InputFilePath(const QString &ext) const { return projectFile(m_inputPath, ext); }

QString TCravitConverter::OutputFilePath(const QString &ext) const
{
    // An existing file whose name differs only in case is the one replaced.
    return platform::FilePaths::resolveNoCase(projectFile(m_outputPath, ext));
}

QString TCravitConverter::StagingPath(const QString &ext) const
{
    if (m_outputPath.isEmpty())
        return QString();
    return ProjectFileSet::PreparedPath(outputBase(), ext);
}

const QStringList &TCravitConverter::OutputExtensions()
{
    static const QStringList exts = {QStringLiteral("PJW"), QStringLiteral("MMI"), QStringLiteral("LBF"),
                                     QStringLiteral("LDF"), QStringLiteral("ODF"), QStringLiteral("PFC"),
                                     QStringLiteral("RFB")};
    return exts;
}

void TCravitConverter::NoteFailedFile(const QString &file, const QString &what)
{
    // The first failure of a run is the one that ended it.
    if (m_failureNoted)
        return;
    m_failureNoted = true;
    m_failedFile = file.isEmpty() ? QString() : QDir::toNativeSeparators(file);
    m_failureWhat = what;
}

int TCravitConverter::LogFailure(int status)
{
    m_failureLines.clear();
    // A status without a text of its own ends with what was wrong, which then is not
    // repeated after the file's name.
    const bool ownReason = status == -1 && !m_failureWhat.isEmpty();
    if (!m_failedFile.isEmpty())
        m_failureLines << (m_failureWhat.isEmpty() || ownReason ? LoadText(CravitText::File).arg(m_failedFile)
                                                                 : LoadText(CravitText::FileWhat).arg(m_failedFile, m_failureWhat));
    const QString reason = ownReason ? m_failureWhat : !m_failureReason.isEmpty() ? m_failureReason : LoadText(status);
    m_failureLines << LoadText(CravitText::Failure).arg(reason);
    m_lastFailedFile = m_failedFile;
    for (const QString &line : m_failureLines)
        log(line);
    m_failureLogged = true;
    return status;
}

void TCravitConverter::removeStaging() const
{
    for (const QString &ext : OutputExtensions()) {
        const QString path = StagingPath(ext);
        if (!path.isEmpty())
            QFile::remove(path);
    }
}

namespace {

// Why the file in place of `target` could not be prepared: the folder it goes in (at the
// end of the target's links) that cannot take it, named with the link; a full disk
// (`err`, the failed write's errno), named with that folder; else the write itself failed.
QString stagingFailure(const QString &target, int err)
{
    const QString final = platform::FilePaths::finalTarget(target);
    const QString place = QFileInfo(final.isEmpty() ? target : final).absolutePath();
    const QString folder = FolderFailure(place);
    if (folder.isEmpty() && (err == ENOSPC || err == EDQUOT || err == EFBIG))
        return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(place), FileFailureCause(err));
    if (folder.isEmpty())
        return LoadText(CravitText::StagingFailed);
    if (!final.isEmpty() && QFileInfo(final).absoluteFilePath() != QFileInfo(target).absoluteFilePath())
        return LoadText(CravitText::LinkToMissing).arg(QDir::toNativeSeparators(final), folder);
    return folder;
}

} // namespace

QString TCravitConverter::outputBase() const
{
    const QFileInfo info(m_outputPath);
    return WithSeparator(info.absolutePath()) + info.completeBaseName();
}

int TCravitConverter::commitOutputs()
{
    using platform::FilePaths::resolveNoCase;
    const int writeFailed = FileError::CravitBase + FileError::WriteFailed;
    const int denied = FileError::CravitBase + FileError::AccessDenied;
    ProjectFileSet set(outputBase());
    set.BeforeRename = BeforeRename;
    // Every target is checked before the record is written: a name that cannot be
    // replaced fails the run while the older project is still whole.
    for (const QString &ext : OutputExtensions()) {
        const QString target = OutputFilePath(ext);
        switch (ProjectFileSet::CheckReplaceable(target)) {
        case ProjectFileSet::Replaceable:
            break;
        case ProjectFileSet::NotAFile:
            noteFailure(target, LoadText(CravitText::NotAFile));
            return writeFailed;
        case ProjectFileSet::ReadOnly:
            noteFailure(target, LoadText(CravitText::ReadOnly));
            return denied;
        case ProjectFileSet::OwnedByOther:
            noteFailure(target, LoadText(CravitText::OtherOwner));
            return denied;
        }
        if (!set.stage(StagingPath(ext), target)) {
            noteFailure(target, stagingFailure(target, set.SystemError()));
            return writeFailed;
        }
    }
    const int failed = set.commit();
    if (failed < 0)
        return 0;
    const QString record = resolveNoCase(outputBase() + QLatin1String(ProjectFileSet::RecordSuffix));
    if (!QFileInfo::exists(record)) {
        noteFailure(record, LoadText(CravitText::RecordFailed));
        return writeFailed;
    }
    // The set stands recorded: the next run, or Korvel opening the project, completes it.
    const QString target = failed < int(OutputExtensions().size()) ? OutputFilePath(OutputExtensions()[failed]) : record;
    noteFailure(target, LoadText(CravitText::NotInPlace));
    return writeFailed;
}

int TCravitConverter::AcConvertExecute()
{
    m_access->Reset();
    ClearWorkAreas();
    // A failure pending from before the run keeps the file it named; when it was logged
    // already (at the start, or when the input was chosen), the run ends with it without
    // logging its lines a second time.
    const bool pendingLogged = Status != 0 && m_failureLogged;
    if (Status == 0)
        clearFailure();
    if (!pendingLogged) {
        m_failureLines.clear();
        m_lastFailedFile.clear();
    }
    if (m_outputPath.isEmpty() && Status == 0)
        Status = -1;
    removeStaging();
    // A set of this output that a kill interrupted is completed first, so that a failed
    // run leaves a whole project behind.
    if (Status == 0 && ProjectFileSet::Recover(outputBase()) != 0) {
        noteFailure(outputBase() + QLatin1String(ProjectFileSet::RecordSuffix),
                    LoadText(CravitText::NotRecovered));
        Status = FileError::CravitBase + FileError::WriteFailed;
    }

    // A step that fails to write its file names the output file it was making, and the
    // output folder when that is missing, cannot be written or is on a full disk.
    const auto wrote = [this](const char *ext, const std::function<int()> &write) {
        errno = 0;
        const int status = write();
        const int err = errno;
        if (status != 0) {
            const QString file = OutputFilePath(QLatin1String(ext));
            const QString folder = QFileInfo(file).absolutePath();
            QString cause = FolderFailure(folder);
            if (cause.isEmpty() && (err == ENOSPC || err == EDQUOT || err == EFBIG))
                cause = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(folder), FileFailureCause(err));
            noteFailure(file, cause);
        }
        return status;
    };
    if (Status == 0) {
        log(LoadText(CravitText::Step).arg(QStringLiteral("PJW")));
        Status = ReadProject(InputFilePath(QStringLiteral("PJT")));
        if (Status == 0)
            Status = BuildDescriptor();
        if (Status == 0)
            Status = wrote("PJW", [this] { return WriteDescriptor(StagingPath(QStringLiteral("PJW"))); });
    }
    // The steps that convert a part and then write its file.
    int lines = 0;
    const struct {
        const char *ext;
        std::function<int()> convert;
        std::function<int(const QString &)> write;
    } steps[] = {
        {"MMI", [this] { return ConvertTerminal(); }, [this](const QString &path) { return WriteTerminal(path); }},
        {"LBF", [&] { return ConvertLadder(lines); }, [&](const QString &path) { return WriteLadder(path, lines); }},
        {"LDF", [this] { return ConvertDocumentation(); },
         [this](const QString &path) { return WriteDocumentation(path); }},
        {"ODF", [this] { return ConvertDescriptions(); },
         [this](const QString &path) { return WriteDescriptions(path); }},
    };
    for (const auto &step : steps) {
        if (Status != 0)
            break;
        const QString ext = QLatin1String(step.ext);
        log(LoadText(CravitText::Step).arg(ext));
        Status = step.convert();
        if (Status == 0)
            Status = wrote(step.ext, [&] { return step.write(StagingPath(ext)); });
    }
    if (Status == 0) {
        log(LoadText(CravitText::Step).arg(QStringLiteral("PFC")));
        Status = wrote("PFC", [this] { return CopyDefaultPreferences(StagingPath(QStringLiteral("PFC"))); });
        if (Status == 0)
            Status = WritePreferences(StagingPath(QStringLiteral("PFC")));
    }
    if (Status == 0) {
        log(LoadText(CravitText::Step).arg(QStringLiteral("RFB")));
        Status = PrepareValueBase();
        if (Status == 0)
            Status = wrote("RFB", [this] { return WriteValueBase(StagingPath(QStringLiteral("RFB"))); });
    }
    // The seven files go in place together, only after every step succeeded; the set
    // copies them, so the step files go in every case.
    if (Status == 0)
        Status = commitOutputs();
    removeStaging();

    if (Status != 0) {
        if (!pendingLogged)
            LogFailure(Status);
        clearFailure();
        m_notes.clear();
    } else if (!m_notes.isEmpty()) {
        log(LoadText(CravitText::SucceededWithNotes).arg(m_notes.size()));
    } else {
        log(LoadText(CravitText::Succeeded));
    }
    // The per-run lists live only as long as the run.
    m_constants.clear();
    m_qOperands.clear();
    m_documentation.clear();
    m_descriptions.clear();
    const int outcome = Status;
    Status = 0;
    return outcome;
}

void TCravitConverter::ClearWorkAreas()
{
    m_project.clear();
    m_ladder.fill('\0');
    m_constants.clear();
    m_qOperands.clear();
    m_documentation.clear();
    m_descriptions.clear();
    m_notes.clear();
    for (auto &s : m_slots)
        s.clear();
    for (auto &l : m_slotLines)
        l.clear();
    m_slotNumbers.fill(0);
    FailedModuleCode = 0;
}

int TCravitConverter::ReadProject(const QString &path)
{
    return readProject(ReadLegacyFile(path, Legacy::ProjectType, MaxProjectData()), path);
}

int TCravitConverter::ReadProject(const LegacyFileData &pjt)
{
    return readProject(pjt, InputFilePath(QStringLiteral("PJT")));
}

int TCravitConverter::readProject(const LegacyFileData &pjt, const QString &file)
{
    QString problem;
    QStringList remarks;
    const int status = ::ReadProject(pjt, m_project, &problem, &remarks);
    if (status != 0) {
        noteFailure(file, problem);
        return status;
    }
    for (const QString &remark : remarks)
        note(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(file), remark));
    return status;
}

int TCravitConverter::CopyDefaultPreferences(const QString &path)
{
    const QString from = platform::FilePaths::findNoCase(m_programFolder, QStringLiteral("DEFAULT.PFC"));
    if (from.isEmpty()) {
        noteFailure(m_programFolder + QStringLiteral("DEFAULT.PFC"),
                    LoadText(FileError::CravitBase + FileError::NotFound));
        return ErrPreferences;
    }
    QFile::remove(path);
    return platform::FilePaths::copyWhole(from, path) ? 0 : ErrPreferences;
}

int TCravitConverter::WritePreferences(const QString &) { return 0; }

int TCravitConverter::PrepareValueBase() { return 0; }

int TCravitConverter::WriteValueBase(const QString &path)
{
    TDbRamFlash base;
    base.SetHeaderFields({QString(), QString::fromLatin1(WebAddress), QString(), QString()});
    return base.Save(path);
}
