/*
 * Moves the MMI configuration, with its entries, fields, function keys and password records,
 * between memory and its stored byte form. Reading goes through one template per record type, the
 * larger ones calling the smaller, while the write methods spell out the same field order by hand.
 * A change to a record's layout therefore has to be made in its template, its write method and,
 * for the outer record, reset.
 */
#include "korvel/project/MmiConfigStruct.h"

#include "support/ByteBuffer.h"
#include "support/FixedRecord.h"

#include <algorithm>

// The fields of each record in stored order, for LeReader and LeSpanReader alike.
namespace {

template <class In>
void readField(MmiFieldRecord &f, In &in)
{
    // Four single bytes, an int32 and two 16-bit values make 12 bytes per field.
    f.column = in.u8();
    f.line = in.u8();
    f.length = in.u8();
    f.reserved = in.u8();
    f.dataType = in.i32();
    f.operand = in.i16();
    f.flags = in.u16();
}

template <class In>
void readEntry(MmiEntryRecord &e, In &in)
{
    e.reservedWord = in.i32();
    e.list = in.i32();
    e.fieldCount = in.i32();
    // All field slots are stored, whatever fieldCount says, so that the lines behind them keep a
    // fixed place.
    for (MmiFieldRecord &f : e.fields)
        readField(f, in);
    for (auto &l : e.lines)
        readFixedField(in, l);
    readFixedField(in, e.reserved);
}

template <class In>
void readKey(MmiFunctionKey &k, In &in)
{
    // Eight bytes per key: an int32 and two int16.
    k.function = in.i32();
    k.reserved = in.i16();
    k.operand = in.i16();
}

template <class In>
void readPassword(MmiPasswordRecord &p, In &in)
{
    readFixedField(in, p.password);
    for (int32_t &r : p.ranges)
        r = in.i32();
    readFixedField(in, p.reserved);
}

template <class In>
void readMmi(MmiConfigStruct &m, In &in)
{
    m.modelId = in.i32();
    m.modelType = in.i32();
    readFixedField(in, m.modelName);
    m.modified = in.u8();
    m.statusByte = in.u8();
    readFixedField(in, m.padding);
    m.displayLines = in.i32();
    m.displayColumns = in.i32();
    m.keyCount = in.i32();
    m.functionKeyCount = in.i32();
    // Both key arrays are read in full; keyCount and functionKeyCount are plain values here and
    // bound nothing.
    for (int32_t &k : m.keys)
        k = in.i32();
    for (MmiFunctionKey &k : m.functionKeys)
        readKey(k, in);
    m.screenCount = in.i32();
    m.tagCount = in.i32();
    m.presentationMode = in.i32();
    m.rotationSeconds = in.i32();
    m.refreshIndex = in.i32();
    m.messageFormat = in.i32();
    m.identifierFormat = in.i32();
    readFixedField(in, m.reserved504);
    for (MmiEntryRecord &e : m.entries)
        readEntry(e, in);
    // The two levels share one record type, so exchanging these lines would still compile and fill
    // the same size, but swap the passwords.
    readPassword(m.supervisor, in);
    readPassword(m.operatorLevel, in);
    m.flags = in.u32();
    readFixedField(in, m.reserved);
}

} // namespace

void MmiFieldRecord::read(LeReader &in)
{
    // The lambda is generic because the template behind it must accept whichever reader type the
    // helper passes in.
    readRecordFields(in, Size, [this](auto &r) { readField(*this, r); });
}

void MmiFieldRecord::write(LeWriter &out) const
{
    out.u8(column).u8(line).u8(length).u8(reserved).i32(dataType).i16(operand).u16(flags);
}

// The stored count is kept as read, so it can be out of range. Loops over the fields can use this
// value instead: -3 gives 0, and anything above MaxFields gives MaxFields.
int MmiEntryRecord::usedFields() const { return std::clamp<int32_t>(fieldCount, 0, MaxFields); }

QString MmiEntryRecord::lineText(int line) const
{
    // A line number outside the record gives an empty string instead of indexing past the array.
    if (line < 0 || line >= Lines)
        return {};
    return fixedFieldText(lines[size_t(line)]);
}

void MmiEntryRecord::read(LeReader &in)
{
    readRecordFields(in, Size, [this](auto &r) { readEntry(*this, r); });
}

void MmiEntryRecord::write(LeWriter &out) const
{
    // Writes the count as it was read, not the limited one, so that reading and writing again
    // keeps the stored value.
    out.i32(reservedWord).i32(list).i32(fieldCount);
    for (const MmiFieldRecord &f : fields)
        f.write(out);
    for (const auto &l : lines)
        writeFixedField(out, l);
    writeFixedField(out, reserved);
}

void MmiFunctionKey::read(LeReader &in)
{
    readRecordFields(in, Size, [this](auto &r) { readKey(*this, r); });
}

void MmiFunctionKey::write(LeWriter &out) const
{
    out.i32(function).i16(reserved).i16(operand);
}

void MmiPasswordRecord::read(LeReader &in)
{
    readRecordFields(in, Size, [this](auto &r) { readPassword(*this, r); });
}

void MmiPasswordRecord::write(LeWriter &out) const
{
    writeFixedField(out, password);
    for (int32_t r : ranges)
        out.i32(r);
    writeFixedField(out, reserved);
}

// Sets the record back to zeros and default entries in place. A field added to the record must be
// added here too, or it keeps its old value.
void MmiConfigStruct::reset()
{
    // Field by field: a whole temporary record would be 220 KB on the stack.
    modelId = modelType = 0;
    modelName.fill('\0');
    modified = statusByte = 0;
    padding.fill('\0');
    displayLines = displayColumns = keyCount = functionKeyCount = 0;
    keys.fill(0);
    functionKeys.fill(MmiFunctionKey{});
    screenCount = tagCount = presentationMode = rotationSeconds = refreshIndex = 0;
    messageFormat = identifierFormat = 0;
    reserved504.fill('\0');
    entries.fill(MmiEntryRecord{});
    supervisor = MmiPasswordRecord{};
    operatorLevel = MmiPasswordRecord{};
    flags = 0;
    reserved.fill('\0');
}

QString MmiConfigStruct::modelNameText() const { return fixedFieldText(modelName); }
void MmiConfigStruct::setModelNameText(const QString &text) { setFixedFieldText(modelName, text); }

void MmiConfigStruct::read(LeReader &in)
{
    readRecordFields(in, Size, [this](auto &r) { readMmi(*this, r); });
}

void MmiConfigStruct::write(LeWriter &out) const
{
    // Follows the order of readMmi exactly; the bytes carry no field marks, so one value out of
    // place would shift the meaning of those behind it.
    out.i32(modelId).i32(modelType);
    writeFixedField(out, modelName);
    out.u8(modified).u8(statusByte);
    writeFixedField(out, padding);
    out.i32(displayLines).i32(displayColumns).i32(keyCount).i32(functionKeyCount);
    for (int32_t k : keys)
        out.i32(k);
    for (const MmiFunctionKey &k : functionKeys)
        k.write(out);
    out.i32(screenCount).i32(tagCount).i32(presentationMode).i32(rotationSeconds).i32(refreshIndex)
        .i32(messageFormat).i32(identifierFormat);
    writeFixedField(out, reserved504);
    for (const MmiEntryRecord &e : entries)
        e.write(out);
    supervisor.write(out);
    operatorLevel.write(out);
    out.u32(flags);
    writeFixedField(out, reserved);
}

// The result is that of the helper, so callers should check it before using the record.
bool MmiConfigStruct::fromBytes(const QByteArray &bytes)
{
    return readRecordBytes(*this, bytes);
}

QByteArray MmiConfigStruct::toBytes() const
{
    return writeRecordBytes(*this);
}
