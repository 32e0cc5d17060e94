// The Ethernet module search and setup window reached from the real main window's
// action, against two modules of the module double on loopback UDP.

#include "CommSetupFixture.h"

#include "devsetup/NetworkSearchSettings.h"
#include "devsetup/ui/TfmDeviceEthCfg.h"
#include "support/Texts.h"
#include "tests/HelpPageControls.h"
#include "tests/double/Vq642ModuleDouble.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

namespace {

// The fixture starts the linked main window, adds two modules to the double and points the shared
// network search settings at it, putting the old settings back afterwards. Each test registers its
// window handler before it runs the action, because the handler has to work while the action is
// still inside the modal window. A flag set in the handler is checked once the action returns, so
// a window that never opened fails the test. The tests about silence and closing swap the module
// port for a socket that nobody reads.
const QString kMacA = QStringLiteral("00:1A:2B:3C:4D:5E");
const QString kMacB = QStringLiteral("00:1A:2B:3C:4D:5F");


// Selecting everything first makes the first key replace the old text. The keys arrive one by one,
// so the box passes through each shorter text on the way, which the port check below relies on.
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Looks a module up by the address in column 2, so the tests do not depend on the order in which
// the modules were listed. A cell that was never filled has no item, hence the null check; -1
// means no such row.
int rowOf(TfmDeviceEthCfg *w, const QString &mac)
{
    for (int r = 0; r < w->sgDev->rowCount(); ++r) {
        if (w->sgDev->item(r, 2) && w->sgDev->item(r, 2)->text() == mac)
            return r;
    }
    return -1;
}

} // namespace

class EthSetupTest : public CommSetupTest
{
protected:
    void SetUp() override
    {
        SetUpLinked(1);
        ASSERT_NO_FATAL_FAILURE(startLinkedWindow(1));
        ASSERT_TRUE(modules.start());
        a = modules.addModule(kMacA, QStringLiteral("192.168.1.10"), QStringLiteral("Fabrica"));
        modules.addModule(kMacB, QStringLiteral("192.168.1.11"), QStringLiteral("Linha 2"));
        saved = CurrentNetworkSearchSettings();
        // Keeps the search on this machine: the request goes to loopback and to the port the
        // double really got, not to the network's broadcast address.
        CurrentNetworkSearchSettings().broadcast = QHostAddress::LocalHost;
        CurrentNetworkSearchSettings().modulePort = modules.port();
    }
    void TearDown() override
    {
        // The settings are reached by reference and outlive the test, so a changed port left here
        // would send a later search to a double that is gone.
        CurrentNetworkSearchSettings() = saved;
        CommSetupTest::TearDown();
    }

    testdouble::Vq642ModuleDouble modules;
    NetworkSearchSettings saved;
    int a = 0;
};

TEST_F(EthSetupTest, ModulesAreFoundEditedWrittenAndDefaulted)
{
    QAction *action = window->action(QStringLiteral("acDevEthCfg"));
    ASSERT_TRUE(waitEnabled("acDevEthCfg"));
    EXPECT_NE(action->toolTip(), LoadText(40995));
    bool walked = false;
    AfterSearch<TfmDeviceEthCfg>([&](TfmDeviceEthCfg *w) {
        walked = true;
        EXPECT_EQ(w->sgDev->rowCount(), 2);
        const int row = rowOf(w, kMacA);
        // An ASSERT in this lambda leaves only the lambda, not the test. The flag is set before
        // it, so a missing row is reported here and not as a window that never opened.
        ASSERT_GE(row, 0);
        EXPECT_EQ(w->sgDev->item(row, 0)->text(), QStringLiteral("192.168.1.10"));
        EXPECT_EQ(w->sgDev->item(row, 1)->text(), QStringLiteral("65530"));
        shot(w, QStringLiteral("EthSetup_search"));

        w->SgDevSelectCell(row);
        ASSERT_TRUE(w->btView->isEnabled());
        w->btView->click();
        ASSERT_TRUE(w->pcDevSetup->isTabVisible(1));
        EXPECT_EQ(w->edOwner->text(), QStringLiteral("Fabrica"));
        EXPECT_EQ(w->stCtrlId->text(), QStringLiteral("5"));
        EXPECT_EQ(w->edPortNumber->text(), QStringLiteral("502"));
        EXPECT_FALSE(w->btSave->isEnabled());

        // An invalid gateway or port disables the write; leaving the box restores it.
        typeInto(w->edGateway, QStringLiteral("300.1.1.1"));
        EXPECT_FALSE(w->btSave->isEnabled());
        shot(w, QStringLiteral("EthSetup_invalid_gateway"));
        w->EdOwnerExit();
        EXPECT_EQ(w->edGateway->text(), QStringLiteral("192.168.1.1"));
        // Typed key by key: "7000" is the last valid text before "70000".
        typeInto(w->edPortNumber, QStringLiteral("70000"));
        EXPECT_FALSE(w->btSave->isEnabled());
        w->EdOwnerExit();
        EXPECT_EQ(w->edPortNumber->text(), QStringLiteral("7000"));
        typeInto(w->edPortNumber, QStringLiteral("502"));

        // Client mode disables the connection mode and opens the target fields.
        w->cbOperationMode->setCurrentIndex(1);
        // Setting the index from code does not emit the activated signal of a user's choice, so
        // the test calls the change handler itself.
        w->CbOperationModeChange();
        EXPECT_EQ(w->cbConnectionMode->currentIndex(), 0);
        EXPECT_FALSE(w->cbConnectionMode->isEnabled());
        EXPECT_TRUE(w->edTargetAddress->isEnabled());
        EXPECT_TRUE(w->edTargetPortNumber->isEnabled());
        EXPECT_EQ(presenter.texts.last(), LoadText(16528));
        // Back to the first mode before the write, so that client mode and its target fields are
        // not part of what is saved.
        w->cbOperationMode->setCurrentIndex(0);
        w->CbOperationModeChange();

        typeInto(w->edOwner, QStringLiteral("Novo dono"));
        typeInto(w->edIPAddress, QStringLiteral("10.0.0.2"));
        w->cbTransportProtocol->setCurrentIndex(1);
        w->CbTransportProtocolChange();
        EXPECT_FALSE(w->cbAcceptB->isEnabled());
        EXPECT_TRUE(w->btSave->isEnabled());
        shot(w, QStringLiteral("EthSetup_edited"));

        // Closing with changes asks, and No keeps the window.
        presenter.answers.push_back(MbAnswer::No);
        // The answer is queued beforehand because the question is asked and answered inside this
        // call.
        w->BtOkClick();
        EXPECT_EQ(presenter.texts.last(), LoadText(16526));
        EXPECT_TRUE(w->isVisible());

        w->btSave->click();
        const auto &m = modules.module(a);
        // The owner is nine characters, so the tenth byte must be the terminator; this also shows
        // that nothing of a longer text is left behind it.
        EXPECT_EQ(m.blockG.left(10), QByteArray("Novo dono") + '\0');
        EXPECT_EQ(m.blockG.mid(64, 4), QByteArray::fromHex("0200000a"));
        EXPECT_EQ(m.blockG.mid(77, 3), QByteArray::fromHex("053412"));
        // The one protocol choice, index 1, must reach the first byte of all three channels; the
        // streamed number tells which one failed.
        for (int n = 0; n < 3; ++n)
            EXPECT_EQ(uint8_t(m.channels[size_t(n)][0]), 1) << n;
        // Exact counts: a click that stored or restarted twice would fail as surely as one that
        // did neither.
        EXPECT_EQ(m.stores, 1);
        EXPECT_EQ(m.restarts, 1);
        EXPECT_TRUE(w->Written()) << "said: " << presenter.texts.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(w->edOwner->text(), QStringLiteral("Novo dono"));
        EXPECT_FALSE(w->btSave->isEnabled());

        // Factory defaults after the question, then the setup read again.
        w->BtDefaultClick();
        // No answer is queued for this question, unlike the closing one; the restore counted next
        // shows that the presenter's own answer let it go on.
        EXPECT_EQ(presenter.texts.last(), LoadText(16256));
        EXPECT_EQ(modules.module(a).restores, 1);
        // The box held the new owner until now, so the old name can only come from reading the
        // module again.
        EXPECT_EQ(w->edOwner->text(), QStringLiteral("Fabrica"));
        shot(w, QStringLiteral("EthSetup_after_defaults"));
        w->BtOkClick();
    });
    window->acDevEthCfgExecute();
    EXPECT_TRUE(walked);
    EXPECT_TRUE(presenter.texts.filter(LoadText(40995)).isEmpty());
}

TEST_F(EthSetupTest, NothingFoundSaysSo)
{
    // Bound but never read: the port stays taken for the whole test, so the search meets silence
    // and no other program can answer on it.
    QUdpSocket silent;
    ASSERT_TRUE(silent.bind(QHostAddress::LocalHost, 0));
    CurrentNetworkSearchSettings().modulePort = silent.localPort();
    bool seen = false;
    whenModal<TfmDeviceEthCfg>([&](TfmDeviceEthCfg *w) {
        auto *poll = new QTimer(w);
        // The window and timer pointers are captured by value because this runs after the
        // enclosing handler has returned and its parameters are gone. The references point into
        // the test body, which is still waiting in the action.
        QObject::connect(poll, &QTimer::timeout, w, [&, w, poll] {
            if (!presenter.texts.contains(LoadText(16285)) || !w->btOk->isEnabled())
                return;
            // Stopped before the window is closed, so that no further tick repeats the checks.
            poll->stop();
            seen = true;
            EXPECT_FALSE(w->btView->isEnabled());
            w->BtOkClick();
        });
        poll->start(20);
    });
    window->acDevEthCfgExecute();
    EXPECT_TRUE(seen);
}

// Esc and the title bar's close button close the window as Fecha does: they never start
// the factory defaults (which ask first, and would keep the window open).
TEST_F(EthSetupTest, EscapeAndTheTitleBarCloseTheWindow)
{
    QUdpSocket silent;
    ASSERT_TRUE(silent.bind(QHostAddress::LocalHost, 0));
    CurrentNetworkSearchSettings().modulePort = silent.localPort();
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Esc" : "title bar");
        bool closed = false;
        whenModal<TfmDeviceEthCfg>([&](TfmDeviceEthCfg *w) {
            auto *poll = new QTimer(w);
            QObject::connect(poll, &QTimer::timeout, w, [&, w, poll] {
                // The close button is enabled again only when the search is over; closing is tried
                // from that state.
                if (!w->btOk->isEnabled())
                    return;
                poll->stop();
                const int asked = int(presenter.texts.size());
                if (escape)
                    QTest::keyClick(w, Qt::Key_Escape);
                else
                    w->close();
                // Read at once, before the fallback below, which would hide a window that had
                // stayed open.
                closed = !w->isVisible();
                EXPECT_EQ(int(presenter.texts.filter(LoadText(16256)).size()), 0);
                EXPECT_LE(int(presenter.texts.size()), asked);
                // If the window refused to close, its own button ends it, so that the action
                // returns and the test fails instead of hanging.
                if (!closed)
                    w->BtOkClick();
            });
            poll->start(20);
        });
        window->acDevEthCfgExecute();
        EXPECT_TRUE(closed);
    }
}

// The page F1 opens in the window names only what the window shows, in each language.
TEST_F(EthSetupTest, TheHelpPageNamesOnlyWhatTheWindowShows)
{
    helpcheck::CheckedPages pages{16120};
    for (int language : {0, 1}) {
        SetTextLanguage(language);
        SCOPED_TRACE(helpcheck::CheckedPages::folder());
        bool walked = false;
        std::string missing;
        AfterSearch<TfmDeviceEthCfg>([&](TfmDeviceEthCfg *w) {
            walked = true;
            // Read while the window is still open, since the page is compared with what is on
            // show.
            missing = pages.missing(16120, {w});
            w->BtOkClick();
        });
        window->acDevEthCfgExecute();
        EXPECT_TRUE(walked);
        EXPECT_EQ(missing, "") << "named by the page and not shown by the window";
    }
    // The language outlives this test, so it is put back for those that follow.
    SetTextLanguage(0);
}
