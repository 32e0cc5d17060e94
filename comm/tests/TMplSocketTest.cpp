/*
 * Runs TMplSocket against real Qt sockets on the loopback address and checks its callbacks, owner
 * messages and return codes. ConnectTo and Listen only start the work; the outcome arrives later
 * through callbacks, which Events stores under a mutex, and through messages, which Owner stores.
 * The tests poll both with waitUntil, which also runs the main thread's events that the Qt peers
 * depend on. A test that goes on to use a connection takes its socket number from the first
 * recorded connect, so it waits for that callback first.
 */
#include "comm/TMplSocket.h"

#include "comm/tests/TMplSocketTestSupport.h"
#include "platform/MessageEvent.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

using namespace socktest;

namespace {

// Records the messages posted to an owner window.
class Owner : public QObject
{
public:
    struct Msg
    {
        int message;
        qint64 w;
        qint64 l;
    };
    bool event(QEvent *e) override
    {
        if (!platform::MessageEvent::isMessage(e))
            return QObject::event(e);
        auto *m = static_cast<platform::MessageEvent *>(e);
        msgs.push_back({m->message(), m->wParam(), m->lParam()});
        return true;
    }
    // An l of -1 stands for any value, so has(NtRunning) matches on the message number alone, and
    // a message whose l really is -1 cannot be looked for by that value.
    bool has(int message, qint64 l = -1) const
    {
        for (const Msg &m : msgs)
            if (m.message == message && (l == -1 || m.l == l))
                return true;
        return false;
    }
    std::vector<Msg> msgs;
};

// The callbacks capture this object, so it must outlive the socket: the tests declare it before
// the TMplSocket, and locals are destroyed in reverse order. The lock is needed because a callback
// can run on another thread than the test.
struct Events
{
    std::mutex lock;
    std::vector<std::pair<int, int>> connects;
    std::vector<std::pair<int, int>> closes;
    QByteArray received;
    std::vector<int> sends;

    void attach(TMplSocket &s)
    {
        s.OnConnect = [this](int so, int st) { std::lock_guard<std::mutex> l(lock); connects.push_back({so, st}); };
        s.OnClose = [this](int so, int e) { std::lock_guard<std::mutex> l(lock); closes.push_back({so, e}); };
        s.OnSend = [this](int, int, int st) { std::lock_guard<std::mutex> l(lock); sends.push_back(st); };
    }
    size_t connectCount() { std::lock_guard<std::mutex> l(lock); return connects.size(); }
    size_t closeCount() { std::lock_guard<std::mutex> l(lock); return closes.size(); }
};

// Binding to port 0 lets the system pick a free port, and closing the server leaves it with no
// listener. Nothing reserves the number afterwards, which is why the listen test skips when the
// port turns out to be taken.
uint16_t closedTcpPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const uint16_t p = s.serverPort();
    s.close();
    return p;
}

} // namespace

TEST(TMplSocket, TcpConnectSendReceiveAndClose)
{
    app();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    Owner owner;
    Events ev;
    TMplSocket sock(&owner);
    ev.attach(sock);
    EXPECT_TRUE(waitUntil([&] { return owner.has(TMplSocket::NtRunning); }));

    ASSERT_EQ(sock.ConnectTo(Loopback, server.serverPort()), 0);
    // The client's callback and the server's accept happen independently, so both are awaited;
    // without the second, nextPendingConnection could return null.
    ASSERT_TRUE(waitUntil([&] { return ev.connectCount() == 1 && server.hasPendingConnections(); }));
    const int s = ev.connects[0].first;
    EXPECT_EQ(ev.connects[0].second, 0);
    EXPECT_EQ(sock.SocketState(s), TMplSocket::StConnected);
    EXPECT_EQ(sock.RemotePort(s), server.serverPort());
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());

    ASSERT_EQ(sock.Send(s, "hello", 5), 0);
    ASSERT_TRUE(waitUntil([&] { return peer->bytesAvailable() >= 5; }));
    EXPECT_EQ(peer->readAll(), QByteArray("hello"));

    // Without OnReceive incoming data sets the receive event; TakeData hands it out.
    peer->write("abc");
    // write only buffers; flush hands the bytes to the system now, because this thread goes into
    // WaitData next instead of its event loop.
    peer->flush();
    EXPECT_EQ(sock.WaitData(s, 2000), 0);
    int n = 0;
    EXPECT_EQ(sock.TakeData(s, n), QByteArray("abc"));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(sock.WaitData(s, 20), ScpStatus::SocketTimeout);

    ASSERT_EQ(sock.CloseSocket(s), 0);
    ASSERT_TRUE(waitUntil([&] { return ev.closeCount() == 1; }));
    EXPECT_EQ(sock.SocketState(s), TMplSocket::StError); // no longer registered
    EXPECT_TRUE(waitUntil([&] { return owner.has(TMplSocket::NtNetEvent, TMplSocket::EvClose); }));
    EXPECT_TRUE(owner.has(TMplSocket::NtNetEvent, TMplSocket::EvConnect));
}

TEST(TMplSocket, RefusedConnectReportsAndRemovesTheSocket)
{
    app();
    Events ev;
    TMplSocket sock;
    ev.attach(sock);
    ASSERT_EQ(sock.ConnectTo(Loopback, closedTcpPort()), 0);
    ASSERT_TRUE(waitUntil([&] { return ev.connectCount() == 1; }));
    EXPECT_EQ(ev.connects[0].second, ScpStatus::Refused);
    EXPECT_TRUE(sock.Sockets().empty());
}

TEST(TMplSocket, PeerCloseIsReported)
{
    app();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    Events ev;
    TMplSocket sock;
    ev.attach(sock);
    sock.ConnectTo(Loopback, server.serverPort());
    ASSERT_TRUE(waitUntil([&] { return ev.connectCount() == 1 && server.hasPendingConnections(); }));
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    const int s = ev.connects[0].first;
    // A waiter learns that the socket went away (whether it waits already or not).
    std::atomic<int> waitResult{1};
    // WaitData blocks, so it runs on its own thread while this one keeps processing events until
    // the close is reported. The start value 1 differs from the expected -1, so a result that was
    // never stored would show.
    std::thread waiter([&] { waitResult = sock.WaitData(s, 10000); });
    peer->close();
    ASSERT_TRUE(waitUntil([&] { return ev.closeCount() == 1; }));
    waiter.join();
    EXPECT_EQ(waitResult, -1);
    EXPECT_EQ(ev.closes[0].second, 0);
}

TEST(TMplSocket, SendQueueHolds31ItemsAndRefusesOversizedData)
{
    TMplSocket sock;
    char data[TMplSocket::BufferSize + 1] = {};
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(sock.QueuePut(7, 10, data), 0) << i;
    EXPECT_EQ(sock.QueuePut(7, 10, data), -1);
    EXPECT_EQ(sock.Send(7, data, 10), -1);

    int s = 0, n = 0;
    char out[TMplSocket::BufferSize];
    // The queued item has 10 bytes and the limit is 5: the call fails but still reports the length
    // 10 and drops the item. The queue goes from 31 to 30 items, so the next QueuePut fits again.
    EXPECT_EQ(sock.QueueGet(s, n, out, 5), -1); // too small: consumed anyway
    EXPECT_EQ(n, 10);
    EXPECT_EQ(sock.QueuePut(7, 10, data), 0);

    // The first queue is full again, so a fresh socket is needed to show that Send refuses because
    // of the size.
    TMplSocket other;
    EXPECT_EQ(other.Send(1, data, TMplSocket::BufferSize + 1), -1);
    EXPECT_EQ(other.QueueGet(s, n, out, TMplSocket::BufferSize), -1); // empty
}

TEST(TMplSocket, UnknownSocketsAnswerAsDocumented)
{
    TMplSocket sock;
    EXPECT_EQ(sock.SocketState(42), TMplSocket::StError);
    EXPECT_EQ(sock.SignalSocket(42), -1);
    EXPECT_EQ(sock.WaitData(42, 10), -1);
    EXPECT_EQ(sock.ConnectSocket(42), ScpStatus::SocketGeneric);
    int n = 0;
    EXPECT_TRUE(sock.TakeData(42, n).isEmpty());
    EXPECT_EQ(sock.ConnectToHost(QString(), 1000), ScpStatus::InvalidUrl);
    EXPECT_EQ(TMplSocket::ResolveHost(QStringLiteral("localhost")), Loopback);
}

TEST(TMplSocket, DatagramSocketBindsFrom65000Down)
{
    app();
    // Hold 65000 and 64999 so that the socket has to go down to 64998.
    QUdpSocket a, b;
    const bool held = a.bind(QHostAddress::AnyIPv4, 65000) && b.bind(QHostAddress::AnyIPv4, 64999);
    if (!held)
        GTEST_SKIP() << "ports 65000/64999 are in use";
    Events ev;
    TMplSocket sock;
    ev.attach(sock);
    sock.SetUdp(true);
    // Nobody has to listen on 40000: UDP has no handshake, so the connect can succeed without a
    // peer.
    sock.ConnectTo(Loopback, 40000);
    ASSERT_TRUE(waitUntil([&] { return ev.connectCount() == 1; }));
    const int s = ev.connects[0].first;
    EXPECT_EQ(ev.connects[0].second, 0);
    EXPECT_EQ(sock.LocalPort(s), 64998);
}

TEST(TMplSocket, DatagramBindFailsWhenTheWholeRangeIsTaken)
{
    app();
    std::vector<std::unique_ptr<QUdpSocket>> held;
    // Both ends are included, so 101 sockets are held, and the vector keeps them bound until the
    // test ends.
    for (int p = 65000; p >= 64900; --p) {
        auto u = std::make_unique<QUdpSocket>();
        if (!u->bind(QHostAddress::AnyIPv4, uint16_t(p)))
            GTEST_SKIP() << "port " << p << " is in use";
        held.push_back(std::move(u));
    }
    Owner owner;
    Events ev;
    TMplSocket sock(&owner);
    ev.attach(sock);
    sock.SetUdp(true);
    sock.ConnectTo(Loopback, 40000);
    // Running out of ports is told to the owner as NtFailure while OnConnect stays silent, unlike
    // a refused TCP connect, which does call OnConnect.
    EXPECT_TRUE(waitUntil([&] { return owner.has(TMplSocket::NtFailure); }));
    EXPECT_EQ(ev.connectCount(), 0u);
    EXPECT_TRUE(sock.Sockets().empty());
}

TEST(TMplSocket, BroadcastConnectsAtOnceWithoutTraffic)
{
    app();
    Owner owner;
    Events ev;
    TMplSocket sock(&owner);
    ev.attach(sock);
    sock.SetBroadcast(true);
    EXPECT_FALSE(sock.IsBroadcast()); // broadcast needs datagram mode
    sock.SetUdp(true);
    sock.SetBroadcast(true);
    EXPECT_TRUE(sock.IsBroadcast());
    sock.ConnectTo(Loopback, 40000);
    ASSERT_TRUE(waitUntil([&] { return ev.connectCount() == 1; }));
    const int s = ev.connects[0].first;
    EXPECT_EQ(ev.connects[0].second, 0);
    // The all-ones broadcast address replaces the loopback address that was given to ConnectTo.
    EXPECT_EQ(sock.RemoteAddress(s), 0xFFFFFFFFu);
    EXPECT_EQ(sock.SocketState(s), TMplSocket::StConnected);
    EXPECT_TRUE(waitUntil([&] { return owner.has(TMplSocket::NtNetEvent, TMplSocket::EvConnect); }));
    sock.SetUdp(false);
    EXPECT_FALSE(sock.IsBroadcast());
}

TEST(TMplSocket, DatagramsFromStrangersAreDropped)
{
    app();
    QUdpSocket peer, stranger;
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    // The stranger shares the peer's IP address and differs only in its port, so the port must be
    // part of the sender check.
    ASSERT_TRUE(stranger.bind(QHostAddress::LocalHost, 0));
    Events ev;
    std::mutex lock;
    QList<QByteArray> got;
    TMplSocket sock;
    ev.attach(sock);
    sock.OnReceive = [&](int, const char *d, int n) { std::lock_guard<std::mutex> l(lock); got.append(QByteArray(d, n)); };
    sock.SetUdp(true);
    sock.ConnectTo(Loopback, peer.localPort());
    ASSERT_TRUE(waitUntil([&] { return ev.connectCount() == 1; }));
    const int s = ev.connects[0].first;
    const uint16_t local = sock.LocalPort(s);
    stranger.writeDatagram("bad", QHostAddress::LocalHost, local);
    peer.writeDatagram("one", QHostAddress::LocalHost, local);
    peer.writeDatagram("two", QHostAddress::LocalHost, local);
    // The stranger's datagram went first: had it been taken, it would be in the list.
    ASSERT_TRUE(waitUntil([&] { std::lock_guard<std::mutex> l(lock); return got.size() >= 2; }));
    // Taken only after waitUntil, whose condition locks the same non-recursive mutex. Being the
    // last local, it is freed before the socket is destroyed.
    std::lock_guard<std::mutex> l(lock);
    EXPECT_EQ(got, (QList<QByteArray>{"one", "two"}));
}

TEST(TMplSocket, ListenAcceptsConnections)
{
    app();
    Events ev;
    // -5 marks that OnListen has not run yet; 0 cannot serve because it means success.
    std::atomic<int> listenStatus{-5};
    QTcpSocket client;
    TMplSocket sock;
    ev.attach(sock);
    sock.OnListen = [&](int, int st) { listenStatus = st; };
    const uint16_t port = closedTcpPort();
    sock.Listen(port);
    ASSERT_TRUE(waitUntil([&] { return listenStatus != -5; }));
    if (listenStatus != 0)
        GTEST_SKIP() << "port " << port << " is in use";
    client.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitUntil([&] { return ev.connectCount() == 1; }));
    const int s = ev.connects[0].first;
    EXPECT_EQ(sock.SocketState(s), TMplSocket::StConnected);
    // The listening socket stays registered beside the accepted one, which makes two.
    EXPECT_EQ(sock.Sockets().size(), 2u);
}
