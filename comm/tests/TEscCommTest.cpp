/*
 * Exercises TEscComm over real loopback sockets, against either a controller double that answers
 * frames or a bare listener whose accept queue and sent bytes the test controls. A channel built
 * as in use connects on Open or on its first Write; incoming data is buffered by a socket thread,
 * and Read takes its bytes from that buffer. Calls return 0 on success and a status code
 * otherwise, not a byte count. Where threads or timing matter, the tests wait for an observed
 * event before they check.
 */
#include "comm/TEscComm.h"

#include "comm/tests/TMplSocketTestSupport.h"
#include "tests/double/LoopbackTcpServer.h"
#include "tests/double/NetControllerDouble.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace socktest;
using testdouble::Fault;
using testdouble::NetControllerDouble;

namespace {

ScpChannelSettings channel(uint16_t port, bool udp = false)
{
    ScpChannelSettings s;
    s.ip = QStringLiteral("127.0.0.1");
    s.port = port;
    s.udp = udp;
    s.failFramesToReset = 20;
    s.respTmo = 300;
    s.conexTmo = 350;
    s.transmitTmo = 300;
    return s;
}

// A listening loopback TCP socket on its own descriptor.
struct RawListener
{
    int fd = -1;
    uint16_t port = 0;
    explicit RawListener(int backlog = 4)
    {
        // Takes port by reference and fills it in, so both members must be initialised before this
        // body runs.
        fd = testdouble::openLoopbackSocket(SOCK_STREAM, port);
        ::listen(fd, backlog);
    }
    ~RawListener() { ::close(fd); }
};

const uint8_t kFrame[] = {0x5A, 0x01, 0x02, 0x82, 0x10, 0x20, 0x00, 0x00};

// Replaces the last two bytes with the checksum, low byte first. For the 8-byte kFrame, sumAt is 6
// and the sum is asked for from offset 1 with 5, the number of bytes between the first byte and
// the checksum. The input needs at least two bytes, or sumAt goes negative.
QByteArray frameWithSum(const QByteArray &f)
{
    QByteArray out = f;
    const int sumAt = int(out.size()) - 2;
    const uint16_t s = SetupBaseChecksum(out, 1, sumAt - 1);
    out[sumAt] = char(s & 0xFF);
    out[sumAt + 1] = char(s >> 8);
    return out;
}

} // namespace

TEST(TEscComm, UnusedChannelFailsEverythingAndNeverConnects)
{
    app();
    NetControllerDouble dbl;
    ASSERT_TRUE(dbl.start());
    TEscComm c(channel(dbl.tcpPort()), 0, false);
    uint8_t buf[8];
    EXPECT_EQ(c.Open(), -1);
    EXPECT_EQ(c.Write(kFrame, 8), -1);
    EXPECT_EQ(c.Read(buf, 4, 50), -1);
    EXPECT_EQ(c.Flush(), -1);
    EXPECT_EQ(c.Close(), 0);
    EXPECT_TRUE(c.Sockets().empty());
    // The double is listening throughout, so zero connections means none was tried, not that one
    // failed.
    EXPECT_EQ(dbl.connectionCount(), 0);
}

TEST(TEscComm, TcpExchangeReadsAReplyArrivingInPieces)
{
    app();
    NetControllerDouble dbl;
    ASSERT_TRUE(dbl.start());
    dbl.setSplitReplies(30);
    TEscComm c(channel(dbl.tcpPort()), 0, true);
    EXPECT_EQ(c.Read(nullptr, 1, 10), 19010); // no socket yet
    const QByteArray frame = frameWithSum(QByteArray(reinterpret_cast<const char *>(kFrame), 8));
    // The first write connects the channel.
    ASSERT_EQ(c.Write(reinterpret_cast<const uint8_t *>(frame.constData()), int(frame.size())), 0);
    EXPECT_TRUE(c.IsConnected());
    uint8_t reply[8] = {};
    ASSERT_EQ(c.Read(reply, 8, 500), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(reply), 8), testdouble::buildReplyFrame(1, 0, QByteArray("\x10\x20", 2)));
    // Nothing more comes: the next read times out.
    EXPECT_EQ(c.Read(reply, 1, 50), 19105);
    EXPECT_EQ(c.Flush(), 0);
    EXPECT_EQ(c.Close(), 0);
    EXPECT_FALSE(c.IsConnected());
}

TEST(TEscComm, PeerClosingDuringAReadEndsIt)
{
    app();
    NetControllerDouble dbl;
    ASSERT_TRUE(dbl.start());
    // Queued before the write so that the frame stays unanswered; a reply would satisfy the read
    // before the close is noticed.
    dbl.queueFault(Fault::drop());
    TEscComm c(channel(dbl.tcpPort()), 0, true);
    ASSERT_EQ(c.Open(), 0);
    const QByteArray frame = frameWithSum(QByteArray(reinterpret_cast<const char *>(kFrame), 8));
    ASSERT_EQ(c.Write(reinterpret_cast<const uint8_t *>(frame.constData()), 8), 0);
    // The peer goes away once it has the frame, during the read or before it.
    std::thread closer([&] {
        dbl.waitForFrames(1, 10000);
        dbl.closeConnections();
    });
    uint8_t reply[8];
    // A closed peer has its own code, distinct from the 19105 of a read that times out.
    EXPECT_EQ(c.Read(reply, 6, 2000), 19405);
    // The thread uses dbl by reference and must end before dbl is destroyed.
    closer.join();
}

TEST(TEscComm, OpenReturnsTheConnectFailure)
{
    app();
    uint16_t port;
    {
        RawListener l;
        // The listener closes at the end of this block, leaving a port number on which nothing
        // listens.
        port = l.port;
    }
    TEscComm c(channel(port), 0, true);
    EXPECT_EQ(c.Open(), ScpStatus::Refused);
    EXPECT_FALSE(c.IsConnected());
    // Write tries to connect by itself, so it reports the same refusal as Open instead of -1.
    EXPECT_EQ(c.Write(kFrame, 8), ScpStatus::Refused);
}

TEST(TEscComm, ConnectWithoutAnswerTimesOutWith19118)
{
    app();
    // A listener whose accept queue is full drops further connection requests.
    RawListener l(0);
    int fillers[3];
    for (int &f : fillers) {
        // Non-blocking, because a filler that finds the queue full would otherwise hang the test
        // in its connect.
        f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        testdouble::connectLoopback(f, l.port);
    }
    // Once one filler is in, the queue is full and later requests go unanswered.
    std::vector<pollfd> polls;
    for (int f : fillers)
        polls.push_back({f, POLLOUT, 0});
    ::poll(polls.data(), polls.size(), 10000);
    TEscComm c(channel(l.port), 0, true);
    const int r = c.Write(kFrame, 8);
    // Closed before the result is examined, since GTEST_SKIP returns from the test.
    for (int f : fillers)
        ::close(f);
    if (r == 0)
        GTEST_SKIP() << "the system accepted the connection anyway";
    EXPECT_EQ(r, 19118);
}

TEST(TEscComm, ChunkThatOverflowsTheReceiveBufferIsDiscarded)
{
    app();
    RawListener l;
    TestFlag firstTaken, finished;
    std::thread peer([&] {
        const int fd = ::accept(l.fd, nullptr, nullptr);
        const QByteArray a(1000, 'a'), b(100, 'b');
        ::send(fd, a.constData(), size_t(a.size()), 0);
        // The second chunk goes once the first is in the channel's buffer.
        firstTaken.wait();
        ::send(fd, b.constData(), size_t(b.size()), 0);
        // Holds the connection open until the buffer has been checked, so that a close cannot
        // affect the result.
        finished.wait();
        ::close(fd);
    });
    TEscComm c(channel(l.port), 0, true);
    // Counts what the socket thread hands over, taken or discarded.
    std::atomic<int> delivered {0};
    // The channel's own handler is kept and called first. Since delivered grows only after it
    // returns, a total of 1100 proves the second chunk has already been dealt with. The wrapper is
    // installed before Open, while no data can arrive.
    const auto handData = c.OnReceive;
    c.OnReceive = [&, handData](int socket, const char *data, int count) {
        handData(socket, data, count);
        delivered += count;
    };
    ASSERT_EQ(c.Open(), 0);
    EXPECT_TRUE(waitUntil([&] { return c.ReceivedCount() == 1000; }));
    firstTaken = true;
    EXPECT_TRUE(waitUntil([&] { return delivered == 1100; }));
    // 1000 bytes are held and 100 more came: the count stays at 1000, so the chunk is dropped
    // whole, not cut to fit.
    EXPECT_EQ(c.ReceivedCount(), 1000);
    std::vector<uint8_t> buf(1000);
    EXPECT_EQ(c.Read(buf.data(), 1000, 100), 0);
    EXPECT_EQ(buf[999], 'a');
    finished = true;
    peer.join();
}

TEST(TEscComm, UdpChannelTakesRepliesOnlyFromItsPeer)
{
    app();
    NetControllerDouble dbl;
    ASSERT_TRUE(dbl.start());
    TEscComm c(channel(dbl.udpPort(), true), 0, true);
    const QByteArray frame = frameWithSum(QByteArray(reinterpret_cast<const char *>(kFrame), 8));
    // The delay lets the stray datagram arrive ahead of the real reply.
    dbl.queueFault(Fault::late(100));
    ASSERT_EQ(c.Write(reinterpret_cast<const uint8_t *>(frame.constData()), 8), 0);
    ASSERT_TRUE(waitUntil([&] { return dbl.framesReceived() == 1; }));
    // As long as the expected reply, so if it were accepted it would satisfy the read and show 'x'
    // in reply[0].
    dbl.sendStrayDatagram(QByteArray(8, 'x'));
    uint8_t reply[8];
    ASSERT_EQ(c.Read(reply, 8, 1000), 0);
    EXPECT_EQ(reply[0], 0x5A);
    EXPECT_EQ(reply[1], 0x01);
    // The stray was not left queued behind the reply either.
    EXPECT_EQ(c.Read(reply, 1, 50), 19105);
}

TEST(TEscComm, FactoryBuildsSocketChannels)
{
    const ScpChannel::Factory f = TEscComm::Factory();
    ASSERT_TRUE(bool(f));
    std::unique_ptr<ScpChannel> ch = f(channel(1001, true), 3, true);
    // The factory returns the base type; esc only borrows the object, which ch owns.
    auto *esc = dynamic_cast<TEscComm *>(ch.get());
    ASSERT_NE(esc, nullptr);
    EXPECT_TRUE(esc->IsUdp());
    EXPECT_EQ(esc->Index(), 3);
}
