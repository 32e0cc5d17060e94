#pragma once

#include "tests/double/LoopbackTcpServer.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace testdouble {

// A serial device server in front of a controller reached over TCP: it keeps one
// connection to the controller (its serial line) for its whole life and serves
// clients on loopback TCP; what a client sends goes up the line, and whatever the
// controller answers goes to the client that sent last, the late replies to a
// client's earlier requests included. Nothing is dropped when a client goes.
class DeviceServerProxy
{
public:
    DeviceServerProxy() = default;
    ~DeviceServerProxy();
    DeviceServerProxy(const DeviceServerProxy &) = delete;
    DeviceServerProxy &operator=(const DeviceServerProxy &) = delete;

    // Connects to the controller on `upstreamPort` and listens on a port the system
    // chooses.
    bool start(uint16_t upstreamPort);
    void stop();
    uint16_t port() const { return m_clients.port(); }

private:
    void run();

    LoopbackTcpServer m_clients;
    int m_upstream = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop {false};
    // The client that sent last (serving thread only).
    int m_currentFd = -1;
    uint64_t m_currentSerial = 0;
};

} // namespace testdouble
