/*
 * Runs one TCP, UDP or listening socket on a thread of its own. Callers queue fixed-size command
 * records, and run alternates between executing them and letting Qt deliver socket events, so the
 * Qt socket objects are created, used and released on that thread. Payload travels separately:
 * RingPut stores a frame first, then a CmSend command makes the thread take it out. Results come
 * back through OnNotify and OnData, through atomics such as m_state, and through m_completion for
 * a caller that waits. Mode flags must be set before the command that reads them is posted.
 */
#include "comm/TMplCustomSocket.h"

#include "comm/ScpStatus.h"
#include "comm/TMplSocket.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

// The listening socket: hands each incoming connection over as a raw socket, so that
// it can be attached to a client socket on another thread.
class TMplCustomSocket::Server : public QTcpServer
{
public:
    explicit Server(TMplCustomSocket *owner) : m_owner(owner) {}

protected:
    void incomingConnection(qintptr socket) override { m_owner->OnAcceptEvent(socket); }

private:
    TMplCustomSocket *m_owner;
};

TMplCustomSocket::TMplCustomSocket()
{
    start();
    m_startupStatus = 0;
    // The first pass of run sets the event, normally after one 50 ms tick at the latest, so 200 ms
    // leaves some margin. A timeout is only recorded as -1 in m_startupStatus; the thread itself
    // keeps running.
    if (!m_completion.Wait(200))
        m_startupStatus = -1;
}

TMplCustomSocket::~TMplCustomSocket()
{
    StopThread();
}

// The flag is set before the wake-up so that the loop sees it as soon as processEvents returns.
// Commands still queued are not executed. The call blocks until run has ended, so it has to come
// from another thread.
void TMplCustomSocket::StopThread()
{
    m_stop = true;
    WakeThread();
    wait();
}

void TMplCustomSocket::WakeThread()
{
    // Under the lock the thread clears the pointer with before it ends, so the dispatcher
    // it owns is never woken after it was deleted.
    QMutexLocker lock(&m_dispatcherLock);
    if (QAbstractEventDispatcher *d = m_dispatcher)
        d->wakeUp();
}

uint32_t TMplCustomSocket::ResolveHost(const QString &hostName)
{
    return TMplSocket::ResolveHost(hostName);
}

// Broadcast implies datagram: switching datagram off also clears broadcast, and SetBroadcast(true)
// switches datagram on. The flags are read when a command executes, not when it is queued, so a
// change also affects commands still waiting.
void TMplCustomSocket::SetDatagram(bool on)
{
    m_datagram = on;
    if (!on)
        m_broadcast = false;
}

void TMplCustomSocket::SetBroadcast(bool on)
{
    if (on)
        m_datagram = true;
    m_broadcast = on;
}

// The 12-byte record is copied into a packet of 16 bytes, so nothing has to outlive the call. The
// thread is woken only once the record is in place. A result of 0 means queued, not executed.
int TMplCustomSocket::PostCommand(int code, int32_t argument1, int32_t argument2)
{
    const CommandRecord c{code, argument1, argument2};
    const int r = m_queue.Put(&c, int(sizeof c));
    if (r == 0)
        WakeThread();
    return r;
}

int TMplCustomSocket::FramesSent() const
{
    QMutexLocker lock(&m_lock);
    return m_framesSent;
}

// m_ringWrite is the next slot to fill and m_ringRead the slot last emptied. They start at 0 and
// 15, which reads as empty because (15 + 1) % 16 is 0. After 15 puts both are 15, which reads as
// full, and the next put returns -1.
int TMplCustomSocket::RingPut(const char *data, int length)
{
    if (length < 0 || length > BufferSize)
        return -1;
    QMutexLocker lock(&m_lock);
    if (m_ringWrite == m_ringRead)
        return -1;
    RingSlot &s = m_ring[size_t(m_ringWrite)];
    s.length = uint16_t(length);
    if (length > 0)
        std::memcpy(s.data.data(), data, size_t(length));
    m_ringWrite = (m_ringWrite + 1) % RingSlots;
    return 0;
}

// On entry length is the capacity of the buffer, on return the length of the stored frame. A
// capacity above 1024 or below the frame length gives -1, and the slot is consumed all the same.
// An empty ring leaves length untouched.
int TMplCustomSocket::RingGet(char *buffer, int &length)
{
    QMutexLocker lock(&m_lock);
    const int next = (m_ringRead + 1) % RingSlots;
    if (next == m_ringWrite)
        return -1;
    const RingSlot &s = m_ring[size_t(next)];
    int r = 0;
    if (length <= BufferSize && length >= s.length)
        std::memcpy(buffer, s.data.data(), s.length);
    else
        r = -1;
    m_ringRead = next;
    length = s.length;
    return r;
}

// ---- socket thread ----------------------------------------------------------------

void TMplCustomSocket::run()
{
    m_dispatcher = eventDispatcher();
    QTimer tick; // wakes the loop at least every 50 ms
    tick.start(50);
    bool first = true;
    while (!m_stop) {
        m_error = {};
        int result = 0;
        // One permit stands for one queued record, so a command is taken without blocking. Socket
        // events are handled only in the other branch, when no command is waiting.
        if (m_queue.Semaphore().tryAcquire()) {
            CommandRecord c{};
            if (m_queue.Get(&c, int(sizeof c)) == 0)
                result = ExecuteCommand(c);
        } else {
            m_dispatcher.load()->processEvents(QEventLoop::WaitForMoreEvents);
        }
        Finish(result);
        // m_completion is a manual-reset event and stays set from here on, so a later waiter has
        // to reset it before posting the command it waits for.
        if (first) {
            first = false;
            m_completion.Set();
        }
    }
    CloseSocket();
    {
        QMutexLocker lock(&m_dispatcherLock);
        m_dispatcher = nullptr;
    }
    // CloseSocket only schedules deletion and the loop has stopped, so pending deletions are
    // carried out here, on the thread the objects belong to.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Results from 0 to 255 stay silent. For others the handler gets a pointer to m_error, which later
// passes overwrite, so it must copy what it wants to keep.
void TMplCustomSocket::Finish(int result)
{
    if (result < 0 || result > 255) {
        TMplNotifyArg a;
        a.error = &m_error;
        Notify(NkError, a);
    }
}

void TMplCustomSocket::Notify(int kind, const TMplNotifyArg &argument)
{
    if (kind == NkData) {
        if (OnData)
            OnData(kind, this, argument);
    } else if (OnNotify) {
        OnNotify(kind, this, argument);
    }
}

// The status is stored before the event is set, so the woken caller reads the value that belongs
// to its command. Clearing m_waiting makes a second call for the same wait do nothing.
void TMplCustomSocket::SignalWaiter(int status)
{
    if (!m_waiting)
        return;
    m_waiting = false;
    m_completionStatus = status;
    m_completion.Set();
}

void TMplCustomSocket::SetError(int status, int winsockError, int operation)
{
    m_error.status = status;
    m_error.winsockError = winsockError;
    m_error.operation = operation;
}

int TMplCustomSocket::AttachSocket(QAbstractSocket *socket)
{
    if (m_io || m_server)
        return -1;
    m_io = socket;
    m_socket = socket->socketDescriptor();
    m_localPort = socket->localPort();
    QObject::connect(socket, &QAbstractSocket::readyRead, socket, [this] { OnReadEvent(); });
    QObject::connect(socket, &QAbstractSocket::connected, socket, [this] { OnConnectEvent(0); });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, socket,
                     [this](QAbstractSocket::SocketError e) { OnErrorEvent(int(e)); });
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, [this] { OnCloseEvent(); });
    return 0;
}

int TMplCustomSocket::CreateSocket(bool datagram, bool, uint16_t port)
{
    QAbstractSocket *s = nullptr;
    bool ok = false;
    if (datagram) {
        auto *u = new QUdpSocket;
        // Datagrams go straight to the peer: no system proxy lookup holds the bind.
        u->setProxy(QNetworkProxy::NoProxy);
        for (int p = TMplSocket::FirstDatagramPort; !ok && p >= TMplSocket::LastDatagramPort; --p)
            ok = u->bind(QHostAddress::AnyIPv4, uint16_t(p), QAbstractSocket::DontShareAddress);
        s = u;
    } else {
        auto *t = new QTcpSocket;
        ok = t->bind(QHostAddress::AnyIPv4, port);
        // Only a request for a fixed port gets this downward search; with port 0 the choice was
        // already left to the system.
        for (int p = TMplSocket::FirstDatagramPort - 1; !ok && port != 0 && p >= TMplSocket::LastDatagramPort; --p)
            ok = t->bind(QHostAddress::AnyIPv4, uint16_t(p));
        s = t;
    }
    // When another socket is already attached, the new one has no error of its own, and
    // MplWinsockError turns that into WsaEInvalid.
    if (!ok || AttachSocket(s) != 0) {
        SetError(-1, MplWinsockError(s->error()), 7);
        delete s;
        return -1;
    }
    return 0;
}

int TMplCustomSocket::CloseSocket()
{
    if (!m_io && !m_server)
        return -1;
    if (m_io) {
        // The signals are cut first because abort would otherwise emit disconnected and run
        // OnCloseEvent again. Deletion is deferred because this code may be running inside a
        // signal of the same socket.
        QObject::disconnect(m_io, nullptr, nullptr, nullptr);
        m_io->abort();
        m_io->deleteLater();
        m_io = nullptr;
    }
    if (m_server) {
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
    m_socket = -1;
    return 0;
}

void TMplCustomSocket::CloseAndNotify(int code)
{
    CloseSocket();
    TMplNotifyArg a;
    a.value = code;
    Notify(NkClosed, a);
}

void TMplCustomSocket::Connect()
{
    if (!m_io) {
        SetError(-1, 0, 8);
        SignalWaiter(-1);
        return;
    }
    m_state = StConnecting;
    m_io->connectToHost(QHostAddress(m_remoteAddress.load()), m_remotePort);
    // connectToHost can fail before it returns. If its error signal was delivered, OnErrorEvent
    // has already changed m_state and cleared m_io, and these tests keep the failure from being
    // reported twice.
    if (m_io && m_io->state() == QAbstractSocket::UnconnectedState && m_state == StConnecting) {
        const int e = MplWinsockError(m_io->error());
        m_state = StError;
        SetError(-1, e, 8);
        SignalWaiter(e);
    }
}

int TMplCustomSocket::ExecuteCommand(CommandRecord &c)
{
    m_error = {};
    switch (c.code) {
    case CmConnectNew: {
        const bool datagram = m_datagram;
        const bool broadcast = m_broadcast && datagram;
        if (CreateSocket(datagram, broadcast, 0) != 0) {
            if (!datagram)
                SignalWaiter(-1);
            return -1;
        }
        m_remoteAddress = broadcast ? 0xFFFFFFFFu : uint32_t(c.argument2);
        m_remotePort = uint16_t(c.argument1);
        c.argument1 = int32_t(m_socket.load());
        if (datagram) {
            m_state = StConnected;
            SignalWaiter(0);
            TMplNotifyArg a;
            Notify(NkConnected, a);
            return 0;
        }
        Connect();
        return 0;
    }
    case CmConnect:
        Connect();
        return 0;
    case CmClose:
        // A connected TCP socket is closed gracefully, so data already written can still go out.
        // Other sockets are dropped at once. The waiter is signalled in both cases, possibly
        // before a graceful close has finished.
        if (m_io && !m_datagram && m_state == StConnected && qobject_cast<QTcpSocket *>(m_io)) {
            m_state = StClosing;
            m_closeError = 0;
            m_io->disconnectFromHost(); // the close event follows
        } else {
            CloseAndNotify(0);
        }
        SignalWaiter(0);
        return 0;
    case CmListen: {
        auto *server = new Server(this);
        if (m_io || m_server || !server->listen(QHostAddress::AnyIPv4, uint16_t(c.argument1))) {
            m_state = StError;
            SetError(-1, MplWinsockError(server->serverError()), 6);
            delete server;
            return -1;
        }
        m_server = server;
        m_socket = server->socketDescriptor();
        m_localPort = server->serverPort();
        m_state = StListening;
        TMplNotifyArg a;
        Notify(NkListening, a);
        return 0;
    }
    case CmReceive: {
        // Takes one datagram, or up to 1024 stream bytes, off the socket and discards them;
        // delivery to OnData happens in OnReadEvent.
        if (auto *u = qobject_cast<QUdpSocket *>(m_io)) {
            if (u->hasPendingDatagrams())
                u->readDatagram(nullptr, 0);
        } else if (m_io) {
            m_io->read(BufferSize);
        }
        SignalWaiter(0);
        return 0;
    }
    case CmSend: {
        char buffer[BufferSize];
        int length = BufferSize;
        if (RingGet(buffer, length) != 0) {
            SetError(-1, 0, 9);
            return -1;
        }
        if (length == 0)
            return 0;
        qint64 n = -1;
        if (auto *u = qobject_cast<QUdpSocket *>(m_io)) {
            n = u->writeDatagram(buffer, length, QHostAddress(m_remoteAddress.load()), m_remotePort);
        } else if (m_io) {
            n = m_io->write(buffer, length);
            static_cast<QTcpSocket *>(m_io)->flush();
        }
        // For TCP this means that Qt accepted the whole frame into its buffer, not that the peer
        // received it.
        if (n == length) {
            QMutexLocker lock(&m_lock);
            ++m_framesSent;
            return 0;
        }
        m_state = StError;
        SetError(-1, m_io ? MplWinsockError(m_io->error()) : 0, 9);
        return -1;
    }
    case CmAttach: {
        auto *t = new QTcpSocket;
        int status = 0;
        if (m_io || m_server || !t->setSocketDescriptor(qintptr(c.argument1))) {
            status = MplWinsockError(t->error());
            delete t;
        } else {
            AttachSocket(t);
        }
        // The descriptor was already connected when its signals were wired, so the state is set
        // here instead of in OnConnectEvent.
        m_state = status == 0 ? StConnected : StError;
        if (status != 0)
            SetError(status, status, 10);
        SignalWaiter(status);
        return status == 0 ? 0 : -1;
    }
    default:
        return 0;
    }
}

void TMplCustomSocket::OnReadEvent()
{
    char buffer[BufferSize];
    // The buffer lives on this stack, so OnData must use or copy the bytes before it returns.
    // Stream data is cut into pieces: 2500 waiting bytes arrive as 1024, 1024 and 452.
    while (m_io) {
        qint64 n = -1;
        if (auto *u = qobject_cast<QUdpSocket *>(m_io)) {
            if (!u->hasPendingDatagrams())
                return;
            n = u->readDatagram(buffer, BufferSize);
        } else {
            if (m_io->bytesAvailable() <= 0)
                return;
            n = m_io->read(buffer, BufferSize);
        }
        if (n > 0 && OnData) {
            TMplNotifyArg a;
            a.data = buffer;
            a.length = int(n);
            Notify(NkData, a);
        } else {
            SetError(-1, m_io ? MplWinsockError(m_io->error()) : 0, 1);
            Finish(-1);
            if (n <= 0)
                return;
        }
    }
}

void TMplCustomSocket::OnConnectEvent(int status)
{
    const int state = status == 0 ? StConnected : status == ScpStatus::SocketGeneric ? StError : StNone;
    m_state = state;
    if (status == 0) {
        TMplNotifyArg a;
        Notify(NkConnected, a);
    } else {
        CloseSocket();
    }
    SignalWaiter(status);
    if (status != 0) {
        SetError(status, 0, 3);
        Finish(status);
    }
}

void TMplCustomSocket::OnErrorEvent(int error)
{
    const auto e = QAbstractSocket::SocketError(error);
    if (m_state == StConnecting) {
        int status = ScpStatus::SocketGeneric;
        if (e == QAbstractSocket::ConnectionRefusedError)
            status = ScpStatus::Refused;
        else if (e == QAbstractSocket::SocketTimeoutError)
            status = ScpStatus::AccessTimeout;
        else if (e == QAbstractSocket::NetworkError)
            status = ScpStatus::NetworkNotFound;
        OnConnectEvent(status);
        return;
    }
    // The reason is kept for OnCloseEvent, with 0 for a close by the peer. A TCP socket that is
    // still connected here will emit disconnected later, so only one already unconnected is closed
    // directly.
    m_closeError = e == QAbstractSocket::RemoteHostClosedError ? 0 : MplWinsockError(e);
    if (m_io && !qobject_cast<QUdpSocket *>(m_io) && m_io->state() == QAbstractSocket::UnconnectedState
        && e != QAbstractSocket::RemoteHostClosedError)
        OnCloseEvent();
}

void TMplCustomSocket::OnCloseEvent()
{
    const int code = m_closeError;
    if (code != 0) {
        SetError(-1, code, 4);
        Finish(-1);
    }
    CloseAndNotify(code);
}

void TMplCustomSocket::OnAcceptEvent(qintptr socket)
{
    // The handler gets a pointer to this local offer, valid only during the call. Without a
    // handler accept stays false and the descriptor is closed below. Address and port are in host
    // byte order, or 0 when getpeername fails.
    TMplAcceptOffer offer;
    offer.socket = socket;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (::getpeername(int(socket), reinterpret_cast<sockaddr *>(&peer), &len) == 0) {
        offer.peerAddress = ntohl(peer.sin_addr.s_addr);
        offer.peerPort = ntohs(peer.sin_port);
    }
    TMplNotifyArg a;
    a.offer = &offer;
    Notify(NkAccept, a);
    if (!offer.accept) {
        ::shutdown(int(socket), SHUT_RDWR);
        ::close(int(socket));
    }
}
