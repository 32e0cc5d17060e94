/*
 * Keeps a character grid as two flat byte arrays and turns typing, cursor and mouse input into
 * changes of that grid and of the screen's fields. SetScreen loads the screen's text into layer 0,
 * RedrawFields rebuilds layer 1 from the fields, and SaveScreenText writes layer 0 back when
 * TextModified is set. SetCursor and RedrawFields both end in cursorMoved, which works out anew
 * whether a field can be created or deleted and then reports the change through OnChanged. A mouse
 * gesture runs MouseDown, MouseMove, MouseUp and keeps its state in m_selecting, m_dragged and
 * m_dragRect.
 */
#include "ombrel/DisplayModel.h"

#include "ombrel/OPField.h"
#include "ombrel/OPScreens.h"

#include <algorithm>

qint64 CellRect::pack() const
{
    // Each value is cut to 16 bits before it is shifted, so the sign bits of a -1 cannot spill
    // into its neighbours. Left 2, top 1, right 5, bottom 1 pack to 0x0001000500010002.
    auto w = [](int v) { return quint64(quint16(v)); };
    return qint64(w(left) | w(top) << 16 | w(right) << 32 | w(bottom) << 48);
}

CellRect CellRect::unpack(qint64 word)
{
    const quint64 u = quint64(word);
    // The step through qint16 turns 0xFFFF back into -1, so an empty rectangle is still empty
    // after the round trip.
    auto v = [u](int shift) { return int(qint16(quint16(u >> shift))); };
    return {v(0), v(16), v(32), v(48)};
}

DisplayModel::DisplayModel()
{
    rebuild();
}

// Both dimensions decide where a cell lies in the flat arrays, so a new size starts from blanks.
// Layer 1 stays blank until RedrawFields runs again.
void DisplayModel::rebuild()
{
    for (QByteArray &layer : m_cells)
        layer = QByteArray(m_lines * m_columns, ' ');
    // The cursor is pulled into the new grid before anyone is told, since an old position could
    // index past the shorter arrays.
    m_line = std::min(m_line, m_lines - 1);
    m_column = std::min(m_column, m_columns - 1);
    changed();
}

void DisplayModel::SetLines(int lines)
{
    m_lines = std::clamp(lines, 1, MaxLines);
    rebuild();
}

void DisplayModel::SetColumns(int columns)
{
    m_columns = std::clamp(columns, 1, MaxColumns);
    rebuild();
}

int DisplayModel::SelectLayer(int layer)
{
    if (layer != 0 && layer != 1)
        return -1;
    m_layer = layer;
    return 0;
}

char DisplayModel::Cell(int layer, int line, int column) const
{
    if (layer < 0 || layer > 1 || line < 0 || line >= m_lines || column < 0 || column >= m_columns)
        return ' ';
    return m_cells[layer][cellIndex(line, column)];
}

char &DisplayModel::at(int layer, int line, int column)
{
    return m_cells[layer][cellIndex(line, column)];
}

void DisplayModel::changed()
{
    if (OnChanged)
        OnChanged();
}

void DisplayModel::cursorMoved()
{
    // A field can be created only in a selection that touches no existing field. Both flags depend
    // on the cursor, the selection and the fields, so a change to one of these has to end here.
    m_canCreate = SelectionAllowed && !m_selection.isNone() && !AnyFieldIn(m_selection);
    m_canDelete = FieldUnderCursor() != nullptr;
    changed();
}

void DisplayModel::SetCursor(int line, int column)
{
    m_line = std::clamp(line, 0, m_lines - 1);
    m_column = std::clamp(column, 0, m_columns - 1);
    // A one-cell selection (a click) follows the text cursor, so that a field created
    // after typing goes where the typing stopped, not over the typed text.
    if (!m_selecting && !m_dragged && !m_selection.isNone() && m_selection.left == m_selection.right
        && m_selection.top == m_selection.bottom)
        m_selection = {m_column, m_line, m_column, m_line};
    cursorMoved();
}

// From column 0 the cursor wraps to the last column of the line above. False means it already
// stood on the first cell and did not move.
bool DisplayModel::CursorLeft()
{
    if (m_column > 0) {
        SetCursor(m_line, m_column - 1);
        return true;
    }
    if (m_line > 0) {
        SetCursor(m_line - 1, m_columns - 1);
        return true;
    }
    return false;
}

bool DisplayModel::CursorRight()
{
    if (m_column + 1 < m_columns) {
        SetCursor(m_line, m_column + 1);
        return true;
    }
    if (m_line + 1 < m_lines) {
        SetCursor(m_line + 1, 0);
        return true;
    }
    return false;
}

// Writes to the selected layer and leaves TextModified alone. Only the editing done by TypeChar
// and PressKey sets that flag, so text put here does not by itself make SaveScreenText write.
void DisplayModel::PutChar(int line, int column, char c)
{
    if (line < 0 || line >= m_lines || column < 0 || column >= m_columns)
        return;
    at(m_layer, line, column) = char(c & 0x7F);
    changed();
}

// Leaves the cursor after the last character written, whereas WriteN puts it back. Text wraps from
// line to line and is cut at the last cell of the grid.
void DisplayModel::WriteText(int line, int column, const QByteArray &text)
{
    SetCursor(line, column);
    for (qsizetype i = 0; i < text.size(); ++i) {
        PutChar(m_line, m_column, text[i]);
        if (!CursorRight())
            break;
    }
}

void DisplayModel::WriteN(const QByteArray &text)
{
    const int line = m_line, column = m_column;
    for (qsizetype i = 0; i < text.size(); ++i) {
        PutChar(m_line, m_column, text[i]);
        if (!CursorRight())
            break;
    }
    SetCursor(line, column);
}

// Reads by moving the cursor and then restores it, so OnChanged fires even though no cell changes.
// The result is shorter than n when the grid ends first.
QByteArray DisplayModel::ReadN(int n)
{
    const int line = m_line, column = m_column;
    QByteArray out;
    for (int i = 0; i < n; ++i) {
        out.append(at(m_layer, m_line, m_column));
        if (!CursorRight())
            break;
    }
    SetCursor(line, column);
    return out;
}

void DisplayModel::Fill(char c)
{
    m_cells[m_layer].fill(char(c & 0x7F));
    changed();
}

int DisplayModel::FillLine(int line, int column, int count, char c)
{
    if (line < 0 || line >= m_lines)
        return NoLine;
    // The part of the run outside the line is dropped: column -2 with count 5 fills columns 0 to
    // 2.
    for (int x = std::max(column, 0); x < m_columns && x < column + count; ++x)
        at(m_layer, line, x) = char(c & 0x7F);
    changed();
    return 0;
}

void DisplayModel::Clear()
{
    m_cells[0].fill(' ');
    m_cells[1].fill(' ');
    SetCursor(0, 0);
}

// Removes the character before the cursor by pulling the rest of its line one cell left. With 8
// columns, ABCDEFGH and the cursor on column 3, the line becomes ABDEFGH plus a blank and the
// cursor stands on column 2. From column 0 it goes to the end of the line above and blanks that
// cell; the two lines are not joined.
void DisplayModel::backspace()
{
    if (m_line == 0 && m_column == 0)
        return;
    CursorLeft();
    QByteArray &layer = m_cells[0];
    const int start = cellIndex(m_line, 0);
    for (int x = m_column; x + 1 < m_columns; ++x)
        layer[start + x] = layer[start + x + 1];
    layer[start + m_columns - 1] = ' ';
    TextModified = true;
    changed();
}

void DisplayModel::TypeChar(char c)
{
    if (ReadOnly)
        return;
    const int saved = m_layer;
    // PutChar writes to the selected layer, so layer 0 is selected while typing and the caller's
    // choice is restored at the end.
    m_layer = 0;
    if (c == '\r' || c == '\n') {
        PressKey(KeyEnter);
    } else if (c == 8) {
        backspace();
    } else {
        const int start = cellIndex(m_line, 0);
        // Insert mode shifts the line from its right end, so that each character is copied before
        // it is overwritten. The last character of the line drops out; nothing moves on to the
        // next line.
        if (m_insert)
            for (int x = m_columns - 1; x > m_column; --x)
                m_cells[0][start + x] = m_cells[0][start + x - 1];
        // Cells hold 7-bit characters: the byte 0xC9 is stored as 0x49, and a control code such as
        // 9 becomes a blank.
        const char stored = char(c & 0x7F);
        PutChar(m_line, m_column, stored < 32 ? ' ' : stored);
        if (!CursorRight() && OnNoRoom)
            OnNoRoom();
        TextModified = true;
    }
    m_layer = saved;
}

void DisplayModel::PressKey(Key key)
{
    if (ReadOnly)
        return;
    switch (key) {
    case KeyEnter: SetCursor(std::min(m_line + 1, m_lines - 1), 0); break;
    case KeyBackspace: backspace(); break;
    case KeyHome: SetCursor(m_line, 0); break;
    case KeyEnd: SetCursor(m_line, m_columns - 1); break;
    case KeyLeft: CursorLeft(); break;
    case KeyRight: CursorRight(); break;
    case KeyUp: SetCursor(m_line - 1, m_column); break;
    case KeyDown: SetCursor(m_line + 1, m_column); break;
    case KeyInsert:
        m_insert = !m_insert;
        if (OnInsertModeChanged)
            OnInsertModeChanged();
        break;
    // Delete is a step right followed by a backspace. In the last column the step wraps to the
    // next line and the backspace returns, which blanks just that last cell.
    case KeyDelete:
        // At the last cell the cursor cannot move on: the character before it goes.
        CursorRight();
        backspace();
        break;
    }
}

void DisplayModel::ClickCell(int line, int column)
{
    if (!ReadOnly)
        SetCursor(line, column);
}

void DisplayModel::SetScreen(TOPScreen *screen)
{
    m_screen = screen;
    // The drag, the last pick and the selection refer to the former screen, so they go before
    // SetCursor looks at them. Typed text not yet saved is lost here; a caller that wants to keep
    // it calls SaveScreenText first.
    m_dragged = nullptr;
    m_lastPicked = nullptr;
    m_selection = {};
    ReadOnly = screen == nullptr;
    const int saved = m_layer;
    m_layer = 0;
    m_cells[0].fill(' ');
    if (screen) {
        // The screen's text is one run of cells with no line separators, so the column count
        // decides where lines break. Excess text is cut, and cells that a short text does not
        // reach keep their blanks.
        const QByteArray text = screen->Text().left(m_lines * m_columns);
        for (qsizetype i = 0; i < text.size(); ++i)
            m_cells[0][i] = text[i] == 0 ? ' ' : char(text[i] & 0x7F);
    }
    m_layer = saved;
    TextModified = false;
    SetCursor(0, 0);
    RedrawFields();
}

bool DisplayModel::SaveScreenText()
{
    if (!m_screen || !TextModified)
        return false;
    m_screen->SetText(m_cells[0]);
    m_screen->SetModified(true);
    TextModified = false;
    return true;
}

void DisplayModel::RedrawFields()
{
    m_cells[1].fill(' ');
    if (m_screen) {
        for (int i = 0; i < m_screen->Count(); ++i) {
            auto *f = dynamic_cast<TOPField *>(m_screen->ItemAt(i));
            if (!f)
                continue;
            QByteArray mask;
            QString sample;
            f->Format(mask, sample);
            // The sample is cut to the field's width; a negative width counts as 0 and draws
            // nothing.
            const QByteArray text = sample.left(std::max(f->Width(), 0)).toLatin1();
            if (f->Line() < 0 || f->Line() >= m_lines)
                continue;
            for (qsizetype k = 0; k < text.size(); ++k) {
                // The sum is taken in 64 bits so that a large column cannot overflow. A sample
                // does not wrap: at column 78 of 80, a four-character one shows its first two.
                const qint64 x = qint64(f->Column()) + k;
                if (x >= 0 && x < m_columns)
                    m_cells[1][cellIndex(f->Line(), int(x))] = char(text[k] & 0x7F);
            }
        }
    }
    cursorMoved();
}

// Where fields overlap, the first one in the screen's order is returned.
TOPField *DisplayModel::FieldAt(int line, int column) const
{
    if (!m_screen)
        return nullptr;
    for (int i = 0; i < m_screen->Count(); ++i)
        if (auto *f = dynamic_cast<TOPField *>(m_screen->ItemAt(i)); f && f->ContainsCell(column, line))
            return f;
    return nullptr;
}

bool DisplayModel::AnyFieldIn(const CellRect &r) const
{
    if (!m_screen || r.isNone())
        return false;
    for (int i = 0; i < m_screen->Count(); ++i)
        if (auto *f = dynamic_cast<TOPField *>(m_screen->ItemAt(i));
            f && f->IntersectsArea(r.left, r.top, r.right, r.bottom))
            return true;
    return false;
}

void DisplayModel::ClearSelection()
{
    m_selection = {};
    RedrawFields();
}

void DisplayModel::SetSelectionAllowed(bool allowed)
{
    SelectionAllowed = allowed;
    if (!allowed)
        ClearSelection();
}

void DisplayModel::MouseDown(int line, int column)
{
    if (ReadOnly)
        return;
    line = std::clamp(line, 0, m_lines - 1);
    column = std::clamp(column, 0, m_columns - 1);
    m_selection = {column, line, column, line};
    m_dragged = FieldAt(line, column);
    if (m_dragged) {
        // The drag rectangle starts as the pressed cell, not the field's area, and follows the
        // field from there.
        m_dragRect = m_selection;
        m_moved = false;
    } else if (SelectionAllowed) {
        m_selecting = true;
    }
    // A pick is reported only when it changes. Pressing the same field again is silent, while
    // pressing an empty cell after a field reports null.
    if (m_dragged != m_lastPicked) {
        m_lastPicked = m_dragged;
        if (OnFieldPicked)
            OnFieldPicked(m_dragged);
    }
    SetCursor(line, column);
}

void DisplayModel::MouseMove(int line, int column)
{
    if (m_selecting) {
        // The selection grows right and down from the pressed cell only; a pointer left of or
        // above that cell leaves the edge where it was.
        if (GrowSideways && column >= m_selection.left)
            m_selection.right = std::min(column, m_columns - 1);
        if (GrowDown && line >= m_selection.top)
            m_selection.bottom = std::min(line, m_lines - 1);
        cursorMoved();
    } else if (m_dragged) {
        TOPField *f = m_dragged;
        // Distances count from the cell the drag last reached, which advances only with an
        // accepted move. With 8 columns, a field with Column() 2 and End() 6 that is grabbed at
        // column 3 moves to column 4 when the pointer reaches 5. A jump to column 7 would need
        // cells up to column 9 and is refused. Columns and lines are tested separately, so a field
        // can slide along a border.
        const int dx = column - m_dragRect.left;
        const int dy = line - m_dragRect.top;
        if (dx != 0 && f->Column() + dx >= 0 && f->End() + dx - 1 < m_columns) {
            f->Set(TOPField::ColumnOffset, f->Column() + dx);
            m_dragRect.left += dx;
            m_dragRect.right += dx;
            // The cursor is moved directly; RedrawFields below does the update that SetCursor
            // would do.
            m_column = std::clamp(m_column + dx, 0, m_columns - 1);
            m_moved = true;
        }
        if (dy != 0 && f->Line() + dy >= 0 && f->LastLine() + dy < m_lines) {
            f->Set(TOPField::LineOffset, f->Line() + dy);
            m_dragRect.top += dy;
            m_dragRect.bottom += dy;
            m_line = std::clamp(m_line + dy, 0, m_lines - 1);
            m_moved = true;
        }
        RedrawFields();
    }
}

void DisplayModel::MouseUp()
{
    m_selecting = false;
    // A move is reported once, on release, even if the field was dragged back to where it began.
    if (m_dragged && m_moved && OnFieldMoved)
        OnFieldMoved(m_dragged);
    m_dragged = nullptr;
    m_moved = false;
    RedrawFields();
}
