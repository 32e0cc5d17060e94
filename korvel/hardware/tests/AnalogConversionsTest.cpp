// The analog conversions of the module windows on their documented values.

#include "korvel/hardware/AnalogConversions.h"
#include "korvel/hardware/TIOModuleAccess.h"

#include <gtest/gtest.h>

using namespace AnalogConversions;

// The register expectations fit a scale of 10.2375 per percent: 20.0 gives 204.75, which both
// roundings bring down to 204, while -1.0 gives -10.2375 and separates them into -10 and -11.
TEST(AnalogConversions, OffsetRoundsTowardZeroOrMinusInfinity)
{
    struct Case {
        double percent;
        int16_t toward0, floor;
    };
    for (const Case &c : {Case {20.0, 204, 204}, Case {-1.0, -10, -11}, Case {0.0, 0, 0}, Case {100.0, 1023, 1023}}) {
        SCOPED_TRACE(c.percent);
        double p = c.percent;
        // A preset that matches no expected value, so a conversion that writes nothing cannot
        // pass.
        int16_t reg = 0x7777;
        ConvertOffset(PercentToOffset, p, reg);
        EXPECT_EQ(reg, c.toward0);
        ConvertOffsetFloor(PercentToOffset, p, reg);
        EXPECT_EQ(reg, c.floor);
        EXPECT_EQ(p, c.percent);
    }
    double p = 0;
    int16_t reg = 204;
    ConvertOffset(OffsetToPercent, p, reg);
    // 204 / 10.2375 is 19.927; a full scale of exactly 1023 would give 19.941, outside the
    // tolerance.
    EXPECT_NEAR(p, 19.927, 0.001);
    ConvertOffset(99, p, reg);
    EXPECT_EQ(reg, 204);
}

TEST(AnalogConversions, GainRatioFindsTheSmallestBestPair)
{
    struct Case {
        double gain;
        int num, den;
    };
    // Equal ratios reduce to the smallest pair, 5/1 and not 10/2. Gains beyond the reachable
    // ratios settle on an end: 64/1 for 100.0, 1/100 for 0.001.
    for (const Case &c : {Case {1.25, 5, 4}, Case {0.333, 1, 3}, Case {5.0, 5, 1}, Case {0.5, 1, 2},
                          Case {100.0, 64, 1}, Case {0.001, 1, 100}}) {
        SCOPED_TRACE(c.gain);
        double g = c.gain;
        uint8_t den = 0, num = 0;
        // The denominator goes before the numerator; both are uint8_t, so swapped arguments would
        // still compile.
        ConvertGainRatio(GainToRatio, den, num, g);
        EXPECT_EQ(num, c.num);
        EXPECT_EQ(den, c.den);
    }
    // A zero denominator must yield a gain of 1.0 instead of a division.
    uint8_t den = 0, num = 7;
    double g = 0;
    ConvertGainRatio(RatioToGain, den, num, g);
    EXPECT_EQ(g, 1.0);
    den = 4;
    num = 5;
    ConvertGainRatio(RatioToGain, den, num, g);
    EXPECT_EQ(g, 1.25);
}

TEST(AnalogConversions, SlopeRoundsAndClamps)
{
    struct Case {
        double value;
        int slope;
    };
    // At 20.46 steps per unit, 10.0 gives 204.6 and rounds up to 205. 1e300 needs the clamp before
    // the narrowing, since converting an out-of-range double to an integer is undefined.
    for (const Case &c : {Case {10.0, 205}, Case {0.048, 1}, Case {20.0, 255}, Case {-3.0, 0}, Case {1e300, 255}}) {
        SCOPED_TRACE(c.value);
        double v = c.value;
        uint8_t s = 99;
        ConvertSlope(ValueToSlope, s, v);
        EXPECT_EQ(s, c.slope);
    }
    uint8_t s = 1;
    double v = 0;
    ConvertSlope(SlopeToValue, s, v);
    EXPECT_NEAR(v, 0.0488758, 1e-7);
}

TEST(AnalogConversions, RawValueEnds)
{
    EXPECT_EQ(AnalogValueToRaw(10.0, -10.0, 10.0), 4095);
    EXPECT_EQ(AnalogValueToRaw(-10.0, -10.0, 10.0), 0);
    // 0.9 raw steps below the minimum is -0.4 after rounding, which truncates to 0.
    EXPECT_EQ(AnalogValueToRaw(-0.9 * 20.0 / 4095 - 10.0, -10.0, 10.0), 0);
    // An empty range has no span to divide by, and the result is 0.
    EXPECT_EQ(AnalogValueToRaw(5.0, 3.0, 3.0), 0);
    EXPECT_DOUBLE_EQ(AnalogRawToValue(4095, 4.0, 20.0), 20.0);
    EXPECT_DOUBLE_EQ(AnalogRawToValue(0, 4.0, 20.0), 4.0);
    EXPECT_NEAR(AnalogRawToValue(2048, 0.0, 4095.0), 2048.0, 1e-9);
}

TEST(AnalogConversions, ZeroAdjustRefusesAZeroScale)
{
    int result = -7;
    ASSERT_EQ(ZeroAdjustValue(2.0, 24, 2000, result), 0);
    // 2 * 10 / 2000 * 1000 + 24
    EXPECT_EQ(result, 34);
    // Reset so that the refused call can be seen to leave the result untouched.
    result = -7;
    EXPECT_EQ(ZeroAdjustValue(2.0, 24, 0, result), TIOModuleAccess::ErrInvalidParams);
    EXPECT_EQ(result, -7);
}
