#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Marks files or folders immutable, as the system's attribute tool does, for as long as it
// lives: nothing, root included, may then replace, remove or (for a folder) add to them.
// Marking needs the right to (root, as a rule) and a file system that keeps the mark.
class ImmutableMark
{
public:
    ImmutableMark() = default;
    ImmutableMark(const ImmutableMark &) = delete;
    ImmutableMark &operator=(const ImmutableMark &) = delete;
    ~ImmutableMark()
    {
        for (const QString &path : m_marked)
            set(path, false);
    }

    // False when the system refused the mark.
    bool add(const QString &path)
    {
        if (!set(path, true))
            return false;
        m_marked << path;
        return true;
    }

private:
    static bool set(const QString &path, bool on)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    QStringList m_marked;
};
