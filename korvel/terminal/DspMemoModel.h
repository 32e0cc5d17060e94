#pragma once

#include <QString>
#include <QStringList>

// The text and editing rules of the emulated terminal display: a few rows of a fixed
// number of columns, overwrite or insert mode, a snapshot that Escape returns to and a
// tag mode in which nothing can be typed. The display window draws it and feeds it the
// keys; clipboard text passes without the rules (storing cuts it to the display).
class DspMemoModel
{
public:
    enum Key { Left, Right, Up, Down, Home, End, Backspace, Delete, Enter, Escape, Insert, Character };

    struct Pos {
        int line = 0;
        int column = 0;
        bool operator==(const Pos &o) const { return line == o.line && column == o.column; }
        bool operator<(const Pos &o) const { return line < o.line || (line == o.line && column < o.column); }
    };

    void SetSize(int rows, int columns);
    int Rows() const { return m_rows; }
    int Columns() const { return m_columns; }

    // Replaces the text (a line per row), caret at the start, unmodified.
    void SetLines(const QStringList &lines);
    // Empties the text only.
    void Clear();
    const QStringList &Lines() const { return m_lines; }
    // Row `row` of the display ("" for a row the text does not have).
    QString Row(int row) const;

    void TakeSnapshot();
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }

    bool InsertMode() const { return m_insert; }
    bool TagMode() const { return m_tagMode; }
    void SetTagMode(bool on) { m_tagMode = on; }

    Pos Caret() const { return m_caret; }
    void SetCaret(Pos p, bool keepAnchor = false);
    bool HasSelection() const { return !(m_anchor == m_caret); }
    Pos SelectionStart() const { return m_anchor < m_caret ? m_anchor : m_caret; }
    Pos SelectionEnd() const { return m_anchor < m_caret ? m_caret : m_anchor; }
    QString SelectedText() const;
    // Characters selected on the caret's row (a selection over rows counts to the row's end).
    int SelectionLength() const;
    void SelectAll();

    // Applies the rules to one key; `shift` extends the selection with movement keys.
    // True when the key changed the text, the caret or the mode.
    bool KeyPress(Key key, QChar ch = QChar(), bool shift = false);

    // What the last key could not do whole, for the window to say: a join of two lines
    // refused because they do not fit in one row together, or the last character of a
    // full row pushed out by a character inserted (`Dropped()` holds what went).
    enum class Note { None, JoinRefused, LastDropped };
    Note LastNote() const { return m_note; }
    QString Dropped() const { return m_dropped; }

    // Clipboard operations (no rules): replaces the selection with `text`.
    void InsertText(const QString &text);
    void RemoveSelection();

private:
    int offsetOf(Pos p) const;
    Pos posOf(int offset) const;
    QString joined() const { return m_lines.join(QLatin1Char('\n')); }
    void setJoined(const QString &text);
    Pos clamp(Pos p) const;

    int m_rows = 1;
    int m_columns = 16;
    QStringList m_lines{QString()};
    QStringList m_snapshot{QString()};
    Pos m_caret;
    Pos m_anchor;
    bool m_insert = false;
    bool m_tagMode = false;
    bool m_modified = false;
    Note m_note = Note::None;
    QString m_dropped;
};
