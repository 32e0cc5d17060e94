/*
 * Moves project records between memory and a file's byte stream, with integers in little-endian
 * order. Both directions report through status codes, where 0 is success.
 */
#include "ombrel/ProjectStream.h"

#include "support/ByteBuffer.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

int ProjectReader::read(char *dst, qsizetype n)
{
    if (n <= 0)
        return 0;
    const qsizetype left = remaining();
    if (left <= 0)
        return EndOfFile;
    // A failed read leaves the position alone: with 3 bytes left, a 4-byte read consumes nothing.
    if (left < n)
        return ShortRecord;
    std::memcpy(dst, m_data.constData() + m_pos, size_t(n));
    m_pos += n;
    return 0;
}

int ProjectReader::readI32(int32_t &value)
{
    char b[4];
    const int st = read(b, 4);
    if (st == 0)
        value = LeReader(b, 4).i32();
    return st;
}

ProjectWriter::ProjectWriter(QByteArray &out, Sink sink, qsizetype chunk)
    : m_out(out), m_sink(std::move(sink)), m_chunk(std::max<qsizetype>(chunk, 1))
{
    // The extra room lets a record overshoot the chunk without the buffer growing.
    m_out.reserve(m_chunk + 4096);
}

void ProjectWriter::writeI32(int32_t value)
{
    uchar b[4];
    qToLittleEndian<quint32>(uint32_t(value), b);
    write(reinterpret_cast<const char *>(b), 4);
}

void ProjectWriter::drain()
{
    // The first failure sticks; later bytes are discarded below, so the buffer stays small.
    if (m_status == 0 && !m_out.isEmpty())
        m_status = m_sink(m_out);
    m_out.resize(0); // keeps its room
}

int ProjectWriter::finish()
{
    if (m_sink)
        drain();
    return m_status;
}
