/*
 * Checks the conversion of controller setup bases and descriptions between wire bytes and
 * fixed-size records, and the filling of a PlcIdentStruct from those records. Wire data is built
 * with counting bytes, so a field read from the wrong offset shows a wrong value, and is then
 * sealed with a checksum. The usual path is wire to record, record to identification, and record
 * back to wire. Refused inputs are tested for their return code and for what they leave in the
 * output.
 */
#include "comm/DeviceRecords.h"

#include "comm/tests/RecordTestBytes.h"
#include "support/ByteBuffer.h"
#include "tests/GTestQt.h"

#include <gtest/gtest.h>

namespace {

// The sum starts at byte 2 because the result itself is stored in bytes 0 and 1. Call it after the
// last change to the bytes: any later edit that alters their sum makes the decoders return 16275.
void sealChecksum(QByteArray &wire)
{
    LeWriter(wire).setU16(0, SetupBaseChecksum(wire, 2, wire.size() - 2));
}

// A 96-byte second-generation base of the given version and firmware, bytes 32..95
// counting from 100 so every piece of the port layout can be traced.
QByteArray giiWire(int version, int firmwareType, int firmwareVersion)
{
    QByteArray w(GIISetup::WireSize, '\0');
    // Byte n of this part holds 100 + (n - 32), so wire byte 40 is 108 and byte 68 is 136. The
    // expected values in the tests rely on this.
    w.replace(32, 64, countingBytes(64, 100));
    LeWriter o(w);
    o.setU8(GIISetup::Length, 96);
    o.setU16(GIISetup::Version, uint16_t(version));
    o.setU8(GIISetup::Flags, 0x09);
    o.setU8(GIISetup::ModelCode, 17);
    o.setU16(GIISetup::SerialNumber, 4321);
    o.setU16(GIISetup::FirmwareType, uint16_t(firmwareType));
    o.setU16(GIISetup::FirmwareVersion, uint16_t(firmwareVersion));
    o.setU8(GIISetup::ModelIndex, 2);
    o.setU8(GIISetup::Variant, 7);
    o.setU16(GIISetup::Station, 513);
    o.setU8(GIISetup::ClusterMask, 255);
    o.setU8(GIISetup::ClusterId, 4);
    // Sealing comes last, since the checksum covers the fields set above.
    sealChecksum(w);
    return w;
}

} // namespace

// The third argument is a byte count, not an end offset. For 1, 2, 3 the sum is 6 and its inverse
// FFF9h. For 300 bytes of FFh the sum 76500 (12AD4h) is cut to 2AD4h and inverted to D52Bh.
TEST(DeviceRecords, ChecksumIsTheInvertedByteSum)
{
    EXPECT_EQ(SetupBaseChecksum(QByteArray(142, '\0'), 0, 142), 0xFFFF);
    EXPECT_EQ(SetupBaseChecksum(QByteArray("\x01\x02\x03", 3), 0, 3), 0xFFF9);
    // 300 bytes of FFh: the sum carries past 16 bits before it is cut.
    EXPECT_EQ(SetupBaseChecksum(QByteArray(300, '\xFF'), 0, 300), uint16_t(~(300u * 255u)));
    // A range outside the bytes sums nothing.
    EXPECT_EQ(SetupBaseChecksum(QByteArray(4, '\x01'), 2, 8), 0xFFFF);
}

TEST(DeviceRecords, GIISetupNewLayoutRoundTripsAndFillsTheIdentification)
{
    const QByteArray wire = giiWire(1500, 10, 1450);
    QByteArray record;
    // The 80 surplus bytes would change the sum if they were counted, so a result of 0 shows that
    // the checksum covers the first 96 bytes alone. They do not reach the record either, whose
    // last 40 bytes are zero.
    ASSERT_EQ(GIISetupBaseFromWire(wire + QByteArray(80, '\x5A'), record), 0) << "longer replies are accepted";
    ASSERT_EQ(record.size(), 136);
    EXPECT_EQ(record.left(96), wire);
    EXPECT_EQ(record.mid(96), QByteArray(40, '\0'));

    QByteArray back;
    ASSERT_EQ(GIISetupBaseToWire(record, back), 0);
    EXPECT_EQ(back, wire);

    PlcIdentStruct ident;
    // The generation is the caller's to set and survives the fill, unlike clientId.
    ident.generation = 2;
    ident.clientId = 99; // cleared by the fill
    FillIdentGII(record, ident);
    EXPECT_EQ(ident.generation, 2);
    EXPECT_EQ(ident.clientId, 0);
    EXPECT_EQ(ident.setupVersion, 1500);
    EXPECT_EQ(ident.setupFlags, 9);
    EXPECT_EQ(ident.serialNumber, 4321);
    EXPECT_EQ(ident.modelCode, 17);
    EXPECT_EQ(ident.flashSize, 262144);
    EXPECT_EQ(ident.clockState, 3);
    EXPECT_EQ(ident.variant, 7);
    EXPECT_EQ(ident.firmwareType, 10);
    EXPECT_EQ(ident.firmwareVersion, 1450);
    EXPECT_EQ(ident.modelIndex, 2);
    EXPECT_EQ(ident.station, 513);
    EXPECT_EQ(ident.clusterMask, 255);
    EXPECT_EQ(ident.clusterId, 4);
    // COM2's block is wire bytes 40..47 = 108..115: summary takes bytes 1, 2, 4, 5, 6, 7, 0.
    EXPECT_EQ(ident.ports[1], (PortSummary{109, 110, 112, 113, 114, 115, 108, 0}));
    // The remaining fields are compared with reads at their wire offsets, which works because the
    // new layout keeps the 96 bytes at the same places in the record.
    const LeReader r(wire);
    EXPECT_EQ(ident.flashPageSize, r.u16At(68));
    EXPECT_EQ(ident.loadAddress, r.u32At(70));
    EXPECT_EQ(ident.applicationLoadAddress(), r.u32At(70));
    EXPECT_EQ(ident.addressWord, r.u32At(74));
    EXPECT_EQ(ident.directory32, r.u32At(78));
    EXPECT_EQ(ident.directory16, r.u16At(82));
    EXPECT_EQ(ident.word118, r.u16At(84));
    EXPECT_EQ(ident.oldWords, (std::array<uint16_t, 4>{}));
}

TEST(DeviceRecords, OldLoaderGetsTheOldLayoutBothWays)
{
    // Loader mode, firmware 1300, base 1500: decoded with the old layout as version 1103.
    const QByteArray wire = giiWire(1500, 250, 1300);
    QByteArray record;
    ASSERT_EQ(GIISetupBaseFromWire(wire, record), 0);
    const LeReader r(record);
    EXPECT_EQ(r.u16At(GIISetup::Version), 1103);
    // Each piece gives the wire offset, the record offset and the width. The widths add up to 64,
    // so wire bytes 32..95 are all placed. The first three pieces are 4 bytes wide but land 8
    // apart, at 32, 40 and 48; the gaps between them must stay zero.
    const struct { int wire, record, width; } pieces[] = {
        {32, 32, 4}, {36, 40, 4}, {40, 48, 4}, {44, 56, 6}, {50, 64, 2}, {52, 66, 2}, {54, 68, 2},
        {56, 96, 8}, {64, 104, 32},
    };
    QByteArray expected(136, '\0');
    // The head is taken from the record itself because decoding changes the version there from
    // 1500 to 1103. This comparison therefore says nothing about bytes 0..31; the version is
    // checked separately above.
    expected.replace(0, 32, record.left(32));
    for (const auto &p : pieces)
        expected.replace(p.record, p.width, wire.mid(p.wire, p.width));
    EXPECT_EQ(record, expected);

    PlcIdentStruct ident;
    ident.generation = 2;
    FillIdentGII(record, ident);
    // The old layout yields no load address of its own. The application's address comes from wire
    // bytes 56..59, which this layout puts at record offset 96.
    EXPECT_EQ(ident.loadAddress, 0u);
    EXPECT_EQ(ident.applicationLoadAddress(), LeReader(wire).u32At(56));

    QByteArray back;
    ASSERT_EQ(GIISetupBaseToWire(record, back), 0);
    EXPECT_EQ(back.mid(36, 4), wire.mid(36, 4)) << "COM2's first four bytes";
    EXPECT_EQ(back.mid(64, 32), wire.mid(64, 32)) << "the directory bytes";
    // This range includes the two pieces above, which are compared first so that a failure names
    // them. The head is left out, since the version stays 1103 on the way back and the checksum is
    // made anew for it.
    EXPECT_EQ(back.mid(32, 64), wire.mid(32, 64));
    EXPECT_EQ(LeReader(back).u16At(3), 1103);
    EXPECT_EQ(LeReader(back).u16At(0), SetupBaseChecksum(back, 2, 94));

    // A base below 1200 of a current firmware takes the old layout by its own version;
    // a loader of 1400 keeps the version the base says.
    ASSERT_EQ(GIISetupBaseFromWire(giiWire(1100, 10, 1000), record), 0);
    // Offset 104 tells the layouts apart: the new one leaves zeros there, the old one puts wire
    // bytes 64..95 there.
    EXPECT_EQ(record.mid(104, 32), wire.mid(64, 32));
    ASSERT_EQ(GIISetupBaseFromWire(giiWire(1500, 250, 1400), record), 0);
    EXPECT_EQ(LeReader(record).u16At(3), 1500);
}

TEST(DeviceRecords, GIISetupBadInputLeavesTheRecordUntouched)
{
    const QByteArray sentinel(136, '\xAA');
    QByteArray wire = giiWire(1500, 10, 1450);
    // Flipping the lowest bit turns 118 into 119 and moves the sum by one, so the stored checksum
    // can no longer match.
    wire[50] = char(wire[50] ^ 1);
    QByteArray record = sentinel;
    EXPECT_EQ(GIISetupBaseFromWire(wire, record), 16275);
    EXPECT_EQ(record, sentinel);
    // One byte short of 96 gives 19101, a different code from the checksum failure.
    EXPECT_EQ(GIISetupBaseFromWire(giiWire(1500, 10, 1450).left(95), record), 19101);
    EXPECT_EQ(record, sentinel);

    QByteArray out("keep");
    // A record must have its full 136 bytes to be encoded; 100 bytes give -1 and the output keeps
    // its old content.
    EXPECT_EQ(GIISetupBaseToWire(QByteArray(100, '\0'), out), -1);
    EXPECT_EQ(out, QByteArray("keep"));
}

TEST(DeviceRecords, SetupBaseCopiesItsFieldsAndChecksVersionAfterChecksum)
{
    QByteArray wire = countingBytes(144);
    LeWriter(wire).setU16(SetupBase::Version, 2500);
    sealChecksum(wire);
    QByteArray record;
    ASSERT_EQ(SetupBaseFromWire(wire, record), 0);
    ASSERT_EQ(record.size(), 144);
    // The fields end at byte 118. The other 25 bytes count in the checksum but are zeroed in the
    // record.
    EXPECT_EQ(record.left(119), wire.left(119));
    EXPECT_EQ(record.mid(119), QByteArray(25, '\0'));

    QByteArray back;
    ASSERT_EQ(SetupBaseToWire(record, back), 0);
    // The comparison skips the checksum word, which differs from the received one: the tail bytes
    // 120 to 144, 3300 in sum, have become zeros, so the inverted sum is 3300 higher.
    EXPECT_EQ(back.mid(2, 117), wire.mid(2, 117));
    EXPECT_EQ(back.mid(119), QByteArray(25, '\0'));
    EXPECT_EQ(LeReader(back).u16At(0), SetupBaseChecksum(back, 2, 142));

    LeWriter(wire).setU16(SetupBase::Version, 1999);
    // Without sealing again, the checksum error would be returned and the version never reached.
    sealChecksum(wire);
    record.clear();
    EXPECT_EQ(SetupBaseFromWire(wire, record), 16522);
    EXPECT_EQ(record.left(119), wire.left(119)) << "filled in every case";

    // The version is still 1999 and the checksum is now wrong too, so the code returned shows
    // which test runs first.
    wire[140] = char(wire[140] + 1); // outside the fields, inside the checksum
    record.clear();
    EXPECT_EQ(SetupBaseFromWire(wire, record), 16275) << "checksum is tested before the version";
    // Unlike the second-generation decoder, this one fills the record even when it returns an
    // error; only the short reply below leaves it as it was.
    EXPECT_EQ(record.size(), 144);

    record = QByteArray("keep");
    EXPECT_EQ(SetupBaseFromWire(wire.left(143), record), 19101);
    EXPECT_EQ(record, QByteArray("keep"));
}

TEST(DeviceRecords, DescriptionKeepsItsFirst55Bytes)
{
    const QByteArray wire = countingBytes(64);
    QByteArray record;
    // These bytes carry no sealed checksum and are still accepted, so 0 here says only that the
    // length was enough.
    ASSERT_EQ(DeviceIdentFromWire(wire, record), 0);
    EXPECT_EQ(record.left(55), wire.left(55));
    EXPECT_EQ(record.mid(55), QByteArray(9, '\0'));
    record = QByteArray("keep");
    EXPECT_EQ(DeviceIdentFromWire(wire.left(63), record), 19101);
    EXPECT_EQ(record, QByteArray("keep"));
}

TEST(DeviceRecords, DualPortAndThirdGenerationIdentification)
{
    QByteArray setup = countingBytes(144);
    LeWriter s(setup);
    s.setU16(SetupBase::Version, 3100);
    s.setU16(SetupBase::Station, 700);
    // Counting from 50 keeps the two sources apart: byte 5 is 6 in the setup and 55 in the
    // description, so a field taken from the wrong record fails.
    const QByteArray desc = countingBytes(64, 50);
    const LeReader rs(setup), rd(desc);

    PlcIdentStruct duo;
    duo.generation = 3;
    FillIdentDuo(setup, desc, duo);
    EXPECT_EQ(duo.generation, 3);
    EXPECT_EQ(duo.setupVersion, 3100);
    EXPECT_EQ(duo.setupFlags, rs.u8At(5));
    EXPECT_EQ(duo.serialNumber, rs.u16At(8));
    EXPECT_EQ(duo.modelCode, rd.u8At(5));
    EXPECT_EQ(duo.flashSize, 524288);
    EXPECT_EQ(duo.variant, rs.u16At(11));
    EXPECT_EQ(duo.firmwareType, rd.u16At(8));
    EXPECT_EQ(duo.firmwareVersion, rd.u16At(10));
    EXPECT_EQ(duo.modelIndex, rs.u8At(10));
    EXPECT_EQ(duo.station, 700);
    EXPECT_EQ(duo.clusterMask, rs.u16At(19));
    EXPECT_EQ(duo.clusterId, rs.u16At(21));
    // COM3 at 39: bytes 0..6.
    EXPECT_EQ(duo.ports[2], (PortSummary{40, 41, 42, 43, 44, 45, 46, 0}));
    EXPECT_EQ(duo.flashPageSize, rd.u16At(32));
    EXPECT_EQ(duo.loadAddress, rd.u32At(34));
    EXPECT_EQ(duo.addressWord, rd.u32At(38));
    EXPECT_EQ(duo.directory32, rd.u32At(42));
    EXPECT_EQ(duo.directory16, rd.u16At(46));
    EXPECT_EQ(duo.word118, rd.u16At(48));

    PlcIdentStruct g3;
    g3.generation = 4;
    FillIdentGIII(setup, desc, g3);
    EXPECT_EQ(g3.generation, 4);
    EXPECT_EQ(g3.serialNumber, duo.serialNumber);
    // COM1 at 25: bytes 0..5, the presence byte stays 0.
    EXPECT_EQ(g3.ports[0], (PortSummary{26, 27, 28, 29, 30, 31, 0, 0}));
    // From here the description offsets are two higher than the dual-port ones: 34 instead of 32
    // for the page size, up to 50 instead of 48 for the last word.
    EXPECT_EQ(g3.flashPageSize, rd.u16At(34));
    EXPECT_EQ(g3.loadAddress, rd.u32At(36));
    EXPECT_EQ(g3.addressWord, rd.u32At(40));
    EXPECT_EQ(g3.directory32, rd.u32At(44));
    EXPECT_EQ(g3.directory16, rd.u16At(48));
    EXPECT_EQ(g3.word118, rd.u16At(50));
    // Every other field is the dual-port one.
    PlcIdentStruct rest = g3;
    // The fields known to differ are overwritten with the dual-port values, so the final
    // comparison covers what remains. A further field that is meant to differ has to be copied
    // here as well.
    rest.generation = duo.generation;
    rest.ports = duo.ports;
    rest.flashPageSize = duo.flashPageSize;
    rest.loadAddress = duo.loadAddress;
    rest.addressWord = duo.addressWord;
    rest.directory32 = duo.directory32;
    rest.directory16 = duo.directory16;
    rest.word118 = duo.word118;
    EXPECT_EQ(rest, duo);

    // Records cut short read as zeros.
    FillIdentGIII(setup.left(10), QByteArray(), g3);
    // g3 still held station 700 from the fill above, so the zero shows that missing bytes
    // overwrite old values.
    EXPECT_EQ(g3.station, 0);
    EXPECT_EQ(g3.firmwareType, 0);
}

TEST(DeviceRecords, IdentificationLayoutIsPinned)
{
    PlcIdentStruct id;
    id.generation = 4;
    id.setupVersion = 3001;
    id.modelCode = 33;
    id.firmwareType = 12;
    id.firmwareVersion = 1203;
    id.clientId = -2;
    id.clusterId = 0x11223344;
    id.ports[0] = {1, 2, 3, 4, 5, 6, 7, 0};
    id.ports[2] = {9, 9, 9, 9, 9, 9, 9, 9};
    id.flashPageSize = 0x0100;
    id.loadAddress = 0xA0B0C0D0;
    id.addressWord = 5;
    id.directory32 = 0x00012345;
    id.directory16 = 0x2345;
    id.word118 = 0xBEEF;
    id.oldWords = {1, 2, 3, 0xFFFF};

    const QByteArray b = id.toBytes();
    ASSERT_EQ(b.size(), 128);
    const LeReader r(b);
    EXPECT_EQ(r.i32At(0), 4);
    EXPECT_EQ(r.i32At(4), 3001);
    EXPECT_EQ(r.i32At(16), 33);
    EXPECT_EQ(r.i32At(48), 12);
    EXPECT_EQ(r.i32At(52), 1203);
    EXPECT_EQ(r.i32At(56), -2);
    EXPECT_EQ(r.u32At(72), 0x11223344u);
    EXPECT_EQ(b.mid(76, 8), QByteArray("\x01\x02\x03\x04\x05\x06\x07\x00", 8));
    // Ports take 8 bytes each from offset 76, so the third starts at 76 + 2 * 8 = 92.
    EXPECT_EQ(b.mid(92, 8), QByteArray(8, '\x09'));
    EXPECT_EQ(r.u16At(100), 0x0100);
    // Two zero bytes follow the 16-bit page size, which puts the load address at 104.
    EXPECT_EQ(r.u16At(102), 0);
    EXPECT_EQ(r.u32At(104), 0xA0B0C0D0u);
    EXPECT_EQ(r.u32At(108), 5u);
    EXPECT_EQ(r.u32At(112), 0x00012345u);
    EXPECT_EQ(r.u16At(116), 0x2345);
    EXPECT_EQ(r.u16At(118), 0xBEEF);
    EXPECT_EQ(r.u16At(120), 1);
    EXPECT_EQ(r.u16At(126), 0xFFFF);

    PlcIdentStruct back;
    ASSERT_TRUE(back.fromBytes(b));
    EXPECT_EQ(back, id);
    // A block one byte short is refused, and the struct keeps what it had decoded before.
    EXPECT_FALSE(back.fromBytes(b.left(127)));
    EXPECT_EQ(back, id);
}

TEST(DeviceRecords, FirstGenerationSetupAndIdentification)
{
    QByteArray wire = countingBytes(50);
    LeWriter w(wire);
    // The four hex digits all differ, so taking the model code from another digit would not give
    // 3.
    w.setU16(0, 0x3ABC);   // model code 3
    w.setU8(4, 250);       // loader
    w.setU8(5, 31);        // station
    w.setU8(18, 255);
    w.setU8(19, 6);
    w.setU16(22, 0x0102);
    w.setU16(24, 9876);
    w.setU8(29, 0);
    w.setU16(46, 0);

    SetupBaseGI setup;
    ASSERT_TRUE(setup.fromBytes(wire));
    EXPECT_EQ(setup.toBytes(), wire);
    EXPECT_EQ(setup.modelCode(), 3);
    // Element 6 is wire byte 45, the last one before the checksum word at 46.
    EXPECT_EQ(setup.areaB[6], uint8_t(wire[45]));
    EXPECT_EQ(setup.setupWord48, LeReader(wire).u16At(48));
    EXPECT_FALSE(setup.fromBytes(wire.left(49)));

    // Checksum word 0: the base carries none and passes; otherwise it must match.
    EXPECT_TRUE(CheckGISetupChecksum(wire));
    w.setU16(46, 0x1234);
    EXPECT_FALSE(CheckGISetupChecksum(wire));
    // Here the checksum follows the bytes it covers: the sum runs over 0..45, and the word at 48
    // lies outside it.
    w.setU16(46, SetupBaseChecksum(wire, 0, 46));
    EXPECT_TRUE(CheckGISetupChecksum(wire));
    EXPECT_FALSE(CheckGISetupChecksum(wire.left(49)));

    // Id block: version 2.15, RAM code 3, NV-RAM code 9 (unknown), id byte 0xFD, clock 0xFE.
    const QByteArray id("\x00\x02\x0F\x03\x09\xFD\xFE", 7);
    PlcIdentStruct ident;
    ident.generation = 1;
    // The version bytes 2 and 15 become 2 * 1000 + 15 = 2015, and the unknown NV-RAM code gives
    // size 0. The id code 5 equals the low three bits of FDh, the clock state 2 the low two bits
    // of FEh. Firmware type and variant come from the setup, bytes 4 and 22.
    FillIdentGI(setup, id, ident);
    EXPECT_EQ(ident.generation, 1);
    EXPECT_EQ(ident.setupVersion, 0);
    EXPECT_EQ(ident.serialNumber, 9876);
    EXPECT_EQ(ident.modelCode, 3);
    EXPECT_EQ(ident.ramSize, 32768);
    EXPECT_EQ(ident.nvramSize, 0);
    EXPECT_EQ(ident.flashSize, 131072);
    EXPECT_EQ(ident.clockState, 2);
    EXPECT_EQ(ident.idCode, 5);
    EXPECT_EQ(ident.variant, 0x0102);
    EXPECT_EQ(ident.firmwareType, 250);
    EXPECT_EQ(ident.firmwareVersion, 2015);
    EXPECT_EQ(ident.modelIndex, 0);
    EXPECT_EQ(ident.station, 31);
    EXPECT_EQ(ident.clusterMask, 255);
    EXPECT_EQ(ident.clusterId, 6);
    EXPECT_EQ(ident.ports[0], PortSummary{});
    EXPECT_EQ(ident.flashPageSize, 0);
}
