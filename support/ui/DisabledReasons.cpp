#include "support/ui/DisabledReasons.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionEvent>
#include <QChildEvent>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QVariant>

DisabledItemTips::DisabledItemTips(QWidget *window) : QObject(window), m_window(window)
{
    // The window's own status tips pass through here, so that one sent while a reason is
    // shown can be held back.
    window->installEventFilter(this);
}

void DisabledItemTips::WatchWindow()
{
    if (auto *main = qobject_cast<QMainWindow *>(m_window))
        if (QMenuBar *bar = main->menuBar()) {
            // A grey menu title of the bar says why as well.
            bar->removeEventFilter(this);
            bar->installEventFilter(this);
            for (QAction *a : bar->actions())
                if (QMenu *menu = a->menu())
                    Watch(menu);
        }
    for (QToolBar *bar : m_window->findChildren<QToolBar *>())
        Watch(bar);
}

void DisabledItemTips::Watch(QMenu *menu)
{
    menu->removeEventFilter(this);
    menu->installEventFilter(this);
    for (QAction *a : menu->actions())
        if (QMenu *sub = a->menu())
            Watch(sub);
}

void DisabledItemTips::Watch(QToolBar *bar)
{
    bar->removeEventFilter(this);
    bar->installEventFilter(this);
    for (QToolButton *b : bar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
        watchButton(b);
}

void DisabledItemTips::watchButton(QWidget *button)
{
    if (qobject_cast<QToolButton *>(button)) {
        button->removeEventFilter(this);
        button->installEventFilter(this);
    }
}

void DisabledItemTips::show(QAction *over)
{
    QAction *shown = over && !over->isEnabled() && !over->statusTip().isEmpty() ? over : nullptr;
    if (shown == m_shown)
        return;
    m_shown = shown;
    QStatusTipEvent tip(shown ? shown->statusTip() : QString());
    m_sending = true;
    QCoreApplication::sendEvent(m_window, &tip);
    m_sending = false;
}

bool DisabledItemTips::eventFilter(QObject *watched, QEvent *e)
{
    const QEvent::Type type = e->type();
    if (watched == m_window) {
        // Another status tip while the pointer rests on a disabled entry (the menu's own,
        // clearing the footer as it passes over the entry) would wipe the reason.
        return type == QEvent::StatusTip && !m_sending && m_shown;
    }
    // The reason also as the tool tip of a grey entry, title or button: a long menu may
    // cover the footer.
    if (type == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(e);
        QAction *over = nullptr;
        QRect place;
        if (auto *menu = qobject_cast<QMenu *>(watched)) {
            over = menu->actionAt(help->pos());
            place = over ? menu->actionGeometry(over) : QRect();
        } else if (auto *bar = qobject_cast<QMenuBar *>(watched)) {
            over = bar->actionAt(help->pos());
            place = over ? bar->actionGeometry(over) : QRect();
        } else if (auto *button = qobject_cast<QToolButton *>(watched)) {
            over = button->defaultAction();
            place = button->rect();
        }
        if (over && !over->isEnabled() && !over->statusTip().isEmpty()) {
            QToolTip::showText(help->globalPos(), over->statusTip(), static_cast<QWidget *>(watched), place);
            return true;
        }
        return false;
    }
    if (auto *bar = qobject_cast<QMenuBar *>(watched)) {
        if (type == QEvent::MouseMove)
            show(bar->actionAt(static_cast<QMouseEvent *>(e)->position().toPoint()));
        else if (type == QEvent::Leave || type == QEvent::Hide)
            show(nullptr);
        return false;
    }
    if (auto *menu = qobject_cast<QMenu *>(watched)) {
        if (type == QEvent::ActionAdded) {
            if (QMenu *sub = static_cast<QActionEvent *>(e)->action()->menu())
                Watch(sub);
        } else if (type == QEvent::MouseMove) {
            show(menu->actionAt(static_cast<QMouseEvent *>(e)->position().toPoint()));
        } else if (type == QEvent::Leave || type == QEvent::Hide) {
            show(nullptr);
        }
        return false;
    }
    if (auto *bar = qobject_cast<QToolBar *>(watched)) {
        if (type == QEvent::ChildAdded || type == QEvent::ChildPolished)
            if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(e)->child()); child && child->parent() == bar)
                watchButton(child);
        return false;
    }
    if (auto *button = qobject_cast<QToolButton *>(watched)) {
        // A disabled button gets no mouse moves, but it is entered and left.
        if (type == QEvent::Enter)
            show(button->defaultAction());
        else if (type == QEvent::Leave || type == QEvent::Hide)
            show(nullptr);
    }
    return false;
}

namespace {
// The action's own status tip, kept while a reason stands in its place.
const char *const kOwnTip = "ownStatusTip";
} // namespace

void SetDisabledReason(QAction *action, bool enabled, const QString &reason)
{
    const QVariant own = action->property(kOwnTip);
    if (!enabled && !reason.isEmpty()) {
        if (!own.isValid())
            action->setProperty(kOwnTip, action->statusTip());
        action->setStatusTip(reason);
    } else if (own.isValid()) {
        action->setStatusTip(own.toString());
        action->setProperty(kOwnTip, QVariant());
    }
}

namespace {
// The hint of a picture-only button, to which a reason is added while it is grey.
const char *const kHint = "hint";
} // namespace

void SetButtonHint(QAbstractButton *button, const QString &hint)
{
    button->setProperty(kHint, hint);
    button->setToolTip(hint);
}

void SetDisabledReason(QAbstractButton *button, bool enabled, const QString &reason)
{
    button->setEnabled(enabled);
    const QString hint = button->property(kHint).toString();
    if (enabled || reason.isEmpty())
        button->setToolTip(hint);
    else
        button->setToolTip(hint.isEmpty() ? reason : hint + QLatin1Char('\n') + reason);
}
