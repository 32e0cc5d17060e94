// The channel the main window names is the one its open connection uses: one OK in the
// communication settings that moves the link from the serial line to Ethernet and gives
// the station's channel another port takes the whole of what it confirms.

#include "CommSetupFixture.h"

#include "devsetup/ui/TFmScpCfg.h"
#include "support/ui/Controls.h"
#include "tests/StartedProgram.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTest>

namespace {

// A fourth-generation double program serving TCP on a port free when it starts.
struct TcpDouble {
    StartedProgram program;
    int port = 0;

    bool start()
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost))
            return false;
        port = probe.serverPort();
        probe.close();
        return !program
                    .startDouble(QStringLiteral(KORVEL_SCP_DOUBLE), 4, accesstest::kStation,
                                 {QStringLiteral("--tcp"), QString::number(port)})
                    .isEmpty();
    }
    // The requests of the station it printed so far, read within `timeoutMs`.
    bool asked(int timeoutMs)
    {
        return !program.nextLine(QStringLiteral("station %1 command ").arg(accesstest::kStation), timeoutMs).isEmpty();
    }
};

} // namespace

TEST_F(CommSetupTest, SerialToEthernetWithANewPortInOneOkUsesTheNewPort)
{
    SetUpLinked(4);
    TcpDouble before, after;
    ASSERT_TRUE(before.start()) << before.program.errorOutput().toStdString();
    ASSERT_TRUE(after.start()) << after.program.errorOutput().toStdString();
    // The serial line in use, and an Ethernet channel set up earlier for the station.
    {
        QFile psf(portFile);
        ASSERT_TRUE(psf.open(QIODevice::Append));
        psf.write(QStringLiteral("[CHANNEL_00]\r\nIP=127.0.0.1\r\nPORT=%1\r\n[PLC_ID]\r\n001=0\r\n255=0\r\n")
                      .arg(before.port)
                      .toLatin1());
    }
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(4));

    bool confirmed = false;
    whenModal<TFmScpCfg>([&](TFmScpCfg *w) {
        w->PageControl->setCurrentWidget(w->TsCtrl);
        w->rgCat->findChildren<QRadioButton *>().at(1)->click();
        w->rgEth->findChildren<QRadioButton *>().at(0)->click();
        w->PageControl->setCurrentWidget(w->TsEthernet);
        w->lbChannel->setCurrentRow(0);
        w->lbChannelClick();
        w->edtPort->clear();
        QTest::keyClicks(w->edtPort, QString::number(after.port));
        QTest::keyClick(w->edtPort, Qt::Key_Return);
        shot(w, QStringLiteral("ChannelInUse_serial_to_ethernet_new_port"));
        presenter.texts.clear();
        w->findChild<QPushButton *>(QStringLiteral("BtOk"))->click();
        confirmed = !w->isVisible();
        if (!confirmed)
            w->reject();
    });
    triggerWhenEnabled("AcCfgCom");
    ASSERT_TRUE(confirmed) << presenter.texts.join(QLatin1Char('|')).toStdString();

    const QString newAddress = QStringLiteral("127.0.0.1:%1").arg(after.port);
    // The controller asked for is the one on the new port, and the window says so.
    EXPECT_TRUE(after.asked(kBusyBoundMs)) << presenter.texts.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(presenter.texts.size(), 1) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(presenter.texts[0].startsWith(QStringLiteral("Controlador conectado: estação 1"))) << presenter.texts[0].toStdString();
    EXPECT_TRUE(presenter.texts[0].contains(newAddress)) << presenter.texts[0].toStdString();
    EXPECT_TRUE(window->sbInfoPanel->panelText(2).contains(newAddress)) << window->sbInfoPanel->panelText(2).toStdString();
    // Nothing went to the port that stood in the settings before.
    before.program.process().waitForReadyRead(0);
    const QString toOld = QString::fromUtf8(before.program.process().readAllStandardOutput());
    EXPECT_FALSE(toOld.contains(QStringLiteral("station %1 command ").arg(accesstest::kStation))) << toOld.toStdString();
    shot(window.get(), QStringLiteral("ChannelInUse_linked_on_new_port"));
}
