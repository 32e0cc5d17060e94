// The code tables and arithmetic the setup windows are built on: protocol lists per
// port and record kind, baud texts, the Ethernet channel list of the PC settings, the
// controller clock packets and the machine's serial devices.

#include "comm/DeviceRecords.h"
#include "comm/ScpCommSettings.h"
#include "comm/TController.h"
#include "devsetup/BaudRateTable.h"
#include "devsetup/ComTestFrames.h"
#include "devsetup/ControllerClockData.h"
#include "devsetup/FirmwareFileKinds.h"
#include "devsetup/ProtocolAvailability.h"
#include "devsetup/ScpChannelTable.h"
#include "devsetup/SerialPortDirectory.h"
#include "support/Texts.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds a zero-filled record in which only version, firmware type and flags are set, so whatever
// a test sees comes from those or from bytes it pokes in itself. The two numbers are stored as
// 16-bit words, low byte first: version 1100 is 0x044C and becomes 4C 04.
QByteArray giiRecord(int version, int firmwareType = 0, uint8_t flags = 0)
{
    QByteArray r(GIISetup::RecordSize, '\0');
    r[GIISetup::Version] = char(version & 0xFF);
    r[GIISetup::Version + 1] = char(version >> 8);
    r[GIISetup::FirmwareType] = char(firmwareType & 0xFF);
    r[GIISetup::FirmwareType + 1] = char(firmwareType >> 8);
    r[GIISetup::Flags] = char(flags);
    return r;
}

// Builds a zero-filled device description with one 16-bit word per COM port, low byte first:
// 0x9000 becomes 00 90. Everything outside the three words stays zero, including the Ethernet
// flags at byte 31, which a test must set itself.
QByteArray description(uint16_t com1, uint16_t com2 = 0, uint16_t com3 = 0)
{
    QByteArray d(DeviceDesc::Size, '\0');
    const uint16_t words[] = {com1, com2, com3};
    for (int i = 0; i < 3; ++i) {
        d[DeviceDesc::Channels + 2 * i] = char(words[i] & 0xFF);
        d[DeviceDesc::Channels + 2 * i + 1] = char(words[i] >> 8);
    }
    return d;
}

QStringList list(ProtocolSource s, const QByteArray &r, int port)
{
    return ProtocolListTexts(s, r, port);
}

} // namespace

TEST(ProtocolAvailability, WidensTheSecondGenerationCapabilityByRecord)
{
    SetTextLanguage(0);
    const QStringList scpRtu = {QStringLiteral("SCP-VELM"), QStringLiteral("MODBUS-RTU")};
    // Old layout: SCP and Modbus-RTU on COM1 and COM2 whatever their bytes say.
    const QByteArray old = giiRecord(1100);
    EXPECT_EQ(list(ProtocolSource::GIISetup, old, 0), scpRtu);
    EXPECT_EQ(list(ProtocolSource::GIISetup, old, 1), scpRtu);
    // Ports count from 0, so this is the third one. The old layout gives it nothing, and the
    // firmware type is 0 here, so the loader rule does not fill the list either.
    EXPECT_TRUE(list(ProtocolSource::GIISetup, old, 2).isEmpty());
    // A loader offers both on every port.
    EXPECT_EQ(list(ProtocolSource::GIISetup, giiRecord(1200, 250), 2), scpRtu);
    // COM1 as the Ethernet interface: exactly SCP and Modbus-TCP.
    QByteArray eth = giiRecord(1200, 0, 0x08);
    // Seven bits are set in the first port's block, yet the list below must hold two entries only:
    // flag 0x08 decides the list, and the block's bits must not add to it.
    eth[GIISetup::PortBlocks] = char(0x7F);
    EXPECT_EQ(list(ProtocolSource::GIISetup, eth, 0), (QStringList {QStringLiteral("SCP-VELM"), QStringLiteral("MODBUS-TCP")}));
    // Code 4 is SCP, which port 0 has just listed, so these two refusals come from the port index
    // 3 and from a record cut to its first 40 bytes. Neither may be answered from bytes outside
    // the record.
    EXPECT_FALSE(ProtocolAvailableOnPort(4, eth, 3));
    EXPECT_FALSE(ProtocolAvailableOnPort(4, eth.left(40), 0));
}

TEST(ProtocolAvailability, ListsAndPositionsOfADeviceDescription)
{
    SetTextLanguage(0);
    const QByteArray d = description(0x9000);
    EXPECT_EQ(list(ProtocolSource::Description, d, 0),
              (QStringList {QStringLiteral("ASCII"), QStringLiteral("ASCII com SOF"), QStringLiteral("ASCII com EOF"),
                            QStringLiteral("ASCII com SOF / EOF"), QStringLiteral("SCP-VELM")}));
    // The list has five entries, so positions 0 to 4 are valid. Position 5 and position -1
    // (nothing selected) both give 10 instead of a listed protocol. The opposite lookup answers -1
    // for a code the list does not hold, as for 8.
    EXPECT_EQ(ProtocolAtListPosition(ProtocolSource::Description, 4, d, 0), 4);
    EXPECT_EQ(ProtocolAtListPosition(ProtocolSource::Description, 5, d, 0), 10);
    EXPECT_EQ(ProtocolAtListPosition(ProtocolSource::Description, -1, d, 0), 10);
    EXPECT_EQ(ListPositionOfProtocol(ProtocolSource::Description, 8, d, 0), -1);
    EXPECT_EQ(ListPositionOfProtocol(ProtocolSource::Description, 4, d, 0), 4);
    // Ethernet flags at 31: bit 5 ASCII, 6 Modbus-TCP, 7 SCP; never Modbus-RTU.
    QByteArray e = description(0);
    // 0xE0 sets bits 5, 6 and 7 together. All the COM words are zero here, so the protocols found
    // below can come only from this byte; port -1 asks for the Ethernet interface instead of a COM
    // port.
    e[31] = char(0xE0);
    EXPECT_TRUE(ProtocolAvailableInDescription(9, e, -1));
    EXPECT_TRUE(ProtocolAvailableInDescription(4, e, -1));
    EXPECT_FALSE(ProtocolAvailableInDescription(8, e, -1));
    EXPECT_FALSE(ProtocolAvailableInDescription(5, d, 0));
}

TEST(BaudRateTable, NamesEveryRowAndAFallbackForCodesWithout)
{
    SetTextLanguage(0);
    EXPECT_EQ(BaudRateText(0), QStringLiteral("1200 bauds"));
    EXPECT_EQ(BaudRateText(7), QStringLiteral("115200 bauds"));
    // Rows exist for codes 0 to 7, so 8 is the first one past the end, and -1 checks the other
    // side of the range. The text has to carry the code itself, so that a user can report which
    // value the device held.
    for (int code : {8, 15, -1}) {
        EXPECT_TRUE(BaudRateText(code).startsWith(QString::fromUtf8("Não identificado"))) << code;
        EXPECT_TRUE(BaudRateText(code).contains(QString::number(code))) << code;
    }
    // A code without a row gives 0, which callers have to treat as "no rate" and not as a speed.
    EXPECT_EQ(BaudRateTable::Rate(3), 9600);
    EXPECT_EQ(BaudRateTable::Rate(8), 0);
}

TEST(ScpChannelTable, DeletingRenumbersTheLinksAndAddingStopsAt64)
{
    SetTextLanguage(0);
    ScpCommSettings r;
    // The index into stations is the station number and the value is its channel, with -1 for no
    // link. Clearing them all leaves only the links made below to be affected by a deletion.
    r.stations.fill(-1);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(ScpChannelTable::AddChannel(r));
    for (int i = 0; i < 4; ++i)
        r.channels[size_t(i)].ip = QStringLiteral("10.0.0.%1").arg(i);
    // One link to the channel about to be deleted, one above it and one below it. Deleting channel
    // 2 must turn 2 into -1, 3 into 2, and leave 1 as it is.
    r.stations[10] = 2;
    r.stations[11] = 3;
    r.stations[12] = 1;
    ASSERT_TRUE(ScpChannelTable::DeleteChannel(r, 2));
    EXPECT_EQ(r.channelCount, 3);
    EXPECT_EQ(r.stations[10], -1);
    EXPECT_EQ(r.stations[11], 2);
    EXPECT_EQ(r.stations[12], 1);
    // The channels behind the deleted one move down a place, so the address given to channel 3 is
    // now at 2. The slot that became free is reset to a default channel, so no old address stays
    // behind the count.
    EXPECT_EQ(r.channels[2].ip, QStringLiteral("10.0.0.3"));
    EXPECT_EQ(r.channels[3], ScpChannelSettings());
    // The renumbered link goes with a second deletion at the same place.
    ASSERT_TRUE(ScpChannelTable::DeleteChannel(r, 2));
    EXPECT_EQ(r.stations[11], -1);
    // Two channels are left, at 0 and 1, so index 2 is now outside the count and the deletion is
    // refused.
    EXPECT_FALSE(ScpChannelTable::DeleteChannel(r, 2));
    EXPECT_EQ(ScpChannelTable::ChannelName(2), QStringLiteral("Canal_02"));

    while (r.channelCount < ScpCommSettings::MaxChannels)
        ASSERT_TRUE(ScpChannelTable::AddChannel(r));
    // Links to the last and the first channel of a full table. Deleting 63 has nothing to move
    // down, so only the link to 63 may be cleared, and the one to 0 must survive.
    r.stations[5] = 63;
    r.stations[6] = 0;
    EXPECT_FALSE(ScpChannelTable::AddChannel(r));
    // The refused call left the last channel as it was added, with the port 1001 that nobody set
    // here.
    EXPECT_EQ(r.channels[63].port, 1001);
    ASSERT_TRUE(ScpChannelTable::DeleteChannel(r, 63));
    EXPECT_EQ(r.stations[5], -1);
    EXPECT_EQ(r.stations[6], 0);
}

TEST(ControllerClockData, FirstGenerationPacketsAndReplies)
{
    const QDateTime when(QDate(2012, 12, 31), QTime(23, 59, 30));
    // The first byte, 07, is the number of bytes that follow. Then 1e is second 30, 3b minute 59,
    // 17 hour 23, 1f day 31 and 0c month 12. The year is one byte counted from 1990: 16 is 22,
    // which gives 2012.
    EXPECT_EQ(ControllerClockData::FirstGenSetPacket(when).toHex(' '), QByteArray("07 1e 3b 17 02 1f 0c 16"));
    QDateTime read;
    // A reply has the same seven bytes as the packet but without the leading length.
    ASSERT_EQ(ControllerClockData::FirstGenFromReply(QByteArray::fromHex("1e3b17021f0c16"), read), 0);
    EXPECT_EQ(read, when);
    // Impossible values are reported and leave the shown value alone.
    for (const char *hex : {"1e3b1702000c16", "1e3b17021f0d16", "1e3b19021f0c16", "1e3b17021f"}) {
        QDateTime out = when;
        // The four replies hold day 0, month 13, hour 25 and one byte too few. A short reply gets
        // the same code as a wrong value, so callers need only one check.
        EXPECT_EQ(ControllerClockData::FirstGenFromReply(QByteArray::fromHex(hex), out), ControllerClockData::ImpossibleClock) << hex;
        EXPECT_EQ(out, when);
    }
    const PlcClock c = ControllerClockData::LaterGenClock(when);
    // The later generation takes the year in full, 2012, where the first sends one byte.
    EXPECT_EQ(c, (PlcClock {30, 59, 23, 31, 12, 2012, 0}));
    QDateTime back;
    EXPECT_EQ(ControllerClockData::FromLaterGenClock(c, back), 0);
    EXPECT_EQ(back, when);
    EXPECT_EQ(ControllerClockData::FromLaterGenClock(PlcClock {0, 0, 25, 1, 1, 2012, 0}, back),
              ControllerClockData::ImpossibleClock);
}

TEST(SerialPortDirectory, SortsMachineDevicesByKindThenNumber)
{
    // Numbers are compared as numbers: ttyS2 comes before ttyS10, which a text sort would reverse.
    // The kinds follow in the order ttyS, ttyUSB, ttyACM. The second ttyS2 is dropped as a
    // duplicate, and /dev/pts/3 is left out because it is none of these kinds.
    EXPECT_EQ(SortSerialDevices({QStringLiteral("/dev/ttyUSB1"), QStringLiteral("/dev/ttyS10"),
                                 QStringLiteral("/dev/ttyACM0"), QStringLiteral("/dev/ttyS2"),
                                 QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/pts/3"),
                                 QStringLiteral("/dev/ttyS2")}),
              (QStringList {QStringLiteral("/dev/ttyS2"), QStringLiteral("/dev/ttyS10"), QStringLiteral("/dev/ttyUSB0"),
                            QStringLiteral("/dev/ttyUSB1"), QStringLiteral("/dev/ttyACM0")}));
}

TEST(ComTestFrames, SteppedRandomAndPacketLengths)
{
    // 200 with a step of 100 sends 1, 101, 201, 1, ...: the step comes before the first frame.
    int typed = 200;
    QList<int> sent;
    for (int i = 0; i < 5; ++i) {
        // Each result is the input of the next call, as the window's field would hold it. 200 +
        // 100 is 300, past the largest length of 249, so it starts again at 1; 201 + 100 wraps in
        // the same way.
        typed = ComTestFrames::NextLength(typed, 100, false, {});
        sent << typed;
    }
    EXPECT_EQ(sent, (QList<int> {1, 101, 201, 1, 101}));
    // Without a step the typed length is only brought into range: 0 is raised to 1 and 400 is cut
    // to 249.
    EXPECT_EQ(ComTestFrames::NextLength(0, 0, false, {}), 1);
    EXPECT_EQ(ComTestFrames::NextLength(400, 0, false, {}), 249);
    // In random mode the typed 50 is ignored and the length is the generator's number plus one, so
    // a generator that returns 0 still gives a frame of one byte.
    EXPECT_EQ(ComTestFrames::NextLength(50, 0, true, [] { return 247; }), 248);
    EXPECT_EQ(ComTestFrames::NextLength(50, 0, true, [] { return 0; }), 1);
    const QByteArray p = ComTestFrames::WritePacket(4);
    // The first byte counts the bytes behind it, and the rest is filler: length 4 gives 03 and
    // three a5. A packet of length 1 is therefore the count alone, 00.
    EXPECT_EQ(p.toHex(' '), QByteArray("03 a5 a5 a5"));
    EXPECT_EQ(ComTestFrames::WritePacket(1).toHex(), QByteArray("00"));
}

TEST(FirmwareFileKinds, ModelEntriesMasksAndTheSingleFileSearch)
{
    SetTextLanguage(0);
    const auto model = FirmwareFileKinds::ForModel(FirmwareFileKinds::Firmware, 1, 1);
    // The result is 2 when an entry for the model follows the kind's own one, and the mask is then
    // the model's narrower one. With the kind's entry alone it is 1.
    EXPECT_EQ(model.result, 2);
    EXPECT_EQ(model.mask, QStringLiteral("ct12*.mcf"));
    EXPECT_EQ(model.filters.size(), 2);
    EXPECT_EQ(model.filters.at(1), QStringLiteral("Firmware para QOT-16 (ct12*.mcf)"));
    // Not a PLC firmware: only the kind's own entry.
    const auto other = FirmwareFileKinds::ForModel(FirmwareFileKinds::Library, 1, 2);
    EXPECT_EQ(other.result, 1);
    EXPECT_EQ(other.mask, QStringLiteral("*.mcl"));
    EXPECT_EQ(FirmwareFileKinds::ForModel(FirmwareFileKinds::Loader, 5, 1).mask, QStringLiteral("lo12v*.mcf"));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A failed assertion in this lambda leaves only the lambda, and the test goes on. The file is
    // closed, empty, when f goes out of scope.
    const auto touch = [&dir](const char *name) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    touch("CT12A.MCF");
    // The mask is in lower case and the file in upper case, so the search must ignore case, yet
    // return the name as it is on disk.
    EXPECT_EQ(FirmwareFileKinds::SingleMatch(dir.path(), model.mask), dir.filePath(QStringLiteral("CT12A.MCF")));
    touch("ct12b.mcf");
    // With two files matching there is no single answer, so the result is empty and neither file
    // is picked.
    EXPECT_TRUE(FirmwareFileKinds::SingleMatch(dir.path(), model.mask).isEmpty());
}
