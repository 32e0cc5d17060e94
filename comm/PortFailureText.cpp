/*
 * Turns a failed status into text for the user. The functions first decide whether the status is a
 * failure of the link, then let linkCause replace a bare "not active" with the port's own last
 * error, and add the port's description taken from its settings. linkFailure, causeOnPort and
 * causeSentenceOnPort differ in the sentence they build from these parts, and the showStatus
 * overloads put the result in a message box. The one shared state is programWording, which
 * setProgramWording should fill before the shorter showStatus is used.
 */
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

// The program's own statuses that lie inside the socket codes' range (16000..16999): a
// window's refusal of its typed values (16525) or a controller base it cannot take. The
// line answered for them; worded as a silent station they would send the user to the cable.
bool ownStatus(int status)
{
    return status == 16525 || status == ScpStatus::InvalidBaseCrc || status == ScpStatus::InvalidSpecBase
        || status == ScpStatus::InvalidBaseVersion;
}

// Its text ids are 0 until setProgramWording runs, which showStatus reads as "no wording set".
LinkWording programWording;
} // namespace

QString portDescription(const ScpCommSettings &record, int station)
{
    if (record.transport != ScpCommSettings::TransportEthernet)
        return LoadText(TxPortSerial).arg(record.pcpsPort).arg(SerialDeviceMap::devicePath(record.pcpsPort));
    if (station < 0)
        return QStringLiteral("Ethernet");
    // The station number indexes record.stations, whose entry is the channel; station 0 uses entry
    // 255.
    const int at = station == 0 ? 255 : station;
    const int channel = at >= 0 && at < ScpCommSettings::Stations ? record.stations[size_t(at)] : -1;
    // The channel index comes from the settings record, so it is held against both the record's
    // channel count and the array's capacity before it is used.
    if (channel < 0 || channel >= record.channelCount || channel >= ScpCommSettings::MaxChannels)
        return LoadText(TxNoChannel).arg(at);
    const ScpChannelSettings &c = record.channels[size_t(channel)];
    return LoadText(TxPortChannel).arg(c.udp ? QStringLiteral("UDP") : QStringLiteral("TCP"), c.ip).arg(c.port);
}

QString cause(int status)
{
    QString why = status != 0 ? LoadText(status) : QString();
    StripMessageKind(why);
    // Adds the full stop only where the text lacks one, so messages can place the cause as a
    // finished sentence.
    if (!why.isEmpty() && !why.endsWith(QLatin1Char('.')))
        why += QLatin1Char('.');
    return why;
}

QString notOpened(const QString &port, int status, const QString &settingsPlace)
{
    // One arg call fills the three places in a single pass, so a "%1" inside the port name or the
    // cause is not taken for a place marker.
    return LoadText(TxPortNotOpened).arg(port, cause(status), settingsPlace);
}

bool isLinkFailure(int status)
{
    // The first test leaves out -1, which this unit does not by itself take as a failure of the
    // link.
    return status < -1 || status == ScpStatus::ServerNotActive || TMplComPort::StationUnreachable(status);
}

int linkCause(const TMplComPort *port, int status)
{
    // The port's own error is used just when it is positive and the port is not ready; otherwise
    // the status stands, also for a null port.
    if (status == ScpStatus::ServerNotActive && port && port->PortState() != TMplComPort::PortReady
        && port->LastError() > 0)
        return port->LastError();
    return status;
}

QString portDescription(TMplComPort &port, int station)
{
    if (const ScpCommSettings *applied = port.CommSettings())
        return portDescription(*applied, station);
    // A port that has left the unset state but holds no settings gets an empty description, which
    // callers treat as "leave the port out".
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

// linkCause runs before the wording hook, so the hook sees the port's own error rather than "not
// active". A null port or a status that is no link failure gives the bare clause without the port
// in brackets.
QString causeOnPort(TMplComPort *port, int status, int station, int (*wording)(int status))
{
    const bool link = port && isLinkFailure(status);
    int id = link ? linkCause(port, status) : status;
    if (wording)
        id = wording(id);
    QString why = AsClause(id != 0 ? LoadText(id) : QString());
    // Full stops are removed before the brackets are added, or the result would read "cause.
    // (port)".
    while (why.endsWith(QLatin1Char('.')))
        why.chop(1);
    const QString where = link ? portDescription(*port, station) : QString();
    return where.isEmpty() ? why : QStringLiteral("%1 (%2)").arg(why, where);
}

QString causeOnPortEnded(TMplComPort *port, int status, int station)
{
    return causeOnPort(port, status, station) + QLatin1Char('.');
}

// Works as causeOnPort but starts from cause(), so the capital stays; the full stop is moved
// behind the brackets when a port description follows.
QString causeSentenceOnPort(TMplComPort *port, int status, int station)
{
    const bool link = port && isLinkFailure(status);
    QString why = cause(link ? linkCause(port, status) : status);
    const QString where = link ? portDescription(*port, station) : QString();
    if (where.isEmpty())
        return why;
    while (why.endsWith(QLatin1Char('.')))
        why.chop(1);
    return QStringLiteral("%1 (%2).").arg(why, where);
}

QString silentStation(TMplComPort *port, int station, int textId)
{
    QString text = LoadText(textId);
    StripMessageKind(text);
    // The station replaces the lowest place marker first and the port the next one, so a text
    // without %2 would lose the port.
    text = text.arg(station).arg(port ? portDescription(*port, station) : QString());
    if (port && port->PortState() != TMplComPort::PortReady)
        text += QLatin1Char(' ') + cause(linkCause(port, ScpStatus::ServerNotActive));
    return text;
}

QString linkFailure(TMplComPort *port, int station, int status, const LinkWording &wording)
{
    // An empty result tells showStatus to show the status by its own id instead.
    if (!port || !isLinkFailure(status) || ownStatus(status))
        return {};
    const QString where = portDescription(*port, station);
    int why = linkCause(port, status);
    if (wording.causeWording)
        why = wording.causeWording(why);
    // Depends on the order of the port states: those below PortNoLink are worded as a port that
    // did not open, the rest as a station that did not answer.
    if (port->PortState() < TMplComPort::PortNoLink)
        return notOpened(where, why, LoadText(wording.settingsPlaceText));
    return LoadText(wording.stationSilentText).arg(QString::number(station), where, cause(why));
}

int showStatus(TMplComPort *port, int station, int status, const LinkWording &wording)
{
    const QString text = linkFailure(port, station, status, wording);
    if (!text.isEmpty())
        return ShowMessageBox(text, MkErw, MbFlags::DefButton1);
    // The status goes to the wording hook unchanged here, without linkCause, since the line did
    // not fail.
    return ShowMessageId(wording.causeWording ? wording.causeWording(status) : status);
}

void setProgramWording(const LinkWording &wording)
{
    programWording = wording;
}

int showStatus(TMplComPort *port, int station, int status)
{
    // Repeats linkFailure's conditions because causeSentenceOnPort, used when no wording is set,
    // does not leave out the program's own statuses.
    if (port && isLinkFailure(status) && !ownStatus(status)) {
        const QString text = programWording.stationSilentText != 0
                                 ? linkFailure(port, station, status, programWording)
                                 : causeSentenceOnPort(port, status, station);
        return ShowMessageBox(text, MkErw, MbFlags::DefButton1);
    }
    return ShowMessageId(status);
}

} // namespace PortFailureText
