#pragma once

#include <QString>

struct ScpCommSettings;

// The Ethernet channels of the communication settings and the links from station
// addresses to them, edited as the settings window does: a channel appended with the
// defaults, a channel deleted with the later ones moved down and the links renumbered.
namespace ScpChannelTable {

constexpr int DefaultPort = 1001;
constexpr int DefaultFails = 20;
constexpr int DefaultRespTmo = 800;
constexpr int DefaultConexTmo = 350;
constexpr int DefaultTransmitTmo = 300;

// Appends a channel with the defaults; false (nothing changed) when all 64 are in use.
bool AddChannel(ScpCommSettings &record);
// Deletes channel `index`: later channels move down one place, the freed last slot is
// cleared, links to the channel become -1 and links to later channels drop by one.
// False when the index names no channel.
bool DeleteChannel(ScpCommSettings &record, int index);
// "Canal_%02d" in the current language.
QString ChannelName(int index);
// "PLC_%04d".
QString StationRowName(int station);

} // namespace ScpChannelTable
