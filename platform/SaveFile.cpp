#include "platform/SaveFile.h"

#include "platform/FilePaths.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

SaveFile::SaveFile(const QString &target) : m_target(target) {}

SaveFile::~SaveFile()
{
    discardTemporary();
}

int SaveFile::createTemporary(const QString &target, unsigned mode, QString &name)
{
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 64; ++attempt) {
        QString candidate = target + QLatin1String(Marker);
        for (int i = 0; i < RandomLength; ++i)
            candidate += QLatin1Char(kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))]);
        // O_EXCL: never an existing file, never through a link someone placed there.
        const int fd = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              mode_t(mode));
        if (fd >= 0) {
            name = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

namespace {

// The owner and group of `st` given to `fd` as far as this process may; the file's own
// where it may not.
void giveOwner(int fd, const struct stat &st)
{
    int refused = 0;
    if (::geteuid() == 0)
        refused = ::fchown(fd, st.st_uid, st.st_gid);
    else if (st.st_gid != ::getegid())
        refused = ::fchown(fd, uid_t(-1), st.st_gid);
    // Refused (EPERM for a group this user is no member of): the saver's own stay.
    (void)refused;
}

} // namespace

void SaveFile::keepOwner(int fd, const QString &replaced)
{
    struct stat st {};
    if (::stat(QFile::encodeName(replaced).constData(), &st) == 0)
        giveOwner(fd, st);
}

void SaveFile::keepOwnerAndMode(int fd, const QString &replaced)
{
    struct stat st {};
    if (::stat(QFile::encodeName(replaced).constData(), &st) != 0)
        return;
    giveOwner(fd, st);
    ::fchmod(fd, st.st_mode & 07777);
}

bool SaveFile::open(OpenMode mode)
{
    if (isOpen() || m_target.isEmpty())
        return false;
    m_errno = 0;
    if (!(mode & WriteOnly) || (mode & (ReadOnly | Append | NewOnly | ExistingOnly))) {
        setErrorString(QStringLiteral("Unsupported open mode"));
        return false;
    }
    m_final = FilePaths::finalTarget(m_target);
    if (m_final.isEmpty()) {
        m_errno = ELOOP;
        setErrorString(QString::fromLocal8Bit(std::strerror(ELOOP)));
        return false;
    }
    const QFileInfo existing(m_final);
    // A read-only file is not replaced, also not by a user whom the system would let
    // (root): the read-only mark is the user's own protection of the file.
    if (existing.exists()
        && (!existing.isFile() || !existing.isWritable() || !(existing.permissions() & QFileDevice::WriteOwner))) {
        m_errno = existing.isDir() ? EISDIR : EACCES;
        setErrorString(QStringLiteral("Existing file %1 is not writable").arg(m_final));
        return false;
    }
    m_cancelled = false;
    // A replaced file keeps its permissions; until then only its owner sees the new one.
    const int fd = createTemporary(m_final, existing.exists() ? 0600u : 0666u, m_temporary);
    if (fd < 0) {
        m_errno = errno;
        setErrorString(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (existing.exists())
        keepOwnerAndMode(fd, m_final);
    if (!QFile::open(fd, mode | Truncate, AutoCloseHandle)) {
        ::close(fd);
        discardTemporary();
        return false;
    }
    return true;
}

qint64 SaveFile::writeData(const char *data, qint64 len)
{
    if (m_cancelled)
        return -1;
    errno = 0;
    const qint64 written = QFile::writeData(data, len);
    if (written < len)
        noteError();
    return written;
}

void SaveFile::cancelWriting()
{
    m_cancelled = true;
}

bool SaveFile::commit()
{
    if (!isOpen() || m_temporary.isEmpty()) {
        discardTemporary();
        return false;
    }
    errno = 0;
    bool ok = !m_cancelled && flush() && error() == NoError;
    if (!ok && !m_cancelled)
        noteError();
    if (ok && m_sync && !(ok = ::fsync(handle()) == 0))
        noteError();
    QFile::close();
    ok = ok && error() == NoError;
    if (ok && !(ok = std::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_final).constData()) == 0))
        noteError();
    if (ok)
        m_temporary.clear();
    else
        discardTemporary();
    return ok;
}

void SaveFile::noteError()
{
    // The first failure tells the cause; a write that failed without one counts as EIO.
    if (m_errno == 0)
        m_errno = errno != 0 ? errno : EIO;
}

void SaveFile::discardTemporary()
{
    if (isOpen())
        QFile::close();
    if (!m_temporary.isEmpty())
        ::unlink(QFile::encodeName(m_temporary).constData());
    m_temporary.clear();
}

} // namespace platform
