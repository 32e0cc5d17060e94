/*
 * Tests the grouped archive format, its zlib compression and the folder listing and temporary
 * files that go with them. Archives are either written by the library and checked byte by byte, or
 * built by archiveBytes and damaged at known offsets to see which status the reader returns. Round
 * trips compare snapshots of the source and extracted folders. Each fixture test works in its own
 * temporary folder, and a refused input is expected to leave no output behind as well as to return
 * its status.
 */
#include "support/ByteBuffer.h"
#include "support/PasswordText.h"
#include "support/TZLibInterface.h"
#include "support/tests/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <zlib.h>

namespace {

// What a round trip must preserve for one path. The equality operator is what lets EXPECT_EQ
// compare two whole snapshot maps.
struct FileFacts {
    QByteArray data;
    qint64 mtime;
    bool operator==(const FileFacts &o) const { return data == o.data && mtime == o.mtime; }
};

// Relative path -> contents and modification time (seconds) of every file and folder.
std::map<QString, FileFacts> snapshot(const QString &root)
{
    std::map<QString, FileFacts> out;
    // Hidden entries are included so that a stray dot file on either side makes the comparison
    // fail.
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QFileInfo fi(p);
        const QString rel = QDir(root).relativeFilePath(p) + (fi.isDir() ? "/" : "");
        // Folders get a trailing "/" and time 0, because writing files into a folder changes its
        // own time and would make equal trees differ. File times are cut to seconds, the
        // resolution of the time text in an archive.
        out[rel] = fi.isDir() ? FileFacts{{}, 0} : FileFacts{readFile(p), fi.lastModified().toSecsSinceEpoch()};
    }
    return out;
}

// An archive built by hand: header, then (path, data) entries.
QByteArray archiveBytes(const QList<QPair<QByteArray, QByteArray>> &entries, int16_t version = 1101,
                        int16_t headerSize = 102, const QByteArray &password = {}, int16_t count = -1)
{
    // The fixed header is signature (32 bytes), version, header size and count (2 each), time (32)
    // and password (32), so 32 + 6 + 64 = 102. The fields therefore start at 0, 32, 34, 36, 38 and
    // 70.
    QByteArray a;
    LeWriter w(a);
    QByteArray sig("Velm Rizadiruro - GroupFiles");
    sig.append(32 - sig.size(), '\0');
    // A negative count argument means "use the real number of entries", so a negative count in the
    // file has to be patched into bytes 36 and 37 afterwards. A larger count than there are
    // entries can be passed directly.
    w.bytes(sig).i16(version).i16(headerSize).i16(count < 0 ? int16_t(entries.size()) : count);
    QByteArray time("2024/01/02 03:04:05");
    time.append(32 - time.size(), '\0');
    w.bytes(time);
    QByteArray pw = password;
    pw.append(32 - pw.size(), '\0');
    w.bytes(pw);
    // Fills a header declared larger than 102 bytes, so the first entry starts exactly at
    // headerSize.
    w.padTo(headerSize);
    for (const auto &e : entries) {
        QByteArray path = e.first;
        // A path of 256 bytes gets no padding and so no terminating zero, which the "unterminated"
        // case relies on.
        path.append(256 - path.size(), '\0');
        // An entry header is 4 + 4 + 256 + 32 = 296 bytes, followed directly by the data.
        w.i32(int32_t(e.second.size())).i32(0).bytes(path).bytes(time).bytes(e.second);
    }
    return a;
}

// GoogleTest builds a new fixture for each test, so the temporary folder starts empty and is
// removed with the fixture.
class GroupFilesTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
};

} // namespace

TEST_F(GroupFilesTest, FolderRoundTripKeepsNamesSizesTimes)
{
    const QDateTime t1 = QDateTime::fromString("2021-05-06T07:08:09", Qt::ISODate);
    const QDateTime t2 = QDateTime::fromString("2019-12-31T23:59:58", Qt::ISODate);
    writeFile(path("src/Proj/A.PJW"), QByteArray(40000, 'a'), t1);
    writeFile(path("src/Proj/sub/b.txt"), "b", t2);
    // The length is given explicitly because the data begins with a zero byte, where a plain
    // string literal would end.
    writeFile(path("src/Proj/sub/deep/c.bin"), QByteArray("\0\1\2", 3), t1);
    writeFile(path("src/Proj/empty.dat"), QByteArray(), t2);
    // A folder without files can only come back if folders are stored as entries of their own.
    QDir().mkpath(path("src/Proj/emptydir"));

    TZLibInterface z;
    ASSERT_EQ(z.CompressDirectory(path("src/Proj/"), "SENHA", {}, -1, path("proj.bcl")), 0);
    // The compressed stream is plain zlib: its first byte is 78h.
    EXPECT_EQ(uint8_t(readFile(path("proj.bcl"))[0]), 0x78);

    QByteArray seen;
    z.SetPasswordHandler([&](const std::optional<QByteArray> &pw) {
        // The handler gets the password in plain form. The "?" would show that none was passed,
        // and returning 0 lets the extraction go on.
        seen = pw.value_or("?");
        return 0;
    });
    ASSERT_EQ(z.ExtractArchive(path("proj.bcl"), path("out"), 0), 0);
    EXPECT_EQ(seen, QByteArray("SENHA"));
    EXPECT_EQ(snapshot(path("out/Proj")), snapshot(path("src/Proj")));
    // Guards against two empty snapshots comparing equal. The seven are A.PJW, empty.dat,
    // emptydir/, sub/, sub/b.txt, sub/deep/ and sub/deep/c.bin.
    EXPECT_EQ(snapshot(path("out/Proj")).size(), 7u);
}

TEST_F(GroupFilesTest, ArchiveLayoutAndSkippedNames)
{
    writeFile(path("base/one.txt"), "12345");
    // The list is both input and output: after the call it holds only the names that were skipped.
    // "dir\" does not exist on disk, but the trailing backslash makes it a folder entry, so it is
    // stored and not reported.
    QStringList names{"one.txt", "missing.txt", "dir\\"};
    TGroupFiles g;
    ASSERT_EQ(g.WriteArchive(path("base"), names, {}, path("a.grp"), "pw"), 0);
    EXPECT_EQ(names, QStringList{"missing.txt"});

    const QByteArray a = readFile(path("a.grp"));
    // Header, entry header of one.txt, its 5 bytes, and the entry header of the folder, which has
    // no data: 699 in all.
    ASSERT_EQ(a.size(), 102 + 296 + 5 + 296);
    LeReader r(a);
    EXPECT_EQ(a.left(29), QByteArray("Velm Rizadiruro - GroupFiles\0", 29));
    EXPECT_EQ(r.i16At(32), 1101);
    EXPECT_EQ(r.i16At(34), 102);
    EXPECT_EQ(r.i16At(36), 2);
    // The fifth character of the time field at 38 is the slash after the four-digit year. The time
    // itself varies from run to run, so only its shape is checked.
    EXPECT_EQ(a.mid(38 + 4, 1), QByteArray("/"));
    // The password is stored encoded, as 24 characters and a zero, not as typed.
    EXPECT_EQ(a.mid(70, 25), EncodeHexPassword("pw").toLatin1() + QByteArray(1, '\0'));
    EXPECT_EQ(r.i32At(102), 5);
    EXPECT_EQ(r.i32At(106), 0);
    EXPECT_EQ(a.mid(110, 8), QByteArray("one.txt\0", 8));
    EXPECT_EQ(a.mid(102 + 296, 5), QByteArray("12345"));
    // The second entry starts at 102 + 296 + 5 = 403. Its size is 0, and its path follows 8 bytes
    // later.
    EXPECT_EQ(r.i32At(102 + 296 + 5), 0);
    EXPECT_EQ(a.mid(102 + 296 + 5 + 8, 5), QByteArray("dir\\\0", 5));

    // Empty name list: count 0, nothing extracted. No password: field all zero.
    QStringList none;
    ASSERT_EQ(g.WriteArchive(path("base"), none, {}, path("e.grp"), {}), 0);
    const QByteArray e = readFile(path("e.grp"));
    EXPECT_EQ(e.size(), 102);
    EXPECT_EQ(e.mid(70, 32), QByteArray(32, '\0'));
    QStringList out;
    EXPECT_EQ(g.ReadArchive(path("e.grp"), path("eout"), 0, out), 0);
    EXPECT_TRUE(out.isEmpty());
    // The archive above read from its bytes extracts the same files.
    QStringList fromFile, fromBytes;
    ASSERT_EQ(g.ReadArchive(path("a.grp"), path("fout"), 0, fromFile), 0);
    ASSERT_EQ(g.ReadArchiveBytes(readFile(path("a.grp")), path("bout"), 0, fromBytes), 0);
    // The output lists hold full destination paths, so the two folders are made equal before
    // comparing.
    EXPECT_EQ(fromBytes.replaceInStrings(path("bout"), path("fout")), fromFile);
    // 150 bytes hold the whole header but only 48 of the 296 bytes of the first entry header,
    // which counts as truncated.
    EXPECT_EQ(g.ReadArchiveBytes(readFile(path("a.grp")).left(150), path("cout"), 0, fromBytes), 15473);
}

TEST_F(GroupFilesTest, PasswordLengthAndRenames)
{
    writeFile(path("base/sub/KORVEL_WP.PJW"), "x");
    writeFile(path("base/KORVEL_WP/KORVEL_WP.ODF"), "y");
    TGroupFiles g;
    QStringList names{"sub/KORVEL_WP.PJW"};
    // Eleven characters are one too many. The refusal comes before an archive is left at the
    // target, and ten are accepted.
    EXPECT_EQ(g.WriteArchive(path("base"), names, {}, path("p.grp"), "12345678901"), 15483);
    EXPECT_FALSE(QFile::exists(path("p.grp")));
    ASSERT_EQ(g.WriteArchive(path("base"), names, {}, path("p.grp"), "1234567890"), 0);

    // The rename replaces the file name only, not an earlier folder of the same name.
    names = QStringList{"KORVEL_WP\\KORVEL_WP.ODF", "sub\\KORVEL_WP.PJW"};
    // Renames are pairs of old and new name, matched without regard to case: "korvel_wp.odf" finds
    // KORVEL_WP.ODF. The pair "x", "y" matches nothing and does no harm.
    ASSERT_EQ(g.WriteArchive(path("base"), names, {"korvel_wp.odf", "PROJ.ODF", "x", "y"}, path("r.grp"), {}), 0);
    QStringList out;
    ASSERT_EQ(g.ReadArchive(path("r.grp"), path("rout"), 0, out), 0);
    EXPECT_EQ(readFile(path("rout/KORVEL_WP/PROJ.ODF")), QByteArray("y"));
    EXPECT_TRUE(QFile::exists(path("rout/sub/KORVEL_WP.PJW")));

    // A read-only source is grouped (it is opened read-only).
    QFile::setPermissions(path("base/sub/KORVEL_WP.PJW"), QFileDevice::ReadOwner);
    // Filled again because a write leaves just the skipped names in the list.
    names = QStringList{"sub\\KORVEL_WP.PJW"};
    EXPECT_EQ(g.WriteArchive(path("base"), names, {}, path("ro.grp"), {}), 0);

    // The handler's answer ends the read.
    g.SetPasswordHandler([](const std::optional<QByteArray> &pw) { return pw == QByteArray("1234567890") ? 777 : 0; });
    EXPECT_EQ(g.ReadArchive(path("p.grp"), path("pout"), 0, out), 777);
    EXPECT_FALSE(QFile::exists(path("pout/sub/KORVEL_WP.PJW")));
}

TEST_F(GroupFilesTest, StripLevels)
{
    // With one level stripped, "Proj\" becomes empty and is passed over, and "Proj\f.txt" becomes
    // "f.txt". That leaves two extracted files for three entries.
    writeFile(path("a.grp"), archiveBytes({{"Proj\\", {}}, {"Proj\\f.txt", "data"}, {"top.txt", "t"}}));
    TGroupFiles g;
    QStringList out;
    ASSERT_EQ(g.ReadArchive(path("a.grp"), path("dest"), 1, out), 0);
    EXPECT_EQ(readFile(path("dest/f.txt")), QByteArray("data"));
    EXPECT_EQ(readFile(path("dest/top.txt")), QByteArray("t")); // no "\\": stays
    EXPECT_EQ(out.size(), 2);
    EXPECT_TRUE(out[0].endsWith("dest/f.txt"));
}

TEST_F(GroupFilesTest, HostileArchivesAreRefused)
{
    // Three statuses are told apart here: 15480 for bad contents, 15481 for another version and
    // 15473 for data that ends too early.
    struct Case {
        const char *what;
        QByteArray bytes;
        int result;
    } cases[] = {
        {"parent", archiveBytes({{"..\\evil.txt", "x"}}), 15480},
        {"inner parent", archiveBytes({{"a\\..\\..\\evil.txt", "x"}}), 15480},
        {"absolute", archiveBytes({{"\\etc\\evil.txt", "x"}}), 15480},
        {"slash absolute", archiveBytes({{"/tmp/evil.txt", "x"}}), 15480},
        {"drive", archiveBytes({{"C:\\evil.txt", "x"}}), 15480},
        {"unterminated", archiveBytes({{QByteArray(256, 'a'), "x"}}), 15480},
        {"version", archiveBytes({}, 1102), 15481},
        {"signature", archiveBytes({}).replace(0, 4, "Xelm"), 15480},
        {"small header", archiveBytes({}, 1101, 60), 15480},
        {"negative count", archiveBytes({}, 1101, 102, {}, -1).replace(36, 2, QByteArray("\xFF\xFF", 2)), 15480},
        {"truncated header", archiveBytes({}).left(80), 15473},
        // Signature and version are judged on the first 36 bytes.
        {"truncated, signature", archiveBytes({}).replace(0, 4, "Xelm").left(40), 15480},
        {"truncated, version", archiveBytes({}, 1102).left(40), 15481},
        {"missing entries", archiveBytes({}, 1101, 102, {}, 3), 15473},
    };
    for (const Case &c : cases) {
        const QString a = path("h.grp");
        writeFile(a, c.bytes);
        TGroupFiles g;
        QStringList out;
        EXPECT_EQ(g.ReadArchive(a, path("dest"), 0, out), c.result) << c.what;
    }
    // "..\evil.txt" taken from dest would land here, in the folder above it.
    EXPECT_FALSE(QFile::exists(path("evil.txt")));

    // Sizes: negative, beyond the archive.
    QByteArray neg = archiveBytes({{"f.txt", "abcd"}});
    // Offset 102 is the size field of the first entry; four FFh bytes make it -1.
    neg.replace(102, 4, QByteArray("\xFF\xFF\xFF\xFF", 4));
    writeFile(path("n.grp"), neg);
    QByteArray longer = archiveBytes({{"f.txt", "abcd"}});
    // Stored low byte first, this is 70000000h: a valid positive size, but far more than the four
    // bytes that follow. It is therefore truncation, not bad contents.
    longer.replace(102, 4, QByteArray("\x00\x00\x00\x70", 4));
    writeFile(path("l.grp"), longer);
    TGroupFiles g;
    QStringList out;
    EXPECT_EQ(g.ReadArchive(path("n.grp"), path("dest"), 0, out), 15480);
    EXPECT_EQ(g.ReadArchive(path("l.grp"), path("dest"), 0, out), 15473);
    EXPECT_FALSE(QFile::exists(path("dest/f.txt")));

    // A larger header is accepted and its excess skipped.
    writeFile(path("big.grp"), archiveBytes({{"f.txt", "ok"}}, 1101, 140));
    EXPECT_EQ(g.ReadArchive(path("big.grp"), path("dest"), 0, out), 0);
    EXPECT_EQ(readFile(path("dest/f.txt")), QByteArray("ok"));

    // A link inside the destination does not lead outside it.
    QDir().mkpath(path("outside"));
    QDir().mkpath(path("dest2"));
    ASSERT_TRUE(QFile::link(path("outside"), path("dest2/link")));
    // The name contains no ".." and is not absolute, so only looking at where the existing link
    // leads can refuse it.
    writeFile(path("s.grp"), archiveBytes({{"link\\x.txt", "x"}}));
    EXPECT_EQ(g.ReadArchive(path("s.grp"), path("dest2"), 0, out), 15480);
    EXPECT_FALSE(QFile::exists(path("outside/x.txt")));
}

// The walk of an archive in memory up to its first written entry gives the reader's
// status for one refused before that entry, 0 for one that writes nothing, -1 once an
// entry writes.
TEST_F(GroupFilesTest, EntriesCheckedBeforeAnyWrite)
{
    QByteArray negative = archiveBytes({{"f.txt", "abcd"}});
    negative.replace(102, 4, QByteArray("\xFF\xFF\xFF\xFF", 4));
    QByteArray beyond = archiveBytes({{"f.txt", "abcd"}});
    beyond.replace(102, 4, QByteArray("\x00\x00\x00\x70", 4));
    const struct {
        const char *what;
        QByteArray bytes;
        // Stripping does not excuse a bad name: "..\evil.txt" with one level removed would be
        // plain "evil.txt", yet it is expected to give 15480.
        int strip;
        int result;
    } cases[] = {
        {"no entries", archiveBytes({}), 0, 0},
        {"stripped to nothing", archiveBytes({{"Proj\\", {}}, {"Proj\\", {}}}), 1, 0},
        {"a file", archiveBytes({{"f.txt", "x"}}), 0, -1},
        {"a folder", archiveBytes({{"Proj\\", {}}}), 0, -1},
        {"bad after a skipped one", archiveBytes({{"Proj\\", {}}, {"..\\evil.txt", "x"}}), 1, 15480},
        {"bad after a written one", archiveBytes({{"f.txt", "x"}, {"..\\evil.txt", "x"}}), 0, -1},
        {"the folder itself", archiveBytes({{".", "x"}}), 0, 15480},
        {"negative size", negative, 0, 15480},
        {"size beyond", beyond, 0, 15473},
        {"missing entries", archiveBytes({}, 1101, 102, {}, 3), 0, 15473},
        {"version", archiveBytes({}, 1102), 0, 15481},
        {"truncated header", archiveBytes({}).left(80), 0, 15473},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TGroupFiles::CheckEntriesBeforeWrite(c.bytes, path("dest"), c.strip), c.result) << c.what;
        // For -1 the full reader has something to write and may still fail later, as in "bad after
        // a written one", so its result need not match. For the other cases both must agree and
        // nothing may be listed as extracted.
        if (c.result < 0)
            continue;
        TGroupFiles g;
        QStringList out;
        EXPECT_EQ(g.ReadArchiveBytes(c.bytes, path("dest"), c.strip, out), c.result) << c.what;
        EXPECT_TRUE(out.isEmpty()) << c.what;
    }
}

TEST_F(GroupFilesTest, CompressionStatuses)
{
    TZLibInterface z;
    writeFile(path("in.bin"), QByteArray(50000, 'q'));
    // The three failures have their own statuses: missing source 15471, level outside zlib's -1 to
    // 9 15475, and a destination whose folder does not exist 15472.
    EXPECT_EQ(z.CompressFile(path("none"), path("o.z"), -1), 15471);
    EXPECT_EQ(z.CompressFile(path("in.bin"), path("o.z"), 10), 15475);
    EXPECT_FALSE(QFile::exists(path("o.z")));
    EXPECT_EQ(z.CompressFile(path("in.bin"), path("nodir/o.z"), 9), 15472);

    ASSERT_EQ(z.CompressFile(path("in.bin"), path("o.z"), 9), 0);
    const QByteArray packed = readFile(path("o.z"));
    QByteArray plain(50000, '\0');
    uLongf len = plain.size();
    // Unpacked with zlib itself, so the test does not depend on the library's own reader to prove
    // the format. len goes in as the buffer size and comes back as the unpacked length.
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef *>(plain.data()), &len,
                         reinterpret_cast<const Bytef *>(packed.constData()), packed.size()),
              Z_OK);
    EXPECT_EQ(plain, QByteArray(50000, 'q'));

    // Trailing bytes after the stream are not read; truncated or corrupt streams fail
    // and leave no destination.
    writeFile(path("t.z"), packed + "junk");
    EXPECT_EQ(z.DecompressFile(path("t.z"), path("t.out")), 0);
    EXPECT_EQ(readFile(path("t.out")), QByteArray(50000, 'q'));
    // A zlib stream ends with a 4-byte checksum. Cutting 3 bytes leaves the data complete but the
    // checksum not, and that must still fail.
    writeFile(path("t.z"), packed.left(packed.size() - 3));
    EXPECT_EQ(z.DecompressFile(path("t.z"), path("u.out")), 15476);
    EXPECT_FALSE(QFile::exists(path("u.out")));
    writeFile(path("t.z"), "not a zlib stream");
    EXPECT_EQ(z.DecompressFile(path("t.z"), path("t.out")), 15476);
    EXPECT_EQ(readFile(path("t.out")), QByteArray(50000, 'q')); // the old file stays

    // The same streams inflated in memory.
    QByteArray inflated;
    EXPECT_EQ(z.DecompressBytes(packed + "junk", inflated), 0);
    EXPECT_EQ(inflated, QByteArray(50000, 'q'));
    EXPECT_EQ(z.DecompressBytes(packed.left(packed.size() - 3), inflated), 15476);
    // The buffer held 50000 bytes from the call before, so this shows that a failure clears it
    // instead of leaving old or partial data.
    EXPECT_TRUE(inflated.isEmpty());
    EXPECT_EQ(z.DecompressBytes("not a zlib stream", inflated), 15476);

    // Stream headers inflate refuses are refused in memory as from a file, before any
    // stream is set up; a good header of a smaller window still inflates.
    const auto withHeader = [&packed](unsigned cmf, unsigned flg) {
        // Keeps the top three bits, which include the dictionary flag, and recomputes the low five
        // so that cmf * 256 + flg is a multiple of 31, as zlib demands. For 0x78 and 0xDA: 30720 +
        // 192 leaves 5, so 26 is added and 0xDA comes back. The outer % 31 turns 31 into 0. A
        // refusal is then due to the altered field, not to the check value.
        flg &= 0xE0;
        flg += (31 - (cmf * 256 + flg) % 31) % 31;
        QByteArray b = packed;
        b[0] = char(cmf);
        b[1] = char(flg);
        return b;
    };
    const struct {
        const char *what;
        QByteArray bytes;
        // "check" flips one bit, so the header is no longer a multiple of 31. 0x77 names method 7
        // instead of 8, 0x88 a window above zlib's 32K limit, and 0x20 asks for a preset
        // dictionary. 0x18 declares a 512-byte window, which is legal.
        int result;
    } headers[] = {
        {"empty", QByteArray(), 15476},
        {"one byte", packed.left(1), 15476},
        {"check", QByteArray(packed).replace(1, 1, QByteArray(1, char(packed[1] ^ 1))), 15476},
        {"method", withHeader(0x77, 0xDA), 15476},
        {"window", withHeader(0x88, 0xDA), 15476},
        {"dictionary", withHeader(0x78, 0xDA | 0x20), 15476},
        {"small window", withHeader(0x18, 0x01), 0},
    };
    for (const auto &h : headers) {
        writeFile(path("h.z"), h.bytes);
        EXPECT_EQ(z.DecompressFile(path("h.z"), path("h.out")), h.result) << h.what;
        EXPECT_EQ(z.DecompressBytes(h.bytes, inflated), h.result) << h.what;
        // The same buffer serves all cases, so a refused one must empty it.
        EXPECT_EQ(inflated, h.result == 0 ? QByteArray(50000, 'q') : QByteArray()) << h.what;
    }

    // Empty source round trip.
    writeFile(path("empty"), {});
    ASSERT_EQ(z.CompressFile(path("empty"), path("empty.z"), -1), 0);
    ASSERT_EQ(z.DecompressFile(path("empty.z"), path("empty.out")), 0);
    EXPECT_EQ(readFile(path("empty.out")), QByteArray());

    EXPECT_EQ(TZLibInterface::MapZlibError(Z_VERSION_ERROR), 15478);
    EXPECT_EQ(TZLibInterface::MapZlibError(Z_MEM_ERROR), 15477);
}

TEST_F(GroupFilesTest, ListFilesDepthAndExclusions)
{
    writeFile(path("b/F/a.txt"), "a");
    writeFile(path("b/F/.hidden/x"), "x");
    writeFile(path("b/F/skipme/y"), "y");
    writeFile(path("b/F/sub/z"), "z");
    writeFile(path("b/F/sub/deeper/w"), "w");
    TGroupFiles g;
    // Excludes by the start of the name, which drops skipme and what is in it. The dot folder is
    // missing from the expected list without any prefix for it.
    g.SetExcludedPrefix("skip");
    QStringList out;
    // Names are relative to the first folder, use backslashes, and end in one for a folder. Depth
    // 1 goes into sub and lists z, but not the folder deeper.
    ASSERT_EQ(g.ListFiles(path("b/"), path("b/F/"), 1, out), 0);
    // The order of directory entries is not fixed, so the list is sorted before comparing.
    out.sort();
    EXPECT_EQ(out, QStringList({"F\\", "F\\a.txt", "F\\sub\\", "F\\sub\\z"}));
    out.clear();
    ASSERT_EQ(g.ListFiles(path("b/"), path("b/F/"), -1, out), 0);
    EXPECT_TRUE(out.contains("F\\sub\\deeper\\w"));
    // An overlong start folder is refused with -1, not one of the numbered statuses.
    EXPECT_EQ(g.ListFiles(path("b/"), QString(258, 'x'), 1, out), -1);
}

TEST_F(GroupFilesTest, FolderOperationsLeaveNoTemporaryFiles)
{
    const QString temp = path("tmp");
    ASSERT_TRUE(QDir().mkpath(temp));
    const QByteArray saved = qgetenv("TMPDIR");
    // Qt takes its temporary folder from TMPDIR on Unix, so temporary files land in an otherwise
    // empty folder where a leftover is easy to see.
    qputenv("TMPDIR", QFile::encodeName(temp));
    auto leftovers = [&] { return QDir(temp).entryList(QDir::Files | QDir::Hidden); };
    QString probe;
    ASSERT_EQ(MakeTempFileName("BCL", probe), 0);
    // Without this check the later "nothing left" results would prove nothing if TMPDIR were
    // ignored. The name listed here also shows that MakeTempFileName creates the file, so the
    // caller has to remove it.
    EXPECT_EQ(leftovers(), QStringList{QFileInfo(probe).fileName()}); // the folder is in use
    QFile::remove(probe);

    TZLibInterface z;
    writeFile(path("bad.bcl"), "not a zlib stream");
    EXPECT_EQ(z.ExtractArchive(path("bad.bcl"), path("x"), 0), 15476);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();

    writeFile(path("src/f.txt"), "f");
    // 300 characters do not fit the 256-byte path field, so grouping fails with 15479 and the
    // temporary file must still be removed.
    QStringList names{QString(300, QLatin1Char('n'))};
    EXPECT_EQ(z.CompressFolder(path("src"), names, {}, path("o.bcl"), {}), 15479);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();

    names = QStringList{"f.txt"};
    ASSERT_EQ(z.CompressFolder(path("src"), names, {}, path("o.bcl"), {}), 0);
    ASSERT_EQ(z.ExtractArchive(path("o.bcl"), path("x"), 0), 0);
    EXPECT_EQ(readFile(path("x/f.txt")), QByteArray("f"));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();

    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing, so the former is unset again rather than set empty.
    if (saved.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", saved);
}

// Runs without the fixture, so the files go to the usual temporary folder and are removed by hand
// at the end.
TEST(MakeTempFileName, PrivateAndUnique)
{
    QString a, b;
    ASSERT_EQ(MakeTempFileName("BCL", a), 0);
    ASSERT_EQ(MakeTempFileName("BCL", b), 0);
    EXPECT_NE(a, b);
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith("BCL"));
    EXPECT_TRUE(a.endsWith(".tmp"));
    // Neither group nor others may read the file, as it can hold the contents of an archive while
    // it is being built or unpacked.
    EXPECT_EQ(QFileInfo(a).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    QFile::remove(a);
    QFile::remove(b);
}
