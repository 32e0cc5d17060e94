#pragma once

#include "korvel/project/ProjectEnv.h"
#include "support/UserSettingsFile.h"

#include <QStringList>

#include <QString>

#include <array>
#include <cstdint>

class TGlobEnv;
class TIniDataBase;
struct AppContext;
struct AppPreferences;

// Korvel's settings file (".hsf", an INI database in script-file form): sections
// "MAIN_SESSION" (window, communication, recent files) and "APPLICATION_SESSION"
// (folders, defaults of new projects, colours, option flags, report options, program
// seed). The values go into the environment (TGlobEnv), the application preferences
// and the main window's fields below, all handed in by the caller. Keys Korvel does not
// know are kept: the file is rewritten from the loaded document.

// The report options' keys (ReportOptionCount, in ProjectEnv.h), in the index order the
// printing part uses.
struct ReportOptionKey {
    const char *key;
    bool defaultValue;
};
extern const std::array<ReportOptionKey, ReportOptionCount> ReportOptionKeys;
// The order in which the writer stores them (indexes into ReportOptionKeys).
extern const std::array<int, ReportOptionCount> ReportOptionWriteOrder;

// What the settings hold for the main window.
struct MainWindowSettings {
    int Left = 50;
    int Top = 50;
    int Width = 500;
    int Height = 300;
    bool EnableLoaderTab = false;
    std::array<bool, ReportOptionCount> ReportOptions{};
    // What reading the per-user files at the start tells the user (a damaged file set
    // aside, a file that cannot be kept), in the form ShowMessageString takes.
    QStringList StartNotices;

    MainWindowSettings();
};

namespace SettingsFile {
constexpr const char *MainSection = SettingsSections::Main;
constexpr const char *AppSection = SettingsSections::App;
// The serial device chosen per COM number ("COM<N>" = device path).
constexpr const char *SerialSection = "SERIAL_DEVICES";
} // namespace SettingsFile

// The settings file to use: the first command-line argument when its extension is
// ".hsf" (any case); otherwise "KORVEL" + the language id as four upper-case hex digits +
// ".hsf" in the folder where the program writes its files. When that file is missing
// there and the program folder holds the delivered default, the default is copied over
// first. The name is stored in env.SettingsFile.
QString ChooseSettingsFile(const QString &firstArgument, TGlobEnv &env);
// The same choice at the program's start, with the file checked: a damaged user's copy is
// moved aside and the delivered default read instead (StartUserSettings); a file named
// on the command line is only checked. The outcome names the file to read (`file`), says
// what to tell the user and whether the start stops; env.SettingsFile names the file the
// settings are written back to (empty when none can be kept: never the delivered one).
UserSettingsStart StartSettingsFile(const QString &firstArgument, TGlobEnv &env);
// The keys that hold the user's own choices (serial devices, station, the link's settings
// file and its opening, recent projects, the last project, folders): the start takes them
// from the other language's settings file when that one was written last (CarryOverChoices).
const std::vector<SettingsChoice> &UserChoices();

// Reads the file into `env`, the records of `app` and `window`: its load status when it
// cannot be loaded (15202 for a missing file), else the status of ReadSettings. The
// serial device map takes the numbers the file sets and the machine's serial ports as
// defaults under them.
int ReadSettingsFile(const QString &fileName, TGlobEnv &env, AppContext &app, MainWindowSettings &window);
// Reads "APPLICATION_SESSION" into `env`, app.Preferences and `window`, and the global
// preference file "KORVEL.PFC" into app's Preferences, Project and DebuggerList (written
// from them when it cannot be read: one that is there but cannot be read is set aside
// first, and a write that fails is told in window.StartNotices, never stopping the start);
// 0, or -1 when app lacks one of the three records.
int ReadSettings(TIniDataBase &db, TGlobEnv &env, AppContext &app, MainWindowSettings &window);
// Writes the language, the window bounds, "M_COM_AUTO_OPEN", the serial devices set per
// number and WriteSettings, then saves the file; 0 or a status.
// `systemError`, when given, takes the errno of a write the system refused (0 else).
int WriteSettingsFile(const QString &fileName, const TGlobEnv &env, const AppPreferences &prefs,
                      const MainWindowSettings &window, int *systemError = nullptr);
// Writes the serial devices set per number into the file, leaving its other keys as
// they are, and saves it; 0 or a status. The communication settings dialog keeps a
// device the user typed this way as soon as it is confirmed.
int WriteSerialDevicesFile(const QString &fileName);
// Writes only "M_STATION": the station the user chose for the link, so that the next
// start, with no project naming one, talks to it again.
int WriteStationSetting(const QString &fileName, int station);
// Writes the keys of "APPLICATION_SESSION" that are written back; always 0.
int WriteSettings(TIniDataBase &db, const TGlobEnv &env, const AppPreferences &prefs, const MainWindowSettings &window);

// The global preference file beside the program's written files.
QString GlobalPreferencesFile();
