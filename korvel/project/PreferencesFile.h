#pragma once

#include "korvel/project/AppPreferences.h"
#include "korvel/project/ProjectPreferences.h"

#include <QString>

struct AppContext;
struct FileHeaderTexts;

// The project preferences file ".PFC" (2136 bytes): the common header (file type 100,
// "Arquivo de Preferencias"), the project preference record (864 bytes) and the
// debugger list record (1000 bytes).
namespace PreferencesFile {
constexpr int FileType = 100;
constexpr int FileSize = 272 + ProjectPreferences::Size + DebuggerListRecord::Size;
constexpr const char *Description = "Arquivo de Preferencias";
constexpr int MissingFile = 30071;
} // namespace PreferencesFile

// Writes the records (the effective option flags go into the flag copy) under a file
// header of `texts`; 0 or the container's status. On a failure `systemError`, when
// given, gets the system's error number behind it (0 when none was told).
int WritePreferencesFile(const QString &path, const FileHeaderTexts &texts, AppPreferences &prefs,
                         ProjectPreferences &project, const DebuggerListRecord &list, int *systemError = nullptr);
// Reads into the records: 30071 when the file is missing, else 0 or the container's
// status. A non-zero flag copy becomes the effective option flags; the debugger's three
// position words are cleared. A failed read changes no record.
int ReadPreferencesFile(const QString &path, const FileHeaderTexts &texts, AppPreferences &prefs,
                        ProjectPreferences &project, DebuggerListRecord &list);
// The same with the records of `app`; -1 when it lacks one of the three.
int WritePreferencesFile(const QString &path, const FileHeaderTexts &texts, AppContext &app,
                         int *systemError = nullptr);
int ReadPreferencesFile(const QString &path, const FileHeaderTexts &texts, AppContext &app);
// The body a write of these records puts under the file header; empty when `app` lacks
// one of them.
QByteArray PreferencesFileBody(const AppPreferences &prefs, const ProjectPreferences &project,
                               const DebuggerListRecord &list);
QByteArray PreferencesFileBody(const AppContext &app);
// Reads the bytes of a whole file as ReadPreferencesFile reads the file.
int ReadPreferencesBytes(const QByteArray &fileBytes, const FileHeaderTexts &texts, AppPreferences &prefs,
                         ProjectPreferences &project, DebuggerListRecord &list);
