/*
 * Connects port numbers to device paths through SerialDeviceMap and lists the serial devices Qt
 * reports. The live class keeps no data of its own; the sorting is a free function that works on
 * any list of paths.
 */
#include "devsetup/SerialPortDirectory.h"

#include "comm/SerialDeviceMap.h"

#include <QRegularExpression>
#include <QSerialPortInfo>

#include <algorithm>
#include <tuple>
#include <vector>

QString LiveSerialPortDirectory::DevicePath(int port) const
{
    return SerialDeviceMap::devicePath(port);
}

void LiveSerialPortDirectory::SetDevicePath(int port, const QString &path)
{
    // The default device of port n is ttyS with n - 1, so choosing /dev/ttyS2 for port 3 passes an
    // empty path instead of an explicit entry.
    SerialDeviceMap::setDevicePath(port, path == QStringLiteral("/dev/ttyS%1").arg(port - 1) ? QString() : path);
}

QStringList LiveSerialPortDirectory::MachinePorts() const
{
    QStringList paths;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        paths << info.systemLocation();
    return SortSerialDevices(paths);
}

QStringList SortSerialDevices(const QStringList &paths)
{
    static const QRegularExpression kind(QStringLiteral("^/dev/tty(S|USB|ACM)(\\d+)$"));
    struct Entry {
        int kind;
        int number;
        QString path;
    };
    std::vector<Entry> entries;
    for (const QString &p : paths) {
        const QRegularExpressionMatch m = kind.match(p);
        // Paths of other forms are left out of the list.
        if (!m.hasMatch())
            continue;
        const QString k = m.captured(1);
        entries.push_back({k == QLatin1String("S") ? 0 : k == QLatin1String("USB") ? 1 : 2, m.captured(2).toInt(), p});
    }
    // Comparing numbers rather than text puts ttyUSB2 before ttyUSB10.
    std::sort(entries.begin(), entries.end(),
              [](const Entry &a, const Entry &b) { return std::tie(a.kind, a.number) < std::tie(b.kind, b.number); });
    QStringList out;
    for (const Entry &e : entries)
        if (!out.contains(e.path))
            out << e.path;
    return out;
}
