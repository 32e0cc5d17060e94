#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

struct AppConfigStruct;
struct MainWindowState;

// The main window's decisions that need no window: which actions are enabled,
// visible or checked, the modified-state bookkeeping of message 51262, footer and
// window geometry, and the texts of the link summary and the project grid.
namespace MainWindowStatus {

// What the action states are derived from; recomputed for every refresh.
struct ActionFacts
{
    bool open = false;             // a project is open
    bool hasController = false;    // the descriptor names a controller model
    bool linked = false;           // communication enabled and the supervisor reports the link up
    bool hasControllerObject = false;
    int firmwareType = 251;        // of the connected controller; 251 without a controller object
    bool plcFirmwareKind = false;  // the firmware kind is a controller's (not a loader's)
    bool modemLink = false;
    bool portReady = false;        // port state 4
    bool programLoaded = false;    // the controller reports an application program
    int userNvramSize = 0;         // first generation: user NVRAM reported
    bool supervisorExists = false;
    bool portComponentExists = false;
    int generation = 0;            // controller generation of the environment
    bool firstGenFirmwareWindow = false; // the first generation's firmware window exists
    bool profileNamed = false;
    bool panelEditorKnown = false;
    bool named = false;            // the project has a name
    bool printerAvailable = false;
    bool editorOpen = false;
    bool debuggerOpen = false;
    bool terminalTypeExportable = false; // the terminal block's type is 1 or 2
    bool integratedTerminalAbsent = true; // no database record, or its integrated value is -1
};

// One action's computed properties; a property whose `set` flag is clear is left as
// it stands (the form's own state or the handler that set it last).
struct ActionState
{
    QString name;
    bool setEnabled = false, enabled = false;
    bool setVisible = false, visible = false;
    bool setChecked = false, checked = false;
    // A disabled action: the text id of why (the first unmet condition), 0 when none is known.
    int reasonId = 0;
};

// Each action disabled by the facts carries the text id of the reason.
std::vector<ActionState> ComputeActionStates(const ActionFacts &facts);
// The text id that says why the action `name` is disabled under `facts` (0: no reason known).
int DisabledReason(const ActionFacts &facts, const QString &name);
// Why Save is grey: no project open, or nothing changed since the last save.
int SaveDisabledReason(bool projectOpen);
// The state of one action in a computed list (a default state when it is absent).
ActionState FindAction(const std::vector<ActionState> &states, const QString &name);

// What the connected controller reports, for the run/pause and operating-mode actions
// of the controller panel.
struct ControllerFacts
{
    bool linked = false;          // communication enabled and the link up
    bool programLoaded = false;   // the controller holds an application program
    bool running = false;
    bool firstGeneration = false;
    bool developMode = false;     // first generation: in development mode
    int failureCodes = 0;         // later generations: status byte 2, the failure codes
    // First generation (no failure codes): the program was run from here and the status
    // says it is loaded but no longer runs; the controller halted it.
    bool haltedAfterRun = false;
};
// Without a link, run/pause are disabled and the mode actions hidden. With one, run and
// pause are enabled and checked by the run state while a program is loaded (else both
// clear and disabled); the mode actions show only for the first generation, checked by
// its mode.
std::vector<ActionState> ControllerActionStates(const ControllerFacts &facts);

// The controller panel's lamp: grey without a link; with one green while the program
// runs, yellow while it is stopped, red without a program or halted on a failure; the tooltip's text id
// (0: the tooltip is left as it stands).
struct ControllerLamp
{
    enum Colour { Grey, Green, Yellow, Red };
    Colour colour = Grey;
    int tipTextId = 0;
};
ControllerLamp ControllerLampState(const ControllerFacts &facts);
// A program the controller halted on a failure (loaded, not running, failure codes set,
// or on the first generation halted after a run): the text that names the failures, or
// says that the first generation does not report them; empty otherwise.
QString HaltedProgramText(const ControllerFacts &facts);

// The station as the address field shows it: empty without a supervisor, "Global"
// (40161) for 1023, else the number.
QString StationText(bool supervisorExists, int station);

// What the 51262 bookkeeping decided.
struct PartMaskEffect
{
    int codeCurrent = -1;          // -1 unchanged, 0 not current, 1 current
    bool preferencesModified = false;
    bool saveEnabled = false;
};
// Applies a part mask (bit 31: the parts were written) to the masks.
PartMaskEffect ApplyPartMask(MainWindowState &state, uint32_t wParam);

// The widths of footer panels 0-2 for a window width.
struct FooterWidths
{
    int panel0 = 0, panel1 = 0, panel2 = 0;
};
FooterWidths ComputeFooterWidths(int windowWidth);

// A window rectangle moved and cut so that it lies on the screen.
QRect KeepOnScreen(const QRect &window, const QRect &screen);

// The link summary of panels 1-3 of the information bar, read from the
// communication settings file (all "-" when the file does not exist).
struct CommSummary
{
    QString kind, address, protocol;
};
CommSummary ReadCommSummary(const QString &settingsPath, int station);

// "ARDUN6/7 [DOS]" for a converted project, else the creating program and version.
QString CreatorText(int32_t createdWith);
// "KORVEL Ver 2.9.03 " of the running program.
QString RunningProgramText();

} // namespace MainWindowStatus
