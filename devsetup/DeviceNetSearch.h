#pragma once

#include "devsetup/DatagramLink.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// Search for the dual-port and third-generation controllers on the local network, and
// SCP commands to one of them addressed by its MAC address (station 0 with the MAC as
// the frame's device id), all as UDP broadcasts to the devices' port.

namespace DeviceNetSearch {

constexpr int StatusTimeout = 16038;
constexpr int StatusBadLength = 16100;
constexpr int StatusBadChecksum = 16107;

constexpr int ShortReplyLength = 28;  // LEN of a reply without IP address
constexpr int LongReplyLength = 41;   // LEN of a reply with IP address
constexpr int ReceiveArea = 12032;    // 256 replies of the longest form
constexpr int MaxDatagram = 512;

struct FoundDevice
{
    int kind = 3;  // 3: no IP address in the reply, 4: with IP address
    int firmwareKind = 0;
    int firmwareVersion = 0;
    int modelCode = 0;
    std::array<uint8_t, 6> mac{};
    QString name;
    uint32_t ip = 0;  // first octet in the high byte; kind 4 only
};

// The 13-byte search request: command 153, data "p", device id FFh x 6.
QByteArray SearchFrame();

// A command frame to the device with this MAC; `status` gets BuildScpFrame's code.
QByteArray CommandFrame(int command, const QByteArray &data, const std::array<uint8_t, 6> &mac, int &status);

// Checks one device-command reply of `expected` data bytes: 16038 when fewer than
// expected + 6 bytes came, 16100 for a LEN below the expected length or a reply of
// another size, 16107 for a bad checksum, the reply's status when not 0, else 0 with
// the data copied into `data`.
int CheckCommandReply(const QByteArray &reply, int expected, QByteArray &data);

// The search's receive area: replies are appended as they come and taken whole from
// the current reply start. Nothing is stored beyond the area's 12,032 bytes.
class SearchReplyReader
{
public:
    // Appends what fits; returns the number of bytes kept.
    int Append(const QByteArray &bytes);
    // Takes every whole reply waiting: kind 3/4 replies are appended to `found`. The
    // result is 0, the status of a reply whose status byte is not 0 (that reply is
    // skipped by its length), or 16100 for a LEN other than 28 or 41 (also skipped).
    int Take(std::vector<FoundDevice> &found);
    void Clear();
    int Stored() const { return int(m_area.size()); }

private:
    QByteArray m_area;
    int m_start = 0;
};

// Decodes one reply of LEN 28 or 41 starting at `reply` (at least LEN + 6 bytes).
FoundDevice DecodeReply(const uint8_t *reply, int length);

} // namespace DeviceNetSearch

// The datagram client behind the network device search window. Requests go to the
// devices' broadcast address and port (255.255.255.255:65520 unless set; see
// NetworkSearchSettings). What the socket's thread receives arrives here by a queued
// signal; waits run a local event loop, so the caller keeps its buttons disabled.
class TDeviceNetAccess : public QObject
{
    Q_OBJECT
public:
    static constexpr int SearchReadWaitMs = 25;
    static constexpr int SearchAllowedFailures = 20;

    explicit TDeviceNetAccess(QObject *owner = nullptr);
    ~TDeviceNetAccess() override;

    // How this client waits for datagrams (see ReplyWaiter); it looks again on every
    // `datagramArrived`.
    void SetWaiter(ReplyWaiter waiter) { m_wait = std::move(waiter); }
    void SetTarget(const QHostAddress &address, uint16_t port);
    // Opens the socket; false when it could not be bound (16296 for the window).
    bool Open();
    bool IsOpen() const { return m_opened; }

    // One search: the request is sent, and replies are taken until 20 reads have come
    // back empty or failed. `step` runs after every read (the window's progress).
    // Returns the devices found in reply order.
    std::vector<DeviceNetSearch::FoundDevice> Search(const std::function<void()> &step = {});

    // One command to the device with `mac`, up to three attempts of `timeoutMs`: 0 with
    // `reply` holding the `expected` data bytes, or the last failure. Once a search has
    // found the device, its replies are taken only from the address and port it
    // answered the search from.
    int DeviceCommand(int command, const QByteArray &data, const std::array<uint8_t, 6> &mac, int expected,
                      QByteArray &reply, int timeoutMs);

signals:
    void datagramArrived();

private:
    struct Peer
    {
        std::array<uint8_t, 6> mac{};
        QHostAddress address;
        quint16 port = 0;
    };
    void onReceived(const QByteArray &datagram, const QHostAddress &sender, quint16 senderPort, quint64 number);
    bool waitFor(const std::function<bool()> &done, int timeoutMs);
    void send(const QByteArray &frame);
    void discardPending();

    ReplyWaiter m_wait;
    // Datagrams numbered up to this one were received before the last discard.
    quint64 m_discardedThrough = 0;
    QThread m_thread;
    DatagramLink *m_link = nullptr;
    QHostAddress m_target{QHostAddress::Broadcast};
    uint16_t m_targetPort = 65520;
    bool m_opened = false;
    bool m_openAnswered = false;
    struct Arrival
    {
        QByteArray bytes;
        QHostAddress sender;
        quint16 port = 0;
    };
    std::vector<Arrival> m_queue;
    std::vector<Peer> m_peers;
};
