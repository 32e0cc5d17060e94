/*
 * Packs files and folder entries into one archive and unpacks such archives from disk or from
 * memory. Writing emits a header, then a fixed-size record and the data for each entry, and
 * finally rewrites the header with the real count. Both readers end in one private routine that
 * checks the header, asks the password handler, then checks and extracts entry by entry, so
 * entries before a bad one are already on disk when it fails. The dry-run check uses the same path
 * helpers as the extraction, which keeps their verdicts on a path in step.
 */
#include "support/TGroupFiles.h"

#include "platform/Cp1252.h"
#include "platform/FilePaths.h"
#include "platform/SaveFile.h"
#include "support/ByteBuffer.h"
#include "support/PasswordText.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kSignatureSize = 32;
constexpr int kFixedPart = 36; // signature, version, header size
constexpr int kCountOffset = 36;
// Follows the count (2 bytes at 36) and the creation time (32 bytes at 38): 38 + 32 = 70.
constexpr int kPasswordOffset = 70;
constexpr int kFieldSize = 32;
constexpr int kPathOffset = 8;
constexpr int kPathSize = 256;
constexpr int kEntryTimeOffset = 264;
constexpr int kMaxName = 256;
constexpr int kMaxListedFolder = 258;
// The largest file an entry can hold (its size is a signed 32-bit value).
constexpr qint64 kMaxEntryData = 0x7FFFFFFF;

// The text has 19 characters and carries no time zone, so it is written and read back as local
// time.
const QString kTimeFormat = QStringLiteral("yyyy/MM/dd hh:mm:ss");

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// `folder` + `name` as a native path.
QString joinPath(const QString &folder, const QString &name)
{
    QString f = platform::FilePaths::fromStored(folder);
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f + platform::FilePaths::fromStored(name);
}

// Cuts to `size` - 1 bytes so that at least one NUL ends the field: 300 bytes in a 256-byte field
// keep 255, and the 28-byte signature in 32 gets 4 NULs.
QByteArray fixedField(const QByteArray &text, int size)
{
    QByteArray f = text.left(size - 1);
    f.append(size - f.size(), '\0');
    return f;
}

// Gives 4 + 4 + 256 + 32 = 296 bytes, the EntrySize callers compare the write with. The cast of
// `size` relies on the caller having refused anything above kMaxEntryData.
QByteArray entryRecord(qint64 size, const QByteArray &storedName, const QByteArray &time)
{
    QByteArray e;
    LeWriter w(e);
    w.i32(int32_t(size)).i32(0).bytes(fixedField(storedName, kPathSize)).bytes(fixedField(time, kFieldSize));
    return e;
}

// Gives 32 + 2 + 2 + 2 + 32 + 32 = 102 bytes whatever the values, so a second header can overwrite
// the first without touching the entries behind it.
QByteArray headerRecord(int16_t count, const QByteArray &time, const QString &passwordHex)
{
    QByteArray h;
    LeWriter w(h);
    w.bytes(fixedField(TGroupFiles::Signature, kSignatureSize))
        .i16(TGroupFiles::Version)
        .i16(TGroupFiles::HeaderSize)
        .i16(count)
        .bytes(fixedField(time, kFieldSize))
        .bytes(fixedField(passwordHex.toLatin1(), kFieldSize));
    return h;
}

// Is `path` (absolute, cleaned) inside `root` (absolute, cleaned)?
bool isInside(const QString &root, const QString &path)
{
    // The final separator keeps a sibling with the same beginning out: "/data/out2" is not inside
    // "/data/out".
    const QString r = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(r) || path == root;
}

// An entry's stored path as the reader takes it: decoded, with "\\" separators and
// `stripLevels` leading folders removed (empty: the entry is skipped).
QString entryPath(const QByteArray &storedPath, int stripLevels)
{
    QString path = platform::Cp1252::decode(storedPath);
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // "Proj\Sub\A.PJW" becomes "Sub\A.PJW" for one level and "A.PJW" for two or more, since a bare
    // file name is never stripped. The folder entry "Proj\" becomes empty at one level.
    for (int level = 0; level < stripLevels; ++level) {
        const qsizetype sep = path.indexOf(QLatin1Char('\\'));
        if (sep < 0)
            break;
        path.remove(0, sep + 1);
    }
    return path;
}

// Where an entry's path (not empty) lands under `root` (absolute, cleaned); empty when
// that is outside the root or the root itself.
QString entryTarget(const QString &root, const QString &path)
{
    // Cleaning resolves "." elements and doubled separators first, so an entry such as ".\" comes
    // out as the root itself and is refused.
    const QString target = QDir::cleanPath(root + QLatin1Char('/') + platform::FilePaths::fromStored(path));
    return !isInside(root, target) || target == root ? QString() : target;
}

} // namespace

const QByteArray TGroupFiles::Signature("Velm Rizadiruro - GroupFiles");

QByteArray TGroupFiles::TimeText(const QDateTime &time)
{
    return time.toString(kTimeFormat).toLatin1();
}

QDateTime TGroupFiles::ParseTimeText(const QByteArray &text)
{
    return QDateTime::fromString(QString::fromLatin1(text), kTimeFormat);
}

bool TGroupFiles::IsSafeStoredPath(const QByteArray &path)
{
    // An empty path stands for the base folder itself; the readers pass over such an entry.
    if (path.isEmpty())
        return true;
    if (path.startsWith('\\') || path.startsWith('/') || path.contains(':'))
        return false;
    QByteArray p = path;
    p.replace('/', '\\');
    // Whole elements are compared, so "a..b" passes while "a\..\b" does not.
    for (const QByteArray &element : p.split('\\'))
        if (element == "..")
            return false;
    return true;
}

// `count` and `password` are meaningful only when 0 is returned. ReadFailed means too few bytes
// were given, which readArchive uses to tell a header still incomplete from a bad one.
int TGroupFiles::CheckHeader(const QByteArray &header, int16_t &count, QByteArray &password)
{
    if (header.size() < kFixedPart)
        return ReadFailed;
    const QByteArray sig = header.left(kSignatureSize);
    const qsizetype nul = sig.indexOf('\0');
    if (nul < 0 || sig.left(nul) != Signature)
        return BadArchive;
    LeReader r(header);
    // Only higher format numbers are refused: 1102 fails, 1101 and below pass.
    if (r.i16At(32) > Version)
        return BadVersion;
    const int16_t headerSize = r.i16At(34);
    // A larger header is accepted; the entries then start at the stored size, and the bytes
    // between 102 and there are ignored.
    if (headerSize < HeaderSize)
        return BadArchive;
    if (header.size() < headerSize)
        return ReadFailed;
    count = r.i16At(kCountOffset);
    if (count < 0)
        return BadArchive;
    const QByteArray pw = header.mid(kPasswordOffset, kFieldSize);
    password = pw.left(pw.indexOf('\0') < 0 ? pw.size() : pw.indexOf('\0'));
    return 0;
}

int TGroupFiles::WriteArchive(const QString &baseFolder, QStringList &names, const QStringList &renames,
                              const QString &archivePath, const QByteArray &password)
{
    if (password.size() > MaxPassword)
        return BadPassword;
    const QString passwordHex = password.isEmpty() ? QString() : EncodeHexPassword(password);

    platform::SaveFile archive(archivePath);
    if (!archive.open(QIODevice::WriteOnly))
        return CreateOutputFailed;
    const QByteArray created = TimeText(QDateTime::currentDateTime());
    // The count is not known until missing files have been skipped, so 0 holds its place until the
    // end.
    if (archive.write(headerRecord(0, created, passwordHex)) != HeaderSize) {
        archive.cancelWriting();
        return WriteFailed;
    }

    int count = 0;
    int status = 0;
    // No increment here: a written name is removed, which moves the next one to index i, and only
    // a skipped name advances it. With A, a missing X and B, the list ends as X alone and the
    // count is 2.
    for (qsizetype i = 0; i < names.size() && status == 0;) {
        QString name = names[i];
        if (name.size() >= kMaxName) {
            status = PathTooLong;
            break;
        }
        const QString fullPath = joinPath(baseFolder, name);
        QString stored = platform::FilePaths::toStored(name);
        // Only the last path element is compared and the first matching pair wins; an odd last
        // item is ignored. `fullPath` keeps the old name, so the source is still found under it.
        for (qsizetype k = 0; k + 1 < renames.size(); k += 2) {
            const qsizetype cut = stored.lastIndexOf(QLatin1Char('\\')) + 1;
            if (stored.mid(cut).compare(renames[k], Qt::CaseInsensitive) == 0) {
                stored = stored.left(cut) + renames[k + 1];
                break;
            }
        }
        const QByteArray storedBytes = platform::Cp1252::encode(stored);
        // Measured after renaming and encoding, because either can change the length; at most 255
        // bytes pass, so fixedField never cuts a path.
        if (storedBytes.size() >= kPathSize) {
            status = PathTooLong;
            break;
        }

        // An empty name is judged by the ending of the base folder; the emptiness tests come first
        // because back() needs a character.
        const bool isFolder = name.isEmpty() ? (baseFolder.isEmpty() || isSeparator(baseFolder.back()))
                                             : isSeparator(name.back());
        if (isFolder) {
            if (archive.write(entryRecord(0, storedBytes, TimeText(QDateTime::currentDateTime()))) != EntrySize) {
                status = WriteFailed;
                break;
            }
            names.removeAt(i);
            ++count;
            continue;
        }

        const QFileInfo info(fullPath);
        if (!info.isFile()) {
            ++i; // skipped: the name stays in the list
            continue;
        }
        QFile source(fullPath);
        if (!source.open(QIODevice::ReadOnly)) {
            status = OpenInputFailed;
            break;
        }
        const qint64 size = source.size();
        if (size > kMaxEntryData) {
            status = ReadFailed;
            break;
        }
        const QByteArray data = source.read(size);
        // The record states `size` before the data, so a file that shrank since its size was taken
        // must fail here, or the following entries would be misplaced.
        if (data.size() != size) {
            status = ReadFailed;
            break;
        }
        if (archive.write(entryRecord(size, storedBytes, TimeText(info.lastModified()))) != EntrySize ||
            archive.write(data) != size) {
            status = WriteFailed;
            break;
        }
        names.removeAt(i);
        ++count;
    }

    // The header holds a signed 16-bit count: 32767 fits, while 32768 would be stored as negative
    // and refused by CheckHeader.
    if (status == 0 && count > 0x7FFF)
        status = BadArchive;
    if (status == 0) {
        if (!archive.seek(0) || archive.write(headerRecord(int16_t(count), created, passwordHex)) != HeaderSize)
            status = WriteFailed;
    }
    if (status != 0) {
        archive.cancelWriting();
        return status;
    }
    return platform::FilePaths::commitSave(archive) ? 0 : WriteFailed;
}

int TGroupFiles::ReadArchive(const QString &archivePath, const QString &destFolder, int stripLevels, QStringList &out)
{
    QFile archive(archivePath);
    if (!archive.open(QIODevice::ReadOnly))
        return OpenInputFailed;
    return readArchive(archive, destFolder, stripLevels, out);
}

int TGroupFiles::ReadArchiveBytes(const QByteArray &archiveBytes, const QString &destFolder, int stripLevels,
                                  QStringList &out)
{
    QBuffer archive;
    archive.setData(archiveBytes);
    archive.open(QIODevice::ReadOnly);
    return readArchive(archive, destFolder, stripLevels, out);
}

int TGroupFiles::readArchive(QIODevice &archive, const QString &destFolder, int stripLevels, QStringList &out)
{

    QByteArray header = archive.read(kFixedPart);
    if (header.size() < kFixedPart)
        return ReadFailed;
    int16_t count = 0;
    QByteArray passwordText;
    // Signature, version and header size are judged on the fixed part, before the rest
    // of the header is read (on 36 bytes the check can only end at the missing rest).
    int st = CheckHeader(header, count, passwordText);
    if (st != ReadFailed)
        return st;
    // At least 102 here, since a smaller size has already ended as BadArchive, so the read below
    // asks for 66 bytes or more.
    const int16_t headerSize = LeReader(header).i16At(34);
    header += archive.read(headerSize - kFixedPart);
    if (header.size() < headerSize)
        return ReadFailed;
    st = CheckHeader(header, count, passwordText);
    if (st != 0)
        return st;

    // Runs before any folder is made, so a refusal by the handler leaves the disk untouched.
    if (m_passwordHandler && !passwordText.isEmpty()) {
        st = m_passwordHandler(DecodeHexPassword(QString::fromLatin1(passwordText)));
        if (st != 0)
            return st;
    }

    QDir dest(destFolder.isEmpty() ? QStringLiteral(".") : platform::FilePaths::fromStored(destFolder));
    if (!dest.exists() && !dest.mkpath(QStringLiteral(".")))
        return MakePathFailed;
    const QString root = QDir::cleanPath(dest.absolutePath());
    // Taken after mkpath because a missing folder has no canonical path. The destination may
    // itself be reached through a link, so real folders are compared with this and not with
    // `root`.
    const QString realRoot = QFileInfo(root).canonicalFilePath();

    for (int n = 0; n < count; ++n) {
        const QByteArray entry = archive.read(EntrySize);
        if (entry.size() < EntrySize)
            return ReadFailed;
        LeReader r(entry);
        const int32_t size = r.i32At(0);
        const QByteArray pathField = entry.mid(kPathOffset, kPathSize);
        const qsizetype nul = pathField.indexOf('\0');
        if (size < 0 || nul < 0)
            return BadArchive;
        // Checked before reading, so a huge size in a short archive is refused without a buffer
        // being allocated for it.
        if (size > archive.size() - archive.pos())
            return ReadFailed;
        const QByteArray storedPath = pathField.left(nul);
        if (!IsSafeStoredPath(storedPath))
            return BadArchive;

        const QString path = entryPath(storedPath, stripLevels);
        const bool isFolder = path.endsWith(QLatin1Char('\\'));
        if (path.isEmpty()) {
            // The data of a skipped entry must be passed over, or the next record would be read
            // from the middle of it.
            if (!archive.seek(archive.pos() + size))
                return ReadFailed;
            continue;
        }

        const QString target = entryTarget(root, path);
        if (target.isEmpty())
            return BadArchive;
        // Added before anything is written, so after a failure the last path in `out` may not
        // exist.
        out.append(target + (isFolder ? QStringLiteral("/") : QString()));

        // The parent folders of a file are created too, so an archive needs no folder entries.
        const QString folder = isFolder ? target : QFileInfo(target).path();
        if (!QDir().mkpath(folder))
            return MakePathFailed;
        // An existing link inside the destination must not lead the write outside it.
        const QString realFolder = QFileInfo(folder).canonicalFilePath();
        if (realFolder.isEmpty() || !isInside(realRoot, realFolder))
            return BadArchive;
        if (isFolder) {
            if (!archive.seek(archive.pos() + size))
                return ReadFailed;
            continue;
        }

        const QByteArray data = archive.read(size);
        if (data.size() != size)
            return ReadFailed;
        // The folder check does not cover a link in the last path element; it is removed so that
        // the data cannot follow it elsewhere.
        if (QFileInfo(target).isSymLink() && !QFile::remove(target))
            return CreateOutputFailed;
        {
            platform::SaveFile file(target);
            if (!file.open(QIODevice::WriteOnly))
                return CreateOutputFailed;
            if (file.write(data) != size) {
                file.cancelWriting();
                return WriteFailed;
            }
            if (!platform::FilePaths::commitSave(file))
                return WriteFailed;
        }
        // Cut to the 19 characters of the format, as the NUL padding would make the parse fail. An
        // invalid time is no error: the file keeps its time of writing.
        const QDateTime time = ParseTimeText(entry.mid(kEntryTimeOffset, kFieldSize).left(19));
        if (time.isValid()) {
            QFile written(target);
            if (written.open(QIODevice::ReadWrite))
                written.setFileTime(time, QFileDevice::FileModificationTime);
        }
    }
    return 0;
}

int TGroupFiles::CheckEntriesBeforeWrite(const QByteArray &archive, const QString &destFolder, int stripLevels)
{
    int16_t count = 0;
    QByteArray passwordText;
    if (const int st = CheckHeader(archive, count, passwordText))
        return st;
    const QString root = QDir::cleanPath(QDir(destFolder).absolutePath());
    const LeReader in(archive);
    qsizetype at = in.i16At(34);
    for (int n = 0; n < count; ++n) {
        // `at` never passes the end, because the header check and the size check below bound each
        // step, so the difference cannot be negative.
        if (archive.size() - at < EntrySize)
            return ReadFailed;
        const qsizetype entry = at;
        at += EntrySize;
        const int32_t size = in.i32At(entry);
        const QByteArray pathField = archive.mid(entry + kPathOffset, kPathSize);
        const qsizetype nul = pathField.indexOf('\0');
        if (size < 0 || nul < 0)
            return BadArchive;
        if (size > archive.size() - at)
            return ReadFailed;
        const QByteArray storedPath = pathField.left(nul);
        if (!IsSafeStoredPath(storedPath))
            return BadArchive;
        const QString path = entryPath(storedPath, stripLevels);
        // The first entry with a path left after stripping decides the result. With one level,
        // "Proj\" is passed over and "Proj\A.PJW" then gives -1.
        if (!path.isEmpty())
            return entryTarget(root, path).isEmpty() ? BadArchive : -1;
        at += size;
    }
    return 0;
}

int TGroupFiles::ListFiles(const QString &baseFolder, const QString &folder, int depth, QStringList &out)
{
    if (folder.size() >= kMaxListedFolder)
        return -1;
    QString folderWithSep = folder;
    if (!folderWithSep.isEmpty() && !isSeparator(folderWithSep.back()))
        folderWithSep += QLatin1Char('/');
    // Cut by length alone, so `folder` must begin with `baseFolder`, separator included: "/data/"
    // and "/data/Proj" give "Proj/".
    QString relative = folderWithSep.mid(baseFolder.size());
    relative = platform::FilePaths::toStored(relative);
    // Added before the folder is looked up, so it is in `out` even when -1 follows for a missing
    // one.
    out.append(relative);

    const QDir dir(platform::FilePaths::fromStored(folder));
    if (!dir.exists())
        return -1;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &e : entries) {
        // Links to folders fail both branches and are left out, which keeps the recursion from
        // running in circles; links to files are listed.
        if (e.isDir() && !e.isSymLink()) {
            // Depth 0 stops the descent, while a negative depth only moves further from 0 and so
            // takes the whole tree. Folders beginning with a dot are skipped, but files with such
            // names are listed.
            if (depth == 0 || e.fileName().startsWith(QLatin1Char('.')) ||
                (!m_excludedPrefix.isEmpty() && e.fileName().startsWith(m_excludedPrefix)))
                continue;
            const int st = ListFiles(baseFolder, folderWithSep + e.fileName() + QLatin1Char('\\'), depth - 1, out);
            if (st != 0)
                return st;
        } else if (e.isFile()) {
            out.append(relative + e.fileName());
        }
    }
    return 0;
}
