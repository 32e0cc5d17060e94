#pragma once

#include "platform/Cp1252.h"
#include "support/ByteBuffer.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>

// Helpers for records kept in memory with their fixed-size byte fields (texts, reserved
// and padding bytes) as std::array<char, N>, so that a record read from a file writes
// back byte for byte.

// The Windows-1252 text of a field, up to its first zero byte.
template <std::size_t N>
QString fixedFieldText(const std::array<char, N> &field)
{
    return platform::Cp1252::decodeZ(field.data(), qsizetype(N));
}

// Stores the text cut to N - 1 bytes, zero-filled behind it.
template <std::size_t N>
void setFixedFieldText(std::array<char, N> &field, const QString &text)
{
    field.fill('\0');
    const QByteArray b = platform::Cp1252::encode(text);
    std::copy_n(b.constData(), std::min<qsizetype>(b.size(), qsizetype(N) - 1), field.data());
}

template <class In, std::size_t N>
void readFixedField(In &in, std::array<char, N> &field)
{
    in.read(field.data(), qsizetype(N));
}

// Runs `readFields` (a callable taking the reader as `auto &`) over the next `size`
// bytes of `in`: through a LeSpanReader when `in` holds all of them, else through `in`
// itself, which yields zeros past its end and leaves ok() false. Both give the same
// fields; `readFields` must read exactly `size` bytes.
template <class ReadFields>
void readRecordFields(LeReader &in, qsizetype size, ReadFields &&readFields)
{
    if (const uint8_t *p = in.claim(size)) {
        LeSpanReader span(p);
        readFields(span);
        Q_ASSERT(span.position() == p + size);
    } else {
        readFields(in);
    }
}

template <std::size_t N>
void writeFixedField(LeWriter &out, const std::array<char, N> &field)
{
    out.bytes(field.data(), qsizetype(N));
}

// Whole-record helpers for a record type R with a static Size and members
// read(LeReader &) and write(LeWriter &) const. Reading goes through a temporary on the
// heap (records can be large), so a failed read leaves `record` unchanged.
template <class R>
bool readRecordBytes(R &record, const QByteArray &bytes)
{
    if (bytes.size() != R::Size)
        return false;
    auto tmp = std::make_unique<R>();
    LeReader in(bytes);
    tmp->read(in);
    if (!in.ok())
        return false;
    record = *tmp;
    return true;
}

template <class R>
QByteArray writeRecordBytes(const R &record)
{
    QByteArray out;
    out.reserve(R::Size);
    LeWriter w(out);
    record.write(w);
    return out;
}
