#pragma once

#include "comm/TMplEvent.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include "comm/ScpStatus.h"

#include <memory>
#include <vector>

class QObject;
class QTcpServer;
class QThread;

// The Winsock error number that stands for a Qt socket error.
int MplWinsockError(QAbstractSocket::SocketError error);

// One socket of the socket thread. The Qt objects are touched only on the socket
// thread; the fields other threads read are guarded by the component's lock.
struct socketConnecStruct
{
    uint32_t receivedCount = 0;
    uint32_t writeCount = 0;
    uint32_t remotePort = 0;    // host order
    uint32_t remoteAddress = 0; // IPv4, first octet in the high byte
    uint32_t localAddress = 0;
    uint16_t localPort = 0;
    int socket = 0;
    QByteArray receiveBuffer; // the last data received, at most 1024 bytes
    int receivedLength = 0;
    int state = 0;
    QDateTime creationTime;
    bool datagram = false;
    bool broadcast = false;
    int closeError = 0;
    // Receive event (manual reset); `gone` is set with it when the socket is removed,
    // so that a waiter on another thread learns it at once.
    struct Signal
    {
        TMplEvent event{true};
        std::atomic<bool> gone{false};
    };
    std::shared_ptr<Signal> receive = std::make_shared<Signal>();
    QAbstractSocket *io = nullptr;
    QTcpServer *server = nullptr;
};

// A thread that owns a set of TCP/UDP sockets and runs their event loop. Other
// threads post requests to it (connect, close, listen, signal, send) and learn the
// outcome through the On* handlers, which run on the socket thread, through each
// socket's receive event and, when an owner is given, through messages posted to it.
class TMplSocket
{
public:
    // Requests to the thread.
    enum Request {
        RqCreateConnect = 1025,
        RqConnect = 1026,
        RqClose = 1027,
        RqListen = 1028,
        RqSignal = 1029,
        RqSend = 1030,
    };
    // Notifications posted to the owner.
    enum Notification {
        NtRunning = 1024,
        NtNetEvent = 1034,
        NtSent = 1035,
        NtReceived = 1036,
        NtStartupFailed = 1037,
        NtFailure = 1038,
    };
    // Network event bits of NtNetEvent.
    enum NetEvent { EvRead = 1, EvWrite = 2, EvAccept = 8, EvConnect = 16, EvClose = 32 };
    // Socket states.
    enum State { StNone = 0, StError = 1, StListening = 2, StConnecting = 3, StClosing = 4, StConnected = 5 };

    static constexpr int BufferSize = 1024;
    static constexpr int QueueSlots = 32;
    static constexpr uint16_t FirstDatagramPort = 65000;
    static constexpr uint16_t LastDatagramPort = 64900;

    explicit TMplSocket(QObject *owner = nullptr);
    virtual ~TMplSocket();

    TMplSocket(const TMplSocket &) = delete;
    TMplSocket &operator=(const TMplSocket &) = delete;

    virtual int ConnectTo(uint32_t address, uint16_t port);
    virtual int ConnectToHost(const QString &hostName, uint16_t port);
    virtual int ConnectSocket(int socket);
    virtual int CloseSocket(int socket);
    virtual int Listen(uint16_t port);
    virtual int SignalSocket(int socket);
    virtual int Send(int socket, const char *data, int length);
    virtual int WaitData(int socket, int timeoutMs);

    // A copy of the socket's receive buffer; length -1 and nothing for a socket that
    // is not registered.
    QByteArray TakeData(int socket, int &length) const;
    int SocketState(int socket) const;
    // Local port and remote end of a registered socket (0 when unknown).
    uint16_t LocalPort(int socket) const;
    uint32_t RemoteAddress(int socket) const;
    uint16_t RemotePort(int socket) const;
    // The registered sockets, in creation order.
    std::vector<int> Sockets() const;

    void SetUdp(bool on);
    void SetBroadcast(bool on);
    bool IsUdp() const { return m_datagram; }
    bool IsBroadcast() const { return m_broadcast; }
    void SetNotifyData(bool on) { m_notifyData = on; }
    int StartupStatus() const { return m_startupStatus; }

    // The host's first IPv4 address (first octet in the high byte), 0 when the name
    // does not resolve.
    static uint32_t ResolveHost(const QString &hostName);

    // Handlers, called on the socket thread. Assign them before the first request.
    std::function<void(int socket, int status)> OnConnect;
    std::function<void(int socket, int error)> OnClose;
    std::function<void(int socket, int status)> OnListen;
    std::function<void(int socket, const char *data, int length)> OnReceive;
    std::function<void(int socket, int length, int status)> OnSend;

    // The component's lock; derived classes guard their receive state with it.
    QMutex &Lock() { return m_lock; }

    // Send queue (a ring of 32 slots, one kept free).
    int QueuePut(int socket, int length, const char *data);
    int QueueGet(int &socket, int &length, char *buffer, int capacity);

protected:
    // Stops the thread and removes every socket; derived classes call it first in
    // their destructor so that no handler runs into a half-destroyed object.
    void StopThread();

private:
    class Loop;
    class Thread;
    friend class Loop;
    friend class Thread;

    using RecordPtr = std::shared_ptr<socketConnecStruct>;

    RecordPtr FindSocket(int socket) const;
    bool Post(int request, qint64 wParam, qint64 lParam);
    void Notify(int message, qint64 wParam, qint64 lParam);

    // Socket thread.
    void HandleRequest(int request, qint64 wParam, qint64 lParam);
    int CreateSocket(bool datagram, bool broadcast, uint16_t port, int &error);
    void AddSocket(const RecordPtr &record);
    void RemoveSocket(int socket);
    void DropSocket(int socket, int error);
    void RemoveAllSockets();
    void WireSocket(const RecordPtr &record);
    void ConnectRecord(int socket);
    void OnReadEvent(int socket);
    void OnWriteEvent(int socket);
    void OnConnectEvent(int socket, int status);
    void OnSocketError(int socket, QAbstractSocket::SocketError error);
    void OnDisconnected(int socket);
    void OnAcceptEvent(int listener);
    void Deliver(const RecordPtr &record, const QByteArray &chunk);
    void SendQueued(int socket);

    QObject *m_owner = nullptr;
    Thread *m_thread = nullptr;
    Loop *m_loop = nullptr;
    std::shared_ptr<TMplEvent> m_startup;
    std::atomic<int> m_startupStatus{-1};
    std::atomic<bool> m_notifyData{false};
    std::atomic<bool> m_datagram{false};
    std::atomic<bool> m_broadcast{false};
    mutable QMutex m_lock;
    std::vector<RecordPtr> m_sockets;
    int m_nextSocket = 1;

    struct QueueSlot
    {
        int socket = 0;
        uint16_t length = 0;
        std::array<char, BufferSize> data{};
    };
    std::array<QueueSlot, QueueSlots> m_queue{};
    int m_queueWrite = 0;
    int m_queueRead = QueueSlots - 1;
    bool m_stopped = false;
};
