#pragma once

#include <QByteArray>

#include <cstdint>

// Format constants of the scrambled texts: script-file lines, stored passwords, the
// scrambled string-table texts and the hexadecimal group-file password. They are part
// of the file formats (files written with other values cannot be read), not secrets.
namespace ScrambleFormat {

// Shift constant K of the per-character substitution.
constexpr int Shift = 122;
// Starting value S of the hexadecimal password encoding (only its low 8 bits matter).
constexpr int HexPasswordSeed = 0x4B;

// The substitution of a text of length L, byte by byte:
//   scramble c:   s = c + L + K, minus 224 when above 255, low 8 bits;
//   unscramble d: a = d - L - K, plus 224 when below 32, low 8 bits.
// Inverse for bytes 32..255; bytes below 32 are not restored.
QByteArray scramble(const QByteArray &text);
QByteArray unscramble(const QByteArray &text);
// One byte of a text of length `length` unscrambled.
constexpr uint8_t unscrambleByte(uint8_t d, qsizetype length)
{
    int a = int(d) - int(length) - Shift;
    if (a < 32)
        a += 224;
    return uint8_t(a & 0xFF);
}

} // namespace ScrambleFormat
