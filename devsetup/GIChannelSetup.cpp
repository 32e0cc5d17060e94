/*
 * Converts a serial channel between its settings and two packed bytes, and relates cluster rows to
 * station masks and numbers. The decoders fill separate fields of the same Channel, so both must
 * run for a complete one, while the cluster row is set by neither. CheckChannel judges the
 * combined settings and changes nothing.
 */
#include "devsetup/GIChannelSetup.h"

#include <algorithm>

namespace GIChannelSetup {

namespace {
// Each mask clears the bits that count stations inside a cluster, so both tables must stay in
// step: 8 devices need 3 bits, 0xF8.
constexpr uint8_t kMasks[ClusterRows] = {0xFF, 0xFE, 0xFC, 0xF8, 0xF0, 0xE0, 0x00};
constexpr int kDevices[ClusterRows] = {1, 2, 4, 8, 16, 32, 256};
} // namespace

void DecodeFormat(uint8_t f, Channel &c)
{
    const int baud = f & 0x07;
    c.baud = baud <= 4 ? baud : -1;
    c.dataBits = (f >> 3) & 1;
    const int parity = (f >> 4) & 3;
    c.parity = parity <= 2 ? parity : -1;
    c.stopBits = (f >> 6) & 1;
}

uint8_t EncodeFormat(const Channel &c)
{
    // A baud of -1 masks to 7 and a parity of -1 to 3, which DecodeFormat reads as -1 again. The
    // default Channel gives 0x0B.
    return uint8_t((c.baud & 7) | ((c.dataBits & 1) << 3) | ((c.parity & 3) << 4) | ((c.stopBits & 1) << 6));
}

void DecodeMode(uint8_t m, Channel &c)
{
    const int kind = m & 3;
    c.modbus = kind == 3;
    if (kind == 3)
        c.topology = (m & 0x18) ? PointToPoint : Multidrop;
    else
        c.topology = kind;
    c.master = m & 0x04;
    c.rts = m & 0x08;
}

uint8_t EncodeMode(const Channel &c)
{
    uint8_t m = 0;
    if (c.modbus) {
        m = 3;
        // For Modbus either 0x08 or 0x10 reads back as point-to-point, so 0x10 is added only when
        // RTS does not already supply 0x08.
        if (c.topology == PointToPoint && !c.rts)
            m |= 0x10;
    } else {
        m = uint8_t(std::max(c.topology, 0) & 3);
    }
    if (c.master)
        m |= 0x04;
    if (c.rts)
        m |= 0x08;
    return m;
}

uint8_t ClusterMask(int row)
{
    return row >= 0 && row < ClusterRows ? kMasks[row] : 0xFF;
}

int ClusterDevices(int row)
{
    return row >= 0 && row < ClusterRows ? kDevices[row] : 1;
}

int ClusterRowOfMask(uint8_t mask)
{
    for (int i = 0; i < ClusterRows; ++i)
        if (kMasks[i] == mask)
            return i;
    return -1;
}

uint8_t ClusterFilter(int row, int station)
{
    return uint8_t(station & ClusterMask(row));
}

int ClusterNumber(int row, int station)
{
    if (row < 0 || row >= ClusterRows)
        return -1;
    // With row 3, station 21 is in cluster 2 and its filter is 16.
    return kDevices[row] >= 256 ? 0 : station / kDevices[row];
}

int CheckChannel(int port, const Channel &c, int station, bool stationIsNumber)
{
    if (c.modbus && c.topology == Extended)
        return 19047;
    if (!c.modbus && c.topology == Extended && (c.cluster < 0 || c.cluster >= ClusterRows))
        return 19049;
    if (!stationIsNumber || station < 1 || station > 255)
        return 19043;
    // The first failing check decides: RTS with Multidrop on port 1 gives 19052, on port 0 it
    // gives 19048.
    if (port == 1 && c.rts)
        return 19052;
    if (port == 1 && c.topology == Multidrop)
        return 19051;
    if (c.topology == Multidrop && c.rts)
        return 19048;
    return 0;
}

} // namespace GIChannelSetup
