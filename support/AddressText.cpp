/*
 * Converts IPv4 and MAC addresses between text and integers or bytes. Both parsers hand each part
 * to readNumber, which stops at the first character that is not a digit, so trailing text inside a
 * part is tolerated. parseIpParts works backwards from the last dot and reports how many parts it
 * got, while parseMac works forwards from colon to colon and reports only success or failure.
 */
#include "support/AddressText.h"

#include <cstdint>

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || (c.unicode() >= 9 && c.unicode() <= 13);
}

// Reads a number the way the C library's "%d"/"%X" conversions do: leading blanks, an
// optional sign, then digits up to the first non-digit. False when no digit is read.
// Values beyond the range the callers accept are clamped so that they stay out of it.
bool readNumber(const QString &s, int base, long long &value)
{
    qsizetype i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }
    long long v = 0;
    bool any = false;
    for (; i < s.size(); ++i) {
        // isDigit() also accepts digits of other scripts, whose code minus '0' is not their
        // decimal value, hence the limit to ASCII.
        const int d = s[i].isDigit() && s[i].unicode() < 128 ? s[i].unicode() - '0'
                      : base == 16 && s[i].unicode() >= 'a' && s[i].unicode() <= 'f' ? s[i].unicode() - 'a' + 10
                      : base == 16 && s[i].unicode() >= 'A' && s[i].unicode() <= 'F' ? s[i].unicode() - 'A' + 10
                                                                                      : -1;
        if (d < 0)
            break;
        any = true;
        // Once v reaches 2^40 further digits are consumed but not added, so a long run cannot
        // overflow and still ends far above 255.
        if (v < (1LL << 40))
            v = v * base + d;
    }
    value = negative ? -v : v;
    return any;
}

// The four parts of an address text, lowest byte first. Returns how many parts were
// read before a failure, 4 on success.
int parseIpParts(const QString &text, int parts[4])
{
    QString rest = text;
    for (int n = 0; n < 4; ++n) {
        const qsizetype dot = rest.lastIndexOf(QLatin1Char('.'));
        QString part;
        if (dot >= 0) {
            part = rest.mid(dot + 1);
            rest.truncate(dot);
        } else if (n == 3) {
            part = rest;
            rest.clear();
        } else {
            return n;
        }
        long long v = 0;
        if (!readNumber(part, 10, v) || v < 0 || v > 255)
            return n;
        parts[n] = int(v);
    }
    return 4;
}

int parseMac(const QString &text, uint8_t bytes[6])
{
    QString rest = text;
    for (int n = 0; n < 6; ++n) {
        long long v = 0;
        if (!readNumber(rest.left(2), 16, v))
            return -1;
        bytes[n] = uint8_t(v & 0xFF);
        if (n == 5)
            break;
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return -1;
        // Characters between the two that were read and the colon are dropped with it, so "0A1:"
        // counts as 0Ah.
        rest.remove(0, colon + 1);
    }
    return 0;
}

} // namespace

QString IpToText(uint32_t address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

int TextToIp(const QString &text, uint32_t &address)
{
    int parts[4] = {0, 0, 0, 0};
    const int read = parseIpParts(text, parts);
    // Parts read before a failure are still merged: "1.x.3.4" gives 00000304h and -1.
    address = 0;
    for (int n = 0; n < read; ++n)
        address |= uint32_t(parts[n]) << (8 * n);
    return read == 4 ? 0 : -1;
}

int NormalizeIpText(const QString &text, QString &out)
{
    out = text;
    int parts[4] = {0, 0, 0, 0};
    if (parseIpParts(text, parts) != 4)
        return -1;
    out = QStringLiteral("%1.%2.%3.%4").arg(parts[3]).arg(parts[2]).arg(parts[1]).arg(parts[0]);
    return 0;
}

QString MacToText(const uint8_t mac[6])
{
    QString s;
    for (int i = 0; i < 6; ++i) {
        if (i)
            s += QLatin1Char(':');
        s += QStringLiteral("%1").arg(mac[i], 2, 16, QLatin1Char('0')).toUpper();
    }
    return s;
}

int TextToMacValue(const QString &text, uint32_t &low, uint16_t &high)
{
    uint8_t b[6];
    if (parseMac(text, b) != 0)
        return -1;
    // 01:02:03:04:05:06 gives high 0102h and low 03040506h.
    high = uint16_t((b[0] << 8) | b[1]);
    low = (uint32_t(b[2]) << 24) | (uint32_t(b[3]) << 16) | (uint32_t(b[4]) << 8) | b[5];
    return 0;
}

int TextToMacBytes(const QString &text, uint8_t mac[6])
{
    // parseMac can fail after storing some bytes, so a local array keeps mac unchanged on -1.
    uint8_t b[6];
    if (parseMac(text, b) != 0)
        return -1;
    for (int i = 0; i < 6; ++i)
        mac[i] = b[i];
    return 0;
}
