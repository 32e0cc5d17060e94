// The debugger window's rules that need no window: the command table and its keys, the
// tool-bar states of the controller's status flags, the status-bar texts and the popup.

#include "korvel/ladder/EditorCommandTable.h"
#include "korvel/online/DebuggerCommands.h"
#include "korvel/online/DebuggerControl.h"
#include "korvel/online/TDebuggerCom.h"
#include "support/Texts.h"

#include <gtest/gtest.h>

namespace {

namespace Cmd = DebuggerCommands;
using T = TDebuggerCom;
// Pins down the decisions behind the debugger window as plain tables of input and expected output,
// with no controller or window involved. Key codes and button positions are looked up in the
// command table, and flag values are turned into tool-bar states and status-bar texts. The status
// objects are filled by hand in place of a read from a controller. Tests that compare texts select
// the language first, because the expected strings belong to it.
constexpr uint32_t Shift = EditorCommands::Shift, Ctrl = EditorCommands::Ctrl, Alt = EditorCommands::Alt;

TEST(DebuggerWindowRules, KeysCarryTheirModifierBitsAndButtonsStandInReverse)
{
    SetTextLanguage(1);
    const auto table = Cmd::Table();
    // A key matches only with its exact modifier bits: Ctrl with R finds 308, while R alone, with
    // Alt or with Shift added finds nothing. Key 0 must find no command either.
    const std::pair<uint32_t, std::vector<int>> keys[] = {
        {Ctrl | 'R', {308}},   {Ctrl | Shift | 'R', {}}, {Alt | 'R', {}},     {uint32_t('R'), {}},
        {0x72, {300}},         {Ctrl | 'P', {301}},      {0x76, {302}},       {Ctrl | 'D', {303}},
        {Ctrl | 'X', {304}},   {Ctrl | 'H', {309}},      {0x70, {310}},       {Ctrl | 'Y', {311}},
        {0x77, {316}},         {0x73, {314}},            {0x75, {313}},       {0, {}},
    };
    for (const auto &[key, ids] : keys)
        EXPECT_EQ(Cmd::CommandsOfKey(table, key), ids) << std::hex << key;

    // Left to right: 300 .. 308 (restart), 309 .. 312, then 315; the last three rows have
    // no button.
    const int ids[] = {300, 301, 302, 303, 304, 305, 306, 307, 308, 309, 310, 311, 312, 315};
    // A button's position is not its row in the table, so each lookup has to go through
    // RowOfButton.
    for (int position = 0; position < Cmd::ButtonRows; ++position)
        EXPECT_EQ(table[size_t(Cmd::RowOfButton(position))].id, ids[position]) << position;
    // ButtonRows is the first position past the last button. The -1 must be caught before it is
    // used as an index, since the cast to size_t would turn it into a huge number.
    EXPECT_EQ(Cmd::RowOfButton(Cmd::ButtonRows), -1);
    EXPECT_EQ(table[size_t(Cmd::RowOfButton(Cmd::PanelButton))].id, 315);

    // Hints: text 40290 + row, at most 63 characters; none for the rows without a button.
    EXPECT_EQ(table[0].hint, QStringLiteral("Hide inspect panel"));
    EXPECT_EQ(table[13].hint, QStringLiteral("Find Operand [F3]"));
    for (int row = 0; row < Cmd::RowCount; ++row) {
        EXPECT_LE(table[size_t(row)].hint.size(), Cmd::HintLength);
        EXPECT_EQ(table[size_t(row)].hint.isEmpty(), row >= Cmd::ButtonRows) << row;
    }
}

TEST(DebuggerWindowRules, ToolBarFollowsProgramRunAndStepFlags)
{
    struct Case {
        int flags, generation;
        bool stepEnabled, runEnabled, stepDown, startDown, stopDown;
    };
    // In these rows bit 0x04 presses step and disables start and stop. Start is down when 0x02 is
    // set and 0x04 is not; stop is down unless 0x01 and 0x02 are both set. That is why 0x02 alone
    // shows both down, and why 0x05 shows step and stop down together.
    const Case cases[] = {
        {0x03, 2, true, true, false, true, false},  // program running
        {0x01, 2, true, true, false, false, true},  // program stopped
        {0x00, 4, true, true, false, false, true},  // no program
        {0x02, 2, true, true, false, true, true},   // running without the program bit
        {0x07, 2, true, false, true, false, false}, // step mode
        {0x05, 4, true, false, true, false, true},
        {0x03, 1, false, true, false, true, false}, // first generation: no step mode
    };
    for (const Case &c : cases) {
        const Cmd::ToolBarState s = Cmd::ToolBarStates(c.flags, c.generation);
        EXPECT_EQ(s.stepEnabled, c.stepEnabled) << c.flags;
        EXPECT_EQ(s.startStopEnabled, c.runEnabled) << c.flags;
        EXPECT_EQ(s.stepDown, c.stepDown) << c.flags;
        EXPECT_EQ(s.startDown, c.startDown) << c.flags;
        EXPECT_EQ(s.stopDown, c.stopDown) << c.flags;
    }
}

TEST(DebuggerWindowRules, StatusBarShowsPollingAndProgramStateBlinking)
{
    SetTextLanguage(1);
    EXPECT_EQ(DebuggerStatus::PollingText(true, false), QStringLiteral("...Updating"));
    EXPECT_EQ(DebuggerStatus::PollingText(false, true), QStringLiteral("FREEZE"));
    EXPECT_EQ(DebuggerStatus::PollingText(false, false), QString());

    struct Case {
        int generation;
        uint8_t byte0;
        bool blink;
        const char *text;
    };
    // STOPPED and NO PROG. appear only in the blink phase and leave an empty text in the other.
    // 0x0B is 8 + 2 + 1, so bit 0x04 is clear and the step text comes from bit 0x08.
    const Case cases[] = {
        {2, 0x03, false, "...Running"},
        {2, 0x07, false, "Step mode: F8 to step one cycle"},
        {4, 0x0B, true, "Step mode: F8 to step one cycle"},
        {2, 0x01, true, "STOPPED"},
        {2, 0x01, false, ""},
        {4, 0x00, true, "NO PROG."},
        {4, 0x00, false, ""},
    };
    for (const Case &c : cases) {
        DebuggerStatus s;
        // Has to be a reference: a QByteArray taken by value would receive the flag byte and leave
        // s unchanged.
        QByteArray &copy = c.generation == 4 ? s.Third : s.Second;
        copy[0] = char(c.byte0);
        s.First.word0 = c.byte0; // as the status read copies it
        EXPECT_EQ(s.ProgramText(c.generation, c.blink), QString::fromUtf8(c.text)) << int(c.byte0);
        EXPECT_EQ(s.Flags(c.generation), c.byte0);
    }
    // The first generation's flags are the program and run bits of its record.
    DebuggerStatus gi;
    // Only the two lowest bits may come through: 0x1083 is 0x1080 + 0x03, and the flags are 0x03.
    gi.First.word0 = 0x1083;
    EXPECT_EQ(gi.Flags(1), 0x03);
    EXPECT_EQ(gi.ProgramText(1, false), QStringLiteral("...Running"));
}

TEST(DebuggerWindowRules, PopupOffersWhatTheCursorOperandTakes)
{
    using DebuggerControl::PopupFor;
    struct Case {
        int type, force;
        bool force_, on, off, release, inspect, change, toggle;
    };
    // For inputs and outputs, force 2 takes away forcing on, 1 takes away forcing off, and 0 and 3
    // leave both. Release is offered for 1, 2 and 3, but not for 0.
    const Case cases[] = {
        {T::TypeI, 0, true, true, true, false, true, false, false},
        {T::TypeO, 2, true, false, true, true, true, false, false},
        {T::TypeO, 1, true, true, false, true, true, false, false},
        {T::TypeI, 3, true, true, true, true, true, false, false},
        {T::TypeR, 0, false, false, false, false, true, false, true},
        {T::TypeM, 0, false, false, false, false, true, true, false},
        {T::TypeD, 0, false, false, false, false, true, true, false},
        {T::TypeL, 0, false, false, false, false, true, true, false},
        {T::TypeK, 0, false, false, false, false, true, false, false},
        {T::TypeT, 0, false, false, false, false, false, false, false},
        {0, 0, false, false, false, false, false, false, false},
    };
    for (const Case &c : cases) {
        const DebuggerControl::PopupState s = PopupFor(c.type, c.force);
        EXPECT_EQ(s.forceEnabled, c.force_) << c.type;
        EXPECT_EQ(s.forceOnEnabled, c.on) << c.type << " " << c.force;
        EXPECT_EQ(s.forceOffEnabled, c.off) << c.type << " " << c.force;
        EXPECT_EQ(s.releaseEnabled, c.release) << c.type << " " << c.force;
        // Inspecting reaches further than changing: K can be inspected but neither changed nor
        // toggled. R gets toggle where M, D and L get change, and T and type 0 are offered nothing
        // at all.
        EXPECT_EQ(s.inspectVisible, c.inspect) << c.type;
        EXPECT_EQ(s.changeVisible, c.change) << c.type;
        EXPECT_EQ(s.toggleVisible, c.toggle) << c.type;
    }
}

} // namespace
