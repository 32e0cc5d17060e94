/*
 * Turns the reasons for a failed write into lines for the user. FileFailureCause words an errno,
 * while FolderWriteError and FileReplaceCheck ask the file system what stands in the way of a
 * write. FolderFailure and FileReplaceFailure build on these checks, put the path before the cause
 * and return an empty string when there is no obstacle. Nothing is kept between calls.
 */
#include "support/FileFailureCause.h"

#include "platform/FilePaths.h"
#include "platform/SystemError.h"
#include "support/Texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

namespace {

enum Text {
    TxNoWriteRight = 26344,
    TxReadOnly = 26345,
    TxDiskFull = 26346,
    TxNoFolder = 26347,
    TxPathThroughFile = 26348,
    TxIsAFolder = 15243,
    TxFileReadOnly = 59553,
    TxOwnedByOther = 59554,
    TxProtectedFile = 64003,
};

// Whether the file `path` carries the immutable or the append-only attribute: no one,
// root included, may then replace it, whatever its mode says.
bool isProtected(const QString &path)
{
#if defined(__linux__)
    // O_NONBLOCK keeps the open from waiting on a FIFO, and O_NOFOLLOW makes it fail on a link, so
    // callers pass the final target.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    int flags = 0;
    const bool got = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    // A file system that does not know the request counts as "not protected".
    return got && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
#else
    Q_UNUSED(path);
    return false;
#endif
}

} // namespace

QString FileFailureCause(int err)
{
    switch (err) {
    case EACCES:
    case EPERM: return LoadText(TxNoWriteRight);
    case EROFS: return LoadText(TxReadOnly);
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return LoadText(TxDiskFull);
    case ENOENT: return LoadText(TxNoFolder);
    case ENOTDIR: return LoadText(TxPathThroughFile);
    default:
        // The text is looked up by the converted number, but the number shown in brackets is the
        // errno itself.
        return QStringLiteral("%1 (%2)").arg(platform::systemErrorText(platform::winErrorFromErrno(err))).arg(err);
    }
}

QString FolderFailure(const QString &folder)
{
    const int err = FolderWriteError(folder);
    return err == 0 ? QString()
                    : QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(QDir::cleanPath(folder)), FileFailureCause(err));
}

int FolderWriteError(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return ENOENT;
    if (!info.isDir())
        return ENOTDIR;
    // A failure other than EROFS is reported as EACCES, which keeps the results to the codes the
    // callers expect.
    if (::access(QFile::encodeName(info.absoluteFilePath()).constData(), W_OK) != 0)
        return errno == EROFS ? EROFS : EACCES;
    return 0;
}

FileReplace FileReplaceCheck(const QString &file)
{
    const QString final = platform::FilePaths::finalTarget(file);
    if (final.isEmpty())
        return FileReplace::NotAFile; // a loop of links
    const QFileInfo existing(final);
    // exists() follows links, so a link with a missing target is noticed by isSymLink() alone; it
    // then fails the isFile() test below.
    if (!existing.exists() && !existing.isSymLink())
        return FileReplace::Replaceable;
    if (!existing.isFile())
        return FileReplace::NotAFile;
    // For root isWritable() is true even with mode 0444; the missing owner's write bit is what
    // refuses such a file.
    if (!existing.isWritable() || !(existing.permissions() & QFileDevice::WriteOwner) || isProtected(final))
        return FileReplace::ReadOnly;
    struct stat folder {};
    const uid_t me = ::geteuid();
    // In a folder such as /tmp (mode 1777) the system refuses to rename over another user's file
    // even when that file is writable. When stat fails, this test is passed over.
    if (me != 0 && ::stat(QFile::encodeName(existing.absolutePath()).constData(), &folder) == 0
        && (folder.st_mode & S_ISVTX) && existing.ownerId() != me && folder.st_uid != me)
        return FileReplace::OwnedByOther;
    return FileReplace::Replaceable;
}

QString FileReplaceFailure(const QString &file)
{
    int text = 0;
    switch (FileReplaceCheck(file)) {
    case FileReplace::Replaceable: return {};
    case FileReplace::NotAFile: text = TxIsAFolder; break;
    case FileReplace::ReadOnly:
        // ReadOnly covers two causes, so the attributes are asked for again to choose the text, on
        // the resolved target because isProtected does not follow links.
        text = isProtected(platform::FilePaths::finalTarget(file)) ? TxProtectedFile : TxFileReadOnly;
        break;
    case FileReplace::OwnedByOther: text = TxOwnedByOther; break;
    }
    QString cause = LoadText(text);
    StripMessageKind(cause); // the folder's text is also a message of its own
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(QDir::cleanPath(file)), cause);
}
