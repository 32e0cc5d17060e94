#pragma once

#include "comm/TMplCustomSocket.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <cstdint>

// The blocking client socket of the network windows: connect, disconnect, read and
// send calls with time-outs (ms, 0 = do not wait) over the socket thread of
// TMplCustomSocket, with received data kept in a 2048-byte ring.
class TMplClientSocket : public TMplCustomSocket
{
public:
    static constexpr int RingSize = 2048;

    TMplClientSocket();
    ~TMplClientSocket() override;

    int SocketKind() const override { return 2; }
    virtual int Connect(uint32_t address, uint16_t port, int timeoutMs);
    virtual int ConnectByName(const QString &hostName, uint16_t port, int timeoutMs);
    virtual int Disconnect(int timeoutMs);
    virtual int StartReceive(int timeoutMs);
    virtual int Send(const char *data, int length);
    virtual int Read(char *buffer, int &length, int timeoutMs);
    virtual int ReadAvailable(char *buffer, int &length, int timeoutMs);
    virtual int Attach(qintptr socket, int timeoutMs);

    int BytesInRing() const;

    Handler OnClientNotify;

private:
    int RunCommand(int code, int32_t argument1, int32_t argument2, int timeoutMs);
    void HandleData(int kind, const TMplNotifyArg &argument);
    void ReceiveRingPut(const char *data, int length);
    int ReceiveRingGet(char *buffer, int length);

    mutable QMutex m_ringLock;
    char m_rx[RingSize];
    int m_rxWrite = 0;
    int m_rxRead = 0;
    int m_rxCount = 0;
    bool m_readerWaits = false;
    TMplEvent m_dataEvent{true};
};
