/*
 * Turns the socket thread's posted commands and notifications into calls that can wait for their
 * result. Connecting, attaching, closing and starting reception go through RunCommand, which posts
 * a command and, given a time-out, waits on the completion event. Received bytes travel the other
 * way: HandleData puts them in the ring, wakes a waiting reader and then tells OnClientNotify. The
 * ring, its counters and m_readerWaits are shared between the two sides and guarded by m_ringLock.
 */
#include "comm/TMplClientSocket.h"

#include "comm/ScpStatus.h"

#include <algorithm>
#include <cstring>

TMplClientSocket::TMplClientSocket()
{
    // Both events go through HandleData, so that the client's owner sees connection
    // outcomes and data alike through OnClientNotify.
    OnData = [this](int kind, TMplCustomSocket *, const TMplNotifyArg &a) { HandleData(kind, a); };
    OnNotify = OnData;
}

TMplClientSocket::~TMplClientSocket()
{
    // Needed here because the handlers capture this object and use the ring, and both are
    // destroyed before the base class part.
    StopThread();
}

int TMplClientSocket::RunCommand(int code, int32_t argument1, int32_t argument2, int timeoutMs)
{
    const bool waiting = timeoutMs != 0;
    m_waiting = waiting;
    // Reset before posting: a completion signalled between the post and a later reset would be
    // lost, and the wait would run to its time-out.
    if (waiting)
        m_completion.Reset();
    if (PostCommand(code, argument1, argument2) != 0) {
        m_waiting = false;
        return -1;
    }
    if (!waiting)
        return 0;
    if (!m_completion.Wait(timeoutMs)) {
        m_waiting = false;
        return ScpStatus::SocketTimeout;
    }
    return m_completionStatus;
}

int TMplClientSocket::Connect(uint32_t address, uint16_t port, int timeoutMs)
{
    if (m_socket != -1)
        return ScpStatus::SocketGeneric;
    if (timeoutMs == 0)
        m_state = StConnecting;
    return RunCommand(CmConnectNew, port, int32_t(address), timeoutMs);
}

int TMplClientSocket::ConnectByName(const QString &hostName, uint16_t port, int timeoutMs)
{
    const uint32_t address = ResolveHost(hostName);
    // Address 0 stands for a failed lookup. The time-out covers the connection only, not the
    // lookup before it.
    if (address == 0)
        return ScpStatus::InvalidUrl;
    return Connect(address, port, timeoutMs);
}

int TMplClientSocket::Disconnect(int timeoutMs)
{
    if (m_socket == -1)
        return ScpStatus::SocketGeneric;
    return RunCommand(CmClose, 0, 0, timeoutMs);
}

int TMplClientSocket::StartReceive(int timeoutMs)
{
    if (m_socket == -1)
        return ScpStatus::SocketGeneric;
    const int r = RunCommand(CmReceive, 0, 0, timeoutMs);
    QMutexLocker lock(&m_ringLock);
    m_rxRead = m_rxWrite = m_rxCount = 0;
    return r;
}

int TMplClientSocket::Send(const char *data, int length)
{
    const int r = RingPut(data, length);
    // The bytes must be queued before the command is posted. A result of 0 means queued, not yet
    // sent.
    if (r == 0)
        PostCommand(CmSend, int32_t(m_socket.load()), 0);
    return r;
}

int TMplClientSocket::Attach(qintptr socket, int timeoutMs)
{
    if (m_socket != -1)
        return ScpStatus::SocketGeneric;
    return RunCommand(CmAttach, int32_t(socket), 0, timeoutMs);
}

int TMplClientSocket::BytesInRing() const
{
    QMutexLocker lock(&m_ringLock);
    return m_rxCount;
}

// The caller holds m_ringLock. With 2000 bytes held and 100 arriving, 48 are stored and the count
// becomes 2048; read and write positions are then equal, so only m_rxCount tells a full ring from
// an empty one.
void TMplClientSocket::ReceiveRingPut(const char *data, int length)
{
    // Excess data beyond the ring's room is lost.
    if (m_rxCount + length >= RingSize)
        length = RingSize - m_rxCount;
    for (int i = 0; i < length; ++i) {
        m_rx[m_rxWrite] = data[i];
        m_rxWrite = (m_rxWrite + 1) % RingSize;
    }
    m_rxCount += std::max(length, 0);
}

int TMplClientSocket::ReceiveRingGet(char *buffer, int length)
{
    length = std::min(length, m_rxCount);
    for (int i = 0; i < length; ++i) {
        buffer[i] = m_rx[m_rxRead];
        m_rxRead = (m_rxRead + 1) % RingSize;
    }
    m_rxCount -= length;
    return length;
}

int TMplClientSocket::Read(char *buffer, int &length, int timeoutMs)
{
    const int wanted = length;
    int got = 0;
    {
        QMutexLocker lock(&m_ringLock);
        got = ReceiveRingGet(buffer, wanted);
        // The flag and the event reset share the lock with the ring check, so data arriving
        // afterwards is certain to set the event.
        if (got < wanted && timeoutMs != 0)
            m_readerWaits = true;
        m_dataEvent.Reset();
    }
    if (got == wanted || timeoutMs == 0) {
        length = got;
        return 0;
    }
    auto stopWaiting = [&] {
        QMutexLocker lock(&m_ringLock);
        m_readerWaits = false;
    };
    // Bytes already taken are reported even when the call then fails. Asked for 10 with 4 in the
    // ring, a time-out gives length 4, and those 4 have left the ring.
    length = got;
    if (m_state != StConnected) {
        stopWaiting();
        return ScpStatus::SocketGeneric;
    }
    if (!m_dataEvent.Wait(timeoutMs)) {
        stopWaiting();
        return ScpStatus::SocketTimeout;
    }
    // One wait only: the read may end with fewer bytes than wanted.
    QMutexLocker lock(&m_ringLock);
    m_readerWaits = false;
    got += ReceiveRingGet(buffer + got, wanted - got);
    length = got;
    return 0;
}

int TMplClientSocket::ReadAvailable(char *buffer, int &length, int timeoutMs)
{
    const int wanted = length;
    // Repeats until at least one byte is there; each pass waits up to the full timeoutMs. On
    // failure length keeps the caller's value.
    for (;;) {
        int got = 0;
        {
            QMutexLocker lock(&m_ringLock);
            got = ReceiveRingGet(buffer, wanted);
            if (got == 0) {
                m_readerWaits = true;
                m_dataEvent.Reset();
            }
        }
        if (got > 0) {
            length = got;
            return 0;
        }
        if (m_state != StConnected) {
            QMutexLocker lock(&m_ringLock);
            m_readerWaits = false;
            return ScpStatus::SocketGeneric;
        }
        if (!m_dataEvent.Wait(timeoutMs)) {
            QMutexLocker lock(&m_ringLock);
            m_readerWaits = false;
            return ScpStatus::SocketTimeout;
        }
    }
}

void TMplClientSocket::HandleData(int kind, const TMplNotifyArg &argument)
{
    if (kind != NkData) {
        if (OnClientNotify)
            OnClientNotify(kind, this, argument);
        return;
    }
    int count = 0;
    {
        QMutexLocker lock(&m_ringLock);
        ReceiveRingPut(argument.data, argument.length);
        count = m_rxCount;
        if (m_readerWaits) {
            m_readerWaits = false;
            m_dataEvent.Set();
        }
    }
    // Called with the lock released, since m_ringLock is not recursive and a handler may call Read
    // or BytesInRing. The value passed is the ring's total, not the size of this block.
    if (OnClientNotify) {
        TMplNotifyArg a;
        a.value = count;
        OnClientNotify(NkClientData, this, a);
    }
}
