#pragma once

#include "tests/double/ScpDoubleEngine.h"

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

// Parts the device doubles (a controller, an operator panel) share.

namespace testdouble {

// The flash page buffer of a device that takes its program or firmware a page at a time:
// SCP 156 fills it ({FF FF FF FF} clears it, else {offset, n, n bytes} lands anywhere in
// it) and SCP 154 {address} programs its first PageSize bytes at the address. Not locked:
// the owning device's lock covers it.
class FlashPageBuffer
{
public:
    static constexpr int Size = 1024;
    static constexpr int PageSize = 256;

    // Where a programmed page goes in the device's memories.
    using Program = std::function<void(uint32_t address, const QByteArray &page)>;

    // SCP 156: status 0, or 1 for a piece that is malformed or does not fit.
    ScpReply fill(const QByteArray &d);
    // SCP 154: status 0 once `write` has the page, or 6 for a malformed request.
    ScpReply program(const QByteArray &d, const Program &write);

    int clears() const { return m_clears; }
    int pagesProgrammed() const { return m_pages; }

private:
    QByteArray m_buffer = QByteArray(Size, char(0xFF));
    int m_clears = 0;
    int m_pages = 0;
};

// The command area of a device's memory image: a write over it (SCP 131) leaves a command
// pending, which a later read of the area (SCP 130) runs once the area has been read
// `polls` times and `delay` has passed since the write. Not locked, as above.
class PendingCommand
{
public:
    explicit PendingCommand(uint16_t area) : m_area(area) {}

    void setPolls(int reads) { m_polls = reads; }
    void setDelay(std::chrono::milliseconds delay) { m_delay = delay; }
    // A write request's bytes {address, n, ...}: true when they cover the command area.
    bool written(const QByteArray &d);
    // A read request {address, n}: true when the pending command is due now (it is then
    // no longer pending).
    bool due(const QByteArray &d);

private:
    uint16_t m_area;
    int m_polls = 1;
    std::chrono::milliseconds m_delay {0};
    bool m_pending = false;
    int m_reads = 0;
    std::chrono::steady_clock::time_point m_writtenAt;
};

// A setup-base write (SCP 157) over the base `base` holds as a controller takes it: its
// bytes (as many as the base's length byte said, at least one) replace the start of the
// base, which keeps its size. nullopt for an empty write or one longer than the base:
// the device answers it with a status and keeps its base.
std::optional<QByteArray> setupWritten(const QByteArray &base, const QByteArray &write);

} // namespace testdouble
