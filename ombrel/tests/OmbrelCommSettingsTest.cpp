// The PC communication settings reached from Ombrel's main window, with its own
// settings file and port, against a controller double on a pseudo-terminal.

#include "OmbrelWindowSupport.h"

#include "comm/SerialDeviceMap.h"
#include "comm/TMplComPort.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "comm/tests/TMplSocketTestSupport.h"
#include "devsetup/ui/TFmScpCfg.h"
#include "ombrel/TGlobEnv.h"
#include "support/TIniDataBase.h"
#include "support/ui/Controls.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

namespace {

class OmbrelCommSettingsTest : public OmbrelWindowFixture
{
protected:
    void TearDown() override
    {
        OmbrelWindowFixture::TearDown();
        dbl.stop();
        SerialDeviceMap::clear();
    }

    // Ombrel's settings name a port file whose COM number opens the double's pty.
    void openLinked()
    {
        device.attach(dbl);
        dbl.setStation(accesstest::kStation);
        ASSERT_TRUE(dbl.start());
        SerialDeviceMap::setDevicePath(accesstest::kPortNumber, dbl.devicePath());
        portFile = path(QStringLiteral("PORT.PSF"));
        QFile out(portFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(accesstest::portSettings(accesstest::kPortNumber, 1).toLatin1());
        out.close();

        open();
        const QString settings = ombrel::GetGlobEnv()->SettingsFile;
        close();
        {
            TIniDataBase db(settings);
            ASSERT_EQ(db.LoadStatus(), 0);
            db.Ini().WriteString(QStringLiteral("MAIN_SESSION"), QStringLiteral("M_MPL_CONFIG_FILE"), portFile);
            // The device of the COM number, as the user's settings keep it.
            db.Ini().WriteString(QStringLiteral("SERIAL_DEVICES"), QStringLiteral("COM%1").arg(accesstest::kPortNumber),
                                 dbl.devicePath());
            db.Ini().WriteInteger(QStringLiteral("MAIN_SESSION"), QStringLiteral("M_STATION"), accesstest::kStation);
            ASSERT_EQ(db.Save(settings), 0);
        }
        open();
        ASSERT_TRUE(socktest::waitUntil([this] {
            settle();
            return port() && port()->PortState() == TMplComPort::PortReady;
        }));
    }
    // The port states from now on, kept until the window is gone (it closes the port).
    void recordPortStates()
    {
        QObject::connect(port(), &TMplComPort::OnPortState, window.get(),
                         [this](TMplComPort *, int state) { states.append(state); });
    }
    TMplComPort *port() const { return window ? window->Session().Port() : nullptr; }
    // What the window said after a Confirma is one message, the one "Conecta" gives
    // for the same link; the messages are cleared.
    void expectSaidAsConnectSaysIt()
    {
        const QStringList afterConfirm = presenter.texts;
        ASSERT_EQ(afterConfirm.size(), 1) << afterConfirm.join(QLatin1Char('|')).toStdString();
        presenter.texts.clear();
        window->acConnectExecute();
        settle();
        EXPECT_EQ(presenter.texts, afterConfirm);
        presenter.texts.clear();
    }

    testdouble::ControllerDouble dbl;
    testdouble::ControllerDevice device{2};
    QString portFile;
    QList<int> states;
};

} // namespace

TEST_F(OmbrelCommSettingsTest, NewBaudRateIsWrittenAndThePortReopens)
{
    ASSERT_NO_FATAL_FAILURE(openLinked());
    QAction *action = window->Action(QStringLiteral("acCfgPc"));
    ASSERT_TRUE(action->isEnabled());

    recordPortStates();
    bool seen = false;
    whenModal<TFmScpCfg>([&seen](TFmScpCfg *w) {
        seen = true;
        EXPECT_EQ(w->CbBaud->currentText(), QStringLiteral("115200"));
        w->PageControl->setCurrentWidget(w->TsSerial);
        w->CbBaud->setCurrentIndex(w->CbBaud->findText(QStringLiteral("57600")));
        shot(w, QStringLiteral("OmbrelCommSettings_new_baud_rate"));
        w->findChild<QPushButton *>(QStringLiteral("BtOk"))->click();
    });
    action->trigger();
    settle();
    ASSERT_TRUE(seen);
    // The line holds a controller, not a panel: the link sought on the new settings
    // fails, and is said as "Conecta" says it.
    ASSERT_NO_FATAL_FAILURE(expectSaidAsConnectSaysIt());

    QFile file(portFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_TRUE(written.contains("pcpsBaud=57600")) << written.toStdString();

    // Closed and opened again on the new settings; the busy count is back to 0 and the
    // action stays available.
    ASSERT_TRUE(socktest::waitUntil([&] {
        settle();
        return port()->PortState() == TMplComPort::PortReady && states.contains(TMplComPort::PortClosed);
    })) << states.size();
    EXPECT_EQ(states.last(), TMplComPort::PortReady);
    EXPECT_EQ(window->Busy(), 0);
    EXPECT_TRUE(action->isEnabled());
}

TEST_F(OmbrelCommSettingsTest, CancelWritesNothingAndLeavesThePortOpen)
{
    ASSERT_NO_FATAL_FAILURE(openLinked());
    QFile before(portFile);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray original = before.readAll();
    before.close();

    recordPortStates();
    whenModal<TFmScpCfg>([](TFmScpCfg *w) {
        w->CbBaud->setCurrentIndex(w->CbBaud->findText(QStringLiteral("57600")));
        w->reject();
    });
    window->Action(QStringLiteral("acCfgPc"))->trigger();
    settle();

    QFile after(portFile);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), original);
    EXPECT_FALSE(states.contains(TMplComPort::PortClosed));
    EXPECT_EQ(window->Busy(), 0);
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
}

// Confirma with nothing changed writes nothing, but the link is sought again on the
// settings and its outcome said, as "Conecta" says it.
TEST_F(OmbrelCommSettingsTest, ConfirmWithNothingChangedSeeksTheLinkAndWritesNothing)
{
    ASSERT_NO_FATAL_FAILURE(openLinked());
    const QByteArray original = readBytes(portFile);
    recordPortStates();
    bool seen = false;
    whenModal<TFmScpCfg>([&seen](TFmScpCfg *w) {
        seen = true;
        w->findChild<QPushButton *>(QStringLiteral("BtOk"))->click();
        if (w->isVisible()) {
            ADD_FAILURE() << "refused with " << w->OwnError();
            w->reject();
        }
    });
    window->Action(QStringLiteral("acCfgPc"))->trigger();
    settle();
    ASSERT_TRUE(seen);
    // The line holds a controller, not a panel: the link sought fails, and says so.
    ASSERT_NO_FATAL_FAILURE(expectSaidAsConnectSaysIt());
    EXPECT_EQ(readBytes(portFile), original);
    EXPECT_TRUE(states.contains(TMplComPort::PortClosed));
    EXPECT_EQ(window->Busy(), 0);
}

TEST_F(OmbrelCommSettingsTest, ChangedTransportAsksForARestartAndKeepsCommunicationFrozen)
{
    ASSERT_NO_FATAL_FAILURE(openLinked());
    recordPortStates();
    whenModal<TFmScpCfg>([](TFmScpCfg *w) {
        w->rgCat->setItemIndex(1);
        w->rgEth->setItemIndex(1);
        w->findChild<QPushButton *>(QStringLiteral("BtOk"))->click();
        if (w->isVisible()) {
            ADD_FAILURE() << "refused with " << w->OwnError();
            w->reject();
        }
    });
    window->Action(QStringLiteral("acCfgPc"))->trigger();
    settle();

    EXPECT_EQ(presenter.texts, QStringList{LoadText(40314)});
    QFile file(portFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("M_USE_SCP_SERVER=1"));
    // The old port stays as it was, and the busy count stays raised until the program ends.
    EXPECT_FALSE(states.contains(TMplComPort::PortClosed));
    EXPECT_EQ(window->Busy(), 1);
    EXPECT_FALSE(window->Action(QStringLiteral("acConnect"))->isEnabled());
}

// A fresh install holds only what the build delivers: the PC settings open with the
// delivered defaults, a change is confirmed into Ombrel's own communication settings
// file in its data folder (the delivered file stays as it is), and the next start reads
// both it and the device chosen for the COM number back.
TEST_F(OmbrelCommSettingsTest, FreshInstallConfirmsTheDeliveredDefaultsIntoItsOwnFile)
{
    const QString delivered = QStringLiteral(KORVEL_BINARY_DIR "/bin/OMBREL.PSF");
    const QByteArray deliveredBytes = readBytes(delivered);
    ASSERT_FALSE(deliveredBytes.isEmpty());
    const QString device = path(QStringLiteral("porta-serial"));
    open();
    const QString own = path(QStringLiteral("OMBREL.PSF"));
    EXPECT_EQ(ombrel::GetGlobEnv()->ComSettingsFile, own);
    ASSERT_TRUE(window->Action(QStringLiteral("acCfgPc"))->isEnabled());

    bool seen = false;
    whenModal<TFmScpCfg>([&](TFmScpCfg *w) {
        seen = true;
        EXPECT_EQ(w->CbPort->currentIndex(), 0);
        EXPECT_EQ(w->CbBaud->currentText(), QStringLiteral("9600"));
        w->PageControl->setCurrentWidget(w->TsSerial);
        w->CbDevice->setEditText(device);
        QTest::keyClick(w->CbDevice->lineEdit(), Qt::Key_Return);
        w->CbBaud->setCurrentIndex(w->CbBaud->findText(QStringLiteral("19200")));
        shot(w, QStringLiteral("OmbrelCommSettings_fresh_install"));
        w->findChild<QPushButton *>(QStringLiteral("BtOk"))->click();
        if (w->isVisible()) {
            ADD_FAILURE() << "refused with " << w->OwnError();
            w->reject();
        }
    });
    window->Action(QStringLiteral("acCfgPc"))->trigger();
    settle();
    ASSERT_TRUE(seen);
    // No device at the path chosen: the port cannot open, and that is said as "Conecta"
    // says it.
    ASSERT_NO_FATAL_FAILURE(expectSaidAsConnectSaysIt());
    EXPECT_TRUE(readBytes(own).contains("pcpsBaud=19200")) << readBytes(own).toStdString();
    EXPECT_EQ(readBytes(delivered), deliveredBytes);
    EXPECT_EQ(window->Busy(), 0);

    // The next start is another process: nothing of this one's device map is left.
    close();
    SerialDeviceMap::clear();
    open();
    EXPECT_EQ(ombrel::GetGlobEnv()->ComSettingsFile, own);
    EXPECT_EQ(SerialDeviceMap::devicePath(1), device);
    seen = false;
    whenModal<TFmScpCfg>([&seen](TFmScpCfg *w) {
        seen = true;
        EXPECT_EQ(w->CbBaud->currentText(), QStringLiteral("19200"));
        w->reject();
    });
    window->Action(QStringLiteral("acCfgPc"))->trigger();
    settle();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
}

