#include "comm/SerialDeviceMap.h"

#include <QHash>
#include <QMutex>

namespace {
QMutex g_lock;
QHash<int, QString> g_map;
} // namespace

namespace SerialDeviceMap {

QString devicePath(int port)
{
    QMutexLocker lock(&g_lock);
    const auto it = g_map.constFind(port);
    if (it != g_map.constEnd())
        return *it;
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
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
}

} // namespace SerialDeviceMap
