// The first-generation channel bytes and clusters, the delay and cluster arithmetic
// of the device setup windows, and the second-generation device window on a record.

#include "comm/DeviceRecords.h"
#include "devsetup/GIChannelSetup.h"
#include "devsetup/SerialPortTiming.h"
#include "devsetup/ui/TfmDeviceComCfg.h"
#include "devsetup/tests/SetupWindowTest.h"
#include "support/ui/Controls.h"
#include "support/ui/TTrafficLight.h"
#include "tests/GuiTestApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

using GIChannelSetup::Channel;

TEST(GIChannelSetup, ModeBytesOfModbusAndScpTopologies)
{
    struct Case {
        bool modbus;
        int topology;
        bool rts;
        bool master;
        uint8_t mode;
    };
    // Bit 0 alone does not mean Modbus: it separates 07 from 06, yet the SCP byte 01 has it set
    // too, so decoding must weigh it together with the other bits. RTS turns 13 into 0B,
    // exchanging bit 4 for bit 3.
    for (const Case c : {Case {true, 0, false, false, 0x13}, Case {true, 0, true, false, 0x0B},
                         Case {true, 2, false, true, 0x07}, Case {false, 1, false, false, 0x01},
                         Case {false, 2, false, true, 0x06}}) {
        Channel ch;
        ch.modbus = c.modbus;
        ch.topology = c.topology;
        ch.rts = c.rts;
        ch.master = c.master;
        // The cast prints the mode as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(GIChannelSetup::EncodeMode(ch), c.mode) << int(c.mode);
        Channel back;
        GIChannelSetup::DecodeMode(c.mode, back);
        EXPECT_EQ(back.modbus, c.modbus);
        EXPECT_EQ(back.topology, c.topology) << int(c.mode);
        EXPECT_EQ(back.rts, c.rts);
    }
    Channel f;
    GIChannelSetup::DecodeFormat(0x5D, f); // baud code 5 has no row; 8 bits, even parity, 2 stop bits
    EXPECT_EQ(f.baud, -1);
    // These are list rows, not amounts: row 1 is 8 data bits, even parity and 2 stop bits in turn,
    // and -1 above means that no row fits.
    EXPECT_EQ(f.dataBits, 1);
    EXPECT_EQ(f.parity, 1);
    EXPECT_EQ(f.stopBits, 1);
}

TEST(GIChannelSetup, ClustersAndChecks)
{
    // Row 3 is 8 stations per cluster: the mask is 256 - 8 = F8h, station 45 (2Dh) masked gives
    // 28h, and 45 / 8 gives cluster 5.
    const int eight = 3;
    EXPECT_EQ(GIChannelSetup::ClusterMask(eight), 0xF8);
    EXPECT_EQ(GIChannelSetup::ClusterFilter(eight, 45), 0x28);
    EXPECT_EQ(GIChannelSetup::ClusterNumber(eight, 45), 5);
    // Mask 00 is one cluster over all 256 addresses, so station 200 falls in cluster 0. A mask of
    // 80h has no row and gives -1.
    EXPECT_EQ(GIChannelSetup::ClusterRowOfMask(0x00), 6);
    EXPECT_EQ(GIChannelSetup::ClusterNumber(6, 200), 0);
    EXPECT_EQ(GIChannelSetup::ClusterRowOfMask(0x80), -1);
    // CheckChannel returns 0 for a channel it accepts and an error number otherwise. Assigning
    // Channel() between cases drops the earlier settings, so that each error comes from the fields
    // set after it.
    Channel c;
    EXPECT_EQ(GIChannelSetup::CheckChannel(0, c, 300, true), 19043);
    EXPECT_EQ(GIChannelSetup::CheckChannel(0, c, 0, false), 19043);
    c.modbus = true;
    c.topology = GIChannelSetup::Extended;
    // The same station 300 gives another error number than above once the channel is Modbus and
    // Extended.
    EXPECT_EQ(GIChannelSetup::CheckChannel(0, c, 300, true), 19047);
    c = Channel();
    c.topology = GIChannelSetup::Extended;
    c.cluster = -1;
    EXPECT_EQ(GIChannelSetup::CheckChannel(0, c, 5, true), 19049);
    c = Channel();
    c.rts = true;
    // The channel index decides here: the same settings are refused on channel 1 and accepted on
    // channel 0.
    EXPECT_EQ(GIChannelSetup::CheckChannel(1, c, 5, true), 19052);
    EXPECT_EQ(GIChannelSetup::CheckChannel(0, c, 5, true), 0);
    // RTS is still set from the case before, which channel 0 accepted, so Multidrop is what brings
    // the error.
    c.topology = GIChannelSetup::Multidrop;
    EXPECT_EQ(GIChannelSetup::CheckChannel(0, c, 5, true), 19048);
    c.rts = false;
    EXPECT_EQ(GIChannelSetup::CheckChannel(1, c, 5, true), 19051);
}

TEST(SerialPortTiming, DelaysInCharactersAndMilliseconds)
{
    // The low digit 3 selects 9600 baud. With 10 bits a character lasts 1.042 ms, so 10 characters
    // are 10.4 ms and 10 ms are 9.6 characters; both come out as 10.
    const uint8_t f9600_8N1 = 0x13;
    const double t = SerialPortTiming::CharacterTime(f9600_8N1, 6);
    EXPECT_EQ(SerialPortTiming::CharacterBits(f9600_8N1), 10);
    EXPECT_EQ(SerialPortTiming::MillisecondsOf(10, t), 10);
    EXPECT_EQ(SerialPortTiming::CharactersOf(10, t), 10);
    // 15h is 38400 baud: 300 ms x 38.4 bits per ms / 10 bits = 1152 characters.
    EXPECT_EQ(SerialPortTiming::CharactersOf(300, SerialPortTiming::CharacterTime(0x15, 6)), 1152);
    // 115200 baud has no rate in a six-entry table.
    EXPECT_EQ(SerialPortTiming::CharacterTime(0x17, 6), 0);
    EXPECT_GT(SerialPortTiming::CharacterTime(0x17, 8), 0);
    // 1Fh differs from 17h in bit 3 only, yet has no rate, so that bit belongs to the baud index
    // here. A time of 0 means no rate and must not be divided by.
    EXPECT_EQ(SerialPortTiming::CharacterTime(0x1F, 8), 0);

    int first = 0;
    // Item 1 is 4 stations per cluster, so cluster 3 starts at 12 and holds 14 but not 16.
    EXPECT_TRUE(DeviceCluster::Check(1, 3, 14, first));
    EXPECT_EQ(first, 12);
    EXPECT_FALSE(DeviceCluster::Check(1, 3, 16, first));
    // Byte and word forms of a mask give the same item: 254 and FFFE are pairs, 0 and FF00 are
    // blocks of 256. FFFF groups nothing and 55h is no unbroken run of high bits, so both give -1.
    EXPECT_EQ(DeviceCluster::ItemOfMask(254), 0);
    EXPECT_EQ(DeviceCluster::ItemOfMask(0xFFFE), 0);
    EXPECT_EQ(DeviceCluster::ItemOfMask(0xFF00), 7);
    EXPECT_EQ(DeviceCluster::ItemOfMask(0), 7);
    EXPECT_EQ(DeviceCluster::ItemOfMask(0xFFFF), -1);
    EXPECT_EQ(DeviceCluster::ItemOfMask(0x55), -1);
}

namespace {

// A second-generation record: version, three ports at 9600 8N1 SCP, station 14.
QByteArray giiRecord(int version)
{
    QByteArray r(GIISetup::RecordSize, '\0');
    r[GIISetup::Version] = char(version & 0xFF);
    r[GIISetup::Version + 1] = char(version >> 8);
    r[GIISetup::Station] = 14;
    r[GIISetup::ClusterMask] = char(0xFF);
    for (int p = 0; p < 3; ++p) {
        // Each port has 8 bytes: +1 is the baud and format byte, +2 the flow control, +4 the delay
        // to send in characters.
        const int at = int(GIISetup::PortBlocks) + 8 * p;
        r[at] = 0x28;
        r[at + 1] = 0x13;
        r[at + 2] = 0x40;
        r[at + 4] = 10;
    }
    return r;
}

// Empty on purpose: it names the suite, while presenter and shot come from SetupWindowTest.
class DeviceWindow : public SetupWindowTest
{
};

} // namespace

TEST_F(DeviceWindow, DelaysClustersAndTheCloseRules)
{
    QByteArray record = giiRecord(1200);
    const QByteArray before = record;
    TfmDeviceComCfg w(nullptr, false, record);
    w.show();
    // No event loop runs in this test, so events posted to the window are delivered by hand before
    // its fields are read.
    QCoreApplication::sendPostedEvents(&w);
    EXPECT_EQ(w.edDlyToSend->text(), QStringLiteral("10"));
    EXPECT_FALSE(w.Modified());
    // OK without a change closes as Cancel.
    w.BtOk->click();
    EXPECT_EQ(w.result(), QDialog::Rejected);

    // 300 ms at 38400 baud is more than 254 characters: stored 254, invalid, OK refused.
    w.cbBaud->setCurrentIndex(5);
    // The handlers are called directly after a value is set from code, so the window collects its
    // fields at a known point.
    w.cbBaudChange();
    w.edDlyToSend->setText(QStringLiteral("300"));
    w.edDlyToSendExit();
    EXPECT_EQ(uint8_t(w.WorkingCopy().at(GIISetup::PortBlocks + 4)), 254);
    EXPECT_TRUE(w.Invalid());
    EXPECT_EQ(w.InvalidLight->trafficLight(), 2);
    EXPECT_EQ(w.ModifiedLight->trafficLight(), 3);
    // Two stop bits are refused: OK stays open with the errors message.
    w.rgStop->setItemIndex(1);
    EXPECT_TRUE(w.Invalid());
    w.BtOk->click();
    ASSERT_FALSE(presenter.texts.isEmpty());
    EXPECT_EQ(presenter.texts.last(), LoadText(16440));
    // The edits live in the working copy; a refused OK must leave the caller's record as it was.
    EXPECT_EQ(record, before);
    // Both errors have to be undone before the cluster checks: the stop bits here, the delay
    // below, where 2 ms at 38400 baud is 7.7 characters and fits.
    w.rgStop->setItemIndex(0);

    // Clusters: 4 stations per cluster, cluster 3 holds 12..15.
    w.edDlyToSend->setText(QStringLiteral("2"));
    w.edDlyToSendExit();
    w.cbClusterEna->click();
    w.cbppe->setCurrentIndex(1);
    w.cbBaudChange();
    w.edCId->setText(QStringLiteral("3"));
    w.edCIdChange();
    EXPECT_FALSE(w.Invalid());
    EXPECT_EQ(w.lbCluster->text(), QStringLiteral("Eqps: [12 .. 15]"));
    // The mask is 256 - 4 = 252, and the id is stored as the first station, 3 x 4 = 12, not as the
    // cluster number.
    EXPECT_EQ(uint8_t(w.WorkingCopy().at(GIISetup::ClusterMask)), 252);
    EXPECT_EQ(uint8_t(w.WorkingCopy().at(GIISetup::ClusterId)), 12);
    w.edId->setText(QStringLiteral("16"));
    w.cbBaudChange();
    EXPECT_TRUE(w.Invalid());
    // An invalid station stays in the field as typed, so the user can correct it.
    EXPECT_EQ(w.edId->text(), QStringLiteral("16"));
    w.edId->setText(QStringLiteral("14"));
    w.cbBaudChange();
    shot(&w, QStringLiteral("TfmDeviceComCfg_global"));
    w.BtOk->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(uint8_t(record.at(GIISetup::ClusterMask)), 252);
    // Only the baud digit has changed, from 3 to 5; the format bits of 13h are kept.
    EXPECT_EQ(uint8_t(record.at(GIISetup::PortBlocks + 1)), 0x15);
}

TEST_F(DeviceWindow, OldLayoutDelaysAndPortsWithoutARate)
{
    QByteArray record = giiRecord(1100);
    const int at = int(GIISetup::PortBlocks);
    record[at + 2] = 0x41; // radio/modem flow control
    // In the 1100 layout this one byte holds both delays, shown below as 8 and 4.
    record[at + 3] = 0x12;
    TfmDeviceComCfg w(nullptr, false, record);
    w.show();
    QCoreApplication::sendPostedEvents(&w);
    EXPECT_EQ(w.edDlyToSend->text(), QStringLiteral("8"));
    EXPECT_EQ(w.edDlyToEnd->text(), QStringLiteral("4"));
    w.edDlyToSendExit();
    // Leaving the field without a change must give back the same byte, or merely opening and
    // leaving it would alter the record.
    EXPECT_EQ(uint8_t(w.WorkingCopy().at(at + 3)), 0x12);
    w.Pages->setCurrentWidget(w.tsComX);
    shot(&w, QStringLiteral("TfmDeviceComCfg_port"));

    // A baud index with no rate: no delays shown and the port invalid.
    QByteArray odd = giiRecord(1200);
    // The low digit Ah is index 10, for which there is no rate, so a delay in characters cannot be
    // turned into milliseconds.
    odd[at + 1] = 0x1A;
    TfmDeviceComCfg w2(nullptr, false, odd);
    QCoreApplication::sendPostedEvents(&w2);
    EXPECT_TRUE(w2.edDlyToSend->text().isEmpty());
    EXPECT_TRUE(w2.Invalid());
}
