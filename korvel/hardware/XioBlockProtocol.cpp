/*
 * Moves a module's configuration block in small pieces and has it stored, using only the functions
 * of a Channel. Each piece is one command followed by status reads until the module is no longer
 * busy, and the next piece waits for a result of 0. A failure ends the transfer at once, leaving
 * the earlier pieces copied or written.
 */
#include "korvel/hardware/XioBlockProtocol.h"

#include <algorithm>

namespace XioBlock {
namespace {

constexpr int kBusyPauseMs = 50, kStorePauseMs = 1000;
constexpr int kStatusInvalid = 255;

int moduleStatus(int status)
{
    return status == kStatusInvalid ? ErrBadReply : status;
}

bool busy(const QByteArray &status)
{
    return status.size() > 1 && (uint8_t(status.at(1)) & 0x80);
}

int result(const QByteArray &status)
{
    return status.isEmpty() ? 0 : uint8_t(status.at(0));
}

// A channel without a pause function simply runs without waiting; `send` and `readStatus` have no
// such check and must be set.
void pause(const Channel &c, int ms)
{
    if (ms > 0 && c.pause)
        c.pause(ms);
}

// Status reads until the busy bit clears: `pauseBefore` ahead of each read, `pauseAfter`
// after each; at most `reads`.
int waitNotBusy(const Channel &c, QByteArray &status, int reads, int pauseBefore, int pauseAfter)
{
    for (int read = 1;; ++read) {
        pause(c, pauseBefore);
        const int r = c.readStatus(status);
        pause(c, pauseAfter);
        if (r != 0)
            return r;
        // Checked before the busy bit, so callers can rely on a full block: a piece of 8 bytes
        // ends exactly at its tenth byte.
        if (status.size() < StatusSize)
            return ErrBadReply;
        if (!busy(status))
            return 0;
        if (read >= reads)
            return ErrTimeout;
    }
}

} // namespace

int ReadBlock(const Channel &c, int start, int capacity, uint8_t *buffer, int length)
{
    int offset = start;
    for (int remaining = length; remaining > 0;) {
        const int n = std::min(remaining, ReadPiece);
        capacity -= n;
        // Capacity is charged before each command, so the pieces that fit are still read: 60 bytes
        // into a capacity of 48 deliver six pieces, then return ErrNoBuffer.
        if (capacity < 0)
            return ErrNoBuffer;
        const uint8_t params[2] = {uint8_t(offset & 0xFF), uint8_t(n)};
        if (const int r = c.send(CmdReadPiece, params, 2))
            return r;
        QByteArray status;
        // The pause comes before each read, so the module gets 50 ms even ahead of the first; 11
        // reads allow it 550 ms in all.
        if (const int r = waitNotBusy(c, status, ReadPolls, kBusyPauseMs, 0))
            return r;
        if (result(status) != 0)
            return moduleStatus(result(status));
        std::copy(status.constBegin() + 2, status.constBegin() + 2 + n, buffer);
        buffer += n;
        offset += n;
        remaining -= n;
    }
    return 0;
}

int WriteBlock(const Channel &c, int start, const uint8_t *data, int length)
{
    int offset = start;
    for (int remaining = length; remaining > 0;) {
        const int n = std::min(remaining, WritePiece);
        uint8_t params[2 + WritePiece];
        params[0] = uint8_t(offset & 0xFF);
        params[1] = uint8_t(n);
        std::copy(data, data + n, params + 2);
        if (const int r = c.send(CmdWritePiece, params, n + 2))
            return r;
        QByteArray status;
        // Polls without a pause unless the channel sets one, so how long 200 reads last depends on
        // the bus.
        if (const int r = waitNotBusy(c, status, BusyReadLimit, 0, c.writePollPauseMs))
            return r;
        if (result(status) != 0)
            return moduleStatus(result(status));
        data += n;
        offset += n;
        remaining -= n;
    }
    return 0;
}

int SaveConfig(const Channel &c)
{
    if (const int r = c.send(CmdStore, nullptr, 0))
        return r;
    pause(c, kStorePauseMs);
    QByteArray status;
    if (const int r = waitNotBusy(c, status, BusyReadLimit, 0, 0))
        return r;
    if (result(status) != 0)
        return result(status);
    static const uint8_t kRestart[2] = {0xA5, 0x5A};
    // Sent only once the store is finished with result 0; a module still busy or reporting an
    // error is not restarted. Nothing waits for the module to come back.
    return c.send(CmdRestart, kRestart, 2);
}

} // namespace XioBlock
