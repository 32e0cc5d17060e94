/*
 * Converts one operand description to and from a fixed-size little-endian record, so both
 * functions must keep the same field order and widths.
 */
#include "korvel/ladder/OperandDescRecord.h"

#include "support/ByteBuffer.h"

namespace OperandDescRecord {

void write(QByteArray &out, const OperandDescEntry &entry, int32_t typeWord)
{
    LeWriter w(out);
    w.i32(entry.Flags).i32(typeWord).i32(entry.Number);
    w.cp1252(entry.Tag, TagSize);
    w.cp1252(entry.Description, DescriptionSize);
    w.i32(entry.Value);
    w.cp1252(entry.TextValue, TextValueSize);
}

void read(const char *data, OperandDescEntry &entry, int32_t &typeWord)
{
    // The caller must supply at least Size bytes.
    LeReader r(data, Size);
    entry.Flags = r.i32();
    typeWord = r.i32();
    // The record has no such field, so it is cleared here.
    entry.Reserved = 0;
    entry.Number = r.i32();
    // Texts are cut to the entry's own limits after decoding.
    entry.Tag = r.cp1252Z(TagSize).left(OperandDescEntry::TagMax);
    entry.Description = r.cp1252Z(DescriptionSize).left(OperandDescEntry::DescriptionMax);
    entry.Value = r.i32();
    entry.TextValue = r.cp1252Z(TextValueSize).left(OperandDescEntry::TextValueMax);
}

} // namespace OperandDescRecord
