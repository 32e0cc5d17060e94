#pragma once

#include "tests/double/ControllerDouble.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace testdouble {

// A controller reached over Ethernet: it serves SCP frames on loopback TCP and UDP
// (127.0.0.1, ports chosen by the system) on a thread of its own, answers from
// scripted replies, a handler or by echoing the request data, and injects the same
// faults as the serial double (lost, corrupted, late, short replies, a closed
// connection). Any station is answered unless one is set.
class NetControllerDouble
{
public:
    NetControllerDouble();
    ~NetControllerDouble();
    NetControllerDouble(const NetControllerDouble &) = delete;
    NetControllerDouble &operator=(const NetControllerDouble &) = delete;

    bool start();
    void stop();
    uint16_t tcpPort() const { return m_tcpPort; }
    uint16_t udpPort() const { return m_udpPort; }

    // Only frames to this station are answered; -1 (the default) answers any.
    void setStation(int station);
    void setReply(int command, const ScpReply &reply);
    void setHandler(std::function<std::optional<ScpReply>(const ScpRequest &)> handler);
    void queueFault(const Fault &fault, int times = 1);
    int pendingFaults() const;
    // Sends each reply in two pieces, the second `gapMs` later.
    void setSplitReplies(int gapMs);

    int framesReceived() const;
    QList<ScpRequest> requests() const;
    void clearLog();
    // Closes every accepted TCP connection.
    void closeConnections();
    int connectionCount() const;
    // Sends a datagram to the last UDP client from another port (a stranger).
    void sendStrayDatagram(const QByteArray &bytes);

    // The reply to one request frame, faults applied: empty for no reply. `delayMs`
    // and `close` tell the caller to wait before sending or to close the line.
    // Also used by the fake communication server.
    QByteArray answer(const QByteArray &frame, int &delayMs, bool &close);

private:
    struct Client {
        int fd = -1;
        QByteArray in;
    };
    struct Pending {
        int64_t dueMs;
        int fd;          // TCP client, or -1 for UDP
        QByteArray bytes;
        uint32_t addr = 0;
        uint16_t port = 0;
    };

    void run();
    void serveBytes(Client &c);
    void schedule(int fd, const QByteArray &bytes, int delayMs, uint32_t addr, uint16_t port);
    void flushPending(bool all);
    static int64_t nowMs();

    int m_listen = -1;
    int m_udp = -1;
    int m_stray = -1;
    uint16_t m_tcpPort = 0;
    uint16_t m_udpPort = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_closeAll{false};
    std::atomic<int> m_connections{0};

    mutable std::mutex m_lock;
    int m_station = -1;
    std::map<int, ScpReply> m_replies;
    std::function<std::optional<ScpReply>(const ScpRequest &)> m_handler;
    std::deque<Fault> m_faults;
    int m_splitGap = 0;
    int m_frames = 0;
    QList<ScpRequest> m_requests;
    uint32_t m_lastUdpAddr = 0;
    uint16_t m_lastUdpPort = 0;

    std::vector<Client> m_clients; // run thread only
    std::vector<Pending> m_pending;  // run thread only
};

} // namespace testdouble
