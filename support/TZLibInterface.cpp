/*
 * Compresses and expands files and byte arrays with zlib, and packs folders by way of a temporary
 * archive. A folder is first written to an archive file, which is then compressed as a whole;
 * unpacking expands the file first and reads the archive from it afterwards. File data moves
 * through fixed-size chunks, and the destination is committed only after the whole stream has
 * succeeded. A failure after zlib has been set up must end the zlib stream, and an opened output
 * must be cancelled, before the status is returned; 0 means success.
 */
#include "support/TZLibInterface.h"

#include "platform/FilePaths.h"
#include "platform/SaveFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kMaxTempPath = 260;

// The source opened read-only and the destination as a platform::SaveFile, so that a failure
// leaves no partial destination and keeps an existing one.
int openPair(const QString &source, const QString &destination, QFile &in, platform::SaveFile &out)
{
    // Tested apart from opening, so that a missing source, or a folder, gets its own status.
    if (!QFileInfo(source).isFile())
        return TGroupFiles::SourceMissing;
    if (!in.open(QIODevice::ReadOnly))
        return TGroupFiles::OpenInputFailed;
    // The output comes last, so a source that cannot be opened leaves the destination alone.
    out.setFileName(destination);
    if (!out.open(QIODevice::WriteOnly))
        return TGroupFiles::CreateOutputFailed;
    return 0;
}

int fail(platform::SaveFile &out, int status)
{
    out.cancelWriting();
    return status;
}

} // namespace

int TZLibInterface::MapZlibError(int zlibResult)
{
    switch (zlibResult) {
    case Z_VERSION_ERROR: return BadZlibVersion;
    case Z_MEM_ERROR: return NoMemory;
    case Z_DATA_ERROR: return BadData;
    // deflateInit reports a level outside its range as Z_STREAM_ERROR, hence BadLevel. Codes
    // without a case here are returned unchanged.
    case Z_STREAM_ERROR: return BadLevel;
    default: return zlibResult;
    }
}

int TZLibInterface::CompressFile(const QString &source, const QString &destination, int level)
{
    QFile in(source);
    platform::SaveFile out;
    const int st = openPair(source, destination, in, out);
    if (st != 0)
        return st;

    // The zeroed structure selects zlib's own memory functions; deflateInit reads those fields, so
    // they must be set before it.
    z_stream zs{};
    int zr = deflateInit(&zs, level);
    if (zr != Z_OK)
        return fail(out, MapZlibError(zr));

    std::vector<unsigned char> inBuf(ChunkSize), outBuf(ChunkSize);
    int flush = Z_NO_FLUSH;
    do {
        const qint64 got = in.read(reinterpret_cast<char *>(inBuf.data()), ChunkSize);
        if (got < 0) {
            deflateEnd(&zs);
            return fail(out, ReadFailed);
        }
        // Z_FINISH makes deflate write the end of the stream and its checksum, so it must go with
        // the last chunk. An empty source reads 0 bytes and goes straight to Z_FINISH, which gives
        // a valid empty stream.
        flush = in.atEnd() || got == 0 ? Z_FINISH : Z_NO_FLUSH;
        zs.next_in = inBuf.data();
        zs.avail_in = uInt(got);
        // A completely filled output buffer may mean that more output is waiting, so deflate is
        // called again until it leaves room. Only then is the input chunk used up and may be
        // replaced.
        do {
            zs.next_out = outBuf.data();
            zs.avail_out = ChunkSize;
            deflate(&zs, flush);
            const qint64 have = ChunkSize - zs.avail_out;
            if (have > 0 && out.write(reinterpret_cast<const char *>(outBuf.data()), have) != have) {
                deflateEnd(&zs);
                return fail(out, WriteFailed);
            }
        } while (zs.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&zs);
    // Until this commit the destination keeps its earlier content; a commit that fails counts as a
    // write failure.
    return platform::FilePaths::commitSave(out) ? 0 : WriteFailed;
}

int TZLibInterface::DecompressFile(const QString &source, const QString &destination)
{
    QFile in(source);
    platform::SaveFile out;
    const int st = openPair(source, destination, in, out);
    if (st != 0)
        return st;
    if (const int status = inflateStream(in, out))
        return fail(out, status);
    return platform::FilePaths::commitSave(out) ? 0 : WriteFailed;
}

int TZLibInterface::DecompressBytes(const QByteArray &source, QByteArray &destination)
{
    // Inflates straight from the source into the growing destination, with no chunk
    // buffers; the results are those of the stream form: bytes after the end of the
    // stream are ignored, a source that ends first is bad data.
    destination.clear();
    // The stream header first, as inflate judges it (two bytes, a multiple of 31, deflate
    // with a window of at most 32 KB, no preset dictionary): bytes that are no stream
    // are refused without setting up the stream and its buffers.
    if (source.size() < 2)
        return BadData;
    // Example: the bytes 0x78 0x9C give 120 * 256 + 156 = 30876 = 31 * 996. The low half of 0x78
    // is 8, deflate, its high half 7 is the 32 KB window, and bit 0x20 of 0x9C is clear, so the
    // header passes.
    const unsigned cmf = uint8_t(source[0]), flg = uint8_t(source[1]);
    if ((cmf * 256 + flg) % 31 != 0 || (cmf & 0x0F) != Z_DEFLATED || (cmf >> 4) > 7 || (flg & 0x20) != 0)
        return BadData;
    z_stream zs{};
    int zr = inflateInit(&zs);
    if (zr != Z_OK)
        return MapZlibError(zr);
    // The cast only satisfies the type of next_in; inflate reads its input and does not change it.
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(source.constData()));
    zs.avail_in = uInt(source.size());
    // Four times the source size is a first guess that saves regrowing in common cases. The buffer
    // can stay uninitialized because only the bytes inflate wrote are kept.
    QByteArray out(std::max<qsizetype>(ChunkSize, source.size() * 4), Qt::Uninitialized);
    qsizetype used = 0;
    for (;;) {
        if (used == out.size())
            out.resize(out.size() * 2);
        // Worked out anew on each turn, because the resize above may have moved the buffer.
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + used);
        zs.avail_out = uInt(out.size() - used);
        zr = inflate(&zs, Z_NO_FLUSH);
        // The fill level follows from the space left over: a buffer of 1000 bytes with 200 still
        // free gives 800.
        used = out.size() - zs.avail_out;
        if (zr == Z_STREAM_END)
            break;
        // Z_BUF_ERROR is not in this list, because it only says that no progress was possible with
        // the space or input given.
        if (zr == Z_NEED_DICT || zr == Z_DATA_ERROR || zr == Z_MEM_ERROR || zr == Z_STREAM_ERROR) {
            inflateEnd(&zs);
            return zr == Z_MEM_ERROR ? NoMemory : BadData;
        }
        // Free space is part of the test because with a full buffer inflate may still hold output,
        // even when the input is used up. The next turn then enlarges the buffer.
        if (zs.avail_in == 0 && zs.avail_out != 0) {
            inflateEnd(&zs);
            return BadData; // the source ended before the stream
        }
    }
    inflateEnd(&zs);
    out.truncate(used);
    // Assigned only on success; since the destination was cleared at the start, a failure leaves
    // it empty.
    destination = std::move(out);
    return 0;
}

int TZLibInterface::inflateStream(QIODevice &in, QIODevice &out)
{
    z_stream zs{};
    int zr = inflateInit(&zs);
    if (zr != Z_OK)
        return MapZlibError(zr);

    std::vector<unsigned char> inBuf(ChunkSize), outBuf(ChunkSize);
    zr = Z_OK;
    while (zr != Z_STREAM_END) {
        const qint64 got = in.read(reinterpret_cast<char *>(inBuf.data()), ChunkSize);
        if (got < 0) {
            inflateEnd(&zs);
            return ReadFailed;
        }
        // The loop runs only while the end of the stream has not been seen, so no more input means
        // a cut source. An empty source ends here too.
        if (got == 0) {
            inflateEnd(&zs);
            return BadData; // the source ended before the stream
        }
        zs.next_in = inBuf.data();
        zs.avail_in = uInt(got);
        // Empties inflate's pending output before the next chunk is read. The end of the stream
        // stops the loop even if it fills the buffer exactly.
        do {
            zs.next_out = outBuf.data();
            zs.avail_out = ChunkSize;
            zr = inflate(&zs, Z_NO_FLUSH);
            if (zr == Z_NEED_DICT || zr == Z_DATA_ERROR || zr == Z_MEM_ERROR || zr == Z_STREAM_ERROR) {
                inflateEnd(&zs);
                return zr == Z_MEM_ERROR ? NoMemory : BadData;
            }
            const qint64 have = ChunkSize - zs.avail_out;
            if (have > 0 && out.write(reinterpret_cast<const char *>(outBuf.data()), have) != have) {
                inflateEnd(&zs);
                return WriteFailed;
            }
        } while (zs.avail_out == 0 && zr != Z_STREAM_END);
    }
    inflateEnd(&zs);
    return 0;
}

int TZLibInterface::CompressFolder(const QString &baseFolder, QStringList &names, const QStringList &renames,
                                   const QString &destination, const QByteArray &password)
{
    QString temp;
    if (MakeTempFileName(QStringLiteral("BCL"), temp) != 0)
        return CreateOutputFailed;
    int st = WriteArchive(baseFolder, names, renames, temp, password);
    // Level -1 is zlib's default compression level.
    if (st == 0)
        st = CompressFile(temp, destination, -1);
    // Runs after success and failure alike, because the temporary file does not delete itself.
    QFile::remove(temp);
    return st;
}

int TZLibInterface::DecompressFolder(const QString &archive, const QString &destFolder, int stripLevels,
                                     QStringList &out)
{
    QString temp;
    if (MakeTempFileName(QStringLiteral("BCL"), temp) != 0)
        return CreateOutputFailed;
    int st = DecompressFile(archive, temp);
    // The archive is read only after the whole file has expanded, so a damaged stream creates
    // nothing in the destination folder.
    if (st == 0)
        st = ReadArchive(temp, destFolder, stripLevels, out);
    QFile::remove(temp);
    return st;
}

int TZLibInterface::CompressDirectory(const QString &folder, const QByteArray &password, const QStringList &renames,
                                      int depth, const QString &destination)
{
    // The base is the parent folder, so that every name begins with the folder's name.
    QString trimmed = folder;
    if (!trimmed.isEmpty() && (trimmed.endsWith(QLatin1Char('/')) || trimmed.endsWith(QLatin1Char('\\'))))
        trimmed.chop(1);
    // Both separators are accepted. For "C:/data/maps/" the trimmed path is "C:/data/maps" and the
    // base "C:/data/". A bare "maps" has no separator, so cut is -1 and the base is empty.
    const qsizetype cut = std::max(trimmed.lastIndexOf(QLatin1Char('/')), trimmed.lastIndexOf(QLatin1Char('\\')));
    const QString base = trimmed.left(cut + 1);
    QStringList names;
    // A failed listing returns here, before a temporary file exists.
    const int st = ListFiles(base, trimmed + QLatin1Char('/'), depth, names);
    if (st != 0)
        return st;
    return CompressFolder(base, names, renames, destination, password);
}

int TZLibInterface::ExtractArchive(const QString &archive, const QString &destFolder, int stripLevels)
{
    QStringList discarded;
    return DecompressFolder(archive, destFolder, stripLevels, discarded);
}

// Creates the file as well as its name, which keeps the name taken until it is used. The caller
// must delete the file; `path` is set only when the result is 0.
int MakeTempFileName(const QString &prefix, QString &path)
{
    const QString folder = QDir::tempPath();
    if (folder.size() > kMaxTempPath)
        return -1;
    QTemporaryFile file(folder + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX.tmp"));
    // Without this the file would vanish when the local object is destroyed at the end of the
    // function.
    file.setAutoRemove(false);
    if (!file.open())
        return -1;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    path = file.fileName();
    return 0;
}
