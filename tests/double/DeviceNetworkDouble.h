#pragma once

#include "tests/double/ControllerDevice.h"
#include "tests/double/ScpDoubleEngine.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QUdpSocket;

namespace testdouble {

// Dual-port and third-generation controllers reached on the local network, all behind
// one loopback UDP socket as if on one broadcast domain: the search (command 153 "p"
// to device id FFh x 6) is answered by every device, one datagram each; every other
// frame goes to the device whose MAC ends it, answered by its whole controller double
// (identification 142, setup base 158/157), and 152 "B" makes it count a signal.
// Lives on the thread that creates it.
class DeviceNetworkDouble : public QObject
{
public:
    struct Device
    {
        std::array<uint8_t, 6> mac{};
        QString name;
        uint32_t ip = 0;  // 0: the search reply carries no IP address (LEN 28)
        int signalCount = 0;
        std::unique_ptr<ScpDoubleEngine> engine;
        std::unique_ptr<ControllerDevice> controller;
    };

    DeviceNetworkDouble();
    ~DeviceNetworkDouble() override;

    bool start();
    uint16_t port() const;

    // A controller of `generation` (3 dual-port, 4 third generation); returns its index.
    int addDevice(int generation, const QString &macText, const QString &name, const QString &ipText = {});
    Device &device(int i) { return *m_devices[size_t(i)]; }
    // Replaces device `i`'s setup base (wire form) as a 157 write would.
    void setSetupBase(int i, const QByteArray &wire);

    // Datagrams sent to the searcher ahead of the devices' replies.
    void addSearchNoise(const QByteArray &datagram) { m_noise.push_back(datagram); }
    // A second socket sends `datagram` to the last client (a stray host).
    void sendStray(const QByteArray &datagram);
    int searches() const { return m_searches; }

private:
    void readPending();
    void handle(const QByteArray &frame, const QHostAddress &from, quint16 port);

    QUdpSocket *m_socket = nullptr;
    QUdpSocket *m_stray = nullptr;
    std::vector<std::unique_ptr<Device>> m_devices;
    std::vector<QByteArray> m_noise;
    QHostAddress m_lastClient;
    quint16 m_lastPort = 0;
    int m_searches = 0;
};

// One search reply frame as a device sends it: LEN 28, or 41 with an IP address.
QByteArray DeviceSearchReply(int status, int firmwareKind, int firmwareVersion, int modelCode,
                             const std::array<uint8_t, 6> &mac, const QString &name, uint32_t ip);

} // namespace testdouble
