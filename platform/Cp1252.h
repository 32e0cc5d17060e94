#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The Windows-1252 code page, both ways. Every 8-bit text in a file, a record or a
// frame is in this code page. The five bytes that the code page leaves undefined
// (81h, 8Dh, 8Fh, 90h, 9Dh) map to the code points of the same value and back, so
// that any byte string survives a round trip through QString.
class Cp1252
{
public:
    static char16_t toUnicode(unsigned char byte);
    // The byte for a character; `fallback` for a character outside the code page.
    static unsigned char fromUnicode(char16_t ch, unsigned char fallback = '?');
    static bool canEncode(char16_t ch);

    static QString decode(const char *data, qsizetype size);
    static QString decode(const QByteArray &bytes) { return decode(bytes.constData(), bytes.size()); }
    // A NUL-terminated field: decodes up to the first zero byte or `size` bytes.
    static QString decodeZ(const char *data, qsizetype size);
    static QByteArray encode(const QString &text, unsigned char fallback = '?');
};

} // namespace platform
