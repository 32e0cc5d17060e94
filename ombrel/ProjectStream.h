#pragma once

#include <QByteArray>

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

class ProjectWriter
{
public:
    explicit ProjectWriter(QByteArray &out) : m_out(out) {}
    void write(const char *data, qsizetype n) { m_out.append(data, n); }
    void writeI32(int32_t value);
    const QByteArray &bytes() const { return m_out; }

private:
    QByteArray &m_out;
};
