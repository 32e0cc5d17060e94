/*
 * Keeps the process-wide records in one static object and hands out references to them, with the
 * context's pointers wired to its sibling records at construction. The code-current flag is a
 * separate global, recomputed from two ladder files by CheckCodeCurrent or set directly by
 * SetCodeCurrent. The window functions delete through the context's pointers, and the debugger's
 * one also gives back its hold in the main window's counts.
 */
#include "korvel/project/AppContext.h"

#include "korvel/ladder/TBaseLadderProg.h"
#include "platform/FilePaths.h"

#include <QDir>
#include <QObject>

namespace {

struct ProcessRecords {
    AppPreferences preferences;
    ProjectPreferences project;
    DebuggerListRecord debuggerList;
    AppContext context;
    MainWindowState mainWindow;

    // These pointers refer to members of this same object, so a copy would still point into the
    // original.
    ProcessRecords()
    {
        context.Preferences = &preferences;
        context.Project = &project;
        context.Editor = &project.Editor;
        context.Debugger = &project.Debugger;
        context.DebuggerList = &debuggerList;
        context.State = &mainWindow;
    }
};

ProcessRecords &records()
{
    static ProcessRecords r;
    return r;
}

bool g_codeCurrent = false;

// Loads a ladder program file into a temporary program object and takes its stored
// checksum: 0 and the checksum, or the load status.
int ladderFileChecksum(const QString &path, const FileHeaderTexts &texts, uint32_t *checksum)
{
    TBaseLadderProg program(texts);
    const int status = program.LoadFromFile(path);
    // The output is written only on status 0; after a failed load the caller's value stands.
    if (status == 0)
        *checksum = program.Checksum();
    return status;
}

void freeWindow(QObject *&window)
{
    if (!window)
        return;
    // The shared pointer is cleared before the delete, so code running during destruction sees
    // null and a nested call returns at once.
    QObject *w = window;
    window = nullptr;
    delete w;
}

} // namespace

AppPreferences &GetAppPreferences() { return records().preferences; }
ProjectPreferences &GetProjectPreferences() { return records().project; }
DebuggerListRecord &GetDebuggerList() { return records().debuggerList; }
AppContext &GetAppContext() { return records().context; }
MainWindowState &GetMainWindowState() { return records().mainWindow; }

void SetCodeCurrent(bool current) { g_codeCurrent = current; }
bool IsCodeCurrent() { return g_codeCurrent; }

bool CheckCodeCurrent(bool projectLoaded, const QString &workDir, const FileHeaderTexts &texts)
{
    // Cleared first so that each early return leaves the flag false, not at an earlier result.
    g_codeCurrent = false;
    if (!projectLoaded)
        return false;
    const QDir dir(workDir);
    uint32_t work = 0;
    if (ladderFileChecksum(platform::FilePaths::resolveNoCase(dir.filePath(QStringLiteral("KORVEL_WP.LBF"))), texts, &work) != 0
        || work == 0)
        return false;
    uint32_t compiled = 0;
    if (ladderFileChecksum(platform::FilePaths::resolveNoCase(dir.filePath(QStringLiteral("KORVEL_WP.LBG"))), texts, &compiled) != 0)
        return false;
    g_codeCurrent = compiled == work;
    return g_codeCurrent;
}

bool HasUnflushedChanges(uint32_t mask) { return (records().mainWindow.UnflushedMask & mask) != 0; }
bool HasUnsavedChanges(uint32_t mask) { return (records().mainWindow.UnsavedMask & mask) != 0; }

void FreeEditorWindow() { freeWindow(records().context.LadderEditorWindow); }

void FreeDebuggerWindow()
{
    // Without this test, a call with no debugger open would still lower the counts.
    if (!records().context.DebuggerWindow)
        return;
    freeWindow(records().context.DebuggerWindow);
    --records().mainWindow.BusyCount;
    if (records().mainWindow.PollFreeCount > 0)
        --records().mainWindow.PollFreeCount;
}

void FreeTerminalDisplayWindow() { freeWindow(records().context.TerminalDisplayWindow); }
