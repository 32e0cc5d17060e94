#include "platform/MessageEvent.h"
#include "tests/CoreTestApp.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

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
