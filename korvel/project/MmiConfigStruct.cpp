#include "korvel/project/MmiConfigStruct.h"

#include "support/ByteBuffer.h"
#include "support/FixedRecord.h"

#include <algorithm>

void MmiFieldRecord::read(LeReader &in)
{
    column = in.u8();
    line = in.u8();
    length = in.u8();
    reserved = in.u8();
    dataType = in.i32();
    operand = in.i16();
    flags = in.u16();
}

void MmiFieldRecord::write(LeWriter &out) const
{
    out.u8(column).u8(line).u8(length).u8(reserved).i32(dataType).i16(operand).u16(flags);
}

int MmiEntryRecord::usedFields() const { return std::clamp<int32_t>(fieldCount, 0, MaxFields); }

QString MmiEntryRecord::lineText(int line) const
{
    if (line < 0 || line >= Lines)
        return {};
    return fixedFieldText(lines[size_t(line)]);
}

void MmiEntryRecord::read(LeReader &in)
{
    reservedWord = in.i32();
    list = in.i32();
    fieldCount = in.i32();
    for (MmiFieldRecord &f : fields)
        f.read(in);
    for (auto &l : lines)
        readFixedField(in, l);
    readFixedField(in, reserved);
}

void MmiEntryRecord::write(LeWriter &out) const
{
    out.i32(reservedWord).i32(list).i32(fieldCount);
    for (const MmiFieldRecord &f : fields)
        f.write(out);
    for (const auto &l : lines)
        writeFixedField(out, l);
    writeFixedField(out, reserved);
}

void MmiFunctionKey::read(LeReader &in)
{
    function = in.i32();
    reserved = in.i16();
    operand = in.i16();
}

void MmiFunctionKey::write(LeWriter &out) const
{
    out.i32(function).i16(reserved).i16(operand);
}

void MmiPasswordRecord::read(LeReader &in)
{
    readFixedField(in, password);
    for (int32_t &r : ranges)
        r = in.i32();
    readFixedField(in, reserved);
}

void MmiPasswordRecord::write(LeWriter &out) const
{
    writeFixedField(out, password);
    for (int32_t r : ranges)
        out.i32(r);
    writeFixedField(out, reserved);
}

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
    modelId = in.i32();
    modelType = in.i32();
    readFixedField(in, modelName);
    modified = in.u8();
    statusByte = in.u8();
    readFixedField(in, padding);
    displayLines = in.i32();
    displayColumns = in.i32();
    keyCount = in.i32();
    functionKeyCount = in.i32();
    for (int32_t &k : keys)
        k = in.i32();
    for (MmiFunctionKey &k : functionKeys)
        k.read(in);
    screenCount = in.i32();
    tagCount = in.i32();
    presentationMode = in.i32();
    rotationSeconds = in.i32();
    refreshIndex = in.i32();
    messageFormat = in.i32();
    identifierFormat = in.i32();
    readFixedField(in, reserved504);
    for (MmiEntryRecord &e : entries)
        e.read(in);
    supervisor.read(in);
    operatorLevel.read(in);
    flags = in.u32();
    readFixedField(in, reserved);
}

void MmiConfigStruct::write(LeWriter &out) const
{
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

bool MmiConfigStruct::fromBytes(const QByteArray &bytes)
{
    return readRecordBytes(*this, bytes);
}

QByteArray MmiConfigStruct::toBytes() const
{
    return writeRecordBytes(*this);
}
