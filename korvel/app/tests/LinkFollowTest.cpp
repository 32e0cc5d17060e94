// The main window sends a command only to the controller it identified: another
// controller seen at the station gets nothing until it is identified, and a command the
// controller answers with a code of its own is named as the controller's answer.

#include "korvel/app/tests/LinkedMainWindowBase.h"
#include "comm/ControllerState.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"

namespace {

constexpr int kMsgRun = 51258; // the debugger's and the menu's start of the program

class LinkFollow : public LinkedMainWindowBase
{
protected:
    void SetUp() override
    {
        SetUpLinked("app_tests", 4, [] {});
        if (HasFatalFailure())
            return;
        startLinkedWindow(4);
        ASSERT_TRUE(socktest::waitUntil([&] { return window->ComPort()->PendingRequests() == 0; }, 20000));
        presenter.texts.clear();
    }
    // Command-area writes (the commands run, stop, step...) the double received after
    // `seen` requests.
    int commandWritesAfter(qint64 seen) const
    {
        int n = 0;
        for (const testdouble::ScpRequest &r : dbl.requestsAfter(seen))
            n += r.command == 131 ? 1 : 0;
        return n;
    }
    QString said() const { return presenter.texts.join(QLatin1Char('|')); }
};

// Another controller (of another generation) takes the station's place: a start given as
// the poll sees it goes nowhere and says why; the new controller is identified by itself.
TEST_F(LinkFollow, ACommandGoesToNoControllerThatWasNotIdentified)
{
    testdouble::ControllerDevice other(3);
    other.attach(dbl);
    QObject watcher;
    qint64 seen = 0;
    bool replaced = false;
    QObject::connect(window->ScpPort()->State(), &ControllerState::IdentityChanged, &watcher, [&](int) {
        replaced = true;
        seen = dbl.framesReceived();
        platform::postMessage(window.get(), kMsgRun);
    });
    ASSERT_TRUE(socktest::waitUntil(
        [&] {
            if (!replaced)
                pollLink();
            return replaced;
        },
        30000));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(commandWritesAfter(seen), 0) << "a command reached the controller not identified";
    ASSERT_EQ(presenter.texts.size(), 1) << said().toStdString();
    EXPECT_TRUE(said().contains(QStringLiteral("ainda não foi identificado"))) << said().toStdString();

    // The controller is identified by itself, with its own generation.
    ASSERT_TRUE(socktest::waitUntil([&] { return window->CtrlCom()->Identified; }, 30000));
    EXPECT_EQ(env->Generation, 3);
    EXPECT_EQ(window->CtrlCom()->Generation(), 3);
}

// "Executar" answered by the controller with a code of its own (it holds no program):
// the message names the controller's answer and its code, never a message not found.
TEST_F(LinkFollow, AControllersRefusalCodeIsNamedAsItsAnswer)
{
    const qint64 seen = dbl.framesReceived();
    platform::postMessage(window.get(), kMsgRun);
    ASSERT_TRUE(socktest::waitUntil([&] { return !presenter.texts.isEmpty(); }, 30000));
    EXPECT_EQ(commandWritesAfter(seen), 1);
    ASSERT_EQ(presenter.texts.size(), 1) << said().toStdString();
    EXPECT_TRUE(said().contains(QStringLiteral("não executou o comando"))) << said().toStdString();
    EXPECT_TRUE(said().contains(QStringLiteral("código 1"))) << said().toStdString();
    EXPECT_FALSE(said().contains(QStringLiteral("não encontrada"))) << said().toStdString();
}

} // namespace
