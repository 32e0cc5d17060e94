/*
 * Shows and edits a grid of text in a fixed-width font, with the text, caret and selection held in
 * m_model. Key and mouse events become calls on the model, after which the widget repaints itself
 * from it. The caret position goes to the top-level window as a posted message, while refused
 * characters and row limits go out as signals. Painting, sizing and mouse hits share one geometry:
 * cells of m_charWidth by m_lineHeight inside a margin of 5 pixels.
 */
#include "korvel/terminal/ui/TDspMemo.h"

#include "platform/MessageEvent.h"
#include "support/CodePageText.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

// The cell size is measured once from this font, so a change of font must also renew m_charWidth
// and m_lineHeight, or the caret and mouse hits drift from the text.
TDspMemo::TDspMemo(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DspMemo"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    m_font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_font.setBold(true);
    m_font.setPixelSize(20);
    const QFontMetrics fm(m_font);
    m_charWidth = fm.horizontalAdvance(QLatin1Char('A'));
    m_lineHeight = fm.height();
    setCursor(Qt::IBeamCursor);
}

void TDspMemo::SetDisplaySize(int rows, int columns)
{
    m_model.SetSize(rows, columns);
    // Must follow SetSize, because sizeHint reads the rows and columns from the model.
    setFixedSize(sizeHint());
    update();
}

// The 10 extra pixels are the 5-pixel margin on both sides. With cells of 12 by 24, 4 rows of 20
// columns give 250 by 106.
QSize TDspMemo::sizeHint() const
{
    return QSize(m_model.Columns() * m_charWidth + 10, m_model.Rows() * m_lineHeight + 10);
}

void TDspMemo::SetColours(QColor back, QColor text)
{
    m_back = back;
    m_text = text;
    update();
}

void TDspMemo::PostCaret()
{
    if (QWidget *w = window())
        platform::postMessage(w, MsgCaret, m_model.Caret().column, m_model.Caret().line);
}

void TDspMemo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_back);
    p.setPen(m_text.darker(110));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setFont(m_font);
    const QFontMetrics fm(m_font);
    const DspMemoModel::Pos s = m_model.SelectionStart(), e = m_model.SelectionEnd();
    for (int row = 0; row < m_model.Lines().size(); ++row) {
        const QString text = m_model.Row(row);
        const int y = 5 + row * m_lineHeight;
        // The selection of this row, inverted.
        if (m_model.HasSelection() && row >= s.line && row <= e.line) {
            const int from = row == s.line ? s.column : 0;
            // A row whose selection runs on to the next is marked one cell past its text, which
            // stands for the line end. With "ABC" selected from column 1 onwards, the bar covers
            // columns 1 to 3.
            const int to = row == e.line ? e.column : int(text.size()) + 1;
            p.fillRect(QRect(5 + from * m_charWidth, y, (to - from) * m_charWidth, m_lineHeight), m_text);
        }
        for (int c = 0; c < text.size(); ++c) {
            // The selection includes its start and excludes its end; its characters take the
            // background colour to stay readable on the bar.
            const bool selected = m_model.HasSelection() && DspMemoModel::Pos{row, c} < e && !(DspMemoModel::Pos{row, c} < s);
            p.setPen(selected ? m_back : m_text);
            p.drawText(QRect(5 + c * m_charWidth, y, m_charWidth, m_lineHeight), Qt::AlignCenter, QString(text[c]));
        }
    }
    if (hasFocus() && !m_model.TagMode()) {
        const DspMemoModel::Pos c = m_model.Caret();
        const QRect caret(5 + c.column * m_charWidth, 5 + c.line * m_lineHeight, m_model.InsertMode() ? 2 : m_charWidth,
                          m_lineHeight);
        if (m_model.InsertMode())
            p.fillRect(caret, m_text);
        else
            p.fillRect(caret.adjusted(0, m_lineHeight - 3, 0, 0), m_text);
    }
    Q_UNUSED(fm);
}

void TDspMemo::keyPressEvent(QKeyEvent *event)
{
    using K = DspMemoModel;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // Clipboard and window shortcuts pass to the window's actions.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    bool handled = true;
    switch (event->key()) {
    case Qt::Key_Left: m_model.KeyPress(K::Left, {}, shift); break;
    case Qt::Key_Right: m_model.KeyPress(K::Right, {}, shift); break;
    case Qt::Key_Up: m_model.KeyPress(K::Up, {}, shift); break;
    case Qt::Key_Down: m_model.KeyPress(K::Down, {}, shift); break;
    case Qt::Key_Home: m_model.KeyPress(K::Home, {}, shift); break;
    case Qt::Key_End: m_model.KeyPress(K::End, {}, shift); break;
    case Qt::Key_Backspace: m_model.KeyPress(K::Backspace); break;
    case Qt::Key_Delete:
        if (shift)
            handled = false; // Shift+Del belongs to the list panel's action
        else
            m_model.KeyPress(K::Delete);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter: m_model.KeyPress(K::Enter); break;
    case Qt::Key_Escape: m_model.KeyPress(K::Escape); break;
    case Qt::Key_Insert:
        if (shift) {
            handled = false;
        } else if (m_model.KeyPress(K::Insert)) {
            platform::postMessage(window(), MsgMode);
        }
        break;
    default: {
        const QString text = event->text();
        // Half of a surrogate pair does not count as printable, so it is let through explicitly; a
        // character outside the basic plane then reaches the check for refused characters instead
        // of passing as an unhandled key.
        if (text.isEmpty() || (!text[0].isPrint() && !text[0].isHighSurrogate())) {
            handled = false;
        } else if (const QString refused = CodePageText::Unstorable(text); !refused.isEmpty() && !m_model.TagMode()) {
            // The stored line would hold "?" in its place.
            event->accept();
            // Returns before the model is touched, so text and caret stay as they were and no
            // caret message is due.
            emit CharactersRefused(refused);
            return;
        } else {
            m_model.KeyPress(K::Character, text[0]);
        }
    }
    }
    if (!handled) {
        // The base class ignores the key, which lets it travel on to the parent widgets.
        QWidget::keyPressEvent(event);
        return;
    }
    // The note is read after the key has been applied, so receivers of the signal already find the
    // changed text in the model.
    if (m_model.LastNote() != DspMemoModel::Note::None)
        emit RowLimitMet(int(m_model.LastNote()), m_model.Dropped());
    event->accept();
    update();
    PostCaret();
}

// Adding half a cell rounds to the nearest gap between characters: with cells 12 wide, x = 22
// gives column 1 and x = 23 column 2. The result is not limited to the grid, so SetCaret can be
// handed positions outside it during a drag. The lower bound of 1 keeps the divisions from
// dividing by zero.
DspMemoModel::Pos TDspMemo::posAt(const QPoint &p) const
{
    return {(p.y() - 5) / std::max(1, m_lineHeight), (p.x() - 5 + m_charWidth / 2) / std::max(1, m_charWidth)};
}

void TDspMemo::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Shift extends the selection to the click, as a drag does by passing true.
        m_model.SetCaret(posAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
        update();
        PostCaret();
    }
    QWidget::mousePressEvent(event);
}

void TDspMemo::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton) {
        m_model.SetCaret(posAt(event->position().toPoint()), true);
        // Only repaints; the window hears of the new caret when the button is released, not at
        // each step of the drag.
        update();
    }
}

void TDspMemo::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        PostCaret();
    QWidget::mouseReleaseEvent(event);
}
