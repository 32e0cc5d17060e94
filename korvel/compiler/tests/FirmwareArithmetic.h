#pragma once

// The arithmetic the emulated firmware routines and the reference interpreter share:
// 16-bit integers, 32-bit floats, and the conversions between them.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace CodeGenTest {

inline float floatOf(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline uint32_t bitsOf(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Float to integer: truncated toward zero, limited to the 16-bit range, NaN as 0.
inline int16_t intOf(float f)
{
    if (std::isnan(f))
        return 0;
    if (f >= 32767.0f)
        return 32767;
    if (f <= -32768.0f)
        return -32768;
    return int16_t(std::trunc(f));
}

inline int16_t intOperation(int op, int16_t a, int16_t b)
{
    switch (op) {
    case 0: return int16_t(a + b);
    case 1: return int16_t(a - b);
    case 2: return int16_t(int32_t(a) * b);
    default: return int16_t(b == 0 ? 0 : int32_t(a) / b);
    }
}

inline float floatOperation(int op, float a, float b)
{
    switch (op) {
    case 0: return a + b;
    case 1: return a - b;
    case 2: return a * b;
    default: return a / b;
    }
}

} // namespace CodeGenTest
