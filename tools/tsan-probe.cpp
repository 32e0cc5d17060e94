// Deliberate races for the check of tools/tsan.supp (tools/tsan-probe-check.sh), built
// with ThreadSanitizer and the marks of platform/MessageEvent.cpp. Each mode is one of two
// kinds:
//  - a race of this program's own kind: two of its threads touch one object with nothing
//    ordering them, the way a mistake in the suite's code would, near what a suppression
//    is about (a wait condition, an image, a pool task, glib's descriptor calls, ...). Its
//    reports must come through the suppressions, every one of them;
//  - what a system library does inside itself, which the runtime cannot follow (Qt, glib
//    and libproxy are not instrumented): hidden by the suppression named for it, or by the
//    marks, when the suppressions hold; counted as well without them, so that a mode that
//    stops racing shows.
// `tsan_probe --list` prints every mode with the reports it must give with the suppressions
// and without them, and the rule that must match (- for none).
//
// The threads take turns through a relaxed flag, which orders nothing for the sanitizer
// but keeps the unlocked object from being really changed by both at once (the program
// does not crash on what it shows).
//
// usage: tsan_probe --list | <mode>

#include <QCoreApplication>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QNetworkProxyFactory>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <QWaitCondition>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <unistd.h>

namespace {

// `first` runs in a thread of its own, `second` in this one once `first` is through.
void inTurn(const std::function<void()> &first, const std::function<void()> &second)
{
    std::atomic<bool> done {false};
    std::thread t([&] {
        first();
        done.store(true, std::memory_order_relaxed);
    });
    while (!done.load(std::memory_order_relaxed))
        std::this_thread::yield();
    second();
    t.join();
}

void waitFor(const std::atomic<bool> &flag)
{
    while (!flag.load(std::memory_order_relaxed))
        std::this_thread::yield();
}

// ---- this program's own races ----

int byteArray()
{
    // Bytes appended to one array from two threads without a lock: the copies are made
    // inside Qt's core library.
    QByteArray shared;
    inTurn([&] { shared.append(QByteArray(64, 'a')); }, [&] { shared.append(QByteArray(4096, 'b')); });
    return shared.size() == 64 + 4096 ? 0 : 1;
}

int list()
{
    // One list grown from two threads without a lock.
    QList<int> shared;
    inTurn([&] {
        for (int i = 0; i < 8; ++i)
            shared.append(i);
    }, [&] {
        for (int i = 0; i < 1000; ++i)
            shared.append(i);
    });
    return shared.size() == 1008 ? 0 : 1;
}

int closeUnderRead()
{
    // A descriptor read in one thread and closed in another without ordering.
    const int fd = ::open("/dev/zero", O_RDONLY);
    if (fd < 0)
        return 1;
    char byte = 0;
    inTurn([&] { (void)!::read(fd, &byte, 1); }, [&] { ::close(fd); });
    return 0;
}

int waitCondition()
{
    // An event object of this program (a mutex, a wait condition) set and woken by one
    // thread while another deletes it, as a worker's event deleted under its last Set().
    struct Event
    {
        QMutex mutex;
        QWaitCondition cond;
        bool set = false;
    };
    auto *event = new Event;
    inTurn([&] {
        QMutexLocker lock(&event->mutex);
        event->set = true;
        event->cond.wakeAll();
    }, [&] { delete event; });
    return 0;
}

int imageCopy()
{
    // An image written by one thread and copied by another (the copy is made inside Qt's
    // drawing library).
    QImage image(64, 64, QImage::Format_ARGB32);
    QImage copy;
    inTurn([&] {
        for (int y = 0; y < image.height(); ++y)
            std::memset(image.scanLine(y), 0x5a, size_t(image.bytesPerLine()));
    }, [&] { copy = image.copy(); });
    return copy.pixel(1, 1) == 0x5a5a5a5a ? 0 : 1;
}

int runnableCreate()
{
    // A task made with QRunnable::create in one thread, run and deleted by another that
    // took it over with nothing ordering the two.
    std::atomic<QRunnable *> task {nullptr};
    int ran = 0;
    const int value = 7;
    inTurn([&] { task.store(QRunnable::create([&ran, value] { ran = value; }), std::memory_order_relaxed); },
           [&] {
               QRunnable *mine = task.load(std::memory_order_relaxed);
               mine->run();
               delete mine;
           });
    return ran == value ? 0 : 1;
}

int glibWrite()
{
    // A pipe written by glib's own code in one thread (a channel over the descriptor)
    // and closed by this program's code in another.
    using NewChannel = void *(*)(int);
    using Write = int (*)(void *, const char *, size_t, size_t *);
    using Unref = void (*)(void *);
    const auto newChannel = reinterpret_cast<NewChannel>(::dlsym(RTLD_DEFAULT, "g_io_channel_unix_new"));
    const auto write = reinterpret_cast<Write>(::dlsym(RTLD_DEFAULT, "g_io_channel_write"));
    const auto unref = reinterpret_cast<Unref>(::dlsym(RTLD_DEFAULT, "g_io_channel_unref"));
    int fds[2];
    if (!newChannel || !write || !unref || ::pipe(fds) != 0)
        return 1;
    void *channel = newChannel(fds[1]);
    size_t written = 0;
    inTurn([&] { write(channel, "x", 1, &written); }, [&] { ::close(fds[1]); });
    unref(channel);
    ::close(fds[0]);
    return written == 1 ? 0 : 1;
}

int poolTask()
{
    // A function run in a pool writes what the thread that started it writes too.
    int shared = 0;
    std::atomic<bool> done {false};
    QThreadPool pool;
    pool.start([&] {
        shared = 1;
        done.store(true, std::memory_order_relaxed);
    });
    waitFor(done);
    shared = 2;
    pool.waitForDone();
    return 0;
}

int poolTaskObject()
{
    // A task object of this program's run in a pool writes what the thread that started
    // it writes too.
    struct Task : QRunnable
    {
        int *shared;
        std::atomic<bool> *done;
        void run() override
        {
            *shared = 1;
            done->store(true, std::memory_order_relaxed);
        }
    };
    int shared = 0;
    std::atomic<bool> done {false};
    QThreadPool pool;
    auto *task = new Task;
    task->shared = &shared;
    task->done = &done;
    pool.start(task);
    waitFor(done);
    shared = 2;
    pool.waitForDone();
    return 0;
}

int localTime()
{
    // A time converted into this program's buffer by one thread and read by another.
    const std::time_t now = std::time(nullptr);
    std::tm shared {};
    int year = 0;
    inTurn([&] { ::localtime_r(&now, &shared); }, [&] { year = shared.tm_year; });
    return year > 0 ? 0 : 1;
}

int proxyResult()
{
    // The system proxy of an address, asked for in one thread (libproxy answers in a
    // thread of Qt's) and its list dropped by another.
    QList<QNetworkProxy> proxies;
    inTurn([&] { proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(QUrl("http://127.0.0.1:9/"))); },
           [&] { proxies = {}; });
    return 0;
}

// ---- what the libraries do inside themselves ----

int threadEnd()
{
    // A thread that has ended, waited for (the wait sees the end on Qt's own mutex) and
    // deleted: its last wake of the wait condition inside QThread meets the deletion.
    QThread *thread = QThread::create([] {});
    thread->start();
    while (!thread->isFinished())
        QThread::yieldCurrentThread();
    thread->wait();
    delete thread;
    return 0;
}

int loopEnd()
{
    // A thread with an event loop, posted to from this thread as soon as it runs and then
    // stopped: the post writes glib's wake-up descriptor, which the thread made as it
    // started and closes as it ends.
    int argc = 1;
    char name[] = "tsan_probe";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QThread thread;
    QObject receiver;
    receiver.moveToThread(&thread);
    std::atomic<bool> running {false};
    std::atomic<bool> posted {false};
    QObject::connect(&thread, &QThread::started, [&] {
        running.store(true, std::memory_order_relaxed);
        waitFor(posted);
    });
    thread.start();
    waitFor(running);
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    posted.store(true, std::memory_order_relaxed);
    thread.quit();
    thread.wait();
    return 0;
}

int imageBands()
{
    // An image converted and scaled by Qt, which splits such work over its pool.
    QImage image(1024, 1024, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    const QImage converted = image.convertToFormat(QImage::Format_RGB888);
    const QImage scaled = image.scaled(700, 700, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return converted.pixel(5, 5) == scaled.pixel(5, 5) ? 0 : 1;
}

int poolQueue()
{
    // A second function handed to a pool whose one thread is busy: the pool keeps it in
    // its queue, which it grows in this thread and empties in its own.
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    std::atomic<bool> queued {false};
    std::atomic<int> ran {0};
    pool.start([&] {
        waitFor(queued);
        ran.fetch_add(1, std::memory_order_relaxed);
    });
    pool.start([&] { ran.fetch_add(1, std::memory_order_relaxed); });
    queued.store(true, std::memory_order_relaxed);
    pool.waitForDone();
    return ran.load() == 2 ? 0 : 1;
}

int zoneName()
{
    // Local times made in two threads with no zone named: glibc frees and copies its
    // cached zone name each time, under a lock of its own.
    ::unsetenv("TZ");
    const auto convert = [] {
        std::tm date {};
        date.tm_year = 99;
        date.tm_mday = 1;
        return std::mktime(&date) != -1;
    };
    std::atomic<int> made {0};
    inTurn([&] { made.fetch_add(convert()); }, [&] { made.fetch_add(convert()); });
    return made.load() == 2 ? 0 : 1;
}

int proxyLookups()
{
    // The system proxy asked for in two threads, one after the other.
    const auto lookUp = [] {
        return int(QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(QUrl("http://127.0.0.1:9/"))).size());
    };
    std::atomic<int> found {0};
    inTurn([&] { found.fetch_add(lookUp()); }, [&] { found.fetch_add(lookUp()); });
    return found.load() > 0 ? 0 : 1;
}

struct Mode
{
    const char *name;
    int (*run)();
    int withRules;    // reports with tools/tsan.supp
    const char *withoutRules; // reports with no suppression ("N+": at least N, where the
                              // library's own threads race more or less by their timing)
    const char *rule; // the rule that must match with tools/tsan.supp, or "-"
};

const Mode modes[] = {
    {"bytearray", byteArray, 2, "2", "-"},
    {"list", list, 7, "7", "-"},
    {"close", closeUnderRead, 1, "1", "-"},
    {"waitcondition", waitCondition, 4, "4", "-"},
    {"imagecopy", imageCopy, 1, "1", "-"},
    {"runnable", runnableCreate, 3, "3", "-"},
    {"glibwrite", glibWrite, 1, "1", "-"},
    {"pooltask", poolTask, 1, "1", "-"},
    {"pooltaskobject", poolTaskObject, 1, "1", "-"},
    {"localtime", localTime, 1, "1", "-"},
    {"proxyresult", proxyResult, 6, "9+", "-"},
    {"threadend", threadEnd, 0, "0", "-"},
    {"loopend", loopEnd, 0, "1", "race:eventfd$"},
    {"imagebands", imageBands, 0, "0", "-"},
    {"poolqueue", poolQueue, 0, "0", "-"},
    {"zonename", zoneName, 0, "1", "race:tzset_internal"},
    {"proxylookups", proxyLookups, 0, "5+", "-"},
};

} // namespace

int main(int argc, char **argv)
{
    const char *mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "--list") == 0) {
        for (const Mode &m : modes)
            std::printf("%s %d %s %s\n", m.name, m.withRules, m.withoutRules, m.rule);
        return 0;
    }
    for (const Mode &m : modes) {
        if (std::strcmp(mode, m.name) == 0)
            return m.run();
    }
    std::fprintf(stderr, "usage: %s --list | <mode>\n", argv[0]);
    return 2;
}
