// The operator-terminal editors' rules without a screen: the display's editing rules,
// the field dialog's checks, key records and masks, password levels and the limits.

#include "korvel/project/MmiConfigStruct.h"
#include "korvel/terminal/DspMemoModel.h"
#include "korvel/terminal/FieldRules.h"
#include "korvel/terminal/PasswordRules.h"
#include "korvel/terminal/TerminalTables.h"
#include "support/Texts.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using K = DspMemoModel;

// The snapshot is taken last, so it holds these lines: a fresh model reports IsModified false, and
// Escape returns to this text. The caret starts at row 0, column 0 in overwrite mode, which the
// tests below rely on when they type without setting it.
DspMemoModel memo(int rows, int columns, const QStringList &lines)
{
    DspMemoModel m;
    m.SetSize(rows, columns);
    m.SetLines(lines);
    m.TakeSnapshot();
    return m;
}

// Feeds one Character key per character and ignores what KeyPress returns, so a refused character
// goes unnoticed here. Tests about refusal call KeyPress themselves.
void type(DspMemoModel &m, const QString &text)
{
    for (QChar c : text)
        m.KeyPress(K::Character, c);
}

// The language must be set before the body runs, because these tests compare loaded texts with
// Portuguese literals such as "Tecla sem programação". Tests that compare no loaded text use plain
// TEST.
class TerminalTexts : public ::testing::Test
{
protected:
    void SetUp() override { SetTextLanguage(0x0416); }
};

} // namespace

TEST(DspMemoRules, OverwriteReplacesAndStopsAtTheLastColumn)
{
    DspMemoModel m = memo(2, 4, {QStringLiteral("abcd")});
    type(m, QStringLiteral("XY"));
    EXPECT_EQ(m.Lines().value(0), QStringLiteral("XYcd"));
    // Column 4 is one past the last character of a four-column row. The caret may stand there
    // although no character fits, and Backspace then removes the "d" at column 3.
    m.SetCaret({0, 4});
    // Typing at the display's width is refused; Backspace there works.
    EXPECT_FALSE(m.KeyPress(K::Character, QLatin1Char('Z')));
    EXPECT_EQ(m.Lines().value(0), QStringLiteral("XYcd"));
    EXPECT_TRUE(m.KeyPress(K::Backspace));
    EXPECT_EQ(m.Lines().value(0), QStringLiteral("XYc"));
    EXPECT_TRUE(m.IsModified());
}

TEST(DspMemoRules, InsertModePushesTheLastCharacterOutOfAFullRow)
{
    DspMemoModel m = memo(2, 4, {QStringLiteral("abcd")});
    EXPECT_TRUE(m.KeyPress(K::Insert));
    EXPECT_TRUE(m.InsertMode());
    m.SetCaret({0, 1});
    type(m, QStringLiteral("X"));
    // Inserting X at column 1 makes "aXbcd", five characters for four columns, so the "d" at the
    // end is lost rather than the typed character refused, as overwrite mode does at the width.
    EXPECT_EQ(m.Lines().value(0), QStringLiteral("aXbc"));
    EXPECT_EQ(m.Caret().column, 2);
    // A short row simply grows.
    DspMemoModel s = memo(1, 4, {QStringLiteral("ab")});
    s.KeyPress(K::Insert);
    type(s, QStringLiteral("Z"));
    EXPECT_EQ(s.Lines().value(0), QStringLiteral("Zab"));
}

// Backspace at a row's start and Delete at its end join two rows only when the joined
// text fits the display: a join that would push text past the last column is refused and
// noted, the rows as they were. A full row that loses a character to an insert notes it.
TEST(DspMemoRules, AJoinNeverPushesTextPastTheDisplay)
{
    // Both rows are exactly 16 characters, the display's width. Even without their trailing blanks
    // they hold 12 and 14 characters, 26 together, so no reading of the padding makes the join
    // fit.
    const QStringList padded{QStringLiteral("LINHA1 teste    "), QStringLiteral("ZLINHA2W@R0002  ")};
    struct Case {
        const char *name;
        K::Pos caret;
        K::Key key;
    };
    // The two keys meet the same row boundary from opposite sides: Backspace from column 0 of row
    // 1, Delete from column 16, the end of row 0. Both must follow the same join rule.
    for (const Case &c : {Case{"Backspace", {1, 0}, K::Backspace}, Case{"Delete", {0, 16}, K::Delete}}) {
        SCOPED_TRACE(c.name);
        DspMemoModel m = memo(2, 16, padded);
        m.SetCaret(c.caret);
        EXPECT_FALSE(m.KeyPress(c.key));
        EXPECT_EQ(m.LastNote(), K::Note::JoinRefused);
        EXPECT_EQ(m.Lines(), padded);
        EXPECT_FALSE(m.IsModified());
        // Rows that fit together are joined.
        DspMemoModel s = memo(2, 16, {QStringLiteral("LIGA"), QStringLiteral("MOTOR")});
        // Column 4 is the end of "LIGA", where Delete reaches the next row. The joined text takes
        // 4 + 5 = 9 of the 16 columns, so it is accepted.
        s.SetCaret(c.key == K::Backspace ? K::Pos{1, 0} : K::Pos{0, 4});
        EXPECT_TRUE(s.KeyPress(c.key));
        EXPECT_EQ(s.LastNote(), K::Note::None);
        EXPECT_EQ(s.Lines(), QStringList{QStringLiteral("LIGAMOTOR")});
    }
    DspMemoModel full = memo(1, 4, {QStringLiteral("abcd")});
    full.KeyPress(K::Insert);
    full.KeyPress(K::Character, QLatin1Char('X'));
    EXPECT_EQ(full.LastNote(), K::Note::LastDropped);
    EXPECT_EQ(full.Dropped(), QStringLiteral("d"));
    // This row is full too, but what the insert pushes out is a blank. Only a lost character other
    // than padding is worth a note, or typing in a row padded to the width would raise one each
    // time.
    DspMemoModel spaced = memo(1, 4, {QStringLiteral("ab  ")});
    spaced.KeyPress(K::Insert);
    spaced.KeyPress(K::Character, QLatin1Char('X'));
    EXPECT_EQ(spaced.LastNote(), K::Note::None);
}

TEST(DspMemoRules, EnterArrowsAndEscapeFollowTheRowsOfTheDisplay)
{
    // One-row display (a message on a two-line terminal): Enter is refused.
    DspMemoModel one = memo(1, 16, {QStringLiteral("abc")});
    one.SetCaret({0, 1});
    EXPECT_FALSE(one.KeyPress(K::Enter));
    EXPECT_EQ(one.Lines().size(), 1);

    DspMemoModel two = memo(2, 16, {QStringLiteral("abc")});
    two.SetCaret({0, 1});
    // Enter splits the row at the caret: what stands before column 1 stays, the rest becomes the
    // new row. This uses up the second row, so the next Enter has nowhere to put a third.
    EXPECT_TRUE(two.KeyPress(K::Enter));
    EXPECT_EQ(two.Lines(), (QStringList{QStringLiteral("a"), QStringLiteral("bc")}));
    // Both rows used: no third one.
    two.SetCaret({0, 0});
    EXPECT_FALSE(two.KeyPress(K::Enter));
    // On the last row: down is discarded, right at the end of the row too.
    two.SetCaret({1, 2});
    EXPECT_FALSE(two.KeyPress(K::Down));
    // The caret stops at the end of the row's text, column 2 of "bc", not at the display's
    // sixteenth column.
    EXPECT_FALSE(two.KeyPress(K::Right));
    EXPECT_EQ(two.Caret(), (K::Pos{1, 2}));

    // Escape returns the snapshot and keeps the caret.
    DspMemoModel e = memo(2, 16, {QStringLiteral("keep"), QStringLiteral("me")});
    e.SetCaret({1, 1});
    type(e, QStringLiteral("XX"));
    // Typing left the caret on row 1, so moving it to row 0 lets the check below tell a kept caret
    // from one left by typing or reset along with the text.
    e.SetCaret({0, 3});
    EXPECT_TRUE(e.KeyPress(K::Escape));
    EXPECT_EQ(e.Lines(), (QStringList{QStringLiteral("keep"), QStringLiteral("me")}));
    EXPECT_EQ(e.Caret(), (K::Pos{0, 3}));
    EXPECT_FALSE(e.IsModified());
}

TEST(DspMemoRules, TagModeDiscardsEveryKeyAndClipboardTextPassesUnchecked)
{
    DspMemoModel m = memo(2, 4, {QStringLiteral("ab")});
    m.SetTagMode(true);
    // Insert is among the keys because it changes a mode and not the text; the InsertMode check
    // below catches it if it slips through. The key number is printed on failure, as the loop
    // gives no other name.
    for (K::Key k : {K::Left, K::Right, K::Backspace, K::Enter, K::Escape, K::Insert, K::Character})
        EXPECT_FALSE(m.KeyPress(k, QLatin1Char('x'))) << k;
    EXPECT_EQ(m.Lines().value(0), QStringLiteral("ab"));
    EXPECT_FALSE(m.InsertMode());

    m.SetTagMode(false);
    m.SetCaret({0, 2});
    // InsertText applies no width limit: "ab" and "cdefg" make seven characters in a four-column
    // row. The CR LF pair counts as one row break. Callers that need the text to fit must check it
    // themselves.
    m.InsertText(QStringLiteral("cdefg\r\nhi"));
    EXPECT_EQ(m.Lines(), (QStringList{QStringLiteral("abcdefg"), QStringLiteral("hi")}));
}

TEST(DspMemoRules, SelectionGivesTheLengthOnTheCaretRowAndItsText)
{
    DspMemoModel m = memo(2, 16, {QStringLiteral("0123456789"), QStringLiteral("abc")});
    m.SetCaret({0, 12 - 10});
    // The second argument extends the selection from the previous caret, column 2, instead of
    // dropping it. The end is exclusive: columns 2 to 5 are selected, 6 - 2 = 4 characters.
    m.SetCaret({0, 6}, true);
    EXPECT_EQ(m.SelectionLength(), 4);
    EXPECT_EQ(m.SelectedText(), QStringLiteral("2345"));
    m.SelectAll();
    EXPECT_EQ(m.SelectedText(), QStringLiteral("0123456789\nabc"));
    m.RemoveSelection();
    // Removing everything leaves one empty row, not an empty list, so the caret still has a row to
    // stand on.
    EXPECT_EQ(m.Lines(), QStringList{QString()});
}

TEST(FieldRulesTest, DateFormatsMoveTheColumnToFitTheDisplay)
{
    bool moved = false;
    // The column moves left only when the format would pass the display's end. From column 12 it
    // goes to 8, leaving eight columns up to the end; in the next case column 3 already fits and
    // stays.
    EXPECT_EQ(FieldRules::FittedColumn(QStringLiteral("12"), FieldRules::FormatLength(8), 16, &moved), 8);
    EXPECT_TRUE(moved);
    EXPECT_EQ(FieldRules::FittedColumn(QStringLiteral("3"), FieldRules::FormatLength(9), 16, &moved), 3);
    EXPECT_FALSE(moved);
    // Text that is no number counts as column 100.
    EXPECT_EQ(FieldRules::FittedColumn(QStringLiteral("x"), FieldRules::FormatLength(10), 16, &moved), 2);
    EXPECT_TRUE(moved);
    EXPECT_EQ(FieldRules::FormatLength(0), 0);
}

TEST(FieldRulesTest, OkBuildsTheFieldOrRefusesIt)
{
    MmiFieldRecord original;
    // A mark that no input sets: finding it in the result shows that Apply carries over from the
    // original what the dialog does not edit.
    original.reserved = 0x5A;
    struct Case {
        const char *what;
        int type;
        bool allowed;
        const char *id, *len, *col, *line;
        int status;
        // Compared only when status is 0; the refused rows hold 0 as a filler.
        int length;
    };
    // Each refused row spoils one value of the first one, so its status belongs to that value:
    // 30909 for the type, 30907 for operand, column or line, 30910 for the length. A length too
    // long is cut, not refused: from column 10 of 16, 10 becomes 16 - 10 = 6. Column 258 would be
    // a valid 2 once narrowed to a byte, so the range has to be checked before the value is
    // stored.
    const Case cases[] = {
        {"fits", 2, true, "7", "6", "2", "1", 0, 6},
        {"cut to the display", 2, true, "7", "10", "10", "1", 0, 6},
        {"type not allowed", 4, false, "7", "6", "2", "1", 30909, 0},
        {"operand not a number", 2, true, "x", "6", "2", "1", 30907, 0},
        {"operand past 16 bits", 2, true, "40000", "6", "2", "1", 30907, 0},
        {"last M the controller has", 2, true, "8191", "6", "2", "1", 0, 6},
        {"M past the controller's", 2, true, "8192", "6", "2", "1", 30907, 0},
        {"indirect M past the controller's", 5, true, "9000", "6", "2", "1", 30907, 0},
        {"negative R", 1, true, "-3", "6", "2", "1", 30907, 0},
        {"D past the controller's", 3, true, "9000", "6", "2", "1", 30907, 0},
        {"column not a number", 2, true, "7", "6", "c", "1", 30907, 0},
        {"column past the display", 2, true, "7", "6", "16", "1", 30907, 0},
        {"column that a byte wraps", 2, true, "7", "6", "258", "1", 30907, 0},
        {"line past the display", 2, true, "7", "6", "2", "2", 30907, 0},
        {"negative line", 2, true, "7", "6", "2", "-1", 30907, 0},
        {"length text no number", 2, true, "7", "abc", "2", "1", 30910, 0},
        {"length zero", 2, true, "7", "0", "2", "1", 30910, 0},
    };
    for (const Case &c : cases) {
        FieldRules::FieldInput in;
        in.dataType = c.type;
        in.typeAllowed = c.allowed;
        in.operandText = QString::fromLatin1(c.id);
        in.lengthText = QString::fromLatin1(c.len);
        in.columnText = QString::fromLatin1(c.col);
        in.lineText = QString::fromLatin1(c.line);
        in.format = 9;
        in.programming = true;
        const FieldRules::FieldResult r = FieldRules::Apply(in, original, 16, 2);
        EXPECT_EQ(r.status, c.status) << c.what;
        if (c.status == 0) {
            EXPECT_EQ(r.field.length, c.length) << c.what;
            // The flags word holds both inputs: the top bit is set for programming, the low bits
            // keep format 9.
            EXPECT_EQ(r.field.flags, 0x8000 | 9) << c.what;
            EXPECT_EQ(r.field.reserved, 0x5A) << c.what;
            EXPECT_FALSE(r.warnFirstLine) << c.what;
        }
    }
    // No associated data empties the field; line 0 warns and is kept.
    FieldRules::FieldInput none;
    // Non-zero values in the original let the checks tell an emptied field from one copied over
    // unchanged.
    original.operand = 9;
    original.length = 4;
    const FieldRules::FieldResult cleared = FieldRules::Apply(none, original, 16, 2);
    EXPECT_EQ(cleared.status, 0);
    EXPECT_EQ(cleared.field.operand, 0);
    EXPECT_EQ(cleared.field.length, 0);
    // The members are filled by position. The four texts share one type, so reordering them in
    // FieldInput would still compile and change what is tested.
    FieldRules::FieldInput first{2, true, QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("0"), QStringLiteral("0"), 0, false};
    const FieldRules::FieldResult warned = FieldRules::Apply(first, original, 16, 2);
    EXPECT_EQ(warned.status, 0);
    EXPECT_TRUE(warned.warnFirstLine);
}

TEST(FieldRulesTest, KeyOperandsMustBeSixteenBitIntegersOtherThanMinusOne)
{
    // A key without function takes any 16-bit number but -1; one that drives an operand
    // takes the numbers its operand type has.
    const struct {
        const char *text;
        // The function decides the range: "-5" passes with function 0 and is refused with 1, and
        // 8192 lies within 16 bits but is refused with 4, whose last operand is 8191.
        int function;
        int status;
    } cases[] = {{"12", 0, 0},         {"-5", 0, 0},        {"0", 0, 0},         {"32767", 0, 0},
                 {"-1", 0, 30911},     {"a", 0, 30911},     {"", 0, 30911},      {"32768", 0, 30911},
                 {"-32769", 0, 30911}, {"8191", 4, 0},      {"8192", 4, 30911},  {"9000", 2, 30911},
                 {"-5", 1, 30911},     {"8191", 8, 0},      {"99999", 3, 30911}, {"8192", 10, 30911}};
    for (const auto &c : cases) {
        // No accepted text in the table is 99, so a parse that reports success without storing its
        // number fails the comparison below.
        int v = 99;
        EXPECT_EQ(FieldRules::ParseKeyOperand(QString::fromLatin1(c.text), c.function, &v), c.status) << c.text << " " << c.function;
        if (c.status == 0) {
            EXPECT_EQ(v, QString::fromLatin1(c.text).toInt()) << c.text;
        }
    }
}

TEST_F(TerminalTexts, KeyRecordsDescriptionsAndMasks)
{
    // The ends of the key ranges are checked. Codes from 33 give the code minus 33 (42 gives 9, 50
    // gives 17), codes from 1 give the code plus 9 (6 gives 15). 7 and 43 lie just past a range
    // and give -1, which must be tested before indexing a record.
    EXPECT_EQ(TerminalTables::RecordIndexOfKey(33), 0);
    EXPECT_EQ(TerminalTables::RecordIndexOfKey(42), 9);
    EXPECT_EQ(TerminalTables::RecordIndexOfKey(1), 10);
    EXPECT_EQ(TerminalTables::RecordIndexOfKey(6), 15);
    EXPECT_EQ(TerminalTables::RecordIndexOfKey(49), 16);
    EXPECT_EQ(TerminalTables::RecordIndexOfKey(50), 17);
    EXPECT_EQ(TerminalTables::RecordIndexOfKey(7), -1);
    EXPECT_EQ(TerminalTables::RecordIndexOfKey(43), -1);

    MmiFunctionKey key;
    key.function = 4;
    key.operand = 12;
    EXPECT_EQ(TerminalTables::KeyDescription(key), QStringLiteral("Liga contato R0012"));
    // The operand is still 12 here: with function 0 it is left out of the description.
    key.function = 0;
    EXPECT_EQ(TerminalTables::KeyDescription(key), QStringLiteral("Tecla sem programação"));
    key.function = 99; // out of the table: not programmed
    EXPECT_EQ(TerminalTables::KeyDescription(key), QStringLiteral("Tecla sem programação"));
    EXPECT_EQ(LoadText(TerminalTables::KeyNameText + 54), QStringLiteral("Tecla Customizada"));
    EXPECT_EQ(LoadText(TerminalTables::KeyNameText + 32), QStringLiteral("Tecla de função F32"));

    MmiFieldRecord f;
    f.dataType = 2;
    f.operand = 7;
    f.length = 6;
    f.column = 3;
    // The mask is the type's letter, the operand without leading zeros, then underscores up to the
    // field's length: "M7" and four more make six.
    EXPECT_EQ(TerminalTables::FieldMask(f), QStringLiteral("M7____"));
    EXPECT_EQ(TerminalTables::RowWithMask(QStringLiteral("ab"), f), QStringLiteral("ab M7____"));
    // The mask replaces columns 3 to 8 and the row's text goes on at column 9. The shorter row
    // above is first filled with blanks up to column 3.
    EXPECT_EQ(TerminalTables::RowWithMask(QStringLiteral("0123456789AB"), f), QStringLiteral("012M7____9AB"));
    f.dataType = 6;
    f.operand = 1234;
    f.length = 3;
    // A mask longer than its field is cut at the end: "d1234" in three columns shows "d12".
    EXPECT_EQ(TerminalTables::FieldMask(f), QStringLiteral("d12"));

    // The list number is not the operand type itself: type 4 gives list 3, while 3 and 256 match
    // no list and give 0.
    EXPECT_EQ(TerminalTables::ListOfOperandType(1), 1);
    EXPECT_EQ(TerminalTables::ListOfOperandType(2), 2);
    EXPECT_EQ(TerminalTables::ListOfOperandType(4), 3);
    EXPECT_EQ(TerminalTables::ListOfOperandType(3), 0);
    EXPECT_EQ(TerminalTables::ListOfOperandType(256), 0);
    // The width is 10 plus 44 for each key column: 10 + 44 * 5 = 230.
    EXPECT_EQ(TerminalTables::KeyboardWidth(5), 230);
}

TEST(TerminalLimits, CountsOfTheBlockAreClampedToItsArrays)
{
    auto block = std::make_unique<MmiConfigStruct>();
    block->screenCount = 500;
    block->tagCount = 99;
    block->displayLines = 9;
    block->displayColumns = 80;
    // Each count set above is past its maximum and comes back as that maximum. Loops and indexes
    // should take their bounds from here, not from the block's raw counts.
    TerminalTables::Limits l = TerminalTables::LimitsOf(*block);
    EXPECT_EQ(l.screenCount, 126);
    EXPECT_EQ(l.tagsPerScreen, 16);
    EXPECT_EQ(l.lines, 4);
    EXPECT_EQ(l.columns, 40);
    block->screenCount = -3;
    block->displayColumns = -1;
    // The limits are a copy, so they are computed again after the block changes. Negative counts
    // become 0, which leaves loops over them empty.
    l = TerminalTables::LimitsOf(*block);
    EXPECT_EQ(l.screenCount, 0);
    EXPECT_EQ(l.columns, 0);
}

TEST_F(TerminalTexts, PasswordLevelsDefinitionBoundsAndCommit)
{
    for (const char *text : {"1", "32767", " 77 "})
        EXPECT_TRUE(PasswordRules::IsDefined(QString::fromLatin1(text))) << text;
    for (const char *text : {"", "0", "32768", "abc", "-4"})
        EXPECT_FALSE(PasswordRules::IsDefined(QString::fromLatin1(text))) << text;
    EXPECT_EQ(PasswordRules::BoundText(200, true), QStringLiteral("ndef"));
    EXPECT_EQ(PasswordRules::BoundText(-2, true), QStringLiteral("ndef"));
    EXPECT_EQ(PasswordRules::BoundText(-2, false), QStringLiteral("-2"));
    EXPECT_EQ(PasswordRules::BoundText(-1, false), QStringLiteral("ndef"));
    EXPECT_EQ(PasswordRules::BoundText(125, false), QStringLiteral("125"));
    // Text that is no number becomes -1, the same value BoundText shows as "ndef", so an undefined
    // bound survives being shown and read back.
    EXPECT_EQ(PasswordRules::ParseBound(QStringLiteral("x")), -1);

    MmiPasswordRecord r;
    // A value that differs from those committed below shows which bounds each Commit writes.
    r.ranges.fill(7);
    // Reversed R range: stays open, record untouched.
    EXPECT_FALSE(PasswordRules::Commit(QStringLiteral("123"), {10, 5, 0, 1, 0, 1}, true, r));
    EXPECT_EQ(r.ranges[0], 7);
    // Too long a password.
    EXPECT_FALSE(PasswordRules::Commit(QStringLiteral("0000000001"), {0, 1, 0, 1, 0, 1}, true, r));
    // The bounds come as three low and high pairs: 0 to 10, 2 to 20, 3 to 200. The password
    // refused just above has the value 1 but ten characters, so its length counts, not only its
    // number. With the flag true, places 0 to 5 are written, and 6 and 7 keep their 7.
    EXPECT_TRUE(PasswordRules::Commit(QStringLiteral("4321"), {0, 10, 2, 20, 3, 200}, true, r));
    EXPECT_EQ(PasswordRules::PasswordText(r), QStringLiteral("4321"));
    EXPECT_EQ(r.ranges[5], 200);
    EXPECT_EQ(r.ranges[6], 7);
    // Undefined: the operator loses six bounds, the supervisor all eight.
    EXPECT_TRUE(PasswordRules::Commit(QStringLiteral("abc"), {0, 1, 0, 1, 0, 1}, true, r));
    // An undefined password is not an error: Commit returns true, empties the stored text and
    // writes -1 over the bounds, whatever ranges were passed.
    EXPECT_EQ(PasswordRules::PasswordText(r), QString());
    EXPECT_EQ(r.ranges[5], -1);
    EXPECT_EQ(r.ranges[6], 7);
    EXPECT_TRUE(PasswordRules::Commit(QString(), {0, 1, 0, 1, 0, 1}, false, r));
    EXPECT_EQ(r.ranges[7], -1);
}
