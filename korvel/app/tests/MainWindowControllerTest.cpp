// Acceptance of the controller commands on the real main window: a protected
// controller double behind the port, the Controller menu's actions, the password typed
// into the real dialog, and the port released and taken back with the application.

#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TVelmScpPort.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "korvel/project/AppContext.h"
#include "korvel/app/MainWindowStatus.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/app/tests/AppTestSupport.h"
#include "korvel/app/tests/WindowTestSupport.h"
#include "korvel/app/tests/ProtectedControllerDouble.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "support/Texts.h"
#include "support/ui/Controls.h"
#include "support/ui/PasswordDialogs.h"
#include "tests/GTestQt.h"
#include "tests/GuiTestApp.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace cmdtest;

namespace {

// Windows of this test process listen on a channel of their own.
[[maybe_unused]] const bool g_ownChannel = [] {
    // Runs during static initialisation, before any test builds a window; applicationPid() is
    // static, so no application object is needed yet.
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-test-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

// Types `password` into the next password dialog that opens, once it is up.
void typeIntoNextPasswordDialog(const QString &password, const QString &screenshot, int *dialogs)
{
    // Has to be called before the action that opens the dialog: a modal dialog runs its own event
    // loop, and this timer is what still gets a turn there.
    auto *poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        auto *dialog = qobject_cast<TfmAcsPassword *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before typing, so that no further tick counts the dialog or types twice;
        // deleteLater because the timer is still emitting this very signal.
        poll->stop();
        poll->deleteLater();
        ++*dialogs;
        QTest::keyClicks(dialog->Edit1, password.toLower());
        if (!screenshot.isEmpty())
            shot(dialog, screenshot);
        QTest::keyClick(dialog->Edit1, Qt::Key_Return);
    });
    poll->start();
}

// The parameter is the controller generation; GetParam() is valid only in the TEST_P case, since
// the TEST_F one has no parameter.
class MainWindowController : public AppFixture, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        EnsureTestApplication("app_tests");
        AppFixture::SetUp();
        copyDeliveredData();
        if (HasFatalFailure())
            return;
        SetTextLanguage(0x0416);
        previous = SetMessagePresenter(&presenter);
    }
    void TearDown() override
    {
        // The presenter is a member of this fixture, so the process-wide pointer to it must be
        // given back before the fixture is destroyed.
        SetMessagePresenter(previous);
        AppFixture::TearDown();
    }
    QueuePresenter presenter{MbAnswer::Ok, true};
    MessagePresenter *previous = nullptr;
};

TEST_P(MainWindowController, StopResetLoaderModeAndBackThenThePortFollowsTheApplication)
{
    const int generation = GetParam();
    accesstest::DeviceOnPty dev(generation);
    ProtectedController guard(dev.device, dev.dbl, PasswordHash(env, kPassword));
    ASSERT_TRUE(dev.open());
    TGIIPlcAccess gii(dev.port.get(), 2903);
    TPlcAccess plc(dev.port.get());
    accesstest::noWaits(gii);
    plc.Sleep = [](int) {};
    ScpPortHooks hooks;
    hooks.settingsFile = [&] { return dev.file; };
    TVelmScpPort supervisor(nullptr, dev.port.get(), hooks);
    supervisor.SetStation(accesstest::kStation);
    // Bit 0x02 is the one the stop has to clear; it starts set, or the wait for the stop would be
    // met at once.
    dev.device.setStatusFlags(0x03); // a program that runs

    // Declared after the port, both access objects and the supervisor, so it is destroyed before
    // them; its session is handed their addresses.
    TFmKorvelMain window;
    QList<int> waits;
    window.WaitHook = [&](int ms) { waits << ms; };
    // Set, like the other hooks, before FormCreate() so that the window already has them when it
    // starts up.
    window.PortFactory = [&] {
        window.Session().Attach(dev.port.get(), &supervisor, &plc, &gii);
        env->Station = accesstest::kStation;
        env->Generation = generation;
        return 0;
    };
    // Read from the double at each call, so the menu follows it without state of its own: in
    // loader mode the firmware type becomes 250 and plcFirmwareKind false, and closing the port
    // takes `linked` away with it.
    window.LinkFacts = [&](MainWindowStatus::ActionFacts &f) {
        f.supervisorExists = f.portComponentExists = true;
        f.portReady = dev.port->PortState() == TMplComPort::PortReady;
        f.linked = f.portReady;
        f.hasControllerObject = true;
        f.firmwareType = dev.device.loaderMode() ? 250 : dev.device.firmwareType();
        f.plcFirmwareKind = !dev.device.loaderMode();
        f.programLoaded = true;
        f.generation = generation;
    };
    ASSERT_EQ(window.FormCreate(), 0);
    window.show();
    EXPECT_TRUE(WaitFor([&] { return bool(window.Program() != nullptr); }, 10000));
    EXPECT_TRUE(WaitFor([&] { return bool(window.action(QStringLiteral("AcCtrPause"))->isEnabled()); }, 10000));

    // Stop from the Controller menu: the password dialog asks, the controller stops.
    int dialogs = 0;
    typeIntoNextPasswordDialog(kPassword, QStringLiteral("controller_password_dialog"), &dialogs);
    QAction *stop = window.action(QStringLiteral("AcCtrPause"));
    ASSERT_TRUE(window.menu(QStringLiteral("MNCtrl"))->actions().contains(stop));
    stop->trigger();
    EXPECT_TRUE(WaitFor([&] { return bool((dev.device.statusFlags() & 0x02) == 0); }, 20000));
    // The run flag may clear before the command has finished, so the third 153 request is awaited
    // too; only then do the last payload, the locked guard and the busy count mean anything.
    EXPECT_TRUE(WaitFor([&] { return (dev.requestsOf(153).size()) == (3); }, 10000));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(dev.requestsOf(153).last().data, QByteArray::fromHex("550000ffff"));
    EXPECT_FALSE(guard.unlocked());
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);

    // Reset needs no password; the question is answered Yes.
    const int restarts = dev.device.restarts();
    window.action(QStringLiteral("AcCtrRst"))->trigger();
    EXPECT_TRUE(WaitFor([&] { return (dev.device.restarts()) == (restarts + 1); }, 10000));
    EXPECT_TRUE(waits.contains(1000));

    // Loader mode: the accepted password is kept, no dialog; then back to the PLC firmware.
    window.action(QStringLiteral("AcLoaderMode"))->trigger();
    // No typist is armed any more, so a second password dialog would find nobody to answer it.
    EXPECT_TRUE(WaitFor([&] { return bool(dev.device.loaderMode()); }, 10000));
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(WaitFor([&] { return bool(window.action(QStringLiteral("AcPlcMode"))->isVisible()); }, 10000));
    window.action(QStringLiteral("AcPlcMode"))->trigger();
    EXPECT_TRUE(WaitFor([&] { return bool(!dev.device.loaderMode()); }, 10000));
    EXPECT_EQ(waits, (QList<int>{1000, 6000, 8000}));
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);
    for (const QString &t : presenter.texts)
        EXPECT_TRUE(t.contains(QLatin1Char('?'))) << "unexpected message: " << t.toStdString();
    QCoreApplication::sendPostedEvents();
    shot(&window, QStringLiteral("main_window_after_controller_commands"));

    // Deactivating the application releases the port; activating takes it back.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(dev.port->PortState(), TMplComPort::PortClosed);
    EXPECT_FALSE(supervisor.AutoConnect());
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(WaitFor([&] { return (dev.port->PortState()) == (int(TMplComPort::PortReady)); }, 20000));
    EXPECT_TRUE(supervisor.AutoConnect());
    EXPECT_TRUE(supervisor.Polling());

    // While a command holds the busy count the port stays open.
    ++GetMainWindowState().BusyCount;
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(dev.port->PortState(), TMplComPort::PortReady);
    --GetMainWindowState().BusyCount;

    // Both off before the locals are destroyed, so the supervisor starts no new connection or poll
    // meanwhile.
    supervisor.SetAutoConnect(false);
    supervisor.SetPolling(false);
}

TEST_F(MainWindowController, WaitShowsAFooterBarAndHoldsTheLinkActions)
{
    TFmKorvelMain window;
    window.show();
    QAction *reset = window.action(QStringLiteral("AcCtrRst"));
    // FormCreate() was not run here, so the action is enabled by hand to give the wait something
    // to disable and restore.
    reset->setEnabled(true);
    bool barSeen = false, resetDisabled = false;
    // WaitWithProgressBar() blocks, so the look at the bar is queued first and runs from the event
    // loop that the wait keeps turning.
    QTimer::singleShot(0, &window, [&] {
        barSeen = window.WaitBar() != nullptr && window.WaitBar()->parentWidget() == static_cast<QWidget *>(window.SbFooter);
        resetDisabled = !reset->isEnabled();
        shot(&window, QStringLiteral("main_window_waiting"));
    });
    window.WaitWithProgressBar(300);
    EXPECT_TRUE(barSeen);
    EXPECT_TRUE(resetDisabled);
    EXPECT_EQ(window.WaitBar(), nullptr);
    EXPECT_TRUE(reset->isEnabled());
}

// Runs the TEST_P sequence once for generation 2 and once for 4; the TEST_F case is not
// multiplied.
INSTANTIATE_TEST_SUITE_P(Generations, MainWindowController, ::testing::Values(2, 4));

} // namespace
