/*
 * Holds the single environment object and settles the interface language at start. A language
 * stored in the settings file wins; otherwise the user's system language decides, and the result
 * goes both into the environment and to the text lookup.
 */
#include "ombrel/TGlobEnv.h"

#include "platform/Cp1252.h"
#include "platform/FilePaths.h"
#include "support/PasswordHash.h"
#include "support/TIniDataBase.h"
#include "support/Texts.h"
#include "support/UserLanguage.h"

#include <QDir>

#include <memory>

namespace ombrel {

namespace {
std::unique_ptr<TGlobEnv> g_env;
}

TGlobEnv *GetGlobEnv()
{
    if (!g_env)
        g_env = std::make_unique<TGlobEnv>();
    return g_env.get();
}

void FreeGlobEnv()
{
    // Pointers obtained earlier dangle after this; the next GetGlobEnv builds a fresh object with
    // default values.
    g_env.reset();
}

uint16_t ReadLanguageSetting(const QString &file, const QString &section)
{
    TIniDataBase db(file);
    if (db.LoadStatus() != 0)
        return TGlobEnv::NoLanguage;
    return uint16_t(db.Ini().ReadInteger(section, QStringLiteral("LANGUAGE"), TGlobEnv::NoLanguage));
}

void SelectLanguageFor(TGlobEnv &env, const QString &languageFile, int userLanguageId)
{
    int id = ReadLanguageSetting(languageFile, QStringLiteral("MAIN_SESSION"));
    if (id == TGlobEnv::NoLanguage) {
        // The low 10 bits are the primary language: 1046 & 0x3FF is 0x16, Portuguese, and 0x0A is
        // Spanish, which also gets Portuguese.
        const int primary = userLanguageId & 0x3FF;
        id = (primary == 0x16 || primary == 0x0A) ? TGlobEnv::LanguagePortuguese : TGlobEnv::LanguageEnglish;
    }
    env.LanguageId = uint16_t(id);
    env.TextLanguage = id == TGlobEnv::LanguagePortuguese ? 0 : 1;
    SetTextLanguageFallback(true);
    SetTextLanguage(env.TextLanguage);
}

void SelectLanguage(TGlobEnv &env)
{
    // The file's name is itself loaded as text, before any language has been chosen here.
    const QString file = QDir(platform::FilePaths::programDir()).filePath(LoadText(50016) + LoadText(50015));
    SelectLanguageFor(env, file, UserDefaultLanguageId());
}

uint16_t AccessCodeOf(const QString &password)
{
    return PasswordHashBytes(platform::Cp1252::encode(password));
}

} // namespace ombrel
