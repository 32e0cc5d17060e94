/*
 * Reads and writes data files that start with a fixed header of texts, numbers and a byte sum,
 * with the payload behind it. CreateFile, OpenFile and OpenBytes each close what was open, settle
 * the header and leave a save file, a plain file or a memory buffer in m_file, positioned at the
 * payload, so the calls that follow can treat them alike. A failed Write sets m_writeFailed, and
 * Close uses it to cancel a created file or commit it, so a created file is complete only once
 * Close has returned 0.
 */
#include "support/TFileMannager.h"

#include "platform/Cp1252.h"
#include "platform/FilePaths.h"
#include "platform/SaveFile.h"
#include "support/ByteBuffer.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

namespace {

struct TextField {
    int offset;
    int size;
};

// Header offsets of the five template texts and of the description.
constexpr TextField kFields[5] = {{0, 16}, {16, 16}, {32, 16}, {48, 64}, {112, 32}};
constexpr int kDescriptionOffset = 144;
constexpr int kCtrlZOffset = 177;
constexpr int kValue1Offset = 180;
constexpr int kValue2Offset = 184;
constexpr int kTypeOffset = 188;
constexpr int kChecksumOffset = 268;

// A ReadAll into a buffer of our own is bounded: no data file of the programs comes
// near this, and a larger one is refused instead of exhausting memory.
constexpr qint64 kMaxReadAll = qint64(512) * 1024 * 1024;

// Keeps one byte for the NUL; putText adds two lead bytes on top. In a 16-byte field a 13-byte
// text fits with its NUL, while a 15-byte one covers 18 bytes, and the next field's write leaves
// 14 of it.
QByteArray cutField(const QString &text, int size)
{
    QByteArray b = platform::Cp1252::encode(text);
    if (b.size() > size - 1)
        b.truncate(size - 1);
    return b;
}

// Writes "\n\r" + text + NUL at `offset`; a text too long for its field runs into the
// next one and is cut there by the next write, as the fields are written in order.
void putText(QByteArray &header, int offset, const QByteArray &text)
{
    QByteArray field("\n\r");
    field += text;
    field += '\0';
    for (qsizetype i = 0; i < field.size() && offset + i < TFileMannager::HeaderSize; ++i)
        header[offset + i] = field[i];
}

} // namespace

// The record's fields follow each other in kFields order.
QByteArray FileHeaderTexts::toRecord() const
{
    QByteArray r;
    r.reserve(TFileMannager::TemplateSize);
    LeWriter w(r);
    const QString *texts[5] = {&productName, &version, &releaseDate, &title, &maker};
    for (int i = 0; i < 5; ++i)
        w.cp1252(*texts[i], kFields[i].size);
    return r;
}

FileHeaderTexts FileHeaderTexts::fromRecord(const QByteArray &record)
{
    QByteArray r = record.left(TFileMannager::TemplateSize);
    r.append(TFileMannager::TemplateSize - r.size(), '\0');
    LeReader in(r);
    FileHeaderTexts t;
    QString *texts[5] = {&t.productName, &t.version, &t.releaseDate, &t.title, &t.maker};
    for (int i = 0; i < 5; ++i)
        *texts[i] = in.cp1252Z(kFields[i].size);
    return t;
}

// For example 2, 5, 7 and 'a' give "2.5.07a"; a build of 100 or more keeps all its digits.
QString FileHeaderTexts::versionText(int major, int minor, int build, QChar letter)
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(build, 2, 10, QLatin1Char('0')) + letter;
}

TFileMannager::TFileMannager(const FileHeaderTexts &texts, int errorBase)
    : m_texts(texts), m_errorBase(errorBase), m_header(HeaderSize, '\0')
{
}

TFileMannager::~TFileMannager()
{
    Close(); // a created file after a failed write is discarded, else committed
}

bool TFileMannager::IsOpen() const
{
    return m_file != nullptr;
}

// Returns an empty array when the encoded description is over MaxDescription, which CreateFile
// turns into BadDescription. The texts go in first and in offset order, since each may spill into
// the next field; the numbers follow, and the checksum comes last because it covers them.
QByteArray TFileMannager::BuildHeader(const FileHeaderTexts &texts, const QString &description, int fileType,
                                      int32_t value1, int32_t value2)
{
    const QByteArray desc = platform::Cp1252::encode(description);
    if (desc.size() > MaxDescription)
        return {};
    QByteArray h(HeaderSize, '\0');
    const QString *t[5] = {&texts.productName, &texts.version, &texts.releaseDate, &texts.title, &texts.maker};
    for (int i = 0; i < 5; ++i)
        putText(h, kFields[i].offset, cutField(*t[i], kFields[i].size));
    putText(h, kDescriptionOffset, desc);
    LeWriter w(h);
    // Ctrl-Z, the old DOS end-of-text mark: a text listing of the file stops here, before the
    // binary numbers.
    w.setU8(kCtrlZOffset, 0x1A);
    w.setI32(kValue1Offset, value1);
    w.setI32(kValue2Offset, value2);
    w.setI32(kTypeOffset, fileType);
    w.setU32(kChecksumOffset, HeaderChecksum(h));
    return h;
}

// Adds the bytes before offset 268, so the stored sum does not count itself. The uint8_t cast
// makes 0xFF add 255 even where char is signed; 268 such bytes give 68340, far from overflow.
uint32_t TFileMannager::HeaderChecksum(const QByteArray &header)
{
    uint32_t sum = 0;
    const qsizetype n = std::min<qsizetype>(header.size(), kChecksumOffset);
    for (qsizetype i = 0; i < n; ++i)
        sum += uint8_t(header[i]);
    return sum;
}

// A stored checksum of 0 is not compared, and a type of 0, in the file or in the request, matches
// whatever the other is. The length is checked first because the fields are read at fixed offsets.
int TFileMannager::CheckHeader(const QByteArray &header, int expectedType)
{
    if (header.size() < HeaderSize)
        return FileError::TooShort;
    LeReader r(header);
    const uint32_t stored = r.u32At(kChecksumOffset);
    if (stored != 0 && stored != HeaderChecksum(header))
        return FileError::BadChecksum;
    const int32_t type = r.i32At(kTypeOffset);
    if (type != 0 && expectedType != 0 && type != expectedType)
        return FileError::WrongType;
    return 0;
}

int TFileMannager::CreateFile(const QString &path, const QString &description, bool deleteFirst, int fileType,
                              int32_t value1, int32_t value2)
{
    Q_UNUSED(deleteFirst);
    Close();
    m_systemError = 0;
    const QByteArray header = BuildHeader(m_texts, description, fileType, value1, value2);
    if (header.isEmpty())
        return code(FileError::BadDescription);
    m_header = header;

    auto file = std::make_unique<platform::SaveFile>(platform::FilePaths::resolveNoCase(path));
    if (!file->open(QIODevice::WriteOnly)) {
        m_systemError = file->systemError();
        t_lastSystemError = m_systemError;
        return code(FileError::CreateFailed);
    }
    if (file->write(m_header) != HeaderSize) {
        m_systemError = file->systemError();
        t_lastSystemError = m_systemError;
        file->cancelWriting();
        return code(FileError::CreateFailed);
    }
    m_file = std::move(file);
    m_writeFailed = false;
    m_path = path;
    return 0;
}

int TFileMannager::OpenFile(const QString &path, int expectedType, uint16_t openMode)
{
    Close();
    const QString real = platform::FilePaths::resolveNoCase(path);
    if (!QFileInfo(real).isFile())
        return code(FileError::NotFound);
    m_path = real;

    auto file = std::make_unique<QFile>(real);
    if (!file->open(QIODevice::ReadOnly))
        return code(FileError::OpenFailed);
    // The header is checked through a read-only handle whatever mode was asked for, so a file of
    // the wrong type is not opened for writing.
    const QByteArray header = file->read(HeaderSize);
    const int check = CheckHeader(header, expectedType);
    if (check != 0)
        return code(check); // the file closes with `file`
    m_header = header;

    if (openMode != 0) {
        file->close();
        // The low two bits choose: 0 is read only, 1 write only, 2 and 3 read and write. Write
        // only needs its own helper, since QFile empties a file opened with WriteOnly alone.
        const int access = openMode & 3;
        if (access == 1) {
            if (!platform::FilePaths::openWriteOnlyKeep(*file))
                return code(FileError::AccessDenied);
        } else if (!file->open(access == 0 ? QIODevice::ReadOnly : QIODevice::ReadWrite)) {
            return code(FileError::AccessDenied);
        }
    }
    // A reopened file stands at 0 again, so the position is set to the payload for either path.
    if (!file->seek(HeaderSize))
        return code(FileError::OpenFailed);
    m_file = std::move(file);
    return 0;
}

int TFileMannager::OpenBytes(const QByteArray &bytes, int expectedType)
{
    Close();
    m_path.clear();
    const int check = CheckHeader(bytes.left(HeaderSize), expectedType);
    if (check != 0)
        return code(check);
    m_header = bytes.left(HeaderSize);
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    if (!buffer->open(QIODevice::ReadOnly) || !buffer->seek(HeaderSize))
        return code(FileError::OpenFailed);
    m_file = std::move(buffer);
    return 0;
}

int TFileMannager::GetVersion(int &fileType) const
{
    if (!m_file)
        return code(FileError::NotOpen);
    fileType = LeReader(m_header).i32At(kTypeOffset);
    return 0;
}

// Text before the first digit, such as the two lead bytes, is passed over. A field of "2.5.07a"
// gives 2, 5 and 7; "3" gives 3, 0 and 0; one without a digit gives -1.
int TFileMannager::ParseWriterVersion(const QByteArray &versionField, int &major, int &minor, int &build)
{
    major = minor = build = 0;
    const qsizetype end = versionField.indexOf('\0') < 0 ? versionField.size() : versionField.indexOf('\0');
    qsizetype i = 0;
    while (i < end && !(versionField[i] >= '0' && versionField[i] <= '9'))
        ++i;
    if (i >= end)
        return -1;
    int *numbers[3] = {&major, &minor, &build};
    for (int n = 0; n < 3 && i < end; ++n) {
        if (!(versionField[i] >= '0' && versionField[i] <= '9'))
            break;
        int v = 0;
        while (i < end && versionField[i] >= '0' && versionField[i] <= '9') {
            // The value stops growing once it has nine digits, so the largest is 999999999, which
            // fits an int; the rest of the run is passed over.
            if (v < 100000000)
                v = v * 10 + (versionField[i] - '0');
            ++i;
        }
        *numbers[n] = v;
        ++i; // the one character that ends the run
    }
    return 0;
}

int TFileMannager::GetWriterVersion(int &major, int &minor, int &build) const
{
    return ParseWriterVersion(m_header.mid(kFields[1].offset, kFields[1].size), major, minor, build);
}

// -1 stands for a missing file or one shorter than the header; 0 is a file with a header and no
// payload. The header's content is not checked.
qint64 TFileMannager::GetDataSize(const QString &path)
{
    const QFileInfo fi(platform::FilePaths::resolveNoCase(path));
    if (!fi.isFile() || fi.size() < HeaderSize)
        return -1;
    return fi.size() - HeaderSize;
}

int TFileMannager::ReadAll(char *buffer, qint64 capacity)
{
    if (!m_file)
        return code(FileError::NotOpen);
    const qint64 size = dataSize();
    if (size < 0)
        return code(FileError::NotOpen);
    if (capacity < size)
        return code(FileError::BufferTooSmall);
    if (size == 0)
        return 0;
    return m_file->read(buffer, size) == size ? 0 : code(FileError::ReadFailed);
}

int TFileMannager::ReadAll(QByteArray &out)
{
    if (!m_file)
        return code(FileError::NotOpen);
    const qint64 size = dataSize();
    if (size < 0)
        return code(FileError::NotOpen);
    if (size > kMaxReadAll)
        return code(FileError::BufferTooSmall);
    QByteArray data(size, '\0');
    const int st = ReadAll(data.data(), size);
    if (st == 0)
        out = data;
    return st;
}

// Tells a clean end from a broken one: with 10 bytes asked, none left gives EndOfFile and 4 left
// gives ShortRecord, with those 4 already in `buffer` and the position past them.
int TFileMannager::Read(char *buffer, qint64 count)
{
    if (!m_file)
        return code(FileError::NotOpen);
    if (count <= 0)
        return 0;
    const qint64 got = m_file->read(buffer, count);
    if (got == count)
        return 0;
    if (got < 0)
        return code(FileError::ReadFailed);
    if (got == 0)
        return code(FileError::EndOfFile);
    return code(FileError::ShortRecord);
}

int TFileMannager::Read(QByteArray &out, qint64 count)
{
    if (!m_file)
        return code(FileError::NotOpen);
    if (count < 0 || count > kMaxReadAll)
        return code(FileError::BufferTooSmall);
    QByteArray data(count, Qt::Uninitialized);   // kept only when filled whole
    const int st = Read(data.data(), count);
    if (st == 0)
        out = data;
    return st;
}

// Works only on a buffer from OpenBytes and gives null for a file, without moving. The pointer
// looks into the buffer's own bytes, so it must not be used after Close or another open.
const char *TFileMannager::ReadInPlace(qint64 count)
{
    auto *buffer = qobject_cast<QBuffer *>(m_file.get());
    if (!buffer || count < 0 || buffer->size() - buffer->pos() < count)
        return nullptr;
    const qint64 at = buffer->pos();
    if (!buffer->seek(at + count))
        return nullptr;
    return buffer->data().constData() + at;
}

int TFileMannager::Write(const char *buffer, qint64 count)
{
    if (!m_file)
        return code(FileError::NotOpen);
    if (count <= 0)
        return 0;
    if (m_file->write(buffer, count) == count)
        return 0;
    if (auto *save = qobject_cast<platform::SaveFile *>(m_file.get()))
        m_systemError = save->systemError();
    if (m_systemError != 0)
        t_lastSystemError = m_systemError;
    // Stays set through later successful writes, so Close cannot commit a created file with a gap
    // in it.
    m_writeFailed = true;
    return code(FileError::WriteFailed);
}

// Origin 0 counts from the payload, 1 from the current position and 2 from the end. The result
// counts from the start of the file, so Seek(0, 0) returns HeaderSize.
qint64 TFileMannager::Seek(qint64 offset, int origin)
{
    if (!m_file)
        return -1;
    qint64 target;
    switch (origin) {
    case 0: target = HeaderSize + offset; break;
    case 1: target = m_file->pos() + offset; break;
    case 2: target = m_file->size() + offset; break;
    default: return -1;
    }
    if (target < 0 || !m_file->seek(target))
        return -1;
    return m_file->pos();
}

void TFileMannager::discard()
{
    m_writeFailed = true; // Close cancels a created file instead of committing it
    Close();
}

// Cancels or commits a created file, flushes one opened for writing and just drops a buffer or a
// file being read. The file is let go even on failure, so the error is reported once and a second
// call returns 0.
int TFileMannager::Close()
{
    if (!m_file)
        return 0;
    int st = 0;
    if (auto *save = qobject_cast<platform::SaveFile *>(m_file.get())) {
        if (m_writeFailed) {
            save->cancelWriting();
            st = code(FileError::WriteFailed);
        } else if (!platform::FilePaths::commitSave(*save)) {
            m_systemError = save->systemError();
            t_lastSystemError = m_systemError;
            st = code(FileError::WriteFailed);
        }
    } else if (auto *file = qobject_cast<QFileDevice *>(m_file.get());
               file && (file->openMode() & QIODevice::WriteOnly) && !file->flush()) {
        st = code(FileError::WriteFailed); // a file updated in place could not take its last bytes
    }
    m_file.reset();
    m_writeFailed = false;
    return st;
}

// Returns the status it was given, so a call can be wrapped in it; on failure a created file is
// discarded rather than committed.
int TFileMannager::CloseIfFailed(int status)
{
    if (status != 0 && m_file)
        discard();
    return status;
}

// After a good write the result is that of Close, since a commit can still fail; after a bad one
// CloseIfFailed has already closed the file, and the write's status is returned.
int TFileMannager::WriteAndClose(const QByteArray &data)
{
    const int status = CloseIfFailed(Write(data));
    return status != 0 ? status : Close();
}
