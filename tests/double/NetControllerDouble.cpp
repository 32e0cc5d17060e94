#include "tests/double/NetControllerDouble.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>

namespace testdouble {

namespace {

int openSocket(int type, uint16_t &port)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

uint16_t frameSum(const QByteArray &f, int from, int to)
{
    uint16_t s = 0;
    for (int i = from; i <= to; ++i)
        s = uint16_t(s + uint8_t(f[i]));
    return uint16_t(~s);
}

} // namespace

NetControllerDouble::NetControllerDouble() = default;

NetControllerDouble::~NetControllerDouble()
{
    stop();
}

int64_t NetControllerDouble::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool NetControllerDouble::start()
{
    stop();
    m_listen = openSocket(SOCK_STREAM, m_tcpPort);
    m_udp = openSocket(SOCK_DGRAM, m_udpPort);
    uint16_t strayPort = 0;
    m_stray = openSocket(SOCK_DGRAM, strayPort);
    if (m_listen < 0 || m_udp < 0 || m_stray < 0 || ::listen(m_listen, 16) != 0) {
        stop();
        return false;
    }
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void NetControllerDouble::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    for (Client &c : m_clients)
        ::close(c.fd);
    m_clients.clear();
    m_pending.clear();
    m_connections = 0;
    for (int *fd : {&m_listen, &m_udp, &m_stray}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void NetControllerDouble::setStation(int station)
{
    std::lock_guard<std::mutex> l(m_lock);
    m_station = station;
}

void NetControllerDouble::setReply(int command, const ScpReply &reply)
{
    std::lock_guard<std::mutex> l(m_lock);
    m_replies[command] = reply;
}

void NetControllerDouble::setHandler(std::function<std::optional<ScpReply>(const ScpRequest &)> handler)
{
    std::lock_guard<std::mutex> l(m_lock);
    m_handler = std::move(handler);
}

void NetControllerDouble::queueFault(const Fault &fault, int times)
{
    std::lock_guard<std::mutex> l(m_lock);
    for (int i = 0; i < times; ++i)
        m_faults.push_back(fault);
}

int NetControllerDouble::pendingFaults() const
{
    std::lock_guard<std::mutex> l(m_lock);
    return int(m_faults.size());
}

void NetControllerDouble::setSplitReplies(int gapMs)
{
    std::lock_guard<std::mutex> l(m_lock);
    m_splitGap = gapMs;
}

int NetControllerDouble::framesReceived() const
{
    std::lock_guard<std::mutex> l(m_lock);
    return m_frames;
}

QList<ScpRequest> NetControllerDouble::requests() const
{
    std::lock_guard<std::mutex> l(m_lock);
    return m_requests;
}

void NetControllerDouble::clearLog()
{
    std::lock_guard<std::mutex> l(m_lock);
    m_frames = 0;
    m_requests.clear();
}

void NetControllerDouble::closeConnections()
{
    m_closeAll = true;
    for (int i = 0; i < 200 && m_closeAll; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

int NetControllerDouble::connectionCount() const
{
    return m_connections;
}

void NetControllerDouble::sendStrayDatagram(const QByteArray &bytes)
{
    uint32_t addr;
    uint16_t port;
    {
        std::lock_guard<std::mutex> l(m_lock);
        addr = m_lastUdpAddr;
        port = m_lastUdpPort;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = addr;
    to.sin_port = port;
    ::sendto(m_stray, bytes.constData(), size_t(bytes.size()), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
}

QByteArray NetControllerDouble::answer(const QByteArray &frame, int &delayMs, bool &close)
{
    delayMs = 0;
    close = false;
    if (frame.size() < 6 || uint8_t(frame[0]) != 0x5A)
        return {};
    const int len = uint8_t(frame[2]);
    if (frame.size() != len + 6)
        return {};
    const uint16_t sum = uint16_t(uint8_t(frame[4 + len]) | (uint8_t(frame[5 + len]) << 8));
    if (sum != frameSum(frame, 1, 3 + len))
        return {};
    ScpRequest rq;
    const uint8_t cmdByte = uint8_t(frame[3]);
    rq.station = uint8_t(frame[1]) | (((cmdByte >> 5) & 3) << 8);
    rq.command = cmdByte & 0x9F;
    rq.frame = frame;
    if ((rq.station & 0xFF) == 0 && len >= 6) {
        rq.data = frame.mid(4, len - 6);
        rq.deviceId = frame.mid(4 + len - 6, 6);
    } else {
        rq.data = frame.mid(4, len);
    }

    std::optional<ScpReply> reply;
    std::optional<Fault> fault;
    {
        std::lock_guard<std::mutex> l(m_lock);
        ++m_frames;
        m_requests.append(rq);
        if (m_station >= 0 && m_station != rq.station)
            return {};
        if (m_handler)
            reply = m_handler(rq);
        if (!reply) {
            auto it = m_replies.find(rq.command);
            if (it != m_replies.end())
                reply = it->second;
        }
        if (!fault && !m_faults.empty()) {
            fault = m_faults.front();
            m_faults.pop_front();
        }
    }
    if (!reply)
        reply = ScpReply{0, rq.data};
    int status = reply->status;
    if (fault && fault->kind == FaultKind::Status)
        status = fault->value;
    QByteArray out = buildReplyFrame(rq.station, status, reply->data);
    if (!fault)
        return out;
    switch (fault->kind) {
    case FaultKind::Drop:
        return {};
    case FaultKind::BadChecksum:
        out[out.size() - 1] = char(out[out.size() - 1] ^ 0x55);
        return out;
    case FaultKind::Junk:
        return QByteArray(fault->value, char(0x11)) + out;
    case FaultKind::Late:
        delayMs = fault->value;
        return out;
    case FaultKind::Short:
        out.chop(std::min<int>(fault->value, int(out.size())));
        return out;
    case FaultKind::CloseLine:
        close = true;
        return {};
    case FaultKind::Raw:
        return fault->bytes;
    case FaultKind::Status:
        return out;
    }
    return out;
}

void NetControllerDouble::schedule(int fd, const QByteArray &bytes, int delayMs, uint32_t addr, uint16_t port)
{
    int gap = 0;
    {
        std::lock_guard<std::mutex> l(m_lock);
        gap = m_splitGap;
    }
    const int64_t due = nowMs() + delayMs;
    if (gap > 0 && bytes.size() > 1 && fd >= 0) {
        const qsizetype half = bytes.size() / 2;
        m_pending.push_back({due, fd, bytes.left(half), addr, port});
        m_pending.push_back({due + gap, fd, bytes.mid(half), addr, port});
    } else {
        m_pending.push_back({due, fd, bytes, addr, port});
    }
}

void NetControllerDouble::flushPending(bool all)
{
    const int64_t now = nowMs();
    for (size_t i = 0; i < m_pending.size();) {
        Pending &p = m_pending[i];
        if (!all && p.dueMs > now) {
            ++i;
            continue;
        }
        if (p.fd >= 0) {
            bool known = false;
            for (const Client &c : m_clients)
                known = known || c.fd == p.fd;
            if (known)
                (void)::send(p.fd, p.bytes.constData(), size_t(p.bytes.size()), MSG_NOSIGNAL);
        } else {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = p.addr;
            to.sin_port = p.port;
            ::sendto(m_udp, p.bytes.constData(), size_t(p.bytes.size()), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
        }
        m_pending.erase(m_pending.begin() + qsizetype(i));
    }
}

void NetControllerDouble::serveBytes(Client &c)
{
    // Frames: 5Ah, station, LEN, command, LEN bytes, 2 checksum bytes.
    for (;;) {
        while (!c.in.isEmpty() && uint8_t(c.in[0]) != 0x5A)
            c.in.remove(0, 1);
        if (c.in.size() < 3)
            return;
        const int total = uint8_t(c.in[2]) + 6;
        if (c.in.size() < total)
            return;
        const QByteArray frame = c.in.left(total);
        c.in.remove(0, total);
        int delay = 0;
        bool close = false;
        const QByteArray out = answer(frame, delay, close);
        if (close) {
            ::shutdown(c.fd, SHUT_RDWR);
            return;
        }
        if (!out.isEmpty())
            schedule(c.fd, out, delay, 0, 0);
    }
}

void NetControllerDouble::run()
{
    while (!m_stop) {
        if (m_closeAll) {
            for (Client &c : m_clients)
                ::close(c.fd);
            m_clients.clear();
            m_connections = 0;
            m_closeAll = false;
        }
        std::vector<pollfd> fds;
        fds.push_back({m_listen, POLLIN, 0});
        fds.push_back({m_udp, POLLIN, 0});
        for (const Client &c : m_clients)
            fds.push_back({c.fd, POLLIN, 0});
        ::poll(fds.data(), nfds_t(fds.size()), 2);
        flushPending(false);
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                m_clients.push_back({fd, {}});
                ++m_connections;
            }
        }
        if (fds[1].revents & POLLIN) {
            char buf[2048];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(m_udp, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &len);
            if (n > 0) {
                {
                    std::lock_guard<std::mutex> l(m_lock);
                    m_lastUdpAddr = from.sin_addr.s_addr;
                    m_lastUdpPort = from.sin_port;
                }
                int delay = 0;
                bool close = false;
                const QByteArray out = answer(QByteArray(buf, int(n)), delay, close);
                if (!out.isEmpty() && !close)
                    schedule(-1, out, delay, from.sin_addr.s_addr, from.sin_port);
            }
        }
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            auto it = std::find_if(m_clients.begin(), m_clients.end(), [&](const Client &c) { return c.fd == fds[i].fd; });
            if (it == m_clients.end())
                continue;
            char buf[2048];
            const ssize_t n = ::recv(it->fd, buf, sizeof buf, 0);
            if (n <= 0) {
                ::close(it->fd);
                m_clients.erase(it);
                --m_connections;
                continue;
            }
            it->in.append(buf, int(n));
            serveBytes(*it);
        }
    }
    flushPending(true);
}

} // namespace testdouble
