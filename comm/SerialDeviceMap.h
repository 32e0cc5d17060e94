#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Which device stands for a COM port number. Port N opens the device set for it (the
// user's choice kept in the program's settings, or a test's pseudo-terminal), else the
// machine's default for N (its serial ports in a stable order, see systemDefault), else
// /dev/ttyS<N-1>.
namespace SerialDeviceMap {

QString devicePath(int port);
// An empty path removes the entry.
void setDevicePath(int port, const QString &path);
// Forgets the set entries and the defaults.
void clear();

// The numbers set explicitly, with their devices (what the settings keep).
QMap<int, QString> entries();
// Replaces the set entries.
void setEntries(const QMap<int, QString> &map);
// The defaults under the set entries.
QMap<int, QString> defaults();
void setDefaults(const QMap<int, QString> &map);

// Device paths in the order port numbers take them: /dev/ttyS*, then /dev/ttyUSB*,
// then /dev/ttyACM*, each by its number; other names follow by name. Duplicates go.
QStringList orderedDevices(const QStringList &paths);
// The default map of this machine: port 1, 2, ... take the serial ports that
// QSerialPortInfo lists, in the order above. Empty when the machine has none.
QMap<int, QString> systemDefault();

// The map as settings keys and back: "COM<N>" = device path.
QMap<QString, QString> toKeys(const QMap<int, QString> &map);
// Keys that are no "COM<N>" with N in 1..255, or name no device, are left out.
QMap<int, QString> fromKeys(const QMap<QString, QString> &keys);

} // namespace SerialDeviceMap
