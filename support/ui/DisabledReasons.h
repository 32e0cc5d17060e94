#pragma once

#include <QObject>

class QAction;
class QMenu;
class QWidget;

// A menu shows no status tip for a disabled item; this filter sends the item's status tip
// (why it is disabled) to the window while the mouse is over it, and an empty one after,
// so that the window's footer shows the reason while the item is hovered.
class DisabledItemTips : public QObject
{
public:
    explicit DisabledItemTips(QWidget *window);

    // Watches `menu` and every submenu it holds now.
    void Watch(QMenu *menu);

    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    QWidget *m_window;
    QAction *m_shown = nullptr;
};

// While `enabled` is false and `reason` is not empty, the action's status tip is the
// reason; otherwise it is the action's own status tip again (the one it had before the
// first reason replaced it).
void SetDisabledReason(QAction *action, bool enabled, const QString &reason);
