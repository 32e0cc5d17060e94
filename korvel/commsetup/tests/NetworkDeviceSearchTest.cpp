// The network device search window reached from the real main window's action,
// against a dual-port and a third-generation controller of the device network double
// on loopback UDP.

#include "CommSetupFixture.h"

#include "devsetup/NetworkSearchSettings.h"
#include "devsetup/ui/TfmGIIIDeviceEthCfg.h"
#include "devsetup/ui/TfmLaterDeviceComCfg.h"
#include "comm/DeviceRecords.h"
#include "support/Texts.h"
#include "tests/HelpPageControls.h"
#include "tests/double/DeviceNetworkDouble.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

namespace {

// Two controllers on the double are listed, signalled and opened for setup, and the results are
// checked on the double's side, in its signal counts and in the requests each device's engine
// logged. The fixture gives the third-generation device a valid setup base and points the shared
// search settings at the double until the test ends. Window handlers are registered before the
// action that opens their window, and the setup windows open inside the search window's own
// handler, so each must close before the outer one can go on.
const QString kMacDuo = QStringLiteral("00:11:22:33:44:55");
const QString kMacG3 = QStringLiteral("00:11:22:33:44:66");


// Here the hardware address is in column 3. Rows are found by it because the order of the list is
// not relied on; an unfilled cell has no item, and -1 means not listed.
int rowOf(TfmGIIIDeviceEthCfg *w, const QString &mac)
{
    for (int r = 0; r < w->sgDev->rowCount(); ++r) {
        if (w->sgDev->item(r, 3) && w->sgDev->item(r, 3)->text() == mac)
            return r;
    }
    return -1;
}

// A valid third-generation base: station 5, redirection off, 9600 8N1 SCP ports and the
// Ethernet fields set.
QByteArray validGIIIBase()
{
    const auto &l = TfmLaterDeviceComCfg::GIIILayout;
    // Starts from zeros, so a field not set below reads as zero. The offsets come from the
    // window's own layout table, which keeps this base in step with what the window reads.
    QByteArray b(SetupBase::Size, '\0');
    b[SetupBase::Station] = 5;
    b[SetupBase::ClusterMode] = char(0xFF);
    b[SetupBase::ClusterMode + 1] = char(0xFF);
    // Port records lie 8 bytes apart, so the third one starts at ports + 16.
    for (int p = 0; p < 3; ++p) {
        b[l.ports + 8 * p] = 0x13;
        b[l.ports + 8 * p + 1] = 0x40;
    }
    // Taken high byte first, 07 D0 is 2000.
    b[l.connTimeout] = char(0x07);
    b[l.connTimeout + 1] = char(0xD0);
    b[l.retries] = 8;
    b[l.mask] = char(0xFF);
    // Each socket gets its own value in the fourth byte of its 8-byte record: the third socket has
    // 12 at sockets + 19.
    for (int s = 0; s < 3; ++s)
        b[l.sockets + 8 * s + 3] = char(10 + s);
    return b;
}

int countCommand(testdouble::ScpDoubleEngine &engine, int command)
{
    int n = 0;
    // The comparison adds 1 or 0. The whole log is counted, so a result of 0 means that the
    // command was not sent at any time since the log began.
    for (const testdouble::ScpRequest &r : engine.requests())
        n += r.command == command;
    return n;
}

} // namespace

class NetworkDeviceSearchTest : public CommSetupTest
{
protected:
    void SetUp() override
    {
        SetUpLinked(4);
        ASSERT_NO_FATAL_FAILURE(startLinkedWindow(4));
        ASSERT_TRUE(net.start());
        // Added without an address, which the list shows as two dashes; the other device has one,
        // so both forms of the cell are covered.
        duo = net.addDevice(3, kMacDuo, QStringLiteral("Prensa"));
        g3 = net.addDevice(4, kMacG3, QStringLiteral("Linha 3"), QStringLiteral("192.168.0.20"));
        // Set before any search, because the setup window must open on values it accepts or its OK
        // would be refused.
        net.setSetupBase(g3, validGIIIBase());
        saved = CurrentNetworkSearchSettings();
        CurrentNetworkSearchSettings().broadcast = QHostAddress::LocalHost;
        CurrentNetworkSearchSettings().devicePort = net.port();
    }
    void TearDown() override
    {
        // Put back because the settings are shared beyond this test, and the double's port means
        // nothing once it is gone.
        CurrentNetworkSearchSettings() = saved;
        CommSetupTest::TearDown();
    }

    testdouble::DeviceNetworkDouble net;
    NetworkSearchSettings saved;
    int duo = 0, g3 = 0;
};

TEST_F(NetworkDeviceSearchTest, DevicesAreListedSignalledAndTheirSetupWritten)
{
    ASSERT_TRUE(waitEnabled("acSearchDevice"));
    EXPECT_NE(window->action(QStringLiteral("acSearchDevice"))->toolTip(), LoadText(40995));
    bool walked = false;
    AfterSearch<TfmGIIIDeviceEthCfg>([&](TfmGIIIDeviceEthCfg *w) {
        walked = true;
        EXPECT_EQ(w->windowTitle(), LoadText(17040));
        ASSERT_EQ(w->sgDev->rowCount(), 2);
        const int rowDuo = rowOf(w, kMacDuo), rowG3 = rowOf(w, kMacG3);
        ASSERT_GE(rowDuo, 0);
        ASSERT_GE(rowG3, 0);
        EXPECT_EQ(w->sgDev->item(rowDuo, 4)->text(), QStringLiteral("--"));
        EXPECT_EQ(w->sgDev->item(rowG3, 4)->text(), QStringLiteral("192.168.0.20"));
        EXPECT_EQ(w->sgDev->item(rowG3, 5)->text(), QStringLiteral("Linha 3"));
        EXPECT_EQ(w->sgDev->item(rowG3, 2)->text(), QStringLiteral("1.5.00"));
        shot(w, QStringLiteral("NetworkDeviceSearch_list"));

        // Nothing chosen: the popup offers nothing.
        w->PopupMenu1Popup();
        // The popup handler decides what is enabled, so it has to be called before the state is
        // read, both here and after a row is chosen.
        EXPECT_FALSE(w->acViewSetup->isEnabled());

        w->sgDevSelectCell(rowDuo);
        EXPECT_EQ(w->panels[2]->text(), QStringLiteral("Firmware V-1.5.00"));
        EXPECT_EQ(w->panels[3]->text(), kMacDuo);
        w->PopupMenu1Popup();
        EXPECT_TRUE(w->acViewSetup->isEnabled());
        // Triggering a disabled action does nothing, so this depends on the popup call above. The
        // two counts that follow show that only the chosen device was signalled.
        w->acBuzzerDevice->trigger();
        EXPECT_EQ(net.device(duo).signalCount, 1);
        EXPECT_EQ(net.device(g3).signalCount, 0);

        // The dual-port device's setup opens on its Ethernet page; Cancel writes nothing.
        const int before = int(presenter.texts.size());
        bool duoShown = false;
        // Registered before the trigger below, which does not return until the setup window has
        // closed.
        whenModal<TfmDuoDeviceComCfg>([&](TfmDuoDeviceComCfg *setup) {
            duoShown = true;
            EXPECT_EQ(setup->Pages->currentWidget(), setup->tsEther);
            setup->reject();
        });
        w->acViewSetup->trigger();
        EXPECT_TRUE(duoShown);
        EXPECT_EQ(countCommand(*net.device(duo).engine, 157), 0);
        EXPECT_EQ(int(presenter.texts.size()), before);

        // The third-generation device's setup: a new device name written with 157.
        w->sgDevSelectCell(rowG3);
        bool g3Shown = false;
        whenModal<TfmGIIIDeviceComCfg>([&](TfmGIIIDeviceComCfg *setup) {
            g3Shown = true;
            EXPECT_EQ(setup->Pages->currentWidget(), setup->tsEther);
            shot(setup, QStringLiteral("NetworkDeviceSearch_setup"));
            setup->edDevice->selectAll();
            QTest::keyClicks(setup->edDevice, QStringLiteral("Linha 3B"));
            // Tab leaves the box as a user would, so that whatever the window does on leaving the
            // field is done before validity is asked.
            QTest::keyClick(setup->edDevice, Qt::Key_Tab);
            EXPECT_FALSE(setup->Invalid());
            setup->accept();
            // A refused OK leaves the window open and would block the test. The failure is
            // recorded with the messages and the working copy, and then the window is closed by
            // force.
            if (setup->isVisible()) {
                ADD_FAILURE() << "the setup window refused OK: " << presenter.texts.join(" | ").toStdString() << " "
                              << setup->WorkingCopy().toHex().toStdString();
                setup->reject();
            }
        });
        w->acViewSetup->trigger();
        EXPECT_TRUE(g3Shown);
        // Counts the writes before looking at the data: with none, the request read below would be
        // some other one.
        ASSERT_EQ(countCommand(*net.device(g3).engine, 157), 1);
        EXPECT_EQ(presenter.texts.last(), LoadText(16274));
        // Takes the last request of the log, so the write has to be the last thing sent to this
        // device.
        const QByteArray written = net.device(g3).engine->requests().last().data;
        EXPECT_EQ(written.size(), 144);
        EXPECT_TRUE(written.contains("Linha 3B"));
        EXPECT_TRUE(w->btSearch->isEnabled());
        w->btOk->click();
    });
    window->acSearchDeviceExecute();
    EXPECT_TRUE(walked);
    // One search for the whole walk: opening and closing the two setups must not start another.
    EXPECT_EQ(net.searches(), 1);
    EXPECT_TRUE(presenter.texts.filter(LoadText(40995)).isEmpty());
}

TEST_F(NetworkDeviceSearchTest, NothingFoundSaysSo)
{
    // Holds a port that nobody answers on. It must live until the action returns, since the search
    // runs inside it.
    QUdpSocket silent;
    ASSERT_TRUE(silent.bind(QHostAddress::LocalHost, 0));
    CurrentNetworkSearchSettings().devicePort = silent.localPort();
    bool seen = false;
    // The handler starts while the search is still running, so a timer owned by the window polls
    // for its end.
    whenModal<TfmGIIIDeviceEthCfg>([&](TfmGIIIDeviceEthCfg *w) {
        auto *poll = new QTimer(w);
        QObject::connect(poll, &QTimer::timeout, w, [&, w, poll] {
            // Waits for both the message and the button, as either alone could come before the
            // window is ready to be closed.
            if (!presenter.texts.contains(LoadText(16285)) || !w->btOk->isEnabled())
                return;
            poll->stop();
            seen = true;
            // With no row to choose, the popup handler must leave the signal action disabled.
            w->PopupMenu1Popup();
            EXPECT_FALSE(w->acBuzzerDevice->isEnabled());
            w->btOk->click();
        });
        poll->start(20);
    });
    window->acSearchDeviceExecute();
    EXPECT_TRUE(seen);
}

// The page F1 opens in the window names only what the window shows, in each language.
TEST_F(NetworkDeviceSearchTest, TheHelpPageNamesOnlyWhatTheWindowShows)
{
    helpcheck::CheckedPages pages{16130};
    for (int language : {0, 1}) {
        SetTextLanguage(language);
        SCOPED_TRACE(helpcheck::CheckedPages::folder());
        bool walked = false;
        std::string missing;
        AfterSearch<TfmGIIIDeviceEthCfg>([&](TfmGIIIDeviceEthCfg *w) {
            walked = true;
            // Compared while the window is open, and kept in a string outside the handler so that
            // it can be checked after the action returns.
            missing = pages.missing(16130, {w});
            w->btOk->click();
        });
        window->acSearchDeviceExecute();
        EXPECT_TRUE(walked);
        EXPECT_EQ(missing, "") << "named by the page and not shown by the window";
    }
    // Later tests expect the first language, and the choice does not end with this test.
    SetTextLanguage(0);
}
