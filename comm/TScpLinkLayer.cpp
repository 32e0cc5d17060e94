#include "comm/TScpLinkLayer.h"

#include "comm/EScp.h"
#include "support/ByteBuffer.h"

#include <QElapsedTimer>

#include <cstring>

namespace {

constexpr int kNotOpen = 19010;
constexpr int kOverflow = 19011;
constexpr int kNoDeviceId = 19033;
constexpr int kNoChannel = 19029;
constexpr int kGeneralFail = 19032;
constexpr int kTimeout = 19038;
constexpr int kRadioLines = 19040;
constexpr int kLineControl = 19041;
constexpr int kModemOffline = 19080;
constexpr int kReplyBuffer = 19100;
constexpr int kOverrun = 19102;
constexpr int kFraming = 19103;
constexpr int kParity = 19104;
constexpr int kFrameTimeout = 19105;
constexpr int kCharTimeout = 19106;
constexpr int kChecksum = 19107;
constexpr int kStartOfFrame = 19108;
constexpr int kCommandFrame = 19109;
constexpr int kWriteFail = 19113;
constexpr int kTxTimeout = 19114;

constexpr uint8_t kSof = 0x5A;
constexpr int kStatusProbe = 152;
constexpr int kConnect = 140;

bool retryable(int code)
{
    return code == kOverrun || code == kFraming || code == kParity || code == kFrameTimeout || code == kChecksum ||
           code == kStartOfFrame;
}

uint16_t checksum(const uint8_t *p, int n)
{
    unsigned sum = 0;
    for (int i = 0; i < n; ++i)
        sum += p[i];
    return uint16_t(~sum & 0xFFFFu);
}

// Checks a reply read without its start byte (station, LEN, status, LEN data bytes,
// checksum): a damaged sum, or a command frame where a reply belongs, fails it.
// Otherwise `data` and `n` receive the reply data and the result is its status.
int checkReply(const uint8_t *rx, int len, const uint8_t **data, int &n)
{
    const uint16_t received = uint16_t(rx[3 + len] | (rx[4 + len] << 8));
    if (checksum(rx, 3 + len) != received)
        return kChecksum;
    *data = rx + 3;
    const int status = rx[2];
    if (status >= 0x80 && status <= 0x9F)
        return kCommandFrame;
    n = len;
    return status;
}

// Hands a checked reply's data to the caller's buffer.
int copyReply(const uint8_t *data, int n, uint8_t *reply, int replySize, int &length)
{
    if (n > replySize || (n > 0 && !reply))
        return kReplyBuffer;
    if (n > 0)
        std::memcpy(reply, data, size_t(n));
    length = n;
    return 0;
}

// Whether a frame's command asks for the connection time-outs: a status probe, or a
// connect command whose first request byte is 0.
bool isConnectionProbe(const uint8_t *frame, int length, bool exactCommandByte)
{
    const int cmd = exactCommandByte ? frame[3] : (frame[3] & 0x9F);
    if (!exactCommandByte && cmd == kStatusProbe)
        return true;
    const int dataLen = frame[2] - (frame[1] == 0 ? 6 : 0);
    return cmd == kConnect && length > 4 && dataLen > 0 && frame[4] == 0;
}

} // namespace

QByteArray ScpLinkStatistics::toBytes() const
{
    QByteArray out;
    LeWriter w(out);
    for (uint32_t c : counters)
        w.u32(c);
    return out;
}

int BuildScpFrame(int station, int command, const uint8_t *data, int n, const uint8_t *deviceId, uint8_t *frame,
                  int *length)
{
    if (!data)
        n = 0;
    if (!frame)
        return -1;
    const uint8_t cmd = uint8_t(command | (((station >> 8) & 3) << 5));
    const uint8_t st = uint8_t(station & 0xFF);
    int len;
    if (st != 0) {
        if (n < 0 || n > 255)
            return kOverflow;
        if (n + 6 > 255)
            return kReplyBuffer;
        len = n;
    } else {
        if (!deviceId)
            return kNoDeviceId;
        if (n < 0 || n > 249)
            return kOverflow;
        if (n + 12 > 255)
            return kReplyBuffer;
        len = n + 6;
    }
    frame[0] = kSof;
    frame[1] = st;
    frame[2] = uint8_t(len);
    frame[3] = cmd;
    if (n > 0)
        std::memcpy(frame + 4, data, size_t(n));
    if (st == 0)
        std::memcpy(frame + 4 + n, deviceId, 6);
    const uint16_t cs = checksum(frame + 1, 3 + len);
    frame[4 + len] = uint8_t(cs & 0xFF);
    frame[5 + len] = uint8_t(cs >> 8);
    if (length)
        *length = len + 6;
    return 0;
}

TScpLinkLayer::TScpLinkLayer(QObject *parent) : TAscModemDrv(parent)
{
}

TScpLinkLayer::~TScpLinkLayer() = default;

bool TScpLinkLayer::LinkOpen() const
{
    return Settings().transport == ScpCommSettings::TransportEthernet ? m_channelsOpen : IsOpen();
}

void TScpLinkLayer::SetDeviceId(const uint8_t *id)
{
    if (id)
        std::memcpy(m_deviceId.data(), id, 6);
}

void TScpLinkLayer::ResetStatistics()
{
    m_stats.counters.fill(0);
}

int TScpLinkLayer::OpenLink(const QString &settingsFile)
{
    ScpCommSettings record = ScpCommSettings::Defaults();
    const int r = ReadSettings(settingsFile, record);
    try {
        if (r != 19013)
            ApplySettings(&record);
    } catch (const EScp &e) {
        return r != 0 ? r : e.Ident();
    }
    if (r != 0)
        return r;
    if (Settings().transport == ScpCommSettings::TransportEthernet) {
        const int c = OpenChannels();
        m_channelsOpen = c == 0;
        return c;
    }
    try {
        if (IsOpen())
            ClosePort();
        OpenPort();
    } catch (const EScp &e) {
        return e.Ident();
    }
    return 0;
}

int TScpLinkLayer::CloseLink()
{
    if (!Configured())
        return 0;
    if (Settings().transport == ScpCommSettings::TransportEthernet) {
        m_channelsOpen = false;
        return CloseChannels();
    }
    try {
        ClosePort();
    } catch (const EScp &e) {
        return e.Ident();
    }
    return 0;
}

void TScpLinkLayer::ResetAfterException(const EScp &e)
{
    const int id = e.Ident();
    if (e.SystemError() == 0 && id != kWriteFail && id != kGeneralFail && id != kLineControl)
        return;
    try {
        ResetPort();
    } catch (const EScp &) {
        // The port stays closed; the next exchange reports it.
    }
}

int TScpLinkLayer::ExecuteCommand(int station, int command, const uint8_t *request, int &count, uint8_t *reply,
                                  int replySize)
{
    if (!LinkOpen())
        return kNotOpen;
    int lastIdent = -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int length = 0;
        const int built = BuildScpFrame(station, command, request, count, m_deviceId.data(), m_tx.data(), &length);
        if (built != 0)
            return built;
        try {
            int n = length;
            const int r = ExchangeSerial(m_tx.data(), n, replySize, reply);
            if (r == 0)
                count = n;
            return r;
        } catch (const EScp &e) {
            lastIdent = e.Ident();
            ResetAfterException(e);
        }
    }
    return lastIdent;
}

void TScpLinkLayer::ResetPortWhenDue()
{
    if (m_framesToReset > 0)
        return;
    m_framesToReset = Settings().pcpsFailFramesToReset;
    ResetPort();
    ++m_stats.counters[ScpLinkStatistics::PortResets];
}

void TScpLinkLayer::Flush()
{
    TraceAppend("\nFlushing: ");
    DrainInput(5);
    TraceAppend("\n");
}

void TScpLinkLayer::CountFailure(int code)
{
    auto &c = m_stats.counters;
    ++c[ScpLinkStatistics::FailedExchanges];
    c[ScpLinkStatistics::LastFailure] = uint32_t(code);
    switch (code) {
    case kFrameTimeout: ++c[ScpLinkStatistics::FrameTimeouts]; break;
    case kParity: ++c[ScpLinkStatistics::ParityErrors]; break;
    case kOverrun: ++c[ScpLinkStatistics::OverrunErrors]; break;
    case kFraming: ++c[ScpLinkStatistics::FramingErrors]; break;
    case kChecksum: ++c[ScpLinkStatistics::ChecksumErrors]; break;
    case kStartOfFrame: ++c[ScpLinkStatistics::StartErrors]; break;
    case kCommandFrame: ++c[ScpLinkStatistics::CommandFrames]; break;
    default: ++c[ScpLinkStatistics::OtherFailures]; break;
    }
}

int TScpLinkLayer::ExchangeSerial(uint8_t *frame, int &length, int replySize, uint8_t *reply)
{
    if (!LinkOpen())
        return kNotOpen;
    const ScpCommSettings &s = Settings();
    if (s.pcpsDlyStartTransmition != 0)
        SleepMs(s.pcpsDlyStartTransmition);
    if (s.transport == ScpCommSettings::TransportEthernet)
        return ExchangeEthernet(frame, length, replySize, reply);
    if (Modem() && GetModemState() != MsConnected)
        return kModemOffline;

    int tries = s.pcpsScpComRetry;
    int tmo = s.pcpsScpRespTmo;
    if (isConnectionProbe(frame, length, false)) {
        tries = s.pcpsScpConnectionRetry;
        tmo = s.pcpsScpConexTmo;
    }
    if (tries < 1)
        tries = 1;
    if (Modem())
        tmo += 250;
    ResetPortWhenDue();

    int result = kFrameTimeout;
    const uint8_t *data = nullptr;
    int n = 0;
    for (int t = 0; t < tries; ++t) {
        if (t > 0)
            TraceAppend("\nRetrying ");
        Flush();
        result = SendFrame(frame, length);
        if (result == 0)
            result = ReadReplySerial(&data, tmo, n);
        ++m_stats.counters[ScpLinkStatistics::FramesSent];
        if (result == 0)
            break;
        CountFailure(result);
        if (result == kFraming || result == kStartOfFrame)
            SleepMs(300);
        if (!retryable(result))
            break;
    }
    if (result != 0) {
        --m_framesToReset;
        return result;
    }
    m_framesToReset = s.pcpsFailFramesToReset;
    return copyReply(data, n, reply, replySize, length);
}

int TScpLinkLayer::SendFrame(const uint8_t *frame, int length)
{
    const ScpCommSettings &s = Settings();
    if (frame != m_tx.data())
        std::memcpy(m_tx.data(), frame, size_t(length));
    int total = length;
    auto appendFill = [&](int count) {
        for (int i = 0; i < count && total < int(m_tx.size()); ++i)
            m_tx[size_t(total++)] = 0xFF;
    };
    if (Radio()) {
        SetRTS(true);
        QElapsedTimer clock;
        clock.start();
        bool cts = false;
        for (;;) {
            uint32_t status = 0;
            GetModemStatus(status);
            if (status & MsCtsOn) {
                cts = true;
                break;
            }
            if (clock.elapsed() >= 200)
                break;
            SleepMs(1);
        }
        if (!cts) {
            SetRTS(false);
            return kRadioLines;
        }
        appendFill(s.pcpsRadioExtraBytes);
    }
    if (RS485()) {
        if (PlatformCode() == PlatformWin9x)
            SetRTS(true);
        appendFill(s.pcpsRS485ExtraBytes);
    }
    int count = total;
    int r = Write(m_tx.data(), count);
    if (Radio()) {
        if (r == 0) {
            uint32_t mask = EvTxEmpty;
            WaitEvent(mask);
            if (!(mask & EvTxEmpty))
                r = kTxTimeout;
            if (s.pcpsRadioRTSExtTime != 0)
                SleepMs(s.pcpsRadioRTSExtTime);
        }
        SetRTS(false);
    }
    if (RS485()) {
        if (r == 0) {
            uint32_t mask = EvTxEmpty;
            WaitEvent(mask);
            if (!(mask & EvTxEmpty))
                r = kTxTimeout;
        }
        if (PlatformCode() == PlatformWin9x) {
            if (s.pcpsRS485RTSExtTime != 0)
                SleepMs(s.pcpsRS485RTSExtTime);
            SetRTS(false);
        }
    }
    return r;
}

int TScpLinkLayer::ReadBytes(uint8_t *buffer, int count, int timeoutMs, int timeoutCode)
{
    for (int i = 0; i < count; ++i) {
        SetTimeouts(timeoutMs, -1);
        int n = 1;
        const int r = Read(buffer + i, n);
        if (r == kTimeout || (r == 0 && n != 1))
            return timeoutCode;
        if (r != 0)
            return r;
    }
    return 0;
}

int TScpLinkLayer::ReadReplySerial(const uint8_t **data, int firstByteTmo, int &n)
{
    const ScpCommSettings &s = Settings();
    int junk = 0;
    for (;;) {
        uint8_t b = 0;
        const int r = ReadBytes(&b, 1, firstByteTmo, kFrameTimeout);
        if (r != 0)
            return r;
        if (b == kSof)
            break;
        if (++junk >= 3)
            return kStartOfFrame;
    }
    int r = ReadBytes(m_rx.data(), 3, s.pcpsScpInterCharTmo, kCharTimeout);
    if (r != 0)
        return r;
    const int len = m_rx[1];
    if (len + 2 + 3 > 255)
        return kOverflow;
    r = ReadBytes(m_rx.data() + 3, len + 2, s.pcpsScpInterCharTmo, kCharTimeout);
    if (r != 0)
        return r;
    if (Radio() && s.pcpsRadioRemCarrierOffTime != 0)
        SleepMs(s.pcpsRadioRemCarrierOffTime);
    if (RS485() && s.pcpsRS485RemRtsOffTime != 0)
        SleepMs(s.pcpsRS485RemRtsOffTime);
    return checkReply(m_rx.data(), len, data, n);
}

int TScpLinkLayer::ExchangeEthernet(uint8_t *frame, int &length, int replySize, uint8_t *reply)
{
    int station = (((frame[3] >> 5) << 8) & 0x3FF) | frame[1];
    if (station == 0)
        station = 255;
    const int index = ChannelIndexForStation(station);
    if (index < 0)
        return kNoChannel;
    ScpChannel *channel = Channel(index);
    if (!channel)
        return kNotOpen;
    const int tmo = isConnectionProbe(frame, length, false) ? channel->ConexTmo() : channel->RespTmo();

    channel->Flush();
    int r = channel->Write(frame, length);
    const uint8_t *data = nullptr;
    int n = 0;
    if (r == 0)
        r = ReadReplyEthernet(channel, &data, n, tmo);
    ++m_stats.counters[ScpLinkStatistics::FramesSent];
    if (r != 0) {
        auto &c = m_stats.counters;
        ++c[ScpLinkStatistics::FailedExchanges];
        c[ScpLinkStatistics::LastFailure] = uint32_t(r);
        ++c[ScpLinkStatistics::OtherFailures];
        if (r == kFraming || r == kStartOfFrame)
            SleepMs(300);
        --m_framesToReset;
        return r;
    }
    m_framesToReset = channel->FailFramesToReset();
    return copyReply(data, n, reply, replySize, length);
}

int TScpLinkLayer::ReadReplyEthernet(ScpChannel *channel, const uint8_t **data, int &n, int firstByteTmo)
{
    uint8_t b = 0;
    int r = channel->Read(&b, 1, firstByteTmo);
    if (r != 0)
        return r;
    if (b != kSof)
        return kStartOfFrame;
    r = channel->Read(m_rx.data(), 3, 300);
    if (r != 0)
        return r;
    const int len = m_rx[1];
    if (len > 250)
        return kOverflow;
    r = channel->Read(m_rx.data() + 3, len + 2, channel->RespTmo());
    if (r != 0)
        return r;
    return checkReply(m_rx.data(), len, data, n);
}

int TScpLinkLayer::ExecuteRawFrame(const uint8_t *frame, int &length, uint8_t *reply, int replySize)
{
    if (!LinkOpen())
        return kNotOpen;
    // The transmit buffer holds one frame; a longer one is refused, not copied.
    if (!frame || length < 4 || length > MaxFrame)
        return kOverflow;
    std::memcpy(m_tx.data(), frame, size_t(length));
    if (Settings().transport == ScpCommSettings::TransportEthernet)
        return ExchangeEthernet(m_tx.data(), length, replySize, reply);
    try {
        return ExchangeRawSerial(length, reply, replySize);
    } catch (const EScp &e) {
        ResetAfterException(e);
        return -1;
    }
}

int TScpLinkLayer::ExchangeRawSerial(int &length, uint8_t *reply, int replySize)
{
    const ScpCommSettings &s = Settings();
    if (Modem() && GetModemState() != MsConnected)
        return kModemOffline;
    int tmo = isConnectionProbe(m_tx.data(), length, true) ? s.pcpsScpConexTmo : s.pcpsScpRespTmo;
    if (Modem())
        tmo += 250;
    ResetPortWhenDue();
    Flush();
    int count = length;
    const int w = Write(m_tx.data(), count);
    if (w != 0)
        return w;
    // The whole reply frame goes to the caller's buffer, so it must fit there.
    if (!reply || replySize < 4)
        return kReplyBuffer;
    if (ReadBytes(reply, 4, tmo, kFrameTimeout) != 0)
        return kFrameTimeout;
    const int len = reply[2];
    if (len + 6 > replySize)
        return kReplyBuffer;
    if (ReadBytes(reply + 4, len + 2, 10, kCharTimeout) != 0)
        return kCharTimeout;
    length = len + 6;
    return 0;
}
