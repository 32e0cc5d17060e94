#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// The debugger window's commands as data: per row the command id (300..316), its key (a
// virtual-key code with 0x80000000 Shift, 0x40000000 Alt and 0x20000000 Ctrl; 0 none),
// its image and its hint. The first 14 rows become tool-bar buttons, created in row order
// with each new button at the left, so that the bar shows them in reverse (300 leftmost,
// 315 rightmost); the last three rows only have keys.
namespace DebuggerCommands {

constexpr int RowCount = 17;
constexpr int ButtonRows = 14;
constexpr int HintBase = 40290;
constexpr int HintLength = 63;
constexpr int FirstId = 300;

// Tool-bar buttons by position, left to right.
constexpr int StartButton = 5, StopButton = 6, StepButton = 7, PanelButton = 13;

struct Row {
    int32_t id;
    uint32_t key;
    int32_t image;
    QString hint; // text HintBase + row, cut to HintLength characters (empty when absent)
};

// The table with its hints read from the string table.
std::array<Row, RowCount> Table();

// The row shown by the button at a tool-bar position (left to right), -1 outside.
int RowOfButton(int position);

// The ids of the rows whose key equals `key`, in row order; none for key 0.
std::vector<int> CommandsOfKey(const std::array<Row, RowCount> &table, uint32_t key);

// The tool-bar states that the controller's status flags give (bit 0 program present,
// bit 1 running, bit 2 step mode).
struct ToolBarState {
    bool stepEnabled = false;
    bool startStopEnabled = false;
    bool stepDown = false;
    bool startDown = false;
    bool stopDown = false;
};
ToolBarState ToolBarStates(int flags, int generation);

} // namespace DebuggerCommands
