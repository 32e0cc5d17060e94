/*
 * Builds the parameter bytes for a remote unit's reads and writes and checks what comes back.
 * Synchronous calls end in Request, which uses Transport when it is set and the port otherwise;
 * the asynchronous read posts to the port itself. Block transfers and the store go through
 * RunBlockCommand, which sends a command as a register write and then polls ReadStatusBlock until
 * the unit is no longer busy. That status read is virtual and fails in this class, so block
 * transfers need a derived class that overrides it.
 */
#include "korvel/hardware/TSIOAccess.h"

#include "comm/ScpStatus.h"
#include "comm/TController.h"
#include "comm/TMplComPort.h"
#include "korvel/hardware/ModuleLine.h"

#include <algorithm>

namespace {

constexpr int kReadIoData = 64, kWriteIoData = 65;
constexpr int kReadRegisters = 66;
constexpr int kWriteRegisters = 67;
constexpr int kCmdStore = 1, kCmdReadPiece = 2, kCmdWritePiece = 3, kCmdStoreEnd = 4;
constexpr int kStorePauseMs = 2000;
constexpr int kBusyPauseMs = 50;
constexpr uint8_t kUnitAnswers = 'Z';

// A status of fewer than two bytes counts as not busy, so it ends the wait; ReadBlock checks the
// length itself before copying data.
bool busy(const QByteArray &status)
{
    return status.size() > 1 && (uint8_t(status.at(1)) & 0x80);
}

// The cast keeps codes above 127 positive: byte FFh gives 255, not -1. An empty status reads as
// success.
int completion(const QByteArray &status)
{
    return status.isEmpty() ? 0 : uint8_t(status.at(0));
}

} // namespace

TSIOAccess::TSIOAccess(TMplComPort *port, int station, int16_t moduleAddress)
    : m_port(port), m_station(station), m_moduleAddress(moduleAddress)
{
}

TSIOAccess::~TSIOAccess() = default;

int TSIOAccess::RunBlockCommand(int code, const QByteArray &params, QByteArray &status, int reads, int pauseMs,
                                int settleMs)
{
    int r = BlockCommand(code, params);
    if (r != 0)
        return r;
    // The settle time passes before the first status read; only the store asks for one, block
    // pieces pass 0.
    Pause(settleMs);
    r = WaitNotBusy(status, reads, pauseMs);
    return r != 0 ? r : completion(status);
}

void TSIOAccess::Pause(int ms)
{
    TController::Pause(Sleep, ms);
}

int TSIOAccess::Request(int subFunction, const QByteArray &params, uint8_t *reply, int expected)
{
    // Both branches keep the same rule: a reply is copied only when its length is exactly
    // `expected`, so on failure the caller's buffer is left untouched. Without a reply buffer the
    // length is not checked.
    if (Transport) {
        QByteArray answer;
        if (const int r = Transport(subFunction, params, answer))
            return r;
        if (!reply)
            return 0;
        if (answer.size() != expected)
            return ScpStatus::ReplyInconsistent;
        std::copy(answer.constBegin(), answer.constEnd(), reply);
        return 0;
    }
    if (!m_port)
        return -1;
    QByteArray room;
    const int r = ModuleLine::Service(m_port, m_station, subFunction, params, reply ? &room : nullptr, reply ? 256 : 0);
    if (r != 0)
        return r;
    if (!reply)
        return 0;
    if (room.size() != expected)
        return ScpStatus::ReplyInconsistent;
    std::copy(room.constBegin(), room.constEnd(), reply);
    return 0;
}

int TSIOAccess::Identify(int &unitType)
{
    // Cleared before the read, so after a failure UnitType() gives 0 while the caller's `unitType`
    // keeps its old value.
    m_unitType = UnitNone;
    uint8_t ident[IdentSize] = {};
    const int r = ReadRegisters(0, IdentSize, ident);
    if (r != 0)
        return r;
    // The type sits in the upper five bits of byte 2: 10h >> 3 = 2, UnitGIW360. An unlisted type
    // or a different first byte is not an error; it returns 0 with UnitNone.
    const int type = ident[2] >> 3;
    if (ident[0] == kUnitAnswers && type >= UnitGIW590 && type <= UnitQAH870)
        m_unitType = type;
    unitType = m_unitType;
    return 0;
}

int TSIOAccess::ReadRegisters(uint16_t reg, int count, uint8_t *buffer)
{
    QByteArray params;
    // The request counts in 16-bit words while the caller counts in bytes: the 16 identification
    // bytes from byte 0 go out as word 0, 8 words.
    params.append(char(m_moduleAddress)).append(char((reg + 1) / 2)).append(char((count + 1) / 2));
    return Request(kReadRegisters, params, buffer, count);
}

int TSIOAccess::WriteRegisters(uint16_t reg, int count, const uint8_t *data)
{
    if (count < 0 || count + 3 >= 32)
        return ErrBufferSize;
    // Words for the two register bytes plus the data, rounded up; the count shares a byte with the
    // address, so it must fit four bits. 28 data bytes give 31 / 2 = 15, the largest that fits; 29
    // would give 16. Four bytes to address 5 give 3 words and a first byte of 35h.
    const int words = (count + 3) / 2;
    QByteArray params;
    params.append(char((words << 4) | (m_moduleAddress & 0x0F))).append(char(reg & 0xFF)).append(char(reg >> 8));
    params.append(reinterpret_cast<const char *>(data), count);
    return Request(kWriteRegisters, params);
}

int TSIOAccess::ReadIoData(uint16_t reg, int count, uint8_t *buffer)
{
    const char address = char(0x10 | (m_moduleAddress & 0x0F));
    uint8_t discarded[2];
    QByteArray first;
    first.append(address).append('\0').append(char(1));
    // The word 0 read must succeed before the wanted one is sent; its two bytes are length-checked
    // like any reply, then dropped.
    if (const int r = Request(kReadIoData, first, discarded, 2))
        return r;
    QByteArray params;
    params.append(address).append(char((reg + 1) / 2)).append(char((count + 1) / 2));
    return Request(kReadIoData, params, buffer, count);
}

int TSIOAccess::ReadIoDataAsync(uint16_t reg, int count, ReadDone done)
{
    if (Transport) {
        QByteArray data(count, '\0');
        const int r = ReadIoData(reg, count, reinterpret_cast<uint8_t *>(data.data()));
        // A failed read is reported through `done` alone; the return value is 0 here because the
        // callback has already run.
        done(r, r == 0 ? data : QByteArray());
        return 0;
    }
    if (!m_port)
        return -1;
    const char address = char(0x10 | (m_moduleAddress & 0x0F));
    QByteArray first;
    first.append(address).append('\0').append(char(1));
    QByteArray params;
    params.append(address).append(char((reg + 1) / 2)).append(char((count + 1) / 2));
    // The second request is posted by the first one's answer; the port outlives both.
    constexpr int kRoom = 255;
    TMplComPort *port = m_port;
    const int station = m_station;
    // The callbacks capture the port, station and parameters by value and not `this`, so this
    // object may be destroyed while a read is pending. If this first post fails, its status is
    // returned and `done` stays uncalled.
    return port->ServiceRequestAsync(
        station, kReadIoData, first, kRoom, [port, station, params, count, done](int r, const QByteArray &reply) {
            if (r == 0 && reply.size() != 2)
                r = ScpStatus::ReplyInconsistent;
            if (r != 0)
                return done(r, {});
            const int posted = port->ServiceRequestAsync(station, kReadIoData, params, kRoom,
                                                         [count, done](int s, const QByteArray &data) {
                                                             if (s == 0 && data.size() != count)
                                                                 s = ScpStatus::ReplyInconsistent;
                                                             done(s, s == 0 ? data : QByteArray());
                                                         });
            // By now the caller has long had its 0, so a failed second post can be reported only
            // through `done`.
            if (posted != 0)
                done(posted, {});
        });
}

int TSIOAccess::WriteIoData(uint16_t reg, int count, const uint8_t *data)
{
    if (count < 0 || count + 3 >= 36)
        return ErrBufferSize;
    const char word = char((reg + 1) / 2);
    QByteArray params;
    params.append(char(m_moduleAddress)).append(word).append(char((count + 1) / 2));
    params.append(reinterpret_cast<const char *>(data), count);
    if (const int r = Request(kWriteIoData, params))
        return r;
    // The unit takes the data once its first word is written again.
    QByteArray again;
    again.append(char(m_moduleAddress)).append(word).append(char(1));
    // The repeated word is filled up with 0 when the data has fewer than two bytes. This write is
    // reached only if the full one succeeded, and its status becomes the result.
    again.append(char(count > 0 ? data[0] : 0)).append(char(count > 1 ? data[1] : 0));
    return Request(kWriteIoData, again);
}

const char *TSIOAccess::UnitTypeName(int unitType)
{
    static const char *const names[] = {"INVALID", "GIW590", "GIW360", "QAH870", "XOV880", "Last"};
    return unitType >= 0 && unitType < 6 ? names[unitType] : names[0];
}

// Uses the register-write sub-function but not WriteRegisters: the high nibble of the first byte
// stays 0 instead of carrying a word count, and the command code stands where the register's low
// byte would be.
int TSIOAccess::BlockCommand(int code, const QByteArray &params)
{
    QByteArray packet;
    packet.append(char(m_moduleAddress & 0x0F)).append(char(code)).append('\0').append(params);
    return Request(kWriteRegisters, packet);
}

int TSIOAccess::WaitNotBusy(QByteArray &status, int reads, int pauseMs)
{
    for (int read = 1;; ++read) {
        const int r = ReadStatusBlock(status);
        if (r != 0)
            return r;
        if (!busy(status))
            return 0;
        // Checked after the read and before the pause, so the last read is not followed by a
        // useless wait: 10 reads 50 ms apart pause 9 times, 450 ms in all. A failed status read
        // ends the loop at once, without a retry.
        if (read >= reads)
            return ErrTimeout;
        if (pauseMs > 0)
            Pause(pauseMs);
    }
}

// A count of 20 is fetched as 8, 8 and 4 bytes. Pieces already copied stay in the buffer when a
// later one fails.
int TSIOAccess::ReadBlock(int start, int count, uint8_t *buffer)
{
    int offset = start;
    for (int remaining = count; remaining > 0;) {
        const int n = std::min(remaining, int(ReadPiece));
        QByteArray params;
        // Only the low byte of the offset is sent: 12 bytes from 250 are asked for as 8 at 250,
        // then 4 at 2.
        params.append(char(offset & 0xFF)).append(char(n));
        QByteArray status;
        if (const int r = RunBlockCommand(kCmdReadPiece, params, status, BusyReads, kBusyPauseMs, 0))
            return r;
        // The data window starts at byte 2; without this check a short status would be read past
        // its end.
        if (status.size() < 2 + n)
            return ScpStatus::ReplyInconsistent;
        std::copy(status.constBegin() + 2, status.constBegin() + 2 + n, buffer);
        buffer += n;
        offset += n;
        remaining -= n;
    }
    return 0;
}

// A count of 30 goes out as 12, 12 and 6 bytes, each finished by the unit before the next is sent.
// A failure stops the loop, with the earlier pieces already accepted.
int TSIOAccess::WriteBlock(int start, int count, const uint8_t *data)
{
    int offset = start;
    for (int remaining = count; remaining > 0;) {
        const int n = std::min(remaining, int(WritePiece));
        QByteArray params;
        params.append(char(offset & 0xFF)).append(char(n)).append(reinterpret_cast<const char *>(data), n);
        QByteArray status;
        if (const int r = RunBlockCommand(kCmdWritePiece, params, status, BusyReadLimit, 0, 0))
            return r;
        data += n;
        offset += n;
        remaining -= n;
    }
    return 0;
}

int TSIOAccess::SaveConfig()
{
    QByteArray status;
    const int r = RunBlockCommand(kCmdStore, {}, status, BusyReadLimit, 0, kStorePauseMs);
    // The closing command is sent only after the store has finished with code 0, and nothing waits
    // for the unit to complete it.
    return r != 0 ? r : BlockCommand(kCmdStoreEnd);
}

// RunBlockCommand sends before it polls, so a block command has already gone out when this failure
// is returned.
int TSIOAccess::ReadStatusBlock(QByteArray &)
{
    return ErrNoStatusRead;
}
