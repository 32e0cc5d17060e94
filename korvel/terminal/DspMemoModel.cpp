/*
 * Edits the lines of a small text display, with a caret and an anchor that enclose the selection.
 * KeyPress changes single lines in place and enforces the display's rows and columns, while
 * selections and inserted text go through one joined string and character offsets. Both ways
 * depend on m_lines holding at least one line, so emptying the text leaves one empty line.
 * TakeSnapshot stores the lines that the Escape key brings back.
 */
#include "korvel/terminal/DspMemoModel.h"

#include <algorithm>

// Lines already held are not cut to the new size. With 0 columns KeyPress refuses every character.
void DspMemoModel::SetSize(int rows, int columns)
{
    m_rows = std::max(1, rows);
    m_columns = std::max(0, columns);
}

void DspMemoModel::SetLines(const QStringList &lines)
{
    m_lines = lines.isEmpty() ? QStringList{QString()} : lines;
    m_caret = m_anchor = Pos{};
    m_modified = false;
}

// Leaves the modified flag as it is, whereas SetLines resets it.
void DspMemoModel::Clear()
{
    m_lines = QStringList{QString()};
    m_caret = m_anchor = Pos{};
}

QString DspMemoModel::Row(int row) const
{
    return row >= 0 && row < m_lines.size() ? m_lines[row] : QString();
}

void DspMemoModel::TakeSnapshot()
{
    m_snapshot = m_lines;
}

// The line is limited first because the column's limit depends on it: going down from column 5 to
// a line of 2 characters lands on column 2.
DspMemoModel::Pos DspMemoModel::clamp(Pos p) const
{
    p.line = std::clamp(p.line, 0, int(m_lines.size()) - 1);
    p.column = std::clamp(p.column, 0, int(m_lines[p.line].size()));
    return p;
}

void DspMemoModel::SetCaret(Pos p, bool keepAnchor)
{
    m_caret = clamp(p);
    if (!keepAnchor)
        m_anchor = m_caret;
}

int DspMemoModel::offsetOf(Pos p) const
{
    int offset = 0;
    for (int i = 0; i < p.line; ++i)
        offset += int(m_lines[i].size()) + 1;
    return offset + p.column;
}

DspMemoModel::Pos DspMemoModel::posOf(int offset) const
{
    Pos p;
    for (p.line = 0; p.line < m_lines.size(); ++p.line) {
        const int len = int(m_lines[p.line].size());
        if (offset <= len || p.line == m_lines.size() - 1) {
            p.column = std::clamp(offset, 0, len);
            return p;
        }
        offset -= len + 1;
    }
    return clamp(p);
}

void DspMemoModel::setJoined(const QString &text)
{
    // Splitting an empty text still gives one empty line, which clamp() needs.
    m_lines = text.split(QLatin1Char('\n'));
}

QString DspMemoModel::SelectedText() const
{
    const int a = offsetOf(SelectionStart()), b = offsetOf(SelectionEnd());
    return joined().mid(a, b - a);
}

int DspMemoModel::SelectionLength() const
{
    if (!HasSelection())
        return 0;
    const Pos s = SelectionStart(), e = SelectionEnd();
    if (s.line == e.line)
        return e.column - s.column;
    return m_caret == e ? e.column : int(m_lines[s.line].size()) - s.column;
}

void DspMemoModel::SelectAll()
{
    m_anchor = Pos{};
    m_caret = Pos{int(m_lines.size()) - 1, int(m_lines.last().size())};
}

void DspMemoModel::RemoveSelection()
{
    if (!HasSelection())
        return;
    const int a = offsetOf(SelectionStart()), b = offsetOf(SelectionEnd());
    QString text = joined();
    text.remove(a, b - a);
    setJoined(text);
    // The offset was taken from the old lines, but it must be turned back into a position after
    // the new ones are set.
    m_caret = m_anchor = posOf(a);
    m_modified = true;
}

void DspMemoModel::InsertText(const QString &text)
{
    RemoveSelection();
    const int at = offsetOf(m_caret);
    QString all = joined();
    QString clean = text;
    // Without its carriage returns a "\r\n" makes one line break, and the caret moves by the
    // cleaned length.
    clean.remove(QLatin1Char('\r'));
    all.insert(at, clean);
    setJoined(all);
    m_caret = m_anchor = posOf(at + int(clean.size()));
    m_modified = true;
}

// True means the key was dealt with, even if nothing moved; false means it was refused or, in tag
// mode, ignored. The note and the dropped text describe the latest key only.
bool DspMemoModel::KeyPress(Key key, QChar ch, bool shift)
{
    m_note = Note::None;
    m_dropped.clear();
    if (m_tagMode)
        return false;
    const bool lastRow = m_caret.line >= m_lines.size() - 1;
    switch (key) {
    case Insert:
        m_insert = !m_insert;
        return true;
    case Escape: {
        const Pos keep = m_caret;
        m_lines = m_snapshot.isEmpty() ? QStringList{QString()} : m_snapshot;
        // The restored lines may be fewer or shorter, so the old caret is clamped to them; the
        // selection is dropped.
        SetCaret(keep);
        m_modified = false;
        return true;
    }
    case Left:
        if (m_caret.column > 0)
            SetCaret({m_caret.line, m_caret.column - 1}, shift);
        else if (m_caret.line > 0)
            SetCaret({m_caret.line - 1, int(m_lines[m_caret.line - 1].size())}, shift);
        return true;
    case Right:
        if (lastRow && m_caret.column >= m_lines[m_caret.line].size())
            return false;
        if (m_caret.column < m_lines[m_caret.line].size())
            SetCaret({m_caret.line, m_caret.column + 1}, shift);
        else
            SetCaret({m_caret.line + 1, 0}, shift);
        return true;
    case Up:
        if (m_caret.line > 0)
            SetCaret({m_caret.line - 1, m_caret.column}, shift);
        return true;
    case Down:
        if (lastRow)
            return false;
        SetCaret({m_caret.line + 1, m_caret.column}, shift);
        return true;
    case Home:
        SetCaret({m_caret.line, 0}, shift);
        return true;
    case End:
        SetCaret({m_caret.line, int(m_lines[m_caret.line].size())}, shift);
        return true;
    case Backspace:
        if (HasSelection()) {
            RemoveSelection();
        } else if (m_caret.column > 0) {
            m_lines[m_caret.line].remove(m_caret.column - 1, 1);
            SetCaret({m_caret.line, m_caret.column - 1});
            m_modified = true;
        } else if (m_caret.line > 0) {
            // Joined, the line would pass the display's width and its end go out of sight.
            if (m_lines[m_caret.line - 1].size() + m_lines[m_caret.line].size() > m_columns) {
                m_note = Note::JoinRefused;
                return false;
            }
            // Taken before the join, since the caret belongs at the seam: "AB" and "CD" leave it
            // at column 2.
            const int column = int(m_lines[m_caret.line - 1].size());
            m_lines[m_caret.line - 1] += m_lines.takeAt(m_caret.line);
            SetCaret({m_caret.line - 1, column});
            m_modified = true;
        }
        return true;
    case Delete:
        if (HasSelection()) {
            RemoveSelection();
        } else if (m_caret.column < m_lines[m_caret.line].size()) {
            m_lines[m_caret.line].remove(m_caret.column, 1);
            m_modified = true;
        } else if (!lastRow) {
            // A joined length equal to the width is accepted: with 16 columns 10 + 6 joins, 10 + 7
            // is refused.
            if (m_lines[m_caret.line].size() + m_lines[m_caret.line + 1].size() > m_columns) {
                m_note = Note::JoinRefused;
                return false;
            }
            m_lines[m_caret.line] += m_lines.takeAt(m_caret.line + 1);
            m_modified = true;
        }
        return true;
    case Enter:
        // A new line only while the display has a row for it.
        if (m_lines.size() >= m_rows || m_caret.line >= m_rows - 1)
            return false;
        RemoveSelection();
        // The tail is copied to the new line before the old one is cut at the caret; the other
        // order would lose it.
        m_lines.insert(m_caret.line + 1, m_lines[m_caret.line].mid(m_caret.column));
        m_lines[m_caret.line].truncate(m_caret.column);
        SetCaret({m_caret.line + 1, 0});
        m_modified = true;
        return true;
    case Character: {
        if (m_caret.column >= m_columns || ch.isNull())
            return false;
        RemoveSelection();
        // The reference is taken after RemoveSelection, which may replace the whole list.
        QString &row = m_lines[m_caret.line];
        if (!m_insert) {
            if (m_caret.column < row.size())
                row.remove(m_caret.column, 1);
        } else if (row.size() >= m_columns) {
            // The row never grows past the display: its last character goes.
            m_dropped = row.mid(m_columns - 1);
            // Leaves m_columns - 1 characters to make room for the new one: a full row of 16 loses
            // 1, a row of 18 loses 3. Dropped blanks raise no note.
            row.remove(m_columns - 1, row.size() - m_columns + 1);
            if (!m_dropped.trimmed().isEmpty())
                m_note = Note::LastDropped;
        }
        row.insert(m_caret.column, ch);
        SetCaret({m_caret.line, m_caret.column + 1});
        m_modified = true;
        return true;
    }
    }
    return false;
}
