/*
 * Converts a port's delays between milliseconds and characters, and relates cluster masks to sizes
 * and station ranges. `CharacterTime` supplies the factor for both delay conversions; `ItemOfMask`
 * and `Check` rest on `Size`, whose 0 marks an item out of range.
 */
#include "devsetup/SerialPortTiming.h"

#include "devsetup/BaudRateTable.h"

#include <cmath>

namespace SerialPortTiming {

int CharacterBits(uint8_t format)
{
    // Any parity setting adds one bit: format 0x13 gives 9 + 1 + 0 + 0 = 10.
    return 9 + ((format >> 4) & 1) + (((format >> 5) & 3) != 0 ? 1 : 0) + ((format >> 7) & 1);
}

double CharacterTime(uint8_t format, int rateCount)
{
    const int index = format & 0x0F;
    if (index >= rateCount)
        return 0;
    const int rate = BaudRateTable::Rate(index);
    return rate > 0 ? double(CharacterBits(format)) / rate : 0;
}

int MillisecondsOf(int characters, double characterTime)
{
    return int(std::floor(characters * characterTime * 1000 + 0.5));
}

int CharactersOf(double ms, double characterTime)
{
    return int(std::floor(ms / 1000 / characterTime + 0.5));
}

} // namespace SerialPortTiming

namespace DeviceCluster {

int Size(int item)
{
    return item >= 0 && item < Items ? 2 << item : 0;
}

bool IsOff(int mask)
{
    return mask == 0xFF || mask == 0xFFFF;
}

int ItemOfMask(int mask)
{
    if (IsOff(mask))
        return -1;
    // Item 1 has size 4, so both 252 and 65532 select it.
    for (int item = 0; item < Items; ++item)
        if (mask == 256 - Size(item) || mask == 65536 - Size(item))
            return item;
    return -1;
}

bool Check(int item, int n, int station, int &firstStation)
{
    const int size = Size(item);
    if (size == 0 || n < 0 || n > 256 / size)
        return false;
    // With size 4, cluster 3 holds stations 12 to 15.
    if (station < n * size || station > (n + 1) * size - 1)
        return false;
    firstStation = n * size;
    return true;
}

} // namespace DeviceCluster
