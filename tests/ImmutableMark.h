#pragma once

#include <QFile>
#include <QString>
#include <QList>
#include <QPair>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Marks files or folders immutable (or append-only), as the system's attribute tool does,
// for as long as it lives: nothing, root included, may then replace, remove or (for a
// folder) add to them. Marking needs the right to (root, as a rule) and a file system
// that keeps the mark.
class ImmutableMark
{
public:
    ImmutableMark() = default;
    ImmutableMark(const ImmutableMark &) = delete;
    ImmutableMark &operator=(const ImmutableMark &) = delete;
    ~ImmutableMark()
    {
        for (const auto &[path, flag] : m_marked)
            set(path, flag, false);
    }

    // False when the system refused the mark. `flag`: FS_IMMUTABLE_FL or FS_APPEND_FL.
    bool add(const QString &path, int flag = FS_IMMUTABLE_FL)
    {
        if (!set(path, flag, true))
            return false;
        m_marked << qMakePair(path, flag);
        return true;
    }

private:
    static bool set(const QString &path, int flag, bool on)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | flag) : (flags & ~flag);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    QList<QPair<QString, int>> m_marked;
};
