/*
 * Relays bytes between loopback TCP clients and one lasting upstream connection. A single thread
 * polls both sides: upstream data goes to the client that sent last, and client data goes up as it
 * comes. The thread ends on stop() or when the upstream connection closes.
 */
#include "tests/double/DeviceServerProxy.h"

#include <QByteArray>

#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace testdouble {

DeviceServerProxy::~DeviceServerProxy()
{
    stop();
}

bool DeviceServerProxy::start(uint16_t upstreamPort)
{
    m_upstream = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_upstream < 0 || connectLoopback(m_upstream, upstreamPort) != 0 || !m_clients.listen(4)) {
        stop();
        return false;
    }
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void DeviceServerProxy::stop()
{
    m_stop = true;
    // The thread uses both sides' descriptors, so it is joined before they are closed. A second
    // call finds nothing left to join or close.
    if (m_thread.joinable())
        m_thread.join();
    m_clients.close();
    if (m_upstream >= 0)
        ::close(m_upstream);
    m_upstream = -1;
}

void DeviceServerProxy::run()
{
    while (!m_stop) {
        std::vector<pollfd> fds;
        fds.push_back({m_upstream, POLLIN, 0});
        const size_t first = m_clients.preparePoll(fds);
        ::poll(fds.data(), nfds_t(fds.size()), 2);
        if (fds[0].revents & POLLIN) {
            char buf[4096];
            const ssize_t n = ::recv(m_upstream, buf, sizeof buf, 0);
            if (n <= 0)
                return; // the controller went: so does the line
            // The serial goes with the descriptor because the system may reuse a closed
            // descriptor's number for another client.
            if (m_currentFd >= 0)
                m_clients.send(m_currentFd, m_currentSerial, QByteArray(buf, int(n)));
        }
        m_clients.serve(fds, first, [this](LoopbackTcpServer::Client &c) {
            m_currentFd = c.fd;
            m_currentSerial = c.serial;
            const char *p = c.in.constData();
            qsizetype left = c.in.size();
            while (left > 0) {
                // send() may take only part of the data, hence the loop; MSG_NOSIGNAL turns a
                // broken connection into an error instead of SIGPIPE.
                const ssize_t sent = ::send(m_upstream, p, size_t(left), MSG_NOSIGNAL);
                if (sent <= 0)
                    break;
                p += sent;
                left -= sent;
            }
            c.in.clear();
        });
    }
}

} // namespace testdouble
