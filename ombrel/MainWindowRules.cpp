/*
 * Works out decisions of the main window as functions that take plain values and keep no state
 * between calls. ActionStates combines the project and communication state into enabled flags with
 * reasons, and borrows the hints of StationLight for an unlinked station. The others share out the
 * status bar's width, map states to lights and hints, and read the program's arguments.
 */
#include "ombrel/MainWindowRules.h"

#include "ombrel/PanelModelTable.h"

#include <QFileInfo>

namespace ombrel {

QList<ActionEnabling> ActionStates(const CommState &s)
{
    // What an action needs; the first unmet need names the reason.
    enum Need : unsigned { NeedOpen = 1, NeedIdle = 2, NeedLinked = 4, NeedKnown = 8 };
    const unsigned known = NeedLinked | NeedKnown;
    const struct {
        const char *name;
        unsigned needs;
    } rows[] = {
        {"acPassword", known},           {"acLoadProg", known},
        {"acDelProg", known},            {"acReinitProgram", known},
        {"acCompile", NeedOpen | known}, {"acCompileAndLoad", NeedOpen | known},
        {"acLoadFirmware", NeedLinked},  {"AcSave", NeedOpen},
        {"AcSaveAs", NeedOpen},          {"acClose", NeedOpen},
        {"acSintaxCheck", NeedOpen},     {"acConnect", NeedIdle},
        {"acComTest", NeedLinked},       {"acCfgCtrl", NeedLinked},
    };
    // Linked includes not busy: a busy window says so before the link's state.
    int linkReason = 0;
    if (s.busy != 0)
        linkReason = ReasonBusy;
    else if (!s.portExists)
        linkReason = ReasonNoPort;
    else if (s.stationState != 3)
        linkReason = StationLight(s.stationState).hintId ? StationLight(s.stationState).hintId : int(ReasonNotLinked);
    // The order of these rows decides which reason wins. With no project open and a device
    // operation running, acCompile reports the missing project.
    const struct {
        Need need;
        int reason; // 0: met
    } checks[] = {
        {NeedOpen, s.open ? 0 : int(ReasonNoProject)},
        {NeedIdle, s.busy == 0 ? 0 : int(ReasonBusy)},
        {NeedLinked, linkReason},
        {NeedKnown, s.interfaceKnown ? 0 : int(ReasonNotIdentified)},
    };
    QList<ActionEnabling> out;
    for (const auto &row : rows) {
        int reason = 0;
        for (const auto &c : checks)
            if ((row.needs & c.need) && c.reason != 0) {
                reason = c.reason;
                break;
            }
        out.append({QLatin1String(row.name), reason == 0, reason});
    }
    return out;
}

std::array<int, 6> StatusPanelWidths(int formWidth)
{
    std::array<int, 6> w{0, 100, 110, 100, 80, 43};
    const int nominal[6] = {0, 100, 110, 100, 80, 43};
    // Panel 5 is taken off first, then each panel from right to left costs its width plus 4. For a
    // form of 400, 357 is left, then 273, 169 and 55; panel 1 no longer fits, so it gets 0 and
    // panel 0 gets 55. The rest keeps falling after a miss, so no panel further left can fit
    // either.
    int rest = formWidth - 43;
    int lastPositive = 0;
    for (int p = 4; p >= 1; --p) {
        rest -= nominal[p] + 4;
        if (rest > 0) {
            w[p] = nominal[p];
            lastPositive = rest;
        } else {
            w[p] = 0;
        }
    }
    w[0] = lastPositive;
    return w;
}

LightState PortLight(int state)
{
    switch (state) {
    case 0: return {0, 54006};
    case 1: return {3, 54000};
    case 2: return {2, 0};
    case 3: return {4, 54001};
    case 4: return {1, 54002};
    default: return {-1, 0};
    }
}

LightState StationLight(int state)
{
    switch (state) {
    case 0: return {0, 54007};
    case 1: return {2, 54003};
    case 2: return {3, 54004};
    case 3: return {1, 54005};
    default: return {-1, 0};
    }
}

QList<CommandStep> ParseCommandLine(const QStringList &arguments)
{
    QList<CommandStep> steps;
    int model = 0;
    // The last argument is never an option, so an option always has its value.
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (!a.startsWith(QLatin1Char('-')) || a.size() < 2)
            continue;
        // The loop does not step over the value, because -c takes none and the argument after it
        // may be the next option.
        const QString next = arguments[i + 1];
        // Only the first letter after the dash counts, in either case, so -Open works like -o.
        switch (a[1].toLower().unicode()) {
        case 'a': steps.append(CommandStep{CommandStep::SaveAs, next}); break;
        case 'c': steps.append(CommandStep{CommandStep::Close, {}}); break;
        case 'm': {
            // A code the table does not hold leaves the model undefined, as before.
            bool ok = false;
            const int code = next.toInt(&ok);
            model = ok && code > 0 && code != PanelModels::EndMark && PanelModels::RowOf(code) > 0 ? code : 0;
            break;
        }
        case 'n': steps.append(CommandStep{CommandStep::New, next}); break;
        case 'o': steps.append(CommandStep{CommandStep::Open, next}); break;
        default: break;
        }
    }
    // The model is filled in after the loop because -m may follow -n. The last -m applies to every
    // New step.
    for (CommandStep &step : steps)
        if (step.kind == CommandStep::New)
            step.model = model;
    return steps;
}

QString SettingsArgument(const QStringList &arguments)
{
    // The search runs from the last argument back and stops before the program's own name at index
    // 0.
    for (int i = int(arguments.size()) - 1; i >= 1; --i)
        if (QFileInfo(arguments[i]).suffix().toUpper() == QLatin1String("HSF"))
            return arguments[i];
    return {};
}

QString ProjectArgument(const QStringList &arguments)
{
    if (arguments.size() > 1 && arguments[1].toUpper().endsWith(QLatin1String(".OPJ")))
        return arguments[1];
    return {};
}

} // namespace ombrel
