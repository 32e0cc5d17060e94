#pragma once

#include "comm/ScpChannel.h"
#include "comm/TMplSocket.h"

#include <QString>

#include <cstdint>

// One Ethernet channel of the frame layer: a TCP or UDP socket to one address and
// port, with its own time-outs, serving the stations mapped to it. It hides the
// socket thread behind blocking reads and writes: every notification of the thread
// signals one auto-reset event on which Open, Close, Read and Write wait, each
// testing its own condition again after a wake-up.
class TEscComm : public TMplSocket, public ScpChannel
{
public:
    static constexpr int ReceiveSize = 1024;
    static constexpr int OpenWaitMs = 500;
    static constexpr int CloseWaitMs = 2000;

    // The channel of one channel section; UDP and broadcast come from its settings.
    // A channel that no station uses never connects and fails every operation (-1).
    TEscComm(const ScpChannelSettings &settings, int index, bool inUse);
    ~TEscComm() override;

    // Builds the settings reader's Ethernet channels as TEscComm.
    static ScpChannel::Factory Factory();

    bool IsConnected() override;
    int Open() override;
    int Close() override;
    int Flush() override;
    // Takes `count` bytes; a time-out of -1 means the channel's response time-out.
    int Read(uint8_t *buffer, int count, int timeoutMs = -1) override;
    int Write(const uint8_t *bytes, int count) override;
    bool FailedSendMayGoOut() const override { return m_sendMayGoOut; }

    int TransmitTmo() const { return Settings().transmitTmo; }

    int LastConnectionResult() const { return m_lastConnResult; }
    int LastSendResult() const { return m_lastSendResult; }
    int ConnectedSocket() const { return m_socket; }
    int ReceivedCount();

private:
    void HandleConnected(int socket, int result);
    void HandleClosed(int result);
    void HandleData(const char *data, int count);
    void HandleSent(int result);

    std::atomic<int> m_lastConnResult{0};
    std::atomic<int> m_lastSendResult{0};
    std::atomic<int> m_socket{-1};
    // The connection was closed by the peer or the network, not by Close: a read then
    // says the connection closed rather than that the channel was never opened.
    std::atomic<bool> m_peerClosed{false};
    // Counters of the notifications, so that a wait tells its own from another one.
    std::atomic<unsigned> m_connectCount{0};
    std::atomic<unsigned> m_closeCount{0};
    std::atomic<unsigned> m_sendCount{0};
    char m_receive[ReceiveSize];
    int m_received = 0;
    // The last write's bytes were queued to the socket thread, which did not confirm
    // their sending in time (worker thread only).
    bool m_sendMayGoOut = false;
    TMplEvent m_event{false};
};
