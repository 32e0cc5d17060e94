#include "comm/TMplClientSocket.h"

#include "comm/tests/TMplSocketTestSupport.h"
#include "tests/double/LoopbackTcpServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace socktest;

namespace {

// A loopback TCP peer that accepts one connection and runs a script on it.
struct Peer
{
    int listener = -1;
    uint16_t port = 0;
    std::thread thread;

    explicit Peer(std::function<void(int fd)> script)
    {
        listener = testdouble::openLoopbackSocket(SOCK_STREAM, port);
        ::listen(listener, 2);
        thread = std::thread([this, script] {
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd >= 0) {
                script(fd);
                ::close(fd);
            }
        });
    }
    ~Peer()
    {
        ::shutdown(listener, SHUT_RDWR);
        thread.join();
        ::close(listener);
    }
};

void sendBytes(int fd, const QByteArray &b)
{
    ::send(fd, b.constData(), size_t(b.size()), MSG_NOSIGNAL);
}

// A peer script: sends `first`, sends `second` once `next` is set, then keeps the
// connection until `done` is set.
std::function<void(int)> sendTwice(const QByteArray &first, const TestFlag &next, const QByteArray &second,
                                   const TestFlag &done)
{
    return [&, first, second](int fd) {
        sendBytes(fd, first);
        next.wait();
        sendBytes(fd, second);
        done.wait();
    };
}

// Counts the bytes the socket thread hands to the client, kept or not.
void countDelivered(TMplClientSocket &c, std::atomic<int> &delivered)
{
    const auto handData = c.OnData;
    c.OnData = [&delivered, handData](int kind, TMplCustomSocket *s, const TMplNotifyArg &a) {
        handData(kind, s, a);
        delivered += a.length;
    };
}

// A loopback port whose listener has just gone, so that connecting to it is refused.
uint16_t closedPort()
{
    Peer p([](int) {});
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0); // let the peer finish
    testdouble::connectLoopback(fd, p.port);
    ::close(fd);
    return p.port;
}

struct Notes
{
    std::mutex lock;
    std::vector<int> kinds;
    void attach(TMplClientSocket &s)
    {
        s.OnClientNotify = [this](int kind, TMplCustomSocket *, const TMplNotifyArg &) {
            std::lock_guard<std::mutex> l(lock);
            kinds.push_back(kind);
        };
    }
    bool has(int kind)
    {
        std::lock_guard<std::mutex> l(lock);
        return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
    }
};

} // namespace

TEST(TMplClientSocket, ConnectWithoutWaitingReportsTheOutcomeLater)
{
    TestFlag done;
    Peer peer([&](int) { done.wait(); });
    Notes n;
    TMplClientSocket c;
    EXPECT_EQ(c.StartupStatus(), 0);
    EXPECT_EQ(c.SocketKind(), 2);
    n.attach(c);
    EXPECT_EQ(c.Connect(Loopback, peer.port, 0), 0);
    EXPECT_TRUE(waitUntil([&] { return n.has(TMplCustomSocket::NkConnected); }));
    EXPECT_EQ(c.GetState(), TMplCustomSocket::StConnected);
    // One socket at a time.
    EXPECT_EQ(c.Connect(Loopback, peer.port, 100), 16290);
    EXPECT_EQ(c.Attach(5, 100), 16290);
    EXPECT_EQ(c.Disconnect(1000), 0);
    EXPECT_TRUE(waitUntil([&] { return n.has(TMplCustomSocket::NkClosed); }));
    done = true;
}

TEST(TMplClientSocket, RefusedConnectWaitsForItsStatus)
{
    const uint16_t port = closedPort();
    TMplClientSocket c;
    EXPECT_EQ(c.Connect(Loopback, port, 2000), 16289);
    EXPECT_EQ(c.GetState(), TMplCustomSocket::StNone);
    EXPECT_EQ(c.Socket(), -1);
    EXPECT_EQ(c.ConnectByName(QString(), port, 100), 16002);
    EXPECT_EQ(c.Disconnect(100), 16290);
    EXPECT_EQ(c.StartReceive(100), 16290);
}

TEST(TMplClientSocket, BroadcastDatagramIsConnectedAtOnce)
{
    TMplClientSocket c;
    c.SetBroadcast(true);
    EXPECT_TRUE(c.IsDatagram());
    EXPECT_EQ(c.Connect(Loopback, 40000, 30000), 0);
    EXPECT_EQ(c.GetState(), TMplCustomSocket::StConnected);
    EXPECT_EQ(c.RemoteAddress(), 0xFFFFFFFFu);
    EXPECT_GE(c.LocalPort(), 64900);
    c.SetDatagram(false);
    EXPECT_FALSE(c.IsBroadcast());
}

TEST(TMplClientSocket, ReadWaitsOnceAndReturnsWhatCame)
{
    TestFlag next, done;
    Peer peer(sendTwice(QByteArray(40, 'a'), next, QByteArray(30, 'b'), done));
    TMplClientSocket c;
    ASSERT_EQ(c.Connect(Loopback, peer.port, 2000), 0);
    ASSERT_TRUE(waitUntil([&] { return c.BytesInRing() == 40; }));
    // The second part is sent once the read has taken the first out of the ring, that
    // is, once it waits: sent earlier, it would be read at once and the one wait would
    // run to its bound.
    std::thread release([&] {
        QDeadlineTimer giveUp(30000);
        while (c.BytesInRing() != 0 && !giveUp.hasExpired())
            std::this_thread::yield();
        next = true;
    });
    char buf[100];
    int len = 100;
    const int read = c.Read(buf, len, 30000);
    release.join();
    EXPECT_EQ(read, 0);
    EXPECT_EQ(len, 70);
    EXPECT_EQ(buf[39], 'a');
    EXPECT_EQ(buf[40], 'b');
    len = 10;
    EXPECT_EQ(c.ReadAvailable(buf, len, 50), 16038);
    len = 5;
    EXPECT_EQ(c.Read(buf, len, 0), 0); // no wait: what is there
    EXPECT_EQ(len, 0);
    done = true;
}

TEST(TMplClientSocket, ReadAvailableReturnsDataArrivingWithinTheTimeOut)
{
    TestFlag reading, done;
    Peer peer([&](int fd) {
        reading.wait(); // the data comes once the read is about to begin
        sendBytes(fd, "xyz");
        done.wait();
    });
    TMplClientSocket c;
    ASSERT_EQ(c.Connect(Loopback, peer.port, 2000), 0);
    char buf[10];
    int len = 10;
    reading = true;
    EXPECT_EQ(c.ReadAvailable(buf, len, 10000), 0);
    EXPECT_EQ(QByteArray(buf, len), QByteArray("xyz"));
    done = true;
}

TEST(TMplClientSocket, RingKeeps2048BytesAndStartReceiveEmptiesIt)
{
    TestFlag next, done;
    Peer peer(sendTwice(QByteArray(1500, 'a'), next, QByteArray(1500, 'b'), done));
    TMplClientSocket c;
    std::atomic<int> delivered {0};
    countDelivered(c, delivered);
    ASSERT_EQ(c.Connect(Loopback, peer.port, 2000), 0);
    EXPECT_TRUE(waitUntil([&] { return c.BytesInRing() == 1500; }));
    next = true;
    EXPECT_TRUE(waitUntil([&] { return delivered == 3000; }));
    EXPECT_EQ(c.BytesInRing(), 2048);
    EXPECT_EQ(c.StartReceive(30000), 0);
    EXPECT_EQ(c.BytesInRing(), 0);
    done = true;
}

TEST(TMplClientSocket, SendRingAccepts15Items)
{
    TMplClientSocket c;
    const char d[4] = {};
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(c.RingPut(d, 4), 0) << i;
    EXPECT_EQ(c.RingPut(d, 4), -1);
    EXPECT_EQ(c.RingPut(d, 1025), -1);
    char out[1024];
    int len = 2;
    EXPECT_EQ(c.RingGet(out, len), -1); // too small: consumed anyway
    EXPECT_EQ(len, 4);
}

TEST(TMplClientSocket, SendReachesThePeer)
{
    std::atomic<int> got{0};
    Peer peer([&](int fd) {
        char b[16];
        const ssize_t n = ::recv(fd, b, sizeof b, 0);
        got = int(n);
    });
    TMplClientSocket c;
    ASSERT_EQ(c.Connect(Loopback, peer.port, 2000), 0);
    EXPECT_EQ(c.Send("hello", 5), 0);
    EXPECT_TRUE(waitUntil([&] { return got == 5; }));
    // The peer may see the bytes before the socket thread counted the frame.
    EXPECT_TRUE(waitUntil([&] { return c.FramesSent() == 1; }));
}

TEST(TMplClientSocket, UnacceptedOfferShutsTheConnectionDown)
{
    std::atomic<int> offers{0};
    TestFlag listening;
    TMplCustomSocket server;
    server.OnNotify = [&](int kind, TMplCustomSocket *, const TMplNotifyArg &a) {
        if (kind == TMplCustomSocket::NkListening)
            listening = true;
        if (kind == TMplCustomSocket::NkAccept) {
            ++offers;
            EXPECT_EQ(a.offer->peerAddress, Loopback);
        }
    };
    // A port of the system's choosing, read back once listening.
    ASSERT_EQ(server.PostCommand(TMplCustomSocket::CmListen, 0, 0), 0);
    ASSERT_TRUE(waitUntil([&] { return bool(listening); }));
    EXPECT_EQ(server.GetState(), TMplCustomSocket::StListening);
    const uint16_t port = uint16_t(server.LocalPort());
    ASSERT_NE(port, 0);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(testdouble::connectLoopback(fd, port), 0);
    ASSERT_TRUE(waitUntil([&] { return offers == 1; }));
    char b;
    timeval tv{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    EXPECT_EQ(::recv(fd, &b, 1, 0), 0); // orderly shutdown
    ::close(fd);
}
