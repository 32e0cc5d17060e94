/*
 * Computes the ladder view's pixel geometry, the assignment of display rows, hit testing, cursor
 * movement, block marks and popup menu states, without keeping state between calls. Layout comes
 * first: its visible row count feeds BuildRows, and its cell size and margins feed HitTest.
 * BuildRows relies on RowsFitting to choose the top line, then hands out rows to memos and program
 * lines. The program row count it returns is the limit CursorFrame needs for clipping.
 */
#include "korvel/ladder/LadderViewLayout.h"

#include "korvel/ladder/LadderCell.h"
#include "korvel/ladder/LadderTables.h"
#include "korvel/ladder/TBaseLadElement.h"

#include <algorithm>
#include <cmath>

namespace LadderViewLayout {

Geometry Layout(int width, int height, int statusHeight1, int statusHeight2, int scrollBarWidth)
{
    Geometry g;
    g.clientWidth = width;
    g.clientHeight = height;
    g.statusHeight1 = statusHeight1;
    g.statusHeight2 = statusHeight2;
    // Integer division leaves up to 9 pixels over, which become the left margin: width 805 with a
    // 16 pixel scroll bar gives cells of 77 and a margin of 5. The minimum of 1 keeps later
    // divisions by the cell size valid in a very narrow window.
    g.cellSize = std::max((width - scrollBarWidth - 14) / Columns, 1);
    g.leftMargin = width - Columns * g.cellSize - scrollBarWidth - 14;
    g.visibleRows = MaxRows;
    for (int i = 0; i < MaxRows; ++i) {
        // A row counts once its top edge is inside the client area, even if its bottom is cut off.
        // With no status bars, cells of 77 and height 300, row 3 starts at 233 and row 4 at 310,
        // so 4 rows are visible.
        if (g.rowTop(i) > height) {
            g.visibleRows = i;
            break;
        }
    }
    g.textHeight = int(std::trunc(g.cellSize * 0.25 + 0.5));
    return g;
}

// Each line pays for its documentation first and counts only if a row is then left for the line
// itself. With 5 rows and 2 documentation rows per line, the first line uses 3, the second's
// documentation takes the rest, and the result is 1. Lines past the end still count, without
// documentation, so that BuildRows can notice the overshoot.
int RowsFitting(int firstLine, int visibleRows, bool showDocumentation, const DocHeight &docHeight)
{
    int rows = visibleRows;
    int count = 0;
    int line = firstLine;
    do {
        if (showDocumentation && line < Lines)
            rows -= docHeight(line);
        if (rows > 0)
            ++count;
        --rows;
        ++line;
    } while (rows > 0);
    return count;
}

// The row map is indexed without a check, so visibleRows must not exceed MaxRows; Layout keeps to
// that limit.
Rows BuildRows(int firstLine, int visibleRows, bool showDocumentation, const DocHeight &docHeight)
{
    Rows out;
    if (firstLine < 0)
        return out;
    int first = std::min(firstLine, Lines - 1);
    for (;;) {
        const int n = RowsFitting(first, visibleRows, showDocumentation, docHeight);
        if (n == 0 || first + n <= Lines || first == 0)
            break;
        --first;
    }
    out.valid = true;
    out.topLine = first;
    int remaining = visibleRows;
    int row = 0;
    int line = first;
    while (remaining > 0 && line < Lines) {
        const int h0 = showDocumentation ? docHeight(line) : 0;
        // A memo is cut to the rows still left, and once MaxMemos is reached further lines appear
        // without theirs. With 4 rows and 2 documentation rows above the first line only, the map
        // becomes -1, -1, 1, 2.
        if (h0 > 0 && int(out.memos.size()) < MaxMemos) {
            const int h = std::min(h0, remaining);
            out.memos.push_back({line, row, h});
            remaining -= h;
            for (int k = 0; k < h; ++k)
                out.rowMap[size_t(row++)] = -int(out.memos.size());
        }
        if (remaining == 0)
            break;
        --remaining;
        ++out.programRows;
        out.rowMap[size_t(row++)] = out.programRows;
        ++line;
    }
    return out;
}

// Parts of the element above the view shorten the frame. Row 1, cell row 2 and height 4 start at
// -1, which becomes first 0 and count 3; with 2 program rows the count ends as 2.
Frame CursorFrame(int row, int rowInElement, int elementHeight, int programRows)
{
    Frame f;
    f.first = row - rowInElement;
    f.count = std::max(elementHeight, 1);
    if (f.first < 0) {
        f.count += f.first;
        f.first = 0;
    }
    f.count = std::max(0, std::min(f.count, programRows - f.first));
    return f;
}

Hit HitTest(const Geometry &g, int x, int y)
{
    Hit hit;
    if (x < g.leftMargin || g.cellSize <= 0)
        return hit;
    const int column = x < g.leftMargin + g.cellSize ? 0 : (x - g.leftMargin) / g.cellSize;
    if (column >= Columns)
        return hit;
    // This is the bottom edge of row 0; a y exactly on an edge belongs to the row below.
    int edge = g.statusHeight1 + g.statusHeight2 + g.cellSize + 2;
    int j = 0;
    while (j < g.visibleRows && y >= edge) {
        ++j;
        edge += g.cellSize;
    }
    // A press in the status bars also ends the loop with j at 0, so the top of row 0 needs its own
    // test.
    if (j >= g.visibleRows || y < g.rowTop(0))
        return hit;
    hit.row = j;
    hit.column = column;
    return hit;
}

Position Navigate(NavKey key, bool ctrl, Position c, int largeChange, int usedLines)
{
    Position p = c;
    switch (key) {
    case NavKey::Left:
        if (c.line == 0 && c.column == 0)
            break;
        if (c.column == 0) {
            p.line = c.line - 1;
            p.column = Columns - 1;
        } else {
            p.column = c.column - 1;
        }
        break;
    case NavKey::Right:
        if (c.line == Lines - 1 && c.column == Columns - 1)
            break;
        if (c.column == Columns - 1) {
            p.line = c.line + 1;
            p.column = 0;
        } else {
            p.column = c.column + 1;
        }
        break;
    case NavKey::Up:
        p.line = std::max(c.line - 1, 0);
        break;
    case NavKey::Down:
        p.line = std::min(c.line + 1, Lines - 1);
        break;
    case NavKey::PageUp:
        p.line = std::max(c.line - largeChange, 0);
        break;
    case NavKey::PageDown:
        if (c.line + largeChange < Lines)
            p.line = c.line + largeChange;
        break;
    case NavKey::Home:
        if (ctrl)
            p.line = 0;
        else
            p.column = 0;
        break;
    case NavKey::End:
        if (ctrl)
            p.line = std::min(usedLines, Lines - 1);
        else
            p.column = Columns - 1;
        break;
    }
    return p;
}

// With block 5..8, a begin at 7 gives 7..8 and a begin at 10 changes nothing; an end at 6 gives
// 5..6 and an end at 3 extends the block up to 3..8. Without a block, either command marks the
// single line.
void ApplyBlockMark(int tag, int line, int &first, int &last)
{
    const bool none = last < first;
    switch (tag) {
    case 17:
        if (none)
            first = last = line;
        else if (last >= line)
            first = line;
        break;
    case 18:
        if (none)
            first = last = line;
        else if (first < line)
            last = line;
        else
            first = line;
        break;
    case 19:
        last = first - 1;
        break;
    default:
        break;
    }
}

PopupState PopupVisibility(const PopupInput &in)
{
    PopupState s;
    s.enabled.fill(true);
    const bool R = in.readOnly, A = in.memoActive;
    const int T = in.operandType;
    s.visible[4] = T != 0 && !R && !A;
    s.visible[1] = T != 0 && T != OperandTypeBit::T && !R && !A;
    s.visible[3] = TBaseLadElement::IsConstantType(T) && !R && !A;
    s.visible[2] = !A && s.visible[1];
    s.visible[5] = true;
    s.visible[6] = s.visible[7] = s.visible[8] = !A;
    s.visible[9] = true;
    s.enabled[9] = !A;
    s.visible[13] = true;
    // These are defaults for the editing items; the assignments below narrow 11, 12, 19 and 20, so
    // they must come later.
    for (int i : {11, 12, 17, 18, 19, 20})
        s.visible[size_t(i)] = !R && !A;
    s.visible[10] = !R && in.documentationShown;
    if (!R) {
        if (A) {
            // While a memo is being edited, item 10 stays visible but greyed.
            s.enabled[10] = false;
        } else {
            s.enabled[10] = !in.lineHasDocumentation;
            s.visible[11] = s.visible[12] = in.lineHasDocumentation;
            s.visible[20] = in.copy;
        }
    }
    s.visible[19] = !R && !A && in.copy;
    s.visible[14] = in.copy;
    s.visible[15] = in.cut;
    s.visible[16] = in.paste;
    s.visible[0] = (in.instructionFlags & InstructionFlag::HasProperties) != 0;
    return s;
}

} // namespace LadderViewLayout
