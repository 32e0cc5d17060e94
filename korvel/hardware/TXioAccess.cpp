/*
 * Builds raw packets for expansion-bus modules, sends them through Raw and turns the answers into
 * status codes. Reads share one packet layout, while writes and module commands add their data
 * behind a similar five-byte head. Block transfers and the store are left to the XioBlock
 * functions, which call back through a Channel made of SendCommand and a status register read. The
 * last successful identification is kept in the object.
 */
#include "korvel/hardware/TXioAccess.h"

#include "comm/ScpStatus.h"
#include "comm/TController.h"
#include "comm/TMplComPort.h"
#include "korvel/hardware/ModuleLine.h"
#include "support/ByteBuffer.h"

#include <algorithm>

namespace {

constexpr int kReadIoData = 80, kWriteIoData = 81, kReadRegisters = 82, kModuleCommand = 83;
constexpr int kStatusInvalid = 255;

} // namespace

TXioAccess::TXioAccess(TMplComPort *port, int station) : m_station(station), m_port(port) {}

TXioAccess::~TXioAccess() = default;

int TXioAccess::Raw(const QByteArray &data, uint8_t *reply, int expected)
{
    if (!m_port)
        return -1;
    // The packet goes as it is: its own count byte first.
    QByteArray room;
    const int r = ModuleLine::Service(m_port, m_station, -1, data, reply ? &room : nullptr, reply ? 256 : 0);
    // A failure, or a request that wants no data, ends here; only a status of 0 with a reply
    // buffer goes on to the length check.
    if (r != 0 || !reply)
        return r == kStatusInvalid ? ErrBadReply : r;
    if (const int s = ReplyStatus(r, int(room.size()), expected))
        return s;
    std::copy(room.constBegin(), room.constBegin() + expected, reply);
    return 0;
}

int TXioAccess::ReplyStatus(int status, int length, int expected)
{
    if (status == kStatusInvalid)
        return ErrBadReply;
    if (status != 0)
        return status;
    return length == expected ? 0 : ScpStatus::ReplyInconsistent;
}

namespace {

QByteArray wordsPacket(int sub, int module, int offset, int n)
{
    QByteArray d;
    // The leading 4 counts the bytes behind it. Offset and length go out in words: the status
    // block, 10 bytes at register 6, is asked for from module 1 as {4, 82, 1, 3, 5}.
    d.append(char(4)).append(char(sub)).append(char(module)).append(char(offset / 2)).append(char((n + 1) / 2));
    return d;
}

} // namespace

QByteArray TXioAccess::ReadIoDataPacket(int module, int offset, int n)
{
    return wordsPacket(kReadIoData, module, offset, n);
}

int TXioAccess::ReadWords(int sub, int module, int offset, uint8_t *buffer, int n)
{
    return Raw(wordsPacket(sub, module, offset, n), buffer, n);
}

int TXioAccess::ReadModuleInfo(int module, int &id, int &flags, int &variant, int &hardware, int &firmware)
{
    id = 0;
    uint8_t ident[IdentSize] = {};
    if (const int r = ReadRegisters(module, 0, ident, IdentSize))
        return r;
    // Copied only after a successful read, so a failed one leaves Identification() with the
    // earlier module's bytes.
    std::copy(ident, ident + IdentSize, m_ident);
    flags = ident[1];
    id = ident[2];
    variant = LeReader(ident, IdentSize).u16At(3);
    // Byte 5 holds both revisions: 21h gives hardware 2 and firmware 1.
    hardware = ident[5] >> 4;
    firmware = ident[5] & 0x0F;
    return 0;
}

int TXioAccess::ReadRegisters(int module, int offset, uint8_t *buffer, int n)
{
    return ReadWords(kReadRegisters, module, offset, buffer, n);
}

int TXioAccess::ReadIoData(int module, int offset, uint8_t *buffer, int n, int capacity)
{
    // A negative capacity, the default, turns the check off; the caller then vouches for room for
    // `n` bytes. The check comes before any traffic.
    if (capacity >= 0 && n > capacity)
        return ErrNoBuffer;
    return ReadWords(kReadIoData, module, offset, buffer, n);
}

int TXioAccess::WriteIoData(int module, int offset, const uint8_t *data, int n)
{
    if (n < 0 || n > MaxIoData)
        return ErrOverflow;
    QByteArray d;
    // The count byte covers the four header bytes after it plus the data: 6 bytes give a count of
    // 10 and, further on, a length of 3 words.
    d.append(char(n + 4)).append(char(kWriteIoData)).append(char(module)).append(char(offset / 2));
    d.append(char((n + 1) / 2));
    if (n > 0)
        d.append(reinterpret_cast<const char *>(data), n);
    return Raw(d, nullptr, 0);
}

int TXioAccess::SendCommand(int module, int code, const uint8_t *params, int n)
{
    // The longest command the block protocol sends has 14 parameter bytes, a full write piece with
    // its offset and length, so it stays within this limit.
    if (n < 0 || n > MaxCommandParams)
        return ErrOverflow;
    QByteArray d;
    d.append(char(n + 4)).append(char(kModuleCommand)).append(char(module)).append(char(code)).append('\0');
    if (n > 0)
        d.append(reinterpret_cast<const char *>(params), n);
    return Raw(d, nullptr, 0);
}

// The functions hold `this`, so a Channel must not outlive the object; the callers here use it
// only for the length of one call.
XioBlock::Channel TXioAccess::Channel(int module)
{
    XioBlock::Channel c;
    c.send = [this, module](int code, const uint8_t *params, int n) { return SendCommand(module, code, params, n); };
    c.readStatus = [this, module](QByteArray &status) {
        // Sized first because the register read writes straight into the array's storage. After a
        // failed read it holds zeros, which would pass for an idle module, so the returned status
        // has to be checked first.
        status = QByteArray(StatusSize, '\0');
        return ReadRegisters(module, StatusRegister, reinterpret_cast<uint8_t *>(status.data()), StatusSize);
    };
    c.pause = [this](int ms) { TController::Pause(Sleep, ms); };
    return c;
}

int TXioAccess::ReadBlock(int module, int start, int capacity, uint8_t *buffer, int length)
{
    return XioBlock::ReadBlock(Channel(module), start, capacity, buffer, length);
}

int TXioAccess::WriteBlock(int module, int start, const uint8_t *data, int length)
{
    return XioBlock::WriteBlock(Channel(module), start, data, length);
}

int TXioAccess::SaveConfig(int module)
{
    return XioBlock::SaveConfig(Channel(module));
}

// XioBlock::SaveConfig ends with this same command, so a separate restart is needed only when
// nothing was stored.
int TXioAccess::RestartModule(int module)
{
    static const uint8_t kRestart[2] = {0xA5, 0x5A};
    return SendCommand(module, XioBlock::CmdRestart, kRestart, 2);
}
