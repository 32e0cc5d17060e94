#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

// The part of the communication settings that travels with every request and may be
// changed per request (44 bytes on the wire).
struct ScpLinkTimings {
    int32_t pcpsFailFramesToReset = 0;
    int32_t pcpsScpConnectionRetry = 0;
    int32_t pcpsScpConexTmo = 0;
    int32_t pcpsScpComRetry = 0;
    int32_t pcpsScpRespTmo = 0;
    int32_t pcpsScpInterCharTmo = 0;
    int32_t pcpsShortModemTmo = 0;
    int32_t pcpsModemFastResponse = 0;
    int32_t pcpsModemConnectTmo = 0;
    int32_t pcpsModemDiscTmo = 0;
    int32_t M_SERVER_TMO = 0;

    static constexpr int Size = 44;
    QByteArray toBytes() const;
    // Reads Size bytes at `offset`; false when the data is too short.
    bool fromBytes(const QByteArray &data, qsizetype offset = 0);
    bool operator==(const ScpLinkTimings &) const = default;
};

// One Ethernet channel of the settings (64 bytes on the wire).
struct ScpChannelSettings {
    QString ip; // 32-byte field
    int32_t port = 0;
    bool udp = false;
    bool broadcast = false;
    int32_t failFramesToReset = 0;
    int32_t respTmo = 0;
    int32_t conexTmo = 0;
    int32_t transmitTmo = 0;

    static constexpr int Size = 64;
    static constexpr int IpWidth = 32;
    bool operator==(const ScpChannelSettings &) const = default;
};

// The communication settings record (8928 bytes on the wire), which opens with the
// per-request timings. Texts hold at most their field width less one character.
struct ScpCommSettings : ScpLinkTimings {
    static constexpr int Size = 8928;
    static constexpr int MaxChannels = 64;
    static constexpr int Stations = 1024;
    static constexpr int TransportSerial = 0;
    static constexpr int TransportEthernet = 2;

    // Field widths of the texts, terminating zero included.
    static constexpr int PhoneWidth = 32;
    static constexpr int ServerClassWidth = 32;
    static constexpr int ServerNameWidth = 64;
    static constexpr int ServerFileWidth = 64;
    static constexpr int ServerHostWidth = 64;
    static constexpr int ServerIpWidth = 32;
    static constexpr int ModemStringWidth = 16;
    static constexpr int ModemInitWidth = 32;
    static constexpr int WebServerNameWidth = 64;
    static constexpr int WebUserWidth = 32;
    static constexpr int WebLinkWidth = 32;

    int32_t transport = TransportSerial;
    int32_t pcpsRespThreadTmo = 0;
    int32_t MAX_DATA_FRAME_LEN = 0;
    int32_t pcpsDlyStartTransmition = 0;
    bool pcpsTCP = false;
    int32_t pcpsPort = 0;
    int32_t pcpsBaud = 0;
    int32_t pcpsParity = 0;
    int32_t pcpsStopBits = 0;
    int32_t pcpsDataBits = 0;
    bool pcpsRS485Suport = false;
    int32_t pcpsRS485ExtraBytes = 0;
    int32_t pcpsRS485RemRtsOffTime = 0;
    int32_t pcpsRS485RTSExtTime = 0;
    int32_t pcpsDataRadioSuport = 0;
    int32_t pcpsRadioExtraBytes = 0;
    int32_t pcpsRadioRemCarrierOffTime = 0;
    int32_t pcpsRadioRTSExtTime = 0;
    bool pcpsModemSuport = false;
    int32_t pcpsModemPort = 0;
    QString pcpsPhone;
    bool pcpsAutoConnect = false;
    bool M_USE_SCP_SERVER = false;
    QString M_SCP_SERVER_CLASS;
    QString M_SCP_SERVER_NAME;
    QString M_SCP_SERVER_FILE;
    QString M_SERVER_HOST_NAME;
    QString M_SERVER_IPADD;
    int32_t M_SERVER_PORT = 0;
    QString pcpsModemCheckString;
    QString pcpsModemResetString;
    QString pcpsModemInitString;
    QString pcpsModemDialString;
    QString pcpsModemExitString;
    QString pcpsModemHangupString;
    QString pcpsModemAnswerString;
    bool M_USE_WEB_SERVER = false;
    QString M_WEB_SERVER_NAME;
    int32_t M_WEB_SERVER_PORT = 0;
    QString M_WEB_USER_NAME;
    QString M_WEB_LINK_NAME;
    int32_t channelCount = 0;
    std::array<ScpChannelSettings, MaxChannels> channels {};
    std::array<int32_t, Stations> stations {}; // channel of each station, -1 for none

    // The record as the settings file's defaults give it (no channels, no stations).
    static ScpCommSettings Defaults();

    ScpLinkTimings Timings() const { return *this; }
    void SetTimings(const ScpLinkTimings &t) { static_cast<ScpLinkTimings &>(*this) = t; }

    QByteArray toBytes() const;
    // Reads Size bytes at `offset`; false when the data is too short.
    bool fromBytes(const QByteArray &data, qsizetype offset = 0);

    bool operator==(const ScpCommSettings &) const = default;
};

// The default host name of the maker's web service.
inline constexpr const char *kDefaultWebServerName = "web.korvel.local";
