/*
 * Turns the callbacks of the base socket into blocking calls that return 0 or an error code. The
 * connect, close and send handlers store a result, raise a counter and set the shared event; a
 * caller notes the counter, issues its request and waits until the number changes. Incoming bytes
 * go through a fixed buffer under Lock(), from whose front Read takes them. Write opens a closed
 * channel by itself, while Read reports an error on one.
 */
#include "comm/TEscComm.h"

#include "comm/ScpStatus.h"

#include "support/AddressText.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cstring>

namespace {

int remaining(const QDeadlineTimer &d)
{
    const qint64 ms = d.remainingTime();
    return ms < 0 ? 0 : int(ms);
}
} // namespace

TEscComm::TEscComm(const ScpChannelSettings &settings, int index, bool inUse)
    : TMplSocket(nullptr)
    , ScpChannel(settings, index, inUse)
{
    SetUdp(settings.udp);
    SetBroadcast(settings.broadcast);
    OnConnect = [this](int socket, int result) { HandleConnected(socket, result); };
    OnClose = [this](int, int result) { HandleClosed(result); };
    OnReceive = [this](int, const char *data, int count) { HandleData(data, count); };
    OnSend = [this](int, int, int result) { HandleSent(result); };
}

TEscComm::~TEscComm()
{
    // The thread's callbacks write to members that are destroyed before the base class destructor
    // runs, so the thread has to end here.
    StopThread();
}

ScpChannel::Factory TEscComm::Factory()
{
    return [](const ScpChannelSettings &settings, int index, bool inUse) {
        return std::unique_ptr<ScpChannel>(new TEscComm(settings, index, inUse));
    };
}

bool TEscComm::IsConnected()
{
    const int s = m_socket;
    return s != -1 && SocketState(s) == StConnected;
}

int TEscComm::Open()
{
    if (!InUse())
        return -1;
    if (IsConnected())
        return 0;
    Close();
    uint32_t address = 0;
    if (TextToIp(Settings().ip, address) != 0)
        return -1;
    // Taken before the request, because the answer may arrive before the wait begins; a count read
    // afterwards would already include it and the loop would run into its time-out.
    const unsigned before = m_connectCount;
    const int r = ConnectTo(address, uint16_t(Settings().port));
    if (r != 0)
        return r;
    QDeadlineTimer deadline(OpenWaitMs);
    while (m_connectCount == before) {
        if (!m_event.Wait(remaining(deadline)) && m_connectCount == before)
            return ScpStatus::ConnectTimeout;
    }
    // The outcome of the connect, a refusal included.
    return m_lastConnResult;
}

int TEscComm::Close()
{
    const int s = m_socket;
    if (!InUse() || s == -1)
        return 0;
    const unsigned before = m_closeCount;
    if (CloseSocket(s) == 0) {
        QDeadlineTimer deadline(CloseWaitMs);
        while (m_closeCount == before && m_event.Wait(remaining(deadline))) {
        }
    }
    // A close requested here also runs HandleClosed, which sets this flag. Clearing it after the
    // wait lets a later Read report a channel that is not open.
    m_peerClosed = false;
    return 0;
}

int TEscComm::Flush()
{
    if (!InUse())
        return -1;
    const int r = SignalSocket(m_socket);
    QMutexLocker lock(&Lock());
    m_received = 0;
    return r;
}

int TEscComm::ReceivedCount()
{
    QMutexLocker lock(&Lock());
    return m_received;
}

int TEscComm::Read(uint8_t *buffer, int count, int timeoutMs)
{
    if (!InUse())
        return -1;
    if (m_socket == -1)
        return m_peerClosed ? ScpStatus::ConnectionClosed : ScpStatus::ChannelNotOpen;
    if (timeoutMs == -1)
        timeoutMs = RespTmo();
    int taken = 0;
    // The time-out limits each wait, not the whole read, so one call can last longer. Bytes
    // already copied stay taken when the read then fails.
    while (taken < count) {
        int step = 0;
        {
            QMutexLocker lock(&Lock());
            if (m_received > 0) {
                // With 10 bytes held and 4 wanted, 4 are copied and the other 6 move to the front
                // for the next read.
                step = std::min(m_received, count - taken);
                std::memcpy(buffer + taken, m_receive, size_t(step));
                std::memmove(m_receive, m_receive + step, size_t(m_received - step));
                m_received -= step;
            }
        }
        taken += step;
        if (taken >= count)
            break;
        if (step == 0 && !m_event.Wait(timeoutMs)) {
            // Bytes may have come with the last wake-up of another waiter.
            if (ReceivedCount() == 0)
                return IsConnected() ? ScpStatus::FrameTimeout : ScpStatus::ConnectionClosed;
            continue;
        }
        if (!IsConnected() && ReceivedCount() == 0)
            return ScpStatus::ConnectionClosed;
    }
    return 0;
}

int TEscComm::Write(const uint8_t *bytes, int count)
{
    // Cleared before the early returns, so that a write that queues nothing does not keep the
    // previous one's answer.
    m_sendMayGoOut = false;
    if (!InUse())
        return -1;
    if (!IsConnected()) {
        const int r = Open();
        if (r != 0)
            return r;
    }
    const unsigned before = m_sendCount;
    const int r = Send(m_socket, reinterpret_cast<const char *>(bytes), count);
    if (r != 0)
        return ScpStatus::SocketWriteFail;
    QDeadlineTimer deadline(TransmitTmo());
    while (m_sendCount == before) {
        if (!m_event.Wait(remaining(deadline)) && m_sendCount == before) {
            // The bytes are queued: the socket thread still sends them.
            m_sendMayGoOut = true;
            return ScpStatus::SocketWriteFail;
        }
    }
    // The peer may close between the connection check and the send: the socket
    // thread then no longer knows the socket, and the send fails without a code.
    const int sent = m_lastSendResult;
    return sent == -1 ? ScpStatus::ConnectionClosed : sent;
}

void TEscComm::HandleConnected(int socket, int result)
{
    m_lastConnResult = result;
    if (result == 0) {
        m_socket = socket;
        m_peerClosed = false;
    }
    // Raised after the result and the socket are stored, so a waiter that sees the new count finds
    // both current.
    ++m_connectCount;
    m_event.Set();
}

void TEscComm::HandleClosed(int result)
{
    // Has to read m_socket before the next line resets it; a notice that comes without an open
    // socket leaves the flag false.
    m_peerClosed = m_socket != -1;
    m_socket = -1;
    m_lastConnResult = result;
    ++m_closeCount;
    m_event.Set();
}

void TEscComm::HandleData(const char *data, int count)
{
    {
        QMutexLocker lock(&Lock());
        // A chunk that does not fit is discarded whole.
        if (m_received + count <= ReceiveSize) {
            std::memcpy(m_receive + m_received, data, size_t(count));
            m_received += count;
        }
    }
    m_event.Set();
}

void TEscComm::HandleSent(int result)
{
    m_lastSendResult = result;
    ++m_sendCount;
    m_event.Set();
}
