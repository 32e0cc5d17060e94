#include "korvel/hardware/TXioAccess.h"

#include "comm/ScpStatus.h"
#include "comm/TController.h"
#include "comm/TMplComPort.h"

#include <algorithm>

namespace {

constexpr int kReadRegisters = 82, kModuleCommand = 83;
constexpr int kCmdStore = 97, kCmdReadPiece = 98, kCmdWritePiece = 99, kCmdRestart = 100;
constexpr int kBusyPauseMs = 50, kStorePauseMs = 1000;
constexpr int kStatusInvalid = 255;

int moduleStatus(int status)
{
    return status == kStatusInvalid ? TXioAccess::ErrBadReply : status;
}

bool busy(const QByteArray &status)
{
    return status.size() > 1 && (uint8_t(status.at(1)) & 0x80);
}

} // namespace

TXioAccess::TXioAccess(TMplComPort *port, int station) : m_station(station), m_port(port) {}

TXioAccess::~TXioAccess() = default;

void TXioAccess::Pause(int ms)
{
    TController::Pause(Sleep, ms);
}

int TXioAccess::Raw(const QByteArray &data, uint8_t *reply, int expected)
{
    if (!m_port)
        return -1;
    // The packet goes as it is: its own count byte first.
    const QByteArray packet = char(data.size()) + data;
    uint8_t room[256];
    int length = reply ? int(sizeof room) : 0;
    const int r = m_port->SendServiceCommand(m_station, -1, false, length, reply ? room : nullptr,
                                             reinterpret_cast<const uint8_t *>(packet.constData()));
    if (r == kStatusInvalid)
        return ErrBadReply;
    if (r != 0 || !reply)
        return r;
    if (length != expected)
        return ScpStatus::ReplyInconsistent;
    std::copy(room, room + expected, reply);
    return 0;
}

int TXioAccess::ReadRegisters(int module, int offset, uint8_t *buffer, int n)
{
    QByteArray d;
    d.append(char(4)).append(char(kReadRegisters)).append(char(module)).append(char(offset / 2)).append(char((n + 1) / 2));
    return Raw(d, buffer, n);
}

int TXioAccess::SendCommand(int module, int code, const uint8_t *params, int n)
{
    if (n > MaxCommandParams)
        return ErrOverflow;
    QByteArray d;
    d.append(char(n + 4)).append(char(kModuleCommand)).append(char(module)).append(char(code)).append('\0');
    if (n > 0)
        d.append(reinterpret_cast<const char *>(params), n);
    return Raw(d, nullptr, 0);
}

int TXioAccess::ReadStatus(int module, QByteArray &status)
{
    status = QByteArray(StatusSize, '\0');
    return ReadRegisters(module, StatusRegister, reinterpret_cast<uint8_t *>(status.data()), StatusSize);
}

int TXioAccess::WaitNotBusy(int module, QByteArray &status, int reads, int pauseMs)
{
    for (int read = 1;; ++read) {
        if (pauseMs > 0)
            Pause(pauseMs);
        const int r = ReadStatus(module, status);
        if (r != 0)
            return r;
        if (!busy(status))
            return 0;
        if (read >= reads)
            return ErrTimeout;
    }
}

int TXioAccess::ReadBlock(int module, int start, int capacity, uint8_t *buffer, int length)
{
    int offset = start;
    for (int remaining = length; remaining > 0;) {
        const int n = std::min(remaining, int(ReadPiece));
        capacity -= n;
        if (capacity < 0)
            return ErrNoBuffer;
        const uint8_t params[2] = {uint8_t(offset & 0xFF), uint8_t(n)};
        int r = SendCommand(module, kCmdReadPiece, params, 2);
        if (r != 0)
            return r;
        QByteArray status;
        r = WaitNotBusy(module, status, BusyReads, kBusyPauseMs);
        if (r != 0)
            return r;
        if (status.at(0) != 0)
            return moduleStatus(uint8_t(status.at(0)));
        std::copy(status.constBegin() + 2, status.constBegin() + 2 + n, buffer);
        buffer += n;
        offset += n;
        remaining -= n;
    }
    return 0;
}

int TXioAccess::WriteBlock(int module, int start, const uint8_t *data, int length)
{
    int offset = start;
    for (int remaining = length; remaining > 0;) {
        const int n = std::min(remaining, int(WritePiece));
        QByteArray params;
        params.append(char(offset & 0xFF)).append(char(n)).append(reinterpret_cast<const char *>(data), n);
        int r = SendCommand(module, kCmdWritePiece, reinterpret_cast<const uint8_t *>(params.constData()),
                            int(params.size()));
        if (r != 0)
            return r;
        QByteArray status;
        r = WaitNotBusy(module, status, BusyReadLimit, 0);
        if (r != 0)
            return r;
        if (status.at(0) != 0)
            return moduleStatus(uint8_t(status.at(0)));
        data += n;
        offset += n;
        remaining -= n;
    }
    return 0;
}

int TXioAccess::SaveConfig(int module)
{
    int r = SendCommand(module, kCmdStore, nullptr, 0);
    if (r != 0)
        return r;
    Pause(kStorePauseMs);
    QByteArray status;
    r = WaitNotBusy(module, status, BusyReadLimit, 0);
    if (r != 0)
        return r;
    if (status.at(0) != 0)
        return uint8_t(status.at(0));
    static const uint8_t kRestart[2] = {0xA5, 0x5A};
    return SendCommand(module, kCmdRestart, kRestart, 2);
}
