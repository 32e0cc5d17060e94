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

} // namespace hexdigits
