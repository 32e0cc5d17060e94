// The controller pane shows the last state the controller reported or says that it is
// being read: connecting again to a controller that answers never shows it as absent
// ("Controlador não Conectado", "Não detectado") while its identification is on its way.

#include "korvel/app/tests/LinkedMainWindowBase.h"

#include <QTimer>

#include <set>

namespace {

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-test-reading-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

class StatusWhileReading : public LinkedMainWindowBase
{
protected:
    void SetUp() override { SetUpLinked("app_tests", 4, {}); }
};

TEST_F(StatusWhileReading, ConnectingAgainShowsTheControllerBeingReadNeverAbsent)
{
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(4));
    ASSERT_TRUE(socktest::waitUntil([&] { return window->HcCtrl->text() == LoadText(40154); }, 20000));

    // Every header and model text the pane shows from the command until the controller
    // is identified again.
    std::set<QString> shown;
    QTimer sampler;
    sampler.setInterval(0);
    bool cableAsked = false;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        shown.insert(window->HcCtrl->text());
        shown.insert(window->StCtrFirm->text());
        cableAsked = cableAsked || window->LbNoCtrl->isVisible();
    });
    sampler.start();
    window->action(QStringLiteral("AcConnect"))->trigger();
    window->RefreshStatus(4);
    shown.insert(window->HcCtrl->text());
    shown.insert(window->StCtrFirm->text());
    ASSERT_TRUE(socktest::waitUntil(
        [&] { return window->CtrlCom()->Identified && window->HcCtrl->text() == LoadText(40154); }, 20000));
    sampler.stop();

    EXPECT_FALSE(shown.count(LoadText(40158))) << "shown as not connected";
    EXPECT_FALSE(shown.count(LoadText(40159))) << "shown as not detected";
    EXPECT_TRUE(shown.count(LoadText(62288))) << "said to be read";
    EXPECT_FALSE(cableAsked) << "asked to connect the cable";
}

} // namespace
