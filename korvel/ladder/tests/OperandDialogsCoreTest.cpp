/*
 * Tests the logic behind the operand dialogs without any window: committing an edited cell to the
 * descriptions, finding the next free operand, and replacing a run of operands in a program. Each
 * part works on plain objects, and what a dialog or the module setup would supply comes in through
 * callbacks in a Context. The fixtures fill those callbacks with fixed answers and draw a small
 * program as text, one word per cell and ten cells per line. The replacement tests also record the
 * questions asked, because their order shows the order in which pairs are handled.
 */
#include "LadderPicture.h"
#include "korvel/ladder/TLadderDocument.h"
#include "AnswerRecorder.h"

#include "korvel/ladder/AvailableOperands.h"
#include "korvel/ladder/LadderStatus.h"
#include "korvel/ladder/OperandDescEditing.h"
#include "korvel/ladder/OperandReplace.h"
#include "korvel/ladder/TOperandDescription.h"

#include <gtest/gtest.h>

using namespace OperandTypeBit;
namespace Ed = OperandDescEditing;

TEST(OperandDescEditing, ConstantValues)
{
    TOperandDescription d;
    // Decimal input must fit a signed 16-bit number, so 40000 is refused, while the same bits are
    // accepted as 9C40h. The refused commit leaves no entry behind.
    EXPECT_EQ(Ed::CommitCell(d, K, 1, Ed::ValueColumn, QStringLiteral("40000")), LadderStatus::BadIntegerConstant);
    EXPECT_FALSE(d.HasEntry(K, 1));
    EXPECT_EQ(Ed::CommitCell(d, K, 1, Ed::ValueColumn, QStringLiteral("9C40h")), 0);
    EXPECT_EQ(Ed::ValueText(d, K, 1), QStringLiteral("9C40h"));
    EXPECT_EQ(Ed::CommitCell(d, Y, 2, Ed::ValueColumn, QStringLiteral("10.0.0.1")), 0);
    QString text;
    int flags = 0;
    int32_t value = 0;
    ASSERT_EQ(d.GetConstant(Y, 2, text, flags, value), 0);
    EXPECT_EQ(value, 167772161);
    EXPECT_TRUE(flags & OperandDescEntry::AddressMark);
    EXPECT_EQ(Ed::ValueText(d, Y, 2), QStringLiteral("10.0.0.1"));
    // In turn: a part above 255, too few parts, letters, an empty part, and too many parts.
    for (const char *bad : {"10.0.0.256", "1.2.3", "a.b.c.d", "1..2.3", "1.2.3.4.5"})
        EXPECT_EQ(Ed::CommitCell(d, Y, 3, Ed::ValueColumn, QString::fromLatin1(bad)), LadderStatus::BadLongConstant)
            << bad;
    EXPECT_EQ(Ed::CommitCell(d, Q, 4, Ed::ValueColumn, QStringLiteral("abc")), LadderStatus::BadRealConstant);
    EXPECT_EQ(Ed::CommitCell(d, Q, 4, Ed::ValueColumn, QStringLiteral("2.5")), 0);
    EXPECT_EQ(Ed::ValueText(d, Q, 4), QStringLiteral("2.500000"));
    EXPECT_EQ(Ed::CommitCell(d, W, 5, Ed::ValueColumn, QStringLiteral("Alarme, nivel")), 0);
    EXPECT_EQ(Ed::ValueText(d, W, 5), QStringLiteral("Alarme, nivel"));
}

TEST(OperandDescEditing, TagsDescriptionsAndEmptyEntries)
{
    TOperandDescription d;
    EXPECT_EQ(Ed::CommitCell(d, M, 10, Ed::TagColumn, QStringLiteral("M0010")), LadderStatus::TagIsOperandName);
    // A lone question mark is accepted but stores nothing, so no entry appears.
    EXPECT_EQ(Ed::CommitCell(d, M, 10, Ed::TagColumn, QStringLiteral("?")), 0);
    EXPECT_FALSE(d.HasEntry(M, 10));
    // Blanks around the text are trimmed before it is stored.
    EXPECT_EQ(Ed::CommitCell(d, M, 10, Ed::DescriptionColumn, QStringLiteral("  Nivel  ")), 0);
    EXPECT_EQ(d.DescriptionText(M, 10), QStringLiteral("Nivel"));
    EXPECT_EQ(Ed::CommitCell(d, M, 10, Ed::DescriptionColumn, QString()), 0);
    EXPECT_FALSE(d.HasEntry(M, 10)); // neither tag, description nor value: gone
}

TEST(OperandDescEditing, Icons)
{
    // Six bool arguments in a row: the compiler cannot catch two of them being swapped, so these
    // cases guard the order as well as the result.
    EXPECT_EQ(Ed::IconIndex(false, false, false, false, false, false), 0);
    EXPECT_EQ(Ed::IconIndex(true, true, false, false, true, false), 7);
    EXPECT_EQ(Ed::IconIndex(false, false, true, true, false, false), 1); // unused constant with a value
    EXPECT_EQ(Ed::IconIndex(true, true, false, true, false, false), 2);  // used constant needs both
    EXPECT_EQ(Ed::IconIndex(false, false, false, false, false, true), 8);
}

namespace {

struct AvailFixture : ::testing::Test {
    TLadderDocument prog;
    AvailableOperands::Context ctx;
    void SetUp() override
    {
        ctx.program = &prog;
        // Area holds a start and a length: M100 to M149 here, and an empty area for the other
        // types.
        ctx.area = [](int type) {
            return type == M ? AvailableOperands::Area{100, 50} : AvailableOperands::Area{};
        };
        // O and X have no fixed limit in the operand-type table, where their highest number is -1,
        // so the context supplies one. Other types fall back to the table.
        ctx.highest = [](int type) {
            if (type == O)
                return 7;
            if (type == X)
                return 3;
            return TBaseLadElement::OperandMaxNumber(type);
        };
        ctx.ioPresent = [](int type, int n) { return !(type == O && n == 3); };
    }
    int next(int row, int start) { return AvailableOperands::NextFree(AvailableOperands::Rows[size_t(row)], start, ctx); }
};

} // namespace

TEST_F(AvailFixture, RetentiveAndVolatileAreas)
{
    // Uses M100 to M104, M0 and M1, O0 to O2 and R0, so the free numbers expected below start
    // right after these.
    LadderPicture::draw(prog, 0, {"NOC=M100 NOC=M101 NOC=M102 NOC=M103 NOC=M104 NOC=M0 NOC=M1 - - RLY=O0",
                                  "NOC=O1 NOC=O2 - - - - - - - RLY=R0"});
    const auto &m = AvailableOperands::Rows[1];
    EXPECT_EQ(AvailableOperands::InitialStart(m, ctx), 100);
    EXPECT_EQ(next(1, 100), 105); // [M] NvRAM
    EXPECT_EQ(next(6, 0), 2);     // [M] RAM below the area
    // The volatile row searches outside the area: M0 and M1 are used, so 2 is the first free
    // number.
    EXPECT_EQ(next(6, 120), 150); // start inside the area moves past it
    EXPECT_EQ(next(6, -1), -1);   // not a number
    EXPECT_EQ(next(15, 0), 4);    // O3 has no channel
    // 499 itself can still be offered, since the highest number is included.
    EXPECT_EQ(next(10, 499), 499);
    EXPECT_EQ(next(10, 500), -1); // constants end at their highest number
    EXPECT_EQ(next(4, 0), -1);    // X without a retentive area
}

namespace {

struct ReplaceFixture : ::testing::Test {
    TLadderDocument prog;
    TOperandDescription desc;
    OperandReplace::Context ctx;
    QStringList asked;
    std::deque<int> answers;
    QStringList terminal;
    void SetUp() override
    {
        LadderPicture::draw(prog, 0, {"NOC=M1 NOC=M2 NOC=M3 NOC=M4 - - - - - RLY=R1"});
        desc.SetDescription(M, 1, QStringLiteral("um"), QString());
        desc.SetDescription(M, 3, QStringLiteral("tres"), QString());
        ctx.program = &prog;
        ctx.descriptions = &desc;
        // Taken after the drawing, as the count would otherwise not cover the drawn line.
        ctx.usedLines = prog.UsedLineCount();
        // Records the target number of each question. With no answers queued it says Yes, so a
        // test needs to queue only the ones that matter to it.
        ctx.askReplaceUsed = [this](int, int n) {
            asked << QString::number(n);
            if (answers.empty())
                return int(MrYes);
            const int a = answers.front();
            answers.pop_front();
            return a;
        };
        ctx.renumberTerminal = [this](int, int from, int to) { terminal << QStringLiteral("%1>%2").arg(from).arg(to); };
    }
};

} // namespace

TEST_F(ReplaceFixture, ReadingOperands)
{
    desc.SetDescription(M, 7, QString(), QStringLiteral("NIVEL"));
    OperandReplace::Operand op;
    // Blanks and lower case are accepted in an operand name, and the leading zeros do not matter.
    EXPECT_EQ(OperandReplace::ReadOperand(QStringLiteral(" m0012 "), ctx, op), 0);
    EXPECT_EQ(op.number, 12);
    EXPECT_EQ(OperandReplace::ReadOperand(QStringLiteral("nivel"), ctx, op), 0); // upper-cased first
    EXPECT_EQ(op.number, 7);
    EXPECT_EQ(OperandReplace::ReadOperand(QStringLiteral("XYZ"), ctx, op), LadderStatus::InvalidTag);
    // M ends at 8191, so this is the first number past the range.
    EXPECT_EQ(OperandReplace::ReadOperand(QStringLiteral("M8192"), ctx, op), LadderStatus::OperandOutOfRange);
    int line = -1, column = -1;
    EXPECT_EQ(OperandReplace::Find(ctx, {M, 3}, line, column), 0);
    EXPECT_EQ(column, 2);
    EXPECT_EQ(OperandReplace::Find(ctx, {M, 9}, line, column), LadderStatus::OperandNotUsed);
}

// The program's first cell is searched like every other: an operand there is found, and
// a replacement onto it asks first.
TEST_F(ReplaceFixture, TheFirstCellCountsAsAUse)
{
    int line = -1, column = -1;
    EXPECT_EQ(OperandReplace::Find(ctx, {M, 1}, line, column), 0);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(column, 0);
    // M1 is the target and sits in the first cell, so the question must come; No then leaves the
    // pair undone without making the call fail.
    answers = {MrNo};
    OperandReplace::Outcome out;
    EXPECT_EQ(OperandReplace::Replace(ctx, "M0004", "M0001", "1", out), 0);
    EXPECT_EQ(asked, QStringList{QStringLiteral("1")});
    EXPECT_EQ(out.pairsDone, 0);
}

TEST_F(ReplaceFixture, Refusals)
{
    OperandReplace::Outcome out;
    EXPECT_EQ(OperandReplace::Replace(ctx, "M0010", "D0010", "1", out), LadderStatus::IncompatibleTypes);
    EXPECT_EQ(OperandReplace::Replace(ctx, "M0010", "M0010", "1", out), 0);
    EXPECT_EQ(out.pairsDone, 0);
    EXPECT_EQ(OperandReplace::Replace(ctx, "M0010", "M0020", "0", out), LadderStatus::InvalidQuantity);
    // Two operands from M8190 end at M8191, the last one; three would need M8192. The whole run is
    // checked, not just its start.
    EXPECT_EQ(OperandReplace::Replace(ctx, "M0010", "M8190", "2", out), 0);
    EXPECT_EQ(OperandReplace::Replace(ctx, "M0010", "M8190", "3", out), LadderStatus::OperandOutOfRange);
}

TEST_F(ReplaceFixture, OverlappingRunGoesBackwards)
{
    OperandReplace::Outcome out;
    answers = {MrYes, MrYes, MrYes};
    // The pairs are M1>M2, M2>M3 and M3>M4. Going forwards would turn M1 into M2, then into M3,
    // then into M4. From the end, each target is already freed, except M4, which has its own use
    // and causes the one question.
    ASSERT_EQ(OperandReplace::Replace(ctx, "M1", "M2", "3", out), 0);
    EXPECT_EQ(asked, QStringList{"4"}); // the later targets were freed by the pairs before
    EXPECT_EQ(terminal, (QStringList{"3>4", "2>3", "1>2"}));
    EXPECT_EQ(LadderPicture::picture(prog, 0, 1),
              QStringList{"NOC=M2 NOC=M3 NOC=M4 NOC=M4 - - - - - RLY=R1"});
    // Descriptions move with their operands, so "um" goes from M1 to M2 and "tres" from M3 to M4.
    EXPECT_EQ(desc.DescriptionText(M, 2), QStringLiteral("um"));
    EXPECT_EQ(desc.DescriptionText(M, 4), QStringLiteral("tres"));
    EXPECT_TRUE(prog.IsModified());
}

TEST_F(ReplaceFixture, NoSkipsAPairCancelStops)
{
    OperandReplace::Outcome out;
    answers = {MrNo};
    // The other pair, M1 to M3, also meets a used target; the queue is empty by then, so it gets
    // Yes and is the one pair done.
    ASSERT_EQ(OperandReplace::Replace(ctx, "M1", "M3", "2", out), 0); // M2->M4 asked first: No
    EXPECT_EQ(out.pairsDone, 1);
    EXPECT_EQ(LadderPicture::picture(prog, 0, 1),
              QStringList{"NOC=M3 NOC=M2 NOC=M3 NOC=M4 - - - - - RLY=R1"});
    answers = {MrCancel};
    // Cancel still returns 0, and the count starts afresh for each call: the 1 from the run above
    // is gone.
    ASSERT_EQ(OperandReplace::Replace(ctx, "M2", "M4", "1", out), 0);
    EXPECT_EQ(out.pairsDone, 0);
}
