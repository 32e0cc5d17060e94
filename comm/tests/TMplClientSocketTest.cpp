#include "comm/TMplClientSocket.h"

#include "comm/tests/TMplSocketTestSupport.h"
#include "tests/double/LoopbackTcpServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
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

// A peer script: sends `first`, waits `gapMs`, sends `second`, then stays `lingerMs`.
std::function<void(int)> sendTwice(const QByteArray &first, int gapMs, const QByteArray &second, int lingerMs)
{
    return [=](int fd) {
        sendBytes(fd, first);
        QThread::msleep(unsigned(gapMs));
        sendBytes(fd, second);
        QThread::msleep(unsigned(lingerMs));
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
    std::atomic<bool> done{false};
    Peer peer([&](int) {
        while (!done)
            QThread::msleep(5);
    });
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
    EXPECT_EQ(c.Connect(Loopback, 40000, 1000), 0);
    EXPECT_EQ(c.GetState(), TMplCustomSocket::StConnected);
    EXPECT_EQ(c.RemoteAddress(), 0xFFFFFFFFu);
    EXPECT_GE(c.LocalPort(), 64900);
    c.SetDatagram(false);
    EXPECT_FALSE(c.IsBroadcast());
}

TEST(TMplClientSocket, ReadWaitsOnceAndReturnsWhatCame)
{
    Peer peer(sendTwice(QByteArray(40, 'a'), 150, QByteArray(30, 'b'), 300));
    TMplClientSocket c;
    ASSERT_EQ(c.Connect(Loopback, peer.port, 2000), 0);
    ASSERT_TRUE(waitUntil([&] { return c.BytesInRing() == 40; }));
    char buf[100];
    int len = 100;
    EXPECT_EQ(c.Read(buf, len, 2000), 0);
    EXPECT_EQ(len, 70);
    EXPECT_EQ(buf[39], 'a');
    EXPECT_EQ(buf[40], 'b');
    len = 10;
    EXPECT_EQ(c.ReadAvailable(buf, len, 50), 16038);
    len = 5;
    EXPECT_EQ(c.Read(buf, len, 0), 0); // no wait: what is there
    EXPECT_EQ(len, 0);
}

TEST(TMplClientSocket, ReadAvailableReturnsDataArrivingWithinTheTimeOut)
{
    Peer peer([](int fd) {
        QThread::msleep(100);
        sendBytes(fd, "xyz");
        QThread::msleep(200);
    });
    TMplClientSocket c;
    ASSERT_EQ(c.Connect(Loopback, peer.port, 2000), 0);
    char buf[10];
    int len = 10;
    EXPECT_EQ(c.ReadAvailable(buf, len, 2000), 0);
    EXPECT_EQ(QByteArray(buf, len), QByteArray("xyz"));
}

TEST(TMplClientSocket, RingKeeps2048BytesAndStartReceiveEmptiesIt)
{
    Peer peer(sendTwice(QByteArray(1500, 'a'), 50, QByteArray(1500, 'b'), 300));
    TMplClientSocket c;
    ASSERT_EQ(c.Connect(Loopback, peer.port, 2000), 0);
    EXPECT_TRUE(waitUntil([&] { return c.BytesInRing() == 2048; }));
    QThread::msleep(50);
    EXPECT_EQ(c.BytesInRing(), 2048);
    EXPECT_EQ(c.StartReceive(1000), 0);
    EXPECT_EQ(c.BytesInRing(), 0);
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
    EXPECT_EQ(c.FramesSent(), 1);
}

TEST(TMplClientSocket, UnacceptedOfferShutsTheConnectionDown)
{
    std::atomic<int> offers{0};
    std::atomic<bool> listening{false};
    TMplCustomSocket server;
    server.OnNotify = [&](int kind, TMplCustomSocket *, const TMplNotifyArg &a) {
        if (kind == TMplCustomSocket::NkListening)
            listening = true;
        if (kind == TMplCustomSocket::NkAccept) {
            ++offers;
            EXPECT_EQ(a.offer->peerAddress, Loopback);
        }
    };
    const uint16_t port = closedPort();
    ASSERT_EQ(server.PostCommand(TMplCustomSocket::CmListen, port, 0), 0);
    ASSERT_TRUE(waitUntil([&] { return listening.load(); }));
    EXPECT_EQ(server.GetState(), TMplCustomSocket::StListening);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(testdouble::connectLoopback(fd, port), 0);
    ASSERT_TRUE(waitUntil([&] { return offers == 1; }));
    char b;
    timeval tv{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    EXPECT_EQ(::recv(fd, &b, 1, 0), 0); // orderly shutdown
    ::close(fd);
}
