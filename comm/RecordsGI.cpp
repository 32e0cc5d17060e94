/*
 * Converts first-generation controller records between device bytes and fields; an id of the wrong
 * size is refused before anything is copied.
 */
#include "comm/RecordsGI.h"

#include "support/ByteBuffer.h"

#include <algorithm>

int IdBlockGI::memorySize(int code)
{
    switch (code) {
    case 1: return 2048;
    case 2: return 8192;
    case 3: return 32768;
    default: return 0;
    }
}

QByteArray IdBlockGI::toBytes() const
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), Size);
}

bool IdBlockGI::fromBytes(const QByteArray &b)
{
    if (b.size() != Size)
        return false;
    std::copy(b.cbegin(), b.cend(), bytes.begin());
    return true;
}

StatusGI StatusGI::fromBlock(const QByteArray &block)
{
    LeReader in(block);
    StatusGI s;
    s.word0 = in.u16At(0);
    s.word2 = in.u16At(2);
    // Only byte 4 is read here, so toBytes() writes the high half as zero: block bytes 4 and 5 of
    // 12 34 (hex) come back as 12 00.
    s.word4 = in.u8At(4);
    s.byte6 = in.u8At(6);
    s.byte7 = in.u8At(7);
    s.word8 = in.u16At(8);
    s.word10 = in.u16At(10);
    s.word12 = in.u16At(12);
    return s;
}

QByteArray StatusGI::toBytes() const
{
    QByteArray out;
    LeWriter w(out);
    w.u16(word0).u16(word2).u16(word4).u8(byte6).u8(byte7).u16(word8).u16(word10).u16(word12);
    return out;
}
