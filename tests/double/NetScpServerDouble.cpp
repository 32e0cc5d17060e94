#include "tests/double/NetScpServerDouble.h"

#include "support/ByteBuffer.h"
#include "tests/double/NetControllerDouble.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace testdouble {

namespace {
// Offsets of the request block.
constexpr int OffCode = 4;
constexpr int OffSequence = 8;
constexpr int OffResult = 16;
constexpr int OffStation = 80;
constexpr int OffCommand = 84;
constexpr int OffLength = 92;
constexpr int OffData = 112;
constexpr int DataSize = 264;

uint16_t frameSum(const QByteArray &f, int from, int to)
{
    uint16_t s = 0;
    for (int i = from; i <= to; ++i)
        s = uint16_t(s + uint8_t(f[i]));
    return uint16_t(~s);
}

QByteArray requestFrame(int station, int command, const QByteArray &data)
{
    QByteArray f;
    f.append(char(0x5A));
    f.append(char(station & 0xFF));
    f.append(char(data.size()));
    f.append(char(command | (((station >> 8) & 3) << 5)));
    f.append(data);
    const uint16_t s = frameSum(f, 1, 3 + int(data.size()));
    f.append(char(s & 0xFF));
    f.append(char(s >> 8));
    return f;
}
} // namespace

NetScpServerDouble::NetScpServerDouble(NetControllerDouble *controller)
    : m_controller(controller)
{
}

NetScpServerDouble::~NetScpServerDouble()
{
    stop();
}

bool NetScpServerDouble::start()
{
    stop();
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listen, 8) != 0) {
        stop();
        return false;
    }
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void NetScpServerDouble::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    for (Client &c : m_clients)
        ::close(c.fd);
    m_clients.clear();
    m_connections = 0;
    if (m_listen >= 0)
        ::close(m_listen);
    m_listen = -1;
}

void NetScpServerDouble::queueFault(ServerFault fault, int times)
{
    std::lock_guard<std::mutex> l(m_lock);
    for (int i = 0; i < times; ++i)
        m_faults.push_back(fault);
}

int NetScpServerDouble::blocksReceived() const
{
    std::lock_guard<std::mutex> l(m_lock);
    return int(m_blocks.size());
}

std::vector<QByteArray> NetScpServerDouble::blocks() const
{
    std::lock_guard<std::mutex> l(m_lock);
    return m_blocks;
}

void NetScpServerDouble::closeConnections()
{
    m_closeAll = true;
    for (int i = 0; i < 200 && m_closeAll; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void NetScpServerDouble::sendPieces(int fd, const QByteArray &bytes, int pieces, int gapMs)
{
    const qsizetype step = (bytes.size() + pieces - 1) / pieces;
    for (qsizetype at = 0; at < bytes.size(); at += step) {
        if (at > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
        const QByteArray piece = bytes.mid(at, step);
        (void)::send(fd, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL);
    }
}

void NetScpServerDouble::serve(Client &c, const QByteArray &block)
{
    ServerFault fault = ServerFault::None;
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_blocks.push_back(block);
        if (!m_faults.empty()) {
            fault = m_faults.front();
            m_faults.pop_front();
        }
    }
    LeReader r(block);
    const int code = r.i32At(OffCode);
    QByteArray answer = block;
    LeWriter w(answer);
    int result = 0;
    if (code == 2) {
        const int station = r.i32At(OffStation);
        const int command = r.i32At(OffCommand);
        const int n = std::clamp(r.i32At(OffLength), 0, DataSize);
        const QByteArray frame = requestFrame(station, command, block.mid(OffData, n));
        int delay = 0;
        bool close = false;
        const QByteArray reply = m_controller ? m_controller->answer(frame, delay, close) : QByteArray();
        QByteArray data;
        if (reply.size() < 6 || close) {
            result = 19105;
        } else {
            const int len = uint8_t(reply[2]);
            result = uint8_t(reply[3]);
            data = reply.mid(4, len);
            if (reply.size() != len + 6)
                result = 19106;
        }
        if (delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        w.setI32(OffLength, int32_t(data.size()));
        answer.replace(OffData, data.size(), data);
    } else if (code != 0 && code != 1 && code != 18 && code != 19) {
        result = 19093;
    }
    w.setI32(OffResult, result);

    switch (fault) {
    case ServerFault::None:
        sendPieces(c.fd, answer, 1, 0);
        break;
    case ServerFault::NoAnswer:
        break;
    case ServerFault::ShortAnswer:
        sendPieces(c.fd, answer.left(BlockSize - 1), 1, 0);
        break;
    case ServerFault::Split:
        sendPieces(c.fd, answer, 3, 20);
        break;
    case ServerFault::StaleFirst: {
        QByteArray stale = answer;
        LeWriter sw(stale);
        sw.setI32(OffSequence, r.i32At(OffSequence) - 1);
        sw.setI32(OffResult, 77);
        sendPieces(c.fd, stale + answer, 1, 0);
        break;
    }
    case ServerFault::BadLength:
        w.setI32(OffLength, 300);
        sendPieces(c.fd, answer, 1, 0);
        break;
    case ServerFault::Close:
        ::shutdown(c.fd, SHUT_RDWR);
        break;
    }
}

void NetScpServerDouble::run()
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
        for (const Client &c : m_clients)
            fds.push_back({c.fd, POLLIN, 0});
        ::poll(fds.data(), nfds_t(fds.size()), 2);
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                m_clients.push_back({fd, {}});
                ++m_connections;
            }
        }
        for (size_t i = 1; i < fds.size(); ++i) {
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
            while (it->in.size() >= BlockSize) {
                const QByteArray block = it->in.left(BlockSize);
                it->in.remove(0, BlockSize);
                serve(*it, block);
            }
        }
    }
}

} // namespace testdouble
