/*
 * Holds the editor's command and element rows as constant data and hands them out with their hint
 * texts. Table copies Rows into a new array, then walks Groups to load the hints, so the two
 * arrays must agree on row order and counts. Rows past the last group keep an empty hint.
 */
#include "korvel/ladder/EditorCommandTable.h"

#include "support/Texts.h"

namespace EditorCommands {

namespace {

constexpr uint32_t C(uint32_t vk) { return Ctrl | vk; }
// Fits capital letters and digits, whose virtual-key codes equal their character codes; a small
// letter would name another key.
constexpr uint32_t K(char c) { return uint32_t(c); }

struct Raw {
    int32_t id;
    uint32_t key;
    int32_t image;
};

// Rows in table order: each group's buttons from right to left.
const Raw Rows[RowCount] = {
    // TbCmd (18): buttons 17 .. 0
    {221, 0, 74}, {220, C('S'), 71}, {219, 0, 78}, {215, Vk::F1, 66}, {212, C('H'), 63}, {214, C('Z'), 65},
    {213, C('N'), 64}, {211, C('Y'), 62}, {210, C('D'), 61}, {209, C(Vk::Delete), 60}, {208, C(Vk::Insert), 59},
    {207, 0, 56}, {206, 0, 58}, {205, 0, 57}, {204, Vk::F6, 55}, {203, Vk::F7, 54}, {202, C('P'), 53},
    {201, Vk::F3, 52},
    // TbBasic (14)
    {26, 0, 12}, {25, 0, 11}, {47, 0, 73}, {46, 0, 72}, {42, K('O'), 9}, {34, K('P'), 8}, {23, K('R'), 7},
    {22, K('S'), 6}, {24, K('T'), 10}, {4, K('B'), 5}, {3, K('F'), 3}, {2, K('A'), 2}, {200, K('V'), 1},
    {1, K('H'), 0},
    // TbMov (5)
    {50, K('W'), 77}, {43, K('I'), 39}, {52, 0, 81}, {32, K('X'), 38}, {21, K('M'), 37},
    // TbMath (13)
    {31, 0, 21}, {30, 0, 22}, {19, 0, 20}, {18, 0, 19}, {17, 0, 18}, {49, 0, 76}, {48, 0, 75}, {51, 0, 80},
    {16, 0, 17}, {15, Vk::Divide, 15}, {14, Vk::Multiply, 16}, {13, Vk::Subtract, 14}, {12, Vk::Add, 13},
    // TbComp (7)
    {11, 0, 23}, {8, 0, 25}, {7, 0, 27}, {10, 0, 24}, {9, 0, 26}, {6, 0, 28}, {5, 0, 29},
    // TbFlux (6)
    {40, 0, 36}, {37, 0, 35}, {39, 0, 34}, {38, 0, 33}, {36, 0, 32}, {35, 0, 31},
    // TbEspec (6)
    {29, 0, 46}, {41, 0, 45}, {45, 0, 44}, {28, 0, 43}, {33, 0, 42}, {27, 0, 41},
    // TbHdw (4)
    {59, 0, 51}, {57, 0, 50}, {55, 0, 49}, {56, 0, 48},
    // keys without a button
    {223, Shift | Vk::Delete, -1}, {222, Shift | Vk::Insert, -1}, {217, Vk::Delete, -1}, {216, C(Vk::Right), -1},
    {218, C(Vk::Left), -1},
};

} // namespace

// A firstRow is the sum of the row counts before it (18 + 14 = 32 for TbMov), so a row added to a
// group also moves the later groups.
const std::array<Group, GroupCount> Groups = {{
    {18, 0, 40335, true, "TbCmd"},
    {14, 18, 40360, false, "TbBasic"},
    {5, 32, 40380, false, "TbMov"},
    {13, 37, 40390, false, "TbMath"},
    {7, 50, 40410, false, "TbComp"},
    {6, 57, 40420, false, "TbFlux"},
    {6, 63, 40430, false, "TbEspec"},
    {4, 69, 40440, false, "TbHdw"},
}};

std::array<Row, RowCount> Table()
{
    std::array<Row, RowCount> table;
    for (int i = 0; i < RowCount; ++i)
        table[size_t(i)] = {Rows[i].id, Rows[i].key, Rows[i].image, QString()};
    // The string id follows from the row's place in its group: the third row of TbMov, table row
    // 34, takes 40380 + 2 = 40382.
    for (const Group &g : Groups)
        for (int i = 0; i < g.rowCount; ++i)
            table[size_t(g.firstRow + i)].hint = LoadText(g.hintBase + i).left(HintLength);
    return table;
}

} // namespace EditorCommands
