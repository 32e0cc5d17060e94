#include "support/TFileMannager.h"
#include "support/TIniDataBase.h"
#include "support/TScriptFile.h"
#include "support/TZLibInterface.h"
#include "support/tests/TestFiles.h"
#include "tests/FullDisk.h"

#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

// Every writer of the support library on a full file system: an error is returned, the
// old file keeps its bytes and no temporary file is left beside it.
TEST(FullDiskSave, SupportWritersKeepTheOldFile)
{
    QTemporaryDir dir;
    auto path = [&](const char *name) { return dir.filePath(QString::fromLatin1(name)); };

    // Sources and old targets, made while the disk has room.
    QByteArray noise(3000, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919) % 251);
    writeFile(path("src/a.bin"), noise);
    TScriptFile model;
    model << "[S]" << "k=1";
    ASSERT_EQ(model.Save(path("db.scr")), 0);
    TIniDataBase db(path("db.scr"));
    ASSERT_EQ(db.LoadStatus(), 0);
    db.Ini().WriteString(QStringLiteral("S"), QStringLiteral("long"), QString(400, QLatin1Char('x')));

    struct Case {
        const char *target;
        std::function<int(const QString &)> save;
    };
    const Case cases[] = {
        {"container.bin", [](const QString &p) {
             TFileMannager fm;
             int st = fm.CreateFile(p, QStringLiteral("Teste"), true, 100);
             if (st == 0)
                 st = fm.Write(QByteArray(500, 'c'));
             st = fm.CloseIfFailed(st);
             return st == 0 ? fm.Close() : st;
         }},
        {"script.scr", [](const QString &p) {
             TScriptFile s;
             s << "[A]" << QString(300, QLatin1Char('v'));
             return s.Save(p);
         }},
        {"ini.scr", [&](const QString &p) { return db.Save(p); }},
        {"a.z", [&](const QString &p) { return TZLibInterface().CompressFile(path("src/a.bin"), p, 0); }},
        {"folder.bcl", [&](const QString &p) {
             QStringList names{QStringLiteral("a.bin")};
             return TZLibInterface().CompressFolder(path("src"), names, {}, p, {});
         }},
        {"group.grp", [&](const QString &p) {
             QStringList names{QStringLiteral("a.bin")};
             return TGroupFiles().WriteArchive(path("src"), names, {}, p, {});
         }},
    };
    for (const Case &c : cases) {
        const QString target = path(c.target);
        writeFile(target, "old content of the file");
        expectFullDiskSaveFails(target, c.save);
        // With room again the same save succeeds.
        EXPECT_EQ(c.save(target), 0) << c.target;
        EXPECT_NE(readFile(target), QByteArray("old content of the file")) << c.target;
    }
}

// A file updated in place reports the bytes its last flush could not write.
TEST(FullDiskSave, UpdateInPlaceReportsALostFlush)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("data.bin"));
    TFileMannager fm;
    ASSERT_EQ(fm.CreateFile(p, QStringLiteral("Teste"), true, 100), 0);
    ASSERT_EQ(fm.Write(QByteArray(300, 'o')), 0);
    ASSERT_EQ(fm.Close(), 0);

    ASSERT_EQ(fm.OpenFile(p, 100, 2), 0);
    ASSERT_GE(fm.Seek(0, 2), 0);
    FullDiskGuard full;
    ASSERT_TRUE(full.active());
    EXPECT_EQ(fm.Write(QByteArray(100, 'n')), 0); // taken by the buffer
    EXPECT_EQ(fm.Close(), 15215);
}

// A created file that a full disk refuses tells the system's cause, whether the write or
// the close found it.
TEST(FullDiskSave, ACreatedFileTellsTheCause)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("cheio.bin"));
    for (const qsizetype size : {qsizetype(100), qsizetype(100000)}) {
        SCOPED_TRACE(size);
        TFileMannager fm;
        ASSERT_EQ(fm.CreateFile(p, QStringLiteral("Teste"), true, 100), 0);
        FullDiskGuard full;
        ASSERT_TRUE(full.active());
        EXPECT_EQ(fm.WriteAndClose(QByteArray(size, 'c')), 15215);
        EXPECT_EQ(fm.SystemError(), EFBIG);
    }
}
