/*
 * Turns Windows-1252 bytes into lines and text into on-disk bytes, and puts finished files in
 * place through a save file. Reading loads the whole file before splitting it. Writing goes
 * through open, any number of writes, then commit or discard, which both close the writer. A
 * failed write sets a flag that lasts until the next open and makes commit cancel the save instead
 * of replacing the old file.
 */
#include "korvel/ladder/LadderTextFile.h"

#include "platform/Cp1252.h"
#include "platform/FilePaths.h"
#include "platform/SaveFile.h"

#include <QFile>

#include <cstring>

namespace LadderTextFile {

bool readLines(const QString &path, QStringList &lines)
{
    lines.clear();
    QFile file(platform::FilePaths::resolveNoCase(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    // A read error can leave partial data in the buffer; the caller then gets false and an empty
    // list, not half a file.
    if (file.error() != QFileDevice::NoError)
        return false;
    lines = splitLines(data);
    return true;
}

QStringList splitLines(const QByteArray &data)
{
    QStringList lines;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        // The next start is fixed before the end is adjusted. A last line without LF is still
        // added, while a final LF adds no empty line after it.
        const qsizetype next = end < 0 ? data.size() : end + 1;
        if (end < 0)
            end = data.size();
        qsizetype stop = end;
        // Only CRs directly before the line end are dropped: "A\r\r\n" gives "A", but the CR in
        // "A\rB\n" stays in the line.
        while (stop > start && data.at(stop - 1) == '\r')
            --stop;
        lines.append(platform::Cp1252::decode(data.constData() + start, stop - start));
        start = next;
    }
    return lines;
}

QByteArray toDiskForm(const QString &text)
{
    const QByteArray bytes = platform::Cp1252::encode(text);
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 16);
    appendDiskForm(out, bytes.constData(), bytes.size());
    return out;
}

void appendDiskForm(QByteArray &out, const char *data, qsizetype size)
{
    const char *p = data;
    const char *end = data + size;
    while (p < end) {
        const auto *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!nl)
            break;
        out.append(p, nl - p);
        out.append("\r\n", 2);
        p = nl + 1;
    }
    out.append(p, end - p);
}

} // namespace LadderTextFile

LadderTextWriter::LadderTextWriter() = default;

LadderTextWriter::~LadderTextWriter() = default;

bool LadderTextWriter::open(const QString &path)
{
    m_failed = false;
    m_file = std::make_unique<platform::SaveFile>(platform::FilePaths::resolveNoCase(path));
    if (path.isEmpty() || !m_file->open(QIODevice::WriteOnly)) {
        m_file.reset();
        return false;
    }
    return true;
}

bool LadderTextWriter::isOpen() const
{
    return m_file != nullptr;
}

void LadderTextWriter::write(const QString &text)
{
    writeBytes(LadderTextFile::toDiskForm(text));
}

void LadderTextWriter::writeBytes(const QByteArray &bytes)
{
    // A short write counts as failed. With no open file the bytes are dropped and the flag stays
    // as it was.
    if (m_file && m_file->write(bytes) != bytes.size())
        m_failed = true;
}

bool LadderTextWriter::commit()
{
    if (!m_file)
        return false;
    bool ok = !m_failed;
    if (ok)
        ok = platform::FilePaths::commitSave(*m_file);
    else
        m_file->cancelWriting();
    m_file.reset();
    return ok;
}

void LadderTextWriter::discard()
{
    if (m_file)
        m_file->cancelWriting();
    m_file.reset();
}
