#pragma once

#include "korvel/ladder/TOperandDescription.h"

#include <QByteArray>

// The stored form of one operand-description entry (168 bytes, little-endian):
//   0 flags, 4 reserved (carries the operand's type bit where an entry travels alone),
//   8 number, 12 tag (16, NUL-terminated), 28 description (84), 112 value (32 bits),
//   116 text value (52).
namespace OperandDescRecord {

constexpr int Size = 168;
constexpr int TagSize = 16;
constexpr int DescriptionSize = 84;
constexpr int TextValueSize = 52;

// Appends the entry with `typeWord` in its second word.
void write(QByteArray &out, const OperandDescEntry &entry, int32_t typeWord);
// Reads one record at `data` (at least Size bytes); the second word goes to `typeWord`.
// Texts end at their first NUL or at the end of their field.
void read(const char *data, OperandDescEntry &entry, int32_t &typeWord);

} // namespace OperandDescRecord
