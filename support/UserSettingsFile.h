#pragma once

#include <QString>

#include <QStringList>

#include <functional>
#include <vector>

// The start of a program's settings: its file in the user's configuration folder, seeded
// from the default delivered beside the program. A user's copy that cannot be read
// (empty, cut, damaged, a folder) is not allowed to stop every start: it is moved aside as
// "<name>.damaged" (".damaged2", … when that is taken), the delivered default seeds the
// file again and the program starts from it, saying so. A folder that cannot take the
// copy (or a copy that cannot be moved aside) lets the program start from the delivered
// default, named with the folder's cause, and keep nothing. Only a delivered default that
// cannot be read itself (or a settings file the user named on the command line) stops
// the start.
//
//   const UserSettingsStart s = StartUserSettings(root, "KORVEL0416.hsf", programFolder,
//       [](const QString &path) { return TIniDataBase(path).LoadStatus(); });
//   if (!s.message().isEmpty()) ShowMessageString(s.message());
//   if (s.status != 0) stop; else read s.file, write back to s.keptFile (when not empty);
struct UserSettingsStart {
    QString file;          // the file to read; when status != 0, the one that could not be read
    int status = 0;        // 0, or why `file` cannot be read: the start stops
    QString damagedFile;   // the user's copy that could not be read; empty when none
    int damagedStatus = 0; // why it could not be read
    QString damagedCopy;   // where it was moved; empty when it could not be moved
    // Where the program writes its settings back: the user's file, normally `file`. Empty
    // when the start reads the delivered default because no user's copy could be made (the
    // folder cannot take it, or a damaged copy could not be moved aside): the delivered
    // file is never written, and the message says that the settings are not kept.
    QString keptFile;
    QString unkeptCause; // "<folder>: <cause>" when no user's copy could be made there
    // The user's copy was made from the delivered default at this start (the first start
    // in this language, or after a damaged copy was set aside): it holds no choice of the
    // user's yet, whatever its time.
    bool seeded = false;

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

// A per-user file the program writes itself from its defaults (no delivered copy), after
// reading it failed with `readStatus`: a file (or a folder) in its place that could not be
// read is moved aside as SetAsideDamaged does, then `write` makes it again. Returns what
// the user is told, in the form ShowMessageString takes: the file, its cause and where it
// was moved, or that nothing will be kept (the folder's or the write's cause); empty when
// the file was only missing and is written now. The start goes on in every case.
QString RenewUserFile(const QString &path, int readStatus, const std::function<int(const QString &path)> &write);

// The user's own choices in a program's settings (devices, stations, recent projects,
// folders) are the same whatever language the program runs in, while each language has a
// settings file of its own. One choice: a key of a section, or a whole section (key empty).
struct SettingsChoice {
    const char *section;
    const char *key;
};
// Copies the `choices` into `file` from the newest of `others` (the settings files of the
// other languages in the same folder) when that one was written after `file`, or whatever
// its time when `fileSeeded` (the file was just made from the delivered default): the
// choices made last, in any language, are the ones the program starts with. A choice the
// newer file lacks is left as `file` has it. False when nothing was copied.
bool CarryOverChoices(const QString &file, const QStringList &others, const std::vector<SettingsChoice> &choices,
                      bool fileSeeded = false);
