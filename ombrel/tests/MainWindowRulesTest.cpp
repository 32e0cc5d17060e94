/*
 * Table-driven checks of the decisions behind the main window, made on plain values with no window
 * or port opened. A CommState goes into ActionStates, and the returned list is searched by action
 * name for the enabled flag and the reason id. Status bar widths, the port and station lights and
 * the command line are tested the same way, each from its input alone. The tests share no state,
 * so they can run in any order.
 */
#include "ombrel/MainWindowRules.h"
#include "support/Texts.h"
#include "tests/GTestQt.h"

#include <gtest/gtest.h>

using namespace ombrel;

namespace {

// Gives the flag of the first entry with this name. The comparison is case-sensitive, so "AcSave"
// and "acClose" must be spelled just as the rules spell them.
bool enabled(const QList<ActionEnabling> &states, const char *name)
{
    for (const ActionEnabling &a : states)
        if (a.action == QLatin1String(name))
            return a.enabled;
    // A missing action has to be reported here: the false returned below would otherwise satisfy
    // each row that expects the action to be disabled.
    ADD_FAILURE() << name;
    return false;
}

} // namespace

TEST(MainWindowRules, ActionStatesFollowOpenLinkedKnownAndBusy)
{
    struct Case {
        // In order: project open, port open, station state (3 is linked), busy count, panel
        // identified.
        CommState s;
        bool save, connect, comTest, loadFirmware, loadProg, compile;
    };
    const Case cases[] = {
        // Nothing open, no port: only connect.
        {{false, false, 0, 0, false}, false, true, false, false, false, false},
        // A project open, no panel linked: save but no device action.
        {{true, true, 2, 0, false}, true, true, false, false, false, false},
        // Linked but the panel not identified (no panel interface): firmware and test only.
        {{true, true, 3, 0, false}, true, true, true, true, false, false},
        // Linked and known: everything.
        {{true, true, 3, 0, true}, true, true, true, true, true, true},
        // Busy: connect, test and the links are off until it ends.
        {{true, true, 3, 1, true}, true, false, false, false, false, false},
    };
    for (const Case &c : cases) {
        const auto s = ActionStates(c.s);
        EXPECT_EQ(enabled(s, "AcSave"), c.save);
        // The save column also stands for close and the syntax check, which need only an open
        // project; comTest likewise covers acCfgCtrl below.
        EXPECT_EQ(enabled(s, "acClose"), c.save);
        EXPECT_EQ(enabled(s, "acSintaxCheck"), c.save);
        EXPECT_EQ(enabled(s, "acConnect"), c.connect);
        EXPECT_EQ(enabled(s, "acComTest"), c.comTest);
        EXPECT_EQ(enabled(s, "acCfgCtrl"), c.comTest);
        EXPECT_EQ(enabled(s, "acLoadFirmware"), c.loadFirmware);
        EXPECT_EQ(enabled(s, "acLoadProg"), c.loadProg);
        EXPECT_EQ(enabled(s, "acCompile"), c.compile);
    }
}

// A disabled action names its first unmet condition: project, busy, port, station link,
// then the panel's identification; an enabled one names none.
TEST(MainWindowRules, DisabledActionsNameTheirFirstUnmetCondition)
{
    struct Case {
        const char *what;
        CommState s;
        const char *action;
        // 0 means the action is enabled; other values are also the id of the text that explains
        // the refusal.
        int reason;
    };
    // Rows with several unmet conditions fix the order. The first lacks both project and port and
    // must name the project; "busy before the link" has station state 1 and busy count 2 and must
    // name busy.
    const Case cases[] = {
        {"no project before no link", {false, false, 0, 0, false}, "acCompile", ReasonNoProject},
        {"no port", {true, false, 0, 0, false}, "acCompile", ReasonNoPort},
        {"station undefined", {true, true, 0, 0, false}, "acLoadProg", 54007},
        {"station failed", {true, true, 1, 0, false}, "acComTest", 54003},
        {"controller disconnected", {true, true, 2, 0, false}, "acLoadFirmware", 54004},
        {"a station state without a hint", {true, true, 9, 0, false}, "acCfgCtrl", ReasonNotLinked},
        {"linked, panel not identified", {true, true, 3, 0, false}, "acPassword", ReasonNotIdentified},
        {"busy before the link", {true, true, 1, 2, true}, "acDelProg", ReasonBusy},
        {"busy", {false, true, 3, 1, true}, "acConnect", ReasonBusy},
        {"no project while linked", {false, true, 3, 0, true}, "AcSave", ReasonNoProject},
        {"enabled", {true, true, 3, 0, true}, "acCompileAndLoad", 0},
        {"enabled without a link", {true, false, 0, 0, false}, "acSintaxCheck", 0},
    };
    for (const Case &c : cases) {
        const ActionEnabling *found = nullptr;
        // Kept in a named local because found points into this list and is read after the search.
        const QList<ActionEnabling> states = ActionStates(c.s);
        for (const ActionEnabling &a : states)
            if (a.action == QLatin1String(c.action))
                found = &a;
        // Fatal, since the next checks dereference found.
        ASSERT_NE(found, nullptr) << c.what;
        EXPECT_EQ(found->enabled, c.reason == 0) << c.what;
        EXPECT_EQ(found->reasonId, c.reason) << c.what;
        if (c.reason) {
            EXPECT_FALSE(LoadText(c.reason).isEmpty()) << c.what;
        }
    }
}

TEST(MainWindowRules, NarrowingDropsPanelOneFirst)
{
    struct Case {
        int width;
        std::array<int, 6> panels;
    };
    // Panel 0 gets what the others leave. At 450 that is 450 - 449 = 1. At 346 panel 1 is gone and
    // 346 - 345 = 1 remains; at 345 nothing would, so panel 2 goes too and panel 0 grows to 114.
    // At 127 panel 4 goes as well, yet panel 0 stays at 0.
    const Case cases[] = {
        {800, {800 - 43 - 84 - 104 - 114 - 104, 100, 110, 100, 80, 43}},
        {450, {1, 100, 110, 100, 80, 43}},
        // Panel 1 is the first to go; panel 0 keeps the last positive rest.
        {346, {1, 0, 110, 100, 80, 43}},
        {345, {114, 0, 0, 100, 80, 43}},
        {200, {73, 0, 0, 0, 80, 43}},
        {127, {0, 0, 0, 0, 0, 43}},
        {128, {1, 0, 0, 0, 80, 43}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StatusPanelWidths(c.width), c.panels) << c.width;
}

TEST(MainWindowRules, LightsOfPortAndStationStates)
{
    EXPECT_EQ(PortLight(0).hintId, 54006);
    EXPECT_EQ(PortLight(1).hintId, 54000);
    EXPECT_EQ(PortLight(2).hintId, 0); // the port's own error text
    EXPECT_EQ(PortLight(4).hintId, 54002);
    EXPECT_EQ(PortLight(5).light, -1);
    // Station hints are the ids a disabled action gives as its reason: state 1 yields 54003 in
    // both.
    EXPECT_EQ(StationLight(3).hintId, 54005);
    EXPECT_EQ(StationLight(1).hintId, 54003);
    EXPECT_EQ(StationLight(-1).light, -1);
}

TEST(MainWindowRules, CommandLine)
{
    using K = CommandStep::Kind;
    struct Case {
        QStringList args;
        QList<CommandStep> steps;
    };
    // Options match in either case. The model code may stand before or after -n, is read as
    // decimal (0x16 gives 0, not 22) and adds nothing to an open.
    const Case cases[] = {
        {{"p", "-o", "A.OPJ", "-a", "B.OPJ"}, {{K::Open, "A.OPJ"}, {K::SaveAs, "B.OPJ"}}},
        // The last argument is never an option.
        {{"p", "-c"}, {}},
        {{"p", "-C", "x.hsf"}, {{K::Close, {}}}},
        {{"p", "-n", "X.OPJ"}, {{K::New, "X.OPJ"}}},
        {{"p", "-O", "A.OPJ", "-o"}, {{K::Open, "A.OPJ"}}},
        {{"p", "-x", "A.OPJ"}, {}},
        // -m gives the new project its panel model; a code the table lacks gives none.
        {{"p", "-m", "22", "-n", "X.OPJ"}, {{K::New, "X.OPJ", 22}}},
        {{"p", "-n", "X.OPJ", "-M", "50", "x.hsf"}, {{K::New, "X.OPJ", 50}}},
        {{"p", "-m", "18", "-n", "X.OPJ"}, {{K::New, "X.OPJ", 0}}},
        {{"p", "-m", "52", "-n", "X.OPJ"}, {{K::New, "X.OPJ", 0}}},
        {{"p", "-m", "0x16", "-n", "X.OPJ"}, {{K::New, "X.OPJ", 0}}},
        {{"p", "-m", "22", "-o", "A.OPJ"}, {{K::Open, "A.OPJ"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseCommandLine(c.args), c.steps) << c.args.join(' ').toStdString();

    // The later of two settings files is taken, and the extension matches in either case.
    EXPECT_EQ(SettingsArgument({"p", "a.hsf", "-o", "b.HSF"}), "b.HSF");
    EXPECT_EQ(SettingsArgument({"p", "-o", "A.OPJ"}), QString());
    EXPECT_EQ(ProjectArgument({"p", "/x/proj.opj"}), "/x/proj.opj");
    // Here the path belongs to -o, which ParseCommandLine turns into an Open step, so it does not
    // count as a bare project argument.
    EXPECT_EQ(ProjectArgument({"p", "-o", "A.OPJ"}), QString());
}
