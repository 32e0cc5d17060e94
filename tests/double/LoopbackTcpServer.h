#pragma once

#include <QByteArray>

#include <poll.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace testdouble {

// A socket of `type` (SOCK_STREAM, SOCK_DGRAM) bound to 127.0.0.1 on `port`, or on a
// port the system chooses when `port` is 0; the bound port is returned in `port`; -1 on
// failure.
int openLoopbackSocket(int type, uint16_t &port);

// Connects `fd` to 127.0.0.1 on `port`; the result of ::connect.
int connectLoopback(int fd, uint16_t port);

// Sends a datagram from `fd` to an address and port in network byte order.
void sendDatagram(int fd, uint32_t addr, uint16_t port, const QByteArray &bytes);

// The listening socket and accepted connections of a network double. The double's
// serving thread drives it with preparePoll() and serve() around its ::poll; the
// other members may be called from any thread. Connections are non-blocking: what a
// client does not read waits in its own output queue, so one client that stops
// reading never holds up the others, and a client whose queue passes the bound is
// dropped.
class LoopbackTcpServer
{
public:
    struct Client {
        int fd = -1;
        uint64_t serial = 0; // tells a connection from a later one given the same fd
        QByteArray in;       // bytes received and not yet taken
        QByteArray out;      // bytes to send that the socket has not taken yet
    };

    // Bytes a connection may leave unread before it is dropped: far more than the
    // replies to every request a well-behaved client can have outstanding.
    static constexpr qsizetype OutputBound = 256 * 1024;

    ~LoopbackTcpServer();

    // Listens on `port` (0: a port the system chooses).
    bool listen(int backlog, uint16_t port = 0);
    // Closes the connections and the listening socket.
    void close();
    uint16_t port() const { return m_port; }
    int connectionCount() const { return m_connections; }
    // Connections dropped so far because they left more than OutputBound bytes unread.
    int droppedCount() const { return m_dropped; }
    // Asks the serving thread to close every connection and waits for it (400 ms at most).
    void closeConnections();

    // Serving thread: applies a pending closeConnections() and appends the listening
    // socket and the connections to `fds`, returning where they start.
    size_t preparePoll(std::vector<pollfd> &fds);
    // Serving thread, after ::poll: accepts a new connection, drops the ones that hung
    // up, and hands each one that received bytes to `onBytes`.
    void serve(const std::vector<pollfd> &fds, size_t first, const std::function<void(Client &)> &onBytes);
    // Serving thread: the serial of the open connection on `fd`, 0 when there is none.
    uint64_t serialOf(int fd) const;
    // Serving thread: queues `bytes` for the connection `fd` (when it is still the one
    // with `serial`; 0 takes the current one) and sends what the socket takes now. A
    // connection whose queue passes OutputBound is closed; false when the bytes were
    // not queued (no such connection, or it was dropped).
    bool send(int fd, uint64_t serial, const QByteArray &bytes);
    // Serving thread: closes the connection on `fd` at once.
    void drop(int fd);
    // Serving thread: closes the listening socket; a connect is refused from then on.
    void stopListening();
    // Serving thread: the serials of the connections closed since the last call, by
    // either side.
    std::vector<uint64_t> takeClosed() { return std::exchange(m_closed, {}); }

private:
    Client *find(int fd);
    void reap(); // removes the dropped connections
    bool flush(Client &c); // false when the connection failed and was closed

    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_closeAll {false};
    std::atomic<int> m_connections {0};
    std::atomic<int> m_dropped {0};
    uint64_t m_nextSerial = 1;     // serving thread only
    std::vector<Client> m_clients; // serving thread only
    std::vector<uint64_t> m_closed; // serving thread only
    size_t m_polled = 0;           // connections in the last preparePoll()
};

} // namespace testdouble
