/*
 * Edits the channel array of a communication record in place and formats the names of its rows.
 * Used channels fill the slots from 0 without gaps, and station links hold slot indexes, so a
 * deletion has to move channels and renumber links together.
 */
#include "devsetup/ScpChannelTable.h"

#include "comm/ScpCommSettings.h"
#include "support/Texts.h"

#include <algorithm>

namespace ScpChannelTable {

bool AddChannel(ScpCommSettings &record)
{
    if (record.channelCount < 0 || record.channelCount >= ScpCommSettings::MaxChannels)
        return false;
    ScpChannelSettings &c = record.channels[size_t(record.channelCount)];
    // Resets the slot first, so fields without a default below keep nothing from earlier use.
    c = ScpChannelSettings();
    c.ip = QStringLiteral("127.0.0.1");
    c.port = DefaultPort;
    c.failFramesToReset = DefaultFails;
    c.respTmo = DefaultRespTmo;
    c.conexTmo = DefaultConexTmo;
    c.transmitTmo = DefaultTransmitTmo;
    ++record.channelCount;
    return true;
}

bool DeleteChannel(ScpCommSettings &record, int index)
{
    const int count = std::min(record.channelCount, ScpCommSettings::MaxChannels);
    if (index < 0 || index >= count)
        return false;
    for (int i = index; i + 1 < count; ++i)
        record.channels[size_t(i)] = record.channels[size_t(i + 1)];
    record.channels[size_t(count - 1)] = ScpChannelSettings();
    record.channelCount = count - 1;
    // After deleting channel 2, a link to 2 becomes -1, 4 becomes 3, and 1 or -1 stays.
    for (int32_t &link : record.stations) {
        if (link == index)
            link = -1;
        else if (link > index)
            --link;
    }
    return true;
}

QString ChannelName(int index)
{
    // The loaded text is itself the printf format, so translations must keep one integer
    // conversion.
    return QString::asprintf(LoadText(19412).toUtf8().constData(), index);
}

QString StationRowName(int station)
{
    return QStringLiteral("PLC_%1").arg(station, 4, 10, QLatin1Char('0'));
}

} // namespace ScpChannelTable
