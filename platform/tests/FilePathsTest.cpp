#include "platform/FilePaths.h"
#include "platform/SaveFile.h"
#include "platform/SystemError.h"
#include "tests/CoreTestApp.h"
#include "tests/FullDisk.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <vector>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fp = platform::FilePaths;

TEST(FilePaths, FindsANameWithoutRegardToCase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile(dir.filePath(QStringLiteral("Projeto.PJW"))).open(QIODevice::WriteOnly);
    EXPECT_EQ(fp::findNoCase(dir.path(), QStringLiteral("PROJETO.pjw")), dir.filePath(QStringLiteral("Projeto.PJW")));
    EXPECT_EQ(fp::findNoCase(dir.path(), QStringLiteral("Projeto.PJW")), dir.filePath(QStringLiteral("Projeto.PJW")));
    EXPECT_TRUE(fp::findNoCase(dir.path(), QStringLiteral("other.pjw")).isEmpty());
    EXPECT_TRUE(fp::findNoCase(dir.path(), QString()).isEmpty());
    // A path whose file is missing keeps its name, so that a new file is created as given.
    const QString fresh = dir.filePath(QStringLiteral("NEW.LBF"));
    EXPECT_EQ(fp::resolveNoCase(fresh), fresh);
    EXPECT_EQ(fp::resolveNoCase(dir.filePath(QStringLiteral("projeto.pjw"))), dir.filePath(QStringLiteral("Projeto.PJW")));
}

TEST(FilePaths, ExactNameWinsOverOtherCases)
{
    QTemporaryDir dir;
    QFile(dir.filePath(QStringLiteral("a.txt"))).open(QIODevice::WriteOnly);
    QFile(dir.filePath(QStringLiteral("A.TXT"))).open(QIODevice::WriteOnly);
    EXPECT_EQ(fp::findNoCase(dir.path(), QStringLiteral("A.TXT")), dir.filePath(QStringLiteral("A.TXT")));
    EXPECT_EQ(fp::findNoCase(dir.path(), QStringLiteral("a.txt")), dir.filePath(QStringLiteral("a.txt")));
}

TEST(FilePaths, StoredPathsUseBackslashes)
{
    EXPECT_EQ(fp::fromStored(QStringLiteral("C:\\Proj\\A.PJW")), QStringLiteral("C:/Proj/A.PJW"));
    EXPECT_EQ(fp::toStored(QStringLiteral("/home/u/A.PJW")), QStringLiteral("\\home\\u\\A.PJW"));
}

TEST(FilePaths, UserFilesGoToTheUsersFoldersNeverTheProgramFolder)
{
    QTemporaryDir dir;
    const QString prog = dir.filePath(QStringLiteral("prog"));
    QDir().mkpath(prog);
    fp::setProgramDirOverride(prog);
    const QByteArray savedRoot = qgetenv("KORVEL_DATA_ROOT");
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qunsetenv("KORVEL_DATA_ROOT");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("share"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    const QString app = EnsureApplication("platform_tests").applicationName();

    // A writable program folder is no reason to write there.
    EXPECT_EQ(fp::writableDataRoot(), dir.filePath(QStringLiteral("share/")) + app);
    EXPECT_EQ(fp::writableConfigRoot(), dir.filePath(QStringLiteral("config/")) + app);
    EXPECT_TRUE(QDir(fp::writableConfigRoot()).exists());

    // The environment variable gives tests and benchmarks their own root for both.
    qputenv("KORVEL_DATA_ROOT", QFile::encodeName(dir.filePath(QStringLiteral("env"))));
    EXPECT_EQ(fp::writableDataRoot(), dir.filePath(QStringLiteral("env")));
    EXPECT_EQ(fp::writableConfigRoot(), dir.filePath(QStringLiteral("env")));
    // The override wins over the variable.
    fp::setDataRootOverride(dir.filePath(QStringLiteral("data")));
    EXPECT_EQ(fp::writableDataRoot(), dir.filePath(QStringLiteral("data")));
    EXPECT_EQ(fp::writableConfigRoot(), dir.filePath(QStringLiteral("data")));
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("data"))).exists());
    fp::setDataRootOverride({});

    qputenv("KORVEL_DATA_ROOT", savedRoot);
    if (savedRoot.isEmpty())
        qunsetenv("KORVEL_DATA_ROOT");
    qputenv("XDG_DATA_HOME", savedData);
    qputenv("XDG_CONFIG_HOME", savedConfig);
    fp::setProgramDirOverride({});
}

TEST(FilePaths, UserFileIsSeededOnceFromBesideTheProgram)
{
    QTemporaryDir dir;
    const QString prog = dir.filePath(QStringLiteral("prog"));
    const QString user = dir.filePath(QStringLiteral("user"));
    QDir().mkpath(prog);
    QDir().mkpath(user);
    fp::setProgramDirOverride(prog);
    ASSERT_TRUE(fp::writeWhole(prog + QStringLiteral("/KORVEL0416.hsf"), "older"));
    QFile::setPermissions(prog + QStringLiteral("/KORVEL0416.hsf"), QFileDevice::ReadOwner);

    // First start: the file beside the program is copied and made writable; the name is
    // matched without regard to case.
    const QString first = fp::seededUserFile(user, QStringLiteral("korvel0416.HSF"));
    EXPECT_EQ(first, user + QStringLiteral("/korvel0416.HSF"));
    EXPECT_TRUE(QFileInfo(first).isWritable());
    ASSERT_TRUE(fp::writeWhole(first, "mine"));
    // Later starts keep the user's copy, whatever lies beside the program.
    EXPECT_EQ(fp::seededUserFile(user, QStringLiteral("KORVEL0416.hsf")), first);
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("mine"));
    // Nothing delivered: the path in the user's folder, not created.
    const QString none = fp::seededUserFile(user, QStringLiteral("KORVEL.PFC"));
    EXPECT_EQ(none, user + QStringLiteral("/KORVEL.PFC"));
    EXPECT_FALSE(QFileInfo::exists(none));

    // A folder that cannot take the copy: still the user's path, never the delivered file
    // (a program that may write the program folder would keep its settings there).
    ASSERT_TRUE(fp::writeWhole(dir.filePath(QStringLiteral("blocked")), "a file"));
    const QString blocked = dir.filePath(QStringLiteral("blocked/Korvel"));
    EXPECT_EQ(fp::seededUserFile(blocked, QStringLiteral("KORVEL0416.hsf")), blocked + QStringLiteral("/KORVEL0416.hsf"));
    // A link in the file's place that points to nothing yet: the copy is made where it points.
    const QString linked = dir.filePath(QStringLiteral("elsewhere.hsf"));
    ASSERT_TRUE(QFile::link(linked, user + QStringLiteral("/KORVEL0409.hsf")));
    ASSERT_TRUE(fp::writeWhole(prog + QStringLiteral("/KORVEL0409.hsf"), "english"));
    EXPECT_EQ(fp::seededUserFile(user, QStringLiteral("KORVEL0409.hsf")), user + QStringLiteral("/KORVEL0409.hsf"));
    EXPECT_TRUE(QFileInfo(user + QStringLiteral("/KORVEL0409.hsf")).isSymLink());
    QFile e(linked);
    ASSERT_TRUE(e.open(QIODevice::ReadOnly));
    EXPECT_EQ(e.readAll(), QByteArray("english"));
    fp::setProgramDirOverride({});
}

TEST(SystemError, TextsAndStatusCodes)
{
    EXPECT_EQ(platform::systemErrorText(platform::WinError::AccessDenied), QString::fromLocal8Bit(std::strerror(EACCES)));
    EXPECT_EQ(platform::systemErrorText(platform::WinError::FileNotFound), QString::fromLocal8Bit(std::strerror(ENOENT)));
    EXPECT_FALSE(platform::systemErrorText(platform::WinError::ReadFault).isEmpty());
    EXPECT_EQ(platform::systemErrorText(123456), QStringLiteral("System error 123456."));
    EXPECT_EQ(platform::statusFromErrno(EACCES), int(0x80000005u));
    EXPECT_EQ(platform::statusFromWinError(0), 0);
    EXPECT_EQ(platform::winErrorFromErrno(ECONNREFUSED), platform::WinError::WsaEConnRefused);
}

TEST(FilePaths, WholeWritesAndCopies)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("A.BIN"));
    const QString b = dir.filePath(QStringLiteral("b.bin"));
    ASSERT_TRUE(fp::writeWhole(a, QByteArray("\x00\x01\xFF", 3)));
    ASSERT_TRUE(fp::writeWhole(b, "old"));
    EXPECT_TRUE(fp::copyWhole(dir.filePath(QStringLiteral("a.bin")), dir.filePath(QStringLiteral("B.BIN"))));
    QFile f(b);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\x00\x01\xFF", 3));
    f.close();
    // A missing source leaves the target as it was.
    EXPECT_FALSE(fp::copyWhole(dir.filePath(QStringLiteral("none")), b));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.size(), 3);
    EXPECT_FALSE(fp::writeWhole(dir.filePath(QStringLiteral("no/such/folder/x")), "x"));
}

// Only the marked save temporaries of the named files go; everything else stays, the
// user's own copies named like "PROJ.BLC.backup" among them.
TEST(FilePaths, StaleSaveTemporariesOfOneNameAreRemoved)
{
    QTemporaryDir dir;
    const QStringList stale{"PROJ.BLC.KVSAVE-a1B2c3", "proj.pjw.KVSAVE-QWERTY", "Proj.LBF.KVSAVE-000000",
                            "PROJ.KVSET.KVSAVE-x9Y8z7"};
    const QStringList kept{"PROJ.BLC", "PROJ.BLC.a1B2c3", "PROJ.BLC.backup", "PROJ.OPJ.before", "PROJ.OPJ.copy01",
                           "proj.txt.v2copy", "PROJ.BLC.KVSAVE-abc", "PROJ.BLC.KVSAVE-abcdefg",
                           "PROJ.BLC.kvsave-a1B2c3", "OTHER.BLC.KVSAVE-a1B2c3", "PROJX.BLC.KVSAVE-a1B2c3",
                           "PROJ.KVSAVE-a1B2c3", "PROJ.BLC.KVNEW", "PROJ.BLC.KVSAVE-a-b_c."};
    for (const QString &n : stale + kept)
        ASSERT_TRUE(fp::writeWhole(dir.filePath(n), "x"));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    ASSERT_TRUE(fp::writeWhole(dir.filePath(QStringLiteral("sub/PROJ.BLC.KVSAVE-a1B2c3")), "x"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("PROJ.BLC")), dir.filePath(QStringLiteral("PROJ.MMI.KVSAVE-link00"))));

    EXPECT_EQ(fp::removeStaleSaveTemporaries(dir.path(), QStringLiteral("Proj")), stale.size());
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::System);
    left.sort();
    QStringList expected = kept + QStringList{"PROJ.MMI.KVSAVE-link00"};
    expected.sort();
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("sub/PROJ.BLC.KVSAVE-a1B2c3"))));
    EXPECT_EQ(fp::removeStaleSaveTemporaries(dir.path(), QString()), 0);
}

// A save writes its marked temporary beside the target and puts it in place whole; a
// cancelled or abandoned save keeps the old file and leaves nothing behind; what a kill
// leaves has the shape the open-time recovery removes.
TEST(FilePaths, SaveFileWritesAMarkedTemporaryAndCommitsWhole)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("PROJ.BLC"));
    ASSERT_TRUE(fp::writeWhole(target, "old"));
    ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const auto entries = [&] { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); };

    for (const bool cancel : {true, false}) {
        platform::SaveFile out(target);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        EXPECT_EQ(out.fileName(), target);
        const QString temp = QFileInfo(out.temporaryName()).fileName();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^PROJ\\.BLC\\.KVSAVE-[A-Za-z0-9]{6}$")).match(temp).hasMatch()) << qPrintable(temp);
        EXPECT_EQ(out.write("new"), 3);
        if (cancel)
            out.cancelWriting();
        EXPECT_EQ(out.commit(), !cancel);
        EXPECT_EQ(entries(), QStringList{QStringLiteral("PROJ.BLC")});
    }
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("new"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // the replaced file's permissions are kept
    f.close();
    {
        platform::SaveFile abandoned(target);
        ASSERT_TRUE(abandoned.open(QIODevice::WriteOnly));
        abandoned.write("lost");
        // What a kill at this moment leaves is taken by the recovery.
        ASSERT_TRUE(QFile::copy(abandoned.temporaryName(), target + QStringLiteral(".KVSAVE-killed")));
        EXPECT_EQ(fp::removeStaleSaveTemporaries(dir.path(), QStringLiteral("proj")), 2);
    }
    EXPECT_EQ(entries(), QStringList{QStringLiteral("PROJ.BLC")});

    // A folder or a read-only file is not replaced.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("PASTA")));
    EXPECT_FALSE(platform::SaveFile(dir.filePath(QStringLiteral("PASTA"))).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner));
    EXPECT_FALSE(platform::SaveFile(target).open(QIODevice::WriteOnly)); // also for root
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("PROJ.BLC")});
}

// A failed save tells the system's cause of the step that failed: a full disk at the
// commit, a missing folder or a folder in the target's place at the open.
TEST(FilePaths, AFailedSaveTellsTheSystemsCause)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("FULL.OPJ"));
    ASSERT_TRUE(fp::writeWhole(target, "old"));
    {
        platform::SaveFile out(target);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        EXPECT_EQ(out.systemError(), 0);
        out.write(QByteArray(1000, 'x'));
        FullDiskGuard full;
        ASSERT_TRUE(full.active());
        EXPECT_FALSE(out.commit());
        EXPECT_EQ(out.systemError(), EFBIG); // what the guard's limit gives for ENOSPC
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("PASTA")));
    const struct {
        const char *name;
        int err;
    } opens[] = {{"FALTA/X.OPJ", ENOENT}, {"PASTA", EISDIR}};
    for (const auto &c : opens) {
        platform::SaveFile out(dir.filePath(QLatin1String(c.name)));
        EXPECT_FALSE(out.open(QIODevice::WriteOnly)) << c.name;
        EXPECT_EQ(out.systemError(), c.err) << c.name;
    }
}

// A target kept through links is replaced at the end of the chain (relative links read
// against their own folder); the links stay links and no temporary is left. A dangling
// link gets its file made where it points; a loop is refused.
TEST(FilePaths, SaveFileWritesThroughLinksAndChains)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("a/b"));
    const QString real = dir.filePath(QStringLiteral("a/b/REAL.PJW"));
    ASSERT_TRUE(fp::writeWhole(real, "old"));
    ASSERT_EQ(::symlink("b/REAL.PJW", QFile::encodeName(dir.filePath(QStringLiteral("a/LINK.PJW"))).constData()), 0);
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("a/LINK.PJW")), dir.filePath(QStringLiteral("CHAIN.PJW"))));
    ASSERT_TRUE(QFile::link(real, dir.filePath(QStringLiteral("ONE.PJW"))));
    const auto contents = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    };
    const auto links = [&] {
        return QFileInfo(dir.filePath(QStringLiteral("ONE.PJW"))).isSymLink()
               && QFileInfo(dir.filePath(QStringLiteral("CHAIN.PJW"))).isSymLink()
               && QFileInfo(dir.filePath(QStringLiteral("a/LINK.PJW"))).isSymLink();
    };
    EXPECT_EQ(fp::finalTarget(dir.filePath(QStringLiteral("CHAIN.PJW"))), real);
    EXPECT_EQ(fp::finalTarget(real), real);

    const struct {
        const char *name;
        QByteArray (*write)(const QString &);
    } cases[] = {
        {"ONE.PJW", [](const QString &p) { return fp::writeWhole(p, "one") ? QByteArray("one") : QByteArray(); }},
        {"CHAIN.PJW", [](const QString &p) { return fp::writeWhole(p, "chain") ? QByteArray("chain") : QByteArray(); }},
        {"CHAIN.PJW", [](const QString &p) { return fp::replaceDerived(p, "derived") ? QByteArray("derived") : QByteArray(); }},
    };
    for (const auto &c : cases) {
        const QByteArray expected = c.write(dir.filePath(QLatin1String(c.name)));
        ASSERT_FALSE(expected.isEmpty()) << c.name;
        EXPECT_EQ(contents(real), expected) << c.name;
        EXPECT_TRUE(links()) << c.name;
        EXPECT_EQ(QDir(dir.filePath(QStringLiteral("a/b"))).entryList(QDir::Files | QDir::Hidden), QStringList{"REAL.PJW"});
    }

    // Dangling: the file is made where the link points.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("a/b/NEW.PJW")), dir.filePath(QStringLiteral("DANGLING.PJW"))));
    ASSERT_TRUE(fp::writeWhole(dir.filePath(QStringLiteral("DANGLING.PJW")), "new"));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("DANGLING.PJW"))).isSymLink());
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("a/b/NEW.PJW"))), QByteArray("new"));

    // A loop: nothing is written, the links stay.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("LOOP2")), dir.filePath(QStringLiteral("LOOP1"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("LOOP1")), dir.filePath(QStringLiteral("LOOP2"))));
    EXPECT_TRUE(fp::finalTarget(dir.filePath(QStringLiteral("LOOP1"))).isEmpty());
    EXPECT_FALSE(fp::writeWhole(dir.filePath(QStringLiteral("LOOP1")), "x"));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("LOOP1"))).isSymLink());
}

namespace {

// Saves `path` in a child process that runs as `uid` with the primary group `gid` and the
// supplementary group `extra`; the child's exit status (0: saved).
int saveAsUser(const QString &path, uid_t uid, gid_t gid, gid_t extra)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const gid_t groups[] = {extra};
        if (::setgroups(1, groups) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(2);
        ::_exit(fp::writeWhole(path, "saved by the user") ? 0 : 1);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether every folder from the root down to `path` lets other users through.
bool reachableByOthers(const QString &path)
{
    QString p = QDir(path).absolutePath();
    while (true) {
        struct stat st {};
        if (::stat(QFile::encodeName(p).constData(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
            return false;
        if (p == QDir::rootPath())
            return true;
        const QString up = QFileInfo(p).path();
        if (up == p)
            return true;
        p = up;
    }
}

struct Ownership {
    uid_t uid = 0;
    gid_t gid = 0;
};

Ownership ownershipOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return {st.st_uid, st.st_gid};
}

} // namespace

// A save keeps the replaced file's owner and group where the system allows it: root gives
// both, an ordinary user a group of its own (the saver's group where it is no member).
TEST(FilePaths, SaveFileKeepsTheOwnerAndGroupWhereAllowed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("PROJ.PJW"));
    ASSERT_TRUE(fp::writeWhole(path, "old"));
    if (::geteuid() == 0) {
        // Root's save of another user's file.
        constexpr uid_t user = 65534;
        constexpr gid_t shared = 4321, other = 4322, own = 65534;
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), user, shared), 0);
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                    | QFileDevice::WriteGroup));
        ASSERT_TRUE(fp::writeWhole(path, "saved by root"));
        EXPECT_EQ(ownershipOf(path).uid, user);
        EXPECT_EQ(ownershipOf(path).gid, shared);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0660u);

        // An ordinary user, member of the file's group only as a supplementary group, keeps
        // that group; one whose groups do not hold the file's group cannot give it. The user
        // must reach the folder: a private temporary folder (TMPDIR of mode 0700) is left
        // for the system's shared one, and the case is skipped where none is reachable.
        QTemporaryDir shared_dir(QStringLiteral("/tmp/korvel-owner-XXXXXX"));
        const QString reachable = reachableByOthers(QFileInfo(dir.path()).path()) ? dir.path()
                                  : shared_dir.isValid() && reachableByOthers(QStringLiteral("/tmp"))
                                      ? shared_dir.path()
                                      : QString();
        if (reachable.isEmpty())
            GTEST_SKIP() << "no folder another user can reach: " << dir.path().toStdString()
                         << " and /tmp are closed to other users";
        const QString user_path = QDir(reachable).filePath(QStringLiteral("PROJ.PJW"));
        if (user_path != path) {
            ASSERT_TRUE(QFile::copy(path, user_path));
        }
        ASSERT_EQ(::chmod(QFile::encodeName(reachable).constData(), 0777), 0);
        const struct {
            gid_t extra;
            gid_t expected;
        } cases[] = {{shared, shared}, {other, own}};
        for (const auto &c : cases) {
            ASSERT_EQ(::chown(QFile::encodeName(user_path).constData(), user, shared), 0);
            EXPECT_EQ(saveAsUser(user_path, user, own, c.extra), 0) << c.extra;
            EXPECT_EQ(ownershipOf(user_path).uid, user);
            EXPECT_EQ(ownershipOf(user_path).gid, c.expected) << c.extra;
        }
        return;
    }
    // An ordinary user: a supplementary group of its own, when it has one.
    std::vector<gid_t> groups(size_t(std::max(0, ::getgroups(0, nullptr))));
    groups.resize(size_t(std::max(0, ::getgroups(int(groups.size()), groups.data()))));
    const auto extra = std::find_if(groups.begin(), groups.end(), [](gid_t g) { return g != ::getegid(); });
    if (extra == groups.end())
        GTEST_SKIP() << "this user has no supplementary group to give a file";
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), uid_t(-1), *extra), 0);
    ASSERT_TRUE(fp::writeWhole(path, "saved"));
    EXPECT_EQ(ownershipOf(path).gid, *extra);
}

TEST(FilePaths, WholeWriteOnAFullDiskKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.psf"));
    ASSERT_TRUE(platform::FilePaths::writeWhole(path, QByteArray("old")));
    const QByteArray next(8521, 'n'); // larger than the limit, smaller than Qt's buffer
    expectFullDiskSaveFails(path, [&](const QString &p) { return platform::FilePaths::writeWhole(p, next) ? 0 : -1; });
    EXPECT_TRUE(platform::FilePaths::writeWhole(path, next));
}

TEST(FilePaths, DerivedFilesAreReplacedWhole)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("A.LBF"));
    const QString b = dir.filePath(QStringLiteral("a.lbg"));
    ASSERT_TRUE(fp::writeWhole(a, QByteArray("\x00\x01\xFF", 3)));
    ASSERT_TRUE(fp::replaceDerived(b, "old"));
    // The copy takes the existing name in another case and leaves no temporary file.
    EXPECT_TRUE(fp::copyDerived(dir.filePath(QStringLiteral("a.lbf")), dir.filePath(QStringLiteral("A.LBG"))));
    QFile f(b);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\x00\x01\xFF", 3));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    EXPECT_FALSE(fp::copyDerived(dir.filePath(QStringLiteral("none")), b));
    EXPECT_FALSE(fp::replaceDerived(dir.filePath(QStringLiteral("no/such/folder/x")), "x"));
    const QByteArray next(8521, 'n');
    expectFullDiskSaveFails(b, [&](const QString &p) { return fp::replaceDerived(p, next) ? 0 : -1; });
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}
