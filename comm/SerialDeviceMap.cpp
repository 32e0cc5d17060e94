/*
 * Maps COM port numbers to Linux device paths. Two shared tables sit behind one lock: the paths
 * set per number and the defaults, which devicePath consults in that order before it computes a
 * ttyS name. systemDefault builds a table from the ports found on the machine but stores nothing;
 * it takes effect when a caller hands it to setDefaults. toKeys and fromKeys convert a table to
 * and from its settings form without touching the shared state.
 */
#include "comm/SerialDeviceMap.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSerialPortInfo>

#include <algorithm>
#include <tuple>

namespace {
// Guards both tables. It is not recursive, so a function holding it must not call another one here
// that locks.
QMutex g_lock;
QHash<int, QString> g_map;      // set per number
QMap<int, QString> g_defaults; // the machine's ports

constexpr int kMaxPort = 255;

// Sort key of a device path: its kind (ttyS, ttyUSB, ttyACM, other), its number, its name.
std::tuple<int, int, QString> orderKey(const QString &path)
{
    static const QRegularExpression pattern(QStringLiteral("^/dev/tty(S|USB|ACM)(\\d+)$"));
    const QRegularExpressionMatch m = pattern.match(path);
    if (!m.hasMatch())
        return {3, 0, path};
    const QString kind = m.captured(1);
    const int rank = kind == QLatin1String("S") ? 0 : kind == QLatin1String("USB") ? 1 : 2;
    // The number is compared as an integer, so ttyUSB2 comes before ttyUSB10; the path breaks ties
    // such as ttyS1 and ttyS01.
    return {rank, m.captured(2).toInt(), path};
}
} // namespace

namespace SerialDeviceMap {

QString devicePath(int port)
{
    QMutexLocker lock(&g_lock);
    const auto it = g_map.constFind(port);
    if (it != g_map.constEnd())
        return *it;
    // An unknown port gives an empty string here, which leads to the computed name: port 3 becomes
    // /dev/ttyS2.
    const QString fallback = g_defaults.value(port);
    return fallback.isEmpty() ? QStringLiteral("/dev/ttyS%1").arg(port - 1) : fallback;
}

void setDevicePath(int port, const QString &path)
{
    QMutexLocker lock(&g_lock);
    if (path.isEmpty())
        g_map.remove(port);
    else
        g_map.insert(port, path);
}

void clear()
{
    QMutexLocker lock(&g_lock);
    g_map.clear();
    g_defaults.clear();
}

QMap<int, QString> entries()
{
    QMutexLocker lock(&g_lock);
    QMap<int, QString> out;
    for (auto it = g_map.constBegin(); it != g_map.constEnd(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

void setEntries(const QMap<int, QString> &map)
{
    QMutexLocker lock(&g_lock);
    g_map.clear();
    // Empty paths are skipped, since a stored one would hide the default in devicePath.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        if (!it.value().isEmpty())
            g_map.insert(it.key(), it.value());
}

QMap<int, QString> defaults()
{
    QMutexLocker lock(&g_lock);
    return g_defaults;
}

void setDefaults(const QMap<int, QString> &map)
{
    QMutexLocker lock(&g_lock);
    g_defaults = map;
}

QStringList orderedDevices(const QStringList &paths)
{
    QStringList out = paths;
    out.removeDuplicates();
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) { return orderKey(a) < orderKey(b); });
    return out;
}

QMap<int, QString> systemDefault()
{
    QStringList paths;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        paths << info.systemLocation();
    QMap<int, QString> map;
    int port = 1;
    // With ttyACM0, ttyUSB0 and ttyS4 present, ttyS4 takes port 1, ttyUSB0 port 2 and ttyACM0 port
    // 3.
    for (const QString &path : orderedDevices(paths)) {
        if (port > kMaxPort)
            break;
        map.insert(port++, path);
    }
    return map;
}

QMap<QString, QString> toKeys(const QMap<int, QString> &map)
{
    QMap<QString, QString> keys;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        keys.insert(QStringLiteral("COM%1").arg(it.key()), it.value());
    return keys;
}

QMap<int, QString> fromKeys(const QMap<QString, QString> &keys)
{
    // Three digits at most keep toInt from overflowing. COM0 and COM256 match here but fail the
    // range test below.
    static const QRegularExpression pattern(QStringLiteral("^COM(\\d{1,3})$"), QRegularExpression::CaseInsensitiveOption);
    QMap<int, QString> map;
    for (auto it = keys.constBegin(); it != keys.constEnd(); ++it) {
        const QRegularExpressionMatch m = pattern.match(it.key());
        const int port = m.hasMatch() ? m.captured(1).toInt() : 0;
        const QString path = it.value().trimmed();
        if (port >= 1 && port <= kMaxPort && !path.isEmpty())
            map.insert(port, path);
    }
    return map;
}

} // namespace SerialDeviceMap
