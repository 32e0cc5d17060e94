#pragma once

#include <QByteArray>

#include <cstring>
#include <functional>

// The data of an open project file behind its header, read and written as the items'
// records follow each other. The reader works on the bytes read whole from the file, so
// every count and size is checked against what is left before it is used.
class ProjectReader
{
public:
    static constexpr int EndOfFile = 15217;     // nothing left to read
    static constexpr int ShortRecord = 15218;   // fewer bytes left than the record needs
    static constexpr int BadRecord = 15216;     // content that no writer produces

    explicit ProjectReader(const QByteArray &data) : m_data(data) {}

    // Copies `n` bytes; 0, 15217 when nothing is left, 15218 when fewer than n are.
    int read(char *dst, qsizetype n);
    int readI32(int32_t &value);
    qsizetype remaining() const { return m_data.size() - m_pos; }
    qsizetype pos() const { return m_pos; }

private:
    const QByteArray &m_data;
    qsizetype m_pos = 0;
};

// Gathers the records in `out`. With a sink, the gathered bytes go to the sink whenever
// `chunk` of them are there and at finish(), and `out` starts again: a save streams its
// records to the file through one small buffer that stays in use, rather than growing
// a buffer as large as the file (fresh memory costs more to fill than the file's write).
class ProjectWriter
{
public:
    using Sink = std::function<int(const QByteArray &bytes)>;

    explicit ProjectWriter(QByteArray &out) : m_out(out) {}
    ProjectWriter(QByteArray &out, Sink sink, qsizetype chunk);
    void write(const char *data, qsizetype n)
    {
        // Grown in place: a save writes two or three pieces an item, tens of thousands.
        if (n <= 0)
            return;
        const qsizetype at = m_out.size();
        m_out.resize(at + n);
        std::memcpy(m_out.data() + at, data, size_t(n));
        if (m_sink && m_out.size() >= m_chunk)
            drain();
    }
    void writeI32(int32_t value);
    // Hands the rest to the sink: 0, or the sink's first failure (after which nothing
    // more was handed to it).
    int finish();

private:
    void drain();

    QByteArray &m_out;
    Sink m_sink;
    qsizetype m_chunk = 0;
    int m_status = 0;
};
