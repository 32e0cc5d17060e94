#pragma once

#include "korvel/project/AppPreferences.h"
#include "korvel/project/ProjectPreferences.h"

#include <QString>

#include <cstdint>

struct FileHeaderTexts;
class QObject;
class ProjectEnv;
class TAppProgram;
class WorkKeeper;
struct MainWindowState;

// The references handed to the tool windows (the ladder editor, the debugger, the
// terminal display, the load window) and to the project, and the three single-instance
// window pointers (null while the window is not open). Env is the environment of the
// process, filled by whoever owns it (the main window); the other records are filled
// where the context is created. Editor and Debugger are the two placements of Project.
struct AppContext {
    AppPreferences *Preferences = nullptr;
    ProjectPreferences *Project = nullptr;
    EditorPlacement *Editor = nullptr;
    DebuggerPlacement *Debugger = nullptr;
    DebuggerListRecord *DebuggerList = nullptr;
    MainWindowState *State = nullptr;
    ProjectEnv *Env = nullptr;
    TAppProgram *Program = nullptr;
    QObject *LadderEditorWindow = nullptr;
    QObject *DebuggerWindow = nullptr;
    QObject *TerminalDisplayWindow = nullptr;
    // The main window's keep of what the tool windows hold in memory.
    WorkKeeper *Keeper = nullptr;
};

// The main window's modified-state masks and busy count, kept here so that the core
// code can answer the mask tests.
struct MainWindowState {
    uint32_t UnflushedMask = 0;
    uint32_t UnsavedMask = 0;
    int BusyCount = 0;
    // Of BusyCount, the holds of windows that keep the port open but leave the link
    // supervision its poll: the debugger, the load window once its run has ended.
    int PollFreeCount = 0;
};

// Process-wide records, created on first use and kept for the whole run. Program start
// hands them on; everything else takes them from the context it is given.
AppPreferences &GetAppPreferences();
ProjectPreferences &GetProjectPreferences();
DebuggerListRecord &GetDebuggerList();
// The context points at the three records above.
AppContext &GetAppContext();
MainWindowState &GetMainWindowState();

// Whether the compiled program belongs to the ladder program in the work folder.
void SetCodeCurrent(bool current);
bool IsCodeCurrent();

// Compares the checksum of the work ladder program "KORVEL_WP.LBF" with that of its
// copy taken at the last compile "KORVEL_WP.LBG" (both in `workDir`, read with the file
// header texts `texts`) and stores the result as the code-current flag. False without a
// loaded project, when either file cannot be loaded, or when the work program's checksum
// is 0.
bool CheckCodeCurrent(bool projectLoaded, const QString &workDir, const FileHeaderTexts &texts);

bool HasUnflushedChanges(uint32_t mask);
bool HasUnsavedChanges(uint32_t mask);

// Free a single-instance window when it exists and clear its pointer. Freeing the
// debugger also lowers the main window's busy count.
void FreeEditorWindow();
void FreeDebuggerWindow();
void FreeTerminalDisplayWindow();
