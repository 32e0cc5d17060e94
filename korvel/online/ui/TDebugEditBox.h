#pragma once

#include "korvel/ladder/LadderCell.h"
#include "korvel/online/InspectList.h"

#include <QLineEdit>
#include <QPointer>

// The small field the debugger view lays over a ladder cell to take a new value. Escape
// cancels, Enter accepts; either way, and whenever the field loses the focus, it posts
// 51288 to its notify window (the view), which then asks GetValue for the number.
class TDebugEditBox : public QLineEdit
{
    Q_OBJECT
public:
    static constexpr int MsgEditDone = 51288;
    static constexpr int Cancelled = EditCancelled;
    static constexpr int MaxLength = 10;

    explicit TDebugEditBox(QWidget *parent = nullptr);

    void SetNotifyWindow(QObject *window) { m_notify = window; }
    // Opens over `rect` with `text` on `cell`; the focus goes back to `focusBack` when
    // the entry ends.
    void StartEdit(QWidget *focusBack, const QRect &rect, const QString &text, const LadderCell &cell);
    // The typed number: 0, or 30618 when the entry was cancelled or does not read as one
    // value (see ReadEditedNumber). A double, so that a 32-bit L value keeps every digit.
    int GetValue(double &out) const;

    const LadderCell &Cell() const { return m_cell; }
    bool IsActive() const { return m_active; }
    bool IsEditing() const { return m_editing; }
    bool IsCancelled() const { return m_cancelled; }
    // The last key typed, upper case (0 before the first).
    int LastKey() const { return m_lastKey; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void finish();
    void endEntry();

    QPointer<QObject> m_notify;
    QPointer<QWidget> m_focusBack;
    LadderCell m_cell;
    int m_lastKey = 0;
    bool m_cancelled = false;
    bool m_active = false;
    bool m_editing = false;
};
