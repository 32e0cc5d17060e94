#include "platform/MessageEvent.h"

#include <QCoreApplication>
#include <QObject>

// ThreadSanitizer cannot see the ordering of Qt's event queue (the distribution's Qt is
// not instrumented): what a thread writes before posting a message and the receiver
// reads after its delivery would be reported as races. In that build a post releases on
// the event's address and every delivery acquires on it, before any filter or receiver
// reads the event.
#if defined(__SANITIZE_THREAD__)
#define KORVEL_EVENT_QUEUE_ANNOTATED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KORVEL_EVENT_QUEUE_ANNOTATED 1
#endif
#endif

#ifdef KORVEL_EVENT_QUEUE_ANNOTATED
#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>
#endif

#ifdef KORVEL_EVENT_QUEUE_ANNOTATED
// The same holds for a wait on a condition: Qt's headers mark a QMutex's lock and unlock
// for the sanitizer, but QWaitCondition::wait() unlocks the mutex and locks it again inside
// the library, unseen. The sanitizer would then take the waiting thread for the mutex's
// holder throughout (a "double lock" when the waking thread takes it) and never order what
// the waking thread wrote before the wake. This definition stands in for the library's in
// this build only, marks the unlock and the lock again around it, and calls it. Qt's own
// waits reach it too, on mutexes locked inside the library (never marked): only a wait
// called from this program's code is marked.
bool QWaitCondition::wait(QMutex *mutex, QDeadlineTimer deadline)
{
    using Wait = bool (*)(QWaitCondition *, QMutex *, QDeadlineTimer);
    static const auto library =
        reinterpret_cast<Wait>(::dlsym(RTLD_NEXT, "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer"));
    static const void *const program = [] {
        Dl_info self{};
        return ::dladdr(reinterpret_cast<void *>(&platform::postMessage), &self) ? self.dli_fbase : nullptr;
    }();
    Dl_info caller{};
    const bool marked = program && ::dladdr(__builtin_return_address(0), &caller) && caller.dli_fbase == program;
    if (marked) {
        __tsan_mutex_pre_unlock(mutex, 0);
        __tsan_mutex_post_unlock(mutex, 0);
    }
    const bool woken = library(this, mutex, deadline);
    if (marked) {
        __tsan_mutex_pre_lock(mutex, 0);
        __tsan_mutex_post_lock(mutex, 0, 0);
    }
    return woken;
}
#endif

namespace platform {
namespace {

#ifdef KORVEL_EVENT_QUEUE_ANNOTATED
// Called by Qt for every event it delivers, on the receiving thread and before the
// application's filters; an address no post released on costs a look-up.
bool acquireDeliveredEvent(void **data)
{
    __tsan_acquire(data[1]);
    return false; // deliver as usual
}

// Registered before main, while one thread runs: Qt's list of callbacks has no lock.
[[maybe_unused]] const bool g_deliveryHooked = QInternal::registerCallback(QInternal::EventNotifyCallback, acquireDeliveredEvent);
#endif

class SentMessageEvent : public MessageEvent
{
public:
    using MessageEvent::MessageEvent;
    qint64 result = 0;
};

} // namespace

MessageEvent::MessageEvent(int message, qint64 wParam, qint64 lParam, QVariant data)
    : QEvent(static_cast<QEvent::Type>(message))
    , m_wParam(wParam)
    , m_lParam(lParam)
    , m_data(std::move(data))
{
}

MessageEvent::~MessageEvent()
{
#ifdef KORVEL_EVENT_QUEUE_ANNOTATED
    // A posted message dropped without delivery (its receiver went) is freed by whichever
    // thread drops it: that too follows the post.
    __tsan_acquire(this);
#endif
}

bool MessageEvent::isMessage(const QEvent *event, int message)
{
    if (!event || !dynamic_cast<const MessageEvent *>(event))
        return false;
    return message == 0 || int(event->type()) == message;
}

bool postMessage(QObject *receiver, int message, qint64 wParam, qint64 lParam, QVariant data)
{
    if (!receiver)
        return false;
    auto *event = new MessageEvent(message, wParam, lParam, std::move(data));
#ifdef KORVEL_EVENT_QUEUE_ANNOTATED
    __tsan_release(event);
#endif
    QCoreApplication::postEvent(receiver, event);
    return true;
}

qint64 sendMessage(QObject *receiver, int message, qint64 wParam, qint64 lParam, QVariant data)
{
    if (!receiver)
        return 0;
    SentMessageEvent ev(message, wParam, lParam, std::move(data));
    QCoreApplication::sendEvent(receiver, &ev);
    return ev.result;
}

void setMessageResult(QEvent *event, qint64 result)
{
    if (auto *sent = dynamic_cast<SentMessageEvent *>(event))
        sent->result = result;
}

} // namespace platform
