#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

// Message builders, reply check and block layouts of the VQ642 Ethernet modules.
// Every request is a datagram: the request text, the module's MAC (first octet first,
// except for the search) and a checksum. Status codes: 0, a module status digit,
// 16095 (malformed or unexpected reply), 16100 (message buffer too small).

constexpr int Vq642StatusBadReply = 16095;
constexpr int Vq642StatusBadBuffer = 16100;

constexpr int Vq642ShortBuffer = 24;   // read, restore, store, restart
constexpr int Vq642WriteBuffer = 260;  // write: at most 243 data bytes
constexpr int Vq642SearchReplySize = 56;
constexpr int Vq642MaxDatagram = 512;
constexpr int Vq642BlockGSize = 80;
constexpr int Vq642ChannelSize = 22;
constexpr int Vq642NameSize = 32;

// The 16-bit sum of the bytes, complemented; sent low byte first.
uint16_t Vq642Checksum(const uint8_t *data, qsizetype size);

// Appends the MAC named by `macText` and the checksum to `text`, the whole message
// fitting in `capacity` bytes. Returns 0, -1 for a malformed MAC text, or 16100.
int Vq642BuildFrame(const QByteArray &text, const QString &macText, int capacity, QByteArray &frame);

// "OVQ642" and its checksum (8 bytes, no MAC).
QByteArray Vq642SearchFrame();
int Vq642ReadFrame(const QString &macText, char block, int address, int count, QByteArray &frame);
int Vq642WriteFrame(const QString &macText, char block, int address, const QByteArray &data,
                    QByteArray &frame);
// "U" restore defaults, "X" store, "V" restart.
int Vq642CommandFrame(const QString &macText, char command, QByteArray &frame);

// What a reply must echo: the command letter ('R', 'W', or 'U'/'X' for store and
// restore, which accept either) and, for reads and writes, block, address and count.
struct Vq642Expect
{
    char command = 0;
    char block = 0;
    int address = 0;
    int count = 0;
};

// Checks a module reply against the request it answers. A read copies its data into
// `data` (at most `capacity` bytes; a longer count is refused). Returns 0, the module's
// status digit, or 16095.
int Vq642ParseReply(const QByteArray &reply, const Vq642Expect &expect, uint8_t *data, int capacity);

// One module's 56-byte search reply.
struct Vq642Found
{
    int16_t firmware = 0;
    std::array<uint8_t, 6> mac{};
    uint32_t ip = 0;  // first octet in the high byte
    uint16_t port = 0;
    QString model;
};
// False unless `reply` is exactly 56 bytes.
bool Vq642DecodeSearchReply(const QByteArray &reply, Vq642Found &found);
QString Vq642MacText(const std::array<uint8_t, 6> &mac);

struct Vq642Channel
{
    uint8_t transport = 0;   // bits 0..3: 0 UDP, 1 TCP/IP; bit 4 accept broadcast
    uint16_t localPort = 0;
    int timeout = 0;         // seconds
    uint8_t operationMode = 0;  // 0 server, 1 client
    uint8_t connectionMode = 0; // 0 disabled, 1 IP and port, 2 IP, 3 any
    uint8_t option = 3;
    uint32_t targetIp = 0;
    uint32_t targetGateway = 0;
    uint32_t targetMask = 0;
    uint16_t targetPort = 0;

    bool operator==(const Vq642Channel &) const = default;
};

struct Vq642Setup
{
    bool defaulted = false;
    QString owner;
    QString device;
    uint32_t ip = 0;
    uint32_t gateway = 0;
    uint32_t mask = 0;
    uint32_t protocol = 4;  // 4 SCP, 9 Modbus-TCP
    uint8_t commId = 0;
    uint16_t reserved = 0;
    std::array<Vq642Channel, 3> channels{};

    bool operator==(const Vq642Setup &) const = default;
};

// Block G (80 bytes) to and from the record; decoding needs all 80 bytes.
bool Vq642DecodeBlockG(const QByteArray &block, Vq642Setup &setup);
// Names are cut to their 32 bytes; communication id and reserved word go back as held.
QByteArray Vq642EncodeBlockG(const Vq642Setup &setup);
bool Vq642DecodeChannel(const QByteArray &block, Vq642Channel &channel);
// The option byte is always written as 3 and the time-out doubled.
QByteArray Vq642EncodeChannel(const Vq642Channel &channel);
