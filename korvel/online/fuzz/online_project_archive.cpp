// Feeds random bytes as a project archive fetched from a controller to the unpacker over
// bytes, both as they come and deflated (so that the group layout behind the compression
// is reached), with and without a password. Whatever the bytes, nothing may be written outside the
// chosen folder, and a failed unpack leaves the folder as it was.
#include "korvel/online/ProjectArchive.h"

#include "platform/FilePaths.h"
#include "support/TGroupFiles.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// The entries directly in a folder, hidden ones too, with whether each is a regular
// file; read with getdents64 into a buffer on the stack, as the checks run after every
// unpack.
struct Entry {
    QString name;
    bool file;
};
QList<Entry> entries(const QString &folder)
{
    QList<Entry> out;
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    check(fd >= 0);
    alignas(8) char buffer[4096];
    for (;;) {
        const long got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        check(got >= 0);
        if (got == 0)
            break;
        for (long at = 0; at < got;) {
            const auto *d = reinterpret_cast<const struct dirent64 *>(buffer + at);
            at += d->d_reclen;
            if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
                out.append({QFile::decodeName(d->d_name), d->d_type == DT_REG});
        }
    }
    ::close(fd);
    return out;
}

// A folder kept in memory (/dev/shm) when there is a writable one, else the temporary
// folder.
QString memoryFolder()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    return shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
}

// True when the folder holds only the regular file KEEP.PJW.
bool onlyKeep(const QString &folder)
{
    const QList<Entry> e = entries(folder);
    return e.size() == 1 && e[0].name == QLatin1String("KEEP.PJW") && e[0].file;
}

// Deflates as compress2 at level 9 does, with one stream kept for every input.
QByteArray deflated(const QByteArray &bytes)
{
    static z_stream *stream = [] {
        auto *zs = new z_stream{};
        if (deflateInit(zs, 9) != Z_OK)
            __builtin_trap();
        return zs;
    }();
    if (deflateReset(stream) != Z_OK)
        return {};
    QByteArray out(qsizetype(deflateBound(stream, uLong(bytes.size()))), '\0');
    stream->next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream->avail_in = uInt(bytes.size());
    stream->next_out = reinterpret_cast<Bytef *>(out.data());
    stream->avail_out = uInt(out.size());
    if (deflate(stream, Z_FINISH) != Z_STREAM_END)
        return {};
    out.resize(qsizetype(stream->total_out));
    return out;
}

void unpack(const QTemporaryDir &root, const QByteArray &archive, const QByteArray &password)
{
    const QString target = root.filePath(QStringLiteral("alvo"));
    // The folder is made anew only after an unpack that changed it.
    static bool changed = true;
    if (changed) {
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        check(platform::FilePaths::writeWhole(target + QStringLiteral("/KEEP.PJW"), "keep"));
    }
    QStringList written;
    const int r =
        ProjectArchive::UnpackBytes(archive, password, target, [](const QStringList &) { return true; }, &written);
    // Nothing beside the folder.
    for (const Entry &entry : entries(root.path()))
        check(entry.name == QLatin1String("alvo"));
    if (r != 0)
        check(onlyKeep(target));
    // An unpack that wrote no file and left the folder as it was needs no fresh folder.
    changed = r == 0 && (!written.isEmpty() || !onlyKeep(target));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // One private folder for every input: an unpack leaves only the target in it. In
    // memory where the system has such a folder: the unpack syncs every file it stages,
    // which on a disk would take most of each input's time.
    static QTemporaryDir root(memoryFolder() + QStringLiteral("/fuzz-archive-XXXXXX"));
    check(root.isValid());
    unpack(root, bytes, {});
    const QByteArray packed = deflated(bytes);
    if (!packed.isEmpty()) {
        unpack(root, packed, {});
        // With a password too once the header that carries the stored one is good: an
        // archive refused on its header is refused before any password counts.
        int16_t count = 0;
        QByteArray stored;
        if (TGroupFiles::CheckHeader(bytes, count, stored) == 0)
            unpack(root, packed, QByteArrayLiteral("\xB1\xA3\xAC"));
    }
    // A good group header (the entry count from the first byte) in front of the bytes, so
    // that the entries behind it are reached.
    if (!bytes.isEmpty()) {
        QByteArray group = TGroupFiles::Signature.leftJustified(32, '\0');
        group.append(char(1101 & 0xFF)).append(char(1101 >> 8)).append(char(102)).append('\0');
        group.append(char(uint8_t(bytes.at(0)) % 8)).append('\0').append(QByteArray(64, '\0'));
        unpack(root, deflated(group + bytes.mid(1)), {});
    }
    return 0;
}
