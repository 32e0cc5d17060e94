#include "comm/TScpThread.h"

#include "comm/TScpDataPack.h"
#include "comm/TScpServerApi.h"
#include "comm/TScpThreadLayer.h"
#include "comm/tests/TMplSocketTestSupport.h"
#include "comm/tests/TScpThreadTestSupport.h"
#include "support/ByteBuffer.h"
#include "tests/double/NetControllerDouble.h"
#include "tests/double/NetScpServerDouble.h"


#include <gtest/gtest.h>

#include <stdexcept>

using namespace socktest;
using testdouble::NetControllerDouble;
using testdouble::NetScpServerDouble;
using testdouble::ServerFault;

namespace {

struct LocalWorker
{
    std::shared_ptr<FakeLinkState> state = std::make_shared<FakeLinkState>();
    MainWindowStub window;
    TScpThreadLayer layer{&window};
    TScpThread worker{nullptr, &window, fakeFactory(state)};

    LocalWorker()
    {
        app();
        window.layer = &layer;
        layer.SetWorker(&worker);
        layer.SetStartError(worker.StartError());
    }

    int post(int code)
    {
        TScpDataPack *p = layer.TakePackage();
        const int r = layer.PostRequest(code, p, false);
        layer.ReleasePackage(p);
        return r;
    }
};

struct ServerWorker
{
    NetControllerDouble controller;
    NetScpServerDouble server{&controller};
    std::shared_ptr<FakeLinkState> state = std::make_shared<FakeLinkState>();
    MainWindowStub window;
    TScpServerApi api;
    TScpThreadLayer layer{&window};
    std::unique_ptr<TScpThread> worker;

    ServerWorker()
    {
        app();
        controller.start();
        server.start();
        window.layer = &layer;
        api.IpAddress = Loopback;
        api.Port = server.port();
        worker = std::make_unique<TScpThread>(&api, &window, fakeFactory(state));
        layer.SetWorker(worker.get());
        layer.SetStartError(worker->StartError());
        ScpLinkTimings t = worker->LinkTimings();
        t.M_SERVER_TMO = 300;
        worker->SetLinkTimings(t);
    }
    ~ServerWorker() { worker.reset(); }

    int transaction(QByteArray &reply, const QByteArray &request = QByteArray("\x01\x02\x03", 3))
    {
        int n = int(request.size());
        reply = QByteArray(249, '\0');
        const int r = layer.PostCommand(1, 130, false, 249, reinterpret_cast<uint8_t *>(reply.data()), n,
                                        reinterpret_cast<const uint8_t *>(request.constData()));
        reply.truncate(r == 0 ? n : 0);
        return r;
    }
};

} // namespace

TEST(TScpThread, StartsAndRunsRequestsOnItsOwnThread)
{
    LocalWorker w;
    EXPECT_EQ(w.worker.StartError(), 0);
    EXPECT_FALSE(w.worker.ServerMode());
    EXPECT_EQ(w.post(ScpRqOpen), 0);
    EXPECT_NE(w.state->thread.load(), QThread::currentThread());
    EXPECT_EQ(w.state->thread.load(), &w.worker);
}

TEST(TScpThread, UnknownRequestAndReopenWithoutFile)
{
    LocalWorker w;
    EXPECT_EQ(w.post(22), 19093);
    EXPECT_EQ(w.post(ScpRqReopen), 19225);
    TScpDataPack *p = w.layer.TakePackage();
    p->text = QStringLiteral("first.psf");
    EXPECT_EQ(w.layer.PostRequest(ScpRqOpen, p, false), 0);
    w.layer.ReleasePackage(p);
    EXPECT_EQ(w.post(ScpRqReopen), 0);
    std::lock_guard<std::mutex> l(w.state->lock);
    EXPECT_EQ(w.state->opened, (std::vector<QString>{"first.psf", "first.psf"}));
}

TEST(TScpThread, ModemStateChangesArePostedToTheCreator)
{
    LocalWorker w;
    TScpDataPack *p = w.layer.TakePackage();
    p->block.intParam = 4;
    EXPECT_EQ(w.layer.PostRequest(ScpRqSetModemState, p, false), 0);
    w.layer.ReleasePackage(p);
    EXPECT_TRUE(waitUntil([&] { return !w.window.messages.empty(); }));
    EXPECT_EQ(w.window.messages[0], (std::pair<int, qint64>{49560, 4}));
    EXPECT_TRUE(w.layer.IsModemLink());
}

TEST(TScpThread, AsynchronousRequestWithoutTargetCompletesAtTheMainWindow)
{
    LocalWorker w;
    std::vector<ScpRequestBlock> replies;
    w.layer.OnReply = [&](const ScpRequestBlock &b) {
        replies.push_back(b);
        return b.result;
    };
    int n = 2;
    const uint8_t req[] = {0xAA, 0xBB};
    ASSERT_EQ(w.layer.PostCommand(1, 140, true, 249, nullptr, n, req), 0);
    EXPECT_EQ(w.layer.BusyCount(), 1);
    ASSERT_TRUE(waitUntil([&] { return replies.size() == 1; }));
    EXPECT_EQ(w.window.completions, 1);
    EXPECT_EQ(replies[0].result, 0);
    EXPECT_EQ(replies[0].dataLength, 2);
    EXPECT_EQ(replies[0].firstIndex, 0xBBAA);
    EXPECT_EQ(replies[0].completionThreadId, 0);
    EXPECT_EQ(w.layer.BusyCount(), 0);
}

TEST(TScpThread, ServerModeSendsTransactionsToTheServer)
{
    ServerWorker s;
    ASSERT_EQ(s.api.Connect(), 0);
    EXPECT_TRUE(s.worker->ServerMode());
    EXPECT_EQ(s.layer.OpenPort(QStringLiteral("x.psf")), 0);
    // The open brings the link's timings back; change one for the next request. The server
    // answers this one, so the time-out only bounds the wait: a generous one, for a loaded
    // machine, that still differs from the default.
    ScpLinkTimings t = s.worker->LinkTimings();
    EXPECT_EQ(t.M_SERVER_TMO, 5000);
    t.M_SERVER_TMO = 30000;
    s.worker->SetLinkTimings(t);
    QByteArray reply;
    EXPECT_EQ(s.transaction(reply), 0);
    EXPECT_EQ(reply, QByteArray("\x01\x02\x03", 3));
    ASSERT_EQ(s.server.blocksReceived(), 2);
    // The block on the wire: the transaction, with the address fields sent as 0.
    const QByteArray wire = s.server.blocks()[1];
    LeReader r(wire);
    EXPECT_EQ(r.i32At(4), 2);
    EXPECT_EQ(r.i32At(80), 1);
    EXPECT_EQ(r.i32At(84), 130);
    EXPECT_EQ(r.u32At(28), 0u);
    EXPECT_EQ(r.u32At(32), 0u);
    EXPECT_EQ(r.i32At(76), 30000); // the server time-out travels with the request
    EXPECT_EQ(s.controller.framesReceived(), 1);
}

TEST(TScpThread, ServerModeRunsLocalRequestsLocallyAndRefusesModemRequests)
{
    ServerWorker s;
    ASSERT_EQ(s.api.Connect(), 0);
    ScpCommSettings rec;
    EXPECT_EQ(s.layer.ReadCommSettings(QStringLiteral("x.psf"), rec), 0);
    EXPECT_EQ(rec.pcpsScpRespTmo, 123);
    EXPECT_EQ(s.layer.DialModem(QStringLiteral("123"), false), -1);
    TScpDataPack *p = s.layer.TakePackage();
    EXPECT_EQ(s.layer.PostRequest(ScpRqDial, p, false), 19093);
    s.layer.ReleasePackage(p);
    EXPECT_EQ(s.server.blocksReceived(), 0);
}

TEST(TScpThread, ServerAnswerFaults)
{
    ServerWorker s;
    ASSERT_EQ(s.api.Connect(), 0);
    QByteArray reply;
    // The server time-out of the next requests. Where the server does answer, the time-out
    // is only the bound of the wait for that answer: a generous one, so that a loaded
    // machine, slow to pass the block through the server and the controller, still sees
    // the answer the case is about. Only the cases that wait out a silence take a short one.
    const auto serverTimeout = [&s](int ms) {
        ScpLinkTimings t = s.worker->LinkTimings();
        t.M_SERVER_TMO = ms;
        s.worker->SetLinkTimings(t);
    };
    constexpr int kAnswerBound = 30000, kSilence = 300;
    struct Case
    {
        ServerFault fault;
        int result;
    };
    const Case answered[] = {
        {ServerFault::BadLength, 19217},
        {ServerFault::StaleFirst, 0},
        {ServerFault::Split, 0},
    };
    serverTimeout(kAnswerBound);
    for (const Case &c : answered) {
        s.server.queueFault(c.fault);
        EXPECT_EQ(s.transaction(reply), c.result) << int(c.fault);
        if (c.result == 0) {
            EXPECT_EQ(reply, QByteArray("\x01\x02\x03", 3)) << int(c.fault);
        }
    }
    // A reply longer than the caller's buffer is refused, not copied.
    QByteArray big(200, 'x');
    int n = int(big.size());
    uint8_t small[10];
    EXPECT_EQ(s.layer.PostCommand(1, 130, false, 10, small, n, reinterpret_cast<const uint8_t *>(big.constData())),
              19217);

    // No answer at all is the server's time-out.
    serverTimeout(kSilence);
    s.server.queueFault(ServerFault::NoAnswer);
    EXPECT_EQ(s.transaction(reply), 19209);
    // A part of an answer, then silence, is an invalid package; on a machine slow to pass
    // even the part within the time-out, nothing came in time: the server's time-out.
    // Either way no data is taken.
    s.server.queueFault(ServerFault::ShortAnswer);
    const int shortResult = s.transaction(reply);
    EXPECT_TRUE(shortResult == 19217 || shortResult == 19209) << shortResult;
    EXPECT_TRUE(reply.isEmpty());

    // The server closes the connection: the socket code comes back raised by 3000
    // (whatever of the short answer was still on its way).
    serverTimeout(kAnswerBound);
    s.server.queueFault(ServerFault::Close);
    EXPECT_EQ(s.transaction(reply), 19290);
    EXPECT_EQ(s.layer.FreeCount(), 30);
}

TEST(TScpThread, RawFrameCarriesReplyBytesOnlyOnSuccess)
{
    LocalWorker w;
    const QByteArray frame("\x5A\x2C\x03\xA2\x01\x02\x03\x28\xFF", 9);
    for (int fail : {0, 19105}) {
        w.state->rawResult = fail;
        TScpDataPack *p = w.layer.TakePackage();
        p->block.replyBufferSize = 64;
        p->block.dataLength = int(frame.size());
        std::memcpy(p->block.data.data(), frame.constData(), size_t(frame.size()));
        EXPECT_EQ(w.layer.PostRequest(ScpRqRawFrame, p, false), fail);
        if (fail == 0) {
            ASSERT_EQ(p->block.dataLength, 9);
            EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(p->block.data.data()), 9), frame);
        } else {
            EXPECT_EQ(p->block.dataLength, 0) << "no reply bytes after a failed exchange";
        }
        w.layer.ReleasePackage(p);
    }
}

TEST(TScpThread, AsynchronousCompletionWithoutReceiverReturnsThePackage)
{
    app();
    auto state = std::make_shared<FakeLinkState>();
    TScpThreadLayer layer(nullptr);
    TScpThread worker(nullptr, nullptr, fakeFactory(state));
    layer.SetWorker(&worker);
    layer.SetStartError(worker.StartError());
    const uint8_t req[] = {1, 2};
    for (int i = 0; i < 40; ++i) {
        int n = 2;
        ASSERT_EQ(layer.PostCommand(1, 140, true, 249, nullptr, n, req), 0) << i;
        // A synchronous request behind it has run once the asynchronous one is done.
        uint8_t reply[4];
        n = 2;
        ASSERT_EQ(layer.PostCommand(1, 140, false, 4, reply, n, req), 0) << i;
    }
    TScpDataPack *p = layer.TakePackage();
    layer.ReleasePackage(p);
    EXPECT_EQ(layer.FreeCount(), 30);
}

TEST(TScpThread, RequestEndingInAnExceptionStillCompletes)
{
    LocalWorker w;
    w.state->handler = [](int, int, const QByteArray &, QByteArray &) -> int { throw std::runtime_error("boom"); };
    const uint8_t req[] = {1};
    uint8_t reply[4];
    int n = 1;
    // 19095, not the caller's time-out (19094): the worker completed the request.
    EXPECT_EQ(w.layer.PostCommand(1, 140, false, 4, reply, n, req), 19095);
    n = 1;
    EXPECT_EQ(w.layer.PostCommand(1, 140, true, 4, nullptr, n, req), 0);
    ASSERT_TRUE(waitUntil([&] { return w.window.completions == 1; }));
    EXPECT_EQ(w.layer.FreeCount(), 30);
    EXPECT_EQ(w.layer.BusyCount(), 0);
    EXPECT_EQ(unsigned(w.worker.LastFailure()), 0x80000000u);
}
