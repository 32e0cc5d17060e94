#pragma once

#include "platform/Cp1252.h"
#include "support/ByteBuffer.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// The fixed part of an item as the project file stores it: `size` bytes, little-endian,
// read and written field by field at their offsets. Bytes that no field names (reserved
// words) are kept as read, so a loaded record saves back unchanged.
class ItemRecord
{
public:
    explicit ItemRecord(qsizetype size) : m_bytes(size, '\0') {}

    char *data() { return m_bytes.data(); }
    qsizetype size() const { return m_bytes.size(); }
    const QByteArray &bytes() const { return m_bytes; }
    void clear() { m_bytes.fill('\0'); }
    // Takes `copy` when it has exactly the record's size.
    bool assign(const QByteArray &copy)
    {
        if (copy.size() != m_bytes.size())
            return false;
        m_bytes = copy;
        return true;
    }

    int32_t i32(qsizetype at) const { return LeReader(m_bytes).i32At(at); }
    uint16_t u16(qsizetype at) const { return LeReader(m_bytes).u16At(at); }
    double f64(qsizetype at) const
    {
        LeReader r(m_bytes, at);
        return r.f64();
    }
    void setI32(qsizetype at, int32_t v) { LeWriter(m_bytes).setI32(at, v); }
    void setU16(qsizetype at, uint16_t v) { LeWriter(m_bytes).setU16(at, v); }
    void setF64(qsizetype at, double v) { LeWriter(m_bytes).setF64(at, v); }

    // A NUL-terminated Windows-1252 text in a field of `size` bytes.
    QString text(qsizetype at, qsizetype size) const
    {
        return platform::Cp1252::decodeZ(m_bytes.constData() + at, size);
    }
    // Stores the text cut to size - 1 bytes and zero-fills the rest of the field.
    void setText(qsizetype at, qsizetype size, const QString &value)
    {
        const QByteArray b = platform::Cp1252::encode(value).left(size - 1);
        for (qsizetype i = 0; i < size; ++i)
            m_bytes[at + i] = i < b.size() ? b[i] : '\0';
    }
    char byte(qsizetype at) const { return m_bytes.at(at); }
    void setByte(qsizetype at, char c) { m_bytes[at] = c; }

private:
    QByteArray m_bytes;
};

// An item class whose fixed part is one record of `RecordSize` bytes: GetData gives it,
// SetData takes a copy of exactly that size.
template <class Base, int RecordSize>
class RecordItem : public Base
{
public:
    static constexpr int Size = RecordSize;
    using Base::Base;

    typename Base::Span GetData() override { return {m_rec.data(), Size}; }
    int SetData(const QByteArray &copy) override { return m_rec.assign(copy) ? 0 : -1; }
    ItemRecord &Record() { return m_rec; }
    const ItemRecord &Record() const { return m_rec; }

protected:
    ItemRecord m_rec{Size};
};
