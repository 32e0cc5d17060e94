#pragma once

#include <QString>

#include <functional>

// The start of a program's settings: its file in the user's configuration folder, seeded
// from the default delivered beside the program. A user's copy that cannot be read
// (empty, cut, damaged, a folder) is not allowed to stop every start: it is moved aside as
// "<name>.damaged" (".damaged2", … when that is taken), the delivered default seeds the
// file again and the program starts from it, saying so. Only a delivered default that
// cannot be read itself (or a settings file the user named on the command line) stops
// the start.
//
//   const UserSettingsStart s = StartUserSettings(root, "KORVEL0416.hsf", programFolder,
//       [](const QString &path) { return TIniDataBase(path).LoadStatus(); });
//   if (!s.message().isEmpty()) ShowMessageString(s.message());
//   if (s.status != 0) stop; else read s.file;
struct UserSettingsStart {
    QString file;          // the file to read; when status != 0, the one that could not be read
    int status = 0;        // 0, or why `file` cannot be read: the start stops
    QString damagedFile;   // the user's copy that could not be read; empty when none
    int damagedStatus = 0; // why it could not be read
    QString damagedCopy;   // where it was moved; empty when it could not be moved

    // What the user is told, in the current language, naming the file(s) and the cause: a
    // warning when the start goes on from the delivered default, an error when it stops;
    // empty when the settings were read as they were. In the form ShowMessageString takes.
    QString message() const;
};

// Checks a settings file the way the program will read it: 0, or the status of the failure.
using SettingsFileCheck = std::function<int(const QString &path)>;

// The settings file `name` in `root` (FilePaths::seededUserFile), checked and, when the
// user's copy is damaged, replaced as described above. `programFolder` empty: the program's.
UserSettingsStart StartUserSettings(const QString &root, const QString &name, const QString &programFolder,
                                    const SettingsFileCheck &check);
// A settings file named by the user (a command-line argument): checked, never moved.
UserSettingsStart CheckNamedSettings(const QString &path, const SettingsFileCheck &check);

// Moves `path` (a file or a folder) aside as "<path>.damaged", or the first free name of
// "<path>.damaged2", "<path>.damaged3", …; the new name, or empty when it could not be moved.
QString SetAsideDamaged(const QString &path);
