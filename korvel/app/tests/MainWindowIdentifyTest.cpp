// The main window identifies a controller whose link comes back on the port's worker: a
// controller that answers the presence check and then goes silent leaves the window
// thread free, the window shows no controller meanwhile, and the identification
// completes once the controller answers again.

#include "korvel/app/tests/LinkedMainWindowBase.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"

#include <QLabel>
#include <QObject>

#include <atomic>
#include <functional>

namespace {

// Runs `call` on its thread for each message posted to it: a call queued from the
// double's thread through the program's own posts, whose hand-over the sanitizer build
// follows (a queued invokeMethod's it cannot see).
struct CallOnMessage : QObject
{
    std::function<void()> call;
    bool event(QEvent *e) override
    {
        if (!platform::MessageEvent::isMessage(e))
            return QObject::event(e);
        call();
        return true;
    }
};

class MainWindowIdentify : public LinkedMainWindowBase, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        SetUpLinked("app_tests", GetParam(), [] {});
        if (HasFatalFailure())
            return;
        startLinkedWindow(GetParam());
        // Each case starts from a settled window: the reads that follow the first
        // identification have answered.
        ASSERT_TRUE(socktest::waitUntil([&] { return window->ComPort()->PendingRequests() == 0; }, 20000));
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
    // A request the window posted before the link was marked lost, as a status refresh
    // may be: it must not be taken for the one whose failure the case waits for.
    port.ReadMemoryAsync(accesstest::kStation, 0x100, 4, {});

    // It comes back: the presence check answers, the request after it is never answered,
    // on either try. As the request reaches the controller a call is queued on the window
    // thread: queued ahead of the failure's completion, it runs before the failure reaches
    // the window when the thread is free, however late a loaded machine lets it run; a
    // thread held until the request ended runs it only after the failure was told.
    CallOnMessage onWindowThread;
    std::atomic<bool> reached {false};
    bool failed = false, turnedOnTheLine = false;
    onWindowThread.call = [&] { turnedOnTheLine = !failed; };
    const int heldBefore = port.HeldRequests();
    // Only requests after a presence check are dropped: a request the window posted
    // before the link was marked lost (a status refresh) fails on a station already
    // failed and tells nothing.
    std::atomic<bool> checked {false};
    const auto dropped = [&](const testdouble::ScpRequest &r) {
        if (r.command == 152) {
            checked = true;
            return false;
        }
        if (!checked)
            return false;
        if (!reached.exchange(true))
            platform::postMessage(&onWindowThread, QEvent::User);
        return true;
    };
    dbl.queueFaultOn(dropped, testdouble::Fault::drop());
    dbl.queueFaultOn(dropped, testdouble::Fault::drop());
    QObject::connect(&port, &TMplComPort::OnStationState, &onWindowThread, [&](TMplComPort *, int, int state) {
        if (state == TMplComPort::StationFailed)
            failed = true;
    });
    // Polled until the check found the station again; then no request follows the lost one.
    ASSERT_TRUE(socktest::waitUntil(
        [&] {
            if (!reached)
                pollLink();
            return reached.load();
        },
        30000));
    ASSERT_TRUE(socktest::waitUntil([&] { return failed; }, 30000));
    EXPECT_TRUE(turnedOnTheLine) << "the window thread was held while the request was on the line";
    EXPECT_EQ(port.HeldRequests(), heldBefore) << "a request held the window thread while the controller was silent";
    EXPECT_FALSE(com.Identified);
    EXPECT_TRUE(window->LbNoCtrl->isVisible()) << "no controller is shown until it is identified";
    EXPECT_EQ(window->HcCtrl->text(), LoadText(40158));

    // The controller answers again: the next check identifies it.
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
