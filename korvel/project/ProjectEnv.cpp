/*
 * Holds the process-wide environment: the file header texts, the folders and the access to the
 * single instance. GetProjectEnv asks the installed source on every call and falls back to an
 * instance of its own. Folder results pass through WithSeparator, so callers can append a file
 * name directly.
 */
#include "korvel/project/ProjectEnv.h"

#include "platform/Cp1252.h"
#include "platform/FilePaths.h"
#include "support/Texts.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace {

ProjectEnvSource g_source = nullptr;

} // namespace

QString WithSeparator(const QString &folder)
{
    // Adding a slash to an empty folder would turn it into the root "/".
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

ProjectEnv::ProjectEnv()
{
    FileHeaderTexts.productName = LoadText(29950);
    // The leading :: is needed because the member of the same name hides the type.
    FileHeaderTexts.version = ::FileHeaderTexts::versionText(VersionMajor, VersionMinor, VersionBuild);
    FileHeaderTexts.releaseDate = LoadText(29952);
    FileHeaderTexts.title = LoadText(29954);
    FileHeaderTexts.maker = LoadText(29958);
}

void ProjectEnv::SetProgramFolder(const QString &folder)
{
    InstallDrive.clear();
    // cleanPath drops a trailing slash, so it is added back: "/opt/app//" becomes "/opt/app/".
    InstallDir = WithSeparator(QDir::cleanPath(folder));
}

QString ProjectEnv::DialogFolder() const
{
    if (!LastProjectDir.isEmpty() && QFileInfo(LastProjectDir).isDir())
        return LastProjectDir;
    // mkpath also creates missing parent folders; if it fails, the home folder is used.
    if (!ProjectsDir.isEmpty() && (QFileInfo(ProjectsDir).isDir() || QDir().mkpath(ProjectsDir)))
        return ProjectsDir;
    return QDir::homePath();
}

QString ProjectEnv::ProgramFolder() const
{
    if (InstallDir.isEmpty())
        return WithSeparator(platform::FilePaths::programDir());
    return InstallDrive + InstallDir;
}

QString ProjectEnv::DataFolder()
{
    return WithSeparator(platform::FilePaths::writableDataRoot());
}

QString ProjectEnv::ConfigFolder()
{
    return WithSeparator(platform::FilePaths::writableConfigRoot());
}

uint16_t PasswordHash(const ProjectEnv *, const QString &password)
{
    return PasswordHashBytes(platform::Cp1252::encode(password));
}

void SetProjectEnvSource(ProjectEnvSource source)
{
    g_source = source;
}

ProjectEnv *GetProjectEnv()
{
    if (g_source)
        return g_source();
    // Built on first use and owned here, so callers must not delete it.
    static std::unique_ptr<ProjectEnv> own;
    if (!own)
        own = std::make_unique<ProjectEnv>();
    return own.get();
}
