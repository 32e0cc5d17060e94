/*
 * Checks the typed file container: a 272-byte header with texts, a type number and a checksum,
 * followed by free data. Expected headers are built by hand or by arithmetic, so that the writer
 * is not compared with itself. CreateFile, Write and Close make a file, and the old one stays
 * until the commit; OpenFile checks the header before it allows Read, Seek or Write. Each call
 * reports a status, 0 for success, and several tests alter stored bytes to reach a given failure.
 */
#include "support/TFileMannager.h"
#include "support/tests/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

FileHeaderTexts korvelTexts()
{
    FileHeaderTexts t;
    t.productName = QStringLiteral("KORVEL");
    // The text is "2.9.03 ": the last number has two digits and a space follows.
    t.version = FileHeaderTexts::versionText(2, 9, 3);
    t.releaseDate = QStringLiteral("10/03/2010");
    // The accented letters check the encoding: each must be stored as one Latin-1 byte, E7h and
    // E3h, and not as two bytes of UTF-8.
    t.title = QStringLiteral("Ambiente de programação");
    t.maker = QStringLiteral("Fabricante");
    return t;
}

// The header built by hand from the documented layout.
QByteArray expectedHeader()
{
    QByteArray h(272, '\0');
    // Replaces as many bytes as it inserts, so the header stays 272 bytes long and the offsets
    // below hold.
    auto put = [&](int at, const QByteArray &s) { h.replace(at, s.size(), s); };
    put(0, QByteArray("\n\rKORVEL"));
    put(16, QByteArray("\n\r2.9.03 "));
    put(32, QByteArray("\n\r10/03/2010"));
    put(48, QByteArray("\n\rAmbiente de programa\xE7\xE3o"));
    put(112, QByteArray("\n\rFabricante"));
    put(144, QByteArray("\n\rArquivo de Preferencias"));
    h[177] = 0x1A;
    // The type is a 32-bit number with its low byte first; 100 fits in that byte and the other
    // three stay zero.
    h[188] = 100;
    uint32_t sum = 0;
    // The sum covers the bytes before offset 268, where it is stored itself. The cast matters:
    // where char is signed, E7h would count as -25 instead of 231.
    for (int i = 0; i < 268; ++i)
        sum += uint8_t(h[i]);
    for (int i = 0; i < 4; ++i)
        h[268 + i] = char((sum >> (8 * i)) & 0xFF);
    return h;
}

class FileMannagerTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    // EXPECT is used because ASSERT needs a function that returns void. Close puts the finished
    // file in place, so the returned path can be opened at once.
    QString writeSample(const char *name, const QByteArray &data = "DATA", int type = 100)
    {
        TFileMannager fm(korvelTexts());
        const QString p = path(name);
        EXPECT_EQ(fm.CreateFile(p, QStringLiteral("Arquivo de Preferencias"), true, type), 0);
        EXPECT_EQ(fm.Write(data), 0);
        EXPECT_EQ(fm.Close(), 0);
        return p;
    }
};

} // namespace

TEST_F(FileMannagerTest, HeaderBytesAreExact)
{
    const QString p = writeSample("a.pfc");
    const QByteArray bytes = readFile(p);
    // 272 bytes of header and the 4 of "DATA".
    ASSERT_EQ(bytes.size(), 276);
    EXPECT_EQ(bytes.left(272).toHex(), expectedHeader().toHex());
    EXPECT_EQ(bytes.mid(272), QByteArray("DATA"));
}

TEST_F(FileMannagerTest, ScriptTemplateHeaderChecksum)
{
    // All-zero texts: each field holds only "\n\r"; 6 * 23 + 1Ah + B8h + 0Bh = 167h.
    const QByteArray h = TFileMannager::BuildHeader({}, QStringLiteral(""), 3000);
    ASSERT_EQ(h.size(), 272);
    EXPECT_EQ(TFileMannager::HeaderChecksum(h), 0x167u);
    EXPECT_EQ(h.mid(268).toHex(), QByteArray("67010000"));
    // 3000 is 0BB8h, stored from the low byte up.
    EXPECT_EQ(h.mid(188, 4).toHex(), QByteArray("b80b0000"));
}

TEST_F(FileMannagerTest, LongTemplateTextsRunIntoTheNextFieldAndAreCut)
{
    FileHeaderTexts t;
    t.productName = QString(20, QLatin1Char('P')); // the template keeps 15
    t.title = QString(70, QLatin1Char('T'));       // the template keeps 63
    const QByteArray h = TFileMannager::BuildHeader(t, QStringLiteral("d"), 1);
    // The name field is 16 bytes and "\n\r" takes two. With the 15 letters kept, the text needs
    // 17, so it runs one letter into the version field, and writing the version there leaves 14.
    // This works only because the fields are written in ascending order; the title loses its 63rd
    // letter to the maker field in the same way.
    EXPECT_EQ(h.mid(0, 16), QByteArray("\n\r") + QByteArray(14, 'P'));
    EXPECT_EQ(h.mid(16, 3), QByteArray("\n\r\0", 3)); // the version write cut the product name
    EXPECT_EQ(h.mid(48, 64), QByteArray("\n\r") + QByteArray(62, 'T'));
    EXPECT_EQ(h.mid(112, 3), QByteArray("\n\r\0", 3));
}

TEST_F(FileMannagerTest, DescriptionLimit)
{
    TFileMannager fm;
    const QString p = path("d.bin");
    // 32 characters are refused before the file is created.
    EXPECT_EQ(fm.CreateFile(p, QString(32, QLatin1Char('x')), true, 1), 15211);
    EXPECT_FALSE(QFile::exists(p));
    EXPECT_EQ(fm.CreateFile(p, QString(31, QLatin1Char('x')), true, 1), 0);
    EXPECT_EQ(fm.Close(), 0);
    const QByteArray bytes = readFile(p);
    EXPECT_EQ(bytes.mid(146, 31), QByteArray(31, 'x'));
    // "\n\r" at 144 and 31 characters end at offset 176, so the closing NUL falls on 177, the
    // place of the 1Ah mark.
    EXPECT_EQ(uint8_t(bytes[177]), 0x1A); // the description's NUL is replaced
}

TEST_F(FileMannagerTest, OpenChecksTypeAndChecksum)
{
    const QString p = writeSample("b.bin", "xyz", 106);
    struct Case {
        int expected;
        // An expected type of 0 accepts whatever type the file has.
        int result;
    } cases[] = {{106, 0}, {0, 0}, {105, 15207}};
    for (const Case &c : cases) {
        TFileMannager fm;
        EXPECT_EQ(fm.OpenFile(p, c.expected), c.result) << c.expected;
        EXPECT_EQ(fm.IsOpen(), c.result == 0);
    }

    // A header byte changed: checksum failure. A data byte changed: no effect.
    QByteArray bytes = readFile(p);
    // Offset 273 is the second data byte, "y"; the checksum covers the header alone.
    bytes[273] = 'Q';
    writeFile(p, bytes);
    {
        TFileMannager fm;
        EXPECT_EQ(fm.OpenFile(p, 106), 0);
    }
    // Offset 50 is the first letter of the title, "A" turned into "B", so the sum is one more than
    // the stored value.
    bytes[50] = char(bytes[50] + 1);
    writeFile(p, bytes);
    {
        TFileMannager fm;
        EXPECT_EQ(fm.OpenFile(p, 106), 15208);
        EXPECT_FALSE(fm.IsOpen());
        int type = 0;
        // After a failed open the object counts as closed, so even the type cannot be asked for.
        EXPECT_EQ(fm.GetVersion(type), 15212);
    }
    // A stored checksum of 0 is not checked; a stored type of 0 passes any expected type.
    bytes.replace(268, 4, QByteArray(4, '\0'));
    bytes.replace(188, 4, QByteArray(4, '\0'));
    writeFile(p, bytes);
    TFileMannager fm;
    // The title byte is still altered, yet the file opens because a zero checksum switches the
    // comparison off.
    EXPECT_EQ(fm.OpenFile(p, 999), 0);
}

TEST_F(FileMannagerTest, MissingAndShortFiles)
{
    TFileMannager fm;
    EXPECT_EQ(fm.OpenFile(path("none.bin")), 15202);
    // One byte less than a header.
    writeFile(path("short.bin"), QByteArray(271, 'a'));
    EXPECT_EQ(fm.OpenFile(path("short.bin")), 15216);
    EXPECT_FALSE(fm.IsOpen());
    EXPECT_EQ(TFileMannager::GetDataSize(path("none.bin")), -1);

    // The second argument moves the status numbers to another range: the base changes from 15200
    // to 17000 and the offsets 2 and 16 stay the same.
    TFileMannager cravit({}, FileError::CravitBase);
    EXPECT_EQ(cravit.OpenFile(path("none.bin")), 17002);
    EXPECT_EQ(cravit.OpenFile(path("short.bin")), 17016);
}

TEST_F(FileMannagerTest, ReadStatusesAndSeek)
{
    const QString empty = writeSample("e.bin", QByteArray());
    EXPECT_EQ(TFileMannager::GetDataSize(empty), 0);
    TFileMannager fm;
    ASSERT_EQ(fm.OpenFile(empty), 0);
    char buf[8];
    // Nothing left to read gives 15217; further down, a read that gets fewer bytes than asked
    // gives 15218: after 4 of 10 bytes, 6 are left for a request of 8.
    EXPECT_EQ(fm.Read(buf, 4), 15217);
    EXPECT_EQ(fm.Seek(0, 0), 272);
    fm.Close();

    const QString p = writeSample("r.bin", "0123456789");
    ASSERT_EQ(fm.OpenFile(p), 0);
    EXPECT_EQ(fm.Read(buf, 4), 0);
    EXPECT_EQ(std::memcmp(buf, "0123", 4), 0);
    EXPECT_EQ(fm.Read(buf, 8), 15218);
    // Offsets from the start count from the data, but the result is the position in the file: 272
    // + 2 = 274. From the end it is 282 - 1 = 281, and from there one back is 280.
    EXPECT_EQ(fm.Seek(2, 0), 274);
    EXPECT_EQ(fm.Seek(-1, 2), 281);
    EXPECT_EQ(fm.Seek(-1, 1), 280);
    EXPECT_EQ(fm.Seek(0, 0), 272);
    // The buffer holds 8 bytes and the data has 10; the call refuses instead of cutting.
    EXPECT_EQ(fm.ReadAll(buf, 8), 15213);
    QByteArray all;
    EXPECT_EQ(fm.ReadAll(all), 0);
    EXPECT_EQ(all, QByteArray("0123456789"));
    EXPECT_EQ(fm.Write("x", 1), 15215); // read-only
    fm.Close();
    // Once closed, Seek answers -1 and the other calls 15212.
    EXPECT_EQ(fm.Seek(0, 0), -1);
    EXPECT_EQ(fm.Read(buf, 1), 15212);
    EXPECT_EQ(fm.ReadAll(all), 15212);
    EXPECT_EQ(fm.Write("x", 1), 15212);
}

TEST_F(FileMannagerTest, OpenModesUpdateInPlace)
{
    const QString p = writeSample("m.bin", "abcdef");
    {
        TFileMannager fm;
        ASSERT_EQ(fm.OpenFile(p, 0, 1), 0); // write, not truncated
        // The position after opening is the start of the data, so the header is not overwritten
        // and "cdef" stays.
        EXPECT_EQ(fm.Write("XY", 2), 0);
        fm.Close();
    }
    EXPECT_EQ(readFile(p).mid(272), QByteArray("XYcdef"));
    {
        TFileMannager fm;
        ASSERT_EQ(fm.OpenFile(p, 0, 2), 0); // read and write
        // Data offset 4 is file offset 276, the letter "e".
        EXPECT_EQ(fm.Seek(4, 0), 276);
        EXPECT_EQ(fm.Write("Z", 1), 0);
    } // destruction closes
    EXPECT_EQ(readFile(p).mid(272), QByteArray("XYcdZf"));

    // With the write permission removed, an open that asks for more than reading can fail.
    QFile::setPermissions(p, QFileDevice::ReadOwner);
    {
        // Read access with sharing bits only (40h): reopened read-only.
        TFileMannager fm;
        ASSERT_EQ(fm.OpenFile(p, 0, 0x40), 0);
        EXPECT_EQ(fm.Write("W", 1), 15215);
        char c = 0;
        EXPECT_EQ(fm.Read(&c, 1), 0);
        EXPECT_EQ(c, 'X');
    }
    EXPECT_EQ(readFile(p).mid(272), QByteArray("XYcdZf"));
    TFileMannager fm;
    const int st = fm.OpenFile(p, 0, 2); // root may write anyway
    // Permission bits do not stop root, so the result depends on who runs the test.
    EXPECT_TRUE(st == 0 || st == 15210) << st;
}

TEST_F(FileMannagerTest, FailedSaveKeepsTheOldFile)
{
    const QString p = writeSample("keep.bin", "old data");
    const QByteArray before = readFile(p);
    {
        TFileMannager fm(korvelTexts());
        ASSERT_EQ(fm.CreateFile(p, QStringLiteral("x"), true, 1), 0);
        EXPECT_EQ(fm.Write("partial", 7), 0);
        // CloseIfFailed gives back the failure it was handed and drops what was written, so the
        // error can be returned in one step.
        EXPECT_EQ(fm.CloseIfFailed(15215), 15215); // the writer gave up
    }
    EXPECT_EQ(readFile(p), before);
    {
        TFileMannager fm;
        ASSERT_EQ(fm.CreateFile(p, QStringLiteral("x"), true, 1), 0);
        EXPECT_EQ(fm.Write("new", 3), 0);
        // Until the commit the new content is kept apart, and a reader of this path still gets the
        // old file.
        EXPECT_EQ(readFile(p), before); // nothing replaced before the commit
    } // destruction commits a complete file
    EXPECT_EQ(readFile(p).mid(272), QByteArray("new"));
}

TEST_F(FileMannagerTest, WriterVersion)
{
    struct Case {
        const char *text;
        int result, major, minor, build;
    } cases[] = {
        {"2.9.03 ", 0, 2, 9, 3},
        {"2.9.03", 0, 2, 9, 3},
        {"v10.2", 0, 10, 2, 0},
        {"x 7", 0, 7, 0, 0},
        {"2..5", 0, 2, 0, 0},
        {"none", -1, 0, 0, 0},
        {"", -1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        // -5 cannot come from a version text, so a zero in the result was really written. After a
        // failure the three values are not checked.
        int a = -5, b = -5, d = -5;
        EXPECT_EQ(TFileMannager::ParseWriterVersion(QByteArray("\n\r") + c.text, a, b, d), c.result) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(std::make_tuple(a, b, d), std::make_tuple(c.major, c.minor, c.build)) << c.text;
        }
    }
    const QString p = writeSample("v.bin");
    TFileMannager fm;
    ASSERT_EQ(fm.OpenFile(p), 0);
    int a, b, d;
    EXPECT_EQ(fm.GetWriterVersion(a, b, d), 0);
    EXPECT_EQ(std::make_tuple(a, b, d), std::make_tuple(2, 9, 3));
    int type = 0;
    // Despite its name, GetVersion delivers the type number from the header, 100 here; the program
    // version comes from GetWriterVersion.
    EXPECT_EQ(fm.GetVersion(type), 0);
    EXPECT_EQ(type, 100);
}

TEST_F(FileMannagerTest, HeaderTextsRecordRoundTrip)
{
    const FileHeaderTexts t = korvelTexts();
    const QByteArray r = t.toRecord();
    // The record is as long as the five text fields of the header, 16 + 16 + 16 + 64 + 32 = 144,
    // and keeps their offsets, but its texts start without "\n\r".
    ASSERT_EQ(r.size(), 144);
    EXPECT_EQ(r.mid(16, 8), QByteArray("2.9.03 \0", 8));
    EXPECT_EQ(r.mid(112, 11), QByteArray("Fabricante\0", 11));
    const FileHeaderTexts back = FileHeaderTexts::fromRecord(r);
    // The title has accented letters, so this also checks that Latin-1 is read back correctly.
    EXPECT_EQ(back.title, t.title);
    EXPECT_EQ(back.maker, t.maker);
}
