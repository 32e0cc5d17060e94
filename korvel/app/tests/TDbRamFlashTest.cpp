/*
 * Checks how TDbRamFlash turns operand values into its text file and back. Most tests drive one
 * round: values enter through SetValue, or raw text written by the fixture enters through Load,
 * then Save writes the file and its bytes are compared exactly. The rest cover parsing of a single
 * value, refusal of bad lines and sections, file errors, and the notice posted after a save.
 * Status 0 means success, and each kind of refusal has its own number that the tests pin. The
 * modified flag links the cases, since it decides whether SaveIfModified and the destructor write.
 */
#include "korvel/project/TDbRamFlash.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/app/tests/TMmiApiMessageRecorder.h"
#include "tests/GTestQt.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives each test its own temporary directory, removed with the fixture, so no file from one test
// can reach another. The path is set in SetUp but the file does not exist until a test writes or
// saves it.
class DbRamFlash : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("KORVEL_WP.RFB"));
    }

    // A file that cannot be opened reads as empty, so a missing file and an empty one look the
    // same here.
    QByteArray readFile() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The ASSERT leaves only this helper when the open fails; the calling test goes on, with the
    // failure already recorded.
    void writeFile(const QByteArray &text) const
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QTemporaryDir dir;
    QString path;
};

const QString WebSite = QStringLiteral("www.velm.example");
// Expected bytes at the start of each saved file once WebSite is set. The address between the
// brackets must match WebSite, and the blank line at the end belongs to the header, so a section
// follows it directly.
const QByteArray Header =
    "# KORVEL - [www.velm.example]\n"
    "# K O R V E L - NVRAM and Flash Data Base\n"
    "#         Velm Rizadiruro - Todos os direitos reservados\n"
    "\n"
    "#         Rem: Do not change this file. It is managed automaticaly by application\n"
    "\n";

} // namespace

TEST_F(DbRamFlash, EmptyBaseWritesOnlyTheHeader)
{
    TDbRamFlash db;
    EXPECT_TRUE(db.NeverLoaded());
    // The web address is what the creator sets, none until then.
    ASSERT_EQ(db.Save(path), 0);
    EXPECT_TRUE(readFile().startsWith("# KORVEL - []\n"));
    db.SetWebSite(WebSite);
    ASSERT_EQ(db.Save(path), 0);
    // Comparing the whole file, not just its start, shows that lists without items leave no
    // section heading behind.
    EXPECT_EQ(readFile(), Header);

    // The file's texts are Windows-1252.
    db.SetWebSite(QStringLiteral("www.velm.example/\u20AC"));
    ASSERT_EQ(db.Save(path), 0);
    // The euro sign U+20AC is the single byte 0x80 in Windows-1252, where UTF-8 would give three
    // bytes. The closing bracket also ends the hexadecimal escape, as it is no hexadecimal digit.
    EXPECT_TRUE(readFile().startsWith("# KORVEL - [www.velm.example/\x80]\n"));
}

TEST_F(DbRamFlash, SectionsAndItemFormats)
{
    {
        TDbRamFlash db;
        db.SetWebSite(WebSite);
        // Items go in out of operand order on purpose, and operand 4 is set again below, so the
        // file can show both the sorting and the replacement.
        ASSERT_EQ(db.SetValue(TDbRamFlash::RamM, 4, false, 7), 0);
        ASSERT_EQ(db.SetValue(TDbRamFlash::RamM, 2, false, -3.9f), 0);  // truncated toward zero
        ASSERT_EQ(db.SetValue(TDbRamFlash::RamM, 10, true, 255), 0);
        ASSERT_EQ(db.SetValue(TDbRamFlash::RamM, 11, true, -1), 0);
        ASSERT_EQ(db.SetValue(TDbRamFlash::RamM, 12, false, 70000), 0); // beyond 16 bits: as held
        ASSERT_EQ(db.SetValue(TDbRamFlash::RamD, 3, false, 1.5f), 0);
        ASSERT_EQ(db.SetValue(TDbRamFlash::FlashR, 0, false, 1), 0);
        ASSERT_EQ(db.SetValue(TDbRamFlash::RamM, 4, true, 8), 0);       // replaces, sets the flag
        EXPECT_TRUE(db.IsModified());
        ASSERT_EQ(db.Save(path), 0);
        EXPECT_FALSE(db.IsModified());
    }
    // Items come out by ascending operand, not in the order they were set: M0002 precedes M0004
    // although 4 was set first. A hexadecimal -1 is written as its 32-bit pattern FFFFFFFFh, and D
    // values carry six decimals. Each section ends with a blank line.
    EXPECT_EQ(readFile(), Header +
                              "[RM_OPERAND]\n"
                              "M0002=-3\n"
                              "M0004=8h\n"
                              "M0010=FFh\n"
                              "M0011=FFFFFFFFh\n"
                              "M0012=70000\n"
                              "\n"
                              "[RD_OPERAND]\n"
                              "D0003=1.500000\n"
                              "\n"
                              "[FR_OPERAND]\n"
                              "R0000=1\n"
                              "\n");

    TDbRamFlash db;
    ASSERT_EQ(db.Load(path), 0);
    EXPECT_FALSE(db.NeverLoaded());
    EXPECT_FALSE(db.IsModified());
    bool hex = false;
    float v = 0;
    ASSERT_EQ(db.GetValue(TDbRamFlash::RamM, 10, &hex, &v), 0);
    EXPECT_TRUE(hex);
    EXPECT_EQ(v, 255.0f);
    ASSERT_EQ(db.GetValue(TDbRamFlash::RamM, 11, &hex, &v), 0);
    EXPECT_TRUE(hex);
    // FFFFFFFFh must come back as -1, not as 4294967295, or a save followed by a load would change
    // the value.
    EXPECT_EQ(v, -1.0f);
    ASSERT_EQ(db.GetValue(TDbRamFlash::RamD, 3, &hex, &v), 0);
    EXPECT_FALSE(hex);
    EXPECT_EQ(v, 1.5f);
    // Six RamM calls leave five items, because operand 4 was given twice.
    ASSERT_EQ(db.List(TDbRamFlash::RamM).size(), 5u);
    EXPECT_EQ(db.List(TDbRamFlash::RamM).front().operand, 2);
    // An operand that is not in the list gives 30358; the R0000 item lives in FlashR and does not
    // answer for RamR.
    EXPECT_EQ(db.GetValue(TDbRamFlash::RamR, 0, &hex, &v), 30358);
    EXPECT_EQ(db.GetValue(TDbRamFlash::FlashR, 0, &hex, &v), 0);
}

TEST_F(DbRamFlash, ParseValueByList)
{
    // The hex and value members matter only for rows with status 0; a refused text is checked by
    // its status alone. In the rows, an R list turns any non-zero number into 1, so "7" gives 1,
    // and the h suffix works in either case, so "1aH" gives 1*16 + 10 = 26.
    struct Case {
        int key;
        const char *text;
        int status;
        bool hex;
        float value;
    } cases[] = {
        {TDbRamFlash::RamR, "7", 0, false, 1},
        {TDbRamFlash::FlashR, "0", 0, false, 0},
        {TDbRamFlash::RamR, "x", 30014, false, 0},
        {TDbRamFlash::RamM, "-1", 0, false, -1},
        {TDbRamFlash::RamM, "FFh", 0, true, 255},
        {TDbRamFlash::FlashM, "1aH", 0, true, 26},
        {TDbRamFlash::RamM, "h", 30014, false, 0},
        {TDbRamFlash::RamM, "12.5", 30014, false, 0},
        {TDbRamFlash::RamD, "1,5", 0, false, 1.5f},
        {TDbRamFlash::FlashD, "-2.25", 0, false, -2.25f},
        {TDbRamFlash::RamD, "1.000,5", 30014, false, 0},
        {TDbRamFlash::RamD, "1e60", 30014, false, 0},
        {TDbRamFlash::RamD, "", 30014, false, 0},
        {6, "1", 30358, false, 0},
        {-1, "1", 30358, false, 0},
    };
    // A comma or a point reads the same whatever the user's locale.
    const QLocale old;
    // Brazilian Portuguese writes the comma as decimal sign and the point as thousands separator,
    // so "1.000,5" would be a valid number to a parser that followed the locale. Here it must be
    // refused, while "-2.25" must still be read with a decimal point.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // The checks inside the loop are EXPECT, not ASSERT, so a failing row cannot leave the test
    // before the old default locale is put back.
    for (const Case &c : cases) {
        bool hex = false;
        float v = 0;
        EXPECT_EQ(TDbRamFlash::ParseValue(c.key, QString::fromLatin1(c.text), &hex, &v), c.status) << c.text;
        if (c.status == 0) {
            EXPECT_EQ(hex, c.hex) << c.text;
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    QLocale::setDefault(old);

    TDbRamFlash db;
    EXPECT_EQ(db.SetValue(6, 1, false, 1), 30358);
    // The file key has four digits, so 9999 is the highest operand it can express and 10000 is
    // refused. Neither refusal may set the modified flag.
    EXPECT_EQ(db.SetValue(TDbRamFlash::RamM, 10000, false, 1), 30358);
    EXPECT_FALSE(db.IsModified());
}

// Values another tool left beyond their operand's 16-bit word are named by the load and
// written back as they were read, never wrapped; the eight-digit form of a negative
// hexadecimal word reads back as the word it was.
TEST_F(DbRamFlash, ValuesBeyondTheOperandAreNamedAndNeverWrapped)
{
    // The 16-bit word runs from -32768 to 32767, and the rows sit on both sides of it. FFFFh and
    // FFFFFFFFh both stand for -1 and fit, but 12345h is 74565 and 80000000h is -2147483648, so
    // both are out of range. A decimal 65535 is out of range too: only the hexadecimal form is
    // read as a word pattern.
    const QByteArray items = "[RM_OPERAND]\n"
                             "M0000=32767\n"
                             "M0001=32768\n"
                             "M0002=-32769\n"
                             "M0003=FFFFFFFFh\n"
                             "M0004=FFFFh\n"
                             "M0005=12345h\n"
                             "M0006=80000000h\n"
                             "\n"
                             "[FM_OPERAND]\n"
                             "M0007=65535\n"
                             "\n";
    writeFile(Header + items);
    TDbRamFlash db;
    db.SetWebSite(WebSite);
    ASSERT_EQ(db.Load(path), 0);
    QStringList named;
    // Each refused item is shown as list key, operand and the text as read, so "4:7=65535" is
    // operand 7 of FlashM.
    for (const TDbRamFlash::ReadItem &r : db.OutOfRange())
        named << QStringLiteral("%1:%2=%3").arg(r.key).arg(r.operand).arg(r.text);
    EXPECT_EQ(named, QStringList({"1:1=32768", "1:2=-32769", "1:5=12345h", "1:6=80000000h", "4:7=65535"}));
    db.SetValue(TDbRamFlash::RamR, 0, false, 1); // modified, so written
    ASSERT_EQ(db.Save(path), 0);
    // FFFFh is the word -1, which the file writes in eight digits.
    EXPECT_EQ(readFile(), Header + "[RR_OPERAND]\nR0000=1\n\n" + QByteArray(items).replace("M0004=FFFFh", "M0004=FFFFFFFFh"));
}

TEST_F(DbRamFlash, LoadReadsSectionsWithoutBlankLinesAndLongLines)
{
    // The line is 69 characters long, 6 for the key and equals sign, 60 zeros and 3 for the
    // number, so a short line buffer would cut off the digits that matter.
    const QByteArray longValue = "D0001=" + QByteArray(60, '0') + "2.5";
    writeFile("# comment\n"
              "[RR_OPERAND]\n"
              "R0001=7\r\n"
              "[RM_OPERAND]\n"       // no blank line before it
              "M0002=5\n"
              "garbage that ends the section\n"
              "M0003=9\n"            // skipped: outside a section
              "[FD_OPERAND]\n" +
              longValue + "\n"
              "D0002=1,25\n");
    TDbRamFlash db;
    ASSERT_EQ(db.Load(path), 0);
    float v = 0;
    ASSERT_EQ(db.GetValue(TDbRamFlash::RamR, 1, nullptr, &v), 0);
    // The 7 was stored as 1, and the carriage return at the end of its line did not disturb the
    // number.
    EXPECT_EQ(v, 1.0f);
    ASSERT_EQ(db.GetValue(TDbRamFlash::RamM, 2, nullptr, &v), 0);
    EXPECT_EQ(v, 5.0f);
    EXPECT_EQ(db.GetValue(TDbRamFlash::RamM, 3, nullptr, &v), 30358);
    ASSERT_EQ(db.GetValue(TDbRamFlash::FlashD, 1, nullptr, &v), 0);
    EXPECT_EQ(v, 2.5f);
    ASSERT_EQ(db.GetValue(TDbRamFlash::FlashD, 2, nullptr, &v), 0);
    EXPECT_EQ(v, 1.25f);

    // The bytes entry points read and write as the file ones do.
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    TDbRamFlash fromBytes;
    ASSERT_EQ(fromBytes.LoadFromBytes(in.readAll()), 0);
    // Bytes have no file behind them, so no name is remembered, yet the content matches that of
    // the base loaded from the file.
    EXPECT_TRUE(fromBytes.FileName().isEmpty());
    EXPECT_EQ(fromBytes.ToBytes(), db.ToBytes());
    const QString out = path + QStringLiteral(".out");
    ASSERT_EQ(db.Save(out), 0);
    QFile saved(out);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), db.ToBytes());
}

TEST_F(DbRamFlash, BadLinesStopTheLoad)
{
    // The lines fail in turn for too few digits, a letter among the digits, a colon in place of
    // the equals sign, a value that is no number, and an empty value. A list size of 1 afterwards
    // also proves that M0003, which follows the bad line, was not read.
    for (const QByteArray &line : {QByteArray("M12=5"), QByteArray("M00a2=5"), QByteArray("M0002:5"),
                                  QByteArray("M0002=zz"), QByteArray("M0002=")}) {
        writeFile("[RM_OPERAND]\nM0001=1\n" + line + "\nM0003=3\n");
        TDbRamFlash db;
        EXPECT_EQ(db.Load(path), 30014) << line.constData();
        // Items read before the bad line stay; the base is not marked modified.
        EXPECT_EQ(db.List(TDbRamFlash::RamM).size(), 1u) << line.constData();
        EXPECT_FALSE(db.IsModified());
    }

    // An operand key of more than four digits cannot be held by the base.
    for (const QByteArray &line : {QByteArray("M00002=5"), QByteArray("M12345=5")}) {
        writeFile("[RM_OPERAND]\nM0001=1\n" + line + "\nM0003=3\n");
        TDbRamFlash db;
        EXPECT_EQ(db.Load(path), 30358) << line.constData();
        EXPECT_EQ(db.List(TDbRamFlash::RamM).size(), 1u) << line.constData();
    }
}

TEST_F(DbRamFlash, SectionOfNoListEndsTheLoad)
{
    // The items of an unknown list are refused by the base, so that the next save
    // cannot drop them silently; the sections after it are not read.
    writeFile("[RR_OPERAND]\nR0002=1\n\n[RX_OPERAND]\nX0001=5\n\n[RM_OPERAND]\nM0001=1\n");
    TDbRamFlash db;
    EXPECT_EQ(db.Load(path), 30358);
    EXPECT_EQ(db.List(TDbRamFlash::RamR).size(), 1u);
    EXPECT_TRUE(db.List(TDbRamFlash::RamM).empty());

    // Without items it opens and ends like any other section.
    writeFile("[FX_OPERAND]\n\n[RM_OPERAND]\nM0001=1\n");
    // The same object is loaded again after a failed load; the earlier failure does not carry
    // over.
    EXPECT_EQ(db.Load(path), 0);
    EXPECT_EQ(db.List(TDbRamFlash::RamM).size(), 1u);
}

TEST_F(DbRamFlash, FileErrors)
{
    TDbRamFlash db;
    db.SetValue(TDbRamFlash::RamR, 1, false, 1);
    EXPECT_EQ(db.Save(dir.filePath(QStringLiteral("missing/dir/X.RFB"))), 30074);
    // A failed save keeps the flag, so the change still counts as unsaved and can be written
    // later.
    EXPECT_TRUE(db.IsModified());
    EXPECT_EQ(db.Load(dir.filePath(QStringLiteral("NONE.RFB"))), 30075);
    // Load empties the base even when the file cannot be opened, so the unsaved item set above is
    // gone.
    EXPECT_TRUE(db.List(TDbRamFlash::RamR).empty());
    db.ClearAll();
}

TEST_F(DbRamFlash, SaveIfModifiedWritesAndNotifies)
{
    // Declared outside the inner block because the database posts to it from its destructor and
    // must not outlive it.
    MessageRecorder main;
    writeFile("[RM_OPERAND]\nM0001=1\n");
    {
        TDbRamFlash db(&main);
        db.SetWebSite(WebSite);
        ASSERT_EQ(db.Load(path), 0);
        bool saved = false;
        // Nothing changed since the load, so this succeeds without writing, and saved stays false.
        EXPECT_EQ(db.SaveIfModified(&saved), 0);
        EXPECT_FALSE(saved);
        EXPECT_EQ(db.Remove(TDbRamFlash::RamM, 1), 0);
        // Removing an item that is no longer there is still a success.
        EXPECT_EQ(db.Remove(TDbRamFlash::RamM, 1), 0);
        EXPECT_EQ(db.SaveIfModified(&saved), 0);
        EXPECT_TRUE(saved);
        // This is the first Drain, so it covers everything since the database was built: the load,
        // the skipped save and both removals add no message to the one from the real save.
        EXPECT_EQ(main.Drain(), (QList<std::pair<int, qint64>>{{51262, 0x40}}));
        EXPECT_EQ(readFile(), Header);
        // Left unsaved on purpose, so that the destructor at the end of the block has something to
        // write to the loaded path.
        db.SetValue(TDbRamFlash::RamD, 9, false, 2);
    }
    // Destruction saves the change made after the last write.
    EXPECT_EQ(main.Drain(), (QList<std::pair<int, qint64>>{{51262, 0x40}}));
    EXPECT_EQ(readFile(), Header + "[RD_OPERAND]\nD0009=2.000000\n\n");
}
