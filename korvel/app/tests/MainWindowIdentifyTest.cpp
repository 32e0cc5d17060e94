// The main window identifies a controller whose link comes back on the port's worker: a
// controller that answers the presence check and then goes silent leaves the window
// thread free, the window shows no controller meanwhile, and the identification
// completes once the controller answers again.

#include "korvel/app/tests/LinkedMainWindowBase.h"
#include "support/Texts.h"

#include <QLabel>
#include <QTimer>

#include <atomic>
#include <mutex>

namespace {

class MainWindowIdentify : public LinkedMainWindowBase, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        SetUpLinked("app_tests", GetParam(), [] {});
        if (HasFatalFailure())
            return;
        startLinkedWindow(GetParam());
    }
};

TEST_P(MainWindowIdentify, TheLinkComingBackIsIdentifiedWithoutHoldingTheWindow)
{
    const int generation = GetParam();
    TCtrlCom &com = *window->CtrlCom();
    TMplComPort &port = *window->ComPort();
    // The link goes, as a failed check marks it.
    port.SetStationState(accesstest::kStation, TMplComPort::StationFailed);
    ASSERT_FALSE(com.Identified);

    // It comes back: the presence check answers, the first request after it is never
    // answered. The window thread's ticks are noted as it reaches the controller.
    std::atomic<int> ticks {0};
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    std::mutex lock;
    QList<int> ticksAtDrop;
    const auto dropped = [&](const testdouble::ScpRequest &r) {
        if (r.command == 152)
            return false;
        std::lock_guard g(lock);
        ticksAtDrop << ticks.load();
        return true;
    };
    dbl.queueFaultOn(dropped, testdouble::Fault::drop());
    const auto drops = [&] {
        std::lock_guard g(lock);
        return ticksAtDrop;
    };
    pollLink();
    ASSERT_TRUE(socktest::waitUntil([&] { return !drops().isEmpty() && ticks > drops().first() + 3; }, 20000));
    EXPECT_GT(port.PendingRequests(), 0) << "the window thread ran while the request was on the line";
    EXPECT_FALSE(com.Identified);
    EXPECT_TRUE(window->LbNoCtrl->isVisible()) << "no controller is shown until it is identified";
    EXPECT_EQ(window->HcCtrl->text(), LoadText(40158));
    // The controller answers again: the identification completes, or the next check
    // identifies it.
    dbl.clearFaults();
    ASSERT_TRUE(socktest::waitUntil(
        [&] {
            pollLink();
            return com.Identified && !com.IdentifyPending();
        },
        30000));
    EXPECT_EQ(com.Generation(), generation);
    EXPECT_EQ(env->Generation, generation);
    ASSERT_TRUE(socktest::waitUntil([&] { return !window->LbNoCtrl->isVisible(); }, 20000));
}

INSTANTIATE_TEST_SUITE_P(Generations, MainWindowIdentify, ::testing::Values(1, 2, 4));

} // namespace
