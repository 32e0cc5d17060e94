#pragma once

#include <QString>

#include <cstdint>

namespace ombrel {

// Ombrel's process-wide environment: paths, the settings the main window read, the
// language and the state of the device access gate. The communication objects belong
// to the main window's session.
class TGlobEnv
{
public:
    static constexpr int LanguagePortuguese = 1046;
    static constexpr int LanguageEnglish = 1033;
    static constexpr int NoLanguage = 2048;

    QString InstallDrive;
    QString InstallDir;
    QString SettingsFile;
    bool AutoConnect = false;
    int Station = 0;
    int DefComChannel = 0;
    QString ComSettingsFile;
    QString DefaultProjectFolder;
    QString ProjectPath;
    int ProgramSeed = 0;
    uint16_t LanguageId = 0;
    int TextLanguage = 0;
    int DeviceAccessCode = 0;
    bool DisableProtection = false;
};

// The one instance, created on the first call.
TGlobEnv *GetGlobEnv();
void FreeGlobEnv();

// The integer LANGUAGE of the section of a script-database settings file, cut to 16
// bits; 2048 when the key is absent or the file cannot be read.
uint16_t ReadLanguageSetting(const QString &file, const QString &section);
// Chooses the user-interface language from the language file of the program folder
// ("OMBREL.HSF", section MAIN_SESSION), else from the user's language; records it in
// `env` and sets the text lookup (fallback to Portuguese on).
void SelectLanguage(TGlobEnv &env);
// The same with the user's language id given (tests).
void SelectLanguageFor(TGlobEnv &env, const QString &languageFile, int userLanguageId);

// The access code of a password that the device access gate compares with the code
// stored in the panel.
uint16_t AccessCodeOf(const QString &password);

} // namespace ombrel
