#include "comm/tests/CommTestSupport.h"
#include "comm/ScpStatus.h"

#include <QFile>

using testdouble::Fault;
using testdouble::ScpReply;
using S = ScpLinkStatistics;

TEST_F(LinkTest, ExampleFrameGoesOutAndComesBackByteExact)
{
    dbl.setStation(300);
    dbl.setReply(130, ScpReply {0, hexBytes("FF 5A 00")});
    open();
    QByteArray reply;
    ASSERT_EQ(exec(300, 130, hexBytes("010203"), &reply), 0);
    EXPECT_EQ(reply, hexBytes("FF 5A 00"));
    ASSERT_EQ(dbl.framesReceived(), 1);
    EXPECT_EQ(dbl.requests()[0].frame, hexBytes("5A 2C 03 A2 01 02 03 28 FF"));
    EXPECT_EQ(stat(S::FramesSent), 1u);
    EXPECT_EQ(stat(S::FailedExchanges), 0u);
}

TEST_F(LinkTest, LargestFramesBothWays)
{
    open();
    QByteArray data;
    for (int i = 0; i < 249; ++i)
        data.append(char(255 - i)); // FFh and 5Ah inside the data
    QByteArray reply;
    ASSERT_EQ(exec(1, 131, data, &reply), 0);
    EXPECT_EQ(reply, data);
    EXPECT_EQ(dbl.requests()[0].frame.size(), 255);
    EXPECT_EQ(exec(1, 131, data + 'x'), 19100);
    EXPECT_EQ(dbl.framesReceived(), 1) << "a refused frame is never sent";
}

TEST_F(LinkTest, DeviceIdAddressing)
{
    const uint8_t id[6] = {1, 2, 3, 4, 5, 6};
    dbl.setStation(256);
    dbl.setDeviceId(QByteArray(reinterpret_cast<const char *>(id), 6));
    open();
    link.SetDeviceId(id);
    QByteArray reply;
    ASSERT_EQ(exec(256, 131, hexBytes("AABBCCDDEEFF"), &reply), 0);
    EXPECT_EQ(reply, hexBytes("AABBCCDDEEFF"));
    const QByteArray f = dbl.requests()[0].frame;
    EXPECT_EQ(f.size(), 18);
    EXPECT_EQ(uint8_t(f[2]), 12);
    EXPECT_EQ(exec(256, 131, QByteArray(243, 'a')), 0);
    EXPECT_EQ(exec(256, 131, QByteArray(244, 'a')), 19100);

    // Another device id: the device keeps silent and every try times out.
    const uint8_t other[6] = {1, 2, 3, 4, 5, 7};
    link.SetDeviceId(other);
    link.ResetStatistics();
    EXPECT_EQ(exec(256, 131, hexBytes("01")), 19105);
    EXPECT_EQ(stat(S::FrameTimeouts), 3u);
}

// Each injected fault against the documented result, tries and counters.
TEST_F(LinkTest, InjectedFaults)
{
    struct Case {
        const char *name;
        Fault fault;
        int times;
        int result;
        uint32_t framesSent;
        int counter; // the counter that counts the failure, -1 none
        uint32_t counted;
        uint32_t last; // last failure recorded
    } cases[] = {
        {"two junk bytes are skipped", Fault::junk(2), 1, 0, 1, -1, 0, 0},
        {"third junk byte, retried", Fault::junk(3), 1, 0, 2, S::StartErrors, 1, 19108},
        {"bad checksum, retried", Fault::badChecksum(), 1, 0, 2, S::ChecksumErrors, 1, 19107},
        {"no reply at all", Fault::drop(), 3, 19105, 3, S::FrameTimeouts, 3, 19105},
        {"controller status", Fault::status(6), 1, 6, 1, S::OtherFailures, 1, 6},
        {"command frame", Fault::status(0x85), 1, 19109, 1, S::CommandFrames, 1, 19109},
        {"short reply, not retried", Fault::shortReply(1), 1, 19106, 1, S::OtherFailures, 1, 19106},
        {"LEN 251", Fault::raw(hexBytes("5A 01 FB 00")), 1, 19011, 1, S::OtherFailures, 1, 19011},
        // Late past the first try's time-out (held until the second try arrives); the
        // reply to the second try is dropped (below), so that no stale reply is left on a
        // line whose bytes reach the reader a moment after they were sent.
        {"late reply is taken by the next try", Fault::heldToNext(), 1, 0, 2, S::FrameTimeouts, 1, 19105},
    };
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        link.ResetStatistics();
        dbl.clearLog();
        dbl.clearFaults();
        dbl.queueFault(c.fault, c.times);
        if (c.fault.kind == testdouble::FaultKind::HeldToNext)
            dbl.queueFault(Fault::drop());
        QByteArray reply;
        EXPECT_EQ(exec(1, 131, hexBytes("0102"), &reply), c.result);
        EXPECT_EQ(stat(S::FramesSent), c.framesSent);
        if (c.counter >= 0) {
            EXPECT_EQ(stat(c.counter), c.counted);
        }
        EXPECT_EQ(stat(S::LastFailure), c.last);
        EXPECT_EQ(stat(S::FailedExchanges), c.framesSent - (c.result == 0 ? 1 : 0));
        if (c.result == 0) {
            EXPECT_EQ(reply, hexBytes("0102"));
        } else {
            EXPECT_TRUE(reply.isEmpty());
        }
        // The line is usable again for the next exchange: once the double has dealt
        // with every try, what it still sent is stale and drained.
        ASSERT_TRUE(dbl.waitForHandled(int(c.framesSent), 10000));
        EXPECT_EQ(exec(1, 131, hexBytes("0304"), &reply), 0);
        EXPECT_EQ(reply, hexBytes("0304"));
    }
}

TEST_F(LinkTest, StatusIsReturnedAndCountsDown)
{
    dbl.setGeneration(1);
    open();
    EXPECT_EQ(link.FramesToReset(), 20);
    EXPECT_EQ(exec(1, 150, {}), 6) << "a first-generation controller does not know the command";
    EXPECT_EQ(dbl.framesReceived(), 1);
    EXPECT_EQ(link.FramesToReset(), 19);
    dbl.setReply(150, ScpReply {0, hexBytes("01")});
    EXPECT_EQ(exec(1, 150, {}), 0);
    EXPECT_EQ(link.FramesToReset(), 20);
}

TEST_F(LinkTest, ReplyLongerThanTheBufferIsRefused)
{
    open();
    QByteArray buf(8, char(0xEE));
    int count = 5;
    const uint8_t req[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(link.ExecuteCommand(1, 131, req, count, reinterpret_cast<uint8_t *>(buf.data()), 4), 19100);
    EXPECT_EQ(buf, QByteArray(8, char(0xEE)));
}

TEST_F(LinkTest, ConnectionProbeUsesConnectionRetries)
{
    settings.pcpsScpRespTmo = 200;
    settings.pcpsScpConexTmo = 50;
    settings.pcpsScpConnectionRetry = 1;
    settings.pcpsScpComRetry = 2;
    open();
    dbl.queueFault(Fault::drop(), 4);
    link.readTimeouts.clear();
    EXPECT_EQ(exec(1, 152, {}), 19105);
    EXPECT_EQ(stat(S::FramesSent), 1u);
    // Each exchange after an unanswered one first sends a probe to bring the line in
    // step, with the exchange's tries and time-out; the request itself goes out only
    // once a probe is answered. With none answered it is held back, and said so.
    EXPECT_EQ(exec(1, 140, hexBytes("00")), ScpStatus::NotSentOutOfStep);
    EXPECT_EQ(stat(S::FramesSent), 2u);
    EXPECT_EQ(dbl.requests().last().command, 130);
    EXPECT_EQ(link.timeoutsOf(50), 2) << "the connection time-out applies";
    EXPECT_EQ(link.timeoutsOf(200), 0);
    link.readTimeouts.clear();
    EXPECT_EQ(exec(1, 140, hexBytes("01")), ScpStatus::NotSentOutOfStep);
    EXPECT_EQ(stat(S::FramesSent), 4u);
    for (const auto &r : dbl.requests())
        EXPECT_NE(r.command, 140) << "no request held back reached the controller";
    EXPECT_EQ(link.timeoutsOf(200), 2) << "the response time-out applies";
    EXPECT_EQ(link.timeoutsOf(50), 0);
}

TEST_F(LinkTest, RepeatedFailuresResetThePort)
{
    settings.pcpsFailFramesToReset = 5;
    settings.pcpsScpComRetry = 1;
    settings.pcpsScpRespTmo = 300;
    settings.pcpsScpConexTmo = 300;
    open();
    ASSERT_EQ(exec(1, 131, hexBytes("01")), 0);
    EXPECT_EQ(link.FramesToReset(), 5) << "reloaded from the settings after a success";
    dbl.queueFault(Fault::drop(), 5);
    EXPECT_EQ(exec(1, 131, hexBytes("01")), 19105);
    // The line owes that reply: each later request waits for a probe's answer and, with
    // none, is held back (said as a retry of the request that went out); every one counts
    // towards the reset.
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(exec(1, 131, hexBytes("01")), ScpStatus::HeldBackAfterSent);
    EXPECT_EQ(stat(S::PortResets), 0u);
    EXPECT_EQ(link.FramesToReset(), 0);
    EXPECT_EQ(exec(1, 131, hexBytes("01")), 0);
    EXPECT_EQ(stat(S::PortResets), 1u);
    EXPECT_EQ(link.FramesToReset(), 5);
}

// A request held back while the line is out of step says whether it went out before: a
// retry of a write whose first attempt left unanswered may still be carried out, another
// request never left. Once a probe is answered the retry goes out again.
TEST_F(LinkTest, AHeldBackRetrySaysWhetherTheRequestWasSent)
{
    // The time-outs are the dropped replies'; the exchanges answered must come in step on
    // a busy machine too, so the line waits as long as the double may take.
    settings.pcpsScpComRetry = 1;
    settings.pcpsScpRespTmo = testdouble::kBusyAnswerMs;
    settings.pcpsScpConexTmo = testdouble::kBusyAnswerMs;
    open();
    // The write's reply and then every probe's are lost.
    dbl.queueFault(Fault::drop(), 5);
    EXPECT_EQ(exec(1, 131, hexBytes("001001AA")), ScpStatus::FrameTimeout);
    struct Case {
        const char *name;
        int command;
        const char *data;
        int result;
    } cases[] = {
        {"the same write again", 131, "001001AA", ScpStatus::HeldBackAfterSent},
        {"another value", 131, "001001BB", ScpStatus::NotSentOutOfStep},
        {"another command", 140, "00", ScpStatus::NotSentOutOfStep},
        {"the same write once more", 131, "001001AA", ScpStatus::HeldBackAfterSent},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exec(1, c.command, hexBytes(c.data)), c.result);
    }
    const auto sent = [&](int command) {
        int n = 0;
        for (const auto &r : dbl.requests())
            n += r.command == command ? 1 : 0;
        return n;
    };
    EXPECT_EQ(sent(131), 1) << "only the first attempt reached the controller";
    EXPECT_EQ(sent(140), 0);
    // The controller answers again: the line comes in step and the write goes out.
    ASSERT_TRUE(dbl.waitForHandled(dbl.framesReceived(), 10000));
    EXPECT_EQ(exec(1, 131, hexBytes("001001AA")), 0);
    EXPECT_EQ(sent(131), 2);
    // What was owed is settled: a held-back request is said as sent only for a frame of
    // its own that went out since.
    dbl.queueFault(Fault::drop(), 2);
    EXPECT_EQ(exec(1, 131, hexBytes("001001BB")), ScpStatus::FrameTimeout);
    EXPECT_EQ(exec(1, 131, hexBytes("001001AA")), ScpStatus::NotSentOutOfStep);
}

TEST_F(LinkTest, ClosedLineIsNeverSuccess)
{
    open();
    dbl.queueFault(Fault::closeLine());
    // The read fails, the port reset cannot reopen the vanished line, and the
    // second attempt finds the port closed.
    EXPECT_EQ(exec(1, 131, hexBytes("01")), 19010);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(exec(1, 131, hexBytes("01")), 19010);
}

TEST_F(LinkTest, RawFrameExchange)
{
    dbl.setStation(300);
    open();
    const QByteArray frame = hexBytes("5A 2C 03 A2 01 02 03 28 FF");
    uint8_t reply[64];
    int length = int(frame.size());
    ASSERT_EQ(link.ExecuteRawFrame(reinterpret_cast<const uint8_t *>(frame.constData()), length, reply, sizeof reply), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(reply), length), testdouble::buildReplyFrame(300, 0, hexBytes("010203")));
    EXPECT_EQ(stat(S::FramesSent), 0u) << "raw exchanges keep no statistics";

    length = int(frame.size());
    EXPECT_EQ(link.ExecuteRawFrame(reinterpret_cast<const uint8_t *>(frame.constData()), length, reply, 8), 19100);
    dbl.queueFault(Fault::drop());
    length = int(frame.size());
    EXPECT_EQ(link.ExecuteRawFrame(reinterpret_cast<const uint8_t *>(frame.constData()), length, reply, sizeof reply),
              19105);
}

TEST_F(LinkTest, NotOpen)
{
    EXPECT_EQ(exec(1, 131, {}), 19010);
    int length = 6;
    uint8_t buf[8] = {};
    EXPECT_EQ(link.ExecuteRawFrame(buf, length, buf, 8), 19010);
    EXPECT_EQ(link.CloseLink(), 0) << "never configured";
}

TEST_F(LinkTest, TraceOfAnExchange)
{
    dbl.setStation(300);
    open();
    link.SetTraceBuffer(4096);
    link.SetTraceMode(1);
    ASSERT_EQ(exec(300, 130, hexBytes("010203")), 0);
    const QByteArray trace = link.TraceText();
    EXPECT_TRUE(trace.startsWith("\nFlushing: \n")) << trace.constData();
    EXPECT_TRUE(trace.contains(" > W: 5A 2C 03 A2 01 02 03 28 FF ")) << trace.constData();
    EXPECT_TRUE(trace.contains(" > R: 5A 2C 03 00 01 02 03 ")) << trace.constData();

    const QString file = QString::fromLatin1(KORVEL_BINARY_DIR) + QStringLiteral("/comm_trace.txt");
    link.SetTraceFileName(file);
    link.SetTraceMode(0);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith('#'));
    EXPECT_EQ(lines[1], "# Log de dados");
    EXPECT_TRUE(lines[2].isEmpty());
    f.remove();

    // A full buffer keeps what fitted and drops the rest.
    link.SetTraceBuffer(40);
    link.SetTraceMode(2);
    ASSERT_EQ(exec(300, 130, hexBytes("010203")), 0);
    EXPECT_LT(link.TraceText().size(), 40);
    link.SetTraceFileName(QString());
    link.SetTraceMode(0);
}
