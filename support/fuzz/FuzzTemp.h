#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

// Helpers of the fuzz targets: their input as bytes, and a private folder for the
// input files, created once per process.

inline QByteArray fuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

inline QString fuzzPath(const char *name)
{
    static QTemporaryDir dir;
    return dir.filePath(QString::fromLatin1(name));
}

inline QString writeFuzzFile(const char *name, const QByteArray &bytes)
{
    const QString path = fuzzPath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
    return path;
}

inline QString writeFuzzFile(const char *name, const uint8_t *data, size_t size)
{
    return writeFuzzFile(name, fuzzBytes(data, size));
}

// Inputs of at least `used` bytes whose first byte is even get `makeHeader()` in place
// of their first `used` bytes (the ones the header may be made from), so that the
// fuzzer gets past the header checks to the data behind; other inputs stay as they are.
template <class MakeHeader>
QByteArray fuzzInputWithHeader(const uint8_t *data, size_t size, size_t used, MakeHeader makeHeader)
{
    const QByteArray bytes = fuzzBytes(data, size);
    if (size == 0 || size < used || (data[0] & 1) != 0)
        return bytes;
    return makeHeader() + bytes.mid(qsizetype(used));
}
