#include "support/ui/AwaitAnswer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <memory>

// The answer comes later, as an event: the thread keeps handling its timers meanwhile,
// and the wait returns the answer's status and bytes.
TEST(AwaitAnswer, WaitsForALaterAnswerWithTheThreadFree)
{
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(1);
    QByteArray reply;
    const int status = AwaitAnswer::Wait(
        [&](AwaitAnswer::Done done) {
            // Answered once the thread has ticked a few times.
            auto *late = new QTimer;
            late->start(1);
            QObject::connect(late, &QTimer::timeout, [&ticks, late, done] {
                if (ticks < 5)
                    return;
                late->deleteLater();
                done(7, "bytes");
                done(8, "again"); // a second answer is ignored
            });
            return 0;
        },
        &reply);
    EXPECT_EQ(status, 7);
    EXPECT_EQ(reply, "bytes");
    EXPECT_GE(ticks, 5);
}

TEST(AwaitAnswer, RefusedAnsweredAtOnceAndGoneRequests)
{
    QByteArray reply("untouched");
    EXPECT_EQ(AwaitAnswer::Wait([](AwaitAnswer::Done) { return 19203; }, &reply), 19203);
    EXPECT_EQ(reply, "untouched") << "a refused post leaves the reply alone";

    EXPECT_EQ(AwaitAnswer::Wait([](AwaitAnswer::Done done) { done(0, "now"); return 0; }, &reply), 0);
    EXPECT_EQ(reply, "now");

    // The port that would answer goes first: the wait ends with the status given for it.
    auto *port = new QObject;
    AwaitAnswer::Done kept;
    QTimer::singleShot(0, port, [port] { delete port; });
    EXPECT_EQ(AwaitAnswer::Wait([&](AwaitAnswer::Done done) { kept = done; return 0; }, nullptr, port, 19203), 19203);
    kept(0, {}); // an answer after the wait ended touches nothing
}
