#include "comm/TController.h"
#include "comm/tests/ControllerAccessFixture.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace accesstest;
using testdouble::ControllerDevice;

namespace {

QByteArray readPc(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file-system commands of one operation: submits (lead 1) and polls (lead 0).
int submits(const DeviceOnPty &d)
{
    int n = 0;
    for (const auto &r : d.requestsOf(135))
        n += r.data.at(0) == 1 ? 1 : 0;
    return n;
}

} // namespace

TEST(ControllerFiles, FormatListCopyAndDelete)
{
    DeviceOnPty d(4);
    ASSERT_TRUE(d.open());
    TController c(d.port.get());
    noWaits(c);
    int progress = 0;
    c.OnProgress = [&](int, int done, int total) {
        EXPECT_EQ(total, 512);
        progress += done;
        return false;
    };
    ASSERT_EQ(c.FormatFileSystem(kStation), 0);
    EXPECT_EQ(d.device.formatSteps(), 512);
    EXPECT_EQ(progress, 512);
    c.OnProgress = nullptr;

    // Whole-file copies both ways; the controller name is the last part of the path.
    const QByteArray content = pattern(600, 4);
    const QString pcFile = writeFile(d.dir, QStringLiteral("PROJ.ZIP"), QString());
    {
        QFile f(pcFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    ASSERT_EQ(c.CopyFileToController(kStation, pcFile, 42), 0);
    EXPECT_EQ(d.device.file(QStringLiteral("PROJ.ZIP")).value_or(QByteArray()), content);
    const QString back = d.dir.filePath(QStringLiteral("BACK.ZIP"));
    ASSERT_EQ(c.CopyFileFromController(kStation, QStringLiteral("PROJ.ZIP"), back), 0);
    EXPECT_EQ(readPc(back), content);

    RemoteFileEntry entry;
    ASSERT_EQ(c.FindRemoteFile(kStation, QStringLiteral("PROJ.ZIP"), entry), 0);
    EXPECT_EQ(entry.attributes(), 42);
    EXPECT_EQ(c.FindRemoteFile(kStation, QStringLiteral("proj.zip"), entry), 174) << "names compare with case";
    qint64 size = 0;
    ASSERT_EQ(c.RemoteFileSize(kStation, QStringLiteral("PROJ.ZIP"), size), 0);
    EXPECT_EQ(size, 600);
    QByteArray info;
    ASSERT_EQ(c.ReadFileSystemInfo(kStation, info), 0);
    EXPECT_EQ(uint8_t(info[4]) | (uint8_t(info[5]) << 8) | (uint8_t(info[6]) << 16), 65536 - 600);

    // Delete by attribute with a veto on one file.
    d.device.putFile(QStringLiteral("KEEP.ZIP"), "k", 32);
    d.device.putFile(QStringLiteral("OTHER.TXT"), "o", 64);
    QStringList offered;
    c.OnDeleteQuery = [&](const QString &name, bool &veto) {
        offered << name;
        veto = name == QLatin1String("KEEP.ZIP");
    };
    ASSERT_EQ(c.DeleteFilesByAttribute(kStation, 32), 0);
    EXPECT_EQ(offered, (QStringList {QStringLiteral("PROJ.ZIP"), QStringLiteral("KEEP.ZIP")}));
    EXPECT_EQ(d.device.fileNames(), (QStringList {QStringLiteral("KEEP.ZIP"), QStringLiteral("OTHER.TXT")}));
    c.OnDeleteQuery = [](const QString &, bool &veto) { veto = true; };
    EXPECT_EQ(c.DeleteFilesByAttribute(kStation, 32), 174) << "nothing deleted";
    ASSERT_EQ(c.DeleteRemoteFile(kStation, QStringLiteral("OTHER.TXT")), 0);
    EXPECT_EQ(c.DeleteRemoteFile(kStation, QStringLiteral("OTHER.TXT")), 174);
}

TEST(ControllerFiles, BusyAndPendingControllersEndAtTheirLimits)
{
    DeviceOnPty d(2);
    ASSERT_TRUE(d.open());
    TController c(d.port.get());
    noWaits(c);
    d.device.setFsBusySubmits(1000);
    RemoteFileEntry entry;
    EXPECT_EQ(c.ReadDirectoryEntry(kStation, 0, entry), 34);
    EXPECT_EQ(submits(d), 101);
    EXPECT_EQ(d.device.releases(), 0) << "no release after a refused submit";

    d.device.setFsBusySubmits(0);
    d.device.setFsPendingPolls(1000);
    d.dbl.clearLog();
    entry.bytes.fill('x');
    uint8_t reply[128];
    int length = 128;
    QByteArray packet = QByteArray::fromHex("180000");
    EXPECT_EQ(c.FileSystemRequest(kStation, packet, reply, length, 2, 100, 100), 16);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(d.requestsOf(135).size(), 1 + 101 + 1);
    EXPECT_EQ(d.device.releases(), 1) << "the release is still sent";
}

TEST(ControllerFiles, ReadsInChunksAndRefusesADamagedCount)
{
    DeviceOnPty d(3);
    ASSERT_TRUE(d.open());
    TController c(d.port.get());
    noWaits(c);
    const QByteArray content = pattern(600, 8);
    d.device.putFile(QStringLiteral("A.BIN"), content, 64);
    int handle = -1;
    ASSERT_EQ(c.OpenRemoteFile(kStation, handle, QStringLiteral("A.BIN"), TController::OpenForReading, 0), 0);
    d.dbl.clearLog();
    QByteArray got;
    int count = 600;
    ASSERT_EQ(c.ReadRemoteFile(kStation, handle, got, count), 0);
    EXPECT_EQ(got, content);
    QList<int> chunks;
    for (const auto &r : d.requestsOf(135))
        if (r.data.at(0) == 1)
            chunks << uint8_t(r.data.at(4));
    EXPECT_EQ(chunks, (QList<int> {242, 242, 116}));
    ASSERT_EQ(c.CloseRemoteFile(kStation, handle), 0);

    // A count byte above what the reply carries is damage, not data.
    ASSERT_EQ(c.OpenRemoteFile(kStation, handle, QStringLiteral("A.BIN"), TController::OpenForReading, 0), 0);
    d.device.setLyingReadCount(250);
    count = 600;
    EXPECT_EQ(c.ReadRemoteFile(kStation, handle, got, count), 171);
    c.CloseRemoteFile(kStation, handle);
    // A copy shorter than the announced size leaves no PC file.
    d.device.setLyingReadCount(0);
    const QString pc = d.dir.filePath(QStringLiteral("SHORT.BIN"));
    EXPECT_EQ(c.CopyFileFromController(kStation, QStringLiteral("A.BIN"), pc), 171);
    EXPECT_FALSE(QFile::exists(pc));
    // An empty controller file makes an empty PC file; a missing one none.
    d.device.putFile(QStringLiteral("EMPTY"), {}, 64);
    const QString empty = d.dir.filePath(QStringLiteral("EMPTY"));
    ASSERT_EQ(c.CopyFileFromController(kStation, QStringLiteral("EMPTY"), empty), 0);
    EXPECT_TRUE(QFile::exists(empty));
    EXPECT_EQ(QFile(empty).size(), 0);
    EXPECT_EQ(c.CopyFileFromController(kStation, QStringLiteral("NONE"), d.dir.filePath(QStringLiteral("N"))), 174);
}

TEST(ControllerFiles, CopyToControllerLimitsTheSize)
{
    DeviceOnPty d(4);
    ASSERT_TRUE(d.open());
    TController c(d.port.get());
    noWaits(c);
    const QString big = d.dir.filePath(QStringLiteral("BIG.BIN"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.resize(TController::MaxCopySize + 1);
    }
    EXPECT_EQ(c.CopyFileToController(kStation, big, 64), 171);
    EXPECT_EQ(c.CopyFileToController(kStation, d.dir.filePath(QStringLiteral("none")), 64), 174);
    // A PC file that cannot be sent leaves the controller's file of that name as it was:
    // the controller file is opened (which replaces its content) only once the PC file
    // was read whole.
    d.device.putFile(QStringLiteral("BIG.BIN"), QByteArray("velho"), 64);
    EXPECT_EQ(c.CopyFileToController(kStation, big, 64), 171);
    EXPECT_FALSE(c.RemoteFileOpened());
    EXPECT_EQ(d.device.file(QStringLiteral("BIG.BIN")), QByteArray("velho"));
    // Sent under another name, the controller file of the PC file's name stays.
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("novo");
    }
    ASSERT_EQ(c.CopyFileToController(kStation, big, QStringLiteral("BIG.TMP"), 64, QString()), 0);
    EXPECT_TRUE(c.RemoteFileOpened());
    EXPECT_EQ(d.device.file(QStringLiteral("BIG.TMP")), QByteArray("novo"));
    EXPECT_EQ(d.device.file(QStringLiteral("BIG.BIN")), QByteArray("velho"));
    // Clean copies leave no open in doubt: the controller's "in progress" answers are
    // answers, not failures of the line.
    EXPECT_FALSE(c.UncertainOpens());
    EXPECT_TRUE(c.HeldHandles().isEmpty());
    // A Windows-style path gives the name after the last backslash.
    const QString dos = d.dir.filePath(QStringLiteral("C:\\WORK\\UNIT.TXT"));
    {
        QFile f(dos);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("abc");
    }
    ASSERT_EQ(c.CopyFileToController(kStation, dos, 64), 0);
    EXPECT_TRUE(d.device.file(QStringLiteral("UNIT.TXT")).has_value());
}
