/*
 * Implements the edit box, drop-down list and button that a property grid lays over its rows. The
 * grid sets a value, which shows the edit box, and connects the callbacks; the keys then move
 * between rows through the OnNextRow and OnPreviousRow hooks. In the edit box, a changed text has
 * to pass CommitEdit before the row is left by key. LastAccepted is the text that Escape and a
 * refused commit bring back.
 */
#include "support/ui/PropInPlaceEditors.h"

#include "support/TPropEditorField.h"
#include "support/Texts.h"

#include <QKeyEvent>
#include <QLocale>

#include <cmath>

namespace {

// Gives the key to the callback first; true when the callback consumed it.
bool offerKey(const PropKeyCallback &cb, QKeyEvent *event)
{
    if (!cb)
        return false;
    // The callback gets a copy of the key and consumes it by setting it to 0. Changing it to
    // another key has no effect, since the event keeps its own code.
    int key = event->key();
    cb(key, event->modifiers());
    return key == 0;
}

bool isAltF1(QKeyEvent *e)
{
    return e->key() == Qt::Key_F1 && (e->modifiers() & Qt::AltModifier);
}

// Runs a navigation hook when one is set.
void run(const std::function<void()> &hook)
{
    if (hook)
        hook();
}

// Alt+F1 asks for help: true when the key was that.
bool offerHelp(const std::function<void()> &onHelp, QKeyEvent *event)
{
    if (!isAltF1(event))
        return false;
    run(onHelp);
    return true;
}

} // namespace

TPropInPlaceEdit::TPropInPlaceEdit(QWidget *parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("PropInPlaceEdit"));
    setFrame(false);
    hide();
}

// Every setter ends here, so the text it shows becomes the one to fall back on and counts as
// unmodified.
void TPropInPlaceEdit::shown(const QString &text)
{
    setText(text);
    LastAccepted = text;
    setModified(false);
    show();
}

void TPropInPlaceEdit::SetIntegerValue(int value)
{
    Mode = PropEditMode::Integer;
    setEchoMode(Normal);
    IntValue = value;
    shown(QString::number(value));
}

void TPropInPlaceEdit::SetHexValue(int value)
{
    Mode = PropEditMode::Hex;
    setEchoMode(Normal);
    IntValue = value;
    shown(PropHexText(value));
}

void TPropInPlaceEdit::SetRealValue(double value)
{
    Mode = PropEditMode::Real;
    setEchoMode(Normal);
    RealValue = value;
    shown(PropRealText(value));
}

void TPropInPlaceEdit::SetTextValue(const QString &text)
{
    Mode = PropEditMode::Text;
    setEchoMode(Normal);
    shown(text);
}

void TPropInPlaceEdit::SetPasswordValue(const QString &text)
{
    // SetTextValue sets text mode and normal echo, so the password settings have to follow it.
    SetTextValue(text);
    Mode = PropEditMode::Password;
    setEchoMode(Password);
}

bool TPropInPlaceEdit::CommitEdit()
{
    bool accept = false;
    const QString t = text().trimmed();
    if (Mode == PropEditMode::Text || Mode == PropEditMode::Password) {
        accept = true;
    } else if (!t.isEmpty()) {
        bool ok = false;
        if (Mode == PropEditMode::Integer) {
            const int v = t.toInt(&ok, 10);
            // toInt already fails outside the 32-bit range; the largest int is refused on top of
            // that.
            if (ok && v != 2147483647) {
                IntValue = v;
                accept = true;
            }
        } else if (Mode == PropEditMode::Hex) {
            // Read as unsigned so that all 32 bits can be entered: "FFFFFFFF" is stored as -1,
            // while "7FFFFFFF" is refused.
            const uint v = t.toUInt(&ok, 16);
            if (ok && v != 0x7FFFFFFFu) {
                IntValue = int(v);
                accept = true;
            }
        } else if (Mode == PropEditMode::Real) {
            // The C locale keeps the point as decimal separator whatever the system's language;
            // infinities and NaN are refused.
            const double v = QLocale::c().toDouble(t, &ok);
            if (ok && std::isfinite(v)) {
                RealValue = v;
                accept = true;
            } else {
                clear();
            }
        }
    }
    // Keeps a failed conversion apart from a refusal by OnCommit: only the first calls OnRefused.
    const bool converted = accept;
    if (accept && OnCommit) {
        // The callback has to set accept to true itself, or the edit is refused. IntValue or
        // RealValue already holds the new number at this point.
        accept = false;
        OnCommit(accept);
    }
    if (!converted && Mode != PropEditMode::Text && Mode != PropEditMode::Password && OnRefused)
        OnRefused(text());
    if (accept)
        LastAccepted = text();
    else
        setText(LastAccepted);
    // Without this, an accepted text would still count as modified and be committed again when the
    // focus leaves.
    setModified(false);
    return accept;
}

void TPropInPlaceEdit::keyPressEvent(QKeyEvent *event)
{
    if (offerKey(OnKey, event))
        return;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // An unmodified text moves on without a commit; a refused one keeps the user in the row.
        if ((!isModified() || CommitEdit()) && OnNextRow)
            OnNextRow();
        return;
    case Qt::Key_Escape:
        setText(LastAccepted);
        setModified(false);
        selectAll();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (!isModified() || CommitEdit()) {
            if (event->key() == Qt::Key_Up && OnPreviousRow)
                OnPreviousRow();
            else if (event->key() == Qt::Key_Down && OnNextRow)
                OnNextRow();
        }
        return;
    default:
        break;
    }
    if (offerHelp(OnHelp, event))
        return;
    QLineEdit::keyPressEvent(event);
}

void TPropInPlaceEdit::focusOutEvent(QFocusEvent *event)
{
    // Leaving by mouse or Tab commits a pending edit too.
    if (isVisible() && isModified())
        CommitEdit();
    QLineEdit::focusOutEvent(event);
}

TPropInPlaceCBox::TPropInPlaceCBox(QWidget *parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("PropInPlaceCBox"));
    hide();
}

void TPropInPlaceCBox::ShowWithIndex(int index)
{
    // An index past the end selects nothing: with 3 entries, 3 becomes -1.
    setCurrentIndex(index < count() ? index : -1);
    show();
    // After show() the list is still not visible if its parent is hidden, and then it does not
    // take the focus.
    if (isVisible() && isEnabled())
        setFocus();
}

int TPropInPlaceCBox::HideAndGetIndex()
{
    hide();
    return currentIndex();
}

void TPropInPlaceCBox::keyPressEvent(QKeyEvent *event)
{
    if (offerKey(OnKey, event))
        return;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // Up and Down change the row, not the choice as in a plain combo box; Left and Right open the
    // list instead.
    case Qt::Key_Down:
        run(OnNextRow);
        return;
    case Qt::Key_Up:
        run(OnPreviousRow);
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        showPopup();
        return;
    default:
        break;
    }
    if (offerHelp(OnHelp, event))
        return;
    QComboBox::keyPressEvent(event);
}

TPropInPlaceButton::TPropInPlaceButton(QWidget *parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("PropInPlaceButton"));
    setText(LoadText(15490));
    setFixedWidth(30);
    hide();
}

void TPropInPlaceButton::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        run(OnPreviousRow);
        return;
    case Qt::Key_Down:
        run(OnNextRow);
        return;
    // Here F1 asks for help with or without Alt, unlike in the other two editors.
    case Qt::Key_F1:
        run(OnHelp);
        return;
    default:
        QToolButton::keyPressEvent(event);
    }
}
