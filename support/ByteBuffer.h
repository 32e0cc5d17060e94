#pragma once

#include <QByteArray>
#include <QtEndian>
#include <QString>

#include <cstdint>
#include <cstring>

// Little-endian readers and writers over QByteArray for the byte-exact records and
// files of the programs. Records are serialised field by field through these, never
// by copying a compiler-laid-out struct.

// The signed and floating forms of a little-endian reader, from its unsigned reads
// (u8, u16, u32, u64); shared by the checked and the unchecked reader.
template <class Reader>
class LeSignedReads
{
public:
    int8_t i8() { return int8_t(self().u8()); }
    int16_t i16() { return int16_t(self().u16()); }
    int32_t i32() { return int32_t(self().u32()); }
    int64_t i64() { return int64_t(self().u64()); }
    float f32()
    {
        const uint32_t v = self().u32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    double f64()
    {
        const uint64_t v = self().u64();
        double d;
        std::memcpy(&d, &v, 8);
        return d;
    }

private:
    Reader &self() { return static_cast<Reader &>(*this); }
};

// Reads fields at explicit offsets or sequentially. A read past the end sets the
// error flag and yields zeros, so a parser checks ok() once after a group of reads.
class LeReader : public LeSignedReads<LeReader>
{
public:
    LeReader() = default;
    explicit LeReader(const QByteArray &data, qsizetype offset = 0)
        : m_data(reinterpret_cast<const uint8_t *>(data.constData())), m_size(data.size()), m_pos(offset) {}
    LeReader(const void *data, qsizetype size, qsizetype offset = 0)
        : m_data(static_cast<const uint8_t *>(data)), m_size(size), m_pos(offset) {}

    bool ok() const { return m_ok; }
    qsizetype pos() const { return m_pos; }
    qsizetype size() const { return m_size; }
    qsizetype remaining() const { return m_pos < m_size ? m_size - m_pos : 0; }
    bool atEnd() const { return m_pos >= m_size; }
    void seek(qsizetype pos) { m_pos = pos; }
    void skip(qsizetype n) { m_pos += n; }
    bool has(qsizetype n) const { return n >= 0 && m_pos >= 0 && m_pos <= m_size && m_size - m_pos >= n; }

    uint8_t u8() { return uint8_t(take(1)); }
    uint16_t u16() { return uint16_t(take(2)); }
    uint32_t u32() { return uint32_t(take(4)); }
    uint64_t u64() { return take(8); }
    // Big-endian forms, for the few fields that the devices send that way.
    uint16_t u16be() { const uint16_t v = u16(); return uint16_t((v >> 8) | (v << 8)); }
    uint32_t u32be()
    {
        const uint32_t v = u32();
        return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    }

    QByteArray bytes(qsizetype n)
    {
        if (!has(n)) {
            m_ok = false;
            m_pos += n > 0 ? n : 0;
            return QByteArray(n > 0 ? n : 0, '\0');
        }
        QByteArray out(reinterpret_cast<const char *>(m_data + m_pos), n);
        m_pos += n;
        return out;
    }
    void read(void *dst, qsizetype n)
    {
        if (!has(n)) {
            m_ok = false;
            std::memset(dst, 0, size_t(n > 0 ? n : 0));
        } else {
            std::memcpy(dst, m_data + m_pos, size_t(n));
        }
        m_pos += n > 0 ? n : 0;
    }
    // A fixed field of `n` bytes holding Windows-1252 text up to the first zero byte.
    QString cp1252Z(qsizetype n);
    // A fixed field of `n` bytes holding Windows-1252 text, all of it.
    QString cp1252(qsizetype n);

    // The next `n` bytes, moving past them; null (and the position kept) when fewer
    // remain. A record reads them through LeSpanReader, without a check per field.
    const uint8_t *claim(qsizetype n)
    {
        if (!has(n))
            return nullptr;
        const uint8_t *p = m_data + m_pos;
        m_pos += n;
        return p;
    }

    // Offset forms; they do not move the position.
    uint8_t u8At(qsizetype at) const { return uint8_t(peek(at, 1)); }
    uint16_t u16At(qsizetype at) const { return uint16_t(peek(at, 2)); }
    int16_t i16At(qsizetype at) const { return int16_t(peek(at, 2)); }
    uint32_t u32At(qsizetype at) const { return uint32_t(peek(at, 4)); }
    int32_t i32At(qsizetype at) const { return int32_t(peek(at, 4)); }

private:
    uint64_t take(int n)
    {
        if (!has(n)) {
            m_ok = false;
            m_pos += n;
            return 0;
        }
        const uint8_t *p = m_data + m_pos;
        m_pos += n;
        // Whole words at once: records of hundreds of kilobytes are read field by field.
        switch (n) {
        case 1: return p[0];
        case 2: return qFromLittleEndian<quint16>(p);
        case 4: return qFromLittleEndian<quint32>(p);
        case 8: return qFromLittleEndian<quint64>(p);
        default: break;
        }
        uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = (v << 8) | p[i];
        return v;
    }
    uint64_t peek(qsizetype at, int n) const
    {
        if (at < 0 || at > m_size || m_size - at < n)
            return 0;
        uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = (v << 8) | m_data[at + i];
        return v;
    }

    const uint8_t *m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

// Reads fields, in LeReader's forms, from bytes already known to hold all of them
// (LeReader::claim): no bounds check per field, for records of hundreds of kilobytes
// read field by field.
class LeSpanReader : public LeSignedReads<LeSpanReader>
{
public:
    explicit LeSpanReader(const uint8_t *data) : m_p(data) {}

    const uint8_t *position() const { return m_p; }
    void skip(qsizetype n) { m_p += n; }

    uint8_t u8() { return *m_p++; }
    uint16_t u16() { return take<quint16>(); }
    uint32_t u32() { return take<quint32>(); }
    uint64_t u64() { return take<quint64>(); }
    void read(void *dst, qsizetype n)
    {
        std::memcpy(dst, m_p, size_t(n));
        m_p += n;
    }

private:
    template <class T>
    T take()
    {
        const T v = qFromLittleEndian<T>(m_p);
        m_p += sizeof(T);
        return v;
    }

    const uint8_t *m_p;
};

// Appends fields to a QByteArray, or patches them at an offset. A patch past the end
// grows the buffer with zeros.
class LeWriter
{
public:
    explicit LeWriter(QByteArray &out) : m_out(out) {}

    qsizetype pos() const { return m_out.size(); }

    LeWriter &u8(uint8_t v) { m_out.append(char(v)); return *this; }
    LeWriter &i8(int8_t v) { return u8(uint8_t(v)); }
    LeWriter &u16(uint16_t v) { put(v, 2); return *this; }
    LeWriter &i16(int16_t v) { return u16(uint16_t(v)); }
    LeWriter &u32(uint32_t v) { put(v, 4); return *this; }
    LeWriter &i32(int32_t v) { return u32(uint32_t(v)); }
    LeWriter &u64(uint64_t v) { put(v, 8); return *this; }
    LeWriter &i64(int64_t v) { return u64(uint64_t(v)); }
    LeWriter &f32(float f) { uint32_t v; std::memcpy(&v, &f, 4); return u32(v); }
    LeWriter &f64(double d) { uint64_t v; std::memcpy(&v, &d, 8); return u64(v); }
    LeWriter &u16be(uint16_t v) { u8(uint8_t(v >> 8)); return u8(uint8_t(v)); }
    LeWriter &u32be(uint32_t v) { u16be(uint16_t(v >> 16)); return u16be(uint16_t(v)); }
    LeWriter &bytes(const QByteArray &b) { m_out.append(b); return *this; }
    LeWriter &bytes(const void *p, qsizetype n) { m_out.append(static_cast<const char *>(p), n); return *this; }
    LeWriter &zeros(qsizetype n) { m_out.append(n, '\0'); return *this; }
    LeWriter &fill(qsizetype n, char c) { m_out.append(n, c); return *this; }
    // A fixed field of `n` bytes: the Windows-1252 text cut to n - 1 bytes when
    // `terminate` (so a zero always follows) or to n bytes, padded with zeros.
    LeWriter &cp1252(const QString &text, qsizetype n, bool terminate = true);
    // Pads with zeros up to the absolute position `at`.
    LeWriter &padTo(qsizetype at) { if (m_out.size() < at) m_out.append(at - m_out.size(), '\0'); return *this; }

    void setU8(qsizetype at, uint8_t v) { patch(at, v, 1); }
    void setU16(qsizetype at, uint16_t v) { patch(at, v, 2); }
    void setI16(qsizetype at, int16_t v) { patch(at, uint16_t(v), 2); }
    void setU32(qsizetype at, uint32_t v) { patch(at, v, 4); }
    void setI32(qsizetype at, int32_t v) { patch(at, uint32_t(v), 4); }
    void setU64(qsizetype at, uint64_t v) { patch(at, v, 8); }
    void setF64(qsizetype at, double d) { uint64_t v; std::memcpy(&v, &d, 8); patch(at, v, 8); }

private:
    void put(uint64_t v, int n)
    {
        uchar b[8];
        qToLittleEndian<quint64>(v, b);
        m_out.append(reinterpret_cast<const char *>(b), n);
    }
    void patch(qsizetype at, uint64_t v, int n)
    {
        if (m_out.size() < at + n)
            m_out.append(at + n - m_out.size(), '\0');
        uchar b[8];
        qToLittleEndian<quint64>(v, b);
        std::memcpy(m_out.data() + at, b, size_t(n));
    }

    QByteArray &m_out;
};
