/*
 * Converts analog module register contents to engineering values and back, in long double so that
 * rounding occurs only where a result is stored. Each two-way converter takes a direction code,
 * reads one of its reference arguments and writes the other; an unknown code leaves both as they
 * were. Every path into an int runs through a saturating truncation, while the byte-sized slope
 * clamps by itself.
 */
#include "korvel/hardware/AnalogConversions.h"

#include "korvel/hardware/TIOModuleAccess.h"

#include <cmath>
#include <limits>

namespace AnalogConversions {

namespace {

// The modules' scale constants are single-precision values; arithmetic runs in
// extended precision.
constexpr float kFullScale = 4095.0f;
constexpr float kHundred = 100.0f;
using Ext = long double;

// Truncation toward zero that stays defined for values outside int.
int truncated(Ext v)
{
    // NaN and both infinities give 0, so an infinite input does not end at the int limits as a
    // large finite one does.
    if (!std::isfinite(v))
        return 0;
    if (v >= Ext(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= Ext(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(v);
}

template<typename Store>
void convertOffset(int direction, double &percent, int16_t &offset, Store store)
{
    if (direction == OffsetToPercent) {
        percent = double(Ext(offset * 4) * kHundred / kFullScale);
    } else if (direction == PercentToOffset) {
        // Rounds to the nearest raw count before the register step is applied: 50 % gives 2047.5 +
        // 0.5 = 2048 counts, stored as 512, which reads back as about 50.01 %.
        const int v = truncated(std::floor(Ext(percent) * kFullScale / kHundred + 0.5L));
        offset = int16_t(store(v));
    }
}

} // namespace

double AnalogRawToValue(int raw, double minimum, double maximum)
{
    return double(Ext(minimum) + Ext(raw) * (Ext(maximum) - Ext(minimum)) / kFullScale);
}

int AnalogValueToRaw(double value, double minimum, double maximum)
{
    if (maximum == minimum)
        return 0;
    // The result is not limited to 0..4095: a value outside the range gives a count outside it.
    // With 0..10, 5 gives 2048 and 20 gives 8190.
    return truncated((Ext(value) - Ext(minimum)) * kFullScale / (Ext(maximum) - Ext(minimum)) + 0.5L);
}

void ConvertOffset(int direction, double &percent, int16_t &offset)
{
    convertOffset(direction, percent, offset, [](int v) { return v / 4; });
}

void ConvertOffsetFloor(int direction, double &percent, int16_t &offset)
{
    // Differs from the division only for negative counts: -1 % is -41 counts, which becomes -11
    // here and -10 with v / 4.
    convertOffset(direction, percent, offset, [](int v) { return v >> 2; });
}

void ConvertGainRatio(int direction, uint8_t &denominator, uint8_t &numerator, double &gain)
{
    if (direction == RatioToGain) {
        gain = denominator == 0 ? 1.0 : double(Ext(numerator) / Ext(denominator));
        return;
    }
    if (direction != GainToRatio)
        return;
    // Tries the pairs with the smallest numerator first and replaces the best only on a strictly
    // smaller error, so equal ratios keep their lowest terms: 1.5 gives 3/2, not 6/4.
    double best = std::numeric_limits<float>::max();
    for (int num = 1; num <= 64; ++num) {
        for (int den = 1; den <= 100; ++den) {
            const double error = double(std::fabs(Ext(num) / Ext(den) - Ext(gain)));
            if (error < best) {
                best = error;
                numerator = uint8_t(num);
                denominator = uint8_t(den);
                if (error < 1e-6)
                    return;
            }
        }
    }
}

void ConvertSlope(int direction, uint8_t &slope, double &value)
{
    if (direction == SlopeToValue) {
        value = double(Ext(slope) * (1.0L / 2046) * kHundred);
    } else if (direction == ValueToSlope) {
        // 10 % gives 204.6 + 0.5, cut to 205; from about 12.5 % upwards the byte stays at 255. NaN
        // is tested first because it would pass both comparisons and reach the int conversion.
        const Ext v = std::trunc(Ext(value) * 2046 * 0.01L + 0.5L);
        slope = uint8_t(std::isnan(v) ? 0 : v < 0 ? 0 : v > 255 ? 255 : int(v));
    }
}

int ZeroAdjustValue(double reading, int adjustment, int scale, int &result)
{
    if (scale == 0)
        return TIOModuleAccess::ErrInvalidParams;
    result = truncated(Ext(reading) * 10 / scale * (1024 - adjustment) + adjustment);
    return 0;
}

} // namespace AnalogConversions
