/*
 * Opens loopback sockets and runs the connections of a TCP double from one serving thread. Each
 * round calls preparePoll(), ::poll and serve() in that order, with serve() relying on the layout
 * and connection count that preparePoll() left. Received bytes collect in a client's input buffer
 * for the handler, and replies go through send() into its output queue, which is flushed at once
 * and again whenever the socket is writable. A dropped connection is closed immediately but stays
 * listed with fd -1 until reap() removes it.
 */
#include "tests/double/LoopbackTcpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace testdouble {

int openLoopbackSocket(int type, uint16_t &port)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (type == SOCK_STREAM) {
        // A program restarted on a fixed port takes it back at once.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    // Reads the address back because port 0 lets the system choose: the caller's variable then
    // receives the real port.
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

int connectLoopback(int fd, uint16_t port)
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
}

void sendDatagram(int fd, uint32_t addr, uint16_t port, const QByteArray &bytes)
{
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = addr;
    to.sin_port = port;
    ::sendto(fd, bytes.constData(), size_t(bytes.size()), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
}

LoopbackTcpServer::~LoopbackTcpServer()
{
    close();
}

bool LoopbackTcpServer::listen(int backlog, uint16_t port)
{
    // A repeated call starts afresh: the earlier socket and connections are closed before the new
    // ones are made.
    close();
    m_port = port;
    m_listen = openLoopbackSocket(SOCK_STREAM, m_port);
    if (m_listen < 0 || ::listen(m_listen, backlog) != 0) {
        close();
        return false;
    }
    return true;
}

void LoopbackTcpServer::close()
{
    for (Client &c : m_clients)
        if (c.fd >= 0)
            ::close(c.fd);
    m_clients.clear();
    m_connections = 0;
    m_closeAll = false;
    if (m_listen >= 0)
        ::close(m_listen);
    m_listen = -1;
}

void LoopbackTcpServer::stopListening()
{
    if (m_listen >= 0)
        ::close(m_listen);
    m_listen = -1;
}

void LoopbackTcpServer::closeConnections()
{
    // The flag is cleared by the serving thread in preparePoll(), so this must be called from
    // another thread; on the serving thread it would only wait out its 200 sleeps of 2 ms.
    m_closeAll = true;
    for (int i = 0; i < 200 && m_closeAll; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

size_t LoopbackTcpServer::preparePoll(std::vector<pollfd> &fds)
{
    // Entries with fd -1 go first, so that the poll list holds open connections alone.
    reap();
    if (m_closeAll) {
        for (Client &c : m_clients)
            if (c.fd >= 0) {
                ::close(c.fd);
                m_closed.push_back(c.serial);
            }
        m_clients.clear();
        m_connections = 0;
        // Cleared last, as this is what releases the thread waiting in closeConnections(); by then
        // the connections are closed and the count is 0.
        m_closeAll = false;
    }
    const size_t first = fds.size();
    // After stopListening() this fd is -1, which ::poll ignores, so the listening entry keeps its
    // place and the connections still start at first + 1.
    fds.push_back({m_listen, POLLIN, 0});
    // Writability is asked for only while output is queued; otherwise an idle socket, nearly
    // always writable, would make ::poll return at once every time.
    for (const Client &c : m_clients)
        fds.push_back({c.fd, short(POLLIN | (c.out.isEmpty() ? 0 : POLLOUT)), 0});
    m_polled = m_clients.size();
    return first;
}

void LoopbackTcpServer::serve(const std::vector<pollfd> &fds, size_t first,
                              const std::function<void(Client &)> &onBytes)
{
    if (fds[first].revents & POLLIN) {
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            // A send buffer of fixed size: left to the kernel's tuning it grows to
            // megabytes, and a client that never reads would be dropped only after that
            // much, however small the bound of the output queue.
            const int sendBuffer = 64 * 1024;
            ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
            m_clients.push_back({fd, m_nextSerial++, {}, {}});
            ++m_connections;
        }
    }
    // Covers the connections that were polled, not the one just accepted: that has no entry in fds
    // and waits for the next round.
    for (size_t i = first + 1; i <= first + m_polled && i < fds.size(); ++i) {
        const short revents = fds[i].revents;
        if (!(revents & (POLLIN | POLLOUT | POLLHUP | POLLERR)))
            continue;
        // Looked up afresh by fd, because a handler run earlier in this loop may have dropped the
        // connection.
        Client *c = find(fds[i].fd);
        if (!c)
            continue;
        // A failed flush has already dropped the client, so nothing more is read from it.
        if ((revents & POLLOUT) && !flush(*c))
            continue;
        if (!(revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buf[4096];
        // One read of at most 4096 bytes per round keeps a busy client from holding up the others;
        // ::poll reports what remains again next time.
        const ssize_t n = ::recv(c->fd, buf, sizeof buf, 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        // Zero means the peer closed its side, a negative value here a real error; both end the
        // connection.
        if (n <= 0) {
            drop(c->fd);
            continue;
        }
        c->in.append(buf, int(n));
        // The handler gets the list's own entry and takes from its input buffer what it has used;
        // a partial request stays there for the next bytes.
        onBytes(*c);
    }
    reap();
}

void LoopbackTcpServer::reap()
{
    const auto gone = std::remove_if(m_clients.begin(), m_clients.end(), [](const Client &c) { return c.fd < 0; });
    m_clients.erase(gone, m_clients.end());
}

LoopbackTcpServer::Client *LoopbackTcpServer::find(int fd)
{
    if (fd < 0)
        return nullptr;
    auto it = std::find_if(m_clients.begin(), m_clients.end(), [fd](const Client &c) { return c.fd == fd; });
    return it == m_clients.end() ? nullptr : &*it;
}

uint64_t LoopbackTcpServer::serialOf(int fd) const
{
    auto it = std::find_if(m_clients.begin(), m_clients.end(), [fd](const Client &c) { return c.fd == fd; });
    return it == m_clients.end() ? 0 : it->serial;
}

void LoopbackTcpServer::drop(int fd)
{
    Client *c = find(fd);
    if (!c)
        return;
    // Closed now, removed from the list once serve() is done with it, so a handler
    // holding the client sees fd -1 rather than freed memory.
    ::close(c->fd);
    m_closed.push_back(c->serial);
    c->fd = -1;
    c->in.clear();
    c->out.clear();
    --m_connections;
}

bool LoopbackTcpServer::flush(Client &c)
{
    // A send may take only part of the queue, so the sent bytes are cut from the front and the
    // loop goes on until the queue is empty or the socket is full. A full socket counts as
    // success, with the rest left for serve().
    while (!c.out.isEmpty()) {
        const ssize_t n = ::send(c.fd, c.out.constData(), size_t(c.out.size()), MSG_NOSIGNAL);
        if (n > 0) {
            c.out.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        drop(c.fd);
        return false;
    }
    return true;
}

bool LoopbackTcpServer::send(int fd, uint64_t serial, const QByteArray &bytes)
{
    Client *c = find(fd);
    // The serial protects a late reply from reaching a new connection that was given the same fd.
    if (!c || (serial != 0 && c->serial != serial))
        return false;
    c->out.append(bytes);
    if (!flush(*c))
        return false;
    // Checked after the flush, so only bytes the socket refused count: exactly 262144 may wait,
    // one more drops the client.
    if (c->out.size() > OutputBound) {
        // The client sends requests and never reads the answers: let it go rather than
        // keep its answers without end.
        ++m_dropped;
        drop(fd);
        return false;
    }
    return true;
}

} // namespace testdouble
