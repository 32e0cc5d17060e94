#pragma once

#include <cstdint>

// The serial channels of a first-generation controller as its 50-byte setup base
// stores them: a format byte and a mode byte per channel, the station and the cluster
// of the extended point-to-point topology.
namespace GIChannelSetup {

enum Topology { PointToPoint = 0, Extended = 1, Multidrop = 2 };

// One channel as the window shows it; -1 where a stored value has no choice.
struct Channel {
    int baud = 3;       // 0 1200 .. 4 19200
    int parity = 0;     // 0 none, 1 even, 2 odd
    int stopBits = 0;   // 0 one, 1 two
    int dataBits = 1;   // 0 seven, 1 eight
    bool modbus = false;
    int topology = PointToPoint;
    bool master = false;
    bool rts = false;
    int cluster = 0;    // row of the cluster table
    bool operator==(const Channel &) const = default;
};

void DecodeFormat(uint8_t format, Channel &c);
uint8_t EncodeFormat(const Channel &c);
void DecodeMode(uint8_t mode, Channel &c);
uint8_t EncodeMode(const Channel &c);

// The cluster table: "1 Device" .. "256 Devices".
constexpr int ClusterRows = 7;
uint8_t ClusterMask(int row);
int ClusterDevices(int row);
// The row of a stored mask; -1 for a mask not in the table.
int ClusterRowOfMask(uint8_t mask);
// The filter (station with the low bits cleared) and the cluster number of a station.
uint8_t ClusterFilter(int row, int station);
int ClusterNumber(int row, int station);

// The checks of a channel before it is taken, in order; 0 or the text id to show.
// `port` 0 is COM1, 1 COM2; `stationText` as typed.
int CheckChannel(int port, const Channel &c, int station, bool stationIsNumber);

} // namespace GIChannelSetup
