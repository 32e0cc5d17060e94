#include "comm/PortFailureText.h"

#include "comm/ScpCommSettings.h"
#include "comm/ScpStatus.h"
#include "comm/TMplComPort.h"
#include "comm/SerialDeviceMap.h"
#include "support/Texts.h"

namespace PortFailureText {

namespace {
enum : int {
    TxPortNotOpened = 47310,
    TxPortSerial = 47313,
    TxPortChannel = 47314,
    TxNoChannel = 47315,
};
} // namespace

QString portDescription(const ScpCommSettings &record, int station)
{
    if (record.transport != ScpCommSettings::TransportEthernet)
        return LoadText(TxPortSerial).arg(record.pcpsPort).arg(SerialDeviceMap::devicePath(record.pcpsPort));
    if (station < 0)
        return QStringLiteral("Ethernet");
    const int at = station == 0 ? 255 : station;
    const int channel = at >= 0 && at < ScpCommSettings::Stations ? record.stations[size_t(at)] : -1;
    if (channel < 0 || channel >= record.channelCount || channel >= ScpCommSettings::MaxChannels)
        return LoadText(TxNoChannel).arg(at);
    const ScpChannelSettings &c = record.channels[size_t(channel)];
    return LoadText(TxPortChannel).arg(c.udp ? QStringLiteral("UDP") : QStringLiteral("TCP"), c.ip).arg(c.port);
}

QString cause(int status)
{
    QString why = status != 0 ? LoadText(status) : QString();
    StripMessageKind(why);
    if (!why.isEmpty() && !why.endsWith(QLatin1Char('.')))
        why += QLatin1Char('.');
    return why;
}

QString notOpened(const QString &port, int status, const QString &settingsPlace)
{
    return LoadText(TxPortNotOpened).arg(port, cause(status), settingsPlace);
}

bool isLinkFailure(int status)
{
    return status < -1 || status == ScpStatus::ServerNotActive || TMplComPort::StationUnreachable(status);
}

int linkCause(const TMplComPort *port, int status)
{
    if (status == ScpStatus::ServerNotActive && port && port->PortState() != TMplComPort::PortReady
        && port->LastError() > 0)
        return port->LastError();
    return status;
}

QString portDescription(TMplComPort &port, int station)
{
    if (const ScpCommSettings *applied = port.CommSettings())
        return portDescription(*applied, station);
    if (port.PortState() != TMplComPort::PortUnset)
        return {};
    // Never opened: nothing is on the line, and the settings file it starts with tells.
    ScpCommSettings record;
    if (port.ReadCommSettings(port.SettingsFileName(), record) != 0)
        return {};
    return portDescription(record, station);
}

QString failedPortHint(TMplComPort &port, int status, int station)
{
    QString hint = LoadText(status);
    StripMessageKind(hint);
    const QString where = portDescription(port, station);
    if (!where.isEmpty())
        hint += QLatin1Char('\n') + where;
    return hint;
}

QString causeOnPort(TMplComPort *port, int status, int station)
{
    const bool link = port && isLinkFailure(status);
    QString why = AsClause(status != 0 ? LoadText(link ? linkCause(port, status) : status) : QString());
    while (why.endsWith(QLatin1Char('.')))
        why.chop(1);
    const QString where = link ? portDescription(*port, station) : QString();
    return where.isEmpty() ? why : QStringLiteral("%1 (%2)").arg(why, where);
}

} // namespace PortFailureText
