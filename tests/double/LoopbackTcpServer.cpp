#include "tests/double/LoopbackTcpServer.h"

#include <arpa/inet.h>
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
        ::close(c.fd);
    m_clients.clear();
    m_connections = 0;
    m_closeAll = false;
    if (m_listen >= 0)
        ::close(m_listen);
    m_listen = -1;
}

void LoopbackTcpServer::closeConnections()
{
    m_closeAll = true;
    for (int i = 0; i < 200 && m_closeAll; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

size_t LoopbackTcpServer::preparePoll(std::vector<pollfd> &fds)
{
    if (m_closeAll) {
        for (Client &c : m_clients)
            ::close(c.fd);
        m_clients.clear();
        m_connections = 0;
        m_closeAll = false;
    }
    const size_t first = fds.size();
    fds.push_back({m_listen, POLLIN, 0});
    for (const Client &c : m_clients)
        fds.push_back({c.fd, POLLIN, 0});
    m_polled = m_clients.size();
    return first;
}

void LoopbackTcpServer::serve(const std::vector<pollfd> &fds, size_t first,
                              const std::function<void(Client &)> &onBytes)
{
    if (fds[first].revents & POLLIN) {
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            m_clients.push_back({fd, {}});
            ++m_connections;
        }
    }
    for (size_t i = first + 1; i <= first + m_polled && i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        auto it = std::find_if(m_clients.begin(), m_clients.end(), [&](const Client &c) { return c.fd == fds[i].fd; });
        if (it == m_clients.end())
            continue;
        char buf[4096];
        const ssize_t n = ::recv(it->fd, buf, sizeof buf, 0);
        if (n <= 0) {
            ::close(it->fd);
            m_clients.erase(it);
            --m_connections;
            continue;
        }
        it->in.append(buf, int(n));
        onBytes(*it);
    }
}

bool LoopbackTcpServer::hasClient(int fd) const
{
    return std::any_of(m_clients.begin(), m_clients.end(), [fd](const Client &c) { return c.fd == fd; });
}

} // namespace testdouble
