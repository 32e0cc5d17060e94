/*
 * Checks how script text is scrambled, stored and read back, how an INI document over such lines
 * answers lookups and rewrites them, and how two password encodings behave. The file tests save a
 * TScriptFile to a temporary directory and look at the result both through Load and as raw bytes.
 * A stored script is a 272-byte header, then the user pairs, then the lines, each scrambled and
 * closed by a zero byte, so text that would scramble to a zero has to be refused. Failures come
 * back as status numbers, with 0 for success. The IniDocument tests, apart from the database one,
 * work in memory.
 */
#include "support/PasswordText.h"
#include "support/ScrambleFormat.h"
#include "support/TFileMannager.h"
#include "support/TIniDataBase.h"
#include "support/TScriptFile.h"
#include "support/tests/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <iterator>

namespace {

// A new fixture is built for each test, so each one gets its own empty directory, which
// QTemporaryDir deletes with its contents afterwards. File names can therefore repeat between
// tests.
class ScriptFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
};

} // namespace

TEST(Scramble, ShiftDependsOnTheLengthAndUnscrambleRestores)
{
    // "AB", L = 2: 41h + 2 + 122 = 189 = BDh; 42h -> BEh. "~" (126), L = 1: 249.
    EXPECT_EQ(ScrambleFormat::scramble("AB").toHex(), QByteArray("bdbe"));
    EXPECT_EQ(ScrambleFormat::scramble("~").toHex(), QByteArray("f9"));
    // 255 + 1 + 122 = 378 -> 378 - 224 = 154 = 9Ah.
    EXPECT_EQ(ScrambleFormat::scramble("\xFF").toHex(), QByteArray("9a"));

    // Inverse for every byte 32..255 at several lengths.
    for (int len : {1, 7, 133, 200, 256, 999, 1000}) {
        QByteArray text(len, ' ');
        // 37 and 224 share no factor, so the step runs through all 224 values before it repeats:
        // 32, 69, 106 and so on. The lengths from 256 up thus hold every byte 32..255, while the
        // shorter ones hold a part of them.
        for (int i = 0; i < len; ++i)
            text[i] = char(32 + (i * 37) % 224);
        EXPECT_EQ(ScrambleFormat::unscramble(ScrambleFormat::scramble(text)), text) << len;
    }
}

TEST_F(ScriptFileTest, StoredBytesAreExact)
{
    TScriptFile s;
    s << "[A]" << "" << "k=v";
    // Users are kept apart from the lines as "name=password" entries; saving turns each into a
    // USERn/PASSWn pair.
    s.Users() << "ana=x1";
    const QString p = path("s.scr");
    ASSERT_EQ(s.Save(p), 0);

    const QByteArray bytes = readFile(p);
    // The header is built from empty program texts, so a script file does not say which program or
    // version wrote it. 3000 is the type number of script files.
    EXPECT_EQ(bytes.left(272), TFileMannager::BuildHeader({}, QStringLiteral("Base de scripts"), 3000));
    QByteArray expected;
    // The user pair comes before the lines although it was added last. An empty line is stored as
    // its zero byte alone, so the data area is 10 + 10 + 4 + 1 + 4 = 29 bytes and the file 301.
    for (const char *line : {"USER0=ana", "PASSW0=x1", "[A]", "", "k=v"})
        expected += ScrambleFormat::scramble(line) + QByteArray(1, '\0');
    EXPECT_EQ(bytes.mid(272).toHex(), expected.toHex());
    // "[A]": 5Bh + 3 + 122 = 216 = D8h; 41h -> BEh; 5Dh -> DAh.
    EXPECT_NE(bytes.indexOf(QByteArray("\xD8\xBE\xDA\0", 4)), -1);

    // The bytes entry points write and read the same file.
    QByteArray inMemory;
    ASSERT_EQ(s.ToBytes(inMemory), 0);
    EXPECT_EQ(inMemory, bytes);
    TScriptFile back;
    ASSERT_EQ(back.LoadFromBytes(bytes), 0);
    EXPECT_EQ(back, s);
    // The users are compared separately because they are not among the list's lines.
    EXPECT_EQ(back.Users(), s.Users());
    // The byte cut off is the zero that closes "k=v". Without it the last line counts as
    // unfinished and the whole load is refused.
    EXPECT_EQ(back.LoadFromBytes(bytes.left(bytes.size() - 1)), 15235);
}

TEST_F(ScriptFileTest, UsersMoveOutAndBackRenumbered)
{
    // The file is made from raw lines, so the numbering and the empty password of bob are exactly
    // as written here and not what Save would produce.
    QList<QByteArray> raw;
    for (const char *line : {"USER0=ana", "PASSW0=123", "USER1=bob", "PASSW1=", "[Geral]", "Idioma=1"})
        raw << TScriptFile::ScrambleLine(line);
    const QString p = path("u.scr");
    ASSERT_EQ(TScriptFile::WriteRawLines(p, raw), 0);

    TScriptFile s;
    ASSERT_EQ(s.Load(p), 0);
    // Load takes the leading pairs out of the lines and joins each into one entry. An empty
    // password still makes a user, "bob=".
    EXPECT_EQ(s.Users(), QStringList({"ana=123", "bob="}));
    EXPECT_EQ(s.first(), QStringLiteral("[Geral]"));
    EXPECT_EQ(s.size(), 2);

    // With ana gone, bob moves from index 1 to 0. The number in the file comes from the position
    // in the list, so he must be stored as USER0; the raw read below checks this, since a normal
    // load would hide the number.
    s.Users().removeFirst();
    ASSERT_EQ(s.Save(p), 0);
    TScriptFile back;
    ASSERT_EQ(back.Load(p), 0);
    EXPECT_EQ(back.Users(), QStringList({"bob="}));
    QList<QByteArray> stored;
    ASSERT_EQ(TScriptFile::ReadRawLines(p, stored), 0);
    EXPECT_EQ(TScriptFile::UnscrambleLine(stored[0]), QByteArray("USER0=bob"));
}

TEST_F(ScriptFileTest, UserRecordsOnlyFromTheFront)
{
    // remaining is the number of lines left after extraction. In the fourth case the lower-case
    // pair is accepted, but USER2 follows where USER1 is due, so extraction stops there: one user,
    // and the last two of the four lines stay.
    struct Case {
        QStringList lines;
        int users;
        qsizetype remaining;
    } cases[] = {
        {{"USER0=", "PASSW0=x", "[A]"}, 0, 3},             // empty name ends at once
        {{"[A]", "USER0=ana", "PASSW0=x"}, 0, 3},          // not in front: no users
        {{"USER0=ana", "[A]", "PASSW0=x"}, 0, 3},          // not a pair: stays
        {{"user0=ana", "passw0=x", "USER2=c", "PASSW2=y"}, 1, 2},
        {{"USER0=ana", "PASSW0=x"}, 1, 0},
    };
    for (const Case &c : cases) {
        TScriptFile s;
        // The cast assigns the list part alone, which puts the user lines among the ordinary ones
        // without going through Load, where they would already have been taken out.
        static_cast<QStringList &>(s) = c.lines;
        QStringList users;
        // Starts at -1 so that a count of 0 has to be written by the call and cannot be left over.
        int count = -1;
        EXPECT_EQ(s.ExtractUsers(users, count), 0);
        EXPECT_EQ(count, c.users) << c.lines.join('|').toStdString();
        EXPECT_EQ(users.size(), c.users);
        EXPECT_EQ(s.size(), c.remaining) << c.lines.join('|').toStdString();
    }
}

TEST_F(ScriptFileTest, LineLengthLimit)
{
    const QString p = path("len.scr");
    TScriptFile s;
    // 1000 is the longest line accepted; this half of the test checks that the limit itself still
    // passes both ways.
    s << QString(1000, QLatin1Char('a'));
    ASSERT_EQ(s.Save(p), 0);
    TScriptFile back;
    ASSERT_EQ(back.Load(p), 0);
    EXPECT_EQ(back.first().size(), 1000);

    const QByteArray before = readFile(p);
    // The first line is still valid, so the refusal shows that one bad line stops the whole save.
    s << QString(1001, QLatin1Char('a'));
    EXPECT_EQ(s.Save(p), 15230);
    EXPECT_EQ(readFile(p), before); // nothing written

    // A stored line longer than 1000 bytes is refused on load; the script is unchanged.
    ASSERT_EQ(TScriptFile::WriteRawLines(p, {TScriptFile::ScrambleLine(QByteArray(1001, 'a'))}), 0);
    // WriteRawLines accepted the 1001-byte line because it does not apply the limit, which is what
    // makes such a file possible here. Load does apply it.
    EXPECT_EQ(back.Load(p), 15230);
    EXPECT_EQ(back.size(), 1);
    EXPECT_EQ(back.first().size(), 1000);
}

TEST_F(ScriptFileTest, LinesThatWouldNotReadBackAreRefused)
{
    // 20h + 326 + 122 = 480 -> 256: the stored byte would be the zero separator.
    QByteArray zeroing(326, 'a');
    zeroing[0] = ' ';
    EXPECT_TRUE(TScriptFile::ScrambleLine(zeroing).contains('\0'));
    // IsStorableLine judges the plain text, before scrambling. Whether a byte is a problem depends
    // on the line's length as well as on its value: the same space in a line of another length can
    // be stored.
    EXPECT_FALSE(TScriptFile::IsStorableLine(zeroing));
    // A tab is below 20h, outside the range 32..255 that scrambling maps onto itself.
    EXPECT_FALSE(TScriptFile::IsStorableLine("tab\there"));
    EXPECT_TRUE(TScriptFile::IsStorableLine("key=valor \xE7"));

    TScriptFile s;
    s << QString::fromLatin1(zeroing);
    EXPECT_EQ(s.Save(path("z.scr")), 15230);
    // The line is checked before anything reaches the disk, so not even an empty file appears.
    EXPECT_FALSE(QFile::exists(path("z.scr")));
}

TEST_F(ScriptFileTest, BadFiles)
{
    const QString p = path("bad.scr");
    TScriptFile s;
    // This line is the witness: after each failed load below the script must still hold it and
    // nothing else.
    s << "keep";

    EXPECT_EQ(s.Load(path("missing.scr")), 15202);

    // Empty data area: no lines, no users.
    ASSERT_EQ(TScriptFile::WriteRawLines(p, {}), 0);
    TScriptFile empty;
    // The load that follows succeeds with no data, so it must replace this line with an empty list
    // and not leave it in place.
    empty << "x";
    EXPECT_EQ(empty.Load(p), 0);
    EXPECT_TRUE(empty.isEmpty());

    // Data without a final zero byte.
    writeFile(p, readFile(p) + TScriptFile::ScrambleLine("a") + QByteArray(1, '\0') + "tail");
    QList<QByteArray> raw;
    EXPECT_EQ(TScriptFile::ReadRawLines(p, raw), 15235);
    // ReadRawLines hands over the complete lines it met before the unfinished tail, here the
    // scrambled "a", together with the error. Load is stricter and takes nothing.
    EXPECT_EQ(raw.size(), 1);
    EXPECT_EQ(s.Load(p), 15235);
    EXPECT_EQ(s, QStringList({"keep"}));

    // Another file type, an altered header, a truncated file.
    {
        TFileMannager fm;
        // A well-formed file of type 128: its header is intact, so the type alone is the reason
        // for 15207.
        ASSERT_EQ(fm.CreateFile(p, QStringLiteral("Arquivo Descritor de Projeto"), true, 128), 0);
        ASSERT_EQ(fm.Close(), 0);
    }
    EXPECT_EQ(s.Load(p), 15207);
    ASSERT_EQ(TScriptFile::WriteRawLines(p, {"abc"}), 0);
    QByteArray bytes = readFile(p);
    // One changed header byte no longer agrees with the checksum stored at the end of the header.
    bytes[10] = 'x';
    writeFile(p, bytes);
    EXPECT_EQ(s.Load(p), 15208);
    // 100 bytes cannot hold the 272-byte header. The altered byte is still among them, but the
    // length is reported first.
    writeFile(p, bytes.left(100));
    EXPECT_EQ(s.Load(p), 15216);
    EXPECT_EQ(s, QStringList({"keep"}));
}

TEST(IniDocument, ParseLookupAndWrite)
{
    IniDocument ini;
    // The sample mixes the awkward cases: a key before any section, spaces around key and value, a
    // comment, an empty section, a section repeated in another case and a line without "=".
    ini.setLines({"orphan=1", "[Geral]", "  Idioma = 2 ", "; comment", "Hex=$1F", "Hex2=0x10", "Flag=1",
                  "Real=3,25", "Bad=abc", "", "[Vazia]", "[geral]", "Extra=x", "plain line"});
    // "[geral]" joins the earlier "[Geral]", so the name appears once, in its first spelling.
    EXPECT_EQ(ini.ReadSections(), QStringList({"Geral", "Vazia"}));
    EXPECT_EQ(ini.ReadInteger("GERAL", "idioma"), 2);
    EXPECT_EQ(ini.ReadInteger("Geral", "Hex"), 0x1F);
    EXPECT_EQ(ini.ReadInteger("Geral", "Hex2"), 0x10);
    // "abc" is present but is not a number, so the default is returned just as for a missing key.
    EXPECT_EQ(ini.ReadInteger("Geral", "Bad", 7), 7);
    EXPECT_EQ(ini.ReadInteger("Geral", "Missing", -3), -3);
    EXPECT_TRUE(ini.ReadBool("Geral", "Flag"));
    // A decimal comma is accepted on reading; values written further down use a point.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Geral", "Real"), 3.25);
    EXPECT_EQ(ini.ReadString("Geral", "Extra"), QStringLiteral("x"));
    EXPECT_EQ(ini.ReadString("Nada", "x", "def"), QStringLiteral("def"));
    EXPECT_EQ(ini.ReadSection("Geral"), QStringList({"Idioma", "Hex", "Hex2", "Flag", "Real", "Bad", "Extra"}));
    EXPECT_TRUE(ini.SectionExists("vazia"));
    // A key that stands before the first section header belongs to no section and cannot be
    // reached through a later one.
    EXPECT_FALSE(ini.ValueExists("Geral", "orphan"));

    // The write finds the existing key in any case and keeps its spelling, so the line becomes
    // "Idioma=3" in its old place.
    ini.WriteInteger("geral", "IDIOMA", 3);
    // Writing to a section that does not exist adds it at the end.
    ini.WriteBool("Novo", "B", false);
    ini.WriteFloat("Novo", "F", 0.5);
    ini.DeleteKey("Geral", "Bad");
    ini.EraseSection("Vazia");
    // Writing out also normalises the text: the orphan key, the comment and the original blank
    // line are gone, and one blank line follows each section. "plain line" survives although no
    // lookup finds it.
    EXPECT_EQ(ini.lines(), QStringList({"[Geral]", "Idioma=3", "Hex=$1F", "Hex2=0x10", "Flag=1", "Real=3,25",
                                        "Extra=x", "plain line", "", "[Novo]", "B=0", "F=0.5", ""}));
    EXPECT_EQ(ini.ReadSectionValues("Novo"), QStringList({"B=0", "F=0.5"}));
}

// A section long enough to be looked up through its key index answers as a short one:
// any case, the first of two equal keys, and after writes and deletions.
TEST(IniDocument, LongSectionsLookUpAsShortOnes)
{
    for (const int count : {4, 100}) {
        SCOPED_TRACE(count);
        QStringList lines{"[Lista]"};
        for (int i = 0; i < count; ++i)
            lines << QString("TX_%1=texto %1").arg(i, 3, 10, QChar('0'));
        // The repeated key differs in case alone, so it must lose to TX_000 above. "plain" has no
        // "=" and must not count as a key.
        lines << "tx_000=segundo" << "plain";
        IniDocument ini;
        ini.setLines(lines);
        EXPECT_EQ(ini.ReadString("LISTA", "Tx_000"), "texto 000");
        EXPECT_EQ(ini.ReadString("lista", QString("tx_%1").arg(count - 1, 3, 10, QChar('0'))),
                  QString("texto %1").arg(count - 1, 3, 10, QChar('0')));
        EXPECT_FALSE(ini.ValueExists("Lista", "plain"));
        // Changing one key and adding another after lookups have been made checks that a key
        // index, if there is one, follows the writes.
        ini.WriteString("Lista", "TX_000", "novo");
        ini.WriteString("Lista", "Novo", "n");
        EXPECT_EQ(ini.ReadString("Lista", "tx_000"), "novo");
        EXPECT_EQ(ini.ReadString("Lista", "NOVO"), "n");
        ini.DeleteKey("Lista", "tx_000");
        // The deletion leaves no entry under this name: the repeated "tx_000" must not come to
        // light once the first is gone.
        EXPECT_FALSE(ini.ValueExists("Lista", "TX_000"));
        EXPECT_EQ(ini.ReadString("Lista", "TX_001"), "texto 001");
        // TX_000 is gone and Novo has come, so for 100 the sum is 99 + 1 = 100. Neither the
        // repeated key nor "plain" is listed.
        EXPECT_EQ(ini.ReadSection("Lista").size(), count);
    }
}

// Integers as a section reads them: plain decimal read directly, everything else as the
// library reads it, and what does not read (too large, trailing text) as the default;
// keys asked for in any case, as Latin-1, UTF-16 or numbered.
TEST(IniDocument, SectionReadsIntegersAndKeysOfEveryForm)
{
    // The default asked for below is -1, a value no readable case has, so it marks a failed read.
    // 2147483648 is one more than an int can hold and gives the default, while -2147483648 just
    // fits.
    const struct {
        const char *value;
        int expected;
    } cases[] = {{"0", 0}, {"7", 7}, {"-12", -12}, {"+5", 5}, {" 42 ", 42}, {"007", 7}, {"-0", 0},
                 {"999999999", 999999999}, {"2147483647", 2147483647}, {"-2147483648", INT_MIN},
                 {"2147483648", -1}, {"99999999999", -1}, {"12a", -1}, {"1 2", -1}, {"-", -1}, {"+", -1},
                 {"$ff", 255}, {"0X1f", 31}, {"", -1}};
    QStringList lines{"[Item]"};
    for (size_t i = 0; i < std::size(cases); ++i)
        lines << QString("K%1=%2").arg(i).arg(QLatin1String(cases[i].value));
    lines << "Desc=texto" << "Flag=FALSE";
    IniDocument ini;
    ini.setLines(lines);
    const IniSection item = ini.SectionOf("ITEM");
    ASSERT_TRUE(item.Exists());
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The lower-case prefix with width 0 gives k0, k1, ... k18, which must match the stored
        // K0, K1, ... without regard to case. The same value is then read through the document
        // with a QString key.
        EXPECT_EQ(item.ReadInteger(NumberedKey("k", int(i), 0), -1), cases[i].expected) << cases[i].value;
        EXPECT_EQ(ini.ReadInteger("Item", QString("K%1").arg(i), -1), cases[i].expected) << cases[i].value;
    }
    EXPECT_EQ(item.ReadString(u"DESC"), "texto");
    EXPECT_EQ(item.ReadString(QLatin1StringView("desc")), "texto");
    // The default is true, so false can come from the stored "FALSE" alone.
    EXPECT_FALSE(item.ReadBool(u"flag", true));
    EXPECT_TRUE(item.ReadBool(u"missing", true));
    // K0, K1 and others exist, but a key has to match whole, not by its beginning.
    EXPECT_FALSE(item.ValueExists(QLatin1StringView("K")));
    EXPECT_FALSE(ini.SectionOf("Nada").Exists());
    // A section that does not exist can still be asked; it answers with the default.
    EXPECT_EQ(ini.SectionOf("Nada").ReadInteger(u"K0", 9), 9);
    // The width pads with zeros but does not cut: 12345 keeps its five digits at width 4. A minus
    // sign takes one of the places, so -5 at width 3 is "-05".
    EXPECT_EQ(QLatin1StringView(NumberedKey("KEY", 3, 2, "_LEV")), QLatin1StringView("KEY03_LEV"));
    EXPECT_EQ(QLatin1StringView(NumberedKey("ITEM_", 12345, 4)), QLatin1StringView("ITEM_12345"));
    EXPECT_EQ(QLatin1StringView(NumberedKey("N", -5, 3)), QLatin1StringView("N-05"));
}

// A script of more different short values than are shared reads every one back.
TEST(IniDocument, ManyDifferentValuesReadBack)
{
    QStringList lines{"[Lista]"};
    for (int i = 0; i < 10000; ++i)
        lines << QString("V%1=%2").arg(i).arg(i * 7);
    IniDocument ini;
    ini.setLines(lines);
    const IniSection list = ini.SectionOf("Lista");
    // The values run from 0 to 69993 and no two are alike. ASSERT stops at the first mismatch,
    // which avoids thousands of failure messages.
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(list.ReadInteger(NumberedKey("V", i, 0)), i * 7) << i;
}

TEST_F(ScriptFileTest, IniDataBaseLoadSaveKeepsUsers)
{
    TScriptFile s;
    s.Users() << "ana=1";
    s << "[Geral]" << "Count=1";
    const QString model = path("model.scr");
    ASSERT_EQ(s.Save(model), 0);

    TIniDataBase db(model);
    // The constructor loads the file itself and cannot return a status, so the result is asked for
    // afterwards.
    ASSERT_EQ(db.LoadStatus(), 0);
    EXPECT_EQ(db.Ini().ReadInteger("Geral", "Count"), 1);
    // The edit touches a line and not the users; the copy must show the new count and still carry
    // ana.
    db.Ini().WriteInteger("Geral", "Count", 2);
    const QString copy = path("copy.scr");
    ASSERT_EQ(db.Save(copy), 0);

    TScriptFile back;
    ASSERT_EQ(back.Load(copy), 0);
    EXPECT_EQ(back.Users(), QStringList({"ana=1"}));
    EXPECT_EQ(TIniDataBase(copy).Ini().ReadInteger("Geral", "Count"), 2);

    // A failed load keeps the document; a database whose file is gone cannot save.
    EXPECT_EQ(db.Load(path("none.scr")), 15202);
    EXPECT_EQ(db.Ini().ReadInteger("Geral", "Count"), 2);
    QFile::remove(model);
    // The target exists and could be replaced, but Save also depends on the database's own file,
    // so it fails with the status of a missing file.
    EXPECT_EQ(db.Save(copy), 15202);
    TIniDataBase missing(path("none.scr"));
    EXPECT_EQ(missing.LoadStatus(), 15202);
}

TEST(PasswordText, HexEncoding)
{
    const QString empty = EncodeHexPassword("");
    // The text is 24 hex digits, 12 bytes, whatever the password's length, so the size does not
    // give the length away.
    ASSERT_EQ(empty.size(), 24);
    ASSERT_TRUE(DecodeHexPassword(empty).has_value());
    // An empty password is a value in its own right; an optional without a value means that the
    // text was refused.
    EXPECT_EQ(*DecodeHexPassword(empty), QByteArray());

    // Ten characters are the most that fit; eleven give an empty string, which no valid encoding
    // equals.
    EXPECT_TRUE(EncodeHexPassword("12345678901").isEmpty());
    for (const QByteArray &pw : {QByteArray("A"), QByteArray("SENHA"), QByteArray("0123456789"),
                                QByteArray("\xE7\xE3\x80z")}) {
        const QString hex = EncodeHexPassword(pw);
        ASSERT_EQ(hex.size(), 24);
        EXPECT_EQ(hex, hex.toUpper());
        const auto back = DecodeHexPassword(hex);
        ASSERT_TRUE(back.has_value()) << pw.constData();
        EXPECT_EQ(*back, pw);
        // Lower-case digits are refused. The second condition lets a text pass that has no
        // letters, since lowering it changes nothing.
        EXPECT_FALSE(DecodeHexPassword(hex.toLower()).has_value() && hex != hex.toLower());
        // Changes the first digit, one in the middle and the last. For "A" digit 11 lies in the
        // filler after the terminator, so the filler is checked too and not just the password
        // bytes.
        for (int i : {0, 11, 23}) {
            QString changed = hex;
            changed[i] = changed[i] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
            EXPECT_FALSE(DecodeHexPassword(changed).has_value()) << i;
        }
    }
    // The layout, worked out by hand for "A" with the seed 4Bh: k = 4Bh + 3 x 41h = 10Eh,
    // kept 0Eh, at byte 11; byte 0 = 41h + 0Eh - 48 = 1Fh; the terminator byte 1 = 0Eh -
    // 3 - 48 = DBh; byte L + 1 is 0; bytes 3 to 10 = 0Eh - 3(j - 1) - 48 = D8h, D5h, ...
    const QString a = EncodeHexPassword("A");
    EXPECT_EQ(a, QStringLiteral("1FDB00D8D5D2CFCCC9C6C30E"));
    // An odd number of digits is refused, and so is a text of the right length with a character
    // that is not a hex digit.
    EXPECT_FALSE(DecodeHexPassword(a.left(23)).has_value());
    EXPECT_FALSE(DecodeHexPassword(a.left(22) + "G0").has_value());
}

TEST(PasswordText, Scramble)
{
    QByteArray out;
    EXPECT_EQ(ScramblePassword("ABC", out), 0);
    // 41h + 3 + 122 = 190 = BEh.
    EXPECT_EQ(out.toHex(), QByteArray("bebfc0"));
    QByteArray back;
    EXPECT_EQ(UnscramblePassword(out, back), 0);
    EXPECT_EQ(back, QByteArray("ABC"));
    EXPECT_EQ(UnscrambleText(out, back), 0);
    EXPECT_EQ(back, QByteArray("ABC"));
    // The explicit size 5 is needed to get the NUL into the array; a plain literal would end at
    // it.
    EXPECT_EQ(ScramblePassword(QByteArray("AB\0CD", 5), out), 0); // up to the NUL
    EXPECT_EQ(out.size(), 2);
}
