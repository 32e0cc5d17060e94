#pragma once

#include <QString>

// Which device stands for a COM port number. Port N opens the device the map names,
// by default /dev/ttyS<N-1>. The settings of the program fill the map; tests point a
// port number at a pseudo-terminal.
namespace SerialDeviceMap {

QString devicePath(int port);
// An empty path removes the entry.
void setDevicePath(int port, const QString &path);
void clear();

} // namespace SerialDeviceMap
