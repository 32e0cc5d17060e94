/*
 * Converts controller bases between device bytes and fixed-size records. Plain bases go through
 * copyRecord, which cuts off any tail; the two that end in an area table share
 * decodeWithAreaTable, which pads the table to its full record size. The FIFO base is rebuilt
 * field by field, since its wire and record offsets differ. The functions keep no state, and
 * assign their output after the size and count checks, so an input that fails one leaves the
 * caller's buffer as it was.
 */
#include "comm/ControllerBases.h"

#include "comm/DeviceRecords.h"
#include "comm/ScpStatus.h"
#include "support/ByteBuffer.h"

#include <algorithm>
#include <cstring>

namespace {

// A record of `size` bytes that repeats the first `size` bytes of the wire.
int copyRecord(const QByteArray &wire, QByteArray &record, qsizetype size)
{
    if (wire.size() < size)
        return ScpStatus::ReplyInconsistent;
    record = wire.left(size);
    return 0;
}

int directoryWord(const QByteArray &directory, qsizetype at, uint16_t &address)
{
    // The length is not tested here: the caller must pass a directory that DecodeBaseDirectory has
    // filled, so that all 11 bytes are present.
    address = LeReader(directory).u16At(at);
    return 0;
}

// Element size of a FIFO field by derived type, and its factor by basic type.
int fifoElementSize(uint8_t derived)
{
    switch (derived) {
    case 1: case 4: return 1;
    case 2: return 2;
    case 5: return 25;
    // An unknown derived type counts as 0 bytes, so its field adds nothing to the FIFO's record
    // size.
    default: return 0;
    }
}

int fifoTypeFactor(uint8_t basic)
{
    switch (basic) {
    case 1: return 2;
    case 2: return 4;
    default: return 1;
    }
}

// A base whose fixed part ends with the area count n at `countAt`, followed by the area
// table of n entries.
int decodeWithAreaTable(const QByteArray &wire, QByteArray &record, qsizetype countAt)
{
    // The count byte itself must be present, hence <=: with the count at 38, a wire of 38 bytes is
    // still too short.
    if (wire.size() <= countAt)
        return ScpStatus::ReplyInconsistent;
    const int n = uint8_t(wire.at(countAt));
    if (n > AreaTable::MaxEntries)
        return ScpStatus::InvalidSpecBase;
    const qsizetype areasAt = countAt + 1;
    // The table starts with a count byte of its own. With countAt 38 and n = 2 the wire needs 39 +
    // 7 = 46 bytes.
    if (wire.size() < areasAt + AreaTable::wireSize(n))
        return ScpStatus::ReplyInconsistent;
    QByteArray areas;
    // The result can be ignored because the slice holds at least the table's count byte. The table
    // comes back as 73 bytes whatever n is, which gives the fixed records of 39 + 73 = 112 and 259
    // + 73 = 332 bytes.
    DecodeAreaTable(wire.mid(areasAt, AreaTable::wireSize(n)), areas);
    record = wire.left(areasAt) + areas;
    return 0;
}

// FIFO descriptors on the wire.
constexpr qsizetype fifoWirePages(int f) { return 4 + 2 * f; }
// Four page words fill bytes 4 to 11; the descriptors follow at 12, 36, 60 and 84. Each has a name
// byte, a fields-in-use byte, a size word and five 4-byte fields, so the last one ends at 108, the
// wire size.
constexpr qsizetype fifoWireDescriptor(int f) { return 12 + 24 * f; }

} // namespace

uint16_t BaseChecksum(const uint8_t *bytes, qsizetype count)
{
    return SetupBaseChecksum(bytes, count);
}

uint16_t BaseChecksum(const QByteArray &bytes, qsizetype from, qsizetype count)
{
    return SetupBaseChecksum(bytes, from, count);
}

int DecodeBaseDirectory(const QByteArray &wire, QByteArray &record)
{
    if (const int r = copyRecord(wire, record, BaseDirectory::Size))
        return r;
    return uint8_t(record.at(BaseDirectory::Version)) >= 2 ? ScpStatus::InvalidBaseVersion : 0;
}

int StatusBaseAddress(const QByteArray &directory, uint16_t &address)
{
    return directoryWord(directory, BaseDirectory::Status, address);
}

int CommandAreaAddress(const QByteArray &directory, uint16_t &address)
{
    return directoryWord(directory, BaseDirectory::Command, address);
}

int SpecBaseAddress(const QByteArray &directory, uint16_t &address)
{
    return directoryWord(directory, BaseDirectory::Spec, address);
}

int ProgramBaseAddress(const QByteArray &directory, uint16_t &address)
{
    return directoryWord(directory, BaseDirectory::Program, address);
}

int DecodeStatusGII(const QByteArray &wire, QByteArray &record)
{
    return copyRecord(wire, record, StatusBaseGIISize);
}

int EncodeCommandBlock(const QByteArray &record, QByteArray &wire)
{
    if (record.size() != CommandBlockSize)
        return -1;
    wire = record;
    return 0;
}

int DecodeCommandBlock(const QByteArray &wire, QByteArray &record)
{
    return copyRecord(wire, record, CommandBlockSize);
}

int CopyMemoryMapGII(const QByteArray &wire, QByteArray &record)
{
    return copyRecord(wire, record, MemoryMapGIISize);
}

int DecodeIoMapGII(const QByteArray &wire, QByteArray &record)
{
    return copyRecord(wire, record, IoMapGIISize);
}

int DecodeAreaTable(const QByteArray &wire, QByteArray &record)
{
    using namespace AreaTable;
    if (wire.isEmpty())
        return ScpStatus::ReplyInconsistent;
    // Only the entries the wire holds are copied, never more than the record's 24.
    const qsizetype entries = std::min<qsizetype>(MaxEntries, (wire.size() - 1) / EntrySize);
    QByteArray out(RecordSize, '\0');
    // An incomplete last entry is dropped: 9 wire bytes give (9 - 1) / 3 = 2 entries, so 7 bytes
    // are copied and the rest stays zero. The count byte is kept as received, even if it names
    // more entries than were copied.
    std::memcpy(out.data(), wire.constData(), size_t(1 + entries * EntrySize));
    record = out;
    return 0;
}

int EncodeAreaTable(const QByteArray &record, QByteArray &wire, int n)
{
    using namespace AreaTable;
    if (n < 0 || n > MaxEntries)
        return ScpStatus::InvalidSpecBase;
    if (record.size() != RecordSize)
        return -1;
    // The count byte written is the record's own; n decides just how many entries follow it, so
    // the caller has to keep the two in step.
    wire = record.left(wireSize(n));
    return 0;
}

int DecodeSpecBaseGII(const QByteArray &wire, QByteArray &record)
{
    return decodeWithAreaTable(wire, record, SpecBaseGII::AreaCount);
}

int ProgramBaseSizeGII(int n)
{
    // The fixed part of 259 bytes plus the area table's own count byte make 260; n = 2 gives 266.
    return 3 * n + 260;
}

int EncodeProgramBaseGII(const QByteArray &record, QByteArray &wire)
{
    using namespace ProgramBaseGII;
    if (record.size() != RecordSize)
        return -1;
    const int n = uint8_t(record.at(AreaCount));
    QByteArray areas;
    if (const int r = EncodeAreaTable(record.mid(Areas), areas, n))
        return r;
    // The record's old checksum is replaced by two zero bytes that hold its place until the new
    // one, taken over everything after them, is written.
    QByteArray out = QByteArray(2, '\0') + record.mid(2, Areas - 2) + areas;
    LeWriter(out).setU16(Checksum, BaseChecksum(out, 2, out.size() - 2));
    wire = out;
    return 0;
}

int DecodeProgramBaseGII(const QByteArray &wire, QByteArray &record)
{
    return decodeWithAreaTable(wire, record, ProgramBaseGII::AreaCount);
}

int EncodeFifoBase(const QByteArray &record, QByteArray &wire)
{
    using namespace FifoBase;
    if (record.size() != RecordSize)
        return -1;
    const LeReader in(record);
    QByteArray out(WireSize, '\0');
    LeWriter w(out);
    w.setU8(2, in.u8At(Revision));
    w.setU8(3, in.u8At(InUse));
    // One flag in the record speaks for all four FIFOs: when it is 0, each name goes out as 255
    // whatever the record holds.
    const bool configured = in.u8At(Configured) != 0;
    for (int f = 0; f < Fifos; ++f) {
        // The wire carries twice the record's page count: 3 goes out as 6. The product is cut to
        // 16 bits, so counts above 32767 do not survive.
        w.setU16(fifoWirePages(f), uint16_t(in.u16At(pageCount(f)) * 2));
        const qsizetype d = fifoWireDescriptor(f);
        w.setU8(d, configured ? in.u8At(nameIndex(f)) : NotConfigured);
        w.setU8(d + 1, in.u8At(fieldsInUse(f)));
        unsigned recordSize = 0;
        for (int j = 0; j < Fields; ++j) {
            const uint8_t basic = in.u8At(field(f, j));
            const uint8_t derived = in.u8At(field(f, j) + 1);
            const uint16_t quantity = in.u16At(field(f, j) + 2);
            w.setU8(d + 4 + 4 * j, basic);
            w.setU8(d + 5 + 4 * j, derived);
            w.setU16(d + 6 + 4 * j, quantity);
            // All five field slots are summed, whatever the fields-in-use byte says. A quantity of
            // 10 with derived type 2 and basic type 1 adds 10 * 2 * 2 = 40.
            recordSize += unsigned(quantity) * unsigned(fifoElementSize(derived) * fifoTypeFactor(basic));
        }
        // The device keeps the size in a word.
        w.setU16(d + 2, uint16_t(recordSize));
    }
    // Must come last, as the sum covers every byte from 2 on, the computed record sizes included.
    w.setU16(0, BaseChecksum(out, 2, WireSize - 2));
    wire = out;
    return 0;
}

int DecodeFifoBase(const QByteArray &wire, QByteArray &record)
{
    using namespace FifoBase;
    if (wire.size() < WireSize)
        return ScpStatus::ReplyInconsistent;
    const LeReader in(wire);
    QByteArray out(RecordSize, '\0');
    LeWriter w(out);
    w.setU8(Revision, in.u8At(2));
    w.setU8(InUse, in.u8At(3));
    bool configured = false;
    for (int f = 0; f < Fifos; ++f) {
        // Halving undoes the encoder's doubling; an odd count loses its remainder, so 7 becomes 3
        // and would be encoded as 6.
        w.setU16(pageCount(f), uint16_t(in.u16At(fifoWirePages(f)) / 2));
        const qsizetype d = fifoWireDescriptor(f);
        const uint8_t name = in.u8At(d);
        // The record's flag has no byte on the wire: it is derived, and one FIFO with a name other
        // than 255 is enough to set it.
        configured = configured || name != NotConfigured;
        w.setU8(nameIndex(f), name);
        w.setU8(fieldsInUse(f), in.u8At(d + 1));
        for (int j = 0; j < Fields; ++j) {
            w.setU8(field(f, j), in.u8At(d + 4 + 4 * j));
            w.setU8(field(f, j) + 1, in.u8At(d + 5 + 4 * j));
            w.setU16(field(f, j) + 2, in.u16At(d + 6 + 4 * j));
        }
    }
    w.setU8(Configured, configured ? 1 : 0);
    record = out;
    // The sum is taken over the wire, not the record, whose layout differs, and stops at byte 107
    // so that a tail cannot change it.
    return in.u16At(0) == BaseChecksum(wire, 2, WireSize - 2) ? 0 : -1;
}
