/*
 * Turns the communication settings into a fixed-layout byte record and back. The layout has no
 * tags or lengths, so each reader must take the fields in the order and widths its writer used; a
 * change to one side alone shifts everything after it. The timing helpers serve both the short
 * per-request record and the head of the full one, which keeps those 44 bytes identical.
 */
#include "comm/ScpCommSettings.h"

#include "comm/ScpSettingsKeys.h"
#include "support/ByteBuffer.h"

#include <algorithm>

namespace {

// Eleven four-byte values make the 44 bytes of ScpLinkTimings::Size; a field added here must also
// go into readTimings() and both Size constants.
void writeTimings(LeWriter &w, const ScpLinkTimings &t)
{
    w.i32(t.pcpsFailFramesToReset).i32(t.pcpsScpConnectionRetry).i32(t.pcpsScpConexTmo).i32(t.pcpsScpComRetry);
    w.i32(t.pcpsScpRespTmo).i32(t.pcpsScpInterCharTmo).i32(t.pcpsShortModemTmo).i32(t.pcpsModemFastResponse);
    w.i32(t.pcpsModemConnectTmo).i32(t.pcpsModemDiscTmo).i32(t.M_SERVER_TMO);
}

void readTimings(LeReader &r, ScpLinkTimings &t)
{
    t.pcpsFailFramesToReset = r.i32();
    t.pcpsScpConnectionRetry = r.i32();
    t.pcpsScpConexTmo = r.i32();
    t.pcpsScpComRetry = r.i32();
    t.pcpsScpRespTmo = r.i32();
    t.pcpsScpInterCharTmo = r.i32();
    t.pcpsShortModemTmo = r.i32();
    t.pcpsModemFastResponse = r.i32();
    t.pcpsModemConnectTmo = r.i32();
    t.pcpsModemDiscTmo = r.i32();
    t.M_SERVER_TMO = r.i32();
}

// A flag fills four bytes, not one, so the offsets after it count on the full width.
void writeBool(LeWriter &w, bool b)
{
    w.i32(b ? 1 : 0);
}

// Any non-zero value reads as true and is written back as 1, so a stored 5 does not survive a
// round trip.
bool readBool(LeReader &r)
{
    return r.i32() != 0;
}

} // namespace

// Not virtual: called through a ScpLinkTimings it gives 44 bytes, even when the object is a full
// settings record.
QByteArray ScpLinkTimings::toBytes() const
{
    QByteArray out;
    LeWriter w(out);
    writeTimings(w, *this);
    return out;
}

bool ScpLinkTimings::fromBytes(const QByteArray &data, qsizetype offset)
{
    LeReader r(data, offset);
    // Checked before the first read, so data that is too short leaves the timings as they were.
    if (!r.has(Size))
        return false;
    readTimings(r, *this);
    return true;
}

ScpCommSettings ScpCommSettings::Defaults()
{
    ScpCommSettings s;
    // Runs first so that the assignments below win over whatever it sets for the same fields.
    ScpSettingsKeys::SetDefaults(s);
    s.transport = TransportSerial;
    s.channelCount = 0;
    // The array starts out as zeros, which would not mean "no channel"; -1 does.
    s.stations.fill(-1);
    return s;
}

// The size adds up as 724 bytes up to and including the channel count, 64 channels of 64 bytes
// (4096), 1024 stations of 4 bytes (4096) and 12 closing zeros: 8928.
QByteArray ScpCommSettings::toBytes() const
{
    QByteArray out;
    out.reserve(Size);
    LeWriter w(out);
    writeTimings(w, *this);
    w.i32(transport).i32(pcpsRespThreadTmo).i32(MAX_DATA_FRAME_LEN).i32(pcpsDlyStartTransmition);
    writeBool(w, pcpsTCP);
    w.i32(pcpsPort).i32(pcpsBaud).i32(pcpsParity).i32(pcpsStopBits).i32(pcpsDataBits);
    writeBool(w, pcpsRS485Suport);
    w.i32(pcpsRS485ExtraBytes).i32(pcpsRS485RemRtsOffTime).i32(pcpsRS485RTSExtTime);
    w.i32(pcpsDataRadioSuport).i32(pcpsRadioExtraBytes).i32(pcpsRadioRemCarrierOffTime).i32(pcpsRadioRTSExtTime);
    writeBool(w, pcpsModemSuport);
    w.i32(pcpsModemPort);
    w.cp1252(pcpsPhone, PhoneWidth);
    writeBool(w, pcpsAutoConnect);
    writeBool(w, M_USE_SCP_SERVER);
    w.cp1252(M_SCP_SERVER_CLASS, ServerClassWidth);
    w.cp1252(M_SCP_SERVER_NAME, ServerNameWidth);
    w.cp1252(M_SCP_SERVER_FILE, ServerFileWidth);
    w.cp1252(M_SERVER_HOST_NAME, ServerHostWidth);
    w.cp1252(M_SERVER_IPADD, ServerIpWidth);
    w.i32(M_SERVER_PORT);
    w.cp1252(pcpsModemCheckString, ModemStringWidth);
    w.cp1252(pcpsModemResetString, ModemStringWidth);
    // The init string is 32 bytes wide, the other six modem strings 16.
    w.cp1252(pcpsModemInitString, ModemInitWidth);
    w.cp1252(pcpsModemDialString, ModemStringWidth);
    w.cp1252(pcpsModemExitString, ModemStringWidth);
    w.cp1252(pcpsModemHangupString, ModemStringWidth);
    w.cp1252(pcpsModemAnswerString, ModemStringWidth);
    writeBool(w, M_USE_WEB_SERVER);
    w.cp1252(M_WEB_SERVER_NAME, WebServerNameWidth);
    w.i32(M_WEB_SERVER_PORT);
    w.cp1252(M_WEB_USER_NAME, WebUserWidth);
    // Holds the place of 32 bytes that have no field; without them the link name would move from
    // offset 688 to 656.
    w.zeros(32);
    w.cp1252(M_WEB_LINK_NAME, WebLinkWidth);
    w.i32(channelCount);
    // All 64 slots are written whatever channelCount says, so the station table always starts at
    // offset 4820.
    for (const ScpChannelSettings &c : channels) {
        w.cp1252(c.ip, ScpChannelSettings::IpWidth);
        w.i32(c.port);
        writeBool(w, c.udp);
        writeBool(w, c.broadcast);
        w.i32(c.failFramesToReset).i32(c.respTmo).i32(c.conexTmo).i32(c.transmitTmo);
        // Fills the 60 bytes of fields up to the 64 of ScpChannelSettings::Size.
        w.zeros(4);
    }
    for (int32_t ch : stations)
        w.i32(ch);
    w.zeros(12);
    return out;
}

bool ScpCommSettings::fromBytes(const QByteArray &data, qsizetype offset)
{
    LeReader r(data, offset);
    // One check covers the whole record, before any field is changed.
    if (!r.has(Size))
        return false;
    readTimings(r, *this);
    transport = r.i32();
    pcpsRespThreadTmo = r.i32();
    MAX_DATA_FRAME_LEN = r.i32();
    pcpsDlyStartTransmition = r.i32();
    pcpsTCP = readBool(r);
    pcpsPort = r.i32();
    pcpsBaud = r.i32();
    pcpsParity = r.i32();
    pcpsStopBits = r.i32();
    pcpsDataBits = r.i32();
    pcpsRS485Suport = readBool(r);
    pcpsRS485ExtraBytes = r.i32();
    pcpsRS485RemRtsOffTime = r.i32();
    pcpsRS485RTSExtTime = r.i32();
    pcpsDataRadioSuport = r.i32();
    pcpsRadioExtraBytes = r.i32();
    pcpsRadioRemCarrierOffTime = r.i32();
    pcpsRadioRTSExtTime = r.i32();
    pcpsModemSuport = readBool(r);
    pcpsModemPort = r.i32();
    pcpsPhone = r.cp1252Z(PhoneWidth);
    pcpsAutoConnect = readBool(r);
    M_USE_SCP_SERVER = readBool(r);
    M_SCP_SERVER_CLASS = r.cp1252Z(ServerClassWidth);
    M_SCP_SERVER_NAME = r.cp1252Z(ServerNameWidth);
    M_SCP_SERVER_FILE = r.cp1252Z(ServerFileWidth);
    M_SERVER_HOST_NAME = r.cp1252Z(ServerHostWidth);
    M_SERVER_IPADD = r.cp1252Z(ServerIpWidth);
    M_SERVER_PORT = r.i32();
    pcpsModemCheckString = r.cp1252Z(ModemStringWidth);
    pcpsModemResetString = r.cp1252Z(ModemStringWidth);
    pcpsModemInitString = r.cp1252Z(ModemInitWidth);
    pcpsModemDialString = r.cp1252Z(ModemStringWidth);
    pcpsModemExitString = r.cp1252Z(ModemStringWidth);
    pcpsModemHangupString = r.cp1252Z(ModemStringWidth);
    pcpsModemAnswerString = r.cp1252Z(ModemStringWidth);
    M_USE_WEB_SERVER = readBool(r);
    M_WEB_SERVER_NAME = r.cp1252Z(WebServerNameWidth);
    M_WEB_SERVER_PORT = r.i32();
    M_WEB_USER_NAME = r.cp1252Z(WebUserWidth);
    // These bytes are dropped, so a record read and written again has zeros here.
    r.skip(32);
    M_WEB_LINK_NAME = r.cp1252Z(WebLinkWidth);
    // A count beyond the table is cut to it rather than trusted.
    channelCount = std::clamp(r.i32(), 0, MaxChannels);
    // Slots past channelCount are read too, which keeps the position right for the stations that
    // follow.
    for (ScpChannelSettings &c : channels) {
        c.ip = r.cp1252Z(ScpChannelSettings::IpWidth);
        c.port = r.i32();
        c.udp = readBool(r);
        c.broadcast = readBool(r);
        c.failFramesToReset = r.i32();
        c.respTmo = r.i32();
        c.conexTmo = r.i32();
        c.transmitTmo = r.i32();
        r.skip(4);
    }
    for (int32_t &ch : stations)
        ch = r.i32();
    r.skip(12);
    return r.ok();
}
