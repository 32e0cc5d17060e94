#include "korvel/hardware/ui/ModuleWait.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace ModuleWait {
namespace {

Waiter &current()
{
    static Waiter w;
    return w;
}

} // namespace

Waiter Install(Waiter waiter)
{
    Waiter previous = current();
    current() = std::move(waiter);
    return previous;
}

void Wait(int ms, const QList<QWidget *> &disable)
{
    if (ms <= 0)
        return;
    QList<QPair<QPointer<QWidget>, bool>> was;
    for (QWidget *w : disable)
        if (w) {
            was.append({w, w->isEnabled()});
            w->setEnabled(false);
        }
    if (current()) {
        current()(ms);
    } else {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    for (const auto &[w, enabled] : was)
        if (w)
            w->setEnabled(enabled);
}

} // namespace ModuleWait
