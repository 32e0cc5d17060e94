#include "korvel/app/tests/AppTestSupport.h"
#include "korvel/app/tests/WindowTestSupport.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/app/TCtrlCom.h"

#include "comm/TVelmScpPort.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "support/Texts.h"
#include "support/ui/Controls.h"
#include "support/ui/TTrafficLight.h"
#include "tests/GuiTestApp.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <utility>

#include <gtest/gtest.h>

namespace {

// Windows of this test process listen on a channel of their own.
[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-test-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

// Processes the events, running `step` between rounds, until `done` holds or a generous
// bound passes: a round count would end early on a loaded machine, where the station
// check comes back later, as an event.
bool waitFor(const std::function<bool()> &done, const std::function<void()> &step = {})
{
    return WaitFor([&] {
        if (done())
            return true;
        if (step)
            step();
        return false;
    });
}

class MainWindowLinkTest : public AppFixture, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        EnsureTestApplication("online_tests");
        AppFixture::SetUp();
        copyDeliveredData();
        if (HasFatalFailure())
            return;
        SetTextLanguage(0x0409);
    }
};

} // namespace

// The window links to a controller double through the port settings it is given, shows
// the model, the firmware version, a green run light and the details, and goes offline
// when the controller stops answering.
TEST_P(MainWindowLinkTest, ShowsTheConnectedControllerAndGoesOffline)
{
    const int generation = GetParam();
    testdouble::ControllerDouble dbl;
    testdouble::ControllerDevice device(generation);
    device.attach(dbl);
    dbl.setStation(accesstest::kStation);
    device.setStatusFlags(generation == 4 ? 0x02 : 0x03);
    if (generation == 2) {
        QByteArray base(400, '\0');
        base.replace(5, 4, "DEMO");
        device.writeFar(testdouble::ControllerDevice::CodeStart, base);
    }
    ASSERT_TRUE(dbl.start());
    SerialDeviceMap::setDevicePath(accesstest::kPortNumber, dbl.devicePath());
    QFile psf(programFile(QStringLiteral("PORT.PSF")));
    ASSERT_TRUE(psf.open(QIODevice::WriteOnly));
    psf.write(accesstest::portSettings(accesstest::kPortNumber, 1).toLatin1());
    psf.close();

    {
        TFmKorvelMain window;
        ASSERT_EQ(window.FormCreate(), 0);
        // The port settings of the session, as the settings file would name them.
        env->ScpConfigFile = psf.fileName();
        env->Station = accesstest::kStation;
        env->AutoOpenPort = 1;
        window.show();
        ASSERT_TRUE(waitFor([&] { return window.CtrlCom() && window.CtrlCom()->Identified; },
                            [&] {
                                if (window.ScpPort())
                                    window.ScpPort()->PollTimerTick();
                            }));
        EXPECT_EQ(env->Generation, generation);
        const int light = generation == 4 ? int(st3Vermelho) : int(st3Verde); // no program on the third
        ASSERT_TRUE(waitFor([&] { return window.CtrlLight->trafficLight() == light; }));
        EXPECT_TRUE(window.sbInfoPanel->panelText(0).endsWith(QStringLiteral("[ F-1.5.00 ]")))
            << qPrintable(window.sbInfoPanel->panelText(0));
        EXPECT_NE(window.StCtrFirm->text(), LoadText(40159));
        EXPECT_FALSE(window.StCtrFirm->text().isEmpty());
        EXPECT_FALSE(window.LbNoCtrl->isVisible());
        if (generation == 2) {
            EXPECT_EQ(window.StCtrProg->text(), QStringLiteral("DEMO"));
        }
        shot(&window, QStringLiteral("main_window_connected_g%1").arg(generation));

        window.SbDetail->setChecked(true);
        ASSERT_TRUE(waitFor([&] {
            const QTableWidgetItem *item = window.SgDetail->item(4, 1);
            return item && item->text() == QStringLiteral("F-1.5.00");
        }));
        EXPECT_EQ(window.SgDetail->item(13, 1)->text(), QStringLiteral("OK"));
        shot(&window, QStringLiteral("main_window_details_g%1").arg(generation));

        // The controller stops answering: the next poll finds the station failed, or the
        // port whose line went away in error.
        dbl.stop();
        ASSERT_TRUE(waitFor(
            [&] {
                return window.ConnLight->trafficLight() == int(st1Vermelho)
                       || window.PortLight->trafficLight() == int(st1Vermelho);
            },
            [&] { window.ScpPort()->PollTimerTick(); }));
        ASSERT_TRUE(waitFor([&] { return window.StCtrFirm->text() == LoadText(40159); }));
        // Offline without a project the picture shows no controller, not the last one.
        EXPECT_TRUE(window.ControllerPictureName().isEmpty()) << window.ControllerPictureName().toStdString();
        EXPECT_FALSE(window.CtrlCom()->Identified);
        EXPECT_FALSE(window.SbDetail->isEnabled());
        shot(&window, QStringLiteral("main_window_offline_g%1").arg(generation));
    }
    SerialDeviceMap::clear();
}

INSTANTIATE_TEST_SUITE_P(Generations, MainWindowLinkTest, ::testing::Values(2, 4));

namespace {

class MainWindowPortTest : public AppFixture
{
protected:
    void SetUp() override
    {
        EnsureTestApplication("online_tests");
        AppFixture::SetUp();
        copyDeliveredData();
        if (HasFatalFailure())
            return;
        SetTextLanguage(0x0416);
    }
};

} // namespace

// The serial device the settings name is missing at start: the red port light's tip says
// why and names the port and its device.
TEST_F(MainWindowPortTest, AMissingSerialDeviceIsNamedByThePortLight)
{
    const QString device = dataFile(QStringLiteral("sumiu/ttyUSB9"));
    SerialDeviceMap::setDevicePath(accesstest::kPortNumber, device);
    QFile psf(programFile(QStringLiteral("PORT.PSF")));
    ASSERT_TRUE(psf.open(QIODevice::WriteOnly));
    psf.write(accesstest::portSettings(accesstest::kPortNumber, 1).toLatin1());
    psf.close();
    {
        TFmKorvelMain window;
        ASSERT_EQ(window.FormCreate(), 0);
        env->ScpConfigFile = psf.fileName();
        env->Station = accesstest::kStation;
        env->AutoOpenPort = 1;
        window.show();
        ASSERT_TRUE(waitFor([&] { return window.PortLight->trafficLight() == int(st1Vermelho); }))
            << window.PortLight->toolTip().toStdString();
        const QString tip = window.PortLight->toolTip();
        EXPECT_TRUE(tip.contains(device)) << tip.toStdString();
        EXPECT_TRUE(tip.contains(QStringLiteral("COM%1").arg(accesstest::kPortNumber))) << tip.toStdString();
        shot(&window, QStringLiteral("main_window_missing_serial_device"));
    }
    SerialDeviceMap::clear();
}

namespace {

// A linked main window on a controller double of `generation` holding a program that
// runs, as the user reaches it: the port settings named, the port opened by the window.
struct LinkedWindow
{
    testdouble::ControllerDouble dbl;
    testdouble::ControllerDevice device;
    QFile psf;

    LinkedWindow(int generation, const QString &settings) : device(generation), psf(settings)
    {
        device.attach(dbl);
        dbl.setStation(accesstest::kStation);
        device.setStatusFlags(0x03);
        if (generation == 2) {
            // The program's base, which names it.
            QByteArray base(400, '\0');
            base.replace(5, 4, "DEMO");
            device.writeFar(testdouble::ControllerDevice::CodeStart, base);
        }
    }
    // The double's thread answers from the device: it stops before the device goes.
    ~LinkedWindow() { dbl.stop(); }
    bool start()
    {
        if (!dbl.start())
            return false;
        SerialDeviceMap::setDevicePath(accesstest::kPortNumber, dbl.devicePath());
        if (!psf.open(QIODevice::WriteOnly))
            return false;
        psf.write(accesstest::portSettings(accesstest::kPortNumber, 1).toLatin1());
        psf.close();
        return true;
    }
    static bool identified(TFmKorvelMain &window)
    {
        return window.CtrlCom() && window.CtrlCom()->Identified;
    }
    // A poll tick, once the window has made its port.
    static void tick(TFmKorvelMain &window)
    {
        if (window.ScpPort())
            window.ScpPort()->PollTimerTick();
    }
};

} // namespace

// Another window keeps the line busy (a request always on its way): the program the
// controller stopped by itself is still shown stopped, by the supervisor's periodic
// refresh; and the main window's stop is read back at once.
TEST_F(MainWindowPortTest, TheRunStateFollowsTheControllerWhileAnotherWindowKeepsTheLineBusy)
{
    LinkedWindow link(2, programFile(QStringLiteral("PORT.PSF")));
    ASSERT_TRUE(link.start());
    QueuePresenter presenter {MbAnswer::Ok, true};
    MessagePresenter *previous = SetMessagePresenter(&presenter);
    {
        TFmKorvelMain window;
        ASSERT_EQ(window.FormCreate(), 0);
        env->ScpConfigFile = link.psf.fileName();
        env->Station = accesstest::kStation;
        env->AutoOpenPort = 1;
        window.show();
        ASSERT_TRUE(waitFor([&] { return LinkedWindow::identified(window); },
                            [&] { LinkedWindow::tick(window); }));
        ASSERT_TRUE(waitFor([&] { return window.CtrlLight->trafficLight() == int(st3Verde); }));
        EXPECT_EQ(window.StCtrProg->text(), QStringLiteral("DEMO"));

        // The other window: a request posted as the last one answers.
        bool busy = true;
        std::function<void()> other = [&] {
            window.ComPort()->RequestAsync(accesstest::kStation, 152, {}, 0, [&](int, const QByteArray &) {
                if (busy)
                    QTimer::singleShot(5, window.ComPort(), other);
            });
        };
        other();
        link.device.setStatusFlags(0x01); // the program stopped at the controller
        EXPECT_TRUE(waitFor([&] { return window.CtrlLight->trafficLight() == int(st3Amarelo); }));
        EXPECT_FALSE(window.action(QStringLiteral("AcCtrRun"))->isChecked());

        link.device.setStatusFlags(0x03);
        ASSERT_TRUE(waitFor([&] { return window.action(QStringLiteral("AcCtrRun"))->isChecked(); }));
        window.action(QStringLiteral("AcCtrPause"))->trigger();
        EXPECT_TRUE(waitFor([&] { return (link.device.statusFlags() & 0x02) == 0; }));
        EXPECT_TRUE(waitFor([&] {
            return window.CtrlLight->trafficLight() == int(st3Amarelo)
                   && !window.action(QStringLiteral("AcCtrRun"))->isChecked();
        }));
        shot(&window, QStringLiteral("main_window_stopped_while_line_busy"));
        busy = false;
        EXPECT_TRUE(waitFor([&] { return window.ComPort()->PendingRequests() == 0; }));
    }
    SetMessagePresenter(previous);
    SerialDeviceMap::clear();
}

// Another controller takes the line at the same station with no failure in between
// (a second generation replaced by a third, and back to a dual-port second): the window
// identifies it again and shows its generation and model, not the former one's.
class AnotherControllerTest : public MainWindowPortTest, public ::testing::WithParamInterface<std::pair<int, int>>
{
};

TEST_P(AnotherControllerTest, AnotherControllerOnTheLineIsShownAsItself)
{
    {
        const struct {
            int from, to;
        } c {GetParam().first, GetParam().second};
        env->Generation = 0;
        LinkedWindow link(c.from, programFile(QStringLiteral("PORT.PSF")));
        ASSERT_TRUE(link.start());
        testdouble::ControllerDevice other(c.to);
        QString shownOther;
        // The pane's firmware line once a controller's own facts are shown, not the text
        // it holds while the controller is read.
        const auto facts = [](TFmKorvelMain &w) {
            const QString text = w.StCtrFirm->text();
            return !text.isEmpty() && text != LoadText(62288);
        };
        {
            TFmKorvelMain window;
            ASSERT_EQ(window.FormCreate(), 0);
            env->ScpConfigFile = link.psf.fileName();
            env->Station = accesstest::kStation;
            env->AutoOpenPort = 1;
            window.show();
            ASSERT_TRUE(waitFor([&] { return LinkedWindow::identified(window); },
                                [&] { LinkedWindow::tick(window); }));
            ASSERT_EQ(env->Generation, c.from);
            const QString former = window.StCtrFirm->text();

            other.attach(link.dbl);
            ASSERT_TRUE(waitFor([&] { return LinkedWindow::identified(window) && env->Generation == c.to; },
                                [&] { LinkedWindow::tick(window); }));
            EXPECT_EQ(window.CtrlCom()->Generation(), c.to);
            ASSERT_TRUE(waitFor([&] { return facts(window) && window.StCtrFirm->text() != former; }));
            shownOther = window.StCtrFirm->text();
            shot(&window, QStringLiteral("main_window_other_controller_g%1_g%2").arg(c.from).arg(c.to));
        }
        // What a window linked to that controller from the start shows.
        {
            LinkedWindow fresh(c.to, programFile(QStringLiteral("PORT2.PSF")));
            ASSERT_TRUE(fresh.start());
            TFmKorvelMain window;
            ASSERT_EQ(window.FormCreate(), 0);
            env->ScpConfigFile = fresh.psf.fileName();
            env->Station = accesstest::kStation;
            env->Generation = 0;
            env->AutoOpenPort = 1;
            window.show();
            ASSERT_TRUE(waitFor([&] { return LinkedWindow::identified(window); },
                                [&] { LinkedWindow::tick(window); }));
            ASSERT_TRUE(waitFor([&] { return facts(window); }));
            EXPECT_EQ(shownOther, window.StCtrFirm->text());
        }
        SerialDeviceMap::clear();
    }
}

INSTANTIATE_TEST_SUITE_P(Generations, AnotherControllerTest, ::testing::Values(std::pair {2, 4}, std::pair {4, 3}));
