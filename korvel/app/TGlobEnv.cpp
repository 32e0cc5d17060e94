#include "korvel/app/TGlobEnv.h"

#include "comm/TMplComPort.h"
#include "comm/TVelmScpPort.h"
#include "platform/Cp1252.h"
#include "platform/FilePaths.h"
#include "support/Texts.h"

#include <QDir>

#include <memory>

namespace {

std::unique_ptr<TGlobEnv> g_env;

} // namespace

QString WithSeparator(const QString &folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

TGlobEnv::TGlobEnv()
{
    FileHeaderTexts.productName = LoadText(29950);
    FileHeaderTexts.version = ::FileHeaderTexts::versionText(VersionMajor, VersionMinor, VersionBuild);
    FileHeaderTexts.releaseDate = LoadText(29952);
    FileHeaderTexts.title = LoadText(29954);
    FileHeaderTexts.maker = LoadText(29958);
}

void TGlobEnv::SetProgramFolder(const QString &folder)
{
    InstallDrive.clear();
    InstallDir = WithSeparator(QDir::cleanPath(folder));
}

QString TGlobEnv::ProgramFolder() const
{
    if (InstallDir.isEmpty())
        return WithSeparator(platform::FilePaths::programDir());
    return InstallDrive + InstallDir;
}

QString TGlobEnv::DataFolder()
{
    return WithSeparator(platform::FilePaths::writableDataRoot());
}

TGlobEnv *GetGlobEnv()
{
    if (!g_env)
        g_env = std::make_unique<TGlobEnv>();
    return g_env.get();
}

void FreeGlobEnv()
{
    g_env.reset();
}

void SelectLanguage()
{
    // The stored language choice of the settings file is never taken: the user's own
    // language decides.
    SelectLanguageFor(UserDefaultLanguageId());
}

void SelectLanguageFor(int userLanguageId)
{
    TGlobEnv *env = GetGlobEnv();
    const int primary = userLanguageId & 0x3FF;
    const int id = (primary == 0x16 || primary == 0x0A) ? TGlobEnv::LanguagePortuguese : TGlobEnv::LanguageEnglish;
    env->LanguageId = uint16_t(id);
    env->TextLanguage = id == TGlobEnv::LanguagePortuguese ? 0 : 1;
    SetTextLanguageFallback(true);
    SetTextLanguage(env->TextLanguage);
}

uint16_t PasswordHash(const TGlobEnv *, const QString &password)
{
    return PasswordHashBytes(platform::Cp1252::encode(password));
}

int TGlobEnv::CurrentStation() const
{
    return ScpPort ? ScpPort->Station() : Station;
}
