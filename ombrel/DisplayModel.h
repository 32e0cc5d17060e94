#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class TOPField;
class TOPScreen;

// A cell rectangle of the display (inclusive); -1 in all four is none.
struct CellRect {
    int left = -1, top = -1, right = -1, bottom = -1;
    bool isNone() const { return left < 0; }
    bool operator==(const CellRect &o) const = default;
    // Packs the four values (each 0..65535) into one message word and back.
    qint64 pack() const;
    static CellRect unpack(qint64 word);
};

// The character display editor without a screen: a grid of lines x columns in two
// layers (0 the screen text, 1 the fields' samples), a cursor, typing and the screen's
// fields with selection, picking and dragging. The display window draws it.
class DisplayModel
{
public:
    static constexpr int MaxLines = 16, MaxColumns = 80;
    static constexpr int NoLine = 40280;
    enum Key { KeyEnter, KeyBackspace, KeyHome, KeyEnd, KeyLeft, KeyRight, KeyUp, KeyDown, KeyInsert, KeyDelete };

    DisplayModel();

    // Sizes are clamped to 1..16 lines and 1..80 columns; both layers become blanks.
    void SetLines(int lines);
    void SetColumns(int columns);
    int Lines() const { return m_lines; }
    int Columns() const { return m_columns; }

    // 0, or -1 for a layer other than 0 and 1.
    int SelectLayer(int layer);
    int Layer() const { return m_layer; }
    // The 7-bit character of a cell of a layer (a blank outside the grid).
    char Cell(int layer, int line, int column) const;

    void SetCursor(int line, int column);
    int CursorLine() const { return m_line; }
    int CursorColumn() const { return m_column; }
    bool CursorLeft();
    bool CursorRight();

    void PutChar(int line, int column, char c);
    void WriteText(int line, int column, const QByteArray &text);
    void WriteN(const QByteArray &text);
    QByteArray ReadN(int n);
    void Fill(char c);
    int FillLine(int line, int column, int count, char c);
    void Clear();

    // Editing of layer 0 (nothing while read-only).
    void TypeChar(char c);
    void PressKey(Key key);
    void ClickCell(int line, int column);
    bool InsertMode() const { return m_insert; }
    bool ReadOnly = false;
    bool TextModified = false;

    // The screen and its fields.
    void SetScreen(TOPScreen *screen);
    TOPScreen *Screen() const { return m_screen; }
    // Writes the layer-0 text into the screen when it was modified; true when saved.
    bool SaveScreenText();
    void RedrawFields();
    TOPField *FieldAt(int line, int column) const;
    TOPField *FieldUnderCursor() const { return FieldAt(m_line, m_column); }
    bool AnyFieldIn(const CellRect &r) const;

    // Selection, picking and dragging.
    bool SelectionAllowed = false;
    bool GrowSideways = true;
    bool GrowDown = false;
    const CellRect &Selection() const { return m_selection; }
    void ClearSelection();
    void SetSelectionAllowed(bool allowed);
    void MouseDown(int line, int column);
    void MouseMove(int line, int column);
    void MouseUp();
    TOPField *DraggedField() const { return m_dragged; }
    bool CanCreate() const { return m_canCreate; }
    bool CanDelete() const { return m_canDelete; }

    std::function<void(TOPField *)> OnFieldPicked;
    std::function<void(TOPField *)> OnFieldMoved;
    std::function<void()> OnInsertModeChanged;
    // A character typed at the display's last cell: the cursor cannot move on, and the
    // next one takes the same cell.
    std::function<void()> OnNoRoom;
    std::function<void()> OnChanged; // anything to repaint

private:
    void rebuild();
    char &at(int layer, int line, int column);
    void cursorMoved();
    void changed();
    void backspace();
    int cellIndex(int line, int column) const { return line * m_columns + column; }

    int m_lines = 1, m_columns = 8;
    int m_layer = 0;
    int m_line = 0, m_column = 0;
    bool m_insert = false;
    QByteArray m_cells[2];
    TOPScreen *m_screen = nullptr;
    CellRect m_selection;
    bool m_selecting = false;
    TOPField *m_dragged = nullptr;
    CellRect m_dragRect;
    bool m_moved = false;
    TOPField *m_lastPicked = nullptr;
    bool m_canCreate = false;
    bool m_canDelete = false;
};
