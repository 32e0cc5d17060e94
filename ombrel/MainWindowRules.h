#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

// The rules of the main window that need no window: which actions are enabled, how the
// status bar shares its width, the status lights, and the command line.
namespace ombrel {

struct CommState {
    bool open = false;       // a project is open
    bool portExists = false; // the port component exists
    int stationState = 0;    // link state of the current station (3: linked)
    int busy = 0;            // nesting of long device operations
    bool interfaceKnown = false; // the panel interface identified the panel
};

struct ActionEnabling {
    QString action;
    bool enabled;
    // A disabled action: the text id of why (its first unmet condition); 0 when enabled.
    int reasonId = 0;
};

// Texts that say why an action is disabled (besides the station light's hints).
enum ReasonText {
    ReasonNoProject = 58760,   // no project is open
    ReasonBusy = 58761,        // a device operation is running
    ReasonNoPort = 58762,      // the communication objects do not exist
    ReasonNotLinked = 58763,   // the station is not linked (a state without a hint)
    ReasonNotIdentified = 58764, // linked, but the panel was not identified
};

// The enabled state of every action the status refresh governs; each disabled one with
// the reason, checked in the order project, busy, port, station link, identification.
QList<ActionEnabling> ActionStates(const CommState &state);

// Widths of the six status panels for a form width: panel 5 keeps 43, panels 4, 3, 2
// and 1 their nominal widths while they fit (else 0), panel 0 what is left.
std::array<int, 6> StatusPanelWidths(int formWidth);

struct LightState {
    int light;  // state of the traffic light
    int hintId; // text of its hint; 0 when the hint is the port's error text
};
// Port component states 0..4 and station states 0..3; the light -1 for other values.
LightState PortLight(int state);
LightState StationLight(int state);

// One step of the command line, in order.
struct CommandStep {
    enum Kind { Open, SaveAs, Close, New };
    Kind kind;
    QString path;
    // New: the panel model code of the new project ("-m CODE" anywhere among the
    // options); 0 for none.
    int model = 0;
    bool operator==(const CommandStep &o) const { return kind == o.kind && path == o.path && model == o.model; }
};
// `arguments` starts with the program. Options count only before the last argument.
QList<CommandStep> ParseCommandLine(const QStringList &arguments);
// The settings file named by the last argument with the extension ".HSF"; empty when none.
QString SettingsArgument(const QStringList &arguments);
// The first argument when it names a project (".OPJ" in any case); empty otherwise.
QString ProjectArgument(const QStringList &arguments);

} // namespace ombrel
