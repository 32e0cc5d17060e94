/*
 * Holds the debugger's commands as one constant table and derives button and key lookups from it.
 * Table() joins the rows with their hint texts, and CommandsOfKey searches the copy its caller
 * passes in. ToolBarStates stands apart from the table and works only from the status flags and
 * the generation.
 */
#include "korvel/online/DebuggerCommands.h"

#include "korvel/ladder/EditorCommandTable.h"
#include "support/Texts.h"

namespace DebuggerCommands {
namespace {

using EditorCommands::Ctrl;
namespace Vk = EditorCommands::Vk;

constexpr uint32_t F4 = 0x73, F8 = 0x77;
constexpr uint32_t C(char letter)
{
    return Ctrl | uint32_t(letter);
}

struct RowDef {
    int32_t id;
    uint32_t key;
    int32_t image;
};
// The order matters: a row's index picks its hint text and its button, so an inserted row shifts
// both.
constexpr RowDef Rows[RowCount] = {
    {315, 0, 13},      {312, 0, 12},      {311, C('Y'), 11}, {310, Vk::F1, 6}, {309, C('H'), 5}, {308, C('R'), 17},
    {307, 0, 16},      {306, 0, 8},       {305, 0, 7},       {304, C('X'), 10}, {303, C('D'), 4}, {302, Vk::F7, 3},
    {301, C('P'), 2},  {300, Vk::F3, 1},  {316, F8, 0},      {314, F4, 0},      {313, Vk::F6, 0},
};

} // namespace

std::array<Row, RowCount> Table()
{
    std::array<Row, RowCount> table;
    for (int i = 0; i < RowCount; ++i) {
        const RowDef &d = Rows[i];
        // The rows without a button have no hint text.
        const QString hint = i < ButtonRows ? LoadText(HintBase + i).left(HintLength) : QString();
        table[size_t(i)] = {d.id, d.key, d.image, hint};
    }
    return table;
}

int RowOfButton(int position)
{
    // Position 5 gives row 8, whose id is 305.
    return position >= 0 && position < ButtonRows ? ButtonRows - 1 - position : -1;
}

std::vector<int> CommandsOfKey(const std::array<Row, RowCount> &table, uint32_t key)
{
    std::vector<int> ids;
    // Rows without a key store 0, so a search for 0 would otherwise return 315, 312, 307, 306 and
    // 305.
    if (key == 0)
        return ids;
    for (const Row &r : table)
        if (r.key == key)
            ids.push_back(r.id);
    return ids;
}

ToolBarState ToolBarStates(int s, int generation)
{
    ToolBarState t;
    const bool step = s & 0x04;
    t.stepEnabled = generation > 1;
    t.startStopEnabled = !step;
    t.stepDown = step;
    t.startDown = (s & 0x02) && !step;
    // Up unless bits 0 and 1 are both set; flags 0x07 leave start and stop up and only step down.
    t.stopDown = (s & 0x03) != 0x03;
    return t;
}

} // namespace DebuggerCommands
