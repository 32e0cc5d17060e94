#pragma once

#include <QByteArray>

#include <poll.h>

#include <atomic>
#include <cstdint>
#include <functional>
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
// other members may be called from any thread.
class LoopbackTcpServer
{
public:
    struct Client {
        int fd = -1;
        QByteArray in; // bytes received and not yet taken
    };

    ~LoopbackTcpServer();

    // Listens on `port` (0: a port the system chooses).
    bool listen(int backlog, uint16_t port = 0);
    // Closes the connections and the listening socket.
    void close();
    uint16_t port() const { return m_port; }
    int connectionCount() const { return m_connections; }
    // Asks the serving thread to close every connection and waits for it (400 ms at most).
    void closeConnections();

    // Serving thread: applies a pending closeConnections() and appends the listening
    // socket and the connections to `fds`, returning where they start.
    size_t preparePoll(std::vector<pollfd> &fds);
    // Serving thread, after ::poll: accepts a new connection, drops the ones that hung
    // up, and hands each one that received bytes to `onBytes`.
    void serve(const std::vector<pollfd> &fds, size_t first, const std::function<void(Client &)> &onBytes);
    // Serving thread: whether `fd` is a connection still open.
    bool hasClient(int fd) const;

private:
    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_closeAll {false};
    std::atomic<int> m_connections {0};
    std::vector<Client> m_clients; // serving thread only
    size_t m_polled = 0;           // connections in the last preparePoll()
};

} // namespace testdouble
