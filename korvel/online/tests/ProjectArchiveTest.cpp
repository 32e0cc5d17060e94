// The project archive: which files are packed, the password check, and unpacking that
// never leaves a half-written project folder nor writes outside it.

#include "korvel/online/ProjectArchive.h"

#include "platform/FilePaths.h"
#include "support/ByteBuffer.h"
#include "support/PasswordText.h"
#include "support/TZLibInterface.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QScopeGuard>
#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray scrambled(const char *text)
{
    QByteArray out;
    ScramblePassword(QByteArray(text), out);
    return out;
}

class ProjectArchiveTest : public ::testing::Test
{
protected:
    // A project "MAQ" with the required files (but `without`) and the listed optional ones.
    QString makeProject(const QStringList &optional = {}, const QString &without = {})
    {
        const QString folder = dir.filePath(QStringLiteral("proj"));
        QDir().mkpath(folder);
        for (const QString &ext : QStringList{"PJW", "LBF", "LDF", "ODF", "PFC", "TXT"} + optional) {
            if (ext != without) {
                EXPECT_TRUE(platform::FilePaths::writeWhole(folder + QStringLiteral("/MAQ.") + ext,
                                                            "conteúdo " + ext.toLatin1()));
            }
        }
        return folder + QStringLiteral("/MAQ.PJW");
    }
    // The folder's entries, hidden ones too.
    QStringList entries(const QString &folder) const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // A compressed group archive written from raw bytes (entries the writer refuses).
    QString rawArchive(const QByteArray &group)
    {
        const QString raw = dir.filePath(QStringLiteral("raw.grp")), packed = dir.filePath(QStringLiteral("raw.APP"));
        EXPECT_TRUE(platform::FilePaths::writeWhole(raw, group));
        EXPECT_EQ(TZLibInterface().CompressFile(raw, packed, 9), 0);
        return packed;
    }
    QTemporaryDir dir;
};

} // namespace

// The descriptor first, then the required files, then the optional ones that exist; a
// missing required file is 20012 and nothing is written.
TEST_F(ProjectArchiveTest, PacksTheProjectFilesInOrderAndRefusesAMissingRequiredOne)
{
    const QString pjw = makeProject({"SSP", "RFB", "MMI"});
    int status = -1;
    EXPECT_EQ(ProjectArchive::ProjectFiles(pjw, status),
              QStringList({"MAQ.PJW", "MAQ.LBF", "MAQ.LDF", "MAQ.ODF", "MAQ.PFC", "MAQ.TXT", "MAQ.MMI", "MAQ.RFB",
                           "MAQ.SSP"}));
    EXPECT_EQ(status, 0);

    QFile::remove(dir.filePath(QStringLiteral("proj/MAQ.TXT")));
    const QString archive = dir.filePath(QStringLiteral("MAQ.APP"));
    EXPECT_EQ(ProjectArchive::Pack(pjw, {}, archive), ProjectArchive::MissingFile);
    EXPECT_FALSE(QFile::exists(archive));
}

// Packed with the stored password, the project unpacks only with that password; a wrong
// one is 20543 and leaves the folder empty; no temporary file stays behind.
TEST_F(ProjectArchiveTest, RoundTripWithThePassword)
{
    // A temporary folder of this test's own, so that other tests running beside it cannot
    // add or remove temporaries in the folder it watches.
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    const auto restore = qScopeGuard([&oldTemp] {
        if (oldTemp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTemp);
    });
    ASSERT_EQ(QDir::tempPath(), temp.path());

    const QString pjw = makeProject({"DGS"});
    const QString archive = dir.filePath(QStringLiteral("MAQ.APP"));
    const QStringList tempBefore = entries(QDir::tempPath()).filter(QStringLiteral("korveltmp"));
    ASSERT_EQ(ProjectArchive::Pack(pjw, scrambled("SENHA"), archive), 0);

    const QString target = dir.filePath(QStringLiteral("alvo"));
    EXPECT_EQ(ProjectArchive::Unpack(archive, scrambled("OUTRA"), target, {}), ProjectArchive::WrongPassword);
    EXPECT_TRUE(entries(target).isEmpty());
    EXPECT_EQ(ProjectArchive::Unpack(archive, QByteArray(), target, {}), ProjectArchive::WrongPassword);

    QStringList written;
    ASSERT_EQ(ProjectArchive::Unpack(archive, scrambled("SENHA"), target, {}, &written), 0);
    EXPECT_EQ(entries(target), QStringList({"MAQ.DGS", "MAQ.LBF", "MAQ.LDF", "MAQ.ODF", "MAQ.PFC", "MAQ.PJW", "MAQ.TXT"}));
    EXPECT_EQ(written.size(), 7);
    EXPECT_EQ(readAll(target + QStringLiteral("/MAQ.LDF")), QByteArray("conteúdo LDF"));
    EXPECT_EQ(entries(QDir::tempPath()).filter(QStringLiteral("korveltmp")), tempBefore);

    // An archive without password opens with whatever was typed.
    const QString open = dir.filePath(QStringLiteral("ABERTO.APP"));
    ASSERT_EQ(ProjectArchive::Pack(pjw, {}, open), 0);
    EXPECT_EQ(ProjectArchive::Unpack(open, scrambled("QUALQUER"), dir.filePath(QStringLiteral("livre")), {}), 0);
}

// Files already in the folder are replaced only after the question; a No writes nothing.
TEST_F(ProjectArchiveTest, AsksBeforeReplacingFiles)
{
    const QString pjw = makeProject();
    const QString archive = dir.filePath(QStringLiteral("MAQ.APP"));
    ASSERT_EQ(ProjectArchive::Pack(pjw, {}, archive), 0);
    const QString target = dir.filePath(QStringLiteral("alvo"));
    QDir().mkpath(target);
    ASSERT_TRUE(platform::FilePaths::writeWhole(target + QStringLiteral("/MAQ.LBF"), "do usuário"));

    QStringList asked;
    auto answer = [&asked](bool yes) {
        return [&asked, yes](const QStringList &existing) {
            asked = existing;
            return yes;
        };
    };
    EXPECT_EQ(ProjectArchive::Unpack(archive, {}, target, answer(false)), ProjectArchive::Declined);
    EXPECT_EQ(asked, QStringList({target + QStringLiteral("/MAQ.LBF")}));
    EXPECT_EQ(entries(target), QStringList({"MAQ.LBF"}));
    EXPECT_EQ(readAll(target + QStringLiteral("/MAQ.LBF")), QByteArray("do usuário"));

    EXPECT_EQ(ProjectArchive::Unpack(archive, {}, target, answer(true)), 0);
    EXPECT_EQ(readAll(target + QStringLiteral("/MAQ.LBF")), QByteArray("conteúdo LBF"));
    EXPECT_EQ(entries(target).size(), 6);
}

// Damaged archives give their code and leave the folder as it was: a cut stream, a cut
// group, an entry leaving the folder, and garbage.
TEST_F(ProjectArchiveTest, DamagedArchivesLeaveTheFolderAlone)
{
    const QString pjw = makeProject();
    const QString archive = dir.filePath(QStringLiteral("MAQ.APP"));
    ASSERT_EQ(ProjectArchive::Pack(pjw, {}, archive), 0);
    const QByteArray whole = readAll(archive);

    // A group whose second entry climbs out of the folder.
    QByteArray group;
    LeWriter w(group);
    w.bytes(TGroupFiles::Signature.leftJustified(32, '\0')).u16(1101).u16(102).u16(2).zeros(64);
    for (const char *name : {"BOM.TXT", "..\\FORA.TXT"}) {
        w.u32(3).u32(0).cp1252(QString::fromLatin1(name), 256).cp1252(QStringLiteral("2026/06/15 12:00:00"), 32);
        w.bytes("abc", 3);
    }
    const QString climbing = rawArchive(group);

    struct Case {
        const char *what;
        QByteArray bytes;
    };
    const QString cutGroup = dir.filePath(QStringLiteral("cut.grp"));
    {
        QString grp = dir.filePath(QStringLiteral("g.grp"));
        ASSERT_EQ(TZLibInterface().DecompressFile(archive, grp), 0);
        ASSERT_TRUE(platform::FilePaths::writeWhole(cutGroup, readAll(grp).left(102 + 296 + 4)));
    }
    const QString cutGroupPacked = dir.filePath(QStringLiteral("cutgroup.APP"));
    ASSERT_EQ(TZLibInterface().CompressFile(cutGroup, cutGroupPacked, 9), 0);

    const Case cases[] = {
        {"cut stream", whole.left(whole.size() / 2)},
        {"cut group", readAll(cutGroupPacked)},
        {"climbing entry", readAll(climbing)},
        {"garbage", QByteArray(300, 'x')},
        {"empty", QByteArray()},
    };
    const QString target = dir.filePath(QStringLiteral("alvo"));
    QDir().mkpath(target);
    ASSERT_TRUE(platform::FilePaths::writeWhole(target + QStringLiteral("/MAQ.PJW"), "antigo"));
    for (const Case &c : cases) {
        const QString bad = dir.filePath(QStringLiteral("bad.APP"));
        ASSERT_TRUE(platform::FilePaths::writeWhole(bad, c.bytes));
        const int r = ProjectArchive::Unpack(bad, {}, target, [](const QStringList &) { return true; });
        EXPECT_NE(r, 0) << c.what;
        EXPECT_EQ(entries(target), QStringList({"MAQ.PJW"})) << c.what;
        EXPECT_EQ(readAll(target + QStringLiteral("/MAQ.PJW")), QByteArray("antigo")) << c.what;
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("FORA.TXT")))) << c.what;
    }
}

// An archive in memory is refused on its header before anything is staged, with the
// status the reader of a file gives: a bad signature, a newer version, a small header, a
// cut header, a negative count and a wrong password; a good one unpacks from both.
TEST_F(ProjectArchiveTest, ArchivesInMemoryAndOnDiskGiveTheSameStatus)
{
    const auto header = [](int version, int headerSize, int count, const QByteArray &password) {
        QByteArray group;
        LeWriter w(group);
        w.bytes(TGroupFiles::Signature.leftJustified(32, '\0')).u16(uint16_t(version)).u16(uint16_t(headerSize));
        w.u16(uint16_t(count)).zeros(32).bytes(password.leftJustified(32, '\0', true));
        return group;
    };
    QByteArray entry;
    LeWriter w(entry);
    w.u32(3).u32(0).cp1252(QStringLiteral("MAQ.TXT"), 256).cp1252(QStringLiteral("2026/06/15 12:00:00"), 32);
    w.bytes("abc", 3);
    const QByteArray stored = EncodeHexPassword(scrambled("SENHA")).toLatin1();
    QByteArray badSignature = header(1101, 102, 1, {}) + entry;
    badSignature[0] = 'X';

    struct Case {
        const char *what;
        QByteArray group;
        int status;
    };
    const Case cases[] = {
        {"bad signature", badSignature, TGroupFiles::BadArchive},
        {"newer version", header(1102, 102, 1, {}) + entry, TGroupFiles::BadVersion},
        {"small header", header(1101, 101, 1, {}) + entry, TGroupFiles::BadArchive},
        {"cut header", header(1101, 102, 1, {}).left(80), TGroupFiles::ReadFailed},
        {"header longer than the archive", header(1101, 1000, 1, {}) + entry, TGroupFiles::ReadFailed},
        {"negative count", header(1101, 102, -1, {}) + entry, TGroupFiles::BadArchive},
        {"wrong password", header(1101, 102, 1, stored) + entry, ProjectArchive::WrongPassword},
        {"good", header(1101, 102, 1, {}) + entry, 0},
    };
    for (const Case &c : cases) {
        const QString packed = rawArchive(c.group);
        const QString onDisk = dir.filePath(QStringLiteral("disco")), inMemory = dir.filePath(QStringLiteral("memoria"));
        QDir(onDisk).removeRecursively();
        QDir(inMemory).removeRecursively();
        EXPECT_EQ(ProjectArchive::Unpack(packed, scrambled("OUTRA"), onDisk, {}), c.status) << c.what;
        EXPECT_EQ(ProjectArchive::UnpackBytes(readAll(packed), scrambled("OUTRA"), inMemory, {}), c.status) << c.what;
        EXPECT_EQ(entries(inMemory), entries(onDisk)) << c.what;
        EXPECT_EQ(entries(inMemory), c.status == 0 ? QStringList{"MAQ.TXT"} : QStringList{}) << c.what;
    }
}
// An entry whose path passes through a link in the chosen folder that leads out of it
// (or nowhere) refuses the archive (15480) before anything is written; a chosen folder
// that is itself a link, and a link that stays inside the folder, are followed.
TEST_F(ProjectArchiveTest, EntriesThroughALinkOutOfTheFolderAreRefused)
{
    const auto group = [](const QStringList &names) {
        QByteArray bytes;
        LeWriter w(bytes);
        w.bytes(TGroupFiles::Signature.leftJustified(32, '\0')).u16(1101).u16(102).u16(uint16_t(names.size())).zeros(64);
        for (const QString &name : names) {
            w.u32(3).u32(0).cp1252(name, 256).cp1252(QStringLiteral("2026/06/15 12:00:00"), 32);
            w.bytes("abc", 3);
        }
        return bytes;
    };
    const QString elsewhere = dir.filePath(QStringLiteral("outro"));
    const QString target = dir.filePath(QStringLiteral("alvo"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/dentro")));
    ASSERT_TRUE(QFile::link(elsewhere, target + QStringLiteral("/link")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nada")), target + QStringLiteral("/solto")));
    ASSERT_TRUE(QFile::link(target + QStringLiteral("/dentro"), target + QStringLiteral("/atalho")));
    const QStringList before = entries(target);

    struct Case {
        const char *what;
        QStringList names;
        int status;
    };
    const Case cases[] = {
        {"file through a link out", {"MAQ.TXT", "link\\FORA.TXT"}, ProjectArchive::BadName},
        {"deeper through a link out", {"link\\sub\\FORA.TXT"}, ProjectArchive::BadName},
        {"through a link to nowhere", {"solto\\FORA.TXT"}, ProjectArchive::BadName},
        {"through a link inside", {"atalho\\MAQ.TXT"}, 0},
    };
    for (const Case &c : cases) {
        const int r = ProjectArchive::Unpack(rawArchive(group(c.names)), {}, target, [](const QStringList &) { return true; });
        EXPECT_EQ(r, c.status) << c.what;
        EXPECT_TRUE(entries(elsewhere).isEmpty()) << c.what;
        EXPECT_EQ(entries(target), before) << c.what;
    }
    EXPECT_EQ(readAll(target + QStringLiteral("/dentro/MAQ.TXT")), QByteArray("abc"));

    // The chosen folder reached through a link of its own.
    const QString chosen = dir.filePath(QStringLiteral("escolhida"));
    ASSERT_TRUE(QFile::link(elsewhere, chosen));
    EXPECT_EQ(ProjectArchive::Unpack(rawArchive(group({"MAQ.TXT"})), {}, chosen, {}), 0);
    EXPECT_EQ(readAll(elsewhere + QStringLiteral("/MAQ.TXT")), QByteArray("abc"));
}

TEST(ProjectArchiveNames, OnlyPlainNamesNameAPcFile)
{
    for (const char *good : {"MAQ.APP", "dados 1.dat", "a..b", "ÇÃO.TXT"})
        EXPECT_TRUE(ProjectArchive::IsPlainFileName(QString::fromUtf8(good))) << good;
    for (const char *bad : {"", ".", "..", "../MAQ.APP", "dir/MAQ.APP", "..\\MAQ.APP", "C:MAQ.APP", "/etc/passwd",
                            "a\tb"})
        EXPECT_FALSE(ProjectArchive::IsPlainFileName(QString::fromUtf8(bad))) << bad;
}
