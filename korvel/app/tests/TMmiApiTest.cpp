/*
 * Checks TMmiApi, which edits an operator-terminal configuration held in a record the caller owns.
 * SetModel must come first in most cases: it copies a row of the global model table into the
 * record and clears the entries, and later calls take their limits from that. Tests act through
 * the API and often read or alter the record directly to see or force a state. Entries are
 * addressed by list 1 to 4 and an index, a bad address throws EMmiApi with a text number, and
 * changes are announced as messages to an optional receiver.
 */
#include "korvel/project/MmiModelSpecs.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/project/TMmiApi.h"
#include "korvel/app/tests/TMmiApiMessageRecorder.h"
#include "tests/GTestQt.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using Messages = QList<std::pair<int, qint64>>;

// Swaps the global model table for two known rows during each test. Model 3 is the small one, with
// 2 lines of 16 columns and few attributes; model 12 has every attribute bit set.
class MmiApi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // MmiModelSpecs returns a reference to the shared table, so a copy must be taken before it
        // is overwritten; TearDown puts it back for the tests that follow.
        saved = MmiModelSpecs();
        MmiModelTable &t = MmiModelSpecs();
        t = MmiModelTable{};
        MmiModelSpec &a = t.Rows[0];
        a.MMIId = 3;
        a.MMIType = 2;
        a.MMIName = QStringLiteral("IHM 16x2");
        a.DspLines = 2;
        a.DspCols = 16;
        a.keysCols = 5;
        a.keysLines = 4;
        a.Screen = 100;
        a.Tags = 4;
        a.Atributes = 0x0F;
        // Two of the three keys carry 0x8000, which agrees with the function-key count of 2
        // expected after SetModel(3).
        a.Key[0] = 12 | 0x4000 | 0x8000;
        a.Key[1] = 13 | 0x8000;
        a.Key[2] = 14;
        MmiModelSpec &b = t.Rows[1];
        b.MMIId = 12;
        b.MMIType = 3;
        b.MMIName = QStringLiteral("Painel");
        b.DspLines = 4;
        b.DspCols = 20;
        b.Screen = 127;
        b.Tags = 16;
        b.Atributes = 0xFF;
        t.Count = 2;
        // The settings' start-screen line, as the terminal window hands it over.
        profile.line1 = QStringLiteral("Bem-vindo");
        // make_unique value-initializes the record, and each test gets a new one.
        rec = std::make_unique<MmiConfigStruct>();
    }
    void TearDown() override
    {
        MmiModelSpecs() = saved;
    }

    // Returns the full fixed-size line with its NUL bytes, so that padding and leftovers after the
    // text are compared too.
    static QByteArray line(const MmiEntryRecord &e, int l)
    {
        return QByteArray(e.lines[size_t(l)].data(), MmiEntryRecord::LineSize);
    }

    MmiModelTable saved;
    MmiApiProfile profile;
    std::unique_ptr<MmiConfigStruct> rec;
};

// Gives the text number of the EMmiApi thrown by the call, or 0 when nothing is thrown. Other
// exception types pass through and fail the test.
int raised(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EMmiApi &e) {
        return e.TextId();
    }
    return 0;
}

} // namespace

TEST_F(MmiApi, SetModelCopiesTheModelAndWritesTheStartScreen)
{
    TMmiApi api(rec.get(), nullptr, profile);
    // Another model and an occupied screen come first, so the checks after SetModel(3) prove that
    // old content is cleared and not just absent.
    api.SetModel(12);
    api.Entry(4, 5).list = 4;
    api.SetModel(3);

    EXPECT_EQ(api.ModelId(), 3);
    EXPECT_EQ(api.ModelType(), 2);
    EXPECT_EQ(api.ModelName(), QStringLiteral("IHM 16x2"));
    EXPECT_EQ(api.DisplayLines(), 2);
    EXPECT_EQ(api.DisplayColumns(), 16);
    // The count is columns times lines of the keypad, 5 * 4 = 20.
    EXPECT_EQ(api.KeyCount(), 20);
    EXPECT_EQ(api.FunctionKeyCount(), 2);
    EXPECT_EQ(rec->keys[0], 12 | 0x4000 | 0x8000);
    EXPECT_EQ(api.ScreenCount(), 100);
    EXPECT_EQ(api.TagCount(), 4);
    EXPECT_EQ(rec->rotationSeconds, 3);
    EXPECT_EQ(rec->messageFormat, 7);
    EXPECT_EQ(rec->identifierFormat, 7);
    EXPECT_EQ(rec->supervisor.ranges[0], -1);
    EXPECT_EQ(rec->operatorLevel.ranges[7], -1);
    EXPECT_FALSE(api.IsModified());

    // Only the start screen is left.
    EXPECT_EQ(api.CountEntries(4), 0);
    // Lists 1 to 3 take 127 entries each, so list 4 begins at 3 * 127 = 381, and its index -1, the
    // start screen, is that first slot. The start screen is not included in the count of 0 above.
    const MmiEntryRecord &start = api.Entry(4, -1);
    EXPECT_EQ(&start, &rec->entries[3 * 127]);
    EXPECT_EQ(start.list, 4);
    EXPECT_EQ(start.fieldCount, 0);
    // The text is padded with blanks to the 16 display columns and closed by a NUL; the other 24
    // of the 41 bytes stay zero.
    EXPECT_EQ(line(start, 0), QByteArray("Bem-vindo       \0", 17) + QByteArray(24, '\0'));
    EXPECT_EQ(api.EntryLineText(4, -1, 1), QStringLiteral(" KORVEL V2.9.03 "));

    // An id no model has selects the end row: an empty model without defaults.
    api.SetModel(9);
    // The requested id is kept even though no row has it.
    EXPECT_EQ(api.ModelId(), 9);
    EXPECT_EQ(api.DisplayColumns(), 0);
    EXPECT_EQ(api.KeyCount(), 0);
    EXPECT_EQ(api.ScreenCount(), 0);
    EXPECT_EQ(rec->rotationSeconds, 0);
    EXPECT_EQ(api.Entry(4, -1).list, 0);
}

TEST_F(MmiApi, IndexRules)
{
    TMmiApi api(rec.get());
    EXPECT_EQ(raised([&] { api.Entry(1, 126); }), 0);
    // List 3 at 126 is slot 2 * 127 + 126 = 380, right before the start screen.
    EXPECT_EQ(&api.Entry(3, 126), &rec->entries[3 * 127 - 1]);
    EXPECT_EQ(raised([&] { api.Entry(1, 127); }), 30903);
    EXPECT_EQ(raised([&] { api.Entry(2, -1); }), 30903);
    // List 4 also has 127 slots, but they run from -1 to 125, so its upper limit is one lower than
    // in the other lists.
    EXPECT_EQ(raised([&] { api.Entry(4, 125); }), 0);
    EXPECT_EQ(raised([&] { api.Entry(4, 126); }), 30903);
    EXPECT_EQ(raised([&] { api.Entry(4, -2); }), 30903);
    EXPECT_EQ(raised([&] { api.Entry(0, 0); }), 30903);
    EXPECT_EQ(raised([&] { api.Entry(5, 0); }), 30903);
    // An entry has 16 fields and 4 lines, and the block has 32 function keys; a bad key index has
    // its own number, 30906.
    EXPECT_EQ(raised([&] { api.EntryField(1, 0, 15); }), 0);
    EXPECT_EQ(raised([&] { api.EntryField(1, 0, 16); }), 30903);
    EXPECT_EQ(raised([&] { api.EntryLine(1, 0, 4); }), 30903);
    EXPECT_EQ(raised([&] { api.FunctionKey(31); }), 0);
    EXPECT_EQ(raised([&] { api.FunctionKey(32); }), 30906);
    EXPECT_EQ(raised([&] { api.FunctionKey(-1); }), 30906);
    // Entry accepts index 126, yet IsEntryFree answers false for it even in an empty block; 125 is
    // the last index it reports as free. An unknown list gives false here instead of an exception.
    EXPECT_FALSE(api.IsEntryFree(1, 126));
    EXPECT_FALSE(api.IsEntryFree(7, 0));
    EXPECT_TRUE(api.IsEntryFree(1, 125));
    EXPECT_EQ(QString::fromUtf8(EMmiApi(30903).what()), QStringLiteral("EMmiApi 30903"));
}

TEST_F(MmiApi, SetEntryLine)
{
    TMmiApi api(rec.get());
    api.SetModel(3);
    api.SetEntryLine(1, 4, QStringLiteral("ABC   "), 0);
    EXPECT_EQ(line(api.Entry(1, 4), 0), QByteArray("ABC             \0", 17) + QByteArray(24, '\0'));
    api.SetEntryLine(1, 4, QStringLiteral("0123456789ABCDEFGHIJ"), 1);
    // Twenty characters are cut to the 16 columns of the model.
    EXPECT_EQ(api.EntryLineText(1, 4, 1), QStringLiteral("0123456789ABCDEF"));
    api.SetEntryLine(1, 4, QStringLiteral("    "), 0);
    // A text of blanks alone is stored as zeros, not as padded blanks, and removes what the line
    // held.
    EXPECT_EQ(line(api.Entry(1, 4), 0), QByteArray(41, '\0'));
    api.SetEntryLine(1, 4, QStringLiteral("Pressão"), 2);
    EXPECT_EQ(api.Entry(1, 4).lines[2][5], char(0xE3));

    // A display wider than a line is limited to the line.
    rec->displayColumns = 60;
    api.SetEntryLine(1, 5, QString(50, QLatin1Char('x')), 3);
    // The line has 41 bytes, so 40 characters and the closing NUL fit; the byte after the line
    // must stay untouched.
    EXPECT_EQ(line(api.Entry(1, 5), 3), QByteArray(40, 'x') + '\0');
    EXPECT_EQ(api.Entry(1, 5).reserved[0], '\0');
}

TEST_F(MmiApi, EntryOperations)
{
    MessageRecorder main;
    TMmiApi api(rec.get(), &main);
    api.SetModel(3);
    // Discards what SetModel posted, so the later checks see just the messages of the entry
    // operations.
    main.Drain();

    api.InitEntry(2, 10, 10);
    const MmiEntryRecord &e = api.Entry(2, 10);
    // A new message in list 2 gets one field of data type 2 for the given operand, while a new
    // screen in list 4 starts without fields. Neither marks the block modified nor posts a
    // message.
    EXPECT_EQ(e.list, 2);
    ASSERT_EQ(e.fieldCount, 1);
    EXPECT_EQ(e.fields[0].column, 5);
    EXPECT_EQ(e.fields[0].line, 1);
    EXPECT_EQ(e.fields[0].length, 10);
    EXPECT_EQ(e.fields[0].dataType, 2);
    EXPECT_EQ(e.fields[0].operand, 10);
    api.InitEntry(2, 10, 99);  // already used: untouched
    EXPECT_EQ(e.fields[0].operand, 10);
    api.InitEntry(4, 3, 0);
    EXPECT_EQ(api.Entry(4, 3).fieldCount, 0);
    EXPECT_FALSE(api.IsModified());
    EXPECT_TRUE(main.Drain().isEmpty());

    api.SetEntryLine(2, 10, QStringLiteral("Nivel"), 0);
    EXPECT_EQ(api.CopyEntry(2, 10, 20), 0);
    EXPECT_EQ(api.EntryLineText(2, 20, 0).trimmed(), QStringLiteral("Nivel"));
    EXPECT_EQ(api.MoveEntry(2, 20, 125), 0);
    EXPECT_TRUE(api.IsEntryFree(2, 20));
    // The copy left entry 10 in place and the move freed entry 20, so 10 and 125 remain.
    EXPECT_EQ(api.CountEntries(2), 2);
    int last = 0;
    EXPECT_EQ(api.FindLastEntry(2, &last), 0);
    EXPECT_EQ(last, 125);
    EXPECT_EQ(api.FindLastEntry(3, &last), 0);
    // An empty list is no error: the status is 0 and the index is -1.
    EXPECT_EQ(last, -1);
    EXPECT_TRUE(api.IsModified());
    const Messages marks = main.Drain();
    ASSERT_FALSE(marks.isEmpty());
    // The number of notices is left open; each one must be the same modified mark.
    for (const auto &m : marks)
        EXPECT_EQ(m, (std::pair<int, qint64>{51262, 4}));

    rec->statusByte = 9;
    api.SetModified(true);
    // Marking the block modified also resets the status byte.
    EXPECT_EQ(rec->statusByte, 0);
    api.SetModified(false);
    EXPECT_FALSE(api.IsModified());
    // Setting and clearing the flag post the same message; clearing adds the high bit 0x80000000
    // to the 4.
    EXPECT_EQ(main.Drain(), (Messages{{51262, 4}, {51262, 0x80000004LL}}));
}

TEST_F(MmiApi, FindNextEntryFreesBlankEntries)
{
    TMmiApi api(rec.get());
    api.SetModel(3);
    // Four entries are in use, but 0 never gets text, 1 gets blanks through the API and 2 a blank
    // written straight into the record. The search from 0 must free these three and stop at 3.
    for (int i = 0; i < 4; ++i)
        api.InitEntry(1, i, i);
    api.SetEntryLine(1, 1, QStringLiteral("  "), 0);
    api.Entry(1, 2).lines[0][0] = ' ';  // blanks only
    api.SetEntryLine(1, 3, QStringLiteral("Alarme"), 0);
    int index = 0;
    EXPECT_EQ(api.FindNextEntry(1, &index), 0);
    EXPECT_EQ(index, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(api.IsEntryFree(1, i)) << i;
    EXPECT_FALSE(api.IsModified());
    // Entry 3 was the last with text, so a search from 4 finds nothing and reports 30903, the same
    // number as for the invalid start -3.
    index = 4;
    EXPECT_EQ(api.FindNextEntry(1, &index), 30903);
    index = -3;
    EXPECT_EQ(api.FindNextEntry(4, &index), 30903);
}

TEST_F(MmiApi, ModelAttributes)
{
    TMmiApi api(rec.get());
    api.SetModel(3);  // lists and screens, nothing else
    // Model 3 has 100 screens, so 99 is the last available index, although the record has room for
    // more.
    EXPECT_TRUE(api.IsEntryAvailable(1, 99));
    EXPECT_FALSE(api.IsEntryAvailable(1, 100));
    EXPECT_TRUE(api.IsEntryAvailable(4, -1));
    EXPECT_FALSE(api.IsEntryAvailable(0, 1));
    EXPECT_TRUE(api.IsDataTypeAllowed(3));
    EXPECT_FALSE(api.IsDataTypeAllowed(4));
    EXPECT_FALSE(api.IsDataTypeAllowed(7));
    EXPECT_TRUE(api.IsFormatAllowed(2, 0));
    EXPECT_TRUE(api.IsFormatAllowed(3, 7));
    EXPECT_FALSE(api.IsFormatAllowed(2, 1));
    EXPECT_FALSE(api.IsFormatAllowed(2, 8));
    EXPECT_TRUE(api.IsKeyFunctionAllowed(6));
    EXPECT_FALSE(api.IsKeyFunctionAllowed(7));
    EXPECT_FALSE(api.IsKeyFunctionAllowed(10));

    api.SetModel(12);  // every attribute
    EXPECT_TRUE(api.IsEntryAvailable(1, 126));
    EXPECT_TRUE(api.IsDataTypeAllowed(6));
    EXPECT_TRUE(api.IsFormatAllowed(6, 3));
    EXPECT_TRUE(api.IsFormatAllowed(5, 10));
    EXPECT_FALSE(api.IsFormatAllowed(5, 11));
    EXPECT_TRUE(api.IsKeyFunctionAllowed(9));
    EXPECT_TRUE(api.IsKeyFunctionAllowed(10));
    EXPECT_FALSE(api.IsKeyFunctionAllowed(11));

    // Function keys count only up to the record's function-key count.
    api.SetModel(3);
    rec->functionKeys[2].function = 4;
    // The function-key count of model 3 is 2, so a function on key index 2 does not count.
    EXPECT_FALSE(api.HasFunctionKeys());
    rec->functionKeys[1].function = 4;
    EXPECT_TRUE(api.HasFunctionKeys());
    rec->functionKeyCount = 1000;
    rec->functionKeys[1].function = 0;
    // With the count raised to 1000, key index 2 falls inside it and its function is found, even
    // though key 1 has been cleared.
    EXPECT_TRUE(api.HasFunctionKeys());
}

TEST_F(MmiApi, RenumberOperand)
{
    TMmiApi api(rec.get());
    api.SetModel(12);
    rec->functionKeys[0] = MmiFunctionKey{8, 0, 5};   // integer memory given in M5
    rec->functionKeys[1] = MmiFunctionKey{1, 0, 5};   // contact R5: another type
    api.InitEntry(2, 5, 5);
    api.SetEntryLine(2, 5, QStringLiteral("M5"), 0);
    api.InitEntry(2, 7, 7);
    api.SetEntryLine(2, 7, QStringLiteral("M7 antigo"), 0);
    MmiEntryRecord &s1 = api.Entry(4, 1);
    s1.list = 4;
    s1.fieldCount = 1;
    s1.fields[0].dataType = 5;
    s1.fields[0].operand = 5;
    MmiEntryRecord &s2 = api.Entry(4, 2);
    s2.list = 4;
    s2.fieldCount = 2;
    s2.fields[0].dataType = 1;
    s2.fields[0].operand = 5;
    s2.fields[1].dataType = 2;
    s2.fields[1].operand = 5;
    // Building the data may set the flag, so it is cleared to let the later check show the effect
    // of the renumbering alone.
    api.SetModified(false);

    // Message 5 moves onto 7 and replaces the old text there, and its own slot becomes free. The
    // key with function 8 follows to 7, but the key with function 1 holds another operand type and
    // keeps its 5.
    EXPECT_TRUE(api.RenumberOperand(2, 5, 7));
    EXPECT_EQ(rec->functionKeys[0].operand, 7);
    EXPECT_EQ(rec->functionKeys[1].operand, 5);
    EXPECT_EQ(api.EntryLineText(2, 7, 0).trimmed(), QStringLiteral("M5"));
    EXPECT_TRUE(api.IsEntryFree(2, 5));
    EXPECT_EQ(s1.fields[0].operand, 7);
    EXPECT_EQ(s2.fields[0].operand, 5);
    EXPECT_EQ(s2.fields[1].operand, 5);
    EXPECT_TRUE(api.IsModified());

    // Beyond the message lists: keys and fields change, no message moves.
    api.SetModified(false);
    // Lists end at index 126, so operand 130 has no message slot and the text stays at 7.
    EXPECT_TRUE(api.RenumberOperand(2, 7, 130));
    EXPECT_EQ(rec->functionKeys[0].operand, 130);
    EXPECT_EQ(s1.fields[0].operand, 130);
    EXPECT_EQ(api.EntryLineText(2, 7, 0).trimmed(), QStringLiteral("M5"));

    // Renumbering to itself, or a type the block does not hold, changes nothing.
    api.SetModified(false);
    EXPECT_FALSE(api.RenumberOperand(2, 7, 7));
    EXPECT_EQ(api.EntryLineText(2, 7, 0).trimmed(), QStringLiteral("M5"));
    EXPECT_FALSE(api.RenumberOperand(8, 7, 9));
    EXPECT_EQ(api.EntryLineText(2, 7, 0).trimmed(), QStringLiteral("M5"));
    EXPECT_FALSE(api.IsModified());
}

TEST_F(MmiApi, EntryCodeText)
{
    TMmiApi api(rec.get(), nullptr, profile);
    // The initial text shows whether a call that yields nothing leaves the buffer alone.
    QByteArray out = "untouched";
    EXPECT_EQ(api.EntryCodeText(1, 0, 64, &out), 30734);
    api.SetModel(12);
    // Model 12 is refused with 30904, before the free entry is considered; the same call on model
    // 3 succeeds.
    EXPECT_EQ(api.EntryCodeText(1, 0, 64, &out), 30904);

    api.SetModel(3);
    EXPECT_EQ(api.EntryCodeText(1, 0, 64, &out), 0);  // free entry
    EXPECT_EQ(out, QByteArray("untouched"));
    api.InitEntry(1, 0, 0);
    api.SetEntryLine(1, 0, QStringLiteral("Motor"), 0);
    EXPECT_EQ(api.EntryCodeText(1, 0, 16, &out), 30905);
    // The limit includes the closing NUL, so 16 columns need 17 bytes and a limit of 16 is too
    // small.
    EXPECT_EQ(api.EntryCodeText(1, 0, 17, &out), 0);
    EXPECT_EQ(out, QByteArray("Motor           \0", 17));

    EXPECT_EQ(api.EntryCodeText(4, -1, 33, &out), 30905);
    // The start screen gives both display lines with a newline between them: 16 + 1 + 16 + 1 = 34
    // bytes.
    EXPECT_EQ(api.EntryCodeText(4, -1, 34, &out), 0);
    EXPECT_EQ(out, QByteArray("Bem-vindo       \n KORVEL V2.9.03 \0", 34));

    // Widening the display lets SetEntryLine store 17 characters, which would otherwise be cut to
    // 16. EntryCodeText then refuses the line with 30902, and does the same when the long text is
    // in the second line of the start screen.
    rec->displayColumns = 20;
    api.SetEntryLine(1, 0, QStringLiteral("12345678901234567"), 0);
    EXPECT_EQ(api.EntryCodeText(1, 0, 64, &out), 30902);
    api.SetEntryLine(4, -1, QStringLiteral("12345678901234567"), 1);
    EXPECT_EQ(api.EntryCodeText(4, -1, 64, &out), 30902);
}
