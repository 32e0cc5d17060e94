// The main window's status refresh against a linked controller double: its reads run on the
// port's worker, the window shows what it read when the answer comes, and a controller that
// stops answering mid-refresh leaves the window thread free.

#include "korvel/app/tests/LinkedMainWindowBase.h"
#include "platform/MessageEvent.h"

#include <QTimer>

namespace {

constexpr int kMsgStatus = 51257, kRefreshController = 6;

class StatusRefreshLinked : public LinkedMainWindowBase
{
protected:
    void SetUp() override
    {
        SetUpLinked("online_tests", 2, [] {}, [](testdouble::ControllerDevice &d) { d.setStatusFlags(0x03); });
        if (HasFatalFailure())
            return;
        startLinkedWindow(2);
        // The window's own first status read may still be on its way: each case starts
        // from a settled window.
        ASSERT_TRUE(socktest::waitUntil([&] { return checked("AcCtrRun") && !window->CtrlCom()->StatusReadPending(); },
                                        20000));
    }
    bool checked(const char *name) const { return window->action(QString::fromLatin1(name))->isChecked(); }
};

TEST_F(StatusRefreshLinked, TheRefreshAsksAndTheAnswerShowsTheStatus)
{
    ASSERT_TRUE(socktest::waitUntil([&] { return checked("AcCtrRun"); }, 20000));
    device->setStatusFlags(0x01); // stopped, program kept
    // The refresh returns at once; the status it asked for is on the line.
    platform::sendMessage(window.get(), kMsgStatus, kRefreshController, 0);
    EXPECT_TRUE(window->CtrlCom()->StatusReadPending());
    EXPECT_TRUE(checked("AcCtrRun")) << "the status read before is shown until the answer";
    ASSERT_TRUE(socktest::waitUntil([&] { return !window->CtrlCom()->StatusReadPending(); }, 20000));
    EXPECT_FALSE(checked("AcCtrRun"));
    EXPECT_TRUE(checked("AcCtrPause"));
}

TEST_F(StatusRefreshLinked, AControllerSilentMidRefreshLeavesTheWindowFree)
{
    ASSERT_TRUE(socktest::waitUntil([&] { return checked("AcCtrRun"); }, 20000));
    dbl.queueFault(testdouble::Fault::lost(), 50);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    platform::sendMessage(window.get(), kMsgStatus, kRefreshController, 0);
    ASSERT_TRUE(window->CtrlCom()->StatusReadPending());
    ASSERT_TRUE(socktest::waitUntil([&] { return !window->CtrlCom()->StatusReadPending(); }, 60000));
    EXPECT_GT(ticks, 1) << "the window thread kept handling its events while the worker waited";
    EXPECT_EQ(window->ComPort()->GetStationState(accesstest::kStation), TMplComPort::StationFailed);
    EXPECT_EQ(window->CtrlCom()->IsRunning(), 0) << "a status that could not be read is not taken as running";
    dbl.clearFaults();
}

} // namespace
