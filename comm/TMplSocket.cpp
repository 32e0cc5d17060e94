/*
 * Serves many TCP, UDP and listening sockets from one thread that runs a Qt event loop. Public
 * calls post requests to a Loop object on that thread, where HandleRequest carries them out and
 * socket signals are handled too. Each socket is a shared record found by a number the class
 * assigns itself, not by a system descriptor. m_lock guards the list of records. Send places
 * outgoing data in a ring that SendQueued empties, and incoming data passes through Deliver. The
 * owner hears of events by posted messages, and callbacks run on the socket thread.
 */
#include "comm/TMplSocket.h"

#include "platform/MessageEvent.h"
#include "platform/SystemError.h"
#include "support/AddressText.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>

#include <algorithm>
#include <cstring>

using namespace platform;

// An error without a case of its own, including the UnknownSocketError of a socket that has not
// failed, comes out as WsaEInvalid.
int MplWinsockError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return WinError::WsaEConnRefused;
    case QAbstractSocket::RemoteHostClosedError: return WinError::WsaEConnReset;
    case QAbstractSocket::HostNotFoundError: return 11001;
    case QAbstractSocket::SocketAccessError: return WinError::WsaEAccess;
    case QAbstractSocket::SocketResourceError: return 10055;
    case QAbstractSocket::SocketTimeoutError: return WinError::WsaETimedOut;
    case QAbstractSocket::DatagramTooLargeError: return 10040;
    case QAbstractSocket::NetworkError: return WinError::WsaENetDown;
    case QAbstractSocket::AddressInUseError: return WinError::WsaEAddrInUse;
    case QAbstractSocket::SocketAddressNotAvailableError: return WinError::WsaEAddrNotAvail;
    case QAbstractSocket::UnsupportedSocketOperationError: return 10045;
    default: return WinError::WsaEInvalid;
    }
}

// The thread's receiver of requests; lives on the socket thread.
class TMplSocket::Loop : public QObject
{
public:
    explicit Loop(TMplSocket *owner) : m_self(owner) {}

    bool event(QEvent *e) override
    {
        // Other events must reach QObject::event: the queued call that ConnectRecord makes for a
        // datagram socket arrives that way.
        if (!MessageEvent::isMessage(e))
            return QObject::event(e);
        auto *m = static_cast<MessageEvent *>(e);
        m_self->HandleRequest(m->message(), m->wParam(), m->lParam());
        return true;
    }

private:
    TMplSocket *m_self;
};

class TMplSocket::Thread : public QThread
{
public:
    explicit Thread(TMplSocket *owner) : m_self(owner) {}

protected:
    void run() override
    {
        m_self->m_startupStatus = 0;
        // The creator may have given up waiting; the shared event stays valid.
        std::shared_ptr<TMplEvent> startup = m_self->m_startup;
        startup->Set();
        exec();
        // The socket objects live on this thread, so they are torn down here, once exec has
        // returned and no further request can run.
        m_self->RemoveAllSockets();
    }

private:
    TMplSocket *m_self;
};

TMplSocket::TMplSocket(QObject *owner)
    : m_owner(owner)
    , m_startup(std::make_shared<TMplEvent>(true))
{
    m_thread = new Thread(this);
    m_loop = new Loop(this);
    // An object can only be moved by the thread it lives on, so this is done here by its creator.
    // Requests posted before exec runs wait in the thread's event queue.
    m_loop->moveToThread(m_thread);
    m_thread->start();
    m_startup->Wait(200);
    if (m_owner && m_startupStatus == 0)
        Notify(NtRunning, 0, 0);
}

TMplSocket::~TMplSocket()
{
    // The thread must have ended before the loop object is deleted, since requests and signals run
    // on that object until then.
    StopThread();
    delete m_loop;
    delete m_thread;
}

void TMplSocket::StopThread()
{
    if (m_stopped)
        return;
    // From here on Post refuses new requests. The wait below blocks until the thread has ended, so
    // this is not to be called from a callback, which runs on that very thread.
    m_stopped = true;
    m_thread->quit();
    m_thread->wait();
}

// True only means that the request was queued. What became of it is reported later by a message or
// a callback.
bool TMplSocket::Post(int request, qint64 wParam, qint64 lParam)
{
    if (m_stopped)
        return false;
    return postMessage(m_loop, request, wParam, lParam);
}

void TMplSocket::Notify(int message, qint64 wParam, qint64 lParam)
{
    if (m_owner)
        postMessage(m_owner, message, wParam, lParam);
}

// The result shares ownership, so a caller can go on using the record after RemoveSocket has taken
// it off the list; its io and server pointers are then cleared.
TMplSocket::RecordPtr TMplSocket::FindSocket(int socket) const
{
    QMutexLocker lock(&m_lock);
    for (const auto &r : m_sockets)
        if (r->socket == socket)
            return r;
    return {};
}

// ---- caller side ------------------------------------------------------------------

int TMplSocket::ConnectTo(uint32_t address, uint16_t port)
{
    // The socket does not exist yet, so no number can be returned. The caller learns it from
    // OnConnect or from the EvConnect message.
    return Post(RqCreateConnect, port, qint64(address)) ? 0 : -1;
}

int TMplSocket::ConnectToHost(const QString &hostName, uint16_t port)
{
    // The lookup blocks the calling thread, not the socket thread.
    const uint32_t address = ResolveHost(hostName);
    if (address == 0)
        return ScpStatus::InvalidUrl;
    return ConnectTo(address, port);
}

int TMplSocket::ConnectSocket(int socket)
{
    if (!FindSocket(socket))
        return ScpStatus::SocketGeneric;
    return Post(RqConnect, socket, 0) ? 0 : -1;
}

int TMplSocket::CloseSocket(int socket)
{
    return Post(RqClose, socket, 0) ? 0 : -1;
}

int TMplSocket::Listen(uint16_t port)
{
    return Post(RqListen, port, 0) ? 0 : -1;
}

int TMplSocket::SignalSocket(int socket)
{
    const RecordPtr r = FindSocket(socket);
    if (!r)
        return -1;
    // Cleared first so that the wait really follows the thread through the requests
    // queued before this one.
    r->receive->event.Reset();
    // Requests are handled in the order they were posted, so the answer shows that the thread has
    // worked through the earlier ones. If it needs longer than 5 ms, the caller gets
    // SocketTimeout.
    if (!Post(RqSignal, socket, 0))
        return -1;
    if (!r->receive->event.Wait(5))
        return ScpStatus::SocketTimeout;
    return r->receive->gone ? -1 : 0;
}

int TMplSocket::Send(int socket, const char *data, int length)
{
    // The data goes in before the request, because SendQueued expects a filled slot when the
    // request arrives. One request consumes one slot.
    const int result = QueuePut(socket, length, data);
    if (result == 0 && !Post(RqSend, socket, 0))
        return -1;
    return result;
}

int TMplSocket::WaitData(int socket, int timeoutMs)
{
    const RecordPtr r = FindSocket(socket);
    if (!r)
        return -1;
    // Removing the socket sets this event too, with gone already true, so a waiter gets -1 at once
    // instead of sitting out its timeout.
    if (!r->receive->event.Wait(timeoutMs))
        return ScpStatus::SocketTimeout;
    if (r->receive->gone)
        return -1;
    r->receive->event.Reset();
    return 0;
}

// Returns a copy of the latest chunk without clearing it, so a second call gives the same bytes
// until Deliver replaces them. An unknown socket gives a length of -1, which tells it apart from
// an empty result.
QByteArray TMplSocket::TakeData(int socket, int &length) const
{
    QMutexLocker lock(&m_lock);
    for (const auto &r : m_sockets) {
        if (r->socket == socket) {
            length = r->receivedLength;
            return r->receiveBuffer;
        }
    }
    length = -1;
    return {};
}

int TMplSocket::SocketState(int socket) const
{
    QMutexLocker lock(&m_lock);
    for (const auto &r : m_sockets)
        if (r->socket == socket)
            return r->state;
    // A socket that was removed reads the same as one that failed.
    return StError;
}

uint16_t TMplSocket::LocalPort(int socket) const
{
    const RecordPtr r = FindSocket(socket);
    return r ? r->localPort : 0;
}

uint32_t TMplSocket::RemoteAddress(int socket) const
{
    const RecordPtr r = FindSocket(socket);
    return r ? r->remoteAddress : 0;
}

uint16_t TMplSocket::RemotePort(int socket) const
{
    const RecordPtr r = FindSocket(socket);
    return r ? uint16_t(r->remotePort) : 0;
}

std::vector<int> TMplSocket::Sockets() const
{
    QMutexLocker lock(&m_lock);
    std::vector<int> out;
    for (const auto &r : m_sockets)
        out.push_back(r->socket);
    return out;
}

void TMplSocket::SetUdp(bool on)
{
    m_datagram = on;
    if (!on)
        m_broadcast = false;
}

void TMplSocket::SetBroadcast(bool on)
{
    // Datagram mode has to be on already, so SetUdp(true) comes first. TMplCustomSocket differs
    // here: its SetBroadcast switches datagram mode on by itself.
    m_broadcast = on && m_datagram;
}

uint32_t TMplSocket::ResolveHost(const QString &hostName)
{
    if (hostName.trimmed().isEmpty())
        return 0;
    const QHostInfo info = QHostInfo::fromName(hostName);
    // The first address that converts to IPv4 decides the result, in host byte order. If its text
    // form does not convert back, the answer is 0 and later addresses are not tried.
    for (const QHostAddress &a : info.addresses()) {
        bool ok = false;
        const uint32_t v4 = a.toIPv4Address(&ok);
        if (!ok)
            continue;
        uint32_t address = 0;
        if (TextToIp(IpToText(v4), address) != 0)
            return 0;
        return address;
    }
    return 0;
}

int TMplSocket::QueuePut(int socket, int length, const char *data)
{
    if (length > BufferSize || length < 0)
        return -1;
    QMutexLocker lock(&m_lock);
    // m_queueWrite is the next slot to fill and m_queueRead the one last emptied. Equal indexes
    // mean full, so one slot stays free; the queue is empty when the slot after m_queueRead is
    // m_queueWrite.
    if (m_queueWrite == m_queueRead)
        return -1;
    QueueSlot &slot = m_queue[size_t(m_queueWrite)];
    slot.socket = socket;
    slot.length = uint16_t(length);
    if (length > 0)
        std::memcpy(slot.data.data(), data, size_t(length));
    m_queueWrite = (m_queueWrite + 1) % QueueSlots;
    return 0;
}

int TMplSocket::QueueGet(int &socket, int &length, char *buffer, int capacity)
{
    QMutexLocker lock(&m_lock);
    const int next = (m_queueRead + 1) % QueueSlots;
    if (next == m_queueWrite)
        return -1;
    const QueueSlot &slot = m_queue[size_t(next)];
    socket = slot.socket;
    int result = 0;
    // A slot that does not fit the capacity is still removed and its length reported. SendQueued
    // passes a full BufferSize, the same limit QueuePut enforces, so its frames fit.
    if (capacity <= BufferSize && capacity >= slot.length)
        std::memcpy(buffer, slot.data.data(), slot.length);
    else
        result = -1;
    length = slot.length;
    m_queueRead = next;
    return result;
}

// ---- socket thread ----------------------------------------------------------------

void TMplSocket::HandleRequest(int request, qint64 wParam, qint64 lParam)
{
    switch (request) {
    case RqCreateConnect: {
        int error = 0;
        const bool datagram = m_datagram;
        const bool broadcast = m_broadcast && datagram;
        const int s = CreateSocket(datagram, broadcast, 0, error);
        // Without a socket there is no record and no number to name, so the owner gets a message
        // and OnConnect is not called.
        if (s == 0) {
            Notify(NtFailure, error, 0);
            return;
        }
        const RecordPtr r = FindSocket(s);
        {
            QMutexLocker lock(&m_lock);
            r->remotePort = uint16_t(wParam);
            r->remoteAddress = broadcast ? 0xFFFFFFFFu : uint32_t(lParam);
        }
        // A broadcast socket has no single peer, so it counts as connected within this request.
        // Other datagram sockets go through ConnectRecord.
        if (broadcast) {
            {
                QMutexLocker lock(&m_lock);
                r->state = StConnected;
            }
            if (OnConnect)
                OnConnect(s, 0);
            Notify(NtNetEvent, s, EvConnect);
            return;
        }
        ConnectRecord(s);
        return;
    }
    case RqConnect:
        ConnectRecord(int(wParam));
        return;
    case RqClose: {
        const RecordPtr r = FindSocket(int(wParam));
        if (!r)
            return;
        if (r->state == StConnected && !r->datagram && r->io) {
            {
                QMutexLocker lock(&m_lock);
                r->state = StClosing;
            }
            r->closeError = 0;
            r->io->disconnectFromHost(); // the closed event follows
            // disconnectFromHost may finish before it returns; OnDisconnected has then removed the
            // record and cleared r->io. These tests drop the socket only if that has not happened,
            // so OnClose runs once.
            if (r->io && r->io->state() == QAbstractSocket::UnconnectedState && FindSocket(r->socket))
                DropSocket(r->socket, 0);
        } else {
            DropSocket(r->socket, 0);
        }
        return;
    }
    case RqListen: {
        auto *server = new QTcpServer(m_loop);
        const uint16_t first = uint16_t(wParam);
        bool ok = server->listen(QHostAddress::AnyIPv4, first);
        // Only a request for a fixed port falls back to this range. The port really obtained is
        // read from the server below.
        for (uint16_t p = FirstDatagramPort - 1; !ok && first != 0 && p >= LastDatagramPort; --p)
            ok = server->listen(QHostAddress::AnyIPv4, p);
        auto r = std::make_shared<socketConnecStruct>();
        r->socket = m_nextSocket++;
        r->server = server;
        r->localPort = server->serverPort();
        r->state = ok ? StListening : StError;
        const int status = ok ? 0 : MplWinsockError(server->serverError());
        // A listener that failed is listed as well, in StError, so the number given to OnListen
        // can still be looked up and closed.
        AddSocket(r);
        const int s = r->socket;
        QObject::connect(server, &QTcpServer::newConnection, m_loop, [this, s] { OnAcceptEvent(s); });
        if (OnListen)
            OnListen(s, status);
        if (status != 0)
            Notify(NtFailure, status, 0);
        return;
    }
    case RqSignal: {
        const RecordPtr r = FindSocket(int(wParam));
        if (r)
            r->receive->event.Set();
        return;
    }
    case RqSend:
        SendQueued(int(wParam));
        return;
    default:
        return;
    }
}

int TMplSocket::CreateSocket(bool datagram, bool broadcast, uint16_t port, int &error)
{
    error = 0;
    auto r = std::make_shared<socketConnecStruct>();
    r->datagram = datagram;
    r->broadcast = broadcast;
    if (datagram) {
        auto *u = new QUdpSocket(m_loop);
        // A datagram to a controller never goes through a proxy: without this, the bind
        // and every connect ask the system's proxy configuration, which can hold this
        // thread long enough for a waiting open to give up.
        u->setProxy(QNetworkProxy::NoProxy);
        // Local ports from 65000 down to 64900, the first that is free.
        bool ok = false;
        // DontShareAddress makes the bind fail on a port that another socket holds, which moves
        // the search to the next lower one.
        for (int p = FirstDatagramPort; !ok && p >= LastDatagramPort; --p)
            ok = u->bind(QHostAddress::AnyIPv4, uint16_t(p), QAbstractSocket::DontShareAddress);
        if (!ok) {
            error = MplWinsockError(u->error());
            delete u;
            return 0;
        }
        r->io = u;
        r->localPort = u->localPort();
    } else {
        auto *t = new QTcpSocket(m_loop);
        // With port 0 the socket stays unbound here, and the system picks the local port when it
        // connects.
        if (port != 0) {
            bool ok = t->bind(QHostAddress::AnyIPv4, port);
            for (int p = FirstDatagramPort - 1; !ok && p >= LastDatagramPort; --p)
                ok = t->bind(QHostAddress::AnyIPv4, uint16_t(p));
            if (!ok) {
                error = MplWinsockError(t->error());
                delete t;
                return 0;
            }
            r->localPort = t->localPort();
        }
        r->io = t;
    }
    r->socket = m_nextSocket++;
    // The record is listed before its signals are wired, because the handlers start by looking up
    // the number.
    AddSocket(r);
    WireSocket(r);
    return r->socket;
}

void TMplSocket::AddSocket(const RecordPtr &record)
{
    record->creationTime = QDateTime::currentDateTime();
    QMutexLocker lock(&m_lock);
    m_sockets.push_back(record);
}

// The handlers capture the number rather than the record: a signal that comes after removal finds
// nothing and returns, and the connections do not keep the record alive. With m_loop as the
// receiver, RemoveSocket can cut these connections by naming it.
void TMplSocket::WireSocket(const RecordPtr &record)
{
    QAbstractSocket *io = record->io;
    const int s = record->socket;
    QObject::connect(io, &QAbstractSocket::readyRead, m_loop, [this, s] { OnReadEvent(s); });
    QObject::connect(io, &QAbstractSocket::bytesWritten, m_loop, [this, s](qint64) { OnWriteEvent(s); });
    QObject::connect(io, &QAbstractSocket::connected, m_loop, [this, s] { OnConnectEvent(s, 0); });
    QObject::connect(io, &QAbstractSocket::errorOccurred, m_loop,
                     [this, s](QAbstractSocket::SocketError e) { OnSocketError(s, e); });
    QObject::connect(io, &QAbstractSocket::disconnected, m_loop, [this, s] { OnDisconnected(s); });
}

void TMplSocket::RemoveSocket(int socket)
{
    RecordPtr r;
    {
        QMutexLocker lock(&m_lock);
        auto it = std::find_if(m_sockets.begin(), m_sockets.end(),
                               [socket](const RecordPtr &p) { return p->socket == socket; });
        if (it == m_sockets.end())
            return;
        // The record leaves the list under the lock but is taken apart outside it, so other
        // threads no longer find it while abort and close run. Calling this twice for one number
        // is harmless.
        r = *it;
        m_sockets.erase(it);
    }
    // gone has to be true before the event is set; otherwise WaitData could wake and take the
    // removal for received data.
    r->receive->gone = true;
    r->receive->event.Set();
    if (r->io) {
        // Cut before abort, which can emit disconnected. The objects go through deleteLater
        // because this may run inside one of their own signals.
        QObject::disconnect(r->io, nullptr, m_loop, nullptr);
        r->io->abort();
        r->io->deleteLater();
        r->io = nullptr;
    }
    if (r->server) {
        QObject::disconnect(r->server, nullptr, m_loop, nullptr);
        r->server->close();
        r->server->deleteLater();
        r->server = nullptr;
    }
}

void TMplSocket::DropSocket(int socket, int error)
{
    // The record is gone before OnClose runs, so a handler that asks SocketState for this number
    // gets StError. The error code goes to the callback; the owner's message does not carry it.
    RemoveSocket(socket);
    if (OnClose)
        OnClose(socket, error);
    Notify(NtNetEvent, socket, EvClose);
}

void TMplSocket::RemoveAllSockets()
{
    // Sockets returns a copy of the numbers, so removing records does not disturb the loop.
    // RemoveSocket is called directly, so OnClose and EvClose are not raised here.
    for (int s : Sockets())
        RemoveSocket(s);
    // Objects queued for deletion belong to this thread, which is ending.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TMplSocket::ConnectRecord(int socket)
{
    const RecordPtr r = FindSocket(socket);
    if (!r || !r->io)
        return;
    {
        QMutexLocker lock(&m_lock);
        r->state = StConnecting;
    }
    if (r->datagram) {
        // A datagram socket has no handshake: its connection completes at once.
        QMetaObject::invokeMethod(m_loop, [this, socket] { OnConnectEvent(socket, 0); }, Qt::QueuedConnection);
        return;
    }
    r->io->connectToHost(QHostAddress(r->remoteAddress), uint16_t(r->remotePort));
    // The call above can fail at once, and OnSocketError may then have removed the record, which r
    // still keeps alive for these tests. Only a failure not yet reported is handled here.
    if (r->io && r->io->state() == QAbstractSocket::UnconnectedState && FindSocket(socket)
        && r->state == StConnecting) {
        QMutexLocker lock(&m_lock);
        r->state = StError;
        lock.unlock();
        Notify(NtFailure, MplWinsockError(r->io->error()), 0);
    }
}

void TMplSocket::OnConnectEvent(int socket, int status)
{
    const RecordPtr r = FindSocket(socket);
    if (!r)
        return;
    // SocketGeneric ends in StError, other failures in StNone. On failure OnConnect runs while the
    // record is still listed, so the handler can query it; RemoveSocket then drops it without
    // calling OnClose.
    const int state = status == 0 ? StConnected : status == ScpStatus::SocketGeneric ? StError : StNone;
    {
        QMutexLocker lock(&m_lock);
        r->state = state;
    }
    if (OnConnect)
        OnConnect(socket, status);
    if (state == StConnected)
        Notify(NtNetEvent, socket, EvConnect);
    else
        RemoveSocket(socket);
}

void TMplSocket::OnSocketError(int socket, QAbstractSocket::SocketError error)
{
    const RecordPtr r = FindSocket(socket);
    if (!r)
        return;
    if (r->state == StConnecting && !r->datagram) {
        int status = ScpStatus::SocketGeneric;
        if (error == QAbstractSocket::ConnectionRefusedError)
            status = ScpStatus::Refused;
        else if (error == QAbstractSocket::SocketTimeoutError)
            status = ScpStatus::AccessTimeout;
        OnConnectEvent(socket, status);
        return;
    }
    if (error == QAbstractSocket::RemoteHostClosedError) {
        r->closeError = 0; // a graceful close; the closed event follows
        return;
    }
    r->closeError = MplWinsockError(error);
    // An error on a datagram socket is reported and the socket stays open, as there is no
    // connection to lose.
    if (r->datagram) {
        Notify(NtFailure, r->closeError, 0);
        return;
    }
    // A TCP socket still connected at this point emits disconnected later, and OnDisconnected then
    // drops it with the closeError stored above.
    if (r->io && r->io->state() == QAbstractSocket::UnconnectedState)
        DropSocket(socket, r->closeError);
}

void TMplSocket::OnDisconnected(int socket)
{
    const RecordPtr r = FindSocket(socket);
    if (!r)
        return;
    DropSocket(socket, r->closeError);
}

void TMplSocket::OnWriteEvent(int socket)
{
    const RecordPtr r = FindSocket(socket);
    if (!r)
        return;
    Notify(NtNetEvent, socket, EvWrite);
    QMutexLocker lock(&m_lock);
    // Counts bytesWritten signals, not frames or bytes.
    ++r->writeCount;
}

void TMplSocket::OnReadEvent(int socket)
{
    RecordPtr r = FindSocket(socket);
    if (!r || !r->io)
        return;
    if (r->datagram) {
        auto *u = static_cast<QUdpSocket *>(r->io);
        while (r->io && u->hasPendingDatagrams()) {
            Notify(NtNetEvent, socket, EvRead);
            const qint64 size = u->pendingDatagramSize();
            // An oversized datagram has to be read away even though it is not delivered; left
            // pending, it would keep this loop on the same datagram.
            if (size > BufferSize) {
                u->readDatagram(nullptr, 0);
                Notify(NtFailure, 10040, 0);
                continue;
            }
            QByteArray buf(BufferSize, '\0');
            QHostAddress from;
            quint16 fromPort = 0;
            const qint64 n = u->readDatagram(buf.data(), BufferSize, &from, &fromPort);
            // An empty datagram gives 0 and is reported with error 0; a failed read gives a
            // negative count and carries the socket's error.
            if (n < 1) {
                Notify(NtFailure, n < 0 ? MplWinsockError(u->error()) : 0, 0);
                continue;
            }
            // Only the channel's peer may answer, except on a broadcast socket.
            if (!r->broadcast && (from.toIPv4Address() != r->remoteAddress || fromPort != r->remotePort))
                continue;
            buf.truncate(n);
            Deliver(r, buf);
            r = FindSocket(socket); // a handler may have closed it
            if (!r)
                return;
        }
        return;
    }
    // TCP keeps no message boundaries, so a chunk may hold part of a message or several. Putting
    // them together is left to the receiver.
    while (r->io && r->io->bytesAvailable() > 0) {
        Notify(NtNetEvent, socket, EvRead);
        const QByteArray chunk = r->io->read(BufferSize);
        if (chunk.isEmpty()) {
            Notify(NtFailure, MplWinsockError(r->io->error()), 0);
            return;
        }
        Deliver(r, chunk);
        r = FindSocket(socket);
        if (!r)
            return;
    }
}

void TMplSocket::Deliver(const RecordPtr &record, const QByteArray &chunk)
{
    {
        QMutexLocker lock(&m_lock);
        // Each chunk replaces the one before, so a caller that polls with WaitData and TakeData
        // has to fetch it before the next arrives. The event is set only when no OnReceive is
        // installed.
        record->receiveBuffer = chunk;
        record->receivedLength = int(chunk.size());
        ++record->receivedCount;
    }
    if (OnReceive)
        OnReceive(record->socket, chunk.constData(), int(chunk.size()));
    else
        record->receive->event.Set();
    if (m_notifyData)
        Notify(NtReceived, record->socket, chunk.size());
}

void TMplSocket::SendQueued(int socket)
{
    int itemSocket = 0;
    int length = 0;
    char buffer[BufferSize];
    if (QueueGet(itemSocket, length, buffer, BufferSize) != 0) {
        Notify(NtFailure, -1, 0);
        return;
    }
    // The slot has already left the ring here. If it belongs to another socket than the request
    // names, it is dropped, and the owner gets NtFailure with 0.
    if (itemSocket != socket) {
        Notify(NtFailure, 0, 0);
        return;
    }
    const RecordPtr r = FindSocket(socket);
    int status = 0;
    if (!r || !r->io) {
        status = -1;
        Notify(NtFailure, -1, 0);
    } else {
        qint64 n = -1;
        if (r->datagram) {
            const QHostAddress to = r->broadcast ? QHostAddress(QHostAddress::Broadcast) : QHostAddress(r->remoteAddress);
            n = static_cast<QUdpSocket *>(r->io)->writeDatagram(buffer, length, to, uint16_t(r->remotePort));
        } else {
            n = r->io->write(buffer, length);
            static_cast<QTcpSocket *>(r->io)->flush();
        }
        // For TCP a full count means that Qt took the data into its buffer, not that the peer has
        // it.
        if (n == length) {
            if (m_notifyData)
                Notify(NtSent, socket, length);
        } else {
            status = r->io ? MplWinsockError(r->io->error()) : -1;
            {
                QMutexLocker lock(&m_lock);
                r->state = StError;
            }
            Notify(NtFailure, status, 0);
        }
    }
    // Runs for failed sends too, with the error as status. The two early returns above skip it and
    // tell the owner alone.
    if (OnSend)
        OnSend(socket, length, status);
}

void TMplSocket::OnAcceptEvent(int listener)
{
    const RecordPtr l = FindSocket(listener);
    if (!l || !l->server)
        return;
    // Several connections may be waiting when the signal is handled, so the loop takes them all.
    while (l->server && l->server->hasPendingConnections()) {
        QTcpSocket *c = l->server->nextPendingConnection();
        if (!c)
            break;
        Notify(NtNetEvent, listener, EvAccept);
        // Qt makes an accepted socket a child of its server, which would delete it along with
        // itself. The new parent lets the connection outlive the listener.
        c->setParent(m_loop);
        auto r = std::make_shared<socketConnecStruct>();
        r->socket = m_nextSocket++;
        r->io = c;
        r->remoteAddress = c->peerAddress().toIPv4Address();
        r->remotePort = c->peerPort();
        r->localPort = l->localPort;
        r->state = StConnected;
        AddSocket(r);
        WireSocket(r);
        // The socket is already connected and will emit no connected signal, so OnConnect is
        // called here with the new number. The message sent above names the listener instead.
        if (OnConnect)
            OnConnect(r->socket, 0);
    }
}
