/*
 * Keeps the small state machines behind paged flash writes, setup-base writes and commands run
 * through a memory area. Each takes a request's raw data bytes and returns a reply or a verdict,
 * leaving the effect on memory to its caller.
 */
#include "tests/double/DeviceParts.h"

#include "support/ByteBuffer.h"

namespace testdouble {

ScpReply FlashPageBuffer::fill(const QByteArray &d)
{
    if (d == QByteArray(4, char(0xFF))) {
        m_buffer = QByteArray(Size, char(0xFF));
        ++m_clears;
        return {0, {}};
    }
    const int at = LeReader(d).u16At(0);
    if (d.size() < 3 || d.size() != 3 + uint8_t(d.at(2)) || at + uint8_t(d.at(2)) > Size)
        return {1, {}};
    m_buffer.replace(at, uint8_t(d.at(2)), d.mid(3));
    return {0, {}};
}

std::optional<QByteArray> setupWritten(const QByteArray &base, const QByteArray &write)
{
    if (write.isEmpty() || write.size() > base.size())
        return std::nullopt;
    QByteArray out = base;
    out.replace(0, write.size(), write);
    return out;
}

ScpReply FlashPageBuffer::program(const QByteArray &d, const Program &write)
{
    if (d.size() != 4)
        return {6, {}};
    // The buffer is not cleared afterwards, so the next page starts from the old bytes unless
    // fill() replaces them.
    write(LeReader(d).u32At(0), m_buffer.left(PageSize));
    ++m_pages;
    return {0, {}};
}

bool PendingCommand::written(const QByteArray &d)
{
    if (d.size() < 3)
        return false;
    const int at = LeReader(d).u16At(0);
    // For an area at 100, a write of 2 bytes from 98 misses it and one of 3 covers it.
    if (at > m_area || m_area >= at + uint8_t(d.at(2)))
        return false;
    m_pending = true;
    m_reads = 0;
    m_writtenAt = std::chrono::steady_clock::now();
    return true;
}

bool PendingCommand::due(const QByteArray &d)
{
    // The order matters: only a read starting exactly at the area while a command is pending
    // reaches the counter.
    if (d.size() != 3 || LeReader(d).u16At(0) != m_area || !m_pending || ++m_reads < m_polls
        || std::chrono::steady_clock::now() - m_writtenAt < m_delay)
        return false;
    m_pending = false;
    return true;
}

} // namespace testdouble
