#pragma once

namespace hexdigits {

// Writes `value` as upper-case hexadecimal with at least `width` digits at `p` and returns
// the position after the last digit. Listing lines are built with it without a QString.
inline char *putHex(char *p, unsigned value, int width = 1)
{
    char digits[8];
    int n = 0;
    do {
        digits[n++] = "0123456789ABCDEF"[value & 15u];
        value >>= 4;
    } while (value != 0);
    while (n < width)
        digits[n++] = '0';
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

// Writes `value` in decimal as printf's "%0*d" does (a minus sign counts in `width`)
// and returns the position after the last digit.
inline char *putDecimal(char *p, int value, int width = 1)
{
    unsigned magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
    char digits[12];
    int n = 0;
    do {
        digits[n++] = char('0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude != 0);
    if (value < 0) {
        *p++ = '-';
        --width;
    }
    while (n < width)
        digits[n++] = '0';
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

} // namespace hexdigits
