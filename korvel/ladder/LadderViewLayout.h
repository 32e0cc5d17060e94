#pragma once

#include <array>
#include <functional>
#include <vector>

// The geometry and row arithmetic of the ladder view as pure functions, so that the
// window only paints what they compute.
namespace LadderViewLayout {

constexpr int MaxRows = 25;
constexpr int Columns = 10;
constexpr int Lines = 3000;
constexpr int MaxMemos = 12;
constexpr int MinCellDrawWidth = 30;

struct Geometry {
    int clientWidth = 0, clientHeight = 0;
    int statusHeight1 = 0, statusHeight2 = 0;
    int cellSize = 0;     // cell width and row height
    int leftMargin = 0;
    int visibleRows = 0;  // V
    int textHeight = 0;   // operand font height

    int rowTop(int row) const { return statusHeight1 + statusHeight2 + row * cellSize + 2; }
    int cellLeft(int column) const { return column * cellSize + leftMargin + 7; }
    int cellDrawWidth() const { return cellSize < MinCellDrawWidth ? MinCellDrawWidth : cellSize; }
};

// Client W x H, status bars of B1 and B2 pixels, scroll bar S pixels wide.
Geometry Layout(int width, int height, int statusHeight1, int statusHeight2, int scrollBarWidth);

// Rows of documentation shown above a line (0: none).
using DocHeight = std::function<int(int line)>;

// The program lines that fit on V rows from `firstLine` (RowsFitting).
int RowsFitting(int firstLine, int visibleRows, bool showDocumentation, const DocHeight &docHeight);

struct Memo {
    int line = 0;   // the documented line
    int row = 0;    // first display row
    int height = 0; // rows
};

struct Rows {
    int topLine = 0;
    int programRows = 0;                         // P
    std::array<int, MaxRows> rowMap{};           // k > 0 program row k, -k memo k (1-based)
    std::vector<Memo> memos;                     // D = size
    bool valid = false;                          // false: nothing was built (first line < 0)
};

// Binds program lines and memos to display rows from `firstLine`, moving the first
// line back so that the last page ends at line 2999.
Rows BuildRows(int firstLine, int visibleRows, bool showDocumentation, const DocHeight &docHeight);

// The frame the cursor draws on an element: display row `row`, the cell's row inside
// its element and the element's height; clipped to rows 0 .. programRows - 1.
struct Frame {
    int first = 0;
    int count = 0;
};
Frame CursorFrame(int row, int rowInElement, int elementHeight, int programRows);

// The cell a mouse press at (x, y) falls on: the display row and column, or -1.
struct Hit {
    int row = -1;
    int column = -1;
};
Hit HitTest(const Geometry &g, int x, int y);

// Keys of the view (the navigation part of its key handler).
enum class NavKey { Left, Right, Up, Down, PageUp, PageDown, Home, End };
struct Position {
    int line = 0;
    int column = 0;
};
Position Navigate(NavKey key, bool ctrl, Position cursor, int largeChange, int usedLines);

// Block marks (first..last, last < first: no block) after a block command 17 (begin),
// 18 (end) or 19 (release) at line `line`.
void ApplyBlockMark(int tag, int line, int &first, int &last);

// The popup menu's 21 items: what slot 74 shows and enables.
struct PopupInput {
    bool readOnly = false;
    bool memoActive = false;
    int operandType = 0;
    bool copy = false, cut = false, paste = false;
    bool lineHasDocumentation = false;
    bool documentationShown = true;
    int instructionFlags = 0;
};
struct PopupState {
    std::array<bool, 21> visible{};
    std::array<bool, 21> enabled{};
};
PopupState PopupVisibility(const PopupInput &in);

} // namespace LadderViewLayout
