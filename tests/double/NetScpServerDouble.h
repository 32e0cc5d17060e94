#pragma once

#include "tests/double/LoopbackTcpServer.h"

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace testdouble {

class NetControllerDouble;

// Faults of the fake communication server, one per answered block.
enum class ServerFault {
    None,
    NoAnswer,      // the block is swallowed
    ShortAnswer,   // 375 bytes, then nothing
    Split,         // the answer in three pieces, 20 ms apart
    StaleFirst,    // an answer with an older sequence number first
    BadLength,     // an answer whose data length is 300
    Close,         // the connection is closed instead of an answer
};

// A stand-in for the communication server: it listens on loopback TCP, takes 376-byte
// request blocks, runs transactions (code 2) against a controller double, answers
// open, close and reopen (0, 1, 18, 19) with success, and sends the block back with
// result, length and data filled in. The other fields of the answer are the request's,
// as the server returns them.
class NetScpServerDouble
{
public:
    explicit NetScpServerDouble(NetControllerDouble *controller);
    ~NetScpServerDouble();
    NetScpServerDouble(const NetScpServerDouble &) = delete;
    NetScpServerDouble &operator=(const NetScpServerDouble &) = delete;

    bool start();
    void stop();
    uint16_t port() const { return m_tcp.port(); }

    void queueFault(ServerFault fault, int times = 1);
    int blocksReceived() const;
    // The raw request blocks as received.
    std::vector<QByteArray> blocks() const;
    void closeConnections() { m_tcp.closeConnections(); }
    int connectionCount() const { return m_tcp.connectionCount(); }

    static constexpr int BlockSize = 376;

private:
    void run();
    void serve(int fd, const QByteArray &block);
    void sendPieces(int fd, const QByteArray &bytes, int pieces, int gapMs);

    NetControllerDouble *m_controller;
    LoopbackTcpServer m_tcp;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    std::deque<ServerFault> m_faults;
    std::vector<QByteArray> m_blocks;
};

} // namespace testdouble
