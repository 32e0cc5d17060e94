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
#include <QToolButton>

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
