#pragma once

#include <QString>

#include <array>
#include <cstdint>

// The ladder editor window's commands and element buttons as data: per row the command
// id (200..223) or element code (below 200), its key (a virtual-key code in the low
// 16 bits, 0x80000000 Shift, 0x40000000 Alt, 0x20000000 Ctrl; 0 none), its image and
// its hint. Rows are grouped by tool bar; a group's buttons stand in the reverse order
// of its rows. The last five rows have keys but no button.
namespace EditorCommands {

constexpr uint32_t Shift = 0x80000000u, Alt = 0x40000000u, Ctrl = 0x20000000u;

// Virtual-key codes the table uses.
namespace Vk {
constexpr uint32_t F1 = 0x70, F3 = 0x72, F6 = 0x75, F7 = 0x76;
constexpr uint32_t Insert = 0x2D, Delete = 0x2E, Left = 0x25, Right = 0x27;
constexpr uint32_t Multiply = 0x6A, Add = 0x6B, Subtract = 0x6D, Divide = 0x6F;
} // namespace Vk

struct Row {
    int32_t id;
    uint32_t key;
    int32_t image;
    QString hint; // filled from the string table
};

struct Group {
    int rowCount;
    int firstRow;
    int hintBase;
    bool commands; // the command tool bar (else an element palette)
    const char *toolBar;
};

constexpr int RowCount = 78;
constexpr int ButtonRows = 73;
constexpr int GroupCount = 8;
constexpr int HintLength = 63;

extern const std::array<Group, GroupCount> Groups;

// The table with its hints read from the string table (cut to 63 characters).
std::array<Row, RowCount> Table();

// The rows of a key value (any number of rows may share one).
template <class F>
void ForEachRowOfKey(const std::array<Row, RowCount> &table, uint32_t key, F f)
{
    for (const Row &r : table)
        if (r.key != 0 && r.key == key)
            f(r);
}

} // namespace EditorCommands
