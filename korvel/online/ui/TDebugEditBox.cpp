/*
 * Runs one entry at a time in a field laid over a ladder cell. StartEdit opens it, a key or a lost
 * focus ends it, and the text stays in the hidden field for GetValue to read afterwards. Each way
 * out leads to endEntry, which m_editing limits to one message per entry.
 */
#include "korvel/online/ui/TDebugEditBox.h"

#include "platform/MessageEvent.h"

#include <QFocusEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLocale>

TDebugEditBox::TDebugEditBox(QWidget *parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("DebugEditBox"));
    hide();
    setFrame(false);
    setMaxLength(MaxLength);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::yellow);
    pal.setColor(QPalette::Text, Qt::black);
    setPalette(pal);
    // Input is upper case as typed.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            // The caret is put back because setText moves it to the end. setText does not emit
            // textEdited, so this handler does not call itself.
            const int caret = cursorPosition();
            setText(upper);
            setCursorPosition(caret);
        }
    });
}

void TDebugEditBox::StartEdit(QWidget *focusBack, const QRect &rect, const QString &text, const LadderCell &cell)
{
    m_focusBack = focusBack;
    m_cell = cell;
    m_active = true;
    m_cancelled = false;
    m_editing = true;
    setGeometry(rect);
    setText(text.toUpper());
    show();
    raise();
    selectAll();
    setFocus();
}

void TDebugEditBox::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text().toUpper();
    // Typing 'a' is kept as 65; a key without text keeps its Qt key code.
    m_lastKey = !typed.isEmpty() ? typed.at(0).unicode() : event->key();
    switch (event->key()) {
    case Qt::Key_Escape:
        m_cancelled = true;
        event->accept();
        finish();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        finish();
        return;
    default: QLineEdit::keyPressEvent(event);
    }
}

void TDebugEditBox::finish()
{
    if (m_focusBack)
        m_focusBack->setFocus();
    endEntry(); // also when the focus could not move (an inactive window)
}

void TDebugEditBox::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    endEntry();
}

void TDebugEditBox::endEntry()
{
    if (!m_editing)
        return;
    // Cleared before hide, because hiding a focused field brings another focus loss, and finish
    // calls this once more after moving the focus.
    m_editing = false;
    m_active = false;
    hide();
    platform::postMessage(m_notify, MsgEditDone, 0, 0);
}

int TDebugEditBox::GetValue(double &out) const
{
    out = 0;
    if (m_cancelled)
        return Cancelled;
    return ReadEditedNumber(text(), QLocale().decimalPoint(), out);
}
