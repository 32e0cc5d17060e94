/*
 * Turns password bytes into two reversible forms: a byte substitution that depends on the text's
 * length, and twelve bytes in hexadecimal keyed by a checksum of the password. The ScrambleFormat
 * functions work on whole arrays, while the public wrappers first cut the text at its first NUL.
 * Decoding the hexadecimal form ends by encoding the result again and comparing.
 */
#include "support/PasswordText.h"

#include "support/ScrambleFormat.h"

#include <cstdint>

namespace ScrambleFormat {

QByteArray scramble(const QByteArray &text)
{
    const int len = int(text.size());
    QByteArray out(text.size(), '\0');
    for (qsizetype i = 0; i < text.size(); ++i) {
        // In a text of length 3, 65 becomes 65 + 3 + 122 = 190, while 200 gives 325 and wraps to
        // 101.
        int s = uint8_t(text[i]) + len + Shift;
        if (s > 255)
            s -= 224;
        out[i] = char(s & 0xFF);
    }
    return out;
}

QByteArray unscramble(const QByteArray &text)
{
    QByteArray out(text.size(), '\0');
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = char(unscrambleByte(uint8_t(text[i]), text.size()));
    return out;
}

} // namespace ScrambleFormat

namespace {

constexpr int kMaxPassword = 10;

QByteArray upToNul(const QByteArray &text)
{
    const qsizetype nul = text.indexOf('\0');
    return nul < 0 ? text : text.left(nul);
}

} // namespace

QString EncodeHexPassword(const QByteArray &password)
{
    const int len = int(password.size());
    if (len > kMaxPassword)
        return {};
    int k = ScrambleFormat::HexPasswordSeed;
    // Signed, weighted by position: for "1" the sum is 75 + 3 * 49 = 222, so byte 0 becomes 49 +
    // 222 - 48 = 223.
    for (int i = 0; i < len; ++i)
        k += (i + 3) * int(int8_t(password[i]));
    k &= 0xFF;

    uint8_t b[12] = {};
    for (int i = 0; i < len; ++i)
        b[i] = uint8_t(uint8_t(password[i]) + k - 3 * i - 48);
    // This byte decodes to NUL, which ends a password shorter than 10 characters.
    b[len] = uint8_t(k - 3 * len - 48);
    for (int j = len + 2; j <= 10; ++j)
        b[j] = uint8_t(k - 3 * (j - 1) - 48);
    b[11] = uint8_t(k);

    QString hex;
    hex.reserve(24);
    for (uint8_t v : b)
        hex += QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
    return hex;
}

std::optional<QByteArray> DecodeHexPassword(const QString &hex)
{
    if (hex.size() != 24)
        return std::nullopt;
    uint8_t b[12];
    for (int i = 0; i < 12; ++i) {
        bool ok = false;
        const QString pair = hex.mid(2 * i, 2);
        for (QChar c : pair)
            if (!(c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))) ||
                c.unicode() > 127)
                return std::nullopt;
        b[i] = uint8_t(pair.toUInt(&ok, 16));
        if (!ok)
            return std::nullopt;
    }
    const int k = b[11];
    QByteArray text;
    for (int i = 0; i < 10; ++i) {
        const char c = char((b[i] + 3 * i - k + 48) & 0xFF);
        if (c == '\0')
            break;
        text += c;
    }
    // The loop stops at the first NUL, so only this comparison checks the filler bytes, the
    // checksum and the digits' case.
    if (EncodeHexPassword(text) != hex)
        return std::nullopt;
    return text;
}

int ScramblePassword(const QByteArray &text, QByteArray &out)
{
    out = ScrambleFormat::scramble(upToNul(text));
    return 0;
}

int UnscramblePassword(const QByteArray &text, QByteArray &out)
{
    out = ScrambleFormat::unscramble(upToNul(text));
    return 0;
}

int UnscrambleText(const QByteArray &text, QByteArray &out)
{
    return UnscramblePassword(text, out);
}
