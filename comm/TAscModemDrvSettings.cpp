// The communication settings file of TAscModemDrv: reading, validation, writing,
// applying the record, and the Ethernet channels and station map it describes.
#include "comm/TAscModemDrv.h"

#include "comm/EScp.h"
#include "comm/ScpSettingsKeys.h"
#include "comm/ScpStatus.h"
#include "support/IniDocument.h"

#include <QFileInfo>

#include <algorithm>

namespace {

using namespace ScpSettingsKeys;

const QString kPlcId = QStringLiteral("PLC_ID");

QString channelSection(int n)
{
    // Pads to two digits: 3 gives "CHANNEL_03".
    return QStringLiteral("CHANNEL_%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString stationKey(int n)
{
    // Pads to three digits: 7 gives "007".
    return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

} // namespace

// Fills `record`, and also sets the Ethernet mode and, when no channels exist yet, builds them and
// the station map. It does not touch m_settings unless the caller passes Settings() as the record.
int TAscModemDrv::ReadSettings(const QString &fileName, ScpCommSettings &record)
{
    IniDocument ini;
    if (!LoadIni(ResolvePath(fileName), ini))
        return ScpStatus::SettingsFileAccess;

    // Reading does not stop at an error: the result is the last one met.
    int error = 0;
    ScpCommSettings s; // zeroed
    s.stations.fill(0);
    ReadSection(ini, WebSection, s, error);
    ReadSection(ini, ServerSection, s, error);

    // Channel sections, from 00 upward up to the first missing one.
    int count = 0;
    // A gap ends the list: with sections 00, 01 and 03 the count is 2 and 03 is not read.
    while (count < ScpCommSettings::MaxChannels && ini.SectionExists(channelSection(count))) {
        ReadChannel(ini, channelSection(count), s.channels[size_t(count)], error);
        ++count;
    }
    s.channelCount = count;

    if (ini.SectionExists(kPlcId)) {
        for (int st = 0; st < ScpCommSettings::Stations; ++st)
            s.stations[size_t(st)] = ini.ReadInteger(kPlcId, stationKey(st), -1);
    } else {
        s.stations.fill(-1);
    }

    // Existing channels and their map are kept on a second reading. CloseChannels must run first
    // for a changed file to take effect here.
    if (m_channels.empty()) {
        std::array<int32_t, ScpCommSettings::Stations> table;
        const int r = ReadStationTable(ini, table);
        // A bad station table builds no channels at all, while the rest of the file is still read.
        if (r != 0) {
            error = r;
        } else {
            for (int i = 0; i < count; ++i) {
                // A channel counts as in use when at least one station points to it; OpenChannels
                // skips the others.
                const bool inUse = std::find(table.begin(), table.end(), i) != table.end();
                AddChannel(s.channels[size_t(i)], i, inUse);
            }
            MapStations(table);
            for (int32_t ch : table)
                if (ch != -1 && (ch < 0 || ch >= count))
                    error = ScpStatus::PlcIdSection;
        }
    }

    ReadSection(ini, PortSection, s, error);
    s.transport = s.pcpsTCP ? ScpCommSettings::TransportEthernet : ScpCommSettings::TransportSerial;
    // Takes effect even when the reading ends in an error, without waiting for ApplySettings.
    SetEthernetMode(s.pcpsTCP);
    if (!ini.SectionExists(PortSection))
        error = ScpStatus::BadSettingsFile;

    // The caller gets the values read even when an error is returned, so the return code must be
    // checked before they are used.
    record = s;
    // Validation runs only after a clean reading, so its result cannot hide a reading error.
    if (error == 0) {
        error = ValidateSettings(record);
        if (error == 0)
            m_settingsLoaded = true;
    }
    return error;
}

int TAscModemDrv::ReadStationTable(const IniDocument &ini, std::array<int32_t, ScpCommSettings::Stations> &table)
{
    table.fill(-1);
    if (!ini.SectionExists(kPlcId))
        return 0;
    int result = 0;
    // Goes by the keys in the file, so "7" and "007" both name station 7. A key that is no number
    // ends the reading at once; a number out of range is skipped and reported at the end.
    for (const QString &key : ini.ReadSection(kPlcId)) {
        bool ok = false;
        const int station = key.trimmed().toInt(&ok);
        if (!ok)
            return ScpStatus::PlcIdSection;
        // Station 0 is refused as a key although the table has a slot for it.
        if (station < 1 || station > ScpCommSettings::Stations - 1) {
            result = ScpStatus::PlcIdSection;
            continue;
        }
        table[size_t(station)] = ini.ReadInteger(kPlcId, key, -1);
    }
    return result;
}

void TAscModemDrv::AddChannel(const ScpChannelSettings &settings, int index, bool inUse)
{
    // Without a factory a null entry is stored, so that indexes still match the channel sections
    // and the station map.
    m_channels.push_back(m_channelFactory ? m_channelFactory(settings, index, inUse) : nullptr);
}

void TAscModemDrv::MapStations(const std::array<int32_t, ScpCommSettings::Stations> &table)
{
    m_stationMap.fill(-1);
    for (int st = 0; st < ScpCommSettings::Stations; ++st) {
        const int ch = table[size_t(st)];
        // An entry with no matching channel stays -1, so the map holds only valid indexes.
        if (ch >= 0 && ch < int(m_channels.size()))
            m_stationMap[size_t(st)] = ch;
    }
}

void TAscModemDrv::FreeChannels()
{
    m_channels.clear();
    // Cleared together with the channels, as its indexes would otherwise point at channels that
    // are gone.
    m_stationMap.fill(-1);
}

ScpChannel *TAscModemDrv::Channel(int index) const
{
    // Returns null for -1 too, which lets ChannelForStation pass on the index of an unmapped
    // station unchecked.
    return index >= 0 && index < int(m_channels.size()) ? m_channels[size_t(index)].get() : nullptr;
}

int TAscModemDrv::ChannelIndexForStation(int station) const
{
    return station >= 0 && station < ScpCommSettings::Stations ? m_stationMap[size_t(station)] : -1;
}

ScpChannel *TAscModemDrv::ChannelForStation(int station) const
{
    return Channel(ChannelIndexForStation(station));
}

int TAscModemDrv::OpenChannels()
{
    // Opens in index order and stops at the first hard error; channels opened before it stay open.
    for (size_t i = 0; i < m_channels.size(); ++i) {
        ScpChannel *c = m_channels[i].get();
        if (!c) {
            // No socket implementation installed: a channel that serves stations
            // cannot open.
            if (std::find(m_stationMap.begin(), m_stationMap.end(), int(i)) != m_stationMap.end())
                return ScpStatus::ChannelNotOpen;
            continue;
        }
        if (!c->InUse())
            continue;
        const int r = c->Open();
        // A connect time-out does not stop the loop, so one unreachable device does not keep the
        // remaining channels from being opened.
        if (r != 0 && r != ScpStatus::ConnectTimeout)
            return r;
    }
    return 0;
}

int TAscModemDrv::CloseChannels()
{
    for (auto &c : m_channels)
        if (c)
            c->Close();
    // Closing also destroys the channels: pointers got from Channel become invalid, and
    // OpenChannels finds nothing until ReadSettings builds them again.
    FreeChannels();
    return 0;
}

int TAscModemDrv::WriteSettings(const QString &fileName, const ScpCommSettings &r)
{
    const QString path = ResolvePath(fileName);
    // Only an existing file is updated. It is loaded first, so sections not rewritten below are
    // carried over.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return ScpStatus::SettingsFileNotFound;
    IniDocument ini;
    if (!LoadIni(path, ini))
        return ScpStatus::SettingsFileAccess;

    WriteSection(ini, WebSection, r);
    WriteSection(ini, ServerSection, r);
    // Runs over all two-digit names rather than MaxChannels. If a file with four channels gets a
    // record with two, sections 02 and 03 would otherwise be read back as channels.
    for (int n = 0; n < 100 && ini.SectionExists(channelSection(n)); ++n)
        ini.EraseSection(channelSection(n));
    // Keeps a wrong count in the record from indexing past the channel array.
    const int count = std::clamp(int(r.channelCount), 0, ScpCommSettings::MaxChannels);
    for (int n = 0; n < count; ++n)
        WriteChannel(ini, channelSection(n), r.channels[size_t(n)]);
    ini.EraseSection(kPlcId);
    // Unmapped stations are left out; ReadSettings gives a missing key, or a missing section, the
    // value -1 again.
    for (int st = 0; st < ScpCommSettings::Stations; ++st)
        if (r.stations[size_t(st)] != -1)
            ini.WriteInteger(kPlcId, stationKey(st), r.stations[size_t(st)]);
    WriteSection(ini, PortSection, r);

    // A failed write must not pass for a saved file.
    return SaveIni(path, ini) ? 0 : ScpStatus::SettingsFileAccess;
}

// Returns the first rule broken, so the order of the tests decides which code is reported when
// several fields are wrong.
int TAscModemDrv::ValidateSettings(const ScpCommSettings &s)
{
    using namespace ScpStatus;
    // Both limits are allowed values: a frame length of 49 or 249 passes, 48 or 250 does not.
    auto outside = [](int v, int lo, int hi) { return v < lo || v > hi; };
    // A control character (NUL included) would cut or break the field in the file
    // and in every record that carries it.
    if (const int field = ControlCharacterField(s))
        return field;
    if (s.M_USE_SCP_SERVER) {
        if (s.M_SERVER_PORT == 0)
            return ServerPortMissing;
        if (!s.M_SCP_SERVER_FILE.isEmpty()) {
            if (s.M_SCP_SERVER_CLASS.isEmpty())
                return ServerClassMissing;
            if (s.M_SCP_SERVER_NAME.isEmpty())
                return ServerNameMissing;
        }
    }
    if (outside(s.pcpsRespThreadTmo, 1, 60000))
        return BadTimeout;
    if (outside(s.pcpsDlyStartTransmition, 0, 60000))
        return BadDelay;
    if (outside(s.MAX_DATA_FRAME_LEN, 49, 249))
        return BadMaxFrame;
    if (s.pcpsFailFramesToReset < 5)
        return FailFrames;
    if (outside(s.pcpsScpConnectionRetry, 1, 5))
        return BadRetry;
    if (outside(s.pcpsScpConexTmo, 1, 60000))
        return BadTimeout;
    if (outside(s.pcpsScpComRetry, 1, 5))
        return BadRetry;
    if (outside(s.pcpsScpRespTmo, 1, 60000))
        return BadTimeout;
    // Together with the next test this keeps connection time-out <= response time-out < thread
    // time-out. 2000, 2000 and 2001 pass; 3000, 2000 and 5000 give ConexAboveResp; 1000, 3000 and
    // 3000 give ServerTmoTooShort.
    if (s.pcpsScpRespTmo < s.pcpsScpConexTmo)
        return ConexAboveResp;
    if (s.pcpsScpRespTmo >= s.pcpsRespThreadTmo)
        return ServerTmoTooShort;
    // The remaining rules concern the serial line, so an Ethernet record may carry any values
    // there.
    if (s.transport == ScpCommSettings::TransportEthernet)
        return 0;
    // Checked even with modem support on, although ApplySettings then uses the modem port.
    if (outside(s.pcpsPort, 1, 256))
        return InvalidPort;
    static const int bauds[] = {300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    if (std::find(std::begin(bauds), std::end(bauds), s.pcpsBaud) == std::end(bauds))
        return InvalidBaud;
    if (outside(s.pcpsParity, 0, 4))
        return InvalidParity;
    if (outside(s.pcpsStopBits, 1, 2))
        return InvalidStopBits;
    if (outside(s.pcpsDataBits, 5, 8))
        return InvalidDataBits;
    if (s.pcpsModemSuport && outside(s.pcpsModemPort, 1, 256))
        return InvalidModemPort;
    if (s.pcpsModemSuport && s.pcpsAutoConnect && s.pcpsPhone.isEmpty())
        return AutoConnectNoPhone;
    // The radio and RS-485 ranges apply whether or not these options are switched on.
    if (outside(s.pcpsRadioExtraBytes, 0, 10) || outside(s.pcpsRS485ExtraBytes, 0, 10))
        return FillBytes;
    if (outside(s.pcpsRadioRTSExtTime, 0, 200) || outside(s.pcpsRS485RTSExtTime, 0, 200))
        return CarrierTime;
    if (outside(s.pcpsRadioRemCarrierOffTime, 0, 200) || outside(s.pcpsRS485RemRtsOffTime, 0, 200))
        return CarrierOffTime;
    // One code covers all seven strings, and only emptiness is tested, not the commands
    // themselves.
    if (s.pcpsModemSuport &&
        (s.pcpsModemCheckString.isEmpty() || s.pcpsModemResetString.isEmpty() || s.pcpsModemInitString.isEmpty() ||
         s.pcpsModemDialString.isEmpty() || s.pcpsModemExitString.isEmpty() || s.pcpsModemHangupString.isEmpty() ||
         s.pcpsModemAnswerString.isEmpty()))
        return ModemStringMissing;
    return 0;
}

void TAscModemDrv::ApplySettings(const ScpCommSettings *record)
{
    if (record)
        m_settings = *record;
    else if (!m_settingsLoaded)
        throw EScp(ScpStatus::NoParameters);
    m_configured = true;
    SetEthernetMode(m_settings.transport == ScpCommSettings::TransportEthernet);
    // In Ethernet mode the serial properties, the modem switch included, keep their former values.
    if (EthernetMode())
        return;
    SetPort(m_settings.pcpsModemSuport ? m_settings.pcpsModemPort : m_settings.pcpsPort);
    SetBaud(m_settings.pcpsBaud);
    SetParity(m_settings.pcpsParity);
    SetStopBits(m_settings.pcpsStopBits);
    SetDataBits(m_settings.pcpsDataBits);
    SetRS485(m_settings.pcpsRS485Suport);
    SetModem(m_settings.pcpsModemSuport);
    SetRadio(m_settings.pcpsDataRadioSuport != 0);
}
