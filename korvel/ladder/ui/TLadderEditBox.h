#pragma once

#include "korvel/ladder/LadderEditBoxState.h"

#include <QLineEdit>
#include <QPointer>

class ProjectEnv;
class TCtrlAccess;
class TLdProgAcs;
class TOperandDescription;

// The small field the ladder editor lays over a cell's operand text. Every key is
// handled by its state (LadderEditBoxState); when the field loses the focus it posts
// 51273 to its owner window, which then applies the entry.
class TLadderEditBox : public QLineEdit
{
    Q_OBJECT
public:
    // With `env`, the I/O operands offered are bounded by what the linked controller
    // takes, once a compile has read it.
    TLadderEditBox(QWidget *parent, QObject *owner, const TCtrlAccess *hardware, TOperandDescription *descriptions,
                   TLdProgAcs *program, const ProjectEnv *env = nullptr);

    // Opens over `rect` on the cell; the focus goes back to `focusBack` at the end.
    // 0 (also when the cell has no operand type and nothing opens).
    int Open(QWidget *focusBack, LadderCell *cell, const QRect &rect);
    int Apply();
    void Exit();
    // Shows the field again on its cell with the refused text, caret at its end.
    void Resume();

    void SetOwner(QObject *owner) { m_owner = owner; }
    LadderEditBoxState &State() { return m_state; }
    bool IsEditing() const { return m_state.IsEditing(); }
    LadderCell *EditedCell() const { return m_cell; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

private:
    void showState();

    LadderEditBoxState m_state;
    QPointer<QObject> m_owner;
    QPointer<QWidget> m_focusBack;
    LadderCell *m_cell = nullptr;
    // The Ctrl key is down and no other key was pressed with it.
    bool m_ctrlAlone = false;
};
