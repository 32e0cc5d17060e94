#pragma once

#include "comm/TAscModemDrv.h"

#include <array>
#include <cstdint>

// The link counters of the frame layer, read by the port component.
struct ScpLinkStatistics {
    enum Index {
        Reserved0 = 0, LastFailure = 1, PortResets = 2, FramesSent = 3, FailedExchanges = 4, FrameTimeouts = 5,
        ParityErrors = 6, OverrunErrors = 7, FramingErrors = 8, ChecksumErrors = 9, OtherFailures = 10,
        StartErrors = 11, CommandFrames = 12, Reserved13 = 13,
    };
    static constexpr int Count = 14;
    static constexpr int Size = Count * 4;
    std::array<uint32_t, Count> counters {};

    uint32_t operator[](int i) const { return counters[size_t(i)]; }
    QByteArray toBytes() const;
};

// Formats one SCP frame into `frame` (room for 255 bytes): 5Ah, station low byte, LEN,
// command with station bits 8-9 in bits 5-6, data (and the 6-byte device id for a
// station whose low byte is 0), and the complemented 16-bit sum. `length` receives
// the frame length. 0, -1 without an output frame, 19033 without a needed device id,
// 19011 or 19100 for data that does not fit.
int BuildScpFrame(int station, int command, const uint8_t *data, int n, const uint8_t *deviceId, uint8_t *frame,
                  int *length);

// The SCP frame layer: turns one command into a frame, exchanges it over the serial
// line (optionally through a modem, RS485 or radio line control) or an Ethernet
// channel, checks the reply and hands back its status and data. Runs on the SCP
// worker thread only.
class TScpLinkLayer : public TAscModemDrv
{
    Q_OBJECT
public:
    static constexpr int MaxFrame = 255;
    static constexpr int MaxFill = 20;

    explicit TScpLinkLayer(QObject *parent = nullptr);
    ~TScpLinkLayer() override;

    int OpenLink(const QString &settingsFile);
    int CloseLink();
    // One verified command; `count` holds the request length on entry and the reply
    // data length on success. The result is the reply's status (0) or a failure.
    int ExecuteCommand(int station, int command, const uint8_t *request, int &count, uint8_t *reply, int replySize);
    // Sends a caller-built frame and returns the reply frame as received.
    int ExecuteRawFrame(const uint8_t *frame, int &length, uint8_t *reply, int replySize);
    void SetDeviceId(const uint8_t *id);
    const uint8_t *DeviceId() const { return m_deviceId.data(); }
    void ResetStatistics();
    const ScpLinkStatistics &Statistics() const { return m_stats; }
    ScpLinkStatistics *StatisticsRecord() { return &m_stats; }
    int FramesToReset() const { return m_framesToReset; }
    // True when the medium is open (the COM port, or the channels on Ethernet).
    bool LinkOpen() const;

protected:
    int ExchangeSerial(uint8_t *frame, int &length, int replySize, uint8_t *reply);
    int ExchangeEthernet(uint8_t *frame, int &length, int replySize, uint8_t *reply);
    int ExchangeRawSerial(int &length, uint8_t *reply, int replySize);
    int SendFrame(const uint8_t *frame, int length);
    int ReadReplySerial(const uint8_t **data, int firstByteTmo, int &n);
    int ReadReplyEthernet(ScpChannel *channel, const uint8_t **data, int &n, int firstByteTmo);
    int ReadBytes(uint8_t *buffer, int count, int timeoutMs, int timeoutCode);
    void Flush();
    // Resets the port once the failed exchanges have used up their allowance.
    void ResetPortWhenDue();
    void CountFailure(int code);
    void ResetAfterException(const class EScp &e);

private:
    std::array<uint8_t, MaxFrame + MaxFill> m_tx {};
    std::array<uint8_t, 3 + MaxFrame + 2> m_rx {};
    std::array<uint8_t, 6> m_deviceId {};
    int m_framesToReset = 20;
    bool m_channelsOpen = false;
    ScpLinkStatistics m_stats;
};
