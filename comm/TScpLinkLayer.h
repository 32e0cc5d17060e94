#pragma once

#include "comm/ScpLineStep.h"
#include "comm/ScpLinkStatistics.h"
#include "comm/TAscModemDrv.h"

#include <QElapsedTimer>

#include <array>
#include <memory>
#include <cstdint>

// Formats one SCP frame into `frame` (room for 255 bytes): 5Ah, station low byte, LEN,
// command with station bits 8-9 in bits 5-6, data (and the 6-byte device id for a
// station whose low byte is 0), and the complemented 16-bit sum. `length` receives
// the frame length. 0, -1 without an output frame, 19033 without a needed device id,
// 19011 or 19100 for data that does not fit.
int BuildScpFrame(int station, int command, const uint8_t *data, int n, const uint8_t *deviceId, uint8_t *frame,
                  int *length);

// The SCP frame layer: turns one command into a frame, exchanges it over the
// configured medium, checks the reply and hands back its status and data. Every
// medium is an ScpChannel: the serial line (optionally with a modem, RS485 or radio
// line control) is the layer's own channel, Ethernet stations have theirs; one
// exchange loop and one reply reader serve them all, asking the channel where the
// media differ. Runs on the SCP worker thread only.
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
    // The serial line as a channel of the frame exchange.
    ScpChannel *SerialLine() const;

protected:
    // The channel that carries a frame: the serial line, or the Ethernet channel of
    // the frame's station. 0, 19029 or 19010.
    int ChannelForFrame(const uint8_t *frame, ScpChannel *&channel) const;
    // One verified exchange of the frame in the transmit buffer or `frame`.
    int Exchange(uint8_t *frame, int &length, int replySize, uint8_t *reply);
    int ExchangeOn(ScpChannel *channel, const uint8_t *frame, int &length, int replySize, uint8_t *reply);
    // Reads one reply frame; the result is its status, or the failure.
    int ReadReply(ScpChannel *channel, const uint8_t **data, int firstByteTmo, int &n);
    // Reads the reply to `request` within the time-out, dropping replies that name
    // another station (OtherStationReply when only those came). `answered` tells
    // whether a reply of its own started.
    int ReadAnswer(ScpChannel *channel, const ScpLineStep::Request &request, const uint8_t **data, int firstByteTmo,
                   int &n, bool &answered);
    // Brings the channel's line in step for `station`: sends probes (memory reads of a
    // length no owed reply has) and reads and drops what comes until a probe's reply
    // does, with the exchange's tries and time-out. 0, or the failure (19105 when no
    // probe was answered).
    int Resync(ScpChannel *channel, int station, int tmo, int tries);
    // The status of a request held back because `resync` failed: NotSentOutOfStep, or
    // HeldBackAfterSent when an earlier attempt of it went out unanswered.
    static int HeldBack(const ScpLineStep &step, const ScpLineStep::Request &request, int resync);
    // A raw exchange: the whole reply frame, unchecked, into the caller's buffer.
    int ExchangeRaw(ScpChannel *channel, int &length, uint8_t *reply, int replySize);
    // Resets the line once the failed exchanges have used up their allowance.
    void ResetLineWhenDue(ScpChannel *channel);
    void CountFailure(int code, bool ownCounter);
    void ResetAfterException(const class EScp &e);
    // Waits what is left of the configured delay before a frame.
    void WaitStartDelay();

private:
    class SerialChannel;
    friend class SerialChannel;

    std::array<uint8_t, MaxFrame + MaxFill> m_tx {};
    std::array<uint8_t, 3 + MaxFrame + 2> m_rx {};
    // Whether the last ReadReply saw a reply's start byte (a reply came, whole or not).
    bool m_replyStarted = false;
    std::array<uint8_t, 6> m_deviceId {};
    int m_framesToReset = 20;
    bool m_channelsOpen = false;
    // Started when an exchange ended: how long the line has been quiet.
    QElapsedTimer m_lineQuiet;
    ScpLinkStatistics m_stats;
    std::unique_ptr<SerialChannel> m_serial;
};
