/*
 * Checks the reading and writing of files that start with a 105-byte checked header, and two
 * number helpers. The header tests share one builder, which packs a valid header; the tests append
 * data, cut bytes off or corrupt it, then open the result from disk or from memory and compare
 * status codes, header fields and the data behind the header. The number tests cover the
 * recognition of finite floats from their bits and the parsing of decimal text under different
 * default locales.
 */
#include "support/LegacyFile.h"
#include "support/NumberText.h"
#include "support/tests/TestFiles.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A stored header: first text "AB\x90" (check 41h ^ 42h ^ FF90h = FF93h), type 600.
QByteArray legacyHeader(int16_t type = 600, const QByteArray &text1 = QByteArray("AB\x90"))
{
    LegacyFileHeader h;
    h.text[0] = text1;
    h.text[1] = "second";
    h.valueA = 0x1234;
    h.fileType = type;
    // The check is computed over packed bytes, so the header is packed once to get them and again
    // with the check filled in. The scan reads neither the check field nor the second text, so the
    // first pack may carry any check.
    QByteArray stored = h.pack();
    h.check = LegacyFileHeader::ComputeCheck(stored);
    return h.pack();
}

} // namespace

TEST(LegacyFile, LayoutAndCheck)
{
    const QByteArray h = legacyHeader();
    ASSERT_EQ(h.size(), 105);
    EXPECT_EQ(h.mid(36, 7), QByteArray("second\0", 7));
    // Numbers are stored low byte first: 1234h appears as 34 12, and type 600 (0258h) as 58 02.
    EXPECT_EQ(h.mid(95, 2).toHex(), QByteArray("3412"));
    EXPECT_EQ(h.mid(99, 2).toHex(), QByteArray("93ff")); // 41h ^ 42h ^ FF90h
    EXPECT_EQ(h.mid(101, 2).toHex(), QByteArray("5802"));

    // An empty first text carries check 0; the scan stops at the text bytes even when
    // none of them is zero.
    EXPECT_EQ(LegacyFileHeader::ComputeCheck(legacyHeader(600, QByteArray())), 0);
    QByteArray full(105, 'A');
    EXPECT_EQ(LegacyFileHeader::ComputeCheck(full), 'A'); // 95 times 41h: odd count
}

TEST(LegacyFile, OpenCases)
{
    QTemporaryDir dir;
    const QString p = dir.filePath("a.pjt");
    writeFile(p, legacyHeader() + "payload");

    struct Case {
        int16_t expected;
        int result;
    } cases[] = {{600, 0}, {0, 0}, {601, 15207}};
    // An expected type of 0 accepts any stored type, while 601 against the stored 600 is refused.
    for (const Case &c : cases) {
        LegacyFileHeader h;
        EXPECT_EQ(OpenLegacyFile(p, h, c.expected, LegacyOpenMode::Read), c.result);
        EXPECT_EQ(h.file() != nullptr, c.result == 0); // closed on every failure
        if (c.result == 0) {
            EXPECT_EQ(h.fileType, 600);
            EXPECT_EQ(h.valueA, 0x1234);
            EXPECT_EQ(GetLegacyDataSize(h), 7);
            EXPECT_EQ(h.file()->readAll(), QByteArray("payload"));
        }
        CloseLegacyFile(h);
        // Once closed, the header gives a status code here instead of the 7 bytes of payload.
        EXPECT_EQ(GetLegacyDataSize(h), 15203);
    }

    LegacyFileHeader h;
    EXPECT_EQ(OpenLegacyFile(dir.filePath("none"), h, 0, 1), 15202);
    // The last argument moves the base of the status codes: 15202 becomes 17002 with base 17000,
    // and 15216 below becomes 17016.
    EXPECT_EQ(OpenLegacyFile(dir.filePath("none"), h, 0, 1, 17000), 17002);
    QByteArray bad = legacyHeader();
    // With 'Z' the text gives 5Ah ^ 42h ^ FF90h = FF88h, but the stored check is still FF93h. The
    // type matches, so only the check can fail.
    bad[0] = 'Z';
    writeFile(p, bad);
    EXPECT_EQ(OpenLegacyFile(p, h, 600, 1), 15208);
    EXPECT_EQ(h.file(), nullptr);
    writeFile(p, legacyHeader().left(104));
    EXPECT_EQ(OpenLegacyFile(p, h, 600, 1), 15216);
    EXPECT_EQ(OpenLegacyFile(p, h, 600, 1, 17000), 17016);
    // A stored type of 0 passes any expected type; exactly 105 bytes: data size 0.
    writeFile(p, legacyHeader(0));
    ASSERT_EQ(OpenLegacyFile(p, h, 601, 1), 0);
    EXPECT_EQ(GetLegacyDataSize(h), 0);
    // The name is matched without regard to case.
    EXPECT_EQ(OpenLegacyFile(dir.filePath("A.PJT"), h, 0, 1), 0);
}

// Opening the bytes of a file gives what a read-only open of the file gives: status,
// header fields, data size and the data behind the header.
TEST(LegacyFile, BytesOpenAsTheFile)
{
    QTemporaryDir dir;
    const QString p = dir.filePath("b.dat");
    QByteArray badCheck = legacyHeader() + "data";
    badCheck[0] = 'Z';
    struct Case {
        QByteArray stored;
        int16_t expected;
        int result;
    } cases[] = {{legacyHeader() + "payload", 600, 0},  {legacyHeader() + "payload", 0, 0},
                 {legacyHeader(), 600, 0},              {legacyHeader(0) + "x", 601, 0},
                 {legacyHeader() + "payload", 601, 15207}, {badCheck, 600, 15208},
                 {legacyHeader().left(104), 600, 15216}, {QByteArray(), 0, 15216}};
    for (const Case &c : cases) {
        writeFile(p, c.stored);
        LegacyFileHeader fromFile;
        LegacyFileHeader fromBytes;
        ASSERT_EQ(OpenLegacyFile(p, fromFile, c.expected, LegacyOpenMode::Read), c.result) << c.stored.toHex().constData();
        ASSERT_EQ(OpenLegacyBytes(c.stored, fromBytes, c.expected), c.result) << c.stored.toHex().constData();
        EXPECT_EQ(fromBytes.pack(), fromFile.pack());
        EXPECT_EQ(GetLegacyDataSize(fromBytes), GetLegacyDataSize(fromFile));
        EXPECT_EQ(fromBytes.device() != nullptr, c.result == 0);   // closed on every failure
        // Bytes in memory have no file behind them, so even a successful open leaves this null;
        // code that serves both sources must read through device().
        EXPECT_EQ(fromBytes.file(), nullptr);
        if (c.result == 0) {
            EXPECT_EQ(fromBytes.device()->readAll(), fromFile.device()->readAll());
        }
    }
    LegacyFileHeader h;
    EXPECT_EQ(OpenLegacyBytes(QByteArray(3, 'a'), h, 0, 17000), 17016);
}

TEST(LegacyFile, WriteModes)
{
    QTemporaryDir dir;
    const QString p = dir.filePath("w.dat");
    const QByteArray header = legacyHeader();
    {
        // Each block ends the header's life before the file is read back, so that buffered writes
        // have reached the disk.
        writeFile(p, header + "abcdef");
        LegacyFileHeader h;
        ASSERT_EQ(OpenLegacyFile(p, h, 600, LegacyOpenMode::Write), 0);
        h.file()->write("XY");
    }
    // Write starts behind the header and keeps what it does not overwrite: XY replaces ab, and
    // cdef stays.
    EXPECT_EQ(readFile(p).mid(105), QByteArray("XYcdef"));
    {
        LegacyFileHeader h;
        ASSERT_EQ(OpenLegacyFile(p, h, 600, LegacyOpenMode::Append), 0);
        h.file()->write("++");
    }
    EXPECT_EQ(readFile(p).mid(105), QByteArray("XYcdef++"));
    {
        LegacyFileHeader h;
        ASSERT_EQ(OpenLegacyFile(p, h, 600, LegacyOpenMode::Rewrite), 0);
        EXPECT_EQ(h.file()->pos(), 105);
        h.file()->write("new");
    }
    // Rewrite drops the old data but keeps the header, so the whole file is compared.
    EXPECT_EQ(readFile(p), header + "new");
    {
        LegacyFileHeader h;
        ASSERT_EQ(OpenLegacyFile(p, h, 600, LegacyOpenMode::ReadWrite), 0);
        EXPECT_EQ(h.file()->read(1), QByteArray("n"));
    }
    EXPECT_EQ(CheckFileAccess(p, 0), 0);
    EXPECT_EQ(CheckFileAccess(dir.filePath("none"), 0), -1);
}

TEST(NumberText, IsFiniteFloat)
{
    // The argument is the raw bit pattern. An exponent of all ones means infinity or NaN;
    // 7F7FFFFFh is the largest finite value and 80000000h is negative zero.
    EXPECT_FALSE(IsFiniteFloat(0x7F800000u));
    EXPECT_FALSE(IsFiniteFloat(0x7FC00000u));
    EXPECT_FALSE(IsFiniteFloat(0xFF800000u));
    EXPECT_TRUE(IsFiniteFloat(0x7F7FFFFFu));
    EXPECT_TRUE(IsFiniteFloat(0x00000001u)); // denormal
    EXPECT_TRUE(IsFiniteFloat(0x80000000u));
}

TEST(NumberText, ParseFloatText)
{
    // The default locale is shared by the whole process, so it is kept here and restored at the
    // end for the tests that follow.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QString t = QStringLiteral("  3.5 ");
    EXPECT_FLOAT_EQ(ParseFloatText(t), 3.5f);
    // The caller's text is changed too: it is trimmed and its separator becomes that of the
    // locale.
    EXPECT_EQ(t, QStringLiteral("3,5"));
    QString empty;
    EXPECT_EQ(ParseFloatText(empty), 0.0f);
    QString grouped = QStringLiteral("1.234,5");
    EXPECT_THROW(ParseFloatText(grouped), EConvertError);
    // Only the first separator is converted, so grouped digits do not parse. The text stays
    // rewritten even though the call throws.
    EXPECT_EQ(grouped, QStringLiteral("1,234,5"));

    QLocale::setDefault(QLocale::c());
    QString comma = QStringLiteral("-2,25");
    EXPECT_FLOAT_EQ(ParseFloatText(comma), -2.25f);
    EXPECT_EQ(comma, QStringLiteral("-2.25"));
    QString bad = QStringLiteral("abc");
    EXPECT_THROW(ParseFloatText(bad), EConvertError);
    QString onlyFirst = QStringLiteral("1,2,3");
    EXPECT_THROW(ParseFloatText(onlyFirst), EConvertError);
    EXPECT_EQ(onlyFirst, QStringLiteral("1.2,3"));
    QLocale::setDefault(saved);
}
