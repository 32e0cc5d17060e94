/*
 * Works out what the main window shows, from facts the caller has gathered: which actions are
 * enabled, visible or checked, why a greyed one is grey, the controller lamp, and the footer and
 * connection texts. ComputeActionStates decides the states and asks DisabledReason for the text of
 * each disabled action, so the conditions in the one and the needs table of the other have to be
 * changed together. The lamp, the run and pause actions and the halted text share one set of
 * controller facts. Nothing is remembered here between calls; the save masks that ApplyPartMask
 * updates belong to the caller.
 */
#include "korvel/app/MainWindowStatus.h"

#include "korvel/project/AppContext.h"
#include "korvel/project/AppConfigStruct.h"
#include "platform/Cp1252.h"
#include "platform/FilePaths.h"
#include "support/IniDocument.h"
#include "support/ScreenFit.h"
#include "support/Texts.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <climits>
#include <optional>
#include <utility>

namespace MainWindowStatus {
namespace {

// The top bit of a part message: set, it says that the parts in the low bits were written; clear,
// that they were changed.
constexpr uint32_t kWritten = 0x80000000u;
constexpr uint32_t kPartLbf = 0x2, kPartMmi = 0x4, kPartPjw = 0x8, kPartBlc = 0x20;
constexpr int TxHaltedLamp = 59054, TxHaltedProgram = 59055, TxHaltedFirstGeneration = 59860;

// The state of an action that sets what is given of its enabled and visible flags.
ActionState stateOf(const char *name, std::optional<bool> enabled, std::optional<bool> visible)
{
    // A flag that is not given is stored as false with its set marker off, so a reader must test
    // setEnabled or setVisible before using the value.
    ActionState s;
    s.name = QString::fromLatin1(name);
    s.setEnabled = enabled.has_value();
    s.enabled = enabled.value_or(false);
    s.setVisible = visible.has_value();
    s.visible = visible.value_or(false);
    return s;
}

ActionState enabledOnly(const char *name, bool enabled)
{
    return stateOf(name, enabled, std::nullopt);
}

ActionState visibleOnly(const char *name, bool visible)
{
    return stateOf(name, std::nullopt, visible);
}

ActionState both(const char *name, bool enabled, bool visible)
{
    return stateOf(name, enabled, visible);
}

} // namespace

// Each entry carries just the flags decided here; a flag without its set marker is not decided by
// this function. A new action that can be greyed also needs a row in kNeeds, or its reason stays
// 0.
std::vector<ActionState> ComputeActionStates(const ActionFacts &f)
{
    // The link is part of this, so a program still noted as loaded counts for nothing once the
    // link is gone.
    const bool loaded = f.linked && f.hasControllerObject && f.programLoaded;
    const bool plc = f.hasControllerObject && f.plcFirmwareKind;
    const bool loader = f.firmwareType == 250;
    // Also false without a supervisor, so its negation does not prove a first-generation
    // controller; the uses below therefore ask for the link as well.
    const bool laterGeneration = f.supervisorExists && f.generation > 1;
    const bool gen4 = f.generation == 4;
    // A first-generation controller qualifies with a user NVRAM size above 0; for the others the
    // link is enough.
    const bool nvramUser = f.linked && (f.generation != 1 || f.userNvramSize > 0);

    std::vector<ActionState> out;
    auto add = [&out](ActionState s) { out.push_back(std::move(s)); };

    for (const char *n : {"AcSaveAs", "AcSaveModel", "AcClose", "AcCtrlSetup", "AcAppSetup", "acSecurity", "AcPjProp",
                          "AcDocEditor"})
        add(enabledOnly(n, f.open));
    // The printing actions are touched only when a printer exists.
    if (f.printerAvailable)
        for (const char *n : {"AcPrint", "AcPreview", "AcPrintCfg", "AcPageSetup"})
            add(enabledOnly(n, f.open));

    // The check mark follows the editor window and is set even while the action is disabled.
    ActionState ladder = enabledOnly("AcLadder", f.hasController);
    ladder.setChecked = true;
    ladder.checked = f.editorOpen;
    add(ladder);

    add(enabledOnly("acOMBREL", f.panelEditorKnown && f.named));

    // Without an open project the action is hidden and its enabled flag is left undecided. With
    // one it is enabled, even where the generation or the terminal keeps it hidden.
    ActionState mmi = visibleOnly("AcMMI", f.open && !gen4 && f.integratedTerminalAbsent);
    if (f.open) {
        mmi.setEnabled = true;
        mmi.enabled = true;
    }
    add(mmi);

    const bool exportable = f.open && f.terminalTypeExportable;
    add(both("acExportMMIProg", exportable, exportable));

    // Sending the project adds generation 4 to the same conditions, and hides the action where
    // loading merely greys it.
    const bool load = f.linked && f.open && f.hasController && plc;
    add(enabledOnly("AcLoad", load));
    add(both("acSendPrjToCtrl", load && gen4, load && gen4));
    for (const char *n : {"acGetPrjFromCtrl", "acSystemFile"})
        add(both(n, f.linked && gen4, f.linked && gen4));
    add(enabledOnly("AcDiskLoad", f.linked && plc));
    for (const char *n : {"AcDevelMode", "AcAppMode"})
        add(enabledOnly(n, !laterGeneration && f.linked && plc));
    add(enabledOnly("AcKillPrg", f.linked && plc && loaded));
    add(enabledOnly("AcStatistics", f.linked && plc && loaded && f.open));
    add(enabledOnly("AcNVProcess", f.open && f.linked && plc && loaded));
    add(enabledOnly("AcFlashProcess", !laterGeneration && f.open && f.linked && plc && loaded));
    // Both work on the open project: without one they would do nothing.
    add(enabledOnly("AcResetNVRAM", f.open && nvramUser));
    add(visibleOnly("AcWDT", !laterGeneration && f.linked && plc));
    for (const char *n : {"AcCfgTme", "AcCtrRst", "AcVarDump", "AcMemDump", "AcComCtr"})
        add(enabledOnly(n, f.linked));
    // A first-generation (or not yet known) controller needs its own firmware window.
    add(enabledOnly("AcFirmware", f.linked && ((f.generation >= 2 && f.generation <= 4) || f.firstGenFirmwareWindow)));

    // Like the ladder action, this keeps its check mark in step with its window, whether enabled
    // or not.
    ActionState debug = enabledOnly("AcDebug", f.linked && f.hasController && loaded && plc);
    debug.setChecked = true;
    debug.checked = f.debuggerOpen;
    add(debug);

    add(enabledOnly("AcPidSup", plc && loaded));
    add(both("acVarLog", f.linked, gen4));
    for (const char *n : {"acConfigSupPanel", "acSaveSupPanel"})
        add(enabledOnly(n, f.profileNamed));
    for (const char *n : {"acShowDISupPanel", "acShowDOSupPanel", "acShowAISupPanel", "acShowAOSupPanel",
                          "acShowAllPanels", "acCloseAllPanels"})
        add(enabledOnly(n, f.linked && f.profileNamed));
    for (const char *n : {"acDevEthCfg", "AcCfgCom"})
        add(enabledOnly(n, f.supervisorExists));
    add(enabledOnly("acSearchDevice", f.portComponentExists));
    // Connect also opens a port that failed or closed again.
    add(enabledOnly("AcConnect", f.portComponentExists && f.supervisorExists));
    for (const char *n : {"AcFindId", "AcComTest"})
        add(enabledOnly(n, f.portReady));
    add(enabledOnly("AcDial", f.modemLink));
    // This entry and the two below take turns: firmware type 250 hides this one and shows those,
    // any other type does the reverse.
    add(both("AcLoaderMode", f.linked && !loader, !loader));
    for (const char *n : {"AcPlcMode", "AcLoaderCmd"})
        add(visibleOnly(n, loader));
    // The two flags follow different facts: an open project enables it, while the link outside
    // loader mode shows it. It can therefore be visible and grey, with the missing project as the
    // reason.
    add(both("acLoadData", f.open, f.linked && !loader));
    add(both("MnHdwAjt", f.linked, f.linked));
    add(enabledOnly("MNProj", !f.editorOpen && !f.debuggerOpen));
    // Done in one pass at the end so that each entry added above is covered. Entries with no
    // enabled flag are skipped, since they are not greyed here.
    for (ActionState &s : out)
        if (s.setEnabled && !s.enabled)
            s.reasonId = DisabledReason(f, s.name);
    return out;
}

namespace {

// The address field of an Ethernet link whose station has no channel.
constexpr int TxNoIpAddress = 57024;

// What an action needs, checked in this order; the first unmet need names the reason.
enum Need : unsigned {
    // One bit per need, so that a row can combine several. NeedGeneration has no entry among the
    // checks in DisabledReason: it supplies the reason when the other needs of the row are met.
    NeedEditorsClosed = 1u << 0, NeedOpen = 1u << 1, NeedController = 1u << 2, NeedNamed = 1u << 3,
    NeedPanelEditor = 1u << 4, NeedExportable = 1u << 5, NeedSupervisor = 1u << 6, NeedPortComponent = 1u << 7,
    NeedPortReady = 1u << 8, NeedModem = 1u << 9, NeedLinked = 1u << 10, NeedNotLoader = 1u << 11,
    NeedPlc = 1u << 12, NeedGeneration = 1u << 13, NeedLoaded = 1u << 14, NeedNvram = 1u << 15,
    NeedProfile = 1u << 16,
};

// The name must equal the one used in ComputeActionStates to the letter; the comparison heeds
// case, and the names mix "Ac", "ac" and "MN".
struct NeedRow {
    const char *name;
    unsigned needs;
};

// A row may list more than the state's own condition. AcLadder is enabled by the controller alone,
// but NeedOpen is listed too, so that without a project the text names the missing project first.
const NeedRow kNeeds[] = {
    {"AcSaveAs", NeedOpen}, {"AcSaveModel", NeedOpen}, {"AcClose", NeedOpen}, {"AcCtrlSetup", NeedOpen},
    {"AcAppSetup", NeedOpen}, {"acSecurity", NeedOpen}, {"AcPjProp", NeedOpen}, {"AcDocEditor", NeedOpen},
    {"AcPrint", NeedOpen}, {"AcPreview", NeedOpen}, {"AcPrintCfg", NeedOpen}, {"AcPageSetup", NeedOpen},
    {"AcLadder", NeedOpen | NeedController},
    {"acOMBREL", NeedOpen | NeedNamed | NeedPanelEditor},
    {"acExportMMIProg", NeedOpen | NeedExportable},
    {"AcLoad", NeedOpen | NeedController | NeedLinked | NeedPlc},
    {"acSendPrjToCtrl", NeedOpen | NeedController | NeedLinked | NeedPlc | NeedGeneration},
    {"acGetPrjFromCtrl", NeedLinked | NeedGeneration}, {"acSystemFile", NeedLinked | NeedGeneration},
    {"AcDiskLoad", NeedLinked | NeedPlc},
    {"AcDevelMode", NeedLinked | NeedPlc | NeedGeneration}, {"AcAppMode", NeedLinked | NeedPlc | NeedGeneration},
    {"AcKillPrg", NeedLinked | NeedPlc | NeedLoaded},
    {"AcStatistics", NeedOpen | NeedLinked | NeedPlc | NeedLoaded},
    {"AcNVProcess", NeedOpen | NeedLinked | NeedPlc | NeedLoaded},
    {"AcFlashProcess", NeedOpen | NeedLinked | NeedPlc | NeedGeneration | NeedLoaded},
    {"AcResetNVRAM", NeedOpen | NeedLinked | NeedNvram},
    {"acLoadData", NeedOpen},
    {"AcCfgTme", NeedLinked}, {"AcCtrRst", NeedLinked}, {"AcVarDump", NeedLinked}, {"AcMemDump", NeedLinked},
    {"AcComCtr", NeedLinked},
    {"AcFirmware", NeedLinked | NeedGeneration},
    {"AcDebug", NeedOpen | NeedController | NeedLinked | NeedPlc | NeedLoaded},
    {"AcPidSup", NeedLinked | NeedPlc | NeedLoaded},
    {"acVarLog", NeedLinked},
    {"acConfigSupPanel", NeedProfile}, {"acSaveSupPanel", NeedProfile},
    {"acShowDISupPanel", NeedLinked | NeedProfile}, {"acShowDOSupPanel", NeedLinked | NeedProfile},
    {"acShowAISupPanel", NeedLinked | NeedProfile}, {"acShowAOSupPanel", NeedLinked | NeedProfile},
    {"acShowAllPanels", NeedLinked | NeedProfile}, {"acCloseAllPanels", NeedLinked | NeedProfile},
    {"acDevEthCfg", NeedSupervisor}, {"AcCfgCom", NeedSupervisor},
    {"acSearchDevice", NeedPortComponent},
    {"AcConnect", NeedPortComponent | NeedSupervisor}, {"AcFindId", NeedPortReady}, {"AcComTest", NeedPortReady},
    {"AcDial", NeedModem},
    {"AcLoaderMode", NeedLinked | NeedNotLoader},
    {"MnHdwAjt", NeedLinked},
    {"MNProj", NeedEditorsClosed},
};

} // namespace

// Returns the text id of the first unmet need, or 0 for an action that is not listed or has
// nothing unmet. It does not test whether the action is disabled, so ask for disabled ones: a row
// with NeedGeneration gives a reason even when the generation fits.
int DisabledReason(const ActionFacts &f, const QString &name)
{
    // These two must match their namesakes in ComputeActionStates, or a greyed action would name
    // the wrong cause.
    const bool plc = f.hasControllerObject && f.plcFirmwareKind;
    const bool loaded = f.linked && f.hasControllerObject && f.programLoaded;
    for (const NeedRow &row : kNeeds) {
        if (name != QLatin1String(row.name))
            continue;
        // Each need with the fact it asks for and the text that says it is missing.
        const struct {
            Need need;
            bool met;
            int textId;
        } checks[] = {
            {NeedEditorsClosed, !f.editorOpen && !f.debuggerOpen, 57020},
            {NeedOpen, f.open, 57010},
            {NeedController, f.hasController, 57011},
            {NeedNamed, f.named, 57015},
            {NeedPanelEditor, f.panelEditorKnown, 57016},
            {NeedExportable, f.terminalTypeExportable, 57021},
            {NeedSupervisor, f.supervisorExists, 57017},
            {NeedPortComponent, f.portComponentExists, 57017},
            {NeedPortReady, f.portReady, 57018},
            {NeedModem, f.modemLink, 57019},
            {NeedLinked, f.linked, 40120},
            {NeedNotLoader, f.firmwareType != 250, 57022},
            {NeedPlc, plc, 57012},
            {NeedLoaded, loaded, 40157},
            {NeedNvram, f.generation != 1 || f.userNvramSize > 0, 57023},
            {NeedProfile, f.profileNamed, 57014},
        };
        // The order of the table is the priority. For AcLoad with a project open but neither
        // controller nor link, NeedOpen passes and NeedController answers 57011; the missing link
        // is not mentioned.
        for (const auto &c : checks)
            if ((row.needs & c.need) && !c.met)
                return c.textId;
        // Every listed fact holds: the controller's generation decides.
        return (row.needs & NeedGeneration) ? 57013 : 0;
    }
    return 0;
}

int SaveDisabledReason(bool projectOpen)
{
    // The text for a missing project is the one NeedOpen uses; an open project gets a text of its
    // own.
    return projectOpen ? 57025 : 57010;
}

std::vector<ActionState> ControllerActionStates(const ControllerFacts &f)
{
    auto state = [](const char *name) {
        ActionState s;
        s.name = QString::fromLatin1(name);
        return s;
    };
    ActionState run = state("AcCtrRun"), pause = state("AcCtrPause");
    ActionState devel = state("AcDevelMode"), app = state("AcAppMode");
    // Marked as decided before the link is looked at, so that losing the link greys run and pause
    // and hides the two mode actions.
    run.setEnabled = pause.setEnabled = true;
    devel.setVisible = app.setVisible = true;
    if (f.linked) {
        // With a program loaded exactly one of run and pause is checked; without one both are grey
        // and unchecked.
        run.enabled = pause.enabled = f.programLoaded;
        run.setChecked = pause.setChecked = true;
        run.checked = f.programLoaded && f.running;
        pause.checked = f.programLoaded && !f.running;
        devel.visible = app.visible = f.firstGeneration;
        // The mode marks are decided for the first generation alone; for the others both actions
        // are hidden.
        if (f.firstGeneration) {
            devel.setChecked = app.setChecked = true;
            devel.checked = f.developMode;
            app.checked = !f.developMode;
        }
    }
    // Grey, they say why: no link, or no program to run or stop.
    run.reasonId = pause.reasonId = !f.linked ? 40120 : (!f.programLoaded ? 40157 : 0);
    return {run, pause, devel, app};
}

// The tests run from the most basic lack to the finest: link, program, failure, then running or
// stopped. A stop with a failure code or after a halted run is red; a stop without either is
// yellow.
ControllerLamp ControllerLampState(const ControllerFacts &f)
{
    if (!f.linked)
        return {};
    // Comes before the failure test, so a controller without a program shows the missing program
    // even when failure codes are set.
    if (!f.programLoaded)
        return {ControllerLamp::Red, 40157};
    if (!f.running && (f.failureCodes != 0 || f.haltedAfterRun))
        return {ControllerLamp::Red, TxHaltedLamp};
    return f.running ? ControllerLamp{ControllerLamp::Green, 40155} : ControllerLamp{ControllerLamp::Yellow, 40156};
}

QString HaltedProgramText(const ControllerFacts &f)
{
    // A running program has no halt to explain, whatever codes are still set.
    if (!f.linked || !f.programLoaded || f.running)
        return {};
    // The first generation gets one fixed text without codes, and just when the halt followed a
    // run.
    if (f.firstGeneration)
        return f.haltedAfterRun ? LoadText(TxHaltedFirstGeneration) : QString();
    if (f.failureCodes == 0)
        return {};
    // Status byte 2: bit 0 FC:1, 1 FC:2, 2 FC:3, 5 FC:6, 6 FC:7, 7 FC:8.
    static const std::pair<int, int> kCodes[] = {{0, 59056}, {1, 59057}, {2, 59058}, {5, 59059}, {6, 59060}, {7, 59061}};
    QStringList names;
    // Several causes can be set at once: 0x21 has bits 0 and 5 and gives the two texts 59056 and
    // 59059, joined by a semicolon.
    for (const auto &[bit, text] : kCodes)
        if (f.failureCodes & (1 << bit))
            names << LoadText(text);
    // Bits without a text, such as 3 and 4, can be the only ones set. The result is then empty
    // although ControllerLampState shows red.
    if (names.isEmpty())
        return {};
    return LoadText(TxHaltedProgram).arg(names.join(QStringLiteral("; ")));
}

ActionState FindAction(const std::vector<ActionState> &states, const QString &name)
{
    for (const ActionState &s : states)
        if (s.name == name)
            return s;
    // An unknown name gives a default state carrying that name, so the caller gets a usable object
    // without a null test.
    ActionState none;
    none.name = name;
    return none;
}

QString StationText(bool supervisorExists, int station)
{
    // Empty without a port supervisor; no station chosen yet reads -1.
    if (!supervisorExists)
        return {};
    // Station 255 reaches every controller of the line: the field says so rather than
    // showing it as one controller's number.
    if (station == 1023 || station == 255)
        return LoadText(40161);
    return QString::number(station);
}

// Tracks parts in two stages: changed but not written, then written but not saved. Example: 0x2
// sets the unflushed bit and enables saving; 0x80000002 moves it to the unsaved mask and saving
// stays enabled; 0x8000FFFF clears both and saving is disabled.
PartMaskEffect ApplyPartMask(MainWindowState &state, uint32_t wParam)
{
    PartMaskEffect effect;
    const uint32_t mask = wParam & ~kWritten;
    if (wParam & kWritten) {
        // A written notice counts when at least one of its parts was pending; then its entire mask
        // joins the unsaved parts. This must be tested before the pending bits are cleared below.
        if (state.UnflushedMask & mask)
            state.UnsavedMask |= mask;
        state.UnflushedMask &= ~mask;
        // The notice for all sixteen parts together ends the unsaved state. It comes after the
        // step above, which may just have added bits.
        if (wParam == (0xFFFFu | kWritten))
            state.UnsavedMask = 0;
    } else {
        state.UnflushedMask |= mask;
        // A change to one of these three parts marks the code as out of date. The other part is
        // tested afterwards and wins when both come together: 0x22 ends with codeCurrent at 1. Any
        // other part leaves the effect's default.
        if (mask & (kPartLbf | kPartMmi | kPartPjw))
            effect.codeCurrent = 0;
        if (mask & kPartBlc)
            effect.codeCurrent = 1;
        effect.preferencesModified = true;
    }
    effect.saveEnabled = state.UnflushedMask != 0 || state.UnsavedMask != 0;
    return effect;
}

// Drops panels as the window narrows. A width of 800 leaves w = 788 and gives 506, 120 and 120;
// 250 leaves 238 and gives 76 for the first panel and 120 for the third; 100 leaves 88 and gives
// 46 for the first alone. The strict comparisons keep the first panel at least 1 wide in each
// branch.
FooterWidths ComputeFooterWidths(int windowWidth)
{
    const int w = windowWidth - 12;
    const int f = 42;
    FooterWidths out;
    if (f + 240 < w) {
        out.panel0 = w - f - 240;
        out.panel1 = out.panel2 = 120;
    } else if (f + 120 < w) {
        out.panel0 = w - f - 120;
        out.panel2 = 120;
    } else if (w > f) {
        out.panel0 = w - f;
    }
    return out;
}

QRect KeepOnScreen(const QRect &window, const QRect &screen)
{
    return FitOnScreen(window, screen);
}

CommSummary ReadCommSummary(const QString &settingsPath, int station)
{
    // The dashes are what the caller shows when no path is given or the file cannot be opened.
    CommSummary out{QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-")};
    const QString path = platform::FilePaths::resolveNoCase(QFileInfo(settingsPath).absoluteFilePath());
    QFile file(path);
    if (settingsPath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return out;
    IniDocument ini;
    ini.setLines(platform::Cp1252::decode(file.readAll()).split(QLatin1Char('\n')));

    // The three switches can be on together. The blocks below run in this order and each
    // overwrites kind and text, so Ethernet wins over the web server, and that over the COM
    // server.
    const bool server = ini.ReadBool(QStringLiteral("PC_SERVER_SESSION"), QStringLiteral("M_USE_SCP_SERVER"));
    const bool web = ini.ReadBool(QStringLiteral("WEB_SERVER_SESSION"), QStringLiteral("M_USE_WEB_SERVER"));
    const bool tcp = ini.ReadBool(QStringLiteral("PC_PORT_SESSION"), QStringLiteral("pcpsTCP"));
    QString text;
    if (server) {
        out.kind = QStringLiteral("TCP/IP COM SERVER");
        // The numeric address comes first; the host name is looked up when that is empty, and a
        // question mark stands for neither.
        QString host = ini.ReadString(QStringLiteral("PC_SERVER_SESSION"), QStringLiteral("M_SERVER_IPADD"));
        if (host.isEmpty())
            host = ini.ReadString(QStringLiteral("PC_SERVER_SESSION"), QStringLiteral("M_SERVER_HOST_NAME"),
                                  QStringLiteral("?"));
        const int port = ini.ReadInteger(QStringLiteral("PC_SERVER_SESSION"), QStringLiteral("M_SERVER_PORT"), 2000);
        text = QStringLiteral("%1:%2").arg(host).arg(port);
    }
    if (web) {
        out.kind = QStringLiteral("WEB SERVER");
        text = QStringLiteral("LINK: %1").arg(
            ini.ReadString(QStringLiteral("WEB_SERVER_SESSION"), QStringLiteral("M_WEB_LINK_NAME"), QStringLiteral("?")));
    }
    if (tcp) {
        out.kind = QStringLiteral("ETHERNET");
        // Preset, and kept when no entry matches the station, so an Ethernet link without a
        // channel for it shows this text.
        text = LoadText(TxNoIpAddress);
        const QString plcIds = QStringLiteral("PLC_ID");
        for (const QString &key : ini.ReadSection(plcIds)) {
            bool ok = false;
            // A key that is no number converts to 0 and would match station 0, so the ok flag is
            // tested as well.
            if (key.toInt(&ok) != station || !ok)
                continue;
            const int channel = ini.ReadInteger(plcIds, key);
            // The channel is padded to two digits: channel 3 is described in section CHANNEL_03.
            const QString section = QStringLiteral("CHANNEL_%1").arg(channel, 2, 10, QLatin1Char('0'));
            const QString ip = ini.ReadString(section, QStringLiteral("IP"));
            const int port = ini.ReadInteger(section, QStringLiteral("PORT"), 0);
            const bool udp = ini.ReadBool(section, QStringLiteral("UDP"));
            const bool broadcast = ini.ReadBool(section, QStringLiteral("BROADCAST"));
            // Broadcast goes before the UDP switch, so with both set the text reads UDP-Broadcast.
            const QString proto = broadcast ? QStringLiteral("UDP-Broadcast")
                                            : (udp ? QStringLiteral("UDP") : QStringLiteral("TCP/IP"));
            text = QStringLiteral("%1:%2 - %3").arg(ip).arg(port).arg(proto);
            break;
        }
    }
    // Serial is the fallback when none of the three switches is on; with the keys missing too, the
    // text reads COM1-9600-8-n-1.
    if (!server && !web && !tcp) {
        const QString s = QStringLiteral("PC_PORT_SESSION");
        out.kind = QStringLiteral("SERIAL");
        const int parity = ini.ReadInteger(s, QStringLiteral("pcpsParity"), 0);
        // 0 is n and 1 is o; any other stored number is shown as e.
        const QChar letter = parity == 0 ? QLatin1Char('n') : parity == 1 ? QLatin1Char('o') : QLatin1Char('e');
        text = QStringLiteral("COM%1-%2-%3-%4-%5")
                   .arg(ini.ReadInteger(s, QStringLiteral("pcpsPort"), 1))
                   .arg(ini.ReadInteger(s, QStringLiteral("pcpsBaud"), 9600))
                   .arg(ini.ReadInteger(s, QStringLiteral("pcpsDataBits"), 8))
                   .arg(letter)
                   .arg(ini.ReadInteger(s, QStringLiteral("pcpsStopBits"), 1));
    }
    out.address = text;
    out.protocol = LoadText(16740);
    return out;
}

QString CreatorText(int32_t createdWith)
{
    // A negative number marks a project of the DOS program and carries no version to split.
    if (createdWith < 0)
        return QStringLiteral("ARDUN6/7 [DOS]");
    // The number holds major, minor and a two-digit part in decimal places: 6512 reads "Ver
    // 6.5.12", from 6512 / 1000, 512 / 100 and 6512 % 100.
    return QString::asprintf("%s Ver %d.%d.%02d", qPrintable(LoadText(29966)), createdWith / 1000,
                             (createdWith % 1000) / 100, createdWith % 100);
}

QString RunningProgramText()
{
    const int v = AppConfigStruct::ProgramVersion;
    // Splits the version as CreatorText does, but the %c adds a blank at the end, so the two texts
    // do not compare equal for the same number.
    return QString::asprintf("%s Ver %d.%d.%02d%c", qPrintable(LoadText(29966)), v / 1000, (v % 1000) / 100, v % 100,
                             ' ');
}

} // namespace MainWindowStatus
