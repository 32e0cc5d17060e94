#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

// Group-file archive: files of a folder tree joined into one file, optionally with a
// password of at most 10 characters (kept as EncodeHexPassword digits).
//
// Layout (little-endian). Header, 102 bytes:
//   0 32  signature "Velm Rizadiruro - GroupFiles", NUL-padded
//   32 2  format version 1101          34 2  header size 102       36 2  entry count
//   38 32 creation time "yyyy/mm/dd hh:nn:ss", NUL-padded
//   70 32 24 hexadecimal password digits + NUL, or all zero
// Each entry, 296 bytes, followed directly by the file's data:
//   0 4 data size (0 for a folder)   4 4 zero
//   8 256 path relative to the base folder with "\\" separators, NUL-terminated; a
//         folder entry ends with "\\"
//   264 32 last-write time (folders: time of writing), same text format
//
// Names in the lists are relative paths in the stored form ("Proj\\A.PJW"; "/" is
// accepted too); folders on this system are native paths ("/" or "\\" at the end).
// Status codes 15470..15483 (`Status`). Archives are outside input: ReadArchive
// refuses absolute, drive and ".." paths, unterminated names, bad sizes and counts,
// and writes only inside the destination folder. Archives and extracted files are
// written through platform::SaveFile: a failure leaves no partial file behind.
class TGroupFiles
{
public:
    static constexpr int HeaderSize = 102;
    static constexpr int EntrySize = 296;
    static constexpr int Version = 1101;
    static constexpr int MaxPassword = 10;
    static const QByteArray Signature;

    // Status codes of the archives and of the compression built on them (TZLibInterface).
    enum Status {
        OpenInputFailed = 15470,
        SourceMissing = 15471,
        CreateOutputFailed = 15472,
        ReadFailed = 15473,
        WriteFailed = 15474,
        BadLevel = 15475,
        BadData = 15476,
        NoMemory = 15477,
        BadZlibVersion = 15478,
        PathTooLong = 15479,
        BadArchive = 15480,
        BadVersion = 15481,
        MakePathFailed = 15482,
        BadPassword = 15483,
    };

    // Receives the decoded password of an archive being read (nothing when the stored
    // digits do not decode); returns 0 to go on, else the status that ends the read.
    using PasswordHandler = std::function<int(const std::optional<QByteArray> &password)>;

    TGroupFiles() = default;
    virtual ~TGroupFiles() = default;

    // Writes the files of `names` (relative to `baseFolder`) into the archive; names of
    // files that do not exist stay in `names`, the others are removed. `renames` holds
    // pairs: old file name (compared without regard to case), new file name.
    virtual int WriteArchive(const QString &baseFolder, QStringList &names, const QStringList &renames,
                             const QString &archivePath, const QByteArray &password);
    // Extracts the archive into `destFolder`, stripping `stripLevels` leading folders of
    // each stored path; the extracted paths are appended to `out`.
    virtual int ReadArchive(const QString &archivePath, const QString &destFolder, int stripLevels,
                            QStringList &out);
    // The same over the bytes of a whole archive.
    int ReadArchiveBytes(const QByteArray &archiveBytes, const QString &destFolder, int stripLevels, QStringList &out);
    // Walks a whole archive in memory as ReadArchiveBytes into `destFolder` would, up to
    // the first entry that writes (creates a file or a folder): the status the read gives
    // before it (0 for an archive that writes nothing), or -1 when an entry writes. The
    // password is not looked at.
    static int CheckEntriesBeforeWrite(const QByteArray &archive, const QString &destFolder, int stripLevels);
    // Appends `folder` (relative to `baseFolder`, with a final "\\") and its files and
    // subfolders to `out`, `depth` levels deep (negative: the whole tree). 0, -1 for a
    // folder path of 258 characters or more, or the failure of a deeper level.
    virtual int ListFiles(const QString &baseFolder, const QString &folder, int depth, QStringList &out);

    void SetPasswordHandler(PasswordHandler handler) { m_passwordHandler = std::move(handler); }
    // Folders whose name begins with this prefix are left out of listings.
    void SetExcludedPrefix(const QString &prefix) { m_excludedPrefix = prefix; }

    // The stored time text and back.
    static QByteArray TimeText(const QDateTime &time);
    static QDateTime ParseTimeText(const QByteArray &text);
    // Checks a stored entry path (the bytes before its NUL): relative, no drive, no ".."
    // element.
    static bool IsSafeStoredPath(const QByteArray &path);
    // Checks the stored header (all its bytes, at least 36): signature, version, header
    // size of at least 102, entry count not negative; 0 or a status code.
    static int CheckHeader(const QByteArray &header, int16_t &count, QByteArray &password);

private:
    int readArchive(QIODevice &archive, const QString &destFolder, int stripLevels, QStringList &out);

    PasswordHandler m_passwordHandler;
    QString m_excludedPrefix;
};
