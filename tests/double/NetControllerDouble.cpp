/*
 * Serves request frames from loopback TCP and UDP clients on one background thread and sends each
 * reply when its time comes. A pass of run() polls the sockets, sends what is due and then reads
 * input, so a reply leaves in a later pass than its request. m_pending needs no lock: the thread
 * fills and empties it, and stop() clears it after the join. The split gap and the last UDP
 * address are shared with callers under m_lock.
 */
#include "tests/double/NetControllerDouble.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <utility>

namespace testdouble {

NetControllerDouble::NetControllerDouble() = default;

// The thread has to be joined before the members go: destroying a joinable std::thread terminates
// the process.
NetControllerDouble::~NetControllerDouble()
{
    stop();
}

int64_t NetControllerDouble::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool NetControllerDouble::start(uint16_t port)
{
    stop();
    m_udpPort = port;
    m_udp = openLoopbackSocket(SOCK_DGRAM, m_udpPort);
    uint16_t strayPort = 0;
    m_stray = openLoopbackSocket(SOCK_DGRAM, strayPort);
    if (!m_tcp.listen(16, port) || m_udp < 0 || m_stray < 0) {
        stop();
        return false;
    }
    // stop() above left the flag true; it is cleared before the thread starts, or run() would end
    // at once.
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void NetControllerDouble::stop()
{
    // The flag is set before the wake-up so that a paused thread finds it true. Sockets and
    // m_pending are released after the join, since the thread uses them without a lock.
    m_stop = true;
    wakePaused();
    if (m_thread.joinable())
        m_thread.join();
    m_tcp.close();
    m_pending.clear();
    for (int *fd : {&m_udp, &m_stray}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void NetControllerDouble::setSplitReplies(int gapMs)
{
    std::lock_guard<std::mutex> l(m_lock);
    m_splitGap = gapMs;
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
    sendDatagram(m_stray, addr, port, bytes);
}

QByteArray NetControllerDouble::answer(const QByteArray &frame, int &delayMs, bool &close)
{
    const ScpAnswer a = answer(frame);
    delayMs = a.delayMs;
    close = a.close;
    return a.bytes;
}

void NetControllerDouble::schedule(int fd, uint64_t serial, const QByteArray &bytes, int delayMs, uint32_t addr, uint16_t port)
{
    int gap = 0;
    {
        std::lock_guard<std::mutex> l(m_lock);
        gap = m_splitGap;
    }
    const int64_t due = nowMs() + delayMs;
    // With a delay of 50 and a gap of 20, a 7-byte reply goes out as 3 bytes at 50 ms and 4 at 70
    // ms. UDP replies (fd -1) and single bytes stay whole.
    if (gap > 0 && bytes.size() > 1 && fd >= 0) {
        const qsizetype half = bytes.size() / 2;
        m_pending.push_back({due, fd, serial, bytes.left(half), addr, port});
        m_pending.push_back({due + gap, fd, serial, bytes.mid(half), addr, port});
    } else {
        m_pending.push_back({due, fd, serial, bytes, addr, port});
    }
}

void NetControllerDouble::flushPending(bool all)
{
    // In one pass, keeping the order of what stays: a client sending requests without
    // pause leaves many replies due at once.
    const int64_t now = nowMs();
    size_t kept = 0;
    for (size_t i = 0; i < m_pending.size(); ++i) {
        Pending &p = m_pending[i];
        // Entries not yet due move down over those sent: of A, B, C, D with A and C due, B and D
        // end up in places 0 and 1, and the resize drops the rest.
        if (!all && p.dueMs > now) {
            if (kept != i)
                m_pending[kept] = std::move(p);
            ++kept;
            continue;
        }
        if (p.fd < 0)
            sendDatagram(m_udp, p.addr, p.port, p.bytes);
        else
            m_tcp.send(p.fd, p.serial, p.bytes); // queued when the client is not reading
    }
    m_pending.resize(kept);
}

void NetControllerDouble::serveBytes(LoopbackTcpServer::Client &c)
{
    // Frames: 5Ah, station, LEN, command, LEN bytes, 2 checksum bytes.
    for (;;) {
        while (!c.in.isEmpty() && uint8_t(c.in[0]) != 0x5A)
            c.in.remove(0, 1);
        if (c.in.size() < 3)
            return;
        // LEN counts the data alone; 4 header and 2 checksum bytes make up the 6, so LEN 10 means
        // 16 bytes. An incomplete frame stays in c.in until more arrives.
        const int total = uint8_t(c.in[2]) + 6;
        if (c.in.size() < total)
            return;
        const QByteArray frame = c.in.left(total);
        c.in.remove(0, total);
        const ScpAnswer a = answer(frame, c.serial);
        // Shutdown ends the connection but keeps the descriptor open, so its number cannot be
        // reused while m_tcp still holds it.
        if (a.close) {
            if (m_refuseAfterClose)
                m_tcp.stopListening();
            ::shutdown(c.fd, SHUT_RDWR);
            return;
        }
        if (!a.bytes.isEmpty())
            schedule(c.fd, c.serial, a.bytes, a.delayMs, 0, 0);
    }
}

void NetControllerDouble::run()
{
    while (!m_stop) {
        if (paused()) {
            waitWhilePaused(m_stop);
            continue;
        }
        std::vector<pollfd> fds;
        // The UDP socket has to be entry 0, which is tested below; the TCP entries follow from
        // tcpFirst on.
        fds.push_back({m_udp, POLLIN, 0});
        const size_t tcpFirst = m_tcp.preparePoll(fds);
        ::poll(fds.data(), nfds_t(fds.size()), 2);
        flushPending(false);
        if (fds[0].revents & POLLIN) {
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
                // A datagram is taken as one whole frame, without the search for 5Ah done on TCP.
                // A close fault here just means no reply.
                const ScpAnswer a = answer(QByteArray(buf, int(n)));
                if (!a.bytes.isEmpty() && !a.close)
                    schedule(-1, 0, a.bytes, a.delayMs, from.sin_addr.s_addr, from.sin_port);
            }
        }
        m_tcp.serve(fds, tcpFirst, [this](LoopbackTcpServer::Client &c) { serveBytes(c); });
        // A controller that sees a client's connection go frees what it kept for it.
        for (const uint64_t serial : m_tcp.takeClosed())
            clientGone(serial);
    }
    // Replies still waiting go out early at a stop; the sockets are open until stop() has joined
    // this thread.
    flushPending(true);
}

} // namespace testdouble
