#include "comm/TScpLinkLayer.h"

#include "comm/DeviceRecords.h"
#include "comm/EScp.h"
#include "comm/ScpStatus.h"
#include "support/ByteBuffer.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <cstring>

namespace {

using namespace ScpStatus;

constexpr uint8_t kSof = 0x5A;
constexpr int kStatusProbe = 152;
constexpr int kConnect = 140;

// The wait for the rest of a raw reply once its header arrived, ms.
constexpr int kRawTrailerTmo = 10;

bool retryable(int code)
{
    return code == Overrun || code == Framing || code == Parity || code == FrameTimeout || code == Checksum ||
           code == StartOfFrame || code == OtherStationReply;
}

// Replies of another station, or late and damaged ones, dropped while one reply is
// awaited, besides those owed.
constexpr int kMaxDropped = 8;

// Whether ReadReply's result is a whole reply frame's status (a failure is a text id).
bool isWholeReply(int r)
{
    return r >= 0 && r <= 0xFF;
}

// The frame checksum is the inverted 16-bit sum that the device bases carry as well.

// Checks a reply read without its start byte (station, LEN, status, LEN data bytes,
// checksum): a damaged sum, or a command frame where a reply belongs, fails it.
// Otherwise `data` and `n` receive the reply data and the result is its status.
int checkReply(const uint8_t *rx, int len, const uint8_t **data, int &n)
{
    const uint16_t received = LeReader(rx, 5 + len).u16At(3 + len);
    if (SetupBaseChecksum(rx, 3 + len) != received)
        return Checksum;
    *data = rx + 3;
    const int status = rx[2];
    if (status >= 0x80 && status <= 0x9F)
        return CommandFrame;
    n = len;
    return status;
}

// Hands a checked reply's data to the caller's buffer.
int copyReply(const uint8_t *data, int n, uint8_t *reply, int replySize, int &length)
{
    if (n > replySize || (n > 0 && !reply))
        return ReplyBuffer;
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
    for (uint32_t c : Take())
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
            return FieldOverflow;
        if (n + 6 > 255)
            return ReplyBuffer;
        len = n;
    } else {
        if (!deviceId)
            return InvalidParameters;
        if (n < 0 || n > 249)
            return FieldOverflow;
        if (n + 12 > 255)
            return ReplyBuffer;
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
    const uint16_t cs = SetupBaseChecksum(frame + 1, 3 + len);
    frame[4 + len] = uint8_t(cs & 0xFF);
    frame[5 + len] = uint8_t(cs >> 8);
    if (length)
        *length = len + 6;
    return 0;
}

// The serial line as a channel: the layer's own COM port with the timings of the
// settings, retries, junk tolerated before the start byte, failures counted by kind,
// a port reset after repeated failures, and RS485, radio and modem line control.
// Driver failures arrive as EScp exceptions, which the layer catches.
class TScpLinkLayer::SerialChannel : public ScpChannel
{
public:
    explicit SerialChannel(TScpLinkLayer &layer) : ScpChannel(ScpChannelSettings {}, -1, true), m_layer(layer) {}

    bool IsConnected() override { return m_layer.IsOpen(); }
    int Open() override
    {
        m_layer.OpenPort();
        return 0;
    }
    int Close() override
    {
        m_layer.ClosePort();
        return 0;
    }
    // Discards what arrived, until the line stays quiet for 5 ms.
    int Flush() override
    {
        m_layer.TraceAppend("\nFlushing: ");
        m_layer.DrainInput(5);
        m_layer.TraceAppend("\n");
        return 0;
    }
    // Bytes one at a time, each with its own time-out; a time-out gives 19105.
    int Read(uint8_t *buffer, int count, int timeoutMs) override
    {
        for (int i = 0; i < count; ++i) {
            m_layer.SetTimeouts(timeoutMs, -1);
            int n = 1;
            const int r = m_layer.Read(buffer + i, n);
            if (r == Timeout || (r == 0 && n != 1))
                return FrameTimeout;
            if (r != 0)
                return r;
        }
        return 0;
    }
    int Write(const uint8_t *bytes, int count) override
    {
        int n = count;
        return m_layer.Write(bytes, n);
    }

    int Ready() override
    {
        return m_layer.Modem() && m_layer.GetModemState() != MsConnected ? ModemOffline : 0;
    }
    int Tries(bool probe) const override
    {
        const ScpCommSettings &s = m_layer.Settings();
        return probe ? s.pcpsScpConnectionRetry : s.pcpsScpComRetry;
    }
    int FirstByteTmo(bool probe) const override
    {
        const ScpCommSettings &s = m_layer.Settings();
        return (probe ? s.pcpsScpConexTmo : s.pcpsScpRespTmo) + (m_layer.Modem() ? 250 : 0);
    }
    int HeaderTmo() const override { return m_layer.Settings().pcpsScpInterCharTmo; }
    int DataTmo() const override { return m_layer.Settings().pcpsScpInterCharTmo; }
    int LateByteCode() const override { return CharTimeout; }
    int JunkTolerated() const override { return 2; }
    bool CountsFailureKinds() const override { return true; }
    bool ResetsWhenDue() const override { return true; }
    void ResetLine() override { m_layer.ResetPort(); }
    int SendFrame(const uint8_t *frame, int length) override;
    void AfterReply() override
    {
        const ScpCommSettings &s = m_layer.Settings();
        if (m_layer.Radio() && s.pcpsRadioRemCarrierOffTime != 0)
            m_layer.SleepMs(s.pcpsRadioRemCarrierOffTime);
        if (m_layer.RS485() && s.pcpsRS485RemRtsOffTime != 0)
            m_layer.SleepMs(s.pcpsRS485RemRtsOffTime);
    }
    bool RawRepliesVerified() const override { return false; }
    int FailFramesToReset() const override { return m_layer.Settings().pcpsFailFramesToReset; }
    bool FailedSendMayGoOut() const override { return m_mayGoOut; }

private:
    // Waits for the transmit buffer to empty; 19114 when it does not.
    int WaitSent()
    {
        uint32_t mask = EvTxEmpty;
        m_layer.WaitEvent(mask);
        return (mask & EvTxEmpty) ? 0 : TxTimeout;
    }

    TScpLinkLayer &m_layer;
    // The last frame was written to the port but not seen sent: it may still go out.
    bool m_mayGoOut = false;
};

// Radio: raise RTS and wait up to 200 ms for CTS; fill bytes (FFh) follow the frame
// for radio and RS485; frame and fill go out in one write; RTS drops after the line
// has sent them.
int TScpLinkLayer::SerialChannel::SendFrame(const uint8_t *frame, int length)
{
    const ScpCommSettings &s = m_layer.Settings();
    auto &tx = m_layer.m_tx;
    m_mayGoOut = false;
    if (frame != tx.data())
        std::memcpy(tx.data(), frame, size_t(length));
    int total = length;
    auto appendFill = [&](int count) {
        for (int i = 0; i < count && total < int(tx.size()); ++i)
            tx[size_t(total++)] = 0xFF;
    };
    if (m_layer.Radio()) {
        m_layer.SetRTS(true);
        QElapsedTimer clock;
        clock.start();
        bool cts = false;
        for (;;) {
            uint32_t status = 0;
            m_layer.GetModemStatus(status);
            if (status & MsCtsOn) {
                cts = true;
                break;
            }
            if (clock.elapsed() >= 200)
                break;
            m_layer.SleepMs(1);
        }
        if (!cts) {
            m_layer.SetRTS(false);
            return RadioLines;
        }
        appendFill(s.pcpsRadioExtraBytes);
    }
    const bool rtsByHand = m_layer.RS485() && m_layer.PlatformCode() == PlatformWin9x;
    if (m_layer.RS485()) {
        if (rtsByHand)
            m_layer.SetRTS(true);
        appendFill(s.pcpsRS485ExtraBytes);
    }
    int r = Write(tx.data(), total);
    const bool written = r == 0;
    if (m_layer.Radio()) {
        if (r == 0) {
            r = WaitSent();
            if (s.pcpsRadioRTSExtTime != 0)
                m_layer.SleepMs(s.pcpsRadioRTSExtTime);
        }
        m_layer.SetRTS(false);
    }
    if (m_layer.RS485()) {
        if (r == 0)
            r = WaitSent();
        if (rtsByHand) {
            if (s.pcpsRS485RTSExtTime != 0)
                m_layer.SleepMs(s.pcpsRS485RTSExtTime);
            m_layer.SetRTS(false);
        }
    }
    m_mayGoOut = written && r != 0;
    return r;
}

TScpLinkLayer::TScpLinkLayer(QObject *parent) : TAscModemDrv(parent), m_serial(std::make_unique<SerialChannel>(*this))
{
}

TScpLinkLayer::~TScpLinkLayer() = default;

ScpChannel *TScpLinkLayer::SerialLine() const
{
    return m_serial.get();
}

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
    m_stats.Reset();
}

int TScpLinkLayer::OpenLink(const QString &settingsFile)
{
    m_lineQuiet.invalidate();
    // The channels and the station map are those of the file opened now. Channels an
    // earlier read built (a serial link reads them too and never uses them) still hold
    // the addresses and ports of the file as it was then.
    m_channelsOpen = false;
    CloseChannels();
    ScpCommSettings record = ScpCommSettings::Defaults();
    const int r = ReadSettings(settingsFile, record);
    try {
        if (r != SettingsFileAccess)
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
    if (e.SystemError() == 0 && id != WriteFail && id != GeneralFail && id != LineControl)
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
        return ChannelNotOpen;
    int lastIdent = -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int length = 0;
        const int built = BuildScpFrame(station, command, request, count, m_deviceId.data(), m_tx.data(), &length);
        if (built != 0)
            return built;
        try {
            int n = length;
            const int r = Exchange(m_tx.data(), n, replySize, reply);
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

int TScpLinkLayer::ChannelForFrame(const uint8_t *frame, ScpChannel *&channel) const
{
    channel = nullptr;
    if (Settings().transport != ScpCommSettings::TransportEthernet) {
        channel = m_serial.get();
        return 0;
    }
    int station = (((frame[3] >> 5) << 8) & 0x3FF) | frame[1];
    if (station == 0)
        station = 255;
    const int index = ChannelIndexForStation(station);
    if (index < 0)
        return NoChannelForStation;
    channel = Channel(index);
    return channel ? 0 : ChannelNotOpen;
}

void TScpLinkLayer::ResetLineWhenDue(ScpChannel *channel)
{
    if (!channel->ResetsWhenDue() || m_framesToReset > 0)
        return;
    m_framesToReset = channel->FailFramesToReset();
    channel->ResetLine();
    m_stats.Add(ScpLinkStatistics::PortResets);
}

void TScpLinkLayer::CountFailure(int code, bool ownCounter)
{
    m_stats.Add(ScpLinkStatistics::FailedExchanges);
    m_stats.Set(ScpLinkStatistics::LastFailure, uint32_t(code));
    int counter = ScpLinkStatistics::OtherFailures;
    if (ownCounter) {
        switch (code) {
        case FrameTimeout: counter = ScpLinkStatistics::FrameTimeouts; break;
        case ScpStatus::Parity: counter = ScpLinkStatistics::ParityErrors; break;
        case Overrun: counter = ScpLinkStatistics::OverrunErrors; break;
        case Framing: counter = ScpLinkStatistics::FramingErrors; break;
        case Checksum: counter = ScpLinkStatistics::ChecksumErrors; break;
        case StartOfFrame: counter = ScpLinkStatistics::StartErrors; break;
        case CommandFrame: counter = ScpLinkStatistics::CommandFrames; break;
        default: break;
        }
    }
    m_stats.Add(counter);
}

int TScpLinkLayer::Exchange(uint8_t *frame, int &length, int replySize, uint8_t *reply)
{
    if (!LinkOpen())
        return ChannelNotOpen;
    WaitStartDelay();
    ScpChannel *channel = nullptr;
    const int found = ChannelForFrame(frame, channel);
    if (found != 0)
        return found;
    // An exchange that ends in an exception leaves the mark unset: the next frame waits
    // the whole delay.
    m_lineQuiet.invalidate();
    const int r = ExchangeOn(channel, frame, length, replySize, reply);
    m_lineQuiet.start();
    return r;
}

void TScpLinkLayer::WaitStartDelay()
{
    // The delay is the quiet time the line keeps before a frame: the time since the
    // previous exchange ended (this side's own turnaround) is part of it.
    const int delayMs = Settings().pcpsDlyStartTransmition;
    if (delayMs <= 0)
        return;
    const qint64 delayUs = qint64(delayMs) * 1000;
    const qint64 quietUs = m_lineQuiet.isValid() ? m_lineQuiet.nsecsElapsed() / 1000 : 0;
    if (quietUs < delayUs)
        SleepUs(delayUs - quietUs);
}

int TScpLinkLayer::ExchangeOn(ScpChannel *channel, const uint8_t *frame, int &length, int replySize, uint8_t *reply)
{
    const int ready = channel->Ready();
    if (ready != 0)
        return ready;
    const bool probe = isConnectionProbe(frame, length, false);
    const int tries = std::max(1, channel->Tries(probe));
    const int tmo = channel->FirstByteTmo(probe);
    ResetLineWhenDue(channel);

    const ScpLineStep::Request request = ScpLineStep::Describe(frame, length, replySize);
    ScpLineStep &step = channel->Step();
    // No reply is taken for this request until the line is in step for its station. When
    // no probe is answered the request is not sent now, and the caller is told whether an
    // earlier attempt of it went out (then it may still be carried out) or none did.
    if (!step.InStep(request.station)) {
        const int r = Resync(channel, request.station, tmo, tries);
        if (r != 0) {
            --m_framesToReset;
            return HeldBack(step, request, r);
        }
    }
    int result = FrameTimeout;
    const uint8_t *data = nullptr;
    int n = 0;
    int unanswered = 0;
    for (int t = 0; t < tries; ++t) {
        if (t > 0)
            TraceAppend("\nRetrying ");
        channel->Flush();
        result = channel->SendFrame(frame, length);
        if (result == 0 || channel->FailedSendMayGoOut())
            m_stats.AddFrameLeft();
        bool answered = false;
        if (result == 0) {
            // A retry may read the late reply of the same request: it answers it as well.
            ++unanswered;
            result = ReadAnswer(channel, request, &data, tmo, n, answered);
            if (answered)
                --unanswered;
        } else if (channel->FailedSendMayGoOut()) {
            // Not seen sent, yet on its way: its reply may come before a later request's.
            ++unanswered;
        }
        m_stats.Add(ScpLinkStatistics::FramesSent);
        if (result == 0 && ScpLineStep::Check(request, m_rx[0], 0, n) == ScpLineStep::Verdict::WrongLength) {
            // A read answered with another length is not taken (on a line in step it is
            // the controller's own odd answer: the reply came, nothing is owed).
            TraceAppend("\nReply of another length refused ");
            result = ReplyInconsistent;
        }
        if (result == 0)
            break;
        CountFailure(result, channel->CountsFailureKinds());
        if (result == Framing || result == StartOfFrame)
            SleepMs(300);
        if (!retryable(result))
            break;
    }
    step.Owe(request, unanswered);
    if (result != 0) {
        --m_framesToReset;
        return result;
    }
    m_framesToReset = channel->FailFramesToReset();
    return copyReply(data, n, reply, replySize, length);
}

int TScpLinkLayer::HeldBack(const ScpLineStep &step, const ScpLineStep::Request &request, int resync)
{
    if (resync != FrameTimeout)
        return resync;
    return step.OwesSame(request) ? HeldBackAfterSent : NotSentOutOfStep;
}

int TScpLinkLayer::ReadReply(ScpChannel *channel, const uint8_t **data, int firstByteTmo, int &n)
{
    // Reads after the start byte report a time-out as the medium does.
    auto readRest = [channel](uint8_t *buffer, int count, int tmo) {
        const int r = channel->Read(buffer, count, tmo);
        return r == FrameTimeout ? channel->LateByteCode() : r;
    };
    int junk = 0;
    for (;;) {
        uint8_t b = 0;
        const int r = channel->Read(&b, 1, firstByteTmo);
        if (r != 0)
            return r;
        if (b == kSof) {
            m_replyStarted = true;
            break;
        }
        if (++junk > channel->JunkTolerated())
            return StartOfFrame;
    }
    int r = readRest(m_rx.data(), 3, channel->HeaderTmo());
    if (r != 0)
        return r;
    const int len = m_rx[1];
    if (len > 250)
        return FieldOverflow;
    r = readRest(m_rx.data() + 3, len + 2, channel->DataTmo());
    if (r != 0)
        return r;
    channel->AfterReply();
    return checkReply(m_rx.data(), len, data, n);
}

int TScpLinkLayer::ReadAnswer(ScpChannel *channel, const ScpLineStep::Request &request, const uint8_t **data,
                              int firstByteTmo, int &n, bool &answered)
{
    // Replies that name another station are not this request's: dropped, and the
    // reading goes on for the rest of the time-out.
    QDeadlineTimer deadline(firstByteTmo);
    bool other = false;
    for (int dropped = 0;; ++dropped) {
        const int wait = dropped == 0 ? firstByteTmo : int(deadline.remainingTime());
        if (wait <= 0 || dropped > kMaxDropped)
            return other ? OtherStationReply : FrameTimeout;
        m_replyStarted = false;
        const int r = ReadReply(channel, data, wait, n);
        if (isWholeReply(r) && ScpLineStep::Check(request, m_rx[0], r, n) == ScpLineStep::Verdict::OtherStation) {
            TraceAppend("\nReply of another station dropped ");
            other = true;
            continue;
        }
        answered = m_replyStarted;
        return r == FrameTimeout && other ? OtherStationReply : r;
    }
}

int TScpLinkLayer::Resync(ScpChannel *channel, int station, int tmo, int tries)
{
    ScpLineStep &step = channel->Step();
    // The probes go out through the transmit buffer, which holds the request's frame.
    const auto request = m_tx;
    struct Restore
    {
        decltype(m_tx) &tx;
        const decltype(m_tx) &saved;
        ~Restore() { tx = saved; }
    } restore {m_tx, request};
    // A probe whose length an owed reply of unknown length might have must be confirmed
    // by another probe answered first: that one try more is allowed.
    bool confirming = false;
    for (int t = 0; t < tries || (confirming && t < tries + 1); ++t) {
        const ScpLineStep::Probe probe = step.NextProbe(station, Settings().MAX_DATA_FRAME_LEN);
        std::array<uint8_t, 32> frame {};
        int length = 0;
        const int built = BuildScpFrame(station, ScpLineStep::ReadMemory, probe.data, 3, m_deviceId.data(),
                                        frame.data(), &length);
        if (built != 0)
            return built;
        TraceAppend("\nResynchronising ");
        channel->Flush();
        const int sent = channel->SendFrame(frame.data(), length);
        m_stats.Add(ScpLinkStatistics::FramesSent);
        if (sent == 0 || channel->FailedSendMayGoOut())
            m_stats.AddFrameLeft();
        if (sent != 0) {
            CountFailure(sent, channel->CountsFailureKinds());
            if (channel->FailedSendMayGoOut())
                step.Owe(probe.request);
            return sent;
        }
        step.Owe(probe.request);
        // Read and drop what comes until the probe's reply does; one read is each owed
        // reply's, a few more for damaged bytes.
        bool matched = false;
        const int reads = step.Owed() + kMaxDropped;
        for (int k = 0; k < reads; ++k) {
            const uint8_t *data = nullptr;
            int n = 0;
            m_replyStarted = false;
            const int r = ReadReply(channel, &data, tmo, n);
            if (isWholeReply(r) && r == 0 &&
                ScpLineStep::Check(probe.request, m_rx[0], r, n) == ScpLineStep::Verdict::Accept) {
                if (probe.certain || (confirming && k == 0)) {
                    step.Resynced(station);
                    TraceAppend("\nIn step ");
                    return 0;
                }
                matched = true;
                break;
            }
            if (!m_replyStarted && r == FrameTimeout)
                break; // nothing came in the time a reply takes
            const bool arrived = m_replyStarted || isWholeReply(r) || retryable(r) || r == CharTimeout ||
                                 r == FieldOverflow || r == CommandFrame;
            if (!arrived)
                return r;
            TraceAppend("\nLate reply discarded ");
        }
        if (matched) {
            // Perhaps an owed reply of the same length: a second probe, answered
            // first, proves the line in step.
            confirming = true;
            continue;
        }
        confirming = false;
        CountFailure(FrameTimeout, channel->CountsFailureKinds());
    }
    return FrameTimeout;
}

int TScpLinkLayer::ExecuteRawFrame(const uint8_t *frame, int &length, uint8_t *reply, int replySize)
{
    if (!LinkOpen())
        return ChannelNotOpen;
    m_lineQuiet.invalidate();
    // The transmit buffer holds one frame; a longer one is refused, not copied.
    if (!frame || length < 4 || length > MaxFrame)
        return FieldOverflow;
    std::memcpy(m_tx.data(), frame, size_t(length));
    ScpChannel *channel = nullptr;
    const int found = ChannelForFrame(m_tx.data(), channel);
    if (found != 0)
        return found;
    if (channel->RawRepliesVerified())
        return ExchangeOn(channel, m_tx.data(), length, replySize, reply);
    try {
        return ExchangeRaw(channel, length, reply, replySize);
    } catch (const EScp &e) {
        ResetAfterException(e);
        return -1;
    }
}

int TScpLinkLayer::ExchangeRaw(ScpChannel *channel, int &length, uint8_t *reply, int replySize)
{
    const int ready = channel->Ready();
    if (ready != 0)
        return ready;
    const int tmo = channel->FirstByteTmo(isConnectionProbe(m_tx.data(), length, true));
    ResetLineWhenDue(channel);
    const ScpLineStep::Request request = ScpLineStep::Describe(m_tx.data(), length, replySize);
    if (!channel->Step().InStep(request.station)) {
        const int r = Resync(channel, request.station, tmo, std::max(1, channel->Tries(false)));
        if (r != 0)
            return HeldBack(channel->Step(), request, r);
    }
    channel->Flush();
    const int w = channel->Write(m_tx.data(), length);
    if (w != 0) {
        if (channel->FailedSendMayGoOut())
            channel->Step().Owe(request);
        return w;
    }
    // The whole reply frame goes to the caller's buffer, so it must fit there.
    if (!reply || replySize < 4)
        return ReplyBuffer;
    if (channel->Read(reply, 4, tmo) != 0) {
        channel->Step().Owe(request);
        return FrameTimeout;
    }
    const int len = reply[2];
    if (len + 6 > replySize)
        return ReplyBuffer;
    if (channel->Read(reply + 4, len + 2, kRawTrailerTmo) != 0)
        return CharTimeout;
    length = len + 6;
    return 0;
}
