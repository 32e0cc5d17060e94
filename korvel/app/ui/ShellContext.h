#pragma once

#include "korvel/app/SettingsFile.h"
#include "korvel/app/ui/MainWindowActions.h"

#include <QString>

#include <array>
#include <functional>
#include <initializer_list>
#include <span>

class QAction;
class QMenu;
class QObject;
class QWidget;
class CommSetupWindows;
class ControllerSession;
class TAppProgram;
class TCtrlCom;
class TGlobEnv;
class THtmlHelp;
struct AppContext;
struct MainWindowState;
enum class CommSetupEntry;

// What the shell does through the tools: the hooks the main window calls and a tool's
// installer fills. A hook left empty leaves its action unavailable or does nothing.
struct ShellHooks {
    // Program load. While Gate, Relock or LoadWindow is missing the load actions stay
    // unavailable.
    struct LoadResult {
        int result = 0;      // modal result of the compile-and-load window: 1 done, 6 compile error
        int errorLine = 0;   // position of a compile error
        int errorColumn = 0;
        bool compiled = false; // the program was compiled on the way
    };
    struct ControllerLoadHooks {
        std::function<int(int bit)> Gate;              // controller gate: 0 passes
        std::function<void(int gateResult)> Relock;
        // Deletes the project archives (attribute bit 32) of the station, asking `confirm`
        // for each one; the status of the delete.
        std::function<int(const std::function<bool(const QString &name)> &confirm)> DeleteArchives;
        std::function<LoadResult(int mode)> LoadWindow;
        std::function<void(const QString &descriptorPath)> SendProject;
        std::function<void()> RecoverProject;
        std::function<void()> FileSystemWindow;
        // Whether the project's program is for the linked controller (a question may let
        // the user change the project's controller); false stops the load. Asked before
        // the controller's files are read for the load.
        std::function<bool()> FitsController;
        // The project archive the controller holds: 0 with its name, the archive
        // explorer's "no archive" status, or the failure of the read.
        std::function<int(QString &name)> StoredProject;
        bool complete() const { return Gate && Relock && LoadWindow; }
    } ControllerLoad;

    // Resets the supervision profile and loads the file when it exists.
    std::function<int(const QString &profileFile)> ProfileLoader;
    // Starts a program detached with an argument list; true when it started.
    std::function<bool(const QString &program, const QStringList &arguments)> StartProgram;
    // Reads the controller's FIFO base (108 bytes at selector FFFFh): 0 or a status.
    // Default: the port component at the supervisor's station.
    std::function<int(QByteArray &wire)> FifoBaseReader;
    // Statistics of the project's compiled program: 0 with `openWindow` set to show them
    // in the statistics window, or the failure's status; StatusShown when the failure was
    // shown already.
    static constexpr int StatusShown = -2;
    std::function<int(std::function<void()> &openWindow)> CollectStatistics;
    // The debugger window; without it the action does nothing.
    std::function<QWidget *()> DebuggerFactory;
    // Receives the modem states the port's worker reports (the modem window shows them
    // while it is open).
    std::function<void(int state)> ModemStateHook;
    // Set when the communication windows include the first generation's firmware window;
    // until then the firmware action serves only the later generations.
    bool FirstGenFirmwareWindow = false;
    // Set while a load the user agreed to over a running controller is under way: the
    // load does not ask again whether to stop or restart it.
    bool RunningLoadConfirmed = false;
    // Set by a load command for the load it starts: what must happen in the controller
    // only once the compile and every check have passed, right before the program is
    // written (the deletion of the archives the user agreed to). The load runs it once;
    // a non-zero status ends the load with it.
    std::function<int()> BeforeTransfer;
    // Set by the printing tool: the printing actions follow the project's state.
    bool PrinterAvailable = false;
};

// What a tool's installer and windows are handed of the shell: the main window as the
// parent of their windows, its actions by name, the controller session, the project and
// the environment, the access gates and the hooks. The main window is the one
// implementation; tools never include it.
class ShellContext
{
public:
    virtual ~ShellContext() = default;

    // The parent of the tools' windows and the receiver of their private messages.
    virtual QWidget *Window() = 0;
    virtual QAction *action(const QString &name) const = 0;
    virtual QMenu *menu(const QString &name) const = 0;
    // Marks the action `name` as built: the action table leaves rows of windows not yet
    // installed unavailable with a tooltip saying so; a tool that provides the window
    // clears both.
    void MakeAvailable(const char *name);
    // Creates a tool's actions from its rows, each at the place the shell's table keeps
    // for it in its menu (at the menu's end when the table has none), available unless
    // the row says otherwise, and disabled until the state rules (or the tool, for a
    // command no rule governs) enable it. An action that exists already is left as it is.
    virtual void AddActions(std::span<const MainWindowActionRow> rows) = 0;
    virtual void UpdateActionStates() = 0;
    // Runs `run` when the main window accepted its close, while `receiver` lives.
    virtual void OnClosed(QObject *receiver, std::function<void()> run) = 0;
    // The window is being closed by a termination signal: nothing may be asked.
    virtual bool EndingBySignal() const { return false; }

    virtual ControllerSession &Session() = 0;
    virtual TCtrlCom *CtrlCom() const = 0;
    virtual TAppProgram *Program() const = 0;
    virtual THtmlHelp *Help() const = 0;
    virtual TGlobEnv &Env() = 0;
    virtual AppContext &App() = 0;
    virtual MainWindowState &State() = 0;

    virtual bool CheckProjectPassword() = 0;
    virtual int CheckControllerAccess(int operationBit) = 0;
    virtual void RelockController(int gateResult, int mask = 0xFFFF) = 0;
    // The terminal display's path for a project whose terminal is a separate panel
    // (terminal type 3): starts the panel editor and answers true; false otherwise.
    virtual bool DisplayStartsPanelEditor() = 0;
    // The communication and device setup windows of the given entries (an entry none
    // fills reports that its window could not be opened); a later call for an entry
    // replaces the earlier one. Not owned.
    virtual void SetCommSetupWindows(CommSetupWindows *windows, std::initializer_list<CommSetupEntry> entries) = 0;
    // The report options of the settings, read and changed in place by the printing
    // windows (written back with the settings).
    virtual std::array<bool, ReportOptionCount> &ReportOptions() = 0;

    ShellHooks &Hooks() { return m_hooks; }
    const ShellHooks &Hooks() const { return m_hooks; }

private:
    ShellHooks m_hooks;
};
