/*
 * Lets module windows wait without looking frozen, and puts off their first reads until they are
 * on screen. Wait holds the given widgets through a Busy while the installed waiter, or else a
 * local event loop, lets the time pass. ReadWhenShown sets a property that Opening reports, and
 * the event filter it installs clears it after the reads.
 */
#include "korvel/hardware/ui/ModuleWait.h"

#include "support/Texts.h"

#include <QEvent>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

namespace ModuleWait {
namespace {

constexpr const char *kOpening = "opening";

Waiter &current()
{
    // Empty until Install fills it, which Wait takes as the sign to run its own loop.
    static Waiter w;
    return w;
}

// Starts the opening reads at the window's first show, once.
class FirstShow : public QObject
{
public:
    FirstShow(QWidget *window, std::function<void()> reads) : QObject(window), m_reads(std::move(reads)) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !m_started) {
            // A window hidden and shown again must not read twice: m_reads has been moved away by
            // then.
            m_started = true;
            auto *window = static_cast<QWidget *>(watched);
            // Queued: the window is painted before the first request goes out.
            QTimer::singleShot(0, window, [window, reads = std::move(m_reads)] {
                reads();
                window->setProperty(kOpening, false);
            });
        }
        return false;
    }

private:
    std::function<void()> m_reads;
    bool m_started = false;
};

} // namespace

Waiter Install(Waiter waiter)
{
    Waiter previous = current();
    current() = std::move(waiter);
    return previous;
}

namespace {

QWidget *windowOf(const QList<QWidget *> &widgets)
{
    // Null entries are skipped; a list without a widget gives no window.
    for (QWidget *w : widgets)
        if (w)
            return w->window();
    return nullptr;
}

} // namespace

// The module windows check after each step whether they were closed meanwhile.
Busy::Busy(const QList<QWidget *> &widgets) : CommandHold(windowOf(widgets), widgets, false) {}

bool CommandRunning(const QWidget *window)
{
    return CommandHold::Holding(window);
}

void Wait(int ms, const QList<QWidget *> &disable)
{
    if (ms <= 0)
        return;
    Busy busy(disable);
    if (current()) {
        current()(ms);
    } else {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        // Paints and timers go on, while clicks and keys are held back until the wait is over.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

QList<QWidget *> CommandBoxes(const QWidget *window)
{
    QList<QWidget *> boxes;
    for (QPushButton *b : window->findChildren<QPushButton *>()) {
        // A button placed straight in the window stands for itself, a grouped one for its parent,
        // which is listed once.
        QWidget *box = b->parentWidget() == window ? b : b->parentWidget();
        if (!boxes.contains(box))
            boxes << box;
    }
    return boxes;
}

void ReadWhenShown(QWidget *window, std::function<void()> reads)
{
    window->setProperty(kOpening, true);
    window->installEventFilter(new FirstShow(window, std::move(reads)));
}

bool Opening(const QWidget *window)
{
    return window && window->property(kOpening).toBool();
}

void ShowFieldsRefused(const QWidget *window)
{
    ShowMessageString(LoadText(59688).arg(window ? window->windowTitle() : QString()));
}

} // namespace ModuleWait
