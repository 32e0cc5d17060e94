/*
 * Runs the in-place entry of an operand. Open loads a cell into the state object, and each key
 * goes to that state, whose text, caret and selection are then copied back to the widget. When the
 * entry ends, Exit posts a message to the owner, hides the field and closes the state. The owner
 * answers later with Apply, which works on the remembered cell, and may call Resume to show the
 * field again. The cell must therefore stay valid after the field has been hidden.
 */
#include "korvel/ladder/ui/TLadderEditBox.h"

#include "korvel/project/LinkedIoLimits.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/project/TCtrlAccess.h"
#include "korvel/project/TPlcDb.h"
#include "support/Texts.h"
#include "korvel/ladder/TBaseLadElement.h"
#include "korvel/ladder/TLdProgAcs.h"
#include "korvel/ladder/ui/OperandDescParams.h"
#include "korvel/ladder/ui/TFmOpDesc.h"
#include "korvel/ladder/ui/ViewerMessages.h"
#include "platform/MessageEvent.h"

#include <QFontDatabase>
#include <QKeyEvent>

#include <algorithm>

namespace {

constexpr int NoTerminalChosen = 65407;
constexpr int NoTerminalOfController = 65408;

// The callbacks keep the raw pointers given here, so those objects must outlive the edit box.
// Channel limits are looked up at each call, but the screen count, the text count and the
// missing-terminal reason are read once, at construction.
LadderEditBoxState::Services services(QWidget *self, const TCtrlAccess *hw, TOperandDescription *d, TLdProgAcs *program,
                                      const ProjectEnv *env)
{
    LadderEditBoxState::Services s;
    s.descriptions = d;
    // The configuration's channels, and no more than the linked controller takes when the
    // compiler has read what it takes: the range offered is the one the compile accepts.
    const auto linkedLimit = [env](int type) { return env ? LinkedIoLimit(env->Generation, env->Station, type) : -1; };
    s.lastChannelIndex = [hw, linkedLimit](int kind) {
        const int last = hw ? hw->LastChannelIndex(kind) : -1;
        int type = 0;
        // Turns the channel kind back into its operand type by trying the four types; type stays 0
        // when none matches.
        for (int t : {8, 16, 32, 64})
            if (TBaseLadElement::ChannelTypeOfOperand(t) == kind)
                type = t;
        const int limit = linkedLimit(type);
        // The limit is a count and the result a last index: last 31 with limit 16 gives 15, and
        // limit 0 gives -1, no channel at all.
        return limit >= 0 ? std::min(last, limit - 1) : last;
    };
    s.ioPresent = [hw, linkedLimit](int type, int n) {
        const int limit = linkedLimit(type);
        return hw && hw->IsIoOperandPresent(type, n) && (limit < 0 || n < limit);
    };
    s.screenCount = hw ? hw->HmiScreenCount() : 0;
    if (s.screenCount <= 0) {
        // The messages are the project's terminal block's: a controller whose terminal is
        // chosen in the project is told where; one with a panel of its own has none.
        const TControllerSpec *spec =
            env && env->PlcDb && hw ? env->PlcDb->FindControllerByModel(hw->ControllerModel()) : nullptr;
        if (spec && (spec->IntegratedMmi != -1 || env->Generation == 4))
            s.noTerminalReason = LoadText(NoTerminalOfController).arg(spec->Name);
        else
            s.noTerminalReason = LoadText(NoTerminalChosen);
    }
    s.xCount = hw ? hw->TextCount() : 0;
    // Returns 1 when the dialog is accepted and 2 otherwise. The chosen type and number are filled
    // in both cases, so the caller must look at the result first.
    s.pick = [self, hw, d, program](int type, int number, int allowed, int &chosenType, int &chosenNumber) {
        OperandDescParams params;
        params.Program = program;
        params.Descriptions = d;
        params.OperandType = type;
        params.AllowedTypes = allowed;
        int index = 0;
        // An unknown type falls back to slot 0, which keeps the write into Numbers within its
        // bounds.
        if (TBaseLadElement::OperandTypeIndex(type, index) != 0 || index >= LadderTables::OperandTypeCount)
            index = 0;
        params.Numbers[size_t(index)] = number;
        params.Columns.fill(1);
        TFmOpDesc dialog(self->window(), params, hw, nullptr);
        const int result = dialog.exec() == QDialog::Accepted ? 1 : 2;
        chosenType = params.OperandType;
        int chosenIndex = 0;
        TBaseLadElement::OperandTypeIndex(chosenType, chosenIndex);
        chosenNumber = chosenIndex < LadderTables::OperandTypeCount ? params.Numbers[size_t(chosenIndex)] : 0;
        return result;
    };
    return s;
}

} // namespace

TLadderEditBox::TLadderEditBox(QWidget *parent, QObject *owner, const TCtrlAccess *hardware,
                               TOperandDescription *descriptions, TLdProgAcs *program, const ProjectEnv *env)
    : QLineEdit(parent), m_state(services(this, hardware, descriptions, program, env)), m_owner(owner)
{
    setObjectName(QStringLiteral("EditBox"));
    hide();
    setFrame(false);
    setMaxLength(LadderEditBoxState::MaxLength);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::yellow);
    pal.setColor(QPalette::Text, Qt::black);
    setPalette(pal);
}

int TLadderEditBox::Open(QWidget *focusBack, LadderCell *cell, const QRect &rect)
{
    // The status is 0 here too, and the cell and focus widget of the previous entry stay
    // remembered.
    if (!cell || !m_state.Open(*cell))
        return 0;
    m_cell = cell;
    m_focusBack = focusBack;
    setGeometry(rect.adjusted(0, 0, 0, 2));
    showState();
    show();
    raise();
    setFocus();
    return 0;
}

void TLadderEditBox::showState()
{
    // setText clears the selection and moves the cursor to the end, so both have to be set after
    // it.
    setText(m_state.Text());
    if (m_state.SelectionLength() > 0)
        setSelection(m_state.SelectionStart(), m_state.SelectionLength());
    else
        setCursorPosition(m_state.Caret());
}

bool TLadderEditBox::event(QEvent *event)
{
    // Tab ends the entry like a click elsewhere instead of moving between widgets.
    if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        // QWidget::event would use Tab to change the focus before keyPressEvent saw it, so it is
        // passed on here, where it counts as Enter.
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return QLineEdit::event(event);
}

void TLadderEditBox::keyPressEvent(QKeyEvent *event)
{
    using Key = LadderEditBoxState::Key;
    // An accepted key does not go on to the parent, so the viewer does not act on it as well.
    event->accept();
    // Ctrl switches between operand and tag when it is released without another key
    // (Ctrl+A is a selection, not a switch).
    if (event->key() == Qt::Key_Control) {
        // Auto-repeat keeps the flag as it was. If Ctrl goes on repeating after Ctrl+A, the flag
        // stays false and the release does not switch.
        m_ctrlAlone = !event->isAutoRepeat() || m_ctrlAlone;
        return;
    }
    m_ctrlAlone = false;
    Key key = Key::Other;
    if (event->matches(QKeySequence::SelectAll))
        key = Key::SelectAll;
    else switch (event->key()) {
    case Qt::Key_Backspace: key = Key::Backspace; break;
    case Qt::Key_Delete: key = Key::Delete; break;
    case Qt::Key_Escape: key = Key::Esc; break;
    case Qt::Key_Space: key = Key::Space; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab: key = Key::Enter; break;
    case Qt::Key_Home: key = Key::Home; break;
    case Qt::Key_PageUp: key = Key::PageUp; break;
    case Qt::Key_PageDown: key = Key::PageDown; break;
    case Qt::Key_End: key = Key::End; break;
    case Qt::Key_Left: key = Key::Left; break;
    case Qt::Key_Right: key = Key::Right; break;
    default: break;
    }
    // Keep the state's caret in step with where the user clicked inside the field.
    if (key == Key::Other) {
        const QString text = event->text();
        // Text that comes with Ctrl or Alt is dropped. Otherwise each character goes to the state
        // singly, and QLineEdit's own key handling is not called.
        if (!text.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            for (QChar c : text)
                m_state.CharMessage(c);
        showState();
        return;
    }
    const bool ends = m_state.KeyDownMessage(key);
    showState();
    if (ends) {
        // Moving the focus normally reaches Exit through focusOutEvent; the direct call below then
        // finds the entry closed and returns.
        if (m_focusBack)
            m_focusBack->setFocus();
        Exit(); // also when the focus could not move (an inactive window)
    }
}

void TLadderEditBox::keyReleaseEvent(QKeyEvent *event)
{
    event->accept();
    if (event->key() != Qt::Key_Control || event->isAutoRepeat() || !m_ctrlAlone)
        return;
    m_ctrlAlone = false;
    m_state.KeyDownMessage(LadderEditBoxState::Key::Ctrl);
    showState();
}

void TLadderEditBox::focusOutEvent(QFocusEvent *event)
{
    // Qt gives the active-window reason when the whole window loses activation, so going to
    // another application keeps the entry open as well.
    QLineEdit::focusOutEvent(event);
    // A modal dialog opened from the field (the operand pick) takes the focus without
    // ending the entry.
    if (event->reason() == Qt::PopupFocusReason || (window() && !window()->isActiveWindow() && isVisible()
                                                    && event->reason() == Qt::ActiveWindowFocusReason))
        return;
    Exit();
}

void TLadderEditBox::Exit()
{
    if (!m_state.IsEditing())
        return;
    // Posted rather than sent, so the owner applies the entry only after this handler and the
    // focus change have finished.
    platform::postMessage(m_owner, ViewerMessage::OperandEdited, 0, 0);
    hide();
    m_state.Close();
}

void TLadderEditBox::Resume()
{
    if (!m_cell)
        return;
    // The cell and the focus widget are still those of the last Open, so the resumed entry ends in
    // the same way.
    m_state.Resume();
    showState();
    show();
    raise();
    setFocus();
}

int TLadderEditBox::Apply()
{
    if (!m_cell)
        return 0;
    // The cell stays remembered after this, because a refused entry is resumed on it.
    return m_state.Apply(*m_cell);
}
