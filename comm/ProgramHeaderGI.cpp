/*
 * Serializes the first-generation program header and information record field by field, and
 * converts the header between its memory form and its wire block. Each read and its write must
 * name the same fields in the same order, because bytes made by one are parsed by the other and
 * kWireMap addresses them by offset. EncodeWire takes the record bytes, moves spans of them to
 * their wire places and adds the checksum. DecodeWire moves the spans back and then parses the
 * rebuilt record.
 */
#include "comm/ProgramHeaderGI.h"

#include "comm/DeviceRecords.h"
#include "support/ByteBuffer.h"
#include "support/FixedRecord.h"

#include <algorithm>

namespace {

// Six bytes per entry, with the count between the two addresses; writeEntry keeps the same order.
void readEntry(LeReader &in, HeaderTableEntryGI &e)
{
    e.b = in.u16();
    e.count = in.u16();
    e.a = in.u16();
}

void writeEntry(LeWriter &out, const HeaderTableEntryGI &e)
{
    out.u16(e.b).u16(e.count).u16(e.a);
}

template <std::size_t N>
void readBytes(LeReader &in, std::array<uint8_t, N> &a)
{
    in.read(a.data(), qsizetype(N));
}

template <std::size_t N>
void writeBytes(LeWriter &out, const std::array<uint8_t, N> &a)
{
    out.bytes(a.data(), qsizetype(N));
}

template <std::size_t N>
void readWords(LeReader &in, std::array<uint16_t, N> &a)
{
    for (uint16_t &w : a)
        w = in.u16();
}

template <std::size_t N>
void writeWords(LeWriter &out, const std::array<uint16_t, N> &a)
{
    for (uint16_t w : a)
        out.u16(w);
}

// The wire mapping: wire offset, length, record offset (-1: zero on the wire).
struct WireSpan
{
    int wire;
    int length;
    int record;
};

// The spans cover the wire block without gaps except bytes 1 and 2, the checksum. Record bytes
// without a span, such as 17, 117 and 177, are not sent. The second spare zone, record bytes 140
// to 143, has none either, so EncodeWire drops it. As an example, {18, 96, 20} places the module
// map, record bytes 20 to 115, at wire bytes 18 to 113. A field added or resized in the record
// shifts the offsets after it and needs new entries here.
constexpr WireSpan kWireMap[] = {
    {0, 1, 0},      {3, 8, 4},      {11, 5, 12},    {16, 2, 18},    {18, 96, 20},   {114, 1, 116},
    {115, 10, 118}, {125, 4, 128},  {129, 4, 132},  {133, 4, -1},   {137, 4, 136},  {141, 12, 144},
    {153, 6, 156},  {159, 10, 162}, {169, 5, 172},  {174, 2, 178},  {176, 20, 180}, {196, 4, 200},
    {200, 6, 204},  {206, 96, 210}, {302, 24, 306}, {326, 36, 330}, {362, 126, 366},
};

} // namespace

// Reads without padding, so the field sizes alone fix the offsets: 1 + 1 + 2 + 8 + 5 + 1 + 2 bytes
// come before moduleMap, which gives OffModuleMap = 20. The tables at the end must stay in this
// order for the other Off constants to hold.
void ProgramHeaderGI::read(LeReader &in)
{
    format = in.u8();
    reserved1 = in.u8();
    reserved2 = in.u16();
    readFixedField(in, name);
    day = in.u8();
    month = in.u8();
    year = in.u8();
    firmwareMajor = in.u8();
    firmwareMinor = in.u8();
    reserved17 = in.u8();
    reserved18 = in.u16();
    readBytes(in, moduleMap);
    readBytes(in, reserved116);
    readWords(in, nvCounts);
    flags = in.u16();
    reserved126 = in.u16();
    codeStart = in.u16();
    startupSize = in.u16();
    scanStart = in.u16();
    scanSize = in.u16();
    readWords(in, spareZones);
    readWords(in, flashLayout);
    checksum = in.u16();
    firstAfterHeader = in.u16();
    summedLength = in.u16();
    readWords(in, messageLists);
    screenTable = in.u16();
    defaultScreen = in.u16();
    readBytes(in, terminalCounts);
    recordWidth = in.u8();
    reserved177 = in.u8();
    keyTable = in.u16();
    // Each password takes 10 bytes: a signed number, six range bytes and two reserved ones.
    for (HeaderPasswordGI &p : passwords) {
        p.value = in.i16();
        readBytes(in, p.ranges);
        readBytes(in, p.reserved);
    }
    settingA = in.u8();
    settingB = in.u8();
    terminalWord = in.i16();
    readBytes(in, reserved204);
    for (HeaderTableEntryGI &e : blockClass)
        readEntry(in, e);
    for (HeaderTableEntryGI &e : ioImage)
        readEntry(in, e);
    for (HeaderGroupRowGI &g : groups) {
        g.start = in.u16();
        g.count = in.u16();
        g.used = in.u16();
    }
    for (HeaderTableEntryGI &e : functionBlock)
        readEntry(in, e);
}

// Mirrors read; a field moved in one and not in the other would shift whatever lies between the
// two places.
void ProgramHeaderGI::write(LeWriter &out) const
{
    out.u8(format).u8(reserved1).u16(reserved2);
    writeFixedField(out, name);
    out.u8(day).u8(month).u8(year).u8(firmwareMajor).u8(firmwareMinor).u8(reserved17).u16(reserved18);
    writeBytes(out, moduleMap);
    writeBytes(out, reserved116);
    writeWords(out, nvCounts);
    out.u16(flags).u16(reserved126).u16(codeStart).u16(startupSize).u16(scanStart).u16(scanSize);
    writeWords(out, spareZones);
    writeWords(out, flashLayout);
    out.u16(checksum).u16(firstAfterHeader).u16(summedLength);
    writeWords(out, messageLists);
    out.u16(screenTable).u16(defaultScreen);
    writeBytes(out, terminalCounts);
    out.u8(recordWidth).u8(reserved177).u16(keyTable);
    for (const HeaderPasswordGI &p : passwords) {
        out.i16(p.value);
        writeBytes(out, p.ranges);
        writeBytes(out, p.reserved);
    }
    out.u8(settingA).u8(settingB).i16(terminalWord);
    writeBytes(out, reserved204);
    for (const HeaderTableEntryGI &e : blockClass)
        writeEntry(out, e);
    for (const HeaderTableEntryGI &e : ioImage)
        writeEntry(out, e);
    for (const HeaderGroupRowGI &g : groups)
        out.u16(g.start).u16(g.count).u16(g.used);
    for (const HeaderTableEntryGI &e : functionBlock)
        writeEntry(out, e);
}

bool ProgramHeaderGI::fromBytes(const QByteArray &bytes)
{
    return readRecordBytes(*this, bytes);
}

QByteArray ProgramHeaderGI::toBytes() const
{
    return writeRecordBytes(*this);
}

// The wire block starts zero-filled, so the span with record -1 and the checksum bytes are zero
// while the sum is taken.
QByteArray ProgramHeaderGI::EncodeWire() const
{
    const QByteArray record = toBytes();
    QByteArray wire(WireSize, '\0');
    for (const WireSpan &s : kWireMap) {
        if (s.record >= 0)
            std::copy_n(record.constData() + s.record, s.length, wire.data() + s.wire);
    }
    // Bytes 1 and 2 are still zero here: the sum covers the rest of the header.
    const uint16_t check = SetupBaseChecksum(wire, 0, wire.size());
    // Stored low byte first: a check of 1234h gives 34h in byte 1 and 12h in byte 2.
    wire[1] = char(check & 0xFF);
    wire[2] = char(check >> 8);
    return wire;
}

ProgramHeaderGI ProgramHeaderGI::DecodeWire(const QByteArray &wireIn)
{
    // A longer input is cut to the wire size and a shorter one padded, so the copies below stay
    // inside the buffer.
    QByteArray wire = wireIn.left(WireSize);
    wire.append(QByteArray(WireSize - wire.size(), '\0'));
    QByteArray record(Size, '\0');
    for (const WireSpan &s : kWireMap) {
        if (s.record >= 0)
            std::copy_n(wire.constData() + s.wire, s.length, record.data() + s.record);
    }
    // Record bytes 2 and 3 are reserved2; the checksum is kept there as received and is not
    // compared here.
    std::copy_n(wire.constData() + 1, 2, record.data() + 2);
    // These four wire bytes serve twice: the span {141, 12, 144} has already copied them to the
    // start of flashLayout.
    std::copy_n(wire.constData() + 141, 4, record.data() + 140);
    ProgramHeaderGI header;
    // The record is built with exactly Size bytes, so the size condition of fromBytes is met and
    // its result is not looked at.
    header.fromBytes(record);
    return header;
}

// The four words take bytes 0 to 7, which puts the firmware version at 8, codeStart at 10 and
// setupBase at 22. ProgramLoadJob reads those offsets straight from the bytes, so a change of
// order here must be carried over there.
void ProgramInfoGI::read(LeReader &in)
{
    readWords(in, words);
    firmwareMajor = in.u8();
    firmwareMinor = in.u8();
    codeStart = in.u16();
    codeSize = in.u16();
    ramStart = in.u16();
    ramSize = in.u16();
    nvStart = in.u16();
    nvSize = in.u16();
    readFixedField(in, setupBase);
}

void ProgramInfoGI::write(LeWriter &out) const
{
    writeWords(out, words);
    out.u8(firmwareMajor).u8(firmwareMinor).u16(codeStart).u16(codeSize).u16(ramStart).u16(ramSize)
        .u16(nvStart).u16(nvSize);
    writeFixedField(out, setupBase);
}

bool ProgramInfoGI::fromBytes(const QByteArray &bytes)
{
    return readRecordBytes(*this, bytes);
}

QByteArray ProgramInfoGI::toBytes() const
{
    return writeRecordBytes(*this);
}
