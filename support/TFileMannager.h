#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <memory>

// Typed-file container: the 272-byte common header in front of every binary file of
// the programs, and the data behind it.
//
// Header layout (little-endian):
//   0   16  "\n\r" + product name + NUL      16  16  "\n\r" + version text + NUL
//   32  16  "\n\r" + release date + NUL      48  64  "\n\r" + program title + NUL
//   112 32  "\n\r" + maker name + NUL        144 33  "\n\r" + description (<= 31) + NUL
//   177  1  1Ah                              178  2  0
//   180  4  value 1 (0)                      184  4  value 2 (0)
//   188  4  file-type code (int32)           192 76  0
//   268  4  checksum: uint32 sum of the bytes 0..267
//
// Usage: one container per file operation.
//   TFileMannager fm(texts);
//   int st = fm.CreateFile(path, "Arquivo de Preferencias", true, 100);
//   if (st == 0) st = fm.Write(data);
//   st = fm.CloseIfFailed(st); if (st == 0) st = fm.Close();   // Close commits
//
//   TFileMannager fm(texts);
//   int st = fm.OpenFile(path, 106);               // positioned behind the header
//   QByteArray data; if (st == 0) st = fm.ReadAll(data);
//   fm.Close();
//
// Status codes are text ids: 15202..15218 (see `FileError`), shifted by the error base
// given at construction (Cravit's copy uses base 17000: 17002..17018).
//
// A created file is written through platform::SaveFile: the previous file stays
// untouched until Close() commits the new one; a failed write (or CloseIfFailed with a
// failure, or a destroyed container after a failed write) leaves the old file as it was.
// Names are matched without regard to case inside their folder when opening.

// The five texts of the header (the 144-byte template record: product name 16, version
// 16, release date 16, title 64, maker 32 bytes, each NUL-terminated, Windows-1252).
struct FileHeaderTexts {
    QString productName;
    QString version;
    QString releaseDate;
    QString title;
    QString maker;

    // The 144-byte record; each text cut to its field less one byte.
    QByteArray toRecord() const;
    static FileHeaderTexts fromRecord(const QByteArray &record);
    // "%d.%d.%02d%c" with the release letter: "2.9.03 " (Korvel, a blank), "1.4.02A" (Cravit).
    static QString versionText(int major, int minor, int build, QChar letter = QLatin1Char(' '));
};

namespace FileError {
// Codes relative to the error base (15200 in Korvel and Ombrel, 17000 in Cravit).
constexpr int NotFound = 2;          // 15202
constexpr int CreateFailed = 5;      // 15205
constexpr int WrongType = 7;         // 15207
constexpr int BadChecksum = 8;       // 15208
constexpr int OpenFailed = 9;        // 15209
constexpr int AccessDenied = 10;     // 15210
constexpr int BadDescription = 11;   // 15211
constexpr int NotOpen = 12;          // 15212
constexpr int BufferTooSmall = 13;   // 15213
constexpr int ReadFailed = 14;       // 15214
constexpr int WriteFailed = 15;      // 15215
constexpr int TooShort = 16;         // 15216
constexpr int EndOfFile = 17;        // 15217
constexpr int ShortRecord = 18;      // 15218
constexpr int DefaultBase = 15200;
constexpr int CravitBase = 17000;
} // namespace FileError

class TFileMannager
{
public:
    static constexpr int HeaderSize = 272;
    static constexpr int TemplateSize = 144;
    static constexpr int MaxDescription = 31;

    explicit TFileMannager(const FileHeaderTexts &texts = {}, int errorBase = FileError::DefaultBase);
    ~TFileMannager();
    TFileMannager(const TFileMannager &) = delete;
    TFileMannager &operator=(const TFileMannager &) = delete;

    // Creates (replaces) the file and writes the header; on 0 the file is open for
    // writing behind the header. `deleteFirst` is accepted for callers' sake: the old
    // file is replaced atomically when the new one is committed, never deleted first.
    int CreateFile(const QString &path, const QString &description, bool deleteFirst, int fileType,
                   int32_t value1 = 0, int32_t value2 = 0);
    // Opens and checks the header. `expectedType` 0 accepts any type; `openMode` 0 keeps
    // the file read-only, otherwise it is reopened by its access bits (mode & 3, the
    // sharing bits above them are not looked at): 0 read, 1 write, 2 read and write (the
    // file is updated in place, not truncated). On 0 the file is positioned behind the
    // header.
    int OpenFile(const QString &path, int expectedType = 0, uint16_t openMode = 0);
    // Opens the bytes of a whole file (header and data) for reading, as OpenFile does
    // a file: the readers parse files and memory through one path.
    int OpenBytes(const QByteArray &bytes, int expectedType = 0);

    int GetVersion(int &fileType) const;
    // The writer's version from the header's version text; 0, or -1 without a digit.
    int GetWriterVersion(int &major, int &minor, int &build) const;
    // File size less the header; -1 when the file is missing or shorter than a header.
    static qint64 GetDataSize(const QString &path);

    // Reads all data behind the header (from the current position).
    int ReadAll(char *buffer, qint64 capacity);
    int ReadAll(QByteArray &out);
    int Read(char *buffer, qint64 count);
    int Read(QByteArray &out, qint64 count);
    // The next `count` bytes of a file opened over bytes (OpenBytes), in place, moving
    // past them; null, the position kept, for a file on disk or when fewer remain (Read
    // then gives the bytes or the status).
    const char *ReadInPlace(qint64 count);
    int Write(const char *buffer, qint64 count);
    int Write(const QByteArray &data) { return Write(data.constData(), data.size()); }
    // origin 0: from the start of the data (the header is skipped), 1 current, 2 end.
    // Returns the new position from the start of the file, -1 without an open file.
    qint64 Seek(qint64 offset, int origin);
    // Closes the file; a created file is committed here. 0, or the write-failure code
    // when the new file could not be put in place (the old one is kept) or when the
    // last bytes of a file updated in place could not be written.
    int Close();
    // Returns `status`; when it is not 0, closes the file (a created file is discarded).
    int CloseIfFailed(int status);
    // Writes `data` and closes: the write's failure (a created file is discarded), else
    // what Close() returns.
    int WriteAndClose(const QByteArray &data);
    // The system's error number (errno) behind the last failed create, write or close of
    // a created file (ENOSPC on a full disk); 0 when none failed or none was told.
    int SystemError() const { return m_systemError; }
    // The system's error number behind the last failed create, write or close of a created
    // file by any manager of this thread, for a caller that did not hold the manager; 0
    // after ClearLastSystemError() until one fails.
    static int LastSystemError() { return t_lastSystemError; }
    static void ClearLastSystemError() { t_lastSystemError = 0; }

    bool IsOpen() const;
    // The header of the current file (created or opened), 272 bytes.
    const QByteArray &Header() const { return m_header; }
    const FileHeaderTexts &Texts() const { return m_texts; }
    int ErrorBase() const { return m_errorBase; }

    // The header bytes a create writes; empty when the description is too long.
    static QByteArray BuildHeader(const FileHeaderTexts &texts, const QString &description, int fileType,
                                  int32_t value1 = 0, int32_t value2 = 0);
    static uint32_t HeaderChecksum(const QByteArray &header);
    // Checks header bytes as an open does (length, checksum, type); 0 or a relative
    // FileError code (TooShort, BadChecksum, WrongType).
    static int CheckHeader(const QByteArray &header, int expectedType);
    // Parses a version text as GetWriterVersion does.
    static int ParseWriterVersion(const QByteArray &versionField, int &major, int &minor, int &build);

private:
    int code(int relative) const { return m_errorBase + relative; }
    void discard();
    // Bytes behind the header of the open file, -1 when it is shorter than a header.
    qint64 dataSize() const { return m_file && m_file->size() >= HeaderSize ? m_file->size() - HeaderSize : -1; }

    FileHeaderTexts m_texts;
    int m_errorBase;
    QByteArray m_header;
    QString m_path;
    std::unique_ptr<QIODevice> m_file; // a file, a save file or a buffer
    bool m_writeFailed = false;
    int m_systemError = 0;
    static inline thread_local int t_lastSystemError = 0;
};
