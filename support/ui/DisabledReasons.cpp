#include "support/ui/DisabledReasons.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QStatusTipEvent>
#include <QVariant>

DisabledItemTips::DisabledItemTips(QWidget *window) : QObject(window), m_window(window) {}

void DisabledItemTips::Watch(QMenu *menu)
{
    menu->installEventFilter(this);
    for (QAction *a : menu->actions())
        if (QMenu *sub = a->menu())
            Watch(sub);
}

bool DisabledItemTips::eventFilter(QObject *watched, QEvent *e)
{
    auto *menu = qobject_cast<QMenu *>(watched);
    if (!menu)
        return false;
    QAction *over = nullptr;
    if (e->type() == QEvent::MouseMove)
        over = menu->actionAt(static_cast<QMouseEvent *>(e)->position().toPoint());
    else if (e->type() != QEvent::Leave && e->type() != QEvent::Hide)
        return false;
    QAction *shown = over && !over->isEnabled() && !over->statusTip().isEmpty() ? over : nullptr;
    if (shown != m_shown) {
        m_shown = shown;
        QStatusTipEvent tip(shown ? shown->statusTip() : QString());
        QCoreApplication::sendEvent(m_window, &tip);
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
