/*
 * Opens data that sits behind a 105-byte header, from a file or from bytes in memory, and leaves
 * the device positioned for the data. Both ways share one header reader, which returns small
 * offsets that the open functions add to the caller's error base (17000 + 7 = 17007). The
 * LegacyFileHeader holds the unpacked fields and owns the device until CloseLegacyFile or the next
 * open.
 */
#include "support/LegacyFile.h"

#include "platform/FilePaths.h"
#include "support/ByteBuffer.h"

#include <QBuffer>
#include <QFile>

#include <unistd.h>

namespace {

// The sizes add up to the 95 text bytes; two 16-bit values follow, which puts the check at 99 and
// the type at 101.
constexpr int kTextSizes[5] = {36, 13, 7, 6, 33};
constexpr int kCheckOffset = 99;
constexpr int kTypeOffset = 101;

// Reads and checks the header at the start of an open device and unpacks it into
// `header` (also when its type or check is wrong); 0 or the code relative to the
// error base. `stored` gets the bytes read.
int readHeader(QIODevice &device, LegacyFileHeader &header, int16_t expectedType, QByteArray &stored)
{
    stored = device.read(LegacyFileHeader::Size);
    const int check = CheckLegacyHeader(stored, expectedType);
    // Too short to unpack, so `header` keeps its former fields.
    if (check == 16)
        return 16;
    LegacyFileHeader::unpack(stored, header);
    return check;
}

// Opens the device for reading and reads its header: 0, or the failure's offset from the
// caller's error base (9 when the device does not open).
int openAndReadHeader(QIODevice &device, LegacyFileHeader &header, int16_t expectedType, QByteArray &stored)
{
    if (!device.open(QIODevice::ReadOnly))
        return 9;
    return readHeader(device, header, expectedType, stored);
}

} // namespace

LegacyFileHeader::LegacyFileHeader()
{
    for (int i = 0; i < 5; ++i)
        text[i] = QByteArray(kTextSizes[i], '\0');
}

// Defined here because the header only forward-declares QIODevice, and deleting the device needs
// the full type.
LegacyFileHeader::~LegacyFileHeader() = default;

QFile *LegacyFileHeader::file() const
{
    // Null for a QBuffer as well as for no device.
    return qobject_cast<QFile *>(m_device.get());
}

bool LegacyFileHeader::unpack(const QByteArray &stored, LegacyFileHeader &out)
{
    LeReader r(stored);
    for (int i = 0; i < 5; ++i)
        out.text[i] = r.bytes(kTextSizes[i]);
    out.valueA = r.i16();
    out.valueB = r.i16();
    out.check = r.i16();
    out.fileType = r.i16();
    out.unused = r.i16();
    return r.ok();
}

// Longer texts are cut and shorter ones zero-filled: 3 bytes in the 13-byte field get 10 zeros.
// `check` is written as it stands, so after a text change it must be set anew from ComputeCheck,
// or the next open fails with 8.
QByteArray LegacyFileHeader::pack() const
{
    QByteArray out;
    LeWriter w(out);
    for (int i = 0; i < 5; ++i) {
        QByteArray field = text[i].left(kTextSizes[i]);
        field.append(kTextSizes[i] - field.size(), '\0');
        w.bytes(field);
    }
    w.i16(valueA).i16(valueB).i16(check).i16(fileType).i16(unused);
    return out;
}

int16_t LegacyFileHeader::ComputeCheck(const QByteArray &stored)
{
    uint16_t x = 0;
    const qsizetype n = std::min<qsizetype>(stored.size(), TextBytes);
    // Bytes 0x41 and 0x84 give 0x0041 ^ 0xFF84 = 0xFFC5, stored as -59. Text 2 and later count
    // only if no zero byte comes before them.
    for (qsizetype i = 0; i < n && stored[i] != '\0'; ++i)
        x ^= uint16_t(int16_t(int8_t(stored[i])));
    return int16_t(x);
}

int CheckLegacyHeader(const QByteArray &stored, int16_t expectedType)
{
    if (stored.size() < LegacyFileHeader::Size)
        return 16;
    LeReader r(stored);
    const int16_t type = r.i16At(kTypeOffset);
    // A type of 0 on either side matches anything. This test comes first, so a header with both
    // faults reports 7.
    if (type != 0 && expectedType != 0 && type != expectedType)
        return 7;
    if (LegacyFileHeader::ComputeCheck(stored) != r.i16At(kCheckOffset))
        return 8;
    return 0;
}

int CheckFileAccess(const QString &path, int16_t mode)
{
    // F_OK is 0, so the access bits can be added to it.
    int how = F_OK;
    if (mode & 4)
        how |= R_OK;
    if (mode & 2)
        how |= W_OK;
    return ::access(QFile::encodeName(path).constData(), how) == 0 ? 0 : -1;
}

int OpenLegacyFile(const QString &givenPath, LegacyFileHeader &header, int16_t expectedType, int16_t mode,
                   int errorBase)
{
    // The old device goes first: after a failed open the header holds none, though its fields may
    // already be those of the refused file.
    CloseLegacyFile(header);
    const QString path = platform::FilePaths::resolveNoCase(givenPath);
    if (CheckFileAccess(path, 4) != 0)
        return errorBase + 2;
    auto file = std::make_unique<QFile>(path);
    QByteArray stored;
    if (const int check = openAndReadHeader(*file, header, expectedType, stored))
        return errorBase + check;

    // The header is always read through a read-only open; the other modes then reopen the file.
    if (mode != LegacyOpenMode::Read) {
        file->close();
        bool ok = false;
        if (mode == LegacyOpenMode::Write) {
            ok = platform::FilePaths::openWriteOnlyKeep(*file);
        } else if (mode == LegacyOpenMode::ReadWrite) {
            // ReadWrite keeps the contents, whereas WriteOnly alone makes QFile empty the file.
            ok = file->open(QIODevice::ReadWrite);
        } else if (mode == LegacyOpenMode::Append) {
            ok = file->open(QIODevice::WriteOnly | QIODevice::Append);
        } else if (mode == LegacyOpenMode::Rewrite) {
            // Writes back the bytes as read, not the unpacked fields. The exists test keeps the
            // open from creating a new file.
            ok = QFile::exists(path) && file->open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                 file->write(stored) == LegacyFileHeader::Size;
        }
        // An unknown mode ends here too, as `ok` stays false.
        if (!ok)
            return errorBase + 10;
    }
    if (mode != LegacyOpenMode::Append && !file->seek(LegacyFileHeader::Size))
        return errorBase + 10;
    header.m_device = std::move(file);
    return 0;
}

int OpenLegacyBytes(const QByteArray &bytes, LegacyFileHeader &header, int16_t expectedType, int errorBase)
{
    CloseLegacyFile(header);
    auto buffer = std::make_unique<QBuffer>();
    // QBuffer takes data only while closed, so this precedes the open.
    buffer->setData(bytes);
    QByteArray stored;
    if (const int check = openAndReadHeader(*buffer, header, expectedType, stored))
        return errorBase + check;
    if (!buffer->seek(LegacyFileHeader::Size))
        return errorBase + 10;
    header.m_device = std::move(buffer);
    return 0;
}

// A file of 1105 bytes gives 1000. The 15203 is not shifted by an error base.
qint64 GetLegacyDataSize(const LegacyFileHeader &header)
{
    if (!header.device())
        return 15203;
    return header.device()->size() - LegacyFileHeader::Size;
}

// Destroying the device closes it, and pointers obtained from file() or device() become invalid.
// The unpacked fields stay.
void CloseLegacyFile(LegacyFileHeader &header)
{
    header.m_device.reset();
}
