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
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QThreadStorage>
#include <QWaitCondition>

#include <cstdarg>
#include <dlfcn.h>
#include <functional>
#include <pthread.h>
#include <sanitizer/tsan_interface.h>
#include <sched.h>
#include <sys/types.h>

// The runtime's own calls that its header does not declare: the memory accesses of the
// calling thread go unseen between the first two (its locks and hand-overs are still
// followed); the third checks a read of a range as the instrumented code's reads are.
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
extern "C" void __tsan_read_range(void *address, unsigned long size);
#endif

#ifdef KORVEL_EVENT_QUEUE_ANNOTATED
// Qt splits some of its own work (an image converted or scaled in bands) over the threads
// of its global pool, handing buffers between them through its own unseen waits. In this
// build a function Qt's libraries hand to a pool runs at once in the thread that asks for
// it. The threads Qt's core library starts itself (a pool's) run only Qt's code, ordered
// by its unseen mutexes and waits (they take tasks from the pool's queue, wait on its wait
// conditions, and at the pool's end wake the one inside their QThread as the owner deletes
// it): they go unseen, except while they run a task this program handed over, which runs
// in a task of its own that marks the hand-over, so that what the caller did before the
// start is ordered before the task and its end. A task made with QRunnable::create and
// handed over some other way stays unordered, and reported.
namespace {
// The stretches of a thread that only Qt's code runs in and that go unseen (every memory
// access; its locks and hand-overs are still followed), up to the thread's end at latest.
struct UnseenStretch
{
    bool on = false;
    void begin()
    {
        if (!on)
            __tsan_ignore_thread_begin();
        on = true;
    }
    void end()
    {
        if (on)
            __tsan_ignore_thread_end();
        on = false;
    }
    ~UnseenStretch() { end(); } // the thread-local objects go before the thread ends
};
thread_local UnseenStretch t_unseen;

class MarkedTask : public QRunnable
{
public:
    explicit MarkedTask(std::function<void()> function) : m_function(std::move(function)) {}
    void run() override
    {
        t_unseen.end();
        __tsan_acquire(this);
        m_function();
        t_unseen.begin();
    }

private:
    std::function<void()> m_function;
};

// A task of this program's in a marked one of its own, run and deleted as the pool would.
MarkedTask *marked(QRunnable *runnable)
{
    auto *task = new MarkedTask([runnable, autoDelete = runnable->autoDelete()] {
        runnable->run();
        if (autoDelete)
            delete runnable;
    });
    __tsan_release(task);
    return task;
}

// Set while this program's own QThread::start() runs: the thread it starts is this
// program's and followed throughout.
thread_local bool t_programStartsThread = false;

// True when the code at `address` belongs to this program rather than to a library.
bool inProgram(void *address)
{
    static const void *const program = [] {
        Dl_info self{};
        return ::dladdr(reinterpret_cast<void *>(&platform::postMessage), &self) ? self.dli_fbase : nullptr;
    }();
    Dl_info caller{};
    return program && ::dladdr(address, &caller) && caller.dli_fbase == program;
}
} // namespace

void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    if (!inProgram(__builtin_return_address(0))) {
        functionToRun();
        return;
    }
    auto *task = new MarkedTask(std::move(functionToRun));
    __tsan_release(task);
    start(task, priority);
}

bool QThreadPool::tryStart(std::function<void()> functionToRun)
{
    if (!inProgram(__builtin_return_address(0))) {
        functionToRun();
        return true;
    }
    auto *task = new MarkedTask(std::move(functionToRun));
    __tsan_release(task);
    if (tryStart(task))
        return true;
    delete task;
    return false;
}

// A task object this program hands over runs inside a marked one (the pool then knows the
// marked one only: tryTake() does not find the task).
void QThreadPool::start(QRunnable *runnable, int priority)
{
    using Start = void (*)(QThreadPool *, QRunnable *, int);
    static const auto library = reinterpret_cast<Start>(::dlsym(RTLD_NEXT, "_ZN11QThreadPool5startEP9QRunnablei"));
    const bool program = runnable && inProgram(__builtin_return_address(0)) && !dynamic_cast<MarkedTask *>(runnable);
    library(this, program ? marked(runnable) : runnable, priority);
}

bool QThreadPool::tryStart(QRunnable *runnable)
{
    using TryStart = bool (*)(QThreadPool *, QRunnable *);
    static const auto library = reinterpret_cast<TryStart>(::dlsym(RTLD_NEXT, "_ZN11QThreadPool8tryStartEP9QRunnable"));
    if (!runnable || !inProgram(__builtin_return_address(0)) || dynamic_cast<MarkedTask *>(runnable))
        return library(this, runnable);
    MarkedTask *task = marked(runnable);
    if (library(this, task))
        return true;
    // Not started: the task object stays the caller's.
    task->setAutoDelete(false);
    delete task;
    return false;
}

// Starts a thread; one that Qt's core library starts itself (its start routine is Qt's
// and this program's QThread::start() is not running) goes unseen from its start.
extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attributes, void *(*routine)(void *),
                              void *argument) noexcept
{
    using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    static const auto next = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    static const void *const qtCore = [] {
        Dl_info core{};
        return ::dladdr(reinterpret_cast<void *>(&QThread::currentThread), &core) ? core.dli_fbase : nullptr;
    }();
    Dl_info start{};
    if (t_programStartsThread || !qtCore || !::dladdr(reinterpret_cast<void *>(routine), &start) ||
        start.dli_fbase != qtCore)
        return next(thread, attributes, routine, argument);
    struct Start
    {
        void *(*routine)(void *);
        void *argument;
    };
    auto *unseen = new Start{routine, argument};
    const int failed = next(thread, attributes, [](void *data) -> void * {
        const Start start = *static_cast<Start *>(data);
        delete static_cast<Start *>(data);
        t_unseen.begin();
        return start.routine(start.argument);
    }, unseen);
    if (failed)
        delete unseen;
    return failed;
}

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
    const bool marked = inProgram(__builtin_return_address(0));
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

// A thread's end is unseen too: a finished thread is never joined, and QThread::wait() on
// one that has already finished returns on the library's own mutex. What the thread did
// last (its run(), its deferred deletions) would then race with what its owner does after
// the wait (deleting the objects the thread used). In this build a thread this program
// starts releases on its QThread as its last thread-local data goes, after its deferred
// deletions, and a wait that saw it end acquires there. What the thread does after that
// mark is Qt's alone and goes unseen up to the thread's end: its event dispatcher closes
// glib's wake-up descriptor (which the thread that stopped the loop wrote to), and the
// last wake of the wait condition inside QThread (which the owner destroys when it
// deletes the QThread after a wait that returned on the library's mutex).
namespace {
struct ThreadEndMark
{
    QThread *thread;
    ~ThreadEndMark()
    {
        __tsan_release(thread);
        t_unseen.begin();
    }
};
QThreadStorage<ThreadEndMark *> g_threadEnd;
} // namespace

void QThread::start(Priority priority)
{
    using Start = void (*)(QThread *, Priority);
    static const auto library = reinterpret_cast<Start>(::dlsym(RTLD_NEXT, "_ZN7QThread5startENS_8PriorityE"));
    static const char *const marked = "korvelThreadEndMarked";
    if (!property(marked).toBool()) {
        setProperty(marked, true);
        // A file dialog's model reads the folders in a thread of Qt's own, which hands what
        // it read to the dialog's thread in queued signals, unseen, and frees it there: all
        // of it Qt's code, none of this program's. What that thread touches goes unseen.
        const bool qtsOwn = inherits("QFileInfoGatherer");
        connect(
            this, &QThread::started, this,
            [this, qtsOwn] {
                g_threadEnd.setLocalData(new ThreadEndMark{this});
                if (qtsOwn)
                    t_unseen.begin();
            },
            Qt::DirectConnection);
    }
    t_programStartsThread = true;
    library(this, priority);
    t_programStartsThread = false;
}

bool QThread::wait(QDeadlineTimer deadline)
{
    using Wait = bool (*)(QThread *, QDeadlineTimer);
    static const auto library = reinterpret_cast<Wait>(::dlsym(RTLD_NEXT, "_ZN7QThread4waitE14QDeadlineTimer"));
    const bool ended = library(this, deadline);
    if (ended)
        __tsan_acquire(this);
    return ended;
}

// Qt starts a program in a child that shares the parent's memory until it runs the program
// (clone with CLONE_VM | CLONE_VFORK). The sanitizer's clone treats every child as a forked
// copy and marks it as one: in shared memory that mark lands in the parent, which then
// stops following its own main thread (its locks and memory go unseen) and dies at its next
// thread start. Such a child gets a copy of the memory instead, as the sanitizer does with
// vfork() itself; the child only sets up and runs the program.
extern "C" int clone(int (*fn)(void *), void *stack, int flags, void *arg, ...) noexcept
{
    va_list more;
    va_start(more, arg);
    auto *parentTid = va_arg(more, pid_t *);
    auto *tls = va_arg(more, void *);
    auto *childTid = va_arg(more, pid_t *);
    va_end(more);
    using Clone = int (*)(int (*)(void *), void *, int, void *, ...);
    static const auto next = reinterpret_cast<Clone>(::dlsym(RTLD_NEXT, "clone"));
    constexpr int shared = CLONE_VM | CLONE_VFORK;
    if ((flags & shared) == shared && !(flags & CLONE_THREAD))
        flags &= ~shared;
    return next(fn, stack, flags, arg, parentTid, tls, childTid);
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
    // Qt keeps a thread's posted events in a list it changes under a mutex of its own,
    // unseen, and the receiving thread changes it too as it takes its events and as Qt
    // posts to it itself: each post would seem to race with those. What the post does
    // inside Qt goes unseen; the receiver, which this program owns, is still read where
    // the sanitizer sees it (a post to a receiver another thread is deleting is reported).
    __tsan_read_range(receiver, sizeof(QObject));
    __tsan_ignore_thread_begin();
    QCoreApplication::postEvent(receiver, event);
    __tsan_ignore_thread_end();
    return true;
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
