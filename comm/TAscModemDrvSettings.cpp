// The communication settings file of TAscModemDrv: reading, validation, writing,
// applying the record, and the Ethernet channels and station map it describes.
#include "comm/TAscModemDrv.h"

#include "comm/EScp.h"
#include "platform/Cp1252.h"
#include "platform/FilePaths.h"
#include "support/IniDocument.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

constexpr int kNoParameters = 19007;
constexpr int kFileAccess = 19013;
constexpr int kTextOverflow = 19015;
constexpr int kBadConfigFile = 19061;
constexpr int kFileNotFound = 19063;
constexpr int kPlcIdSection = 19401;

const QString kPort = QStringLiteral("PC_PORT_SESSION");
const QString kServer = QStringLiteral("PC_SERVER_SESSION");
const QString kWeb = QStringLiteral("WEB_SERVER_SESSION");
const QString kPlcId = QStringLiteral("PLC_ID");

QString channelSection(int n)
{
    return QStringLiteral("CHANNEL_%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString stationKey(int n)
{
    return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

QString resolvePath(const QString &fileName)
{
    return platform::FilePaths::resolveNoCase(QFileInfo(fileName).absoluteFilePath());
}

bool loadIni(const QString &path, IniDocument &ini)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QString text = platform::Cp1252::decode(f.readAll());
    ini.setLines(text.split(QLatin1Char('\n')));
    return true;
}

bool saveIni(const QString &path, const IniDocument &ini)
{
    return platform::FilePaths::writeWhole(path, platform::Cp1252::encode(ini.lines().join(QLatin1String("\r\n"))));
}

// A text key whose field holds `width - 1` characters. A longer value leaves the
// field empty; `error` then becomes 19015 when `strict`.
QString readText(const IniDocument &ini, const QString &section, const QString &key, const QString &def, int width,
                 bool strict, int &error)
{
    const QString v = ini.ReadString(section, key, def);
    if (platform::Cp1252::encode(v).size() > width - 1) {
        if (strict)
            error = kTextOverflow;
        return QString();
    }
    return v;
}

} // namespace

int TAscModemDrv::ReadSettings(const QString &fileName, ScpCommSettings &record)
{
    const QString path = resolvePath(fileName);
    if (fileName.isEmpty() || !QFileInfo(path).isFile())
        return kFileAccess;
    IniDocument ini;
    if (!loadIni(path, ini))
        return kFileAccess;

    int error = 0;
    const ScpCommSettings def = ScpCommSettings::Defaults();
    ScpCommSettings s; // zeroed
    s.stations.fill(0);

    s.M_USE_WEB_SERVER = ini.ReadBool(kWeb, QStringLiteral("M_USE_WEB_SERVER"), false);
    int ignored = 0;
    s.M_WEB_SERVER_NAME = readText(ini, kWeb, QStringLiteral("M_WEB_SERVER_NAME"), def.M_WEB_SERVER_NAME,
                                   ScpCommSettings::WebServerNameWidth, false, ignored);
    s.M_WEB_SERVER_PORT = ini.ReadInteger(kWeb, QStringLiteral("M_WEB_SERVER_PORT"), 5000);
    s.M_WEB_LINK_NAME = readText(ini, kWeb, QStringLiteral("M_WEB_LINK_NAME"), QString(),
                                 ScpCommSettings::WebLinkWidth, false, ignored);
    s.M_WEB_USER_NAME = readText(ini, kWeb, QStringLiteral("M_WEB_USER_NAME"), QString(),
                                 ScpCommSettings::WebUserWidth, false, ignored);

    s.M_USE_SCP_SERVER = ini.ReadBool(kServer, QStringLiteral("M_USE_SCP_SERVER"), false);
    s.M_SCP_SERVER_CLASS = readText(ini, kServer, QStringLiteral("M_SCP_SERVER_CLASS"), QString(),
                                    ScpCommSettings::ServerClassWidth, true, error);
    s.M_SCP_SERVER_NAME = readText(ini, kServer, QStringLiteral("M_SCP_SERVER_NAME"), QString(),
                                   ScpCommSettings::ServerNameWidth, true, error);
    s.M_SCP_SERVER_FILE = readText(ini, kServer, QStringLiteral("M_SCP_SERVER_FILE"), QString(),
                                   ScpCommSettings::ServerFileWidth, false, ignored);
    s.M_SERVER_HOST_NAME = readText(ini, kServer, QStringLiteral("M_SERVER_HOST_NAME"), QString(),
                                    ScpCommSettings::ServerHostWidth, true, error);
    s.M_SERVER_IPADD = readText(ini, kServer, QStringLiteral("M_SERVER_IPADD"), QString(),
                                ScpCommSettings::ServerIpWidth, true, error);
    s.M_SERVER_PORT = ini.ReadInteger(kServer, QStringLiteral("M_SERVER_PORT"), 2000);
    s.M_SERVER_TMO = ini.ReadInteger(kServer, QStringLiteral("M_SERVER_TMO"), 5000);

    s.pcpsTCP = ini.ReadBool(kPort, QStringLiteral("pcpsTCP"), false);
    s.transport = s.pcpsTCP ? ScpCommSettings::TransportEthernet : ScpCommSettings::TransportSerial;
    SetEthernetMode(s.pcpsTCP);

    // Channel sections, from 00 upward up to the first missing one.
    int count = 0;
    while (count < ScpCommSettings::MaxChannels && ini.SectionExists(channelSection(count))) {
        const QString sec = channelSection(count);
        ScpChannelSettings &c = s.channels[size_t(count)];
        c.ip = readText(ini, sec, QStringLiteral("IP"), QString(), ScpChannelSettings::IpWidth, true, error);
        c.port = ini.ReadInteger(sec, QStringLiteral("PORT"), 1001);
        c.udp = ini.ReadBool(sec, QStringLiteral("UDP"), false);
        c.broadcast = ini.ReadBool(sec, QStringLiteral("BROADCAST"), false);
        c.failFramesToReset = ini.ReadInteger(sec, QStringLiteral("pcpsFailFramesToReset"), 20);
        c.respTmo = ini.ReadInteger(sec, QStringLiteral("pcpsScpRespTmo"), 800);
        c.conexTmo = ini.ReadInteger(sec, QStringLiteral("pcpsScpConexTmo"), 350);
        c.transmitTmo = ini.ReadInteger(sec, QStringLiteral("pcpsScpTransmitTimeout"), 300);
        ++count;
    }
    s.channelCount = count;

    if (ini.SectionExists(kPlcId)) {
        for (int st = 0; st < ScpCommSettings::Stations; ++st)
            s.stations[size_t(st)] = ini.ReadInteger(kPlcId, stationKey(st), -1);
    } else {
        s.stations.fill(-1);
    }

    if (m_channels.empty()) {
        std::array<int32_t, ScpCommSettings::Stations> table;
        const int r = ReadStationTable(ini, table);
        if (r != 0) {
            error = r;
        } else {
            for (int i = 0; i < count; ++i) {
                bool inUse = false;
                for (int32_t ch : table)
                    if (ch == i) {
                        inUse = true;
                        break;
                    }
                AddChannel(s.channels[size_t(i)], i, inUse);
            }
            MapStations(table);
            for (int32_t ch : table)
                if (ch != -1 && (ch < 0 || ch >= count))
                    error = kPlcIdSection;
        }
    }

    s.pcpsPort = ini.ReadInteger(kPort, QStringLiteral("pcpsPort"), def.pcpsPort);
    s.pcpsBaud = ini.ReadInteger(kPort, QStringLiteral("pcpsBaud"), def.pcpsBaud);
    s.pcpsParity = ini.ReadInteger(kPort, QStringLiteral("pcpsParity"), def.pcpsParity);
    s.pcpsStopBits = ini.ReadInteger(kPort, QStringLiteral("pcpsStopBits"), def.pcpsStopBits);
    s.pcpsDataBits = ini.ReadInteger(kPort, QStringLiteral("pcpsDataBits"), def.pcpsDataBits);
    s.pcpsRespThreadTmo = ini.ReadInteger(kPort, QStringLiteral("pcpsRespThreadTmo"), def.pcpsRespThreadTmo);
    s.MAX_DATA_FRAME_LEN = ini.ReadInteger(kPort, QStringLiteral("MAX_DATA_FRAME_LEN"), def.MAX_DATA_FRAME_LEN);
    s.pcpsDlyStartTransmition =
        ini.ReadInteger(kPort, QStringLiteral("pcpsDlyStartTransmition"), def.pcpsDlyStartTransmition);
    s.pcpsFailFramesToReset = ini.ReadInteger(kPort, QStringLiteral("pcpsFailFramesToReset"), def.pcpsFailFramesToReset);
    s.pcpsScpRespTmo = ini.ReadInteger(kPort, QStringLiteral("pcpsScpRespTmo"), def.pcpsScpRespTmo);
    s.pcpsScpConexTmo = ini.ReadInteger(kPort, QStringLiteral("pcpsScpConexTmo"), def.pcpsScpConexTmo);
    s.pcpsScpComRetry = ini.ReadInteger(kPort, QStringLiteral("pcpsScpComRetry"), def.pcpsScpComRetry);
    s.pcpsScpConnectionRetry =
        ini.ReadInteger(kPort, QStringLiteral("pcpsScpConnectionRetry"), def.pcpsScpConnectionRetry);
    s.pcpsScpInterCharTmo = ini.ReadInteger(kPort, QStringLiteral("pcpsScpInterCharTmo"), def.pcpsScpInterCharTmo);
    s.pcpsShortModemTmo = ini.ReadInteger(kPort, QStringLiteral("pcpsShortModemTmo"), def.pcpsShortModemTmo);
    s.pcpsModemFastResponse = ini.ReadInteger(kPort, QStringLiteral("pcpsModemFastResponse"), def.pcpsModemFastResponse);
    s.pcpsModemConnectTmo = ini.ReadInteger(kPort, QStringLiteral("pcpsModemConnectTmo"), def.pcpsModemConnectTmo);
    s.pcpsModemDiscTmo = ini.ReadInteger(kPort, QStringLiteral("pcpsModemDiscTmo"), def.pcpsModemDiscTmo);
    s.pcpsAutoConnect = ini.ReadBool(kPort, QStringLiteral("pcpsAutoConnect"), false);
    s.pcpsRS485Suport = ini.ReadBool(kPort, QStringLiteral("pcpsRS485Suport"), false);
    s.pcpsRS485ExtraBytes = ini.ReadInteger(kPort, QStringLiteral("pcpsRS485ExtraBytes"), def.pcpsRS485ExtraBytes);
    s.pcpsRS485RemRtsOffTime =
        ini.ReadInteger(kPort, QStringLiteral("pcpsRS485RemRtsOffTime"), def.pcpsRS485RemRtsOffTime);
    s.pcpsRS485RTSExtTime = ini.ReadInteger(kPort, QStringLiteral("pcpsRS485RTSExtTime"), def.pcpsRS485RTSExtTime);
    s.pcpsDataRadioSuport = ini.ReadInteger(kPort, QStringLiteral("pcpsDataRadioSuport"), def.pcpsDataRadioSuport);
    s.pcpsRadioExtraBytes = ini.ReadInteger(kPort, QStringLiteral("pcpsRadioExtraBytes"), def.pcpsRadioExtraBytes);
    s.pcpsRadioRemCarrierOffTime =
        ini.ReadInteger(kPort, QStringLiteral("pcpsRadioRemCarrierOffTime"), def.pcpsRadioRemCarrierOffTime);
    s.pcpsRadioRTSExtTime = ini.ReadInteger(kPort, QStringLiteral("pcpsRadioRTSExtTime"), def.pcpsRadioRTSExtTime);
    s.pcpsModemSuport = ini.ReadBool(kPort, QStringLiteral("pcpsModemSuport"), false);
    s.pcpsModemPort = ini.ReadInteger(kPort, QStringLiteral("pcpsModemPort"), def.pcpsModemPort);
    s.pcpsPhone = readText(ini, kPort, QStringLiteral("pcpsPhone"), QString(), ScpCommSettings::PhoneWidth, true, error);
    s.pcpsModemCheckString = readText(ini, kPort, QStringLiteral("pcpsModemCheckString"), def.pcpsModemCheckString,
                                      ScpCommSettings::ModemStringWidth, true, error);
    s.pcpsModemResetString = readText(ini, kPort, QStringLiteral("pcpsModemResetString"), def.pcpsModemResetString,
                                      ScpCommSettings::ModemStringWidth, true, error);
    s.pcpsModemInitString = readText(ini, kPort, QStringLiteral("pcpsModemInitString"), def.pcpsModemInitString,
                                     ScpCommSettings::ModemInitWidth, true, error);
    s.pcpsModemDialString = readText(ini, kPort, QStringLiteral("pcpsModemDialString"), def.pcpsModemDialString,
                                     ScpCommSettings::ModemStringWidth, true, error);
    s.pcpsModemExitString = readText(ini, kPort, QStringLiteral("pcpsModemExitString"), def.pcpsModemExitString,
                                     ScpCommSettings::ModemStringWidth, true, error);
    s.pcpsModemHangupString = readText(ini, kPort, QStringLiteral("pcpsModemHangupString"),
                                       def.pcpsModemHangupString, ScpCommSettings::ModemStringWidth, true, error);
    s.pcpsModemAnswerString = readText(ini, kPort, QStringLiteral("pcpsModemAnswerString"),
                                       def.pcpsModemAnswerString, ScpCommSettings::ModemStringWidth, true, error);

    if (!ini.SectionExists(kPort))
        error = kBadConfigFile;

    record = s;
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
    for (const QString &key : ini.ReadSection(kPlcId)) {
        bool ok = false;
        const int station = key.trimmed().toInt(&ok);
        if (!ok)
            return kPlcIdSection;
        if (station < 1 || station > ScpCommSettings::Stations - 1) {
            result = kPlcIdSection;
            continue;
        }
        table[size_t(station)] = ini.ReadInteger(kPlcId, key, -1);
    }
    return result;
}

void TAscModemDrv::AddChannel(const ScpChannelSettings &settings, int index, bool inUse)
{
    const ScpChannel::Factory &factory = ScpChannel::GetFactory();
    m_channels.push_back(factory ? factory(settings, index, inUse) : nullptr);
}

void TAscModemDrv::MapStations(const std::array<int32_t, ScpCommSettings::Stations> &table)
{
    m_stationMap.fill(-1);
    for (int st = 0; st < ScpCommSettings::Stations; ++st) {
        const int ch = table[size_t(st)];
        if (ch >= 0 && ch < int(m_channels.size()))
            m_stationMap[size_t(st)] = ch;
    }
}

void TAscModemDrv::FreeChannels()
{
    m_channels.clear();
    m_stationMap.fill(-1);
}

ScpChannel *TAscModemDrv::Channel(int index) const
{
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
    for (size_t i = 0; i < m_channels.size(); ++i) {
        ScpChannel *c = m_channels[i].get();
        if (!c) {
            // No socket implementation installed: a channel that serves stations
            // cannot open.
            if (std::find(m_stationMap.begin(), m_stationMap.end(), int(i)) != m_stationMap.end())
                return 19010;
            continue;
        }
        if (!c->InUse())
            continue;
        const int r = c->Open();
        if (r != 0 && r != 19118)
            return r;
    }
    return 0;
}

int TAscModemDrv::CloseChannels()
{
    for (auto &c : m_channels)
        if (c)
            c->Close();
    FreeChannels();
    return 0;
}

int TAscModemDrv::WriteSettings(const QString &fileName, const ScpCommSettings &r)
{
    const QString path = resolvePath(fileName);
    if (fileName.isEmpty() || !QFileInfo(path).isFile())
        return kFileNotFound;
    IniDocument ini;
    if (!loadIni(path, ini))
        return kFileAccess;

    ini.WriteBool(kWeb, QStringLiteral("M_USE_WEB_SERVER"), r.M_USE_WEB_SERVER);
    ini.WriteInteger(kWeb, QStringLiteral("M_WEB_SERVER_PORT"), r.M_WEB_SERVER_PORT);
    ini.WriteString(kWeb, QStringLiteral("M_WEB_SERVER_NAME"), r.M_WEB_SERVER_NAME);
    ini.WriteString(kWeb, QStringLiteral("M_WEB_LINK_NAME"), r.M_WEB_LINK_NAME);
    ini.WriteString(kWeb, QStringLiteral("M_WEB_USER_NAME"), r.M_WEB_USER_NAME);

    ini.WriteBool(kServer, QStringLiteral("M_USE_SCP_SERVER"), r.M_USE_SCP_SERVER);
    ini.WriteString(kServer, QStringLiteral("M_SCP_SERVER_CLASS"), r.M_SCP_SERVER_CLASS);
    ini.WriteString(kServer, QStringLiteral("M_SCP_SERVER_NAME"), r.M_SCP_SERVER_NAME);
    ini.WriteString(kServer, QStringLiteral("M_SERVER_HOST_NAME"), r.M_SERVER_HOST_NAME);
    ini.WriteString(kServer, QStringLiteral("M_SERVER_IPADD"), r.M_SERVER_IPADD);
    ini.WriteInteger(kServer, QStringLiteral("M_SERVER_PORT"), r.M_SERVER_PORT);
    ini.WriteInteger(kServer, QStringLiteral("M_SERVER_TMO"), r.M_SERVER_TMO);

    for (int n = 0; n < 100 && ini.SectionExists(channelSection(n)); ++n)
        ini.EraseSection(channelSection(n));
    const int count = std::clamp(int(r.channelCount), 0, ScpCommSettings::MaxChannels);
    for (int n = 0; n < count; ++n) {
        const ScpChannelSettings &c = r.channels[size_t(n)];
        const QString sec = channelSection(n);
        ini.WriteString(sec, QStringLiteral("IP"), c.ip);
        ini.WriteInteger(sec, QStringLiteral("PORT"), c.port);
        ini.WriteBool(sec, QStringLiteral("UDP"), c.udp);
        ini.WriteBool(sec, QStringLiteral("BROADCAST"), c.broadcast);
        ini.WriteInteger(sec, QStringLiteral("pcpsFailFramesToReset"), c.failFramesToReset);
        ini.WriteInteger(sec, QStringLiteral("pcpsScpRespTmo"), c.respTmo);
        ini.WriteInteger(sec, QStringLiteral("pcpsScpConexTmo"), c.conexTmo);
        ini.WriteInteger(sec, QStringLiteral("pcpsScpTransmitTimeout"), c.transmitTmo);
    }

    ini.EraseSection(kPlcId);
    for (int st = 0; st < ScpCommSettings::Stations; ++st)
        if (r.stations[size_t(st)] != -1)
            ini.WriteInteger(kPlcId, stationKey(st), r.stations[size_t(st)]);

    ini.WriteInteger(kPort, QStringLiteral("pcpsTCP"), r.pcpsTCP ? 1 : 0);
    ini.WriteInteger(kPort, QStringLiteral("pcpsPort"), r.pcpsPort);
    ini.WriteInteger(kPort, QStringLiteral("pcpsBaud"), r.pcpsBaud);
    ini.WriteInteger(kPort, QStringLiteral("pcpsParity"), r.pcpsParity);
    ini.WriteInteger(kPort, QStringLiteral("pcpsStopBits"), r.pcpsStopBits);
    ini.WriteInteger(kPort, QStringLiteral("pcpsDataBits"), r.pcpsDataBits);
    ini.WriteInteger(kPort, QStringLiteral("pcpsRespThreadTmo"), r.pcpsRespThreadTmo);
    ini.WriteInteger(kPort, QStringLiteral("MAX_DATA_FRAME_LEN"), r.MAX_DATA_FRAME_LEN);
    ini.WriteInteger(kPort, QStringLiteral("pcpsDlyStartTransmition"), r.pcpsDlyStartTransmition);
    ini.WriteInteger(kPort, QStringLiteral("pcpsFailFramesToReset"), r.pcpsFailFramesToReset);
    ini.WriteInteger(kPort, QStringLiteral("pcpsScpRespTmo"), r.pcpsScpRespTmo);
    ini.WriteInteger(kPort, QStringLiteral("pcpsScpConexTmo"), r.pcpsScpConexTmo);
    ini.WriteInteger(kPort, QStringLiteral("pcpsScpComRetry"), r.pcpsScpComRetry);
    ini.WriteInteger(kPort, QStringLiteral("pcpsScpConnectionRetry"), r.pcpsScpConnectionRetry);
    ini.WriteInteger(kPort, QStringLiteral("pcpsScpInterCharTmo"), r.pcpsScpInterCharTmo);
    ini.WriteInteger(kPort, QStringLiteral("pcpsShortModemTmo"), r.pcpsShortModemTmo);
    ini.WriteInteger(kPort, QStringLiteral("pcpsModemFastResponse"), r.pcpsModemFastResponse);
    ini.WriteInteger(kPort, QStringLiteral("pcpsModemConnectTmo"), r.pcpsModemConnectTmo);
    ini.WriteInteger(kPort, QStringLiteral("pcpsModemDiscTmo"), r.pcpsModemDiscTmo);
    ini.WriteInteger(kPort, QStringLiteral("pcpsAutoConnect"), r.pcpsAutoConnect ? 1 : 0);
    ini.WriteInteger(kPort, QStringLiteral("pcpsRS485Suport"), r.pcpsRS485Suport ? 1 : 0);
    ini.WriteInteger(kPort, QStringLiteral("pcpsRS485ExtraBytes"), r.pcpsRS485ExtraBytes);
    ini.WriteInteger(kPort, QStringLiteral("pcpsRS485RemRtsOffTime"), r.pcpsRS485RemRtsOffTime);
    ini.WriteInteger(kPort, QStringLiteral("pcpsRS485RTSExtTime"), r.pcpsRS485RTSExtTime);
    ini.WriteInteger(kPort, QStringLiteral("pcpsDataRadioSuport"), r.pcpsDataRadioSuport ? 1 : 0);
    ini.WriteInteger(kPort, QStringLiteral("pcpsRadioExtraBytes"), r.pcpsRadioExtraBytes);
    ini.WriteInteger(kPort, QStringLiteral("pcpsRadioRemCarrierOffTime"), r.pcpsRadioRemCarrierOffTime);
    ini.WriteInteger(kPort, QStringLiteral("pcpsRadioRTSExtTime"), r.pcpsRadioRTSExtTime);
    ini.WriteInteger(kPort, QStringLiteral("pcpsModemSuport"), r.pcpsModemSuport ? 1 : 0);
    ini.WriteInteger(kPort, QStringLiteral("pcpsModemPort"), r.pcpsModemPort);
    ini.WriteString(kPort, QStringLiteral("pcpsPhone"), r.pcpsPhone);
    ini.WriteString(kPort, QStringLiteral("pcpsModemCheckString"), r.pcpsModemCheckString);
    ini.WriteString(kPort, QStringLiteral("pcpsModemResetString"), r.pcpsModemResetString);
    ini.WriteString(kPort, QStringLiteral("pcpsModemInitString"), r.pcpsModemInitString);
    ini.WriteString(kPort, QStringLiteral("pcpsModemDialString"), r.pcpsModemDialString);
    ini.WriteString(kPort, QStringLiteral("pcpsModemExitString"), r.pcpsModemExitString);
    ini.WriteString(kPort, QStringLiteral("pcpsModemHangupString"), r.pcpsModemHangupString);
    ini.WriteString(kPort, QStringLiteral("pcpsModemAnswerString"), r.pcpsModemAnswerString);

    // A failed write must not pass for a saved file.
    return saveIni(path, ini) ? 0 : kFileAccess;
}

int TAscModemDrv::ValidateSettings(const ScpCommSettings &s)
{
    auto outside = [](int v, int lo, int hi) { return v < lo || v > hi; };
    if (s.M_USE_SCP_SERVER) {
        if (s.M_SERVER_PORT == 0)
            return 19018;
        if (!s.M_SCP_SERVER_FILE.isEmpty()) {
            if (s.M_SCP_SERVER_CLASS.isEmpty())
                return 19019;
            if (s.M_SCP_SERVER_NAME.isEmpty())
                return 19020;
        }
    }
    if (outside(s.pcpsRespThreadTmo, 1, 60000))
        return 19023;
    if (outside(s.pcpsDlyStartTransmition, 0, 60000))
        return 19028;
    if (outside(s.MAX_DATA_FRAME_LEN, 49, 249))
        return 19027;
    if (s.pcpsFailFramesToReset < 5)
        return 19064;
    if (outside(s.pcpsScpConnectionRetry, 1, 5))
        return 19024;
    if (outside(s.pcpsScpConexTmo, 1, 60000))
        return 19023;
    if (outside(s.pcpsScpComRetry, 1, 5))
        return 19024;
    if (outside(s.pcpsScpRespTmo, 1, 60000))
        return 19023;
    if (s.pcpsScpRespTmo < s.pcpsScpConexTmo)
        return 19025;
    if (s.pcpsScpRespTmo >= s.pcpsRespThreadTmo)
        return 19026;
    if (s.transport == ScpCommSettings::TransportEthernet)
        return 0;
    if (outside(s.pcpsPort, 1, 256))
        return 19001;
    static const int bauds[] = {300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    if (std::find(std::begin(bauds), std::end(bauds), s.pcpsBaud) == std::end(bauds))
        return 19002;
    if (outside(s.pcpsParity, 0, 4))
        return 19003;
    if (outside(s.pcpsStopBits, 1, 2))
        return 19004;
    if (outside(s.pcpsDataBits, 5, 8))
        return 19005;
    if (s.pcpsModemSuport && outside(s.pcpsModemPort, 1, 256))
        return 19006;
    if (s.pcpsModemSuport && s.pcpsAutoConnect && s.pcpsPhone.isEmpty())
        return 19073;
    if (outside(s.pcpsRadioExtraBytes, 0, 10) || outside(s.pcpsRS485ExtraBytes, 0, 10))
        return 19053;
    if (outside(s.pcpsRadioRTSExtTime, 0, 200) || outside(s.pcpsRS485RTSExtTime, 0, 200))
        return 19054;
    if (outside(s.pcpsRadioRemCarrierOffTime, 0, 200) || outside(s.pcpsRS485RemRtsOffTime, 0, 200))
        return 19055;
    if (s.pcpsModemSuport &&
        (s.pcpsModemCheckString.isEmpty() || s.pcpsModemResetString.isEmpty() || s.pcpsModemInitString.isEmpty() ||
         s.pcpsModemDialString.isEmpty() || s.pcpsModemExitString.isEmpty() || s.pcpsModemHangupString.isEmpty() ||
         s.pcpsModemAnswerString.isEmpty()))
        return 19082;
    return 0;
}

void TAscModemDrv::ApplySettings(const ScpCommSettings *record)
{
    if (record)
        m_settings = *record;
    else if (!m_settingsLoaded)
        throw EScp(kNoParameters);
    m_configured = true;
    SetEthernetMode(m_settings.transport == ScpCommSettings::TransportEthernet);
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
