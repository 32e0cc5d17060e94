// The main window's status refresh against a linked controller double: its reads run on the
// port's worker, the window shows what it read when the answer comes, and a controller that
// stops answering mid-refresh leaves the window thread free.

#include "korvel/app/tests/LinkedMainWindowBase.h"
#include "korvel/app/tests/SilentLineProbe.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"
#include "support/ui/Controls.h"
#include "support/ui/TTrafficLight.h"
#include "tests/double/ControllerDevice.h"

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
    SilentLineProbe probe(window->ComPort());
    probe.start();
    platform::sendMessage(window.get(), kMsgStatus, kRefreshController, 0);
    ASSERT_TRUE(window->CtrlCom()->StatusReadPending());
    ASSERT_TRUE(socktest::waitUntil([&] { return !window->CtrlCom()->StatusReadPending(); }, 60000));
    probe.stop();
    EXPECT_TRUE(probe.turnedOnTheLine) << "the window thread was held while the worker waited";
    EXPECT_EQ(probe.heldRequests(), 0) << "a request held the window thread while the controller was silent";
    EXPECT_EQ(window->ComPort()->GetStationState(accesstest::kStation), TMplComPort::StationFailed);
    EXPECT_EQ(window->CtrlCom()->IsRunning(), 0) << "a status that could not be read is not taken as running";
    dbl.clearFaults();
}

// A first-generation program that the controller halts right after Executar: its status
// says the program is loaded but no longer runs (the generation has no failure codes).
// The main window shows it halted (red light, the footer and the tips say so, whole), not
// running and not merely stopped.
class FirstGenHaltLinked : public LinkedMainWindowBase
{
protected:
    void SetUp() override
    {
        SetUpLinked("online_tests", 1, [] {}, [](testdouble::ControllerDevice &d) { d.setStatusFlags(0x01); });
        if (HasFatalFailure())
            return;
        startLinkedWindow(1);
    }
    bool checked(const char *name) const { return window->action(QString::fromLatin1(name))->isChecked(); }
};

TEST_F(FirstGenHaltLinked, AProgramHaltedAfterRunIsShownHalted)
{
    ASSERT_TRUE(socktest::waitUntil([&] { return checked("AcCtrPause"); }, 20000));
    EXPECT_EQ(window->CtrlLight->trafficLight(), int(st3Amarelo)) << "stopped, not halted, before any run";
    EXPECT_TRUE(window->sbInfoPanel->panel(0)->toolTip().isEmpty());
    window->action(QStringLiteral("AcCtrRun"))->trigger();
    ASSERT_TRUE(socktest::waitUntil([&] { return checked("AcCtrRun"); }, 20000));
    // The program faults as often as it is started: the controller stops it. (On a loaded
    // machine a start whose reply came late is sent again and reaches the controller
    // after the first; the program faults again then.)
    const auto faulting = [&] {
        if (device->statusFlags() & 0x02)
            device->haltOnFault();
    };
    faulting();
    EXPECT_EQ(device->statusFlags() & 0x03, 0x01);
    ASSERT_TRUE(socktest::waitUntil(
        [&] {
            faulting();
            return window->CtrlLight->trafficLight() == int(st3Vermelho);
        },
        30000))
        << window->sbInfoPanel->panelText(0).toStdString() << " (light " << window->CtrlLight->trafficLight()
        << ", status flags " << int(device->statusFlags()) << ")";
    const QString halted = LoadText(59860);
    EXPECT_EQ(window->sbInfoPanel->panelText(0), halted);
    EXPECT_EQ(window->sbInfoPanel->panel(0)->toolTip(), halted) << "the footer cuts it: the tip gives it whole";
    EXPECT_EQ(window->CtrlLight->toolTip(), halted);
    EXPECT_TRUE(checked("AcCtrPause"));
    shot(window.get(), QStringLiteral("main_window_first_generation_halted"));

    // Stopped from here, it is stopped, not halted.
    window->action(QStringLiteral("AcCtrRun"))->trigger();
    ASSERT_TRUE(socktest::waitUntil([&] { return checked("AcCtrRun"); }, 20000));
    window->action(QStringLiteral("AcCtrPause"))->trigger();
    ASSERT_TRUE(socktest::waitUntil([&] { return window->CtrlLight->trafficLight() == int(st3Amarelo); }, 30000))
        << window->sbInfoPanel->panelText(0).toStdString();
    EXPECT_TRUE(window->sbInfoPanel->panel(0)->toolTip().isEmpty());
}

} // namespace
