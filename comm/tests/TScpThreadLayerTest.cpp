/*
 * Checks how TScpThreadLayer moves requests through its pool of 30 packages to the worker, which
 * here runs on a fake link. A synchronous call waits and returns the result itself; an
 * asynchronous one returns at once, and its completion reaches the window stub and then a handler
 * of the layer while the main thread processes events. The shared FakeLinkState can hold the
 * worker inside a request, which is how the time-out tests keep a package busy. Several tests end
 * by checking that the pool is full again.
 */
#include "comm/TScpThreadLayer.h"

#include "comm/EScp.h"
#include "comm/TScpDataPack.h"
#include "comm/TScpServerApi.h"
#include "comm/TScpThread.h"
#include "comm/tests/TMplSocketTestSupport.h"
#include "comm/tests/TScpThreadTestSupport.h"
#include "tests/double/NetControllerDouble.h"
#include "tests/double/NetScpServerDouble.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <map>

using namespace socktest;
using testdouble::Fault;
using testdouble::NetControllerDouble;

namespace {

struct Fixture
{
    std::shared_ptr<FakeLinkState> state = std::make_shared<FakeLinkState>();
    MainWindowStub window;
    TScpThreadLayer layer{&window};
    std::unique_ptr<TScpThread> worker;

    explicit Fixture(bool start = true)
    {
        app();
        window.layer = &layer;
        if (start) {
            worker = std::make_unique<TScpThread>(nullptr, &window, fakeFactory(state));
            layer.SetWorker(worker.get());
            layer.SetStartError(worker->StartError());
        }
    }
    ~Fixture()
    {
        // Release comes before the worker is destroyed: a test that ends early may have left it
        // held inside a request.
        state->release();
        worker.reset();
    }
};

// Takes a package and gives it back; true when no package is left busy after that.
bool takeAndRelease(TScpThreadLayer &layer)
{
    layer.ReleasePackage(layer.TakePackage());
    return layer.BusyCount() == 0;
}

// Turns an EScp into its number so that it can be compared; 0 means that nothing was thrown.
int ident(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EScp &e) {
        return e.Ident();
    }
    return 0;
}

} // namespace

TEST(TScpThreadLayer, PoolOf30AndThe31stPackage)
{
    TScpThreadLayer layer;
    std::vector<TScpDataPack *> taken;
    for (int i = 0; i < 30; ++i)
        taken.push_back(layer.TakePackage());
    EXPECT_EQ(layer.BusyCount(), 30);
    EXPECT_EQ(ident([&] { layer.TakePackage(); }), 19091);
    layer.ReleasePackage(taken[3]);
    // A second release of the same package is refused with the number also used for an empty pool.
    // Only taken[3] is free after the first release, so the next TakePackage must return it.
    EXPECT_EQ(ident([&] { layer.ReleasePackage(taken[3]); }), 19091);
    EXPECT_EQ(layer.TakePackage(), taken[3]);
}

TEST(TScpThreadLayer, EveryRequestFailsBeforeTheWorkerStarted)
{
    Fixture f(false);
    EXPECT_EQ(f.layer.OpenPort(QStringLiteral("a.psf")), -1);
    int n = 0;
    EXPECT_EQ(f.layer.PostCommand(1, 152, false, 0, nullptr, n, nullptr), -1);
    EXPECT_EQ(f.layer.PostCommand(1, 152, true, 0, nullptr, n, nullptr), -1);
    EXPECT_EQ(f.layer.FreeCount(), 30);
}

TEST(TScpThreadLayer, WaitFollowsTheTimings)
{
    Fixture f;
    // The wait is time-out x retries plus an extra: 800 x 3 + 4000 = 6400 ms, and after
    // SetRespTmo(1000) 3000 + 5000 = 8000 ms. With 0 retries it becomes 4 x 5000 = 20000 ms,
    // longer than with 3.
    EXPECT_EQ(f.layer.SyncWaitMs(), 800 * 3 + 4000);
    f.layer.SetRespTmo(1000);
    EXPECT_EQ(f.layer.GetRespTmo(), 1000);
    EXPECT_EQ(f.layer.SyncWaitMs(), 1000 * 3 + 5000);
    f.layer.SetComRetry(0);
    EXPECT_EQ(f.layer.SyncWaitMs(), 4 * 5000);
    // The timings travel with the next request to the link.
    f.layer.SetComRetry(2);
    int n = 1;
    uint8_t b = 0, reply[4];
    ASSERT_EQ(f.layer.PostCommand(1, 152, false, 4, reply, n, &b), 0);
    std::lock_guard<std::mutex> l(f.state->lock);
    ASSERT_EQ(f.state->timingsSeen.size(), 1u);
    EXPECT_EQ(f.state->timingsSeen[0].pcpsScpRespTmo, 1000);
    EXPECT_EQ(f.state->timingsSeen[0].pcpsScpComRetry, 2);
}

TEST(TScpThreadLayer, ReplyWithoutReplyBufferIs19502)
{
    Fixture f;
    int n = 2;
    const uint8_t req[] = {1, 2};
    EXPECT_EQ(f.layer.PostCommand(1, 130, false, 249, nullptr, n, req), 19502);
    EXPECT_EQ(f.layer.FreeCount(), 30);
    // req has two bytes, so a length of 300 must be refused before anything is copied; 19011 also
    // wins over the missing reply buffer.
    n = 300;
    EXPECT_EQ(f.layer.PostCommand(1, 130, false, 249, nullptr, n, req), 19011);
}

TEST(TScpThreadLayer, TimedOutPackageReturnsToThePoolOnlyWhenTheWorkerIsDone)
{
    Fixture f;
    f.layer.SetBaseWait(50);
    f.layer.SetComRetry(1);
    f.layer.SetRespTmo(50); // wait: 50 x 1 + 100
    f.state->hold();
    int n = 1;
    uint8_t b = 7, reply[4];
    EXPECT_EQ(f.layer.PostCommand(1, 152, false, 4, reply, n, &b), 19094);
    // Still in the worker's hands: not free, and not handed out again.
    EXPECT_EQ(f.layer.BusyCount(), 1);
    std::vector<TScpDataPack *> taken;
    // 29 packages plus the abandoned one make up the 30, so the next TakePackage finds none.
    for (int i = 0; i < 29; ++i)
        taken.push_back(f.layer.TakePackage());
    EXPECT_EQ(ident([&] { f.layer.TakePackage(); }), 19091);
    for (TScpDataPack *p : taken)
        f.layer.ReleasePackage(p);
    f.state->release();
    // Once the worker is done, taking a package reclaims the abandoned one.
    ASSERT_TRUE(waitUntil([&] { return takeAndRelease(f.layer); }));
    EXPECT_EQ(f.layer.FreeCount(), 30);
    EXPECT_EQ(f.layer.BusyCount(), 0);
}

// A caller that releases a package after its wait timed out does not put it back
// into circulation while the worker still runs it.
TEST(TScpThreadLayer, ReleasingATimedOutPackageWaitsForTheWorker)
{
    Fixture f;
    f.layer.SetBaseWait(50);
    f.layer.SetComRetry(1);
    f.layer.SetRespTmo(50);
    f.state->hold();
    TScpDataPack *p = f.layer.TakePackage();
    p->block.dataLength = 1;
    EXPECT_EQ(f.layer.PostRequest(ScpRqTransaction, p, false), 19094);
    // The release raises no exception, yet the package still counts as busy, so the 29 taken below
    // exhaust the pool without p.
    f.layer.ReleasePackage(p);
    EXPECT_EQ(f.layer.BusyCount(), 1);
    std::vector<TScpDataPack *> taken;
    for (int i = 0; i < 29; ++i) {
        taken.push_back(f.layer.TakePackage());
        EXPECT_NE(taken.back(), p);
    }
    EXPECT_EQ(ident([&] { f.layer.TakePackage(); }), 19091);
    for (TScpDataPack *q : taken)
        f.layer.ReleasePackage(q);
    f.state->release();
    ASSERT_TRUE(waitUntil([&] { return takeAndRelease(f.layer); }));
    EXPECT_EQ(f.layer.FreeCount(), 30);
    EXPECT_EQ(f.layer.BusyCount(), 0);
}

TEST(TScpThreadLayer, AsyncReadsGoToTheirHandlers)
{
    Fixture f;
    std::vector<std::tuple<int, int, int>> reads;
    // which is captured by value because the returned handler outlives this call. The results 100
    // and 101 later show which handler ran.
    auto rec = [&](int which) {
        return [&reads, which](const ScpRequestBlock &, int first, int count) {
            reads.push_back({which, first, count});
            return 100 + which;
        };
    };
    f.layer.OnReadR = rec(0);
    f.layer.OnReadM = rec(1);
    int replies = 0;
    f.layer.OnReply = [&](const ScpRequestBlock &) {
        ++replies;
        return 7;
    };
    // The first two bytes are the start, low byte first, and the third is the count: 0x10 + 0x00 x
    // 256 = 16, and 5.
    const uint8_t req[] = {0x10, 0x00, 5};
    for (int cmd : {144, 145, 146, 140}) {
        int n = 3;
        ASSERT_EQ(f.layer.PostCommand(1, cmd, true, 249, nullptr, n, req), 0);
    }
    ASSERT_TRUE(waitUntil([&] { return f.window.completions == 4; }));
    EXPECT_EQ(reads, (std::vector<std::tuple<int, int, int>>{{0, 16, 5}, {1, 16, 5}}));
    // Only 140 reaches OnReply; 146 does not fall back to it although it has no handler of its
    // own.
    EXPECT_EQ(replies, 1);
    // Each completion returns its handler's result; 146 has none (-1).
    EXPECT_EQ(f.window.handlerResults, (std::vector<int> {100, 101, -1, 7}));
    EXPECT_EQ(f.layer.FreeCount(), 30); // 146 without a handler is released too
    // A stale completion (not a package of the pool) is ignored.
    TScpDataPack stray;
    EXPECT_EQ(f.layer.HandleAsyncReply(&stray), -1);
}

TEST(TScpThreadLayer, CompletionTargetReceivesAsyncReplies)
{
    Fixture f;
    MainWindowStub other;
    other.layer = &f.layer;
    f.layer.SetCompletionTarget(&other);
    int n = 0;
    ASSERT_EQ(f.layer.PostCommand(1, 152, true, 0, nullptr, n, nullptr), 0);
    ASSERT_TRUE(waitUntil([&] { return other.completions == 1; }));
    EXPECT_EQ(f.window.completions, 0);
}

TEST(TScpThreadLayer, SettingsRequests)
{
    Fixture f;
    ScpCommSettings rec;
    // A value the reading must overwrite, so that 9600 below proves the record was filled.
    rec.pcpsBaud = 1;
    EXPECT_EQ(f.layer.ReadCommSettings(QStringLiteral("x.psf"), rec), 0);
    EXPECT_EQ(rec.pcpsBaud, 9600);
    // Reading the settings also changes the layer's own response time-out.
    EXPECT_EQ(f.layer.GetRespTmo(), 123);
    EXPECT_EQ(f.layer.WriteCommSettings(QStringLiteral("x.psf"), rec), 0);
    EXPECT_EQ(f.layer.OpenPort(QStringLiteral("x.bad")), 19013);
    EXPECT_EQ(f.layer.OpenPort(QStringLiteral("x.psf")), 0);
    EXPECT_NE(f.layer.LinkStatistics(), nullptr);
    int states = 0;
    // Each state is appended as a decimal digit, so 41 means state 4 on dialling, then state 1 on
    // hanging up.
    f.layer.OnLinkState = [&](TScpThreadLayer *, int s) { states = states * 10 + s; };
    EXPECT_EQ(f.layer.DialModem(QStringLiteral("555"), false), 0);
    EXPECT_EQ(f.layer.HangUpModem(false), 0);
    EXPECT_EQ(states, 41);
    EXPECT_EQ(f.layer.ExtraWait(), 4000);
    EXPECT_EQ(f.layer.ClosePort(), 0);
}

// 1,000 requests from the user-interface thread, synchronous and asynchronous, while
// the controller double injects faults: each completes once with the result its
// fault calls for, and the pool ends full.
TEST(TScpThreadLayer, ThousandRequestsUnderFaultInjection)
{
    Fixture f;
    NetControllerDouble dbl;
    f.state->handler = doubleHandler(&dbl);
    f.layer.SetRespTmo(100);
    f.layer.SetBaseWait(1000);

    std::map<int, int> expected;    // request number -> result
    std::map<int, int> completed;   // request number -> times completed
    std::map<int, int> results;
    f.layer.OnReply = [&](const ScpRequestBlock &b) {
        // Bytes 0 and 1 carry the request number, low byte first: 300 is sent as 44 and 1, and 44
        // + 1 x 256 gives 300 back.
        const int id = b.data[0] | (b.data[1] << 8);
        ++completed[id];
        results[id] = b.result;
        return b.result;
    };
    // The fixed seed repeats the same sequence of faults on each run.
    QRandomGenerator rng(1234);
    int asyncPending = 0;
    for (int i = 0; i < 1000; ++i) {
        int want = 0;
        // Rolls 0 to 4 inject a fault and 5 to 9 do not, so about half of the requests fail with a
        // known code.
        switch (rng.bounded(10)) {
        case 0: dbl.queueFault(Fault::drop()); want = 19105; break;
        case 1: dbl.queueFault(Fault::badChecksum()); want = 19107; break;
        case 2: dbl.queueFault(Fault::status(6)); want = 6; break;
        case 3: dbl.queueFault(Fault::shortReply(2)); want = 19105; break;
        case 4: dbl.queueFault(Fault::junk(1)); want = 19108; break;
        default: dbl.queueFault(Fault::late(0)); break; // one fault per request keeps them in step
        }
        expected[i] = want;
        const uint8_t req[] = {uint8_t(i & 0xFF), uint8_t(i >> 8), 0x55};
        int n = 3;
        if (i % 3 == 0) {
            // Every third request is asynchronous: 0, 3 and so on up to 999, 334 in all.
            ASSERT_EQ(f.layer.PostCommand(1, 131, true, 249, nullptr, n, req), 0);
            ++asyncPending;
            // Keep some room in the pool for the synchronous calls.
            if (f.layer.BusyCount() > 20)
                waitUntil([&] { return f.layer.BusyCount() < 10; });
        } else {
            uint8_t reply[249];
            const int r = f.layer.PostCommand(1, 131, false, 249, reply, n, req);
            // Counted here because OnReply serves the asynchronous requests; if it also ran for
            // this one, the count would be 2 and the check at the end would fail.
            ++completed[i];
            results[i] = r;
            if (r == 0) {
                EXPECT_EQ(n, 3) << i;
                EXPECT_EQ(reply[0] | (reply[1] << 8), i);
            }
        }
    }
    ASSERT_TRUE(waitUntil([&] { return f.window.completions == asyncPending; }, 10000));
    // A failed request keeps its request bytes in the block, so even a failed
    // asynchronous one is told by its number.
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(completed[i], 1) << i;
        EXPECT_EQ(results[i], expected[i]) << i;
    }
    EXPECT_EQ(f.layer.FreeCount(), 30);
    EXPECT_EQ(f.layer.BusyCount(), 0);
    // A fault left over would mean that faults and requests had fallen out of step.
    EXPECT_EQ(dbl.pendingFaults(), 0);
}
