/*
 * Builds the byte packets that read and write module registers and configuration blocks, sends
 * them through a port or a replacement transport, and turns controller statuses and short replies
 * into error codes. Register and block calls that wait for their answer end in SendPacket; the
 * asynchronous port read shares the packet builder and ReplyStatus with them. Configuration blocks
 * carry a length byte and a checksum, which are set before a write and checked after a read.
 * Module commands travel as configuration register writes.
 */
#include "korvel/hardware/TIOModuleAccess.h"

#include "comm/DeviceRecords.h"
#include "comm/ScpStatus.h"
#include "comm/TMplComPort.h"
#include "korvel/hardware/ModuleLine.h"
#include "support/ByteBuffer.h"

#include <algorithm>

namespace {

constexpr int kReadRegisters = 0x20, kWriteRegisters = 0x21;
constexpr int kReadBlock = 0x30, kWriteBlock = 0x31;
constexpr int kRawPacket = -1; // the packet's bytes go out as they are
constexpr int kStatusInvalid = 255;
constexpr int kMaxReply = 255;

QByteArray header(int code, int module)
{
    QByteArray p;
    p.append(char(code)).append(char(module));
    return p;
}

} // namespace

// The packet goes out unchanged, so the caller supplies its leading count byte. A transport takes
// precedence over the port. The caller's reply is assigned only after ReplyStatus accepts the
// answer.
int TIOModuleAccess::SendPacket(TMplComPort *port, int station, const QByteArray &packet, QByteArray *reply,
                                int expected, const PacketTransport &transport)
{
    if (!port && !transport)
        return -1;
    QByteArray room(std::max(expected, 1), '\0');
    int length = reply ? expected : 0;
    int r = 0;
    if (transport) {
        QByteArray data;
        r = transport(packet, length, data);
        length = std::min(int(data.size()), length);
        room.replace(0, length, data.left(length));
    } else {
        QByteArray data;
        r = ModuleLine::Service(port, station, kRawPacket, packet, reply ? &data : nullptr, length);
        length = std::min(int(data.size()), length);
        room.replace(0, length, data.left(length));
    }
    if (r != 0 || !reply)
        return r == kStatusInvalid ? ErrInvalidReply : r;
    // Extra data was dropped above, while a short answer keeps its real size: with 8 bytes
    // expected and 5 received, room is cut to 5 and ReplyStatus refuses it.
    room.truncate(length);
    if (const int s = ReplyStatus(r, room, expected))
        return s;
    *reply = room;
    return 0;
}

int TIOModuleAccess::ReplyStatus(int status, QByteArray &reply, int expected)
{
    if (status == kStatusInvalid)
        return ErrInvalidReply;
    if (status != 0)
        return status;
    // A short reply would leave stale bytes in the caller's image.
    if (reply.size() < expected)
        return ScpStatus::ReplyInconsistent;
    reply.truncate(expected);
    return 0;
}

QByteArray TIOModuleAccess::ReadRegistersPacket(int module, int reg, int count)
{
    QByteArray p;
    // The leading 4 counts the bytes after itself. Reading 3 bytes from register 128 of module 2
    // gives 04 20 02 80 03 in hex.
    p.append(char(4)).append(header(kReadRegisters, module)).append(char(reg)).append(char(count));
    return p;
}

TIOModuleAccess::TIOModuleAccess(TMplComPort *port, int station)
    : m_station(station)
    , m_port(port)
{
}

TIOModuleAccess::~TIOModuleAccess() = default;

int TIOModuleAccess::Send(const QByteArray &packet, QByteArray *reply, int expected) const
{
    return SendPacket(m_port, m_station, packet, reply, expected, Transport);
}

int TIOModuleAccess::FrameLimit() const
{
    return m_port ? m_port->MaxDataFrameLen() : kMaxReply;
}

int TIOModuleAccess::ReadRegisters(int module, int reg, QByteArray &out, int count)
{
    if (!m_port && !Transport)
        return -1;
    // The count travels in one byte, so 255 is the ceiling even if the port allows longer frames;
    // a port limit of 200 lowers it to 200.
    if (count < 0 || count > std::min(kMaxReply, FrameLimit()))
        return ErrInvalidParams;
    return Send(ReadRegistersPacket(module, reg, count), &out, count);
}

int TIOModuleAccess::ReadRegistersAsync(int module, int reg, int count, ReadDone done)
{
    if (!m_port && !Transport)
        return -1;
    if (count < 0 || count > std::min(kMaxReply, FrameLimit()))
        return ErrInvalidParams;
    if (Transport) {
        QByteArray out;
        const int r = ReadRegisters(module, reg, out, count);
        // A failed read is reported through the callback alone; the return value 0 only says that
        // it has been called.
        done(r, r == 0 ? out : QByteArray());
        return 0;
    }
    // The port is asked for up to 255 bytes, and ReplyStatus then cuts the answer to count or
    // refuses a shorter one. The lambda owns its copies because it can run after this call has
    // returned.
    return m_port->ServiceRequestAsync(m_station, kRawPacket, ReadRegistersPacket(module, reg, count), kMaxReply,
                                       [count, done = std::move(done)](int r, const QByteArray &reply) {
                                           QByteArray data = reply;
                                           const int s = ReplyStatus(r, data, count);
                                           done(s, s == 0 ? data : QByteArray());
                                       });
}

int TIOModuleAccess::WriteRegisters(int module, int reg, const QByteArray &data)
{
    if (!m_port && !Transport)
        return -1;
    const int n = int(data.size());
    // Five bytes precede the data: count, code, module, register and data length. The count leaves
    // itself out, so 2 data bytes give a count of 6 in a 7-byte packet; a limit of 255 allows 250
    // data bytes.
    if (n + 5 > FrameLimit())
        return ErrInvalidParams;
    QByteArray p;
    p.append(char(n + 4)).append(header(kWriteRegisters, module)).append(char(reg)).append(char(n)).append(data);
    return Send(p, nullptr, 0);
}

int TIOModuleAccess::ReadValueRegisters(int module, int reg, QByteArray &out, int count)
{
    return ReadRegisters(module, reg, out, count);
}

int TIOModuleAccess::ReadConfigRegisters(int module, int reg, QByteArray &out, int count)
{
    return ReadRegisters(module, reg + ConfigRegisterBase, out, count);
}

int TIOModuleAccess::WriteConfigRegisters(int module, int reg, const QByteArray &data)
{
    return WriteRegisters(module, reg + ConfigRegisterBase, data);
}

int TIOModuleAccess::ReadModuleInfo(int module, int &id, int &status, int &hardware, int &firmware)
{
    QByteArray info;
    const int r = ReadRegisters(module, 0, info, 3);
    if (r != 0)
        return r;
    // A successful read guarantees 3 bytes here. The third holds both revisions: 0x21 is hardware
    // 2 and firmware 1.
    id = uint8_t(info.at(0));
    status = uint8_t(info.at(1));
    hardware = uint8_t(info.at(2)) >> 4;
    firmware = uint8_t(info.at(2)) & 0x0F;
    return 0;
}

TIOModuleConfig::TIOModuleConfig(TMplComPort *port, int station)
    : m_station(station)
    , m_port(port)
{
}

TIOModuleConfig::~TIOModuleConfig() = default;

int TIOModuleConfig::ReadBlock(int module, int n, QByteArray &out)
{
    if (n < 0 || n > MaxBlock)
        return TIOModuleAccess::ErrInvalidParams;
    QByteArray p;
    p.append(char(3)).append(header(kReadBlock, module)).append(char(n));
    return TIOModuleAccess::SendPacket(m_port, m_station, p, &out, n, Transport);
}

int TIOModuleConfig::WriteBlock(int module, int n, const QByteArray &block)
{
    if (n < 0 || n > MaxBlock || block.size() < n)
        return TIOModuleAccess::ErrInvalidParams;
    QByteArray p;
    // Only the first n bytes are sent. The count adds code, module and length to them: 128 bytes
    // give 131, which still fits in one byte.
    p.append(char(n + 3)).append(header(kWriteBlock, module)).append(char(n)).append(block.left(n));
    return TIOModuleAccess::SendPacket(m_port, m_station, p, nullptr, 0, Transport);
}

int TIOModuleConfig::ReadConfig(int module, int n, QByteArray &block)
{
    if (n < HeaderSize || n > MaxBlock)
        return TIOModuleAccess::ErrInvalidParams;
    // A separate buffer leaves the caller's block untouched when the read or a check fails.
    QByteArray work;
    const int r = ReadBlock(module, n, work);
    if (r != 0)
        return r;
    const int length = uint8_t(work.at(2));
    // The stored length is checked first because it decides how far the checksum reaches. With n =
    // 20 it may be at most 15; a length of 10 puts offsets 2 to 14 under the checksum and copies
    // 15 bytes.
    if (length > n - HeaderSize)
        return ErrBadChecksum;
    const uint16_t stored = LeReader(work).u16At(0);
    if (SetupBaseChecksum(work, 2, length + 3) != stored)
        return ErrBadChecksum;
    if (block.size() < n)
        block.resize(n, '\0');
    block.replace(0, length + HeaderSize, work.left(length + HeaderSize));
    return 0;
}

void TIOModuleConfig::Seal(QByteArray &block, int n)
{
    // The length must be in place before the checksum, which covers it. For n = 12 the length is 7
    // and the checksum runs over 10 bytes. The block must already hold n bytes, with n at least 5.
    block[2] = char(n - HeaderSize);
    LeWriter(block).setU16(0, SetupBaseChecksum(block, 2, n - 2));
}

int TIOModuleConfig::WriteConfig(int module, int n, QByteArray &block)
{
    if (n < HeaderSize || n > MaxBlock || block.size() < n)
        return TIOModuleAccess::ErrInvalidParams;
    Seal(block, n);
    return WriteBlock(module, n, block);
}

int TIOModuleConfig::InitConfig(int id, int version, QByteArray &block, int n)
{
    // A size outside 5 to 128 is adjusted, not refused, and the previous content of the block is
    // discarded.
    n = std::clamp(n, HeaderSize, MaxBlock);
    block = QByteArray(n, '\0');
    block[3] = char(id);
    block[4] = char(version);
    Seal(block, n);
    return 0;
}

TKIQ161Protocol::~TKIQ161Protocol() = default;

int TKIQ161Protocol::SendModuleCommand(int module, int command, const uint8_t *params, int count)
{
    if (count >= 32)
        return ErrOverflow;
    QByteArray block;
    block.append(char(command & 0xFF)).append('\0');
    if (count > 0 && params)
        block.append(reinterpret_cast<const char *>(params), count);
    return WriteConfigRegisters(module, CommandRegister, block);
}

int TKIQ161Protocol::StartGenerator(int module, uint16_t first, uint16_t second)
{
    // Both values go out low byte first: 0x1234 becomes 0x34, 0x12.
    const uint8_t p[] = {uint8_t(first & 0xFF), uint8_t(first >> 8), uint8_t(second & 0xFF), uint8_t(second >> 8)};
    return SendModuleCommand(module, CmdStartGenerator, p, 4);
}

int TKIQ161Protocol::StopGenerator(int module)
{
    return SendModuleCommand(module, CmdStopGenerator, nullptr, 0);
}

int TKIQ161Protocol::ApplyConfig(int module)
{
    return SendModuleCommand(module, CmdApplyConfig, nullptr, 0);
}

int TKIQ161Protocol::ReadInputs(int module, std::array<bool, 8> &inputs)
{
    inputs.fill(false);
    QByteArray b;
    const int r = ReadValueRegisters(module, InputRegister, b, 1);
    if (r != 0)
        return r;
    // Bit i belongs to input i, so 0x05 sets inputs 0 and 2.
    for (int i = 0; i < 8; ++i)
        inputs[size_t(i)] = (uint8_t(b.at(0)) >> i) & 1;
    return 0;
}
