#pragma once

#include <cstdint>

// Conversions between the calibration registers of the analog modules and the
// engineering values their windows show: 12-bit raw samples, offsets in steps of four
// raw counts, gains as a byte ratio and the input slope byte. Pure functions.
namespace AnalogConversions {

// Direction codes: register to value, value to register.
constexpr int OffsetToPercent = 21, PercentToOffset = 22;
constexpr int RatioToGain = 1, GainToRatio = 2;
constexpr int SlopeToValue = 11, ValueToSlope = 12;

double AnalogRawToValue(int raw, double minimum, double maximum);
// 0 for an empty range.
int AnalogValueToRaw(double value, double minimum, double maximum);
// Register units are 4/4095 of full scale; 22 rounds the register toward zero.
void ConvertOffset(int direction, double &percent, int16_t &offset);
// As ConvertOffset, but 22 rounds the register toward minus infinity.
void ConvertOffsetFloor(int direction, double &percent, int16_t &offset);
void ConvertGainRatio(int direction, uint8_t &denominator, uint8_t &numerator, double &gain);
// One slope unit is 100/2046 % per millisecond.
void ConvertSlope(int direction, uint8_t &slope, double &value);
// The 0 °C adjustment: x * 10 / b * (1024 - a) + a, truncated. 16525 when b is 0.
int ZeroAdjustValue(double reading, int adjustment, int scale, int &result);

} // namespace AnalogConversions
