#pragma once

#include "support/PasswordHash.h"
#include "support/TFileMannager.h"

#include "SuiteVersion.h"

#include <QString>

#include <cstdint>

class TPlcDb;

// The facts of the running program that the project, the editors, the compiler and the
// online tools read: folders and file names, the texts written into every file header,
// the controller database, the project's access-gate state, the station of the settings
// and the generation of the connected controller (the link objects themselves are the
// controller session's, handed to whoever talks to the controller). The shell's environment (TGlobEnv) extends it
// with the values only the shell uses and is the one instance GetProjectEnv() answers.
//
// Fixed-width fields of the stored layout keep their limits: path fields hold at most
// PathBufferSize - 1 characters, MmiLine1Message exactly 16.
class ProjectEnv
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

    ProjectEnv();
    virtual ~ProjectEnv() = default;
    ProjectEnv(const ProjectEnv &) = delete;
    ProjectEnv &operator=(const ProjectEnv &) = delete;

    // Splits the program's path into InstallDrive (empty on this system) and InstallDir
    // (the program folder with a trailing separator).
    void SetProgramFolder(const QString &folder);
    // Drive and folder of the program, with a trailing separator; the program folder
    // when SetProgramFolder has not run yet.
    QString ProgramFolder() const;
    // Where the files that the program writes for itself go ("WorkFolder", work files):
    // the user's data folder. With a trailing separator.
    static QString DataFolder();
    // Where the settings files and preferences go: the user's configuration folder.
    // With a trailing separator.
    static QString ConfigFolder();
    // Where the file windows of the projects and the supervision profiles open: the last
    // project's folder when it exists, else the projects folder (made on first use: a
    // fresh home has none yet), else the home folder. Never empty: an empty start folder
    // opens the window at the list of drives, where a typed name lands at the root.
    QString DialogFolder() const;

    QString InstallDrive;
    QString InstallDir;
    QString SettingsFile;
    uint16_t LanguageId = 0;
    int32_t ProgramSeed = 0;
    int32_t Station = -1;
    int32_t Generation = 0;
    ::FileHeaderTexts FileHeaderTexts;
    uint8_t ProjectLocked = 1;
    uint32_t PermissionMask = 0xFFFF;
    int32_t ControllerAccessCode = 0;
    QString WorkDir;
    QString ProjectsDir;
    QString LastProjectDir;
    QString LastProject;
    QString MmiLine1Message;
    QString WebSite;
    TPlcDb *PlcDb = nullptr;
};

// The sections of the settings file that the project writes into as well.
namespace SettingsSections {
constexpr const char *Main = "MAIN_SESSION";
constexpr const char *App = "APPLICATION_SESSION";
} // namespace SettingsSections

// The report options the settings keep ("RC_..." keys) and the printing reads.
constexpr int ReportOptionCount = 23;

// The folder with a trailing "/"; an empty folder stays empty.
QString WithSeparator(const QString &folder);

// The environment of the process: the instance the installed source answers (the
// shell installs its own), else one created on the first call and kept.
ProjectEnv *GetProjectEnv();
// 16-bit hash of a password (its Windows-1252 bytes): the sum over the characters of
// (64 << i) cut to 16 bits, plus the character code taken as a signed byte, minus 48.
uint16_t PasswordHash(const ProjectEnv *env, const QString &password);

using ProjectEnvSource = ProjectEnv *(*)();
void SetProjectEnvSource(ProjectEnvSource source);
