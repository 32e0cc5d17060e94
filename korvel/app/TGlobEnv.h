#pragma once

#include "support/TFileMannager.h"
#include "support/PasswordHash.h"
#include "support/UserLanguage.h"

#include "SuiteVersion.h"

#include <QString>

#include <array>
#include <cstdint>

class TMplComPort;
class TVelmScpPort;
class TPlcAccess;
class TGIIPlcAccess;
class TPlcDb;

// The process-wide environment of Korvel: folders and file names, the values of the
// settings file, the communication and controller access objects, the controller
// database, the access-gate state and the texts written into every file header.
// Reached through GetGlobEnv(); nobody else creates or frees it.
//
// Fixed-width fields of the stored layout keep their limits: path fields hold at most
// PathBufferSize - 1 characters, MmiLine1Message exactly 16, ControllerImage fewer than
// 20. The writers cut or refuse longer values.
class TGlobEnv
{
public:
    static constexpr int PathBufferSize = 512;
    static constexpr int MmiLine1Width = 16;
    static constexpr int ControllerImageSize = 20;
    static constexpr int SlidePictureCount = 20;
    static constexpr int LanguagePortuguese = 1046;
    static constexpr int LanguageEnglish = 1033;
    // Product version (file headers, the start screen of a new terminal configuration).
    static constexpr int VersionMajor = SuiteVersion::Major;
    static constexpr int VersionMinor = SuiteVersion::Minor;
    static constexpr int VersionBuild = SuiteVersion::Build;

    TGlobEnv();
    TGlobEnv(const TGlobEnv &) = delete;
    TGlobEnv &operator=(const TGlobEnv &) = delete;

    // Splits the program's path into InstallDrive (empty on this system) and InstallDir
    // (the program folder with a trailing separator).
    void SetProgramFolder(const QString &folder);
    // Drive and folder of the program, with a trailing separator; the program folder
    // when SetProgramFolder has not run yet.
    QString ProgramFolder() const;
    // Where the files that the program writes beside itself go (settings, "WorkFolder",
    // preferences): the program folder when it is writable, else the user's data
    // folder. With a trailing separator.
    static QString DataFolder();

    QString InstallDrive;
    QString InstallDir;
    QString SettingsFile;
    QString PanelModelFile;
    QString PanelEditorPath;
    uint16_t TemplateLanguageId = 0;
    uint16_t LanguageId = 0;
    int32_t TextLanguage = 0;
    uint8_t OpenLastProject = 0;
    int32_t ProgramSeed = 0;
    uint8_t AutoOpenPort = 1;
    uint8_t AutoReopenPort = 0;
    int32_t Station = -1;
    QString ScpConfigFile;
    TVelmScpPort *ScpPort = nullptr;
    // The station the controller commands address: the port supervisor's, else `Station`.
    int CurrentStation() const;
    TMplComPort *ComPort = nullptr;
    TPlcAccess *PlcAccess = nullptr;
    TGIIPlcAccess *GIIPlcAccess = nullptr;
    int32_t Generation = 0;
    ::FileHeaderTexts FileHeaderTexts;
    uint8_t ProjectLocked = 1;
    uint32_t PermissionMask = 0xFFFF;
    int32_t ControllerAccessCode = 0;
    // The two protection switches of the settings file are kept as read; the access
    // gates honour them only in developer mode.
    uint8_t ShowProtectionPassword = 0;
    uint8_t DisableProtection = 0;
    QString ProfileFile;
    QString TemplateDir;
    QString WorkDir;
    QString ProjectsDir;
    QString LastProjectDir;
    QString LastProject;
    QString ImagesDir;
    QString MmiLine1Message;
    QString ControllerImage;
    QString WebSite;
    QString EMail;
    QString ContactText;
    std::array<QString, SlidePictureCount> SlidePictures;
    TPlcDb *PlcDb = nullptr;
};

// The folder with a trailing "/"; an empty folder stays empty.
QString WithSeparator(const QString &folder);

// The one instance, created on the first call.
TGlobEnv *GetGlobEnv();
// Destroys the instance; the objects its pointers refer to are freed by their owners.
void FreeGlobEnv();

// Selects the user-interface language from the user's language and configures the text
// lookup: Portuguese and Spanish users get 1046 and the Portuguese texts, the others
// 1033 and the English texts.
void SelectLanguage();
void SelectLanguageFor(int userLanguageId);

// 16-bit hash of a password (its Windows-1252 bytes): the sum over the characters of
// (64 << i) cut to 16 bits, plus the character code taken as a signed byte, minus 48.
uint16_t PasswordHash(const TGlobEnv *env, const QString &password);
