#include "platform/MessageEvent.h"
#include "tests/CoreTestApp.h"

#include <QCoreApplication>
#include <QObject>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

struct Receiver : QObject {
    QList<std::tuple<int, qint64, qint64, QVariant>> got;
    bool event(QEvent *e) override
    {
        if (platform::MessageEvent::isMessage(e)) {
            auto *m = static_cast<platform::MessageEvent *>(e);
            got.append({m->message(), m->wParam(), m->lParam(), m->data()});
            platform::setMessageResult(e, m->wParam() + m->lParam());
            return true;
        }
        return QObject::event(e);
    }
};

QCoreApplication &app()
{
    return EnsureApplication("platform_tests");
}

} // namespace

TEST(MessageEvent, PostIsQueuedAndKeepsItsParameters)
{
    app();
    Receiver r;
    EXPECT_TRUE(platform::postMessage(&r, 51262, 0x2, -5, QStringLiteral("x")));
    EXPECT_TRUE(r.got.isEmpty());
    QCoreApplication::processEvents();
    ASSERT_EQ(r.got.size(), 1);
    EXPECT_EQ(std::get<0>(r.got[0]), 51262);
    EXPECT_EQ(std::get<1>(r.got[0]), 0x2);
    EXPECT_EQ(std::get<2>(r.got[0]), -5);
    EXPECT_EQ(std::get<3>(r.got[0]).toString(), QStringLiteral("x"));
    EXPECT_FALSE(platform::postMessage(nullptr, 51262));
}

TEST(MessageEvent, SendIsImmediateAndReturnsTheResult)
{
    app();
    Receiver r;
    EXPECT_EQ(platform::sendMessage(&r, 49555, 40, 2), 42);
    ASSERT_EQ(r.got.size(), 1);
    EXPECT_EQ(platform::sendMessage(nullptr, 49555), 0);
}

TEST(MessageEvent, PostFromAnotherThreadArrivesOnTheReceiverThread)
{
    app();
    Receiver r;
    QThread *t = QThread::create([&r] {
        for (int i = 0; i < 100; ++i)
            platform::postMessage(&r, 49555, i);
    });
    t->start();
    t->wait();
    delete t;
    QCoreApplication::processEvents();
    ASSERT_EQ(r.got.size(), 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(std::get<1>(r.got[i]), i);
}

// What a worker writes before posting is read after the delivery: by an application-wide
// filter that looks at every event first, then by the receiver; a message whose receiver
// goes before its delivery (its thread runs no loop) is freed by the thread that deletes
// the receiver. Nothing else orders the worker and the main thread until the worker is
// waited for: under ThreadSanitizer (tools/tsan-run.sh) these are reported as races
// unless the post and the delivery are marked for it. Qt's own wake-up through glib
// orders the threads for the sanitizer now and then; where this case creates the
// application it leaves that out, so that an unmarked queue is reported every time.
TEST(MessageEvent, WhatAWorkerWroteBeforePostingIsSeenAfterTheDelivery)
{
    if (!QCoreApplication::instance())
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication &application = app();
    struct TypeReader : QObject {
        int seen = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (int(e->type()) == 49554)
                ++seen;
            return false;
        }
    } filter;
    application.installEventFilter(&filter);
    constexpr int count = 8;
    QThread idle;
    struct Reader : Receiver {
        int written[count] = {};
        int sum = 0;
        Receiver *dropped = new Receiver;
        bool event(QEvent *e) override
        {
            if (platform::MessageEvent::isMessage(e, 49554)) {
                sum += written[static_cast<platform::MessageEvent *>(e)->wParam()];
                // Everything was posted to the other receiver before this last message.
                if (got.size() == count - 1)
                    delete std::exchange(dropped, nullptr);
            }
            return Receiver::event(e);
        }
    } receiver;
    receiver.dropped->moveToThread(&idle);
    QThread *t = QThread::create([&receiver, dropped = receiver.dropped] {
        for (int i = 0; i < count; ++i) {
            receiver.written[i] = i + 1;
            platform::postMessage(dropped, 49554, i);
            platform::postMessage(&receiver, 49554, i);
        }
    });
    t->start();
    EXPECT_TRUE(ProcessEventsUntil([&] { return receiver.got.size() == count; }, 30000));
    t->wait();
    delete t;
    application.removeEventFilter(&filter);
    EXPECT_EQ(receiver.sum, count * (count + 1) / 2);
    EXPECT_EQ(filter.seen, count);
    EXPECT_EQ(receiver.dropped, nullptr);
}

// What a thread did is seen by its owner once a wait has seen it end, also when the
// thread had finished before the wait began (the wait then returns at once, on the
// library's own mutex). Under ThreadSanitizer the written value and its deletion are
// reported as races unless the thread's end and the wait are marked for it.
TEST(MessageEvent, WhatAThreadDidIsSeenAfterAWaitForItsEnd)
{
    app();
    auto *written = new int(0);
    QThread *t = QThread::create([written] { *written = 7; });
    t->start();
    ASSERT_TRUE(ProcessEventsUntil([t] { return t->isFinished(); }, 30000));
    ASSERT_TRUE(t->wait());
    EXPECT_EQ(*written, 7);
    delete written;
    delete t;
}

// A program started while other threads run leaves this process as it was: threads
// still start and what they post is still ordered for the receiver. Qt starts the program
// in a child that shares this process's memory until the program runs; under
// ThreadSanitizer that child used to mark the parent as a forked copy, so that the
// sanitizer stopped following the main thread and ended the process at its next thread.
TEST(MessageEvent, AProgramStartedBesideRunningThreadsLeavesThemFollowed)
{
    app();
    // Another thread runs (and waits) while the program starts.
    std::promise<void> go;
    std::thread running([ready = go.get_future()] { ready.wait(); });
    QProcess program;
    program.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(program.waitForFinished(30000)) << program.errorString().toStdString();
    EXPECT_EQ(program.exitCode(), 0);

    struct Reader : Receiver {
        int written = 0;
        int read = 0;
        bool event(QEvent *e) override
        {
            if (platform::MessageEvent::isMessage(e, 49554))
                read = written;
            return Receiver::event(e);
        }
    } receiver;
    QThread *t = QThread::create([&receiver] {
        receiver.written = 5;
        platform::postMessage(&receiver, 49554);
    });
    t->start();
    EXPECT_TRUE(ProcessEventsUntil([&] { return receiver.got.size() == 1; }, 30000));
    EXPECT_EQ(receiver.read, 5);
    t->wait();
    delete t;
    go.set_value();
    running.join();
}
