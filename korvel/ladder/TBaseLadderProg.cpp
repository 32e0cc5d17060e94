/*
 * Edits the ladder grid: inserts and deletes lines, places, removes and shifts elements, lays
 * links, renumbers operands, and saves the image. PlaceInstruction is the base step; links are
 * laid and erased through it by FillHorizontalLink, and the connected and SetOperands forms build
 * on it. An element of several lines repeats its height in each cell together with the cell's own
 * row, so methods given any of its lines can find the top. Horizontal links are cells of their
 * own, while vertical links are bits in a cell that stand for the junction on its right side.
 * Edits report through SetModified, which also notifies the receiver.
 */
#include "korvel/ladder/TBaseLadderProg.h"

#include "korvel/ladder/LadderStatus.h"
#include "platform/MessageEvent.h"

#include <QObject>

#include <algorithm>
#include <cstring>

namespace {

// Looks at the code alone: a free cell may still carry vertical link bits, and these must survive
// when something is placed in it.
bool isFree(const LadderCell &cell)
{
    return TBaseLadElement::ElementCode(cell) == LadderCode::Free;
}

bool isLink(const LadderCell &cell)
{
    return TBaseLadElement::ElementCode(cell) == LadderCode::HorizontalLink;
}

bool isOccupied(const LadderCell &cell)
{
    return !isFree(cell) && !isLink(cell);
}

// Checks a placement of `code` at (line, column): 0 with `ins` set, 30604 when the code
// is no element, 30626 for a cell outside the grid.
int checkPlacement(const TLdProgAcs &prog, int code, int line, int column, const LadInstruction *&ins)
{
    ins = &TBaseLadElement::FindInstruction(code);
    if (ins->code == LadderCode::EndRow)
        return LadderStatus::InvalidElement;
    return prog.CellAt(line, column) ? 0 : LadderStatus::InvalidCellForElement;
}

// Whether the links that leave column `column` of `row` towards `step` (-1 left, +1
// right) end at a rail (the left rail, the right end of the line) or at a junction of
// vertical links, rather than at an element or an open cell.
bool linksEndAtJunction(const LadderCell (&row)[LadderImage::Columns], int column, int step)
{
    // A junction lies on the right side of the cell that holds its bits. Going right, the current
    // cell is therefore tested, and going left, the cell before it. From column 3 with plain links
    // in 0 to 2, the walk left ends at column 0, the rail.
    int col = column;
    for (;;) {
        if (step > 0) {
            if (TBaseLadElement::HasVerticalLink(row[col]) || col == LadderImage::Columns - 1)
                return true;
        } else if (col == 0 || TBaseLadElement::HasVerticalLink(row[col - 1])) {
            return true;
        }
        col += step;
        if (!isLink(row[col]))
            return false;
    }
}

bool inPercentRange(float v)
{
    return v >= 0.0f && v <= 100.0f; // false for NaN
}

} // namespace

TBaseLadderProg::TBaseLadderProg(const FileHeaderTexts &headerTexts) : TLdProgAcs(headerTexts) {}

TBaseLadderProg::~TBaseLadderProg() = default;

void TBaseLadderProg::SetNotifyReceiver(QObject *receiver)
{
    m_receiver = receiver;
}

void TBaseLadderProg::postModified(qint64 bit, bool set)
{
    if (m_receiver)
        platform::postMessage(m_receiver, ProjectPartMessage::Number, set ? bit : (bit | ProjectPartMessage::Cleared), 0);
}

// The message is posted on every call, even when the flag does not change.
void TBaseLadderProg::SetModified(bool flag)
{
    m_modified = flag;
    postModified(ProjectPartMessage::LadderProgram, flag);
}

// A block whose last line lies before its first is empty and counts 0 lines.
int TBaseLadderProg::BlockLineCount() const
{
    return std::max(BlockLastLine - BlockFirstLine + 1, 0);
}

// Copies the cells as they are, vertical link bits and element rows included, without mending
// neighbouring lines or marking the program modified. As in the other edits, noteElementLines gets
// the index after the last line written, before the write.
void TBaseLadderProg::CopyLine(int to, int from)
{
    if (to < 0 || to >= Lines || from < 0 || from >= Lines || to == from)
        return;
    noteElementLines(to + 1);
    std::memcpy(m_image->cells[to], m_image->cells[from], sizeof m_image->cells[0]);
}

void TBaseLadderProg::ClearLine(int line)
{
    if (line >= 0 && line < Lines)
        std::fill(std::begin(m_image->cells[line]), std::end(m_image->cells[line]), LadderCell{});
}

// A row other than 0 marks a cell that continues an element from the line above; a new line here
// would cut that element in two.
bool TBaseLadderProg::CanInsertLine(int line) const
{
    if (line < 0 || line >= Lines)
        return false;
    for (int col = 0; col < Columns; ++col)
        if (ElementRow(m_image->cells[line][col]) != 0)
            return false;
    return true;
}

// An insertion at or below the end of the used lines succeeds without a change, since the line is
// already empty. PlaceInstruction relies on this when it makes room near the end of the program.
int TBaseLadderProg::InsertLine(int line, bool)
{
    const int used = UsedLineCount();
    if (used == Lines)
        return LadderStatus::LadderFull;
    if (!CanInsertLine(line))
        return LadderStatus::InvalidLineInsertion;
    if (line >= used)
        return 0;

    auto &cells = m_image->cells;
    noteElementLines(used + 1);
    std::memmove(cells[line + 1], cells[line], sizeof cells[0] * size_t(used - line));
    ClearLine(line);
    // A line inserted at or before the block's first line moves the whole block down; one inserted
    // further inside moves only its end, so the block grows.
    if (BlockFirstLine >= line)
        ++BlockFirstLine;
    if (BlockLastLine >= line)
        ++BlockLastLine;
    // Vertical links pass through the new line.
    if (line > 0)
        for (int col = 0; col < Columns; ++col)
            if (HasLinkDown(cells[line - 1][col]))
                cells[line][col].word[0] |= LadderCellBits::VerticalLinks;
    SetModified(true);
    return 0;
}

int TBaseLadderProg::DeleteLine(int line, bool)
{
    const int used = UsedLineCount();
    if (used > 0 && line >= 0 && line < used) {
        // Elements go through DeleteElement first, so that one reaching into neighbouring lines is
        // removed whole and vertical links are mended before the lines close up.
        for (int col = 0; col < Columns; ++col)
            DeleteElement(line, col);
        auto &cells = m_image->cells;
        if (line + 1 < used)
            std::memmove(cells[line], cells[line + 1], sizeof cells[0] * size_t(used - line - 1));
        // After the move the last used line still holds its old cells, a duplicate of the line
        // above it, or the deleted line itself if that was the last.
        ClearLine(used - 1);
        // Deleting a line before the block shifts both ends up; deleting one inside pulls up only
        // the end.
        if (line < BlockFirstLine)
            --BlockFirstLine;
        if (BlockLastLine >= line)
            --BlockLastLine;
    }
    SetModified(true);
    return 0;
}

// The target cell may be free or hold a horizontal link, which is overwritten; any other element
// is refused. Placing the code Free is the way FillHorizontalLink erases a link.
int TBaseLadderProg::PlaceInstruction(int line, int column, int code)
{
    const LadInstruction *ins = nullptr;
    if (const int status = checkPlacement(*this, code, line, column, ins); status != 0)
        return status;
    if (isOccupied(m_image->cells[line][column]))
        return LadderStatus::InvalidCellForElement;
    const int height = ins->height;
    // The element must end inside the grid.
    if (line + height - 1 >= Lines)
        return LadderStatus::CannotInsertLines;

    auto &cells = m_image->cells;
    // Only free cells directly below count. For a height of 3 with the next cell free and the one
    // after it taken, freeBelow is 1 and one line has to be inserted.
    int freeBelow = 0;
    for (int i = 1; i < height && isFree(cells[line + i][column]); ++i)
        ++freeBelow;

    // Make room: one empty line per missing free cell. A line that cannot be split is
    // passed over and the insertion is retried on the next line down.
    int needed = height - 1 - freeBelow;
    int at = line + 1;
    while (needed > 0) {
        if (at >= Lines)
            return LadderStatus::CannotInsertLines;
        const int status = InsertLine(at);
        if (status == LadderStatus::LadderFull)
            return LadderStatus::CannotInsertLines;
        if (status == 0)
            --needed;
        ++at;
    }
    // A line passed over may leave an occupied cell inside the element's span.
    for (int i = 1; i < height; ++i)
        if (isOccupied(cells[line + i][column]))
            return LadderStatus::CannotInsertLines;

    noteElementLines(line + height);
    for (int r = 0; r < height; ++r) {
        LadderCell &cell = cells[line + r][column];
        const LadRowRecord &rec = ins->rows[r];
        // Vertical links belong to the grid column and not to the element, so they are the only
        // bits kept from the old cell.
        cell.word[0] = uint16_t((cell.word[0] & LadderCellBits::VerticalLinks) | code | rec.bits);
        // The low four bits hold the height less one and the next four the row: the third line of
        // a three-line element gets 2 * 16 + 2 = 34, which ElementRow and ElementHeight read back
        // as 2 and 3.
        cell.word[1] = uint16_t(r * 16 + (height - 1));
        cell.word[2] = uint16_t(rec.defaultType);
        cell.word[3] = 0;
        // A line that takes an operand starts out undefined; placeWithOperands clears the bit once
        // it has stored a real one.
        if (rec.defaultType != 0)
            cell.word[0] |= LadderCellBits::OperandUndefined;
    }
    SetModified(true);
    return 0;
}

// Each line of the element is joined on both sides where it has an output or input. A vertical
// link on the side in question already makes the connection, so no horizontal link is laid there.
// On the left that bit is found in the neighbouring cell.
int TBaseLadderProg::PlaceInstructionConnected(int line, int column, int code)
{
    int status = PlaceInstruction(line, column, code);
    if (status != 0)
        return status;
    const int height = FindInstruction(code).height;
    auto &cells = m_image->cells;
    for (int r = 0; r < height; ++r) {
        const int l = line + r;
        const LadderCell &cell = cells[l][column];
        if (column < Columns - 1 && HasOutput(cell) && !HasVerticalLink(cell)) {
            const LadderCell &right = cells[l][column + 1];
            if (isFree(right) || isLink(right)) {
                status = FillHorizontalLink(l, column + 1, +1, true);
                if (status != 0)
                    return status;
            }
        }
        if (column > 0 && HasInput(cells[l][column])) {
            const LadderCell &left = cells[l][column - 1];
            if (!HasVerticalLink(left) && (isFree(left) || isLink(left))) {
                status = FillHorizontalLink(l, column - 1, -1, true);
                if (status != 0)
                    return status;
            }
        }
    }
    return 0;
}

// Lays or erases a run of links starting at `column`. The first cell is written without regard to
// the run; after it, laying goes on over free cells and erasing over link cells. Laying rightwards
// from column 3 with an element in column 6 fills 3, 4 and 5.
int TBaseLadderProg::FillHorizontalLink(int line, int column, int direction, bool lay)
{
    const int step = direction < 0 ? -1 : 1;
    const int code = lay ? LadderCode::HorizontalLink : LadderCode::Free;
    int col = column;
    for (;;) {
        const int status = PlaceInstruction(line, col, code);
        if (status != 0)
            return status;
        if (step > 0 ? col >= Columns - 1 : col <= 0)
            break;
        // A vertical link between this cell and the next ends the run.
        if (HasVerticalLink(m_image->cells[line][step > 0 ? col : col - 1]))
            break;
        col += step;
        const LadderCell &next = m_image->cells[line][col];
        if (lay ? !isFree(next) : !isLink(next))
            break;
    }
    return 0;
}

// Any line of the element may be given. Deleting a horizontal link takes the connected run with
// it, whereas deleting another element keeps the rung closed on its first line where possible and
// erases the links leading into its lower lines.
int TBaseLadderProg::DeleteElement(int line, int column)
{
    const LadderCell *start = CellAt(line, column);
    if (!start || isFree(*start))
        return 0;
    // The element's lines, kept inside the grid whatever the cell claims.
    const int top = line - ElementRow(*start);
    const int first = std::max(top, 0);
    const int last = std::min(std::max(top + ElementHeight(*start) - 1, line), Lines - 1);

    auto &cells = m_image->cells;
    const bool linkElement = isLink(cells[first][column]);
    // Both neighbours are read before the loop clears anything, because these two answers decide
    // which vertical link bits the emptied cells get back.
    const bool fromAbove = first > 0 && HasLinkDown(cells[first - 1][column]);
    const bool continuesBelow = last + 1 < Lines && HasLinkUp(cells[last + 1][column]);

    for (int i = first; i <= last; ++i) {
        LadderCell &cell = cells[i][column];
        int status = 0;
        if (linkElement && column < Columns - 1 && !fromAbove && !continuesBelow && HasOutput(cell)
            && isLink(cells[i][column + 1])) {
            status = FillHorizontalLink(i, column + 1, +1, false);
            if (status != 0)
                return status;
        }
        if ((i > first || linkElement) && column > 0) {
            const LadderCell &left = cells[i][column - 1];
            if (!HasVerticalLink(left) && HasInput(cell) && isLink(left)) {
                status = FillHorizontalLink(i, column - 1, -1, false);
                if (status != 0)
                    return status;
            }
        }
        // Free the cell; a vertical link passing the element stays continuous.
        cell = LadderCell{};
        // For a two-line element with links arriving from above and going on below, both cells get
        // both bits. If the link only arrives from above, the first cell keeps its upward bit and
        // the second cell gets none.
        if (i == first ? fromAbove : continuesBelow)
            cell.word[0] |= LadderCellBits::LinkUp;
        if (continuesBelow)
            cell.word[0] |= LadderCellBits::LinkDown;
        // Keep the rung connected to the right, unless the link would join two rails or
        // junctions with no element between them: the element was alone on its path
        // (one contact from the left rail to the line's end, one contact of a parallel
        // branch), and a link in its place would short what it stood for. The path is
        // left open there, as the user sees it.
        if (i == first && !linkElement && column < Columns - 1 && !isFree(cells[i][column + 1])
            && !(linksEndAtJunction(cells[i], column, -1) && linksEndAtJunction(cells[i], column, +1))) {
            status = FillHorizontalLink(i, column, +1, true);
            if (status != 0)
                return status;
        }
    }
    SetModified(true);
    return 0;
}

// Exchanges the code bits alone; links, operands, rows and heights stay. The position must be the
// element's first line and the new code must have the same height, as word 1 is not rewritten.
int TBaseLadderProg::ReplaceElementCode(int line, int column, int code)
{
    const LadInstruction *ins = nullptr;
    if (const int status = checkPlacement(*this, code, line, column, ins); status != 0)
        return status;
    noteElementLines(line + ins->height);
    for (int i = line; i < line + ins->height && i < Lines; ++i) {
        uint16_t &w = m_image->cells[i][column].word[0];
        w = uint16_t((w & ~LadderCellBits::CodeMask) | code);
    }
    SetModified(true);
    return 0;
}

// A vertical link is stored twice, as down in the upper cell and up in the lower one, and both
// bits change together. No link is set from the last line or in the last column; such a call
// returns 0 without marking a change.
int TBaseLadderProg::ToggleVerticalLink(int line, int column)
{
    LadderCell *cell = CellAt(line, column);
    if (!cell)
        return 0;
    if (HasLinkDown(*cell)) {
        cell->word[0] &= uint16_t(~LadderCellBits::LinkDown);
        if (LadderCell *below = CellAt(line + 1, column))
            below->word[0] &= uint16_t(~LadderCellBits::LinkUp);
        SetModified(true);
    } else if (line < Lines - 1 && column < Columns - 1) {
        cell->word[0] |= LadderCellBits::LinkDown;
        m_image->cells[line + 1][column].word[0] |= LadderCellBits::LinkUp;
        SetModified(true);
    }
    return 0;
}

// A blocked move is no error: the status is 0 and `moved` stays false. An element can get no
// further right than the last column but one.
int TBaseLadderProg::MoveElementRight(int line, int column, bool &moved)
{
    moved = false;
    const LadderCell *start = CellAt(line, column);
    if (!start || isFree(*start) || column >= Columns - 2)
        return 0;
    const int top = line - ElementRow(*start);
    const int height = ElementHeight(*start);
    if (top < 0 || top + height > Lines)
        return 0;
    auto &cells = m_image->cells;
    // Every line of the element is checked before the first cell changes, so a tall element moves
    // whole or not at all. A vertical link on its right side blocks the move, as the element would
    // cross a junction.
    for (int i = top; i < top + height; ++i) {
        const LadderCell &right = cells[i][column + 1];
        if (!(isFree(right) || isLink(right)) || HasVerticalLink(cells[i][column]))
            return 0;
    }
    noteElementLines(top + height);
    for (int i = top; i < top + height; ++i) {
        LadderCell &cell = cells[i][column];
        LadderCell &right = cells[i][column + 1];
        // The target column keeps its own vertical links, and the vacated cell becomes a link if
        // the element had an input, so the rung stays closed on the left.
        const uint16_t links = right.word[0] & LadderCellBits::VerticalLinks;
        const bool input = HasInput(cell);
        right = cell;
        right.word[0] = uint16_t((right.word[0] & ~LadderCellBits::VerticalLinks) | links);
        cell = LadderCell{};
        if (input)
            PlaceInstruction(i, column, LadderCode::HorizontalLink);
    }
    moved = true;
    SetModified(true);
    return 0;
}

int TBaseLadderProg::MoveElementLeft(int line, int column, bool &moved)
{
    moved = false;
    const LadderCell *start = CellAt(line, column);
    if (!start || isFree(*start) || column <= 0)
        return 0;
    const int top = line - ElementRow(*start);
    const int height = ElementHeight(*start);
    if (top < 0 || top + height > Lines)
        return 0;
    auto &cells = m_image->cells;
    for (int i = top; i < top + height; ++i) {
        const LadderCell &left = cells[i][column - 1];
        if (!(isFree(left) || isLink(left)) || HasVerticalLink(left))
            return 0;
    }
    noteElementLines(top + height);
    for (int i = top; i < top + height; ++i) {
        LadderCell &cell = cells[i][column];
        LadderCell &left = cells[i][column - 1];
        // Vertical links on the element's right side do not block a move to the left. They are
        // saved here because the cell is cleared before the link is placed, and they go back into
        // the old column afterwards.
        const uint16_t links = cell.word[0] & LadderCellBits::VerticalLinks;
        const bool output = HasOutput(cell);
        left = cell;
        left.word[0] &= uint16_t(~LadderCellBits::VerticalLinks);
        cell = LadderCell{};
        if (output)
            PlaceInstruction(i, column, LadderCode::HorizontalLink);
        cell.word[0] |= links; // vertical links stay in their column
    }
    moved = true;
    SetModified(true);
    return 0;
}

// Shifts the element and those following it on the line towards the first link found to the right.
// A free cell, a junction, or a cell that is not an element's first line met before that link ends
// the attempt with nothing moved.
int TBaseLadderProg::ShiftRight(int line, int column, bool &moved)
{
    moved = false;
    const LadderCell *start = CellAt(line, column);
    if (!start || column == Columns - 1 || !isOccupied(*start))
        return 0;
    const int top = line - ElementRow(*start);
    if (top < 0)
        return 0;
    auto &cells = m_image->cells;
    int c = column;
    for (;; ++c) {
        if (c > Columns - 2)
            return 0;
        const LadderCell &cell = cells[top][c];
        if (isLink(cell))
            break;
        if (!isOccupied(cell) || HasVerticalLink(cell) || ElementRow(cell) != 0)
            return 0;
    }
    // Starting at the far end gives each element a link cell to move into. With contacts in
    // columns 2 and 3 and links in 4 and 5, away from the grid's edge, the link in 4 moves first,
    // then the contacts go to 4 and 3.
    for (int k = c; k >= column; --k) {
        bool m = false;
        MoveElementRight(top, k, m);
        if (!m)
            break;
        moved = true;
    }
    return 0;
}

int TBaseLadderProg::ShiftLeft(int line, int column, bool &moved)
{
    moved = false;
    const LadderCell *start = CellAt(line, column);
    if (!start || column == 0 || column == Columns - 1 || !isOccupied(*start))
        return 0;
    const int top = line - ElementRow(*start);
    if (top < 0)
        return 0;
    auto &cells = m_image->cells;
    int c = column - 1;
    for (;; --c) {
        if (c < 0)
            return 0;
        const LadderCell &cell = cells[top][c];
        if (HasVerticalLink(cell) || isFree(cell))
            return 0;
        if (isLink(cell))
            break;
    }
    // The mirror order: the element next to the link moves first and leaves room for the one after
    // it. With a link in column 2 and contacts in 3 and 4, the contacts end in 2 and 3.
    for (int k = c + 1; k <= column; ++k) {
        bool m = false;
        MoveElementLeft(top, k, m);
        if (!m)
            break;
        moved = true;
    }
    return 0;
}

// Changes every cell holding the old operand. Cells already using the new number are left alone,
// so both uses become one operand from then on. The method does not mark the program modified;
// Replace does that after its last pair.
int TBaseLadderProg::RenumberOperand(int oldType, int oldNumber, int newNumber, int newType)
{
    if (!m_image)
        return LadderStatus::NoLadderImage;
    for (auto &line : m_image->cells) {
        for (LadderCell &cell : line) {
            // The T operand of a PID cell selects its parameter record. It is read before the cell
            // itself may be renumbered below, so the record is looked up under the old number.
            if (ElementCode(cell) == LadderCode::Pid && OperandType(cell) == OperandTypeBit::T) {
                if (TPidRecord *pid = PidRecord(OperandNumber(cell))) {
                    auto renumber = [&](int32_t &field) {
                        if (field == oldNumber)
                            field = newNumber;
                    };
                    // The record fields hold bare numbers without a type: SP, PV and OV are M
                    // operands, GP, TI and TD are D operands. The new type chooses the group,
                    // which fits because Replace passes the same type for old and new.
                    if (newType == OperandTypeBit::M) {
                        renumber(pid->SP);
                        renumber(pid->PV);
                        renumber(pid->OV);
                    } else if (newType == OperandTypeBit::D) {
                        renumber(pid->GP);
                        renumber(pid->TI);
                        renumber(pid->TD);
                    }
                }
            }
            if (OperandType(cell) == oldType && OperandNumber(cell) == oldNumber) {
                cell.word[2] = uint16_t(newType);
                cell.word[3] = uint16_t(newNumber);
            }
        }
    }
    return 0;
}

// The first operand goes to the element's first line, the next to the line below, and so on.
// Operands beyond its height are dropped, and lines without one keep what PlaceInstruction gave
// them.
int TBaseLadderProg::placeWithOperands(int code, int line, int column, bool connected,
                                       std::initializer_list<LadderOperand> operands)
{
    const int status = connected ? PlaceInstructionConnected(line, column, code) : PlaceInstruction(line, column, code);
    if (status != 0)
        return status;
    // Word 2 and 3 of the element's lines (up to its height), marked defined.
    const int height = ElementHeight(m_image->cells[line][column]);
    int r = 0;
    for (const LadderOperand &operand : operands) {
        if (r >= height || line + r >= Lines)
            break;
        LadderCell &cell = m_image->cells[line + r][column];
        cell.word[2] = uint16_t(operand.type);
        // A negative number survives the 16-bit store: -5 is kept as 0xFFFB, and OperandNumber
        // reads it back as -5.
        cell.word[3] = uint16_t(operand.number);
        cell.word[0] &= uint16_t(~LadderCellBits::OperandUndefined);
        ++r;
    }
    return 0;
}

int TBaseLadderProg::SetOperands1(int code, int line, int column, bool connected, LadderOperand operand)
{
    return placeWithOperands(code, line, column, connected, {operand});
}

int TBaseLadderProg::SetOperands2(int code, int line, int column, bool connected, LadderOperand first,
                                  LadderOperand second)
{
    return placeWithOperands(code, line, column, connected, {first, second});
}

int TBaseLadderProg::SetOperands3(int code, int line, int column, bool connected, LadderOperand first,
                                  LadderOperand second, LadderOperand third)
{
    return placeWithOperands(code, line, column, connected, {first, second, third});
}

// Without a change or a file path there is nothing to do, and the result is 0 with `saved` false.
// A failed save leaves the modified flag set, so a later call tries again.
int TBaseLadderProg::SaveIfModified(bool &saved)
{
    saved = false;
    if (!m_modified || m_filePath.isEmpty())
        return 0;
    const int status = Save(m_filePath);
    if (status == 0) {
        SetModified(false);
        saved = true;
    }
    return status;
}

// The checksum is computed before the image is turned into bytes, and the used line count is
// passed along for that step. The modified flag is left to the caller.
int TBaseLadderProg::Save(const QString &path)
{
    ComputeChecksum();
    TFileMannager file(m_headerTexts);
    int status = file.CreateFile(path, QString::fromLatin1(FileDescription), true, FileType);
    return status != 0 ? status : file.WriteAndClose(m_image->toBytes(UsedLineCount()));
}

// The first rule broken decides the status. NaN fails the percent test, so the comparisons after
// it work on real numbers. Equal limits such as 50 and 50 are refused, but an initial value equal
// to either limit is accepted.
int TBaseLadderProg::CheckPidParameters(const TPidRecord *record)
{
    if (!record)
        return LadderStatus::InvalidPidId;
    if (!inPercentRange(record->OvMin) || !inPercentRange(record->OvMax) || !inPercentRange(record->OvInit))
        return LadderStatus::PidOvRange;
    if (!(record->OvMin < record->OvMax))
        return LadderStatus::PidOvMinMax;
    if (record->OvInit < record->OvMin || record->OvInit > record->OvMax)
        return LadderStatus::PidOvInitRange;
    auto outside = [](int32_t v, int32_t hi) { return v < 0 || v > hi; };
    // These are operand numbers and not values: D0 to D499 here and M0 to M2999 below, so a
    // negative number is refused.
    if (outside(record->GP, 499) || outside(record->TI, 499) || outside(record->TD, 499))
        return LadderStatus::PidMemoryD;
    if (outside(record->SP, 2999) || outside(record->PV, 2999) || outside(record->OV, 2999))
        return LadderStatus::PidMemoryM;
    return 0;
}
