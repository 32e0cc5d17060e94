#include "cravit/TCravitConverter.h"

#include "korvel/project/ProjectEnv.h"
#include "korvel/project/TDbRamFlash.h"
#include "platform/FilePaths.h"
#include "support/Texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    const QFileInfo info(m_outputPath);
    return WithSeparator(info.absolutePath()) + QLatin1Char('.') + info.completeBaseName() + QStringLiteral(".cravit.")
           + ext;
}

const QStringList &TCravitConverter::OutputExtensions()
{
    static const QStringList exts = {QStringLiteral("PJW"), QStringLiteral("MMI"), QStringLiteral("LBF"),
                                     QStringLiteral("LDF"), QStringLiteral("ODF"), QStringLiteral("PFC"),
                                     QStringLiteral("RFB")};
    return exts;
}

int TCravitConverter::LogFailure(int status)
{
    log(QStringLiteral(">>> Falha: %1").arg(LoadText(status)));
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

bool TCravitConverter::commitOutputs()
{
    for (const QString &ext : OutputExtensions())
        if (!platform::FilePaths::renameOver(StagingPath(ext), OutputFilePath(ext)))
            return false;
    return true;
}

int TCravitConverter::AcConvertExecute()
{
    m_access->Reset();
    ClearWorkAreas();
    if (m_outputPath.isEmpty() && Status == 0)
        Status = -1;
    removeStaging();

    if (Status == 0) {
        log(QStringLiteral("...Gerando arquivo de projeto .PJW"));
        Status = ReadProject(InputFilePath(QStringLiteral("PJT")));
        if (Status == 0)
            Status = BuildDescriptor();
        if (Status != 0) {
            if (Status == ErrNoCatalogueCode)
                log(QStringLiteral("Módulo: %1").arg(LegacyModuleName(FailedModuleCode)));
        } else {
            Status = WriteDescriptor(StagingPath(QStringLiteral("PJW")));
        }
    }
    if (Status == 0) {
        log(QStringLiteral("...Gerando arquivo de projeto .MMI"));
        Status = ConvertTerminal();
        if (Status == 0)
            Status = WriteTerminal(StagingPath(QStringLiteral("MMI")));
    }
    if (Status == 0) {
        log(QStringLiteral("...Gerando arquivo de projeto .LBF"));
        int lines = 0;
        Status = ConvertLadder(lines);
        if (Status == 0)
            Status = WriteLadder(StagingPath(QStringLiteral("LBF")), lines);
    }
    if (Status == 0) {
        log(QStringLiteral("...Gerando arquivo de projeto .LDF"));
        Status = ConvertDocumentation();
        if (Status == 0)
            Status = WriteDocumentation(StagingPath(QStringLiteral("LDF")));
    }
    if (Status == 0) {
        log(QStringLiteral("...Gerando arquivo de projeto .ODF"));
        Status = ConvertDescriptions();
        if (Status == 0)
            Status = WriteDescriptions(StagingPath(QStringLiteral("ODF")));
    }
    if (Status == 0) {
        log(QStringLiteral("...Gerando arquivo de projeto .PFC"));
        Status = CopyDefaultPreferences(StagingPath(QStringLiteral("PFC")));
        if (Status == 0)
            Status = WritePreferences(StagingPath(QStringLiteral("PFC")));
    }
    if (Status == 0) {
        log(QStringLiteral("...Gerando arquivo de projeto .RFB"));
        Status = PrepareValueBase();
        if (Status == 0)
            Status = WriteValueBase(StagingPath(QStringLiteral("RFB")));
    }
    // The seven files go in place together, only after every step succeeded.
    if (Status == 0 && !commitOutputs())
        Status = FileError::CravitBase + FileError::WriteFailed;

    if (Status != 0) {
        LogFailure(Status);
        removeStaging();
    } else {
        log(QStringLiteral("...Conversão efetuada com sucesso"));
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
    for (auto &s : m_slots)
        s.clear();
    for (auto &l : m_slotLines)
        l.clear();
    m_slotNumbers.fill(0);
    FailedModuleCode = 0;
}

int TCravitConverter::ReadProject(const QString &path)
{
    return ::ReadProject(path, m_project, [this](const QString &line) { log(line); });
}

int TCravitConverter::ReadProject(const LegacyFileData &pjt)
{
    return ::ReadProject(pjt, m_project, [this](const QString &line) { log(line); });
}

int TCravitConverter::CopyDefaultPreferences(const QString &path)
{
    const QString from = platform::FilePaths::findNoCase(m_programFolder, QStringLiteral("DEFAULT.PFC"));
    if (from.isEmpty())
        return ErrPreferences;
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
