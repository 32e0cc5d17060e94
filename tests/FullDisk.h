#pragma once

// A stand-in for a full file system in the save tests: while a guard lives, no regular
// file this process writes may grow beyond a few bytes. Writes past the limit fail with
// EFBIG (SIGXFSZ is ignored meanwhile), as writes to a full disk fail with ENOSPC: a
// small write is taken by the file's buffer and fails only when it is flushed.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <csignal>
#include <functional>
#include <sys/resource.h>

#include <gtest/gtest.h>

class FullDiskGuard
{
public:
    explicit FullDiskGuard(rlim_t bytes = 64)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FullDiskGuard()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FullDiskGuard(const FullDiskGuard &) = delete;
    FullDiskGuard &operator=(const FullDiskGuard &) = delete;

    // False when the limit could not be set (the test cannot run).
    bool active() const { return m_active; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_active = false;
};

// The names in a folder, sorted: a failed save must leave no temporary file behind.
inline QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs `save` on the existing file `target` with the disk full: it must return an
// error, the file must keep its bytes and its folder must hold no new file.
inline void expectFullDiskSaveFails(const QString &target, const std::function<int(const QString &)> &save)
{
    const auto bytes = [&target] {
        QFile f(target);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray old = bytes();
    ASSERT_FALSE(old.isEmpty()) << target.toStdString();
    const QString folder = QFileInfo(target).path();
    const QStringList before = folderEntries(folder);
    int status = 0;
    {
        FullDiskGuard full;
        ASSERT_TRUE(full.active());
        status = save(target);
    }
    EXPECT_NE(status, 0) << target.toStdString();
    EXPECT_EQ(bytes(), old) << target.toStdString();
    EXPECT_EQ(folderEntries(folder), before) << target.toStdString();
}
