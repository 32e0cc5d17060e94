// The dual-port and third-generation device setup windows on records built here.

#include "comm/DeviceRecords.h"
#include "devsetup/ui/TfmLaterDeviceComCfg.h"
#include "devsetup/tests/SetupWindowTest.h"
#include "support/ui/Controls.h"
#include "support/ui/TTrafficLight.h"
#include "tests/GuiTestApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

void le16(QByteArray &b, int at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

// A description with COM descriptors and an Ethernet descriptor.
QByteArray description(int com1, int com2, int com3, bool ethernet)
{
    QByteArray d(DeviceDesc::Size, '\0');
    le16(d, 22, com1);
    le16(d, 24, com2);
    le16(d, 26, com3);
    if (ethernet)
        d[28] = char(0x0E);
    return d;
}

// A valid base: station 5, redirection off, 9600 8N1 SCP ports, Ethernet fields set.
QByteArray base(const TfmLaterDeviceComCfg::Layout &l)
{
    QByteArray b(SetupBase::Size, '\0');
    le16(b, SetupBase::Station, 5);
    le16(b, SetupBase::ClusterMode, 0xFFFF);
    for (int p = 0; p < 3; ++p) {
        b[l.ports + 8 * p] = 0x13;
        b[l.ports + 8 * p + 1] = 0x40;
    }
    b[l.connTimeout] = char(0x07);
    b[l.connTimeout + 1] = char(0xD0);
    b[l.retries] = 8;
    b[l.mask] = char(0xFF);
    for (int s = 0; s < 3; ++s)
        b[l.sockets + 8 * s + 3] = char(10 + s); // distinct local ports
    return b;
}

class LaterDeviceWindows : public SetupWindowTest
{
};

} // namespace

TEST_F(LaterDeviceWindows, DualPortChannelsClustersAndSockets)
{
    const auto &l = TfmLaterDeviceComCfg::DuoLayout;
    QByteArray setup = base(l);
    le16(setup, SetupBase::ClusterMode, 254);
    le16(setup, SetupBase::Station, 5);
    le16(setup, SetupBase::ClusterId, 4);
    const QByteArray desc = description(0x9007, 0, 0, true);
    TfmDuoDeviceComCfg w(nullptr, 0, desc, setup);
    w.show();
    EXPECT_EQ(w.cbppe->currentIndex(), 0);
    EXPECT_TRUE(w.cbClusterEna->isChecked());
    // Any collect stores the word form of the mask.
    w.UpdateView();
    EXPECT_EQ(uint8_t(w.WorkingCopy().at(SetupBase::ClusterMode + 1)), 0xFF);
    EXPECT_EQ(uint8_t(w.WorkingCopy().at(SetupBase::ClusterMode)), 0xFE);
    EXPECT_FALSE(w.Invalid());

    // COM2 does not exist on this device.
    w.cbPort->setCurrentIndex(1);
    w.cbPortChange();
    EXPECT_FALSE(w.lbUnaChan->isHidden());
    w.cbPort->setCurrentIndex(0);
    w.cbPortChange();
    // Radio/modem flow control needs descriptor bit 3: allowed here; RS-485 (bit 5) not.
    w.rgFlux->setItemIndex(2);
    EXPECT_TRUE(w.Invalid());
    w.rgFlux->setItemIndex(0);
    EXPECT_FALSE(w.Invalid());

    // UDP accepting broadcasts as a client: 8 + 7.
    w.cbTransportProtocol->setCurrentIndex(1);
    w.cbBaudChange();
    w.cbAcceptB->setCurrentIndex(1);
    w.cbOperationMode->setCurrentIndex(1);
    w.cbBaudChange();
    EXPECT_EQ(uint8_t(w.WorkingCopy().at(l.sockets)), 15);
    // Connection time-out in tens of ms.
    for (const char *bad : {"0", "6554"}) {
        w.edConnectionTimeout->setText(QString::fromLatin1(bad));
        w.edDlyToSendExit();
        EXPECT_TRUE(w.Invalid()) << bad;
    }
    w.edConnectionTimeout->setText(QStringLiteral("200"));
    w.edTargetPortNumber->setText(QStringLiteral("70000"));
    w.edDlyToSendExit();
    EXPECT_TRUE(w.Invalid());
    w.edTargetPortNumber->setText(QStringLiteral("502"));
    w.edDevice->setText(QStringLiteral("a name longer than fifteen"));
    w.edDlyToSendExit();
    EXPECT_FALSE(w.Invalid());
    w.Pages->setCurrentWidget(w.tsEther);
    shot(&w, QStringLiteral("TfmDuoDeviceComCfg_ethernet"));
    w.BtOk->click();
    ASSERT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(setup.mid(l.connTimeout, 2).toHex(), QByteArray("07d0"));
    EXPECT_EQ(setup.mid(l.sockets + 8, 8), setup.mid(l.sockets, 8));
    EXPECT_EQ(setup.mid(l.sockets + 16, 8), setup.mid(l.sockets, 8));
    EXPECT_EQ(setup.mid(l.name, 16), QByteArray("a name longer t") + QByteArray(1, '\0'));
}

TEST_F(LaterDeviceWindows, ThirdGenerationPortsDelaysStationsAndAssociations)
{
    const auto &l = TfmLaterDeviceComCfg::GIIILayout;
    QByteArray setup = base(l);
    setup[l.ports + 2] = 2; // 2 characters at 9600 8N1
    // COM1 (station up to 1023, redirection) and COM3 only; Ethernet and CBUS redirect.
    QByteArray desc = description(0x9041, 0, 0x9040, true);
    desc[29] = char(0x40);
    le16(desc, 32, 0x0040);
    TfmGIIIDeviceComCfg w(nullptr, 0, desc, setup);
    w.show();
    ASSERT_EQ(w.cbPort->count(), 2);
    EXPECT_EQ(w.cbPort->itemText(1), QStringLiteral("COM3"));
    EXPECT_EQ(w.edDlyToSend->text(), QLocale().toString(2.08, 'g', 3));
    w.edDlyToSendExit();
    EXPECT_EQ(uint8_t(w.WorkingCopy().at(l.ports + 2)), 2);
    EXPECT_EQ(w.RedirectChannels(), (QList<int> {0, 1, 3, 4}));

    w.edId->setText(QStringLiteral("300"));
    w.edDlyToSendExit();
    EXPECT_FALSE(w.Invalid());
    w.cbPort->setCurrentIndex(1);
    w.cbPortChange();
    w.cbBaudChange();
    EXPECT_TRUE(w.Invalid()); // COM3's descriptor has neither bit 0 nor bit 3
    w.edId->setText(QStringLiteral("5"));
    w.edDlyToSendExit();
    EXPECT_FALSE(w.Invalid());

    // Associations: list positions 0 Ethernet, 1 COM1, 2 COM3, 3 CBUS, 4 "-------".
    struct Case {
        int a1, b1, a2, b2;
        bool invalid;
    };
    for (const Case c : {Case {1, 2, 0, 3, false}, Case {1, 1, -1, -1, true}, Case {1, 2, 1, 3, true},
                         Case {-1, -1, 0, 3, false}, Case {1, -1, -1, -1, true}}) {
        w.cbPPE1A->setCurrentIndex(c.a1);
        w.cbPPE1B->setCurrentIndex(c.b1);
        w.cbPPE2A->setCurrentIndex(c.a2);
        w.cbPPE2B->setCurrentIndex(c.b2);
        w.edCId->setText(QStringLiteral("2"));
        w.cbPPE2AChange();
        EXPECT_EQ(w.Invalid(), c.invalid) << c.a1 << c.b1 << c.a2 << c.b2;
    }
    // With redirection the first collect chooses 2 stations per cluster.
    w.cbppe->setCurrentIndex(-1);
    w.cbPPE1A->setCurrentIndex(0);
    w.cbPPE1B->setCurrentIndex(3);
    w.cbPPE2A->setCurrentIndex(-1);
    w.cbPPE2B->setCurrentIndex(-1);
    w.cbPPE2AChange();
    EXPECT_EQ(w.cbppe->currentIndex(), 0);
    for (QComboBox *c : {w.cbPPE1A, w.cbPPE1B, w.cbPPE2A, w.cbPPE2B})
        c->setCurrentIndex(c->count() - 1);
    w.cbPPE2AChange();
    EXPECT_EQ(uint16_t(uint8_t(w.WorkingCopy().at(19)) | (uint8_t(w.WorkingCopy().at(20)) << 8)), 0xFFFF);
    EXPECT_FALSE(w.cbppe->isEnabled());
    EXPECT_FALSE(w.Invalid());

    // A loader rate byte of 9 is invalid until the user picks a rate, which is taken.
    QByteArray bad = base(l);
    bad[129] = 9;
    {
        TfmGIIIDeviceComCfg picked(nullptr, 0, desc, bad);
        EXPECT_TRUE(picked.Invalid());
        EXPECT_EQ(picked.cbLdBaud->currentIndex(), -1);
        picked.cbLdBaud->setCurrentIndex(5);
        emit picked.cbLdBaud->activated(5);
        EXPECT_FALSE(picked.Invalid()) << picked.WorkingCopy().toHex().toStdString();
        EXPECT_EQ(uint8_t(picked.WorkingCopy().at(129)), 5);
    }
    // ... or until Default.
    TfmGIIIDeviceComCfg w2(nullptr, 0, desc, bad);
    EXPECT_TRUE(w2.Invalid());
    w2.btDefaultClick();
    EXPECT_FALSE(w2.Invalid()) << w2.WorkingCopy().toHex().toStdString();
    w2.Pages->setCurrentWidget(w2.tsCom);
    shot(&w2, QStringLiteral("TfmGIIIDeviceComCfg_global"));
    w2.BtOk->click();
    ASSERT_EQ(w2.result(), QDialog::Accepted);
    const uint16_t stored = uint16_t(uint8_t(bad.at(0)) | (uint8_t(bad.at(1)) << 8));
    EXPECT_EQ(stored, SetupBaseChecksum(bad, 2, SetupBase::Size - 2));
}

// Every page of both generations' windows on a device with three ports and Ethernet, as
// pictures that show the form's layout.
TEST_F(LaterDeviceWindows, EveryPageOfBothGenerationsIsPictured)
{
    const QByteArray desc = description(0x9007, 0x9007, 0x9007, true);
    for (const bool third : {false, true}) {
        const auto &l = third ? TfmLaterDeviceComCfg::GIIILayout : TfmLaterDeviceComCfg::DuoLayout;
        QByteArray setup = base(l);
        TfmLaterDeviceComCfg w(nullptr, l, 0, desc, setup);
        w.show();
        shotPages(&w, w.Pages, third ? QStringLiteral("TfmGIIIDeviceComCfg") : QStringLiteral("TfmDuoDeviceComCfg"));
        EXPECT_EQ(w.Pages->isTabVisible(w.Pages->indexOf(w.tsLoader)), third);
    }
}


// A controller whose description gives no serial channel and no protocol version (as the
// controller double's does) leaves nothing of a channel to set: the window says why, in
// each language, instead of "V 0.0.00" and grey fields; a described channel shows neither.
TEST_F(LaterDeviceWindows, ADescriptionWithoutChannelsSaysWhyNothingCanBeSet)
{
    const auto &l = TfmLaterDeviceComCfg::GIIILayout;
    struct Case {
        const char *lang;
        int text;
        const char *version;
        const char *reason;
    };
    const Case cases[] = {
        {"Portuguese", 0, "não informada pelo controlador", "O controlador não descreve nenhum canal serial"},
        {"English", 1, "not given by the controller", "The controller describes no serial channel"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lang);
        SetTextLanguage(c.text);
        QByteArray setup = base(l);
        TfmGIIIDeviceComCfg bare(nullptr, 0, description(0, 0, 0, false), setup);
        bare.show();
        auto *version = bare.findChild<QLabel *>(QStringLiteral("stPtVer"));
        auto *reason = bare.findChild<QLabel *>(QStringLiteral("lbNoChannel"));
        ASSERT_TRUE(version && reason);
        EXPECT_EQ(version->text().toStdString(), c.version);
        EXPECT_TRUE(reason->isVisible());
        EXPECT_TRUE(reason->text().startsWith(QString::fromUtf8(c.reason))) << reason->text().toStdString();
        shot(&bare, QStringLiteral("GIIIDeviceComCfg_no_channel_%1").arg(QLatin1String(c.lang)));

        QByteArray described = description(0x9041, 0, 0, false);
        le16(described, DeviceDesc::ProtocolVersion, 1500);
        TfmGIIIDeviceComCfg w(nullptr, 0, described, setup);
        w.show();
        EXPECT_EQ(w.findChild<QLabel *>(QStringLiteral("stPtVer"))->text(), QStringLiteral("V 1.5.00"));
        EXPECT_FALSE(w.findChild<QLabel *>(QStringLiteral("lbNoChannel"))->isVisible());
    }
    SetTextLanguage(0);
}
