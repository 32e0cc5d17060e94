/*
 * Checks TScpServerApi against a server double on the loopback address: its blocking calls, their
 * result codes and the states it ends in. Address and port are set before Connect, and an exchange
 * is a SendBlock followed by a ReceiveBlock that waits for a given number of bytes. State changes
 * also come through OnServerState on the socket thread, so StateLog records them under a lock and
 * the tests wait for them.
 */
#include "comm/TScpServerApi.h"

#include "comm/ScpRequestBlock.h"
#include "comm/tests/TMplSocketTestSupport.h"
#include "tests/double/NetControllerDouble.h"
#include "tests/double/NetScpServerDouble.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using namespace socktest;
using testdouble::NetControllerDouble;
using testdouble::NetScpServerDouble;
using testdouble::ServerFault;

namespace {
// Each pair is the new state, then the old one, so {1, 0} means connected from disconnected. The
// log must be declared before the api, whose callback holds a pointer to it.
struct StateLog
{
    std::mutex lock;
    std::vector<std::pair<int, int>> changes;
    void attach(TScpServerApi &api)
    {
        api.OnServerState = [this](int n, int o) { std::lock_guard<std::mutex> l(lock); changes.push_back({n, o}); };
    }
    std::vector<std::pair<int, int>> get() { std::lock_guard<std::mutex> l(lock); return changes; }
};
} // namespace

TEST(TScpServerApi, ConnectsToTheAddressWithoutAHostName)
{
    app();
    NetScpServerDouble server(nullptr);
    ASSERT_TRUE(server.start());
    StateLog log;
    TScpServerApi api;
    log.attach(api);
    api.IpAddress = Loopback;
    api.Port = server.port();
    EXPECT_EQ(api.Connect(), 0);
    EXPECT_EQ(api.State(), TScpServerApi::Connected);
    EXPECT_TRUE(waitUntil([&] { return !log.get().empty(); }));
    EXPECT_EQ(log.get(), (std::vector<std::pair<int, int>>{{1, 0}}));
    EXPECT_TRUE(waitUntil([&] { return server.connectionCount() == 1; }));

    // The server going away: state 0, and sending is refused.
    server.closeConnections();
    EXPECT_TRUE(waitUntil([&] { return api.State() == TScpServerApi::Disconnected; }));
    EXPECT_EQ(api.SendBlock(ScpRequestBlock{}.toBytes()), ScpStatus::SocketGeneric);
    QByteArray out;
    EXPECT_EQ(api.ReceiveBlock(out, 10, 376), ScpStatus::SocketGeneric);
}

TEST(TScpServerApi, RefusedConnectionEndsInState3)
{
    app();
    uint16_t port;
    {
        // Leaving the block destroys the server, which frees the port, so the connect below finds
        // no listener.
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        port = s.serverPort();
    }
    StateLog log;
    TScpServerApi api;
    log.attach(api);
    api.IpAddress = Loopback;
    api.Port = port;
    EXPECT_EQ(api.Connect(), ScpStatus::Refused);
    EXPECT_EQ(api.State(), TScpServerApi::ConnectFailed);
    // The callback runs on the socket thread, just after the state changed.
    EXPECT_TRUE(waitUntil([&] { return !log.get().empty(); }));
    EXPECT_EQ(log.get(), (std::vector<std::pair<int, int>>{{3, 0}}));
}

TEST(TScpServerApi, UnresolvedHostFailsAtOnce)
{
    TScpServerApi api;
    api.HostName.clear();
    EXPECT_EQ(api.Connect(), ScpStatus::InvalidUrl);
    // A host that cannot be resolved leaves the state at Disconnected; a refused connection goes
    // to ConnectFailed.
    EXPECT_EQ(api.State(), TScpServerApi::Disconnected);
}

TEST(TScpServerApi, AnswerArrivingInPiecesIsAccumulated)
{
    app();
    NetControllerDouble ctrl;
    NetScpServerDouble server(&ctrl);
    ASSERT_TRUE(server.start());
    // Faults are queued ahead of the request whose answer they are to spoil.
    server.queueFault(ServerFault::Split);
    TScpServerApi api;
    api.IpAddress = Loopback;
    api.Port = server.port();
    ASSERT_EQ(api.Connect(), 0);
    ScpRequestBlock b;
    b.requestCode = ScpRqOpen;
    b.sequence = 5;
    ASSERT_EQ(api.SendBlock(b.toBytes()), 0);
    QByteArray out;
    ASSERT_EQ(api.ReceiveBlock(out, 2000, ScpRequestBlock::Size), 0);
    ASSERT_EQ(out.size(), ScpRequestBlock::Size);
    ScpRequestBlock reply;
    ASSERT_TRUE(reply.fromBytes(out));
    EXPECT_EQ(reply.sequence, 5);
    EXPECT_EQ(reply.result, 0);

    // A short answer is handed out as far as it came, with the time-out code.
    server.queueFault(ServerFault::ShortAnswer);
    ASSERT_EQ(api.SendBlock(b.toBytes()), 0);
    // Only 375 bytes come, fewer than asked for, so the call gives up after its 150 ms. A caller
    // must therefore go by the code and not by whether out holds data.
    EXPECT_EQ(api.ReceiveBlock(out, 150, ScpRequestBlock::Size), ScpStatus::SocketTimeout);
    EXPECT_EQ(out.size(), 375);
}
