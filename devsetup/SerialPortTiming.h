#pragma once

#include <cstdint>

// The arithmetic of a device port's transmission delays and of packet redirection
// between controllers grouped in clusters, as the device setup windows show and
// collect them.
namespace SerialPortTiming {

// Bits of a character of a port's format byte (bits 0-3 baud index, 4 eight data
// bits, 5-6 parity, 7 two stop bits): start, data, optional parity, stop.
int CharacterBits(uint8_t format);
// Seconds per character; 0 when the baud index has no rate among the first
// `rateCount` (1200 .. 115200 baud), so no delay can be computed for the port.
double CharacterTime(uint8_t format, int rateCount);
// Milliseconds shown for `characters`: whole part of (characters x time x 1000 + 0.5).
int MillisecondsOf(int characters, double characterTime);
// Characters for `ms` rounded to the nearest whole number; `characterTime` > 0.
int CharactersOf(double ms, double characterTime);

} // namespace SerialPortTiming

namespace DeviceCluster {

constexpr int Items = 8;
// Stations per cluster of configuration item 0..7: 2 .. 256.
int Size(int item);
// The item a stored mask selects, in its byte (256 - size) or word (65536 - size)
// form; -1 for redirection off (255 or 0xFFFF) or a mask of no item.
int ItemOfMask(int mask);
bool IsOff(int mask);
// Checks cluster number `n` for `station` under `item`; true with the cluster's first
// station in `firstStation`.
bool Check(int item, int n, int station, int &firstStation);

} // namespace DeviceCluster
