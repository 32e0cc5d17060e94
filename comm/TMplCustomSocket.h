#pragma once

#include "comm/TMplEvent.h"
#include "comm/TMplFifo.h"

#include <QMutex>
#include <QThread>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

class QAbstractSocket;
class QAbstractEventDispatcher;
class QTcpServer;

class TMplCustomSocket;

// {status, Winsock error, operation}; operations: 1 read, 2 write, 3 connect, 4 close,
// 5 accept, 6 listen, 7 create, 8 connect request, 9 send, 10 attach.
struct TMplErrorRecord
{
    int status = 0;
    int winsockError = 0;
    int operation = 0;
};

// A connection offered by the listening socket; the handler sets `accept` to keep it
// (and then owns the socket, to attach it to a client socket).
struct TMplAcceptOffer
{
    qintptr socket = -1;
    uint32_t peerAddress = 0;
    uint16_t peerPort = 0;
    bool accept = false;
};

// The argument of a notification: `value` for kinds 1-3 and 7, `error` for kind 0,
// `offer` for kind 4, `data`/`length` for kind 5.
struct TMplNotifyArg
{
    int value = 0;
    const TMplErrorRecord *error = nullptr;
    TMplAcceptOffer *offer = nullptr;
    const char *data = nullptr;
    int length = 0;
};

// A thread that owns one socket at a time and takes its commands from a message
// queue: create and connect, connect, close, listen, receive, send, attach. It
// reports through OnNotify (kinds 0-4) and OnData (kind 5), both called on its thread.
class TMplCustomSocket : public QThread
{
public:
    enum Command { CmConnectNew = 101, CmConnect = 102, CmClose = 103, CmListen = 104, CmReceive = 105,
                   CmSend = 106, CmAttach = 107 };
    enum Kind { NkError = 0, NkConnected = 1, NkClosed = 2, NkListening = 3, NkAccept = 4, NkData = 5,
                NkClientData = 7 };
    enum State { StNone = 0, StError = 1, StListening = 2, StConnecting = 3, StClosing = 4, StConnected = 5 };

    static constexpr int BufferSize = 1024;
    static constexpr int RingSlots = 16;
    static constexpr int QueuePackets = 500;

    using Handler = std::function<void(int kind, TMplCustomSocket *sender, const TMplNotifyArg &argument)>;

    TMplCustomSocket();
    ~TMplCustomSocket() override;

    virtual int SocketKind() const { return 1; }
    // Queues a command; the queue's result (0, or -1 when it is full).
    int PostCommand(int code, int32_t argument1, int32_t argument2);
    void SetDatagram(bool on);
    void SetBroadcast(bool on);
    bool IsDatagram() const { return m_datagram; }
    bool IsBroadcast() const { return m_broadcast; }
    static uint32_t ResolveHost(const QString &hostName);

    int StartupStatus() const { return m_startupStatus; }
    int GetState() const { return m_state; }
    qintptr Socket() const { return m_socket; }
    uint16_t LocalPort() const { return m_localPort; }
    uint32_t RemoteAddress() const { return m_remoteAddress; }
    int FramesSent() const;

    // Send ring (16 slots, one kept free).
    int RingPut(const char *data, int length);
    int RingGet(char *buffer, int &length);

    Handler OnNotify;
    Handler OnData;

protected:
    void run() override;
    // Stops the thread; derived classes call it first in their destructor.
    void StopThread();
    // Wakes the socket thread's loop, if it runs.
    void WakeThread();

    std::atomic<int> m_state{StNone};
    std::atomic<bool> m_waiting{false};
    std::atomic<int> m_completionStatus{0};
    TMplEvent m_completion{true};
    std::atomic<qintptr> m_socket{-1};

private:
    struct CommandRecord
    {
        int32_t code;
        int32_t argument1;
        int32_t argument2;
    };
    struct RingSlot
    {
        uint16_t length = 0;
        std::array<char, BufferSize> data{};
    };

    int ExecuteCommand(CommandRecord &command);
    int CreateSocket(bool datagram, bool broadcast, uint16_t port);
    int AttachSocket(QAbstractSocket *socket);
    int CloseSocket();
    void CloseAndNotify(int code);
    void Connect();
    void Notify(int kind, const TMplNotifyArg &argument);
    void SignalWaiter(int status);
    void SetError(int status, int winsockError, int operation);
    void Finish(int result);
    // Network events of the attached socket.
    void OnReadEvent();
    void OnConnectEvent(int status);
    void OnErrorEvent(int error);
    void OnCloseEvent();
    void OnAcceptEvent(qintptr socket);

    class Server;
    friend class Server;

    std::atomic<bool> m_datagram{false};
    std::atomic<bool> m_broadcast{false};
    std::atomic<int> m_startupStatus{0};
    std::atomic<QAbstractEventDispatcher *> m_dispatcher{nullptr};
    QMutex m_dispatcherLock; // held while the dispatcher is woken and when it is cleared
    std::atomic<bool> m_stop{false};
    TMplFifoMessages m_queue{QueuePackets, int(sizeof(CommandRecord))};
    TMplErrorRecord m_error;
    QAbstractSocket *m_io = nullptr; // socket thread only
    QTcpServer *m_server = nullptr;  // socket thread only
    std::atomic<uint32_t> m_remoteAddress{0};
    std::atomic<uint16_t> m_remotePort{0};
    std::atomic<uint16_t> m_localPort{0};
    int m_closeError = 0;

    mutable QMutex m_lock;
    std::array<RingSlot, RingSlots> m_ring{};
    int m_ringWrite = 0;
    int m_ringRead = RingSlots - 1;
    int m_framesSent = 0;
};
