#include "ombrel/ProjectStream.h"

#include "support/ByteBuffer.h"

#include <cstring>

int ProjectReader::read(char *dst, qsizetype n)
{
    if (n <= 0)
        return 0;
    const qsizetype left = remaining();
    if (left <= 0)
        return EndOfFile;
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

void ProjectWriter::writeI32(int32_t value)
{
    LeWriter(m_out).i32(value);
}
