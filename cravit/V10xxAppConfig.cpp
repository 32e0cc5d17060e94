/*
 * Converts the descriptor and its module records to and from a fixed-size byte image. Each field
 * has an absolute offset, used once for writing and once for reading, so a layout change must be
 * made in both directions. toBytes starts from a zeroed buffer and lets each module write its own
 * slice; fromBytes checks the size first, then reads the same slices. Bytes that belong to no
 * field are written as zero and ignored on reading.
 */
#include "cravit/V10xxAppConfig.h"

#include "support/ByteBuffer.h"

#include <cstring>

namespace {

// A zero-terminated Windows-1252 text in a field of `size` bytes at `at`.
void putText(QByteArray &out, qsizetype at, const QString &text, qsizetype size)
{
    QByteArray field;
    LeWriter(field).cp1252(text, size);
    // The field must be exactly `size` bytes long here: another length would shift everything
    // behind it and break the absolute offsets.
    out.replace(at, size, field);
}

QString getText(const QByteArray &in, qsizetype at, qsizetype size)
{
    LeReader r(in, at);
    return r.cp1252Z(size);
}

} // namespace

void V10xxModuleRecord::clearModule()
{
    *this = V10xxModuleRecord();
    // Set after the assignment above, which would otherwise put the kind back to 0.
    kind = 5000;
    entryWords.fill(-1);
}

void V10xxModuleRecord::write(QByteArray &out, qsizetype at) const
{
    LeWriter w(out);
    w.setI32(at + 0, code);
    w.setI32(at + 4, kind);
    w.setI32(at + 12, position);
    putText(out, at + 16, name, NameSize);
    w.setI32(at + 80, channelCount);
    w.setI32(at + 84, slotByte);
    for (int i = 0; i < MaxChannels; ++i) {
        // Channel 1 of a record at 500 starts at 500 + 88 + 36 = 624, its text at 628.
        const qsizetype c = at + 88 + i * ChannelSize;
        w.setI32(c, channels[size_t(i)].kind);
        putText(out, c + 4, channels[size_t(i)].text, ChannelTextSize);
    }
    // Only the first four bytes of each entry are written; the other 28 keep what the buffer held,
    // zero when called from toBytes.
    for (int i = 0; i < EntryCount; ++i)
        w.setI32(at + EntriesOffset + i * EntrySize, entryWords[size_t(i)]);
}

void V10xxModuleRecord::read(const QByteArray &in, qsizetype at)
{
    const LeReader r(in);
    code = r.i32At(at);
    kind = r.i32At(at + 4);
    position = r.i32At(at + 12);
    name = getText(in, at + 16, NameSize);
    channelCount = r.i32At(at + 80);
    slotByte = r.i32At(at + 84);
    for (int i = 0; i < MaxChannels; ++i) {
        const qsizetype c = at + 88 + i * ChannelSize;
        channels[size_t(i)].kind = r.i32At(c);
        channels[size_t(i)].text = getText(in, c + 4, ChannelTextSize);
    }
    for (int i = 0; i < EntryCount; ++i)
        entryWords[size_t(i)] = r.i32At(at + EntriesOffset + i * EntrySize);
}

QByteArray V10xx_AppConfigStruct::toBytes() const
{
    QByteArray out(Size, '\0');
    putText(out, 2, name, NameSize);
    putText(out, 34, description, DescriptionSize);
    putText(out, 290, responsible, ResponsibleSize);
    putText(out, 354, company, CompanySize);
    LeWriter w(out);
    w.setI16(418, version);
    w.setI16(420, revision);
    w.setF64(424, firstDate);
    w.setF64(432, saveDate);
    w.setF64(440, thirdDate);
    w.setI32(448, createdWith);
    w.setI32(452, savedWith);
    w.setI32(456, nodeAddress);
    for (int i = 0; i < AllocationWords; ++i)
        w.setU16(460 + 2 * i, allocation[size_t(i)]);
    w.setI32(488, model);
    // The count does not limit the loop below: all 24 records are written, used or not, which
    // keeps the image size fixed.
    w.setI32(496, moduleCount);
    // Module 1 starts at 500 + 1840 = 2340; the last one ends at 44660, where the timer bits
    // follow.
    for (int i = 0; i < MaxModules; ++i)
        modules[size_t(i)].write(out, 500 + qsizetype(i) * V10xxModuleRecord::Size);
    w.setI32(44660, timerBits);
    w.setI32(44664, analogBits);
    return out;
}

bool V10xx_AppConfigStruct::fromBytes(const QByteArray &in)
{
    // Checked before any field is assigned, so a refused image leaves the descriptor unchanged.
    if (in.size() != Size)
        return false;
    const LeReader r(in);
    name = getText(in, 2, NameSize);
    description = getText(in, 34, DescriptionSize);
    responsible = getText(in, 290, ResponsibleSize);
    company = getText(in, 354, CompanySize);
    version = r.i16At(418);
    revision = r.i16At(420);
    auto f64At = [&](qsizetype at) {
        // The low word comes first: 1.0 is stored as 0 and then 0x3FF00000, joined to
        // 0x3FF0000000000000. The copy below takes over the bits without converting the number.
        const uint64_t v = uint64_t(r.u32At(at)) | (uint64_t(r.u32At(at + 4)) << 32);
        double d;
        std::memcpy(&d, &v, 8);
        return d;
    };
    firstDate = f64At(424);
    saveDate = f64At(432);
    thirdDate = f64At(440);
    createdWith = r.i32At(448);
    savedWith = r.i32At(452);
    nodeAddress = r.i32At(456);
    for (int i = 0; i < AllocationWords; ++i)
        allocation[size_t(i)] = r.u16At(460 + 2 * i);
    model = r.i32At(488);
    moduleCount = r.i32At(496);
    for (int i = 0; i < MaxModules; ++i)
        modules[size_t(i)].read(in, 500 + qsizetype(i) * V10xxModuleRecord::Size);
    timerBits = r.i32At(44660);
    analogBits = r.i32At(44664);
    return true;
}
