/*
 * Checks the encoders and decoders of the controller's base records against hand-built byte
 * strings. Each case builds a wire image or a record, converts it, and compares result code and
 * bytes, often with a round trip. Decoders answer 19101 to a reply that is too short, while
 * encoders answer -1 to a record of the wrong size and 16516 to an area count outside 0 to 24.
 * Output buffers preset to "keep" or 0xAA show that these refusals leave the caller's data as it
 * was.
 */
#include "comm/ControllerBases.h"

#include "comm/DeviceRecords.h"
#include "comm/tests/RecordTestBytes.h"
#include "support/ByteBuffer.h"
#include "tests/GTestQt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// A second-generation program base record with n area entries in use.
QByteArray programRecord(int n)
{
    // Bytes 0 and 1 stay zero because the encoder puts its checksum there. The counting bytes fill
    // 2 to 257, just short of the area count at 258.
    QByteArray r(ProgramBaseGII::RecordSize, '\0');
    r.replace(2, 256, countingBytes(256, 7));
    LeWriter w(r);
    w.setU8(ProgramBaseGII::AreaCount, uint8_t(n));
    w.setU8(ProgramBaseGII::Areas, uint8_t(n));
    // The count may exceed 24 so that refusals can be tested, but the entries written may not: 260
    // + 3 x 24 = 332 is already the end of the record.
    for (int i = 0; i < 3 * std::min(n, 24); ++i)
        w.setU8(ProgramBaseGII::Areas + 1 + i, uint8_t(0xC0 + i));
    return r;
}

} // namespace

TEST(ControllerBases, ChecksumAndDirectory)
{
    // The checksum is the complement of the 16-bit byte sum: 1 + 2 + 3 = 6, and 0xFFFF - 6 =
    // 0xFFF9. The last two arguments are start and length.
    EXPECT_EQ(BaseChecksum(QByteArray("\x01\x02\x03", 3), 0, 3), 0xFFF9);

    // Byte 0 is the revision, then come little-endian words: the bytes 10 20 at offset 1 read as
    // 0x2010, and the next addresses follow at 3, 5 and 7.
    const QByteArray wire("\x01\x10\x20\x30\x40\x50\x60\x70\x80\x90\xA0", 11);
    QByteArray dir;
    ASSERT_EQ(DecodeBaseDirectory(wire + "tail", dir), 0);
    EXPECT_EQ(dir, wire);
    uint16_t a = 0;
    EXPECT_EQ(StatusBaseAddress(dir, a), 0);
    EXPECT_EQ(a, 0x2010);
    CommandAreaAddress(dir, a);
    EXPECT_EQ(a, 0x4030);
    SpecBaseAddress(dir, a);
    EXPECT_EQ(a, 0x6050);
    ProgramBaseAddress(dir, a);
    EXPECT_EQ(a, 0x8070);

    QByteArray v2 = wire;
    v2[0] = 2;
    dir.clear();
    // Since dir is filled even on this refusal, a caller must go by the result code and not by
    // whether dir holds data.
    EXPECT_EQ(DecodeBaseDirectory(v2, dir), 16522);
    EXPECT_EQ(dir, v2) << "the words are copied before the refusal";
}

TEST(ControllerBases, FixedRecordsCopyTheirBytesAndRefuseShortReplies)
{
    const struct {
        const char *name;
        std::function<int(const QByteArray &, QByteArray &)> decode;
        qsizetype size;
    } cases[] = {
        {"directory", DecodeBaseDirectory, 11},
        {"status", DecodeStatusGII, 16},
        {"command", DecodeCommandBlock, 10},
        {"memory map", CopyMemoryMapGII, 128},
        {"I/O map", DecodeIoMapGII, 26},
    };
    // Every decoder here must ignore bytes after its record and refuse a reply one byte short. The
    // directory decoder also checks its first byte, so countingBytes has to start with a revision
    // it accepts.
    for (const auto &c : cases) {
        const QByteArray wire = countingBytes(c.size);
        QByteArray record;
        EXPECT_EQ(c.decode(wire + "xyz", record), 0) << c.name;
        EXPECT_EQ(record, wire) << c.name;
        record = "keep";
        EXPECT_EQ(c.decode(wire.left(c.size - 1), record), 19101) << c.name;
        EXPECT_EQ(record, QByteArray("keep")) << c.name;
    }

    QByteArray wire;
    ASSERT_EQ(EncodeCommandBlock(QByteArray("\x05\x00\x01\x02\x03\x04\x05\x06\x07\x08", 10), wire), 0);
    EXPECT_EQ(wire, QByteArray("\x05\x00\x01\x02\x03\x04\x05\x06\x07\x08", 10));
    EXPECT_EQ(EncodeCommandBlock(QByteArray(9, '\0'), wire), -1);
}

TEST(ControllerBases, AreaTableNeverGoesPast24Entries)
{
    QByteArray record;
    // A wire of 30 entries: only 24 are kept.
    ASSERT_EQ(DecodeAreaTable(countingBytes(1 + 3 * 30), record), 0);
    EXPECT_EQ(record, countingBytes(73));
    // Two entries: the rest of the record is zero.
    ASSERT_EQ(DecodeAreaTable(countingBytes(7), record), 0);
    // The wire's length decides how many entries are kept, not its first byte, which is the same
    // in both calls: 7 bytes are 1 + 3 x 2, and 66 zeros fill the record up to 73.
    EXPECT_EQ(record, countingBytes(7) + QByteArray(66, '\0'));
    EXPECT_EQ(DecodeAreaTable(QByteArray(), record), 19101);

    QByteArray wire("keep");
    EXPECT_EQ(EncodeAreaTable(countingBytes(73), wire, 25), 16516);
    EXPECT_EQ(EncodeAreaTable(countingBytes(73), wire, -1), 16516);
    // The record must be a full 73 bytes even when only two entries are to be sent.
    EXPECT_EQ(EncodeAreaTable(countingBytes(72), wire, 2), -1);
    EXPECT_EQ(wire, QByteArray("keep"));
    ASSERT_EQ(EncodeAreaTable(countingBytes(73), wire, 2), 0);
    EXPECT_EQ(wire, countingBytes(7));
    ASSERT_EQ(EncodeAreaTable(countingBytes(73), wire, 24), 0);
    EXPECT_EQ(wire, countingBytes(73));
}

TEST(ControllerBases, SpecificationBase)
{
    // The area table starts at 39 and takes 1 + 3 x 2 = 7 bytes for two areas. The count has to be
    // set by hand, as the counting bytes would leave another value there.
    QByteArray wire = countingBytes(39 + 7);
    wire[SpecBaseGII::AreaCount] = 2;
    QByteArray record;
    ASSERT_EQ(DecodeSpecBaseGII(wire, record), 0);
    ASSERT_EQ(record.size(), 112);
    EXPECT_EQ(record.left(46), wire);
    EXPECT_EQ(record.mid(46), QByteArray(66, '\0'));
    EXPECT_EQ(LeReader(record).u16At(SpecBaseGII::MemoryMap), LeReader(wire).u16At(34));

    const QByteArray sentinel(112, '\xAA');
    record = sentinel;
    EXPECT_EQ(DecodeSpecBaseGII(wire.left(45), record), 19101) << "the table is cut short";
    EXPECT_EQ(DecodeSpecBaseGII(wire.left(38), record), 19101);
    // All 25 entries are present, so the refusal comes from the limit of 24 and not from a short
    // reply.
    QByteArray over = countingBytes(39 + 1 + 3 * 25);
    over[SpecBaseGII::AreaCount] = 25;
    EXPECT_EQ(DecodeSpecBaseGII(over, record), 16516);
    EXPECT_EQ(record, sentinel);
}

TEST(ControllerBases, ProgramBaseEncodesItsChecksumAndRoundTrips)
{
    QByteArray wire;
    ASSERT_EQ(EncodeProgramBaseGII(programRecord(0), wire), 0);
    ASSERT_EQ(wire.size(), 260);
    EXPECT_EQ(ProgramBaseSizeGII(0), 260);
    // The checksum leaves out its own two bytes: 260 - 2 = 258. Each area adds three bytes, so
    // three areas give 258 + 9.
    EXPECT_EQ(LeReader(wire).u16At(0), BaseChecksum(wire, 2, 258));
    EXPECT_EQ(wire.mid(2, 257), programRecord(0).mid(2, 257));

    const QByteArray record = programRecord(3);
    ASSERT_EQ(EncodeProgramBaseGII(record, wire), 0);
    ASSERT_EQ(wire.size(), ProgramBaseSizeGII(3));
    EXPECT_EQ(LeReader(wire).u16At(0), BaseChecksum(wire, 2, 3 * 3 + 258));
    EXPECT_EQ(uint8_t(wire[259]), 3);
    EXPECT_EQ(uint8_t(wire[260]), 0xC0);
    EXPECT_EQ(uint8_t(wire[268]), 0xC8);

    QByteArray back;
    ASSERT_EQ(DecodeProgramBaseGII(wire + "tail", back), 0);
    // The decoded record keeps the checksum from the wire, the one difference from the record that
    // was encoded.
    QByteArray expected = record;
    LeWriter(expected).setU16(0, LeReader(wire).u16At(0));
    EXPECT_EQ(back, expected);

    // The checksum is not tested on the way in.
    wire[10] = char(wire[10] + 1);
    // A caller that needs an intact program base has to compare the checksum itself, unlike with
    // DecodeFifoBase, which reports a mismatch.
    EXPECT_EQ(DecodeProgramBaseGII(wire, back), 0);
}

TEST(ControllerBases, ProgramBaseRefusesAreaCountsAbove24)
{
    QByteArray wire("keep");
    EXPECT_EQ(EncodeProgramBaseGII(programRecord(25), wire), 16516);
    EXPECT_EQ(EncodeProgramBaseGII(QByteArray(331, '\0'), wire), -1);
    EXPECT_EQ(wire, QByteArray("keep"));

    const QByteArray sentinel(332, '\xAA');
    QByteArray record = sentinel;
    QByteArray over(259 + 1 + 3 * 25, '\0');
    over[258] = 25;
    EXPECT_EQ(DecodeProgramBaseGII(over, record), 16516);
    // Two areas need 260 + 6 = 266 bytes and this wire has 262. The 258-byte wire below ends just
    // before the count itself.
    QByteArray shortWire(259 + 3, '\0');
    shortWire[258] = 2;
    EXPECT_EQ(DecodeProgramBaseGII(shortWire, record), 19101);
    EXPECT_EQ(DecodeProgramBaseGII(QByteArray(258, '\0'), record), 19101);
    EXPECT_EQ(record, sentinel);
}

TEST(ControllerBases, FifoBaseEncodesSizesAndNamesByTheConfiguredFlag)
{
    using namespace FifoBase;
    QByteArray record(RecordSize, '\0');
    LeWriter w(record);
    w.setU8(Revision, 3);
    w.setU8(InUse, 2);
    w.setU8(Configured, 1);
    for (int f = 0; f < Fifos; ++f) {
        w.setU16(pageCount(f), uint16_t(10 + f));
        // FIFO 3 gets 255, the value that marks a FIFO as not configured, while the others keep
        // real indexes.
        w.setU8(nameIndex(f), uint8_t(f == 3 ? 255 : f));
        w.setU8(fieldsInUse(f), 2);
    }
    // FIFO 0: basic 1 / derived 5 x 3 = 150 bytes; basic 2 / derived 2 x 4 = 32 bytes.
    w.setU8(field(0, 0), 1);
    w.setU8(field(0, 0) + 1, 5);
    w.setU16(field(0, 0) + 2, 3);
    w.setU8(field(0, 1), 2);
    w.setU8(field(0, 1) + 1, 2);
    w.setU16(field(0, 1) + 2, 4);
    // FIFO 1: basic 7 (factor 1) / derived 4 x 9 = 9; derived 3 (size 0) x 100 = 0.
    w.setU8(field(1, 0), 7);
    w.setU8(field(1, 0) + 1, 4);
    w.setU16(field(1, 0) + 2, 9);
    w.setU8(field(1, 1) + 1, 3);
    w.setU16(field(1, 1) + 2, 100);

    QByteArray wire;
    ASSERT_EQ(EncodeFifoBase(record, wire), 0);
    ASSERT_EQ(wire.size(), 108);
    const LeReader r(wire);
    EXPECT_EQ(r.u8At(2), 3);
    EXPECT_EQ(r.u8At(3), 2);
    // Page counts are doubled on the wire: 10 becomes 20 for FIFO 0, and 13 becomes 26 for FIFO 3.
    EXPECT_EQ(r.u16At(4), 20);
    EXPECT_EQ(r.u16At(10), 26);
    EXPECT_EQ(r.u8At(12), 0);
    EXPECT_EQ(r.u8At(13), 2);
    // The encoder works out the data size from the fields: 150 + 32 = 182. Each FIFO takes 24
    // bytes from offset 12, so FIFO 1 starts at 36 and FIFO 3 at 84.
    EXPECT_EQ(r.u16At(14), 182);
    EXPECT_EQ(r.u16At(36 + 2), 9);
    EXPECT_EQ(r.u8At(36), 1);
    EXPECT_EQ(r.u8At(84), 255);
    EXPECT_EQ(r.u8At(16), 1);
    EXPECT_EQ(r.u8At(17), 5);
    EXPECT_EQ(r.u16At(18), 3);
    EXPECT_EQ(r.u16At(0), BaseChecksum(wire, 2, 106));

    QByteArray back;
    ASSERT_EQ(DecodeFifoBase(wire, back), 0);
    // Equality also shows that decoding halves the page counts again and sets the configured flag
    // although FIFO 3 is sent as 255.
    EXPECT_EQ(back, record);

    // A clear flag sends every FIFO as not configured, whatever the names say.
    w.setU8(Configured, 0);
    ASSERT_EQ(EncodeFifoBase(record, wire), 0);
    for (int f = 0; f < Fifos; ++f)
        EXPECT_EQ(uint8_t(wire[12 + 24 * f]), 255) << f;
    ASSERT_EQ(DecodeFifoBase(wire, back), 0);
    // The wire has no byte for the flag, so the decoder has to derive it from the names.
    EXPECT_EQ(uint8_t(back[Configured]), 0);

    // A damaged base is still decoded, and reported.
    wire[50] = char(wire[50] + 1);
    back.clear();
    // Here -1 comes with a filled record, whereas 19101 below leaves the old content in place.
    EXPECT_EQ(DecodeFifoBase(wire, back), -1);
    EXPECT_EQ(back.size(), RecordSize);
    back = "keep";
    EXPECT_EQ(DecodeFifoBase(wire.left(107), back), 19101);
    EXPECT_EQ(back, QByteArray("keep"));
    EXPECT_EQ(EncodeFifoBase(record.left(112), wire), -1);
}
