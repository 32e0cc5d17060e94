/*
 * Pins down the rules that turn plain facts about the project, the link and the controller into
 * what the main window shows, with no window created. The action cases fill a facts structure,
 * often by changing one field of a linked first-generation controller, compute the states and look
 * the wanted action up by name. Other cases do the same for the controller lamp, the
 * pending-change masks, the footer and window geometry, and the connection summary read from small
 * settings files. The text language is process-wide and outlasts a case, so cases that compare
 * language-dependent literals set it first.
 */
#include "korvel/project/AppContext.h"
#include "korvel/app/MainWindowStatus.h"
#include "korvel/project/TAppProgram.h"
#include "support/Texts.h"
#include "tests/GTestQt.h"

#include <QFile>
#include <QTemporaryDir>

#include <climits>
#include <utility>

#include <gtest/gtest.h>

using namespace MainWindowStatus;

namespace {

// One expected row. -1 is not the same as 0: it demands that the computation leaves the property
// untouched, while 0 demands that it is set to false.
struct Expect
{
    const char *action;
    int enabled; // -1: left alone
    int visible; // -1: left alone
};

// Computes the states once and compares only the actions listed; an action missing from `expected`
// is not checked. EXPECT keeps going after a miss, which is why each message carries `what` and
// the action name.
void checkStates(const ActionFacts &facts, std::initializer_list<Expect> expected, const char *what)
{
    const auto states = ComputeActionStates(facts);
    for (const Expect &e : expected) {
        const ActionState s = FindAction(states, QString::fromLatin1(e.action));
        if (e.enabled < 0) {
            EXPECT_FALSE(s.setEnabled) << what << " " << e.action;
        } else {
            EXPECT_TRUE(s.setEnabled) << what << " " << e.action;
            EXPECT_EQ(s.enabled, e.enabled != 0) << what << " " << e.action;
        }
        if (e.visible < 0) {
            EXPECT_FALSE(s.setVisible) << what << " " << e.action;
        } else {
            EXPECT_TRUE(s.setVisible) << what << " " << e.action;
            EXPECT_EQ(s.visible, e.visible != 0) << what << " " << e.action;
        }
    }
}

// The base many action cases start from, with no user NVRAM. firmwareType 1 goes with
// plcFirmwareKind true; the loader case changes both together. Facts not set here keep the
// defaults of ActionFacts.
ActionFacts linkedFirstGeneration()
{
    ActionFacts f;
    f.open = f.hasController = f.linked = f.hasControllerObject = true;
    f.firmwareType = 1;
    f.plcFirmwareKind = f.programLoaded = f.supervisorExists = f.portComponentExists = f.portReady = true;
    f.generation = 1;
    f.userNvramSize = 0;
    f.named = true;
    return f;
}

TEST(ActionStates, WithoutControllerObjectTheLoaderModeIsOfferedAndNothingOnline)
{
    ActionFacts f;
    f.open = true;
    f.supervisorExists = true;
    // AcLoaderMode is shown but grey. AcPrint stays untouched; once printerAvailable is set, as in
    // PrintingAndTerminalActions, it gets a definite answer.
    checkStates(f,
                {{"AcSaveAs", 1, -1},
                 {"AcLoad", 0, -1},
                 {"AcLoaderMode", 0, 1},
                 {"AcPlcMode", -1, 0},
                 {"AcLoaderCmd", -1, 0},
                 {"AcDebug", 0, -1},
                 {"MnHdwAjt", 0, 0},
                 {"AcPrint", -1, -1},
                 {"acDevEthCfg", 1, -1},
                 {"acSearchDevice", 0, -1}},
                "no controller object");
}

TEST(ActionStates, FirstGenerationActionsTakePartOnlyForTheFirstGeneration)
{
    ActionFacts f = linkedFirstGeneration();
    checkStates(f,
                {{"AcDevelMode", 1, -1},
                 {"AcAppMode", 1, -1},
                 {"AcFlashProcess", 1, -1},
                 {"AcWDT", -1, 1},
                 {"AcResetNVRAM", 0, -1}, // no user NVRAM reported
                 {"AcLoad", 1, -1},
                 {"acSendPrjToCtrl", 0, 0},
                 {"acVarLog", 1, 0}},
                "first generation");
    // The size alone turns AcResetNVRAM on for the first generation. It stays at 512 through the
    // loop below.
    f.userNvramSize = 512;
    checkStates(f, {{"AcResetNVRAM", 1, -1}}, "first generation with NVRAM");

    for (int generation : {2, 3, 4}) {
        f.generation = generation;
        // `generation == 4` becomes 1 or 0 in the row: generations 2 and 3 expect acSendPrjToCtrl
        // and acSystemFile grey and hidden, generation 4 expects both enabled and shown.
        checkStates(f,
                    {{"AcDevelMode", 0, -1},
                     {"AcAppMode", 0, -1},
                     {"AcFlashProcess", 0, -1},
                     {"AcWDT", -1, 0},
                     {"AcResetNVRAM", 1, -1},
                     {"acSendPrjToCtrl", generation == 4, generation == 4},
                     {"acSystemFile", generation == 4, generation == 4}},
                    "later generation");
    }
}

TEST(ActionStates, LoaderFirmwareSwapsTheModeActions)
{
    ActionFacts f = linkedFirstGeneration();
    f.firmwareType = 250;
    f.plcFirmwareKind = false;
    // Enabled and visible are decided apart: acLoadData stays enabled yet is hidden, and AcPlcMode
    // takes the place of AcLoaderMode without its enabled state being touched.
    checkStates(f,
                {{"AcLoaderMode", 0, 0},
                 {"AcPlcMode", -1, 1},
                 {"AcLoaderCmd", -1, 1},
                 {"acLoadData", 1, 0},
                 {"AcLoad", 0, -1},
                 {"AcKillPrg", 0, -1}},
                "loader");
}

TEST(ActionStates, ProjectMenuIsDisabledWhileEditorOrDebuggerIsOpen)
{
    ActionFacts f = linkedFirstGeneration();
    checkStates(f, {{"MNProj", 1, -1}}, "none open");
    f.editorOpen = true;
    checkStates(f, {{"MNProj", 0, -1}}, "editor open");
    const auto states = ComputeActionStates(f);
    EXPECT_TRUE(FindAction(states, QStringLiteral("AcLadder")).checked);
    f.editorOpen = false;
    f.debuggerOpen = true;
    checkStates(f, {{"MNProj", 0, -1}}, "debugger open");
}

TEST(ActionStates, PrintingAndTerminalActions)
{
    ActionFacts f;
    f.printerAvailable = true;
    checkStates(f, {{"AcPrint", 0, -1}, {"AcMMI", -1, 0}}, "closed");
    f.open = true;
    f.generation = 2;
    checkStates(f, {{"AcPrint", 1, -1}, {"AcMMI", 1, 1}}, "open");
    // Either an integrated terminal or generation 4 hides AcMMI while it stays enabled; the first
    // is undone below so that the second is seen alone.
    f.integratedTerminalAbsent = false;
    checkStates(f, {{"AcMMI", 1, 0}}, "integrated terminal");
    f.integratedTerminalAbsent = true;
    f.generation = 4;
    checkStates(f, {{"AcMMI", 1, 0}}, "generation 4");
}

TEST(MainWindowStatus, StationText)
{
    SetTextLanguage(0x0409);
    EXPECT_EQ(StationText(false, 5), QString());
    EXPECT_EQ(StationText(true, 1023), QStringLiteral("Global"));
    EXPECT_EQ(StationText(true, 255), QStringLiteral("Global")); // every controller of the line
    EXPECT_EQ(StationText(true, 254), QStringLiteral("254"));
    EXPECT_EQ(StationText(true, 17), QStringLiteral("17"));
    EXPECT_EQ(StationText(true, -1), QStringLiteral("-1")); // no station chosen yet
}

TEST(MainWindowStatus, PartMaskBookkeeping)
{
    // Traced through the masks: 0x2 marks a part as changed but not yet written. 0x80000002, the
    // same part with the high bit, moves it from UnflushedMask to UnsavedMask, so saving is still
    // offered. 0x8000FFFF then clears UnsavedMask as well, and saving is no longer offered. One
    // state is used throughout, so the order of the calls matters.
    MainWindowState st;
    PartMaskEffect e = ApplyPartMask(st, 0x2);
    EXPECT_EQ(e.codeCurrent, 0);
    EXPECT_TRUE(e.preferencesModified);
    EXPECT_TRUE(e.saveEnabled);
    e = ApplyPartMask(st, 0x80000002u);
    EXPECT_EQ(st.UnflushedMask, 0u);
    EXPECT_EQ(st.UnsavedMask, 2u);
    EXPECT_EQ(e.codeCurrent, -1);
    EXPECT_FALSE(e.preferencesModified);
    EXPECT_TRUE(e.saveEnabled);
    e = ApplyPartMask(st, 0x8000FFFFu);
    EXPECT_EQ(st.UnflushedMask, 0u);
    EXPECT_EQ(st.UnsavedMask, 0u);
    EXPECT_FALSE(e.saveEnabled);

    // A written mask whose parts were not pending does not mark them unsaved.
    ApplyPartMask(st, 0x80000010u);
    EXPECT_EQ(st.UnsavedMask, 0u);

    // codeCurrent has three outcomes: 0x20 gives 1, 0x2 and 0x8 give 0, and 0x1 gives -1, as
    // 0x80000002 did above.
    EXPECT_EQ(ApplyPartMask(st, 0x20).codeCurrent, 1);
    EXPECT_EQ(ApplyPartMask(st, 0x8).codeCurrent, 0);
    EXPECT_EQ(ApplyPartMask(st, 0x1).codeCurrent, -1);
}

TEST(MainWindowStatus, FooterWidths)
{
    struct Case { int width, p0, p1, p2; };
    // Every row fits panel0 = width - 54 - panel1 - panel2, not below 0. At 300 both 120 panels
    // fit and leave 6; at 200 they would leave -94, so panel1 goes and 26 remain; at 100 panel2
    // goes too, leaving 46; at 50 nothing remains.
    for (const Case &c : {Case{300, 6, 120, 120}, Case{200, 26, 0, 120}, Case{100, 46, 0, 0}, Case{50, 0, 0, 0},
                          Case{660, 366, 120, 120}}) {
        const FooterWidths w = ComputeFooterWidths(c.width);
        EXPECT_EQ(w.panel0, c.p0) << c.width;
        EXPECT_EQ(w.panel1, c.p1) << c.width;
        EXPECT_EQ(w.panel2, c.p2) << c.width;
    }
}

TEST(MainWindowStatus, WindowKeptOnScreen)
{
    const QRect screen(0, 0, 1920, 1080);
    // Too far right: x becomes 1920 - 660 = 1260 and the size is kept. A height of 2000 is cut to
    // 1080, which leaves 0 as the only possible top. Negative corners move to 0.
    EXPECT_EQ(KeepOnScreen(QRect(5000, 100, 660, 375), screen), QRect(1920 - 660, 100, 660, 375));
    EXPECT_EQ(KeepOnScreen(QRect(10, 300, 660, 2000), screen), QRect(10, 0, 660, 1080));
    EXPECT_EQ(KeepOnScreen(QRect(-40, -10, 660, 375), screen), QRect(0, 0, 660, 375));
}

class CommSummaryTest : public ::testing::Test
{
protected:
    // Writes to the same path each time and truncates it, so a path returned earlier then shows
    // the new content: finish reading one set of settings before writing the next. The file is
    // closed, and so flushed, when `f` goes out of scope.
    QString write(const QByteArray &text)
    {
        const QString path = dir.filePath(QStringLiteral("KORVEL.PSF"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(CommSummaryTest, MissingFileShowsDashes)
{
    const CommSummary s = ReadCommSummary(dir.filePath(QStringLiteral("none.psf")), 1);
    EXPECT_EQ(s.kind, QStringLiteral("-"));
    EXPECT_EQ(s.address, QStringLiteral("-"));
    EXPECT_EQ(s.protocol, QStringLiteral("-"));
}

TEST_F(CommSummaryTest, KindsInOrderOfPrecedence)
{
    // This file asks for both the server and TCP, and TCP wins. Station 7 is traced through
    // [PLC_ID], where 7=2 leads to [CHANNEL_02], whose IP and PORT give the address and whose
    // UDP=1 adds the suffix.
    const QString ethernet = write("[PC_SERVER_SESSION]\r\nM_USE_SCP_SERVER=1\r\nM_SERVER_HOST_NAME=hub\r\n"
                                   "[PC_PORT_SESSION]\r\npcpsTCP=1\r\n[PLC_ID]\r\n3=1\r\n7=2\r\n"
                                   "[CHANNEL_02]\r\nIP=10.0.0.7\r\nPORT=502\r\nUDP=1\r\n");
    CommSummary s = ReadCommSummary(ethernet, 7);
    EXPECT_EQ(s.kind, QStringLiteral("ETHERNET"));
    EXPECT_EQ(s.address, QStringLiteral("10.0.0.7:502 - UDP"));
    EXPECT_EQ(s.protocol, QStringLiteral("SCP-VELM"));
    // A station without a channel says so in the session's language.
    for (const auto &[language, text] : {std::pair{0, "Sem endereço IP"}, std::pair{1, "No IP address"}}) {
        // Station 9 has no entry in [PLC_ID], hence no channel to take an address from. Language 0
        // gives the Portuguese text, 1 the English one.
        SetTextLanguage(language);
        EXPECT_EQ(ReadCommSummary(ethernet, 9).address, QString::fromUtf8(text)) << language;
    }
    // Back to 0, since the language would otherwise stay English for whatever runs next.
    SetTextLanguage(0);

    // Without pcpsTCP the server setting decides. The file names only the host, so port 2000 is
    // filled in.
    const QString server = write("[PC_SERVER_SESSION]\r\nM_USE_SCP_SERVER=1\r\nM_SERVER_HOST_NAME=hub\r\n");
    s = ReadCommSummary(server, 1);
    EXPECT_EQ(s.kind, QStringLiteral("TCP/IP COM SERVER"));
    EXPECT_EQ(s.address, QStringLiteral("hub:2000"));

    // Neither the 8 nor the final 1 stands in the file, so both are filled in, while pcpsParity=2
    // becomes the letter e.
    const QString serial = write("[PC_PORT_SESSION]\r\npcpsPort=3\r\npcpsBaud=19200\r\npcpsParity=2\r\n");
    s = ReadCommSummary(serial, 1);
    EXPECT_EQ(s.kind, QStringLiteral("SERIAL"));
    EXPECT_EQ(s.address, QStringLiteral("COM3-19200-8-e-1"));
}

TEST(MainWindowStatus, ProjectGridTexts)
{
    SetTextLanguage(0x0416);
    EXPECT_EQ(CreatorText(-1), QStringLiteral("ARDUN6/7 [DOS]"));
    // 2903 splits into 2, 9 and 03; the last two digits keep their leading zero.
    EXPECT_EQ(CreatorText(2903), QStringLiteral("KORVEL Ver 2.9.03"));
    EXPECT_EQ(RunningProgramText(), QStringLiteral("KORVEL Ver 2.9.03 "));
    // The last argument outranks the name: 1 gives the integrated text and 0 the remote one even
    // for T-40, while INT_MIN and -1 let the name stand. An empty name with false gives the remote
    // text.
    EXPECT_EQ(TAppProgram::TerminalText(QString(), false, INT_MIN), QStringLiteral("IHM remota"));
    EXPECT_EQ(TAppProgram::TerminalText(QStringLiteral("T-40"), true, INT_MIN), QStringLiteral("T-40"));
    EXPECT_EQ(TAppProgram::TerminalText(QStringLiteral("T-40"), true, 1), QStringLiteral("Integrada no equipamento"));
    EXPECT_EQ(TAppProgram::TerminalText(QStringLiteral("T-40"), true, 0), QStringLiteral("IHM remota"));
    EXPECT_EQ(TAppProgram::TerminalText(QStringLiteral("T-40"), true, -1), QStringLiteral("T-40"));
}

} // namespace

// The firmware action of a first-generation (or not yet identified) controller needs the
// first generation's own firmware window; the later generations use the common one.
TEST(ActionStates, FirmwareNeedsTheWindowOfItsGeneration)
{
    ActionFacts f = linkedFirstGeneration();
    checkStates(f, {{"AcFirmware", 0, -1}}, "first generation without its window");
    f.firstGenFirmwareWindow = true;
    checkStates(f, {{"AcFirmware", 1, -1}}, "first generation with its window");
    // Taken away again, so that the loop shows generations 2 to 4 doing without it.
    f.firstGenFirmwareWindow = false;
    for (int generation : {2, 3, 4}) {
        f.generation = generation;
        checkStates(f, {{"AcFirmware", 1, -1}}, "later generation");
    }
    f.generation = 0;
    checkStates(f, {{"AcFirmware", 0, -1}}, "generation not known");
    // A generation that was just enabled, so only the missing link can be what greys the action.
    f.generation = 2;
    f.linked = false;
    checkStates(f, {{"AcFirmware", 0, -1}}, "no link");
}

TEST(ActionStates, ControllerPanelRunPauseAndModeActions)
{
    // checked: -1 left alone, else the expected check state.
    struct Row
    {
        // runEnabled holds for the run and the pause action alike. pauseChecked is compared only
        // when runChecked is not -1, and develChecked also fixes AcAppMode, which must show the
        // opposite.
        const char *what;
        ControllerFacts facts;
        int runEnabled, runChecked, pauseChecked, modesVisible, develChecked;
        ControllerLamp::Colour lamp;
        int lampTip;
    };
    const auto facts = [](bool linked, bool program, bool running, bool first, bool develop) {
        ControllerFacts f;
        f.linked = linked;
        f.programLoaded = program;
        f.running = running;
        f.firstGeneration = first;
        f.developMode = develop;
        return f;
    };
    // The facts have a precedence: in the first row all but the link are true and still nothing is
    // enabled, with the lamp grey and tip 0; without a program the running flag is ignored and the
    // lamp is red. Only a linked first generation shows the mode actions, with or without a
    // program.
    const Row rows[] = {
        {"no link", facts(false, true, true, true, true), 0, -1, -1, 0, -1, ControllerLamp::Grey, 0},
        {"running", facts(true, true, true, false, false), 1, 1, 0, 0, -1, ControllerLamp::Green, 40155},
        {"paused", facts(true, true, false, false, false), 1, 0, 1, 0, -1, ControllerLamp::Yellow, 40156},
        {"no program", facts(true, false, true, false, false), 0, 0, 0, 0, -1, ControllerLamp::Red, 40157},
        {"first generation, development", facts(true, true, true, true, true), 1, 1, 0, 1, 1, ControllerLamp::Green,
         40155},
        {"first generation, application", facts(true, true, true, true, false), 1, 1, 0, 1, 0, ControllerLamp::Green,
         40155},
        {"first generation, no program", facts(true, false, false, true, true), 0, 0, 0, 1, 1, ControllerLamp::Red,
         40157},
    };
    for (const Row &r : rows) {
        const auto states = ControllerActionStates(r.facts);
        const ActionState run = FindAction(states, QStringLiteral("AcCtrRun"));
        const ActionState pause = FindAction(states, QStringLiteral("AcCtrPause"));
        const ActionState devel = FindAction(states, QStringLiteral("AcDevelMode"));
        const ActionState app = FindAction(states, QStringLiteral("AcAppMode"));
        EXPECT_TRUE(run.setEnabled && pause.setEnabled) << r.what;
        EXPECT_EQ(run.enabled, r.runEnabled != 0) << r.what;
        EXPECT_EQ(pause.enabled, r.runEnabled != 0) << r.what;
        EXPECT_EQ(run.setChecked, r.runChecked >= 0) << r.what;
        if (r.runChecked >= 0) {
            EXPECT_EQ(run.checked, r.runChecked != 0) << r.what;
            EXPECT_EQ(pause.checked, r.pauseChecked != 0) << r.what;
        }
        EXPECT_TRUE(devel.setVisible && app.setVisible) << r.what;
        EXPECT_EQ(devel.visible, r.modesVisible != 0) << r.what;
        EXPECT_EQ(app.visible, r.modesVisible != 0) << r.what;
        EXPECT_EQ(devel.setChecked, r.develChecked >= 0) << r.what;
        if (r.develChecked >= 0) {
            EXPECT_EQ(devel.checked, r.develChecked != 0) << r.what;
            EXPECT_EQ(app.checked, r.develChecked == 0) << r.what;
        }
        const ControllerLamp lamp = ControllerLampState(r.facts);
        EXPECT_EQ(lamp.colour, r.lamp) << r.what;
        EXPECT_EQ(lamp.tipTextId, r.lampTip) << r.what;
    }
}

// A program the controller halted on a failure: the lamp turns red and the text names
// each failure code set; a stopped program without failure codes, a running one and a
// controller without a program say nothing of the kind.
TEST(ControllerStates, AHaltedProgramNamesItsFailures)
{
    const auto facts = [](bool program, bool running, int codes) {
        ControllerFacts f;
        f.linked = true;
        f.programLoaded = program;
        f.running = running;
        f.failureCodes = codes;
        return f;
    };
    // 0x44 is 0x40 plus 0x04, so both names must appear. A running program outranks an old code,
    // and a missing program outranks it too: the lamp is red then, but no failure is named.
    const struct {
        const char *what;
        ControllerFacts facts;
        ControllerLamp::Colour lamp;
        QStringList named;
    } rows[] = {
        {"invalid program", facts(true, false, 0x40), ControllerLamp::Red, {LoadText(59060)}},
        {"two failures", facts(true, false, 0x44), ControllerLamp::Red, {LoadText(59058), LoadText(59060)}},
        {"stopped without failure", facts(true, false, 0), ControllerLamp::Yellow, {}},
        {"running with an old code", facts(true, true, 0x40), ControllerLamp::Green, {}},
        {"no program", facts(false, false, 0x40), ControllerLamp::Red, {}},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(ControllerLampState(r.facts).colour, r.lamp) << r.what;
        const QString text = HaltedProgramText(r.facts);
        EXPECT_EQ(text.isEmpty(), r.named.isEmpty()) << r.what;
        for (const QString &name : r.named)
            EXPECT_TRUE(text.contains(name)) << r.what << ": " << text.toStdString();
    }
    // A red lamp alone does not tell the cases apart; tip 59054 stands for a halted program, 40157
    // for a missing one.
    EXPECT_EQ(ControllerLampState(facts(true, false, 0x40)).tipTextId, 59054);

    // The first generation reports no failure codes: a program that stopped after it was
    // run from here is halted, and the text says the cause is not reported.
    ControllerFacts first = facts(true, false, 0);
    // failureCodes stays 0 throughout, so haltedAfterRun alone turns the lamp from yellow to red.
    first.firstGeneration = true;
    EXPECT_EQ(ControllerLampState(first).colour, ControllerLamp::Yellow);
    EXPECT_TRUE(HaltedProgramText(first).isEmpty());
    first.haltedAfterRun = true;
    EXPECT_EQ(ControllerLampState(first).colour, ControllerLamp::Red);
    EXPECT_EQ(ControllerLampState(first).tipTextId, 59054);
    EXPECT_EQ(HaltedProgramText(first), LoadText(59860));
}

// A disabled action carries the first unmet condition as its reason; an enabled one none.
TEST(ActionStates, DisabledActionsSayWhy)
{
    struct Case {
        const char *what;
        void (*change)(ActionFacts &);
        const char *action;
        int reason;
    };
    // Where two conditions fail the earlier one is reported: without project and link AcLoad names
    // the project, 57010, not the link, 40120. Two changes are empty because the base already
    // fails them: generation 1 for acSendPrjToCtrl and userNvramSize 0 for AcResetNVRAM. The
    // unnamed project also sets panelEditorKnown, so that the missing name is the first thing
    // unmet.
    const Case cases[] = {
        {"no project", [](ActionFacts &f) { f.open = false; }, "AcSaveAs", 57010},
        {"no project before no link", [](ActionFacts &f) { f.open = false; f.linked = false; }, "AcLoad", 57010},
        {"no controller in the project", [](ActionFacts &f) { f.hasController = false; }, "AcLadder", 57011},
        {"no link", [](ActionFacts &f) { f.linked = false; }, "AcLoad", 40120},
        {"memory dump without a link", [](ActionFacts &f) { f.linked = false; }, "AcMemDump", 40120},
        {"no program in the controller", [](ActionFacts &f) { f.programLoaded = false; }, "AcDebug", 40157},
        {"a loader, not a controller", [](ActionFacts &f) { f.plcFirmwareKind = false; }, "AcDiskLoad", 57012},
        {"wrong generation", [](ActionFacts &) {}, "acSendPrjToCtrl", 57013},
        {"no profile", [](ActionFacts &f) { f.profileNamed = false; }, "acConfigSupPanel", 57014},
        {"unnamed project", [](ActionFacts &f) { f.named = false; f.panelEditorKnown = true; }, "acOMBREL", 57015},
        {"port not ready", [](ActionFacts &f) { f.portReady = false; }, "AcFindId", 57018},
        {"editor open", [](ActionFacts &f) { f.editorOpen = true; }, "MNProj", 57020},
        {"no user NV-RAM", [](ActionFacts &) {}, "AcResetNVRAM", 57023},
    };
    for (const Case &c : cases) {
        ActionFacts f = linkedFirstGeneration();
        c.change(f);
        const ActionState s = FindAction(ComputeActionStates(f), QString::fromLatin1(c.action));
        // Must hold first: for an action left alone `enabled` and `reasonId` say nothing.
        ASSERT_TRUE(s.setEnabled) << c.what;
        EXPECT_FALSE(s.enabled) << c.what;
        EXPECT_EQ(s.reasonId, c.reason) << c.what;
        EXPECT_FALSE(LoadText(s.reasonId).isEmpty()) << c.what;
    }
    const ActionState enabled = FindAction(ComputeActionStates(linkedFirstGeneration()), QStringLiteral("AcLoad"));
    EXPECT_TRUE(enabled.enabled);
    EXPECT_EQ(enabled.reasonId, 0);
}

// The controller menu's entries that work on the open project are grey without one, saying
// so, whatever the link; with a project they follow their own rules.
TEST(ActionStates, ControllerEntriesOnTheProjectNeedOne)
{
    for (const char *name : {"acLoadData", "AcResetNVRAM"}) {
        ActionFacts f = linkedFirstGeneration();
        // userNvramSize is still 0, which greys AcResetNVRAM for generation 1 but not here.
        f.generation = 2; // a controller that reports user NVRAM
        f.open = false;
        ActionState s = FindAction(ComputeActionStates(f), QString::fromLatin1(name));
        ASSERT_TRUE(s.setEnabled) << name;
        EXPECT_FALSE(s.enabled) << name;
        EXPECT_EQ(s.reasonId, 57010) << name;
        f.open = true;
        s = FindAction(ComputeActionStates(f), QString::fromLatin1(name));
        EXPECT_TRUE(s.enabled) << name;
        EXPECT_EQ(s.reasonId, 0) << name;
    }
    // Shown only while linked to a controller that is not in loader mode, as before.
    ActionFacts f = linkedFirstGeneration();
    f.linked = false;
    const ActionState s = FindAction(ComputeActionStates(f), QStringLiteral("acLoadData"));
    // Hidden explicitly, not left alone, so setVisible has to be true as well.
    EXPECT_TRUE(s.setVisible);
    EXPECT_FALSE(s.visible);
}
