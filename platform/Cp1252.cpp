/*
 * Converts between Windows-1252 bytes and UTF-16 units, one for one. The string functions loop
 * over toUnicode() and fromUnicode(), which share the table kHigh for bytes 80h to 9Fh.
 */
#include "platform/Cp1252.h"

#include <array>

namespace platform {
namespace {

// Code points of bytes 80h..9Fh; the rest of the page equals Latin-1.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Returns -1 when no byte exists, a value no byte can have. U+0080 to U+009F must go through the
// table: U+0081 is in it and gives 81h, U+0080 is not and gives -1.
int encodeOrMinus(char16_t ch)
{
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return ch;
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == ch)
            return 0x80 + i;
    return -1;
}

} // namespace

char16_t Cp1252::toUnicode(unsigned char byte)
{
    return (byte >= 0x80 && byte < 0xA0) ? kHigh[byte - 0x80] : char16_t(byte);
}

bool Cp1252::canEncode(char16_t ch)
{
    return encodeOrMinus(ch) >= 0;
}

unsigned char Cp1252::fromUnicode(char16_t ch, unsigned char fallback)
{
    const int b = encodeOrMinus(ch);
    return b < 0 ? fallback : static_cast<unsigned char>(b);
}

QString Cp1252::decode(const char *data, qsizetype size)
{
    QString out(size, Qt::Uninitialized);
    QChar *d = out.data();
    for (qsizetype i = 0; i < size; ++i)
        d[i] = QChar(toUnicode(static_cast<unsigned char>(data[i])));
    return out;
}

QString Cp1252::decodeZ(const char *data, qsizetype size)
{
    qsizetype n = 0;
    // The size is tested before the byte, so a field without a terminator is not read past its
    // end.
    while (n < size && data[n] != 0)
        ++n;
    return decode(data, n);
}

QByteArray Cp1252::encode(const QString &text, unsigned char fallback)
{
    // A character outside the 16-bit range is two units and becomes two fallback bytes.
    QByteArray out(text.size(), Qt::Uninitialized);
    char *d = out.data();
    const QChar *s = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i)
        d[i] = static_cast<char>(fromUnicode(s[i].unicode(), fallback));
    return out;
}

} // namespace platform
