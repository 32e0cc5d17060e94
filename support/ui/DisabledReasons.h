#pragma once

#include <QObject>
#include <QPointer>

class QAbstractButton;
class QAction;
class QMenu;
class QToolBar;
class QWidget;

// Why a command is disabled, in the window's footer while the pointer is over it, and as
// its tool tip (a long menu may cover the footer).
//
// Qt gives a disabled entry no status tip: a menu does not make a disabled entry its
// active one, and when the pointer reaches it from an enabled entry the menu clears the
// footer after whatever was shown. A disabled tool button shows nothing either. This
// filter watches the window's menus and tool bars: over a disabled entry or button
// that has a status tip (the reason), it sends that tip to the window, keeps the
// window's other status tips from wiping it while the pointer stays there, and sends an
// empty one when the pointer leaves.
class DisabledItemTips : public QObject
{
public:
    explicit DisabledItemTips(QWidget *window);

    // Watches the window's menu bar, every menu of it (with their submenus) and every tool
    // bar of the window, now and the entries and buttons added to them later.
    void WatchWindow();
    // Watches `menu` and every submenu it holds or is given later.
    void Watch(QMenu *menu);
    // Watches the buttons of `bar`, now and later.
    void Watch(QToolBar *bar);

    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void watchButton(QWidget *button);
    void show(QAction *over);

    QWidget *m_window;
    QPointer<QAction> m_shown;
    bool m_sending = false;
};

// While `enabled` is false and `reason` is not empty, the action's status tip is the
// reason; otherwise it is the action's own status tip again (the one it had before the
// first reason replaced it).
void SetDisabledReason(QAction *action, bool enabled, const QString &reason);

// A button that shows only a picture: its tool tip is its hint (what it does and its key)
// and, while the button is grey, the reason on a line of its own below the hint.
void SetButtonHint(QAbstractButton *button, const QString &hint);
// Enables or greys `button`; grey with a reason that is not empty, its tool tip says why.
void SetDisabledReason(QAbstractButton *button, bool enabled, const QString &reason);
