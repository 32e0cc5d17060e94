#pragma once

#include "tests/double/LoopbackTcpServer.h"
#include "tests/double/ScpDoubleEngine.h"

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace testdouble {

// A controller reached over Ethernet: it serves SCP frames on loopback TCP and UDP
// (127.0.0.1, ports chosen by the system) on a thread of its own, answers from
// scripted replies, a handler or by echoing the request data, and injects the same
// faults as the serial double (lost, corrupted, late, short replies, a closed
// connection). Any station is answered unless one is set (see ScpDoubleEngine).
class NetControllerDouble : public ScpDoubleEngine
{
public:
    NetControllerDouble();
    ~NetControllerDouble();
    NetControllerDouble(const NetControllerDouble &) = delete;
    NetControllerDouble &operator=(const NetControllerDouble &) = delete;

    // Serves TCP and UDP on `port` (0: ports the system chooses).
    bool start(uint16_t port = 0);
    void stop();
    uint16_t tcpPort() const { return m_tcp.port(); }
    uint16_t udpPort() const { return m_udpPort; }

    // Sends each reply in two pieces, the second `gapMs` later.
    void setSplitReplies(int gapMs);

    // A connection closed by a fault ends the listening too, before it closes: every
    // reconnection is refused, as when a relay in front of the controller went away.
    void setRefuseAfterClose(bool on) { m_refuseAfterClose = on; }
    // Closes every accepted TCP connection.
    void closeConnections() { m_tcp.closeConnections(); }
    int connectionCount() const { return m_tcp.connectionCount(); }
    // Connections dropped because they left too many replies unread.
    int droppedConnections() const { return m_tcp.droppedCount(); }
    // Sends a datagram to the last UDP client from another port (a stranger).
    void sendStrayDatagram(const QByteArray &bytes);

    // The reply to one request frame, faults applied: empty for no reply. `delayMs`
    // and `close` tell the caller to wait before sending or to close the line.
    // Also used by the fake communication server.
    using ScpDoubleEngine::answer;
    QByteArray answer(const QByteArray &frame, int &delayMs, bool &close);

private:
    struct Pending {
        int64_t dueMs;
        int fd;          // TCP client, or -1 for UDP
        uint64_t serial; // the TCP connection on fd the reply is for
        QByteArray bytes;
        uint32_t addr = 0;
        uint16_t port = 0;
    };

    void run();
    void serveBytes(LoopbackTcpServer::Client &c);
    void schedule(int fd, uint64_t serial, const QByteArray &bytes, int delayMs, uint32_t addr, uint16_t port);
    void flushPending(bool all);
    static int64_t nowMs();

    LoopbackTcpServer m_tcp;
    int m_udp = -1;
    int m_stray = -1;
    uint16_t m_udpPort = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_refuseAfterClose{false};

    // Guarded by the engine's m_lock.
    int m_splitGap = 0;
    uint32_t m_lastUdpAddr = 0;
    uint16_t m_lastUdpPort = 0;

    std::vector<Pending> m_pending;  // run thread only
};

} // namespace testdouble
