// The PC settings window, the station windows and the clock window on their own, with
// a recording message presenter and a device map of the test's own.

#include "comm/ScpCommSettings.h"
#include "comm/TAscModemDrv.h"
#include "devsetup/SerialPortDirectory.h"
#include "devsetup/ui/TFmModemDial.h"
#include "devsetup/ui/TFmPrgPcSta.h"
#include "devsetup/ui/TFmScpCfg.h"
#include "devsetup/tests/SetupWindowTest.h"
#include "support/ui/Controls.h"
#include "tests/GuiTestApp.h"

#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class FakePorts : public SerialPortDirectory
{
public:
    QString DevicePath(int port) const override
    {
        return map.value(port, QStringLiteral("/dev/ttyS%1").arg(port - 1));
    }
    void SetDevicePath(int port, const QString &path) override { map.insert(port, path); }
    QStringList MachinePorts() const override { return {QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0")}; }
    QHash<int, QString> map;
};

class SetupWindows : public SetupWindowTest
{
protected:
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        record = ScpCommSettings::Defaults();
        record.pcpsPort = 1;
        record.stations.fill(-1);
    }

    void pressOk(TFmScpCfg &w) { w.findChild<QPushButton *>(QStringLiteral("BtOk"))->click(); }

    ScpCommSettings record;
    FakePorts ports;
};

} // namespace

TEST_F(SetupWindows, ScpCfgOkWithoutChangeClosesAsCancelAndAModemRecordIsWrittenBackClean)
{
    ASSERT_EQ(TAscModemDrv::ValidateSettings(record), 0);
    {
        const ScpCommSettings before = record;
        TFmScpCfg w(nullptr, record, &ports);
        w.show();
        pressOk(w);
        EXPECT_EQ(w.result(), QDialog::Rejected);
        EXPECT_EQ(record, before);
        EXPECT_TRUE(ports.map.isEmpty());
    }
    record.pcpsModemSuport = true;
    record.pcpsRS485Suport = true;
    record.pcpsModemPort = 2;
    TFmScpCfg w(nullptr, record, &ports);
    EXPECT_EQ(w.rgSer->itemIndex(), 1);
    EXPECT_TRUE(w.PageControl->isTabVisible(w.PageControl->indexOf(w.TsModem)));
    EXPECT_FALSE(w.PageControl->isTabVisible(w.PageControl->indexOf(w.TsRs485)));
    w.show();
    pressOk(w);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_TRUE(record.pcpsModemSuport);
    EXPECT_FALSE(record.pcpsRS485Suport);
}

// A number the driver bounds is refused under the name its label gives, with its page
// and range; its page is shown and its text selected for retyping.
TEST_F(SetupWindows, ScpCfgNamesTheRefusedFieldWithItsPageAndRange)
{
    struct Case {
        QLineEdit *TFmScpCfg::*edit;
        const char *typed, *label, *page;
        int lowest, highest;
    };
    const Case cases[] = {
        {&TFmScpCfg::edFrameTmo, "999999", "Timeout de resposta de comando", "Global", 1, 60000},
        {&TFmScpCfg::edFrameTmo, "70000", "Timeout de resposta de comando", "Global", 1, 60000},
        {&TFmScpCfg::edMaxPack, "9999", "Tamanho máximo do pacote de dados", "Global", 49, 249},
        {&TFmScpCfg::edConRetry, "99", "Tentativas de conexão", "Global", 1, 5},
        {&TFmScpCfg::edFrameRetry, "0", "Tentativas de envio de comando", "Global", 1, 5},
        {&TFmScpCfg::edThreadTmo, "abc", "Timeout de acesso ao servidor", "Global", 1, 60000},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.label) + " " + k.typed);
        const ScpCommSettings before = record;
        TFmScpCfg w(nullptr, record, &ports);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QLineEdit *edit = w.*k.edit;
        edit->setText(QString::fromUtf8(k.typed));
        ASSERT_NE(w.PageControl->currentWidget(), w.TsGlobal);
        presenter.texts.clear();
        pressOk(w);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(record, before);
        ASSERT_EQ(presenter.texts.size(), 1);
        EXPECT_EQ(presenter.texts.last(), QStringLiteral("%1 (página %2): \"%3\" não foi aceito; use um número de %4 a %5.")
                                              .arg(QString::fromUtf8(k.label), QString::fromUtf8(k.page),
                                                   QString::fromUtf8(k.typed))
                                              .arg(k.lowest)
                                              .arg(k.highest));
        EXPECT_EQ(w.PageControl->tabText(w.PageControl->currentIndex()), QString::fromUtf8(k.page));
        EXPECT_EQ(w.focusWidget(), edit);
        EXPECT_EQ(edit->selectedText(), QString::fromUtf8(k.typed));
    }
    TFmScpCfg w(nullptr, record, &ports);
    w.show();
    w.edFrameTmo->setText(QStringLiteral("70000"));
    pressOk(w);
    shot(&w, QStringLiteral("ScpCfg_response_timeout_refused"));
}

TEST_F(SetupWindows, ScpCfgRefusedSettingsKeepTheWindowOpenAndTheRecord)
{
    const ScpCommSettings before = record;
    TFmScpCfg w(nullptr, record, &ports);
    w.show();
    w.edMaxPack->setText(QStringLiteral("300"));
    pressOk(w);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.OwnError(), 65330);
    EXPECT_EQ(record, before);
    ASSERT_FALSE(presenter.texts.isEmpty());
    EXPECT_EQ(presenter.texts.last(),
              QStringLiteral("Tamanho máximo do pacote de dados (página Global): \"300\" não foi aceito; use um número "
                             "de 49 a 249."));
    w.edMaxPack->setText(QStringLiteral("100"));
    w.CbBaud->setCurrentIndex(8);
    pressOk(w);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.OwnError(), 0);
    EXPECT_EQ(record.pcpsBaud, 115200);
    EXPECT_EQ(record.MAX_DATA_FRAME_LEN, 100);
}

// Ethernet chosen on a serial record offers the direct link marked, and OK takes it: the
// serial port is no longer the one in use.
TEST_F(SetupWindows, ScpCfgEthernetChosenOnASerialRecordIsTakenBack)
{
    record.pcpsTCP = false;
    record.M_USE_SCP_SERVER = false;
    TFmScpCfg w(nullptr, record, &ports);
    w.show();
    ASSERT_EQ(w.rgCat->itemIndex(), 0);
    ASSERT_EQ(w.rgEth->itemIndex(), -1);
    w.rgCat->setItemIndex(1);
    EXPECT_EQ(w.rgEth->itemIndex(), 0);
    EXPECT_TRUE(w.PageControl->isTabVisible(w.PageControl->indexOf(w.TsEthernet)));
    pressOk(w);
    ASSERT_EQ(w.result(), QDialog::Accepted);
    EXPECT_TRUE(record.pcpsTCP);
}

TEST_F(SetupWindows, ScpCfgChannelFieldsAreNormalisedAndChecked)
{
    record.pcpsTCP = true;
    record.transport = ScpCommSettings::TransportEthernet;
    TFmScpCfg w(nullptr, record, &ports);
    w.show();
    EXPECT_TRUE(w.PageControl->isTabVisible(w.PageControl->indexOf(w.TsEthernet)));
    EXPECT_FALSE(w.PageControl->isTabVisible(w.PageControl->indexOf(w.TsSerial)));
    w.bbAdd->click();
    ASSERT_EQ(w.lbChannel->count(), 1);
    EXPECT_EQ(w.lbChannel->item(0)->text(), QStringLiteral("Canal_00"));
    w.edtIP->setText(QStringLiteral("192.168.000.010"));
    w.edtIPExit();
    EXPECT_EQ(w.edtIP->text(), QStringLiteral("192.168.0.10"));
    w.edtIP->setText(QStringLiteral("300.1.1.1"));
    w.edtIPExit();
    EXPECT_EQ(presenter.texts.last(), LoadText(19408));
    EXPECT_EQ(w.edtIP->text(), QStringLiteral("192.168.0.10"));
    QTest::keyClicks(w.edtPort, QStringLiteral("0"));
    w.edtPort->setText(QString());
    // A port is never kept as another: one past 65535 stays as typed and OK refuses it
    // with the range, the window open on the field; other characters are refused.
    QTest::keyClicks(w.edtPort, QStringLiteral("7x0000"));
    EXPECT_EQ(w.edtPort->text(), QStringLiteral("70000"));
    presenter.texts.clear();
    pressOk(w);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.result(), 0);
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("70000")) && presenter.texts[0].contains(QStringLiteral("65535")))
        << presenter.texts[0].toStdString();
    EXPECT_EQ(w.PageControl->currentWidget(), w.TsEthernet);
    w.edtPort->setText(QString());
    QTest::keyClicks(w.edtPort, QStringLiteral("7000"));
    // Return in any field of the channel ends that field only: the window stays open for
    // the links still to make, and the field keeps what was typed.
    w.PageControl->setCurrentWidget(w.TsEthernet);
    for (QLineEdit *field : {w.edtIP, w.edtPort, w.edtFails, w.edtRespTmo, w.edtConTmo, w.edtTraTmo}) {
        const QString typed = field->text();
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Enter);
        EXPECT_TRUE(w.isVisible()) << field->objectName().toStdString();
        EXPECT_EQ(w.result(), 0) << field->objectName().toStdString();
        EXPECT_EQ(field->text(), typed) << field->objectName().toStdString();
    }
    shot(&w, QStringLiteral("TFmScpCfg_ethernet_return_in_port"));
    // Station 7 linked to the channel.
    w.sgLinks->setCurrentCell(6, 0);
    w.lbChan->setCurrentRow(0);
    ASSERT_TRUE(w.btAsso->isEnabled());
    w.btAsso->click();
    EXPECT_EQ(w.sgLinks->item(6, 1)->text(), QStringLiteral("Canal_00"));
    EXPECT_TRUE(w.btClear->isEnabled());
    shot(&w, QStringLiteral("TFmScpCfg_ethernet"));
    pressOk(w);
    ASSERT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(record.channelCount, 1);
    EXPECT_EQ(record.channels[0].ip, QStringLiteral("192.168.0.10"));
    EXPECT_EQ(record.channels[0].port, 7000);
    EXPECT_EQ(record.stations[7], 0);
}

// Every page of the communication setup, as pictures that show the form's layout.
TEST_F(SetupWindows, ScpCfgEveryPageIsPictured)
{
    TFmScpCfg w(nullptr, record, &ports);
    w.show();
    EXPECT_EQ(w.PageControl->currentWidget(), w.TsCtrl);
    // Each kind of link shows its own pages.
    for (int serial = 0; serial < 4; ++serial) {
        w.rgCat->setItemIndex(0);
        w.rgSer->setItemIndex(serial);
        shotPages(&w, w.PageControl, QStringLiteral("TFmScpCfg_serial%1").arg(serial));
    }
    for (int ethernet = 0; ethernet < 2; ++ethernet) {
        w.rgCat->setItemIndex(1);
        w.rgEth->setItemIndex(ethernet);
        shotPages(&w, w.PageControl, QStringLiteral("TFmScpCfg_ethernet%1").arg(ethernet));
    }
}

TEST_F(SetupWindows, ScpCfgPortChoiceShowsAndTakesDevices)
{
    TFmScpCfg w(nullptr, record, &ports);
    w.show();
    EXPECT_EQ(w.CbPort->count(), TFmScpCfg::PortCount);
    EXPECT_TRUE(w.CbPort->itemText(0).contains(QStringLiteral("/dev/ttyS0")));
    EXPECT_EQ(w.CbDevice->findText(QStringLiteral("/dev/ttyUSB0")), 1);
    // A device some number opens already selects that number.
    w.ChooseDevice(QStringLiteral("/dev/ttyS3"));
    EXPECT_EQ(w.CbPort->currentIndex(), 3);
    // A typed path (a pseudo-terminal) is given to the number shown.
    w.CbDevice->setEditText(QStringLiteral("/dev/pts/7"));
    // Return ends the typed path without closing the window, whether the combo box (the
    // focus of a user's keys) or its line edit takes it.
    QTest::keyClick(w.CbDevice, Qt::Key_Return);
    EXPECT_EQ(w.result(), 0);
    EXPECT_TRUE(w.isVisible());
    QTest::keyClick(w.CbDevice->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(w.result(), 0);
    // The rates offered are rates only.
    EXPECT_EQ(w.CbBaud->count(), 9);
    EXPECT_EQ(w.CbBaud->itemText(w.CbBaud->count() - 1), QStringLiteral("115200"));
    EXPECT_EQ(w.CbPort->currentIndex(), 3);
    EXPECT_TRUE(w.CbPort->itemText(3).contains(QStringLiteral("/dev/pts/7")));
    EXPECT_TRUE(ports.map.isEmpty());
    w.PageControl->setCurrentWidget(w.TsSerial);
    shot(&w, QStringLiteral("TFmScpCfg_serial"));
    pressOk(w);
    ASSERT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(record.pcpsPort, 4);
    EXPECT_EQ(ports.map.value(4), QStringLiteral("/dev/pts/7"));
}

TEST_F(SetupWindows, PrgPcStaAcceptsStationsAndTheGlobalAddress)
{
    {
        TFmPrgPcSta w(nullptr, 255);
        // Wide enough for its whole title beside a title bar's buttons, which would cut it.
        EXPECT_GE(w.minimumSizeHint().expandedTo(w.minimumSize()).width(),
                  w.fontMetrics().horizontalAdvance(w.windowTitle()) + 120);
        EXPECT_TRUE(w.CbGlob->isChecked());
        EXPECT_FALSE(w.EdStation->isEnabled());
        EXPECT_EQ(w.EdStation->text(), QStringLiteral("Global"));
        w.CbGlob->click();
        EXPECT_TRUE(w.EdStation->text().isEmpty());
        w.SbProg->click();
        EXPECT_EQ(presenter.texts.last(), LoadText(19824));
        EXPECT_EQ(w.result(), QDialog::Rejected);
    }
    struct Case {
        const char *typed;
        bool accepted;
        int station;
    };
    for (const Case c : {Case {"1000", true, 1000}, Case {"255", true, 255}, Case {"0", false, 0},
                         Case {"1024", false, 1024}, Case {"x", false, -1}}) {
        TFmPrgPcSta w(nullptr, 7);
        w.show();
        w.EdStation->setText(QString::fromLatin1(c.typed));
        presenter.texts.clear();
        w.SbProg->click();
        EXPECT_EQ(w.result() == QDialog::Accepted, c.accepted) << c.typed;
        EXPECT_EQ(presenter.texts.isEmpty(), c.accepted) << c.typed;
        EXPECT_EQ(w.Station(), c.station) << c.typed;
    }
    TFmPrgPcSta w(nullptr, 7);
    w.BitBtn1->click();
    EXPECT_EQ(w.Station(), -1);
    // No station chosen yet: the field is empty for one to be typed, also after the
    // global address is ticked and unticked.
    TFmPrgPcSta none(nullptr, -1);
    EXPECT_EQ(none.EdStation->text(), QString());
    none.CbGlob->click();
    none.CbGlob->click();
    EXPECT_EQ(none.EdStation->text(), QString());
}

TEST_F(SetupWindows, ModemDialShowsStatesAndTakesOnlyDialCharacters)
{
    EXPECT_EQ(TFmModemDial::StateText(4), QStringLiteral("Conectado"));
    EXPECT_EQ(TFmModemDial::StateText(9), QStringLiteral("Erro"));
    EXPECT_EQ(TFmModemDial::StateText(-3), QStringLiteral("Desconhecido"));
    TFmModemDial w(nullptr, QStringLiteral("0215551234"), 1, nullptr);
    w.show();
    EXPECT_EQ(w.StSts->text(), QStringLiteral("Desconhecido"));
    EXPECT_FALSE(w.SbDisc->isEnabled());
    // An empty number sends nothing.
    w.Edit->clear();
    w.SbConnect->click();
    EXPECT_TRUE(presenter.texts.isEmpty());
    QTest::keyClicks(w.Edit, QStringLiteral("9,0x21;ATH&5"));
    EXPECT_EQ(w.Edit->text(), QStringLiteral("9,021;T5"));
    w.BtOk->click();
    EXPECT_TRUE(w.PhoneChanged());
    EXPECT_EQ(w.Phone(), QStringLiteral("9,021;T5"));
}
