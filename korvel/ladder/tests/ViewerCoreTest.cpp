#include "korvel/ladder/LadderStatus.h"
#include "korvel/ladder/LadderSymbols.h"
#include "korvel/ladder/LadderTables.h"
#include "korvel/ladder/LadderViewLayout.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace V = LadderViewLayout;

TEST(ViewerLayout, GeometryFromTheClientSize)
{
    // Row 0 starts at 22 + 22 + 2 = 46 and the next one cell of 57 lower, at 103; cells start 7
    // pixels in.
    const V::Geometry g = V::Layout(600, 400, 22, 22, 16);
    EXPECT_EQ(g.cellSize, 57);
    EXPECT_EQ(g.leftMargin, 0);
    EXPECT_EQ(g.visibleRows, 7);
    EXPECT_EQ(g.textHeight, 14);
    EXPECT_EQ(g.rowTop(1), 22 + 22 + 57 + 2);
    EXPECT_EQ(g.cellLeft(3), 3 * 57 + 7);

    // At half the width the spacing falls below the drawn width of 30, so neighbouring cells
    // overlap by 3 pixels.
    const V::Geometry narrow = V::Layout(300, 400, 22, 22, 16);
    EXPECT_EQ(narrow.cellSize, 27);
    EXPECT_EQ(narrow.cellDrawWidth(), 30); // drawn 30 wide, spaced by 27
    EXPECT_EQ(narrow.cellLeft(1) - narrow.cellLeft(0), 27);

    // Rows of 57 pixels would go into 5000 more than 80 times, so 25 is a ceiling and not the fit.
    EXPECT_EQ(V::Layout(600, 5000, 22, 22, 16).visibleRows, 25);
}

TEST(ViewerLayout, RowsFittingAndBuildingWithDocumentation)
{
    const auto none = [](int) { return 0; };
    const auto docAt2 = [](int line) { return line == 2 ? 3 : 0; };
    EXPECT_EQ(V::RowsFitting(0, 10, true, docAt2), 7);
    EXPECT_EQ(V::RowsFitting(0, 10, false, docAt2), 10);

    // The last page ends at line 2999.
    const V::Rows last = V::BuildRows(2995, 10, false, none);
    // From 2995 only five lines are left for ten rows, so the top moves up to 2990 and the view
    // stays full.
    EXPECT_EQ(last.topLine, 2990);
    EXPECT_EQ(last.programRows, 10);

    // A memo taller than the rows left is cut and nothing follows it.
    const auto tall = [](int line) { return line == 5 ? 9 : 0; };
    const V::Rows cut = V::BuildRows(0, 10, true, tall);
    EXPECT_EQ(cut.programRows, 5);
    ASSERT_EQ(cut.memos.size(), 1u);
    EXPECT_EQ(cut.memos[0].line, 5);
    EXPECT_EQ(cut.memos[0].row, 5);
    EXPECT_EQ(cut.memos[0].height, 5);
    const std::array<int, 10> map = {1, 2, 3, 4, 5, -1, -1, -1, -1, -1};
    for (size_t i = 0; i < map.size(); ++i)
        EXPECT_EQ(cut.rowMap[i], map[i]) << i;

    const V::Rows withDoc = V::BuildRows(0, 10, true, docAt2);
    EXPECT_EQ(withDoc.programRows, 7);
    EXPECT_EQ(withDoc.rowMap[2], -1);
    EXPECT_EQ(withDoc.rowMap[5], 3); // line 2 after its three memo rows

    EXPECT_FALSE(V::BuildRows(-1, 10, true, none).valid);
}

TEST(ViewerLayout, CursorFrameCoversTheWholeElement)
{
    // Second row of a three-row element at display row 4: rows 3..5.
    V::Frame f = V::CursorFrame(4, 1, 3, 10);
    EXPECT_EQ(f.first, 3);
    EXPECT_EQ(f.count, 3);
    // Element starting above the view.
    f = V::CursorFrame(0, 1, 3, 10);
    // The element would start at 0 - 1 = -1; the hidden row comes off the count as well: 3 - 1 =
    // 2.
    EXPECT_EQ(f.first, 0);
    EXPECT_EQ(f.count, 2);
    // Element running past the last program row.
    f = V::CursorFrame(9, 0, 4, 10);
    EXPECT_EQ(f.count, 1);
}

TEST(ViewerLayout, NavigationKeys)
{
    using K = V::NavKey;
    struct Case {
        K key;
        bool ctrl;
        V::Position from, to;
    };
    const Case cases[] = {
        {K::Left, false, {0, 0}, {0, 0}},       {K::Left, false, {5, 0}, {4, 9}},
        {K::Right, false, {2999, 9}, {2999, 9}}, {K::Right, false, {5, 9}, {6, 0}},
        {K::Up, false, {0, 3}, {0, 3}},         {K::Down, false, {2999, 3}, {2999, 3}},
        {K::PageUp, false, {5, 1}, {0, 1}},     {K::PageDown, false, {2995, 1}, {2995, 1}},
        {K::PageDown, false, {100, 1}, {110, 1}}, {K::Home, false, {50, 7}, {50, 0}},
        {K::Home, true, {50, 7}, {0, 7}},       {K::End, false, {50, 2}, {50, 9}},
        {K::End, true, {50, 2}, {42, 2}},
    };
    for (const Case &c : cases) {
        const V::Position p = V::Navigate(c.key, c.ctrl, c.from, 10, 42);
        EXPECT_EQ(p.line, c.to.line) << int(c.key) << " from " << c.from.line;
        EXPECT_EQ(p.column, c.to.column) << int(c.key) << " from " << c.from.line;
    }
}

TEST(ViewerLayout, BlockMarks)
{
    // A last line below the first stands for no block.
    int first = 0, last = -1;
    V::ApplyBlockMark(17, 10, first, last); // begin without block
    EXPECT_EQ(first, 10);
    EXPECT_EQ(last, 10);
    V::ApplyBlockMark(18, 15, first, last);
    EXPECT_EQ(last, 15);
    V::ApplyBlockMark(17, 20, first, last); // begin below the end: nothing
    EXPECT_EQ(first, 10);
    V::ApplyBlockMark(18, 5, first, last);  // end above the begin moves the begin
    EXPECT_EQ(first, 5);
    EXPECT_EQ(last, 15);
    V::ApplyBlockMark(19, 0, first, last);
    EXPECT_LT(last, first);
}

TEST(ViewerLayout, PopupVisibility)
{
    struct Case {
        const char *name;
        V::PopupInput in;
        QStringList visible; // item indexes shown
    };
    // The inputs differ from a default PopupInput only in the fields set here, so a changed
    // default shifts the expected lists.
    V::PopupInput editM;
    editM.operandType = 2;
    editM.copy = editM.cut = true;
    editM.instructionFlags = 0x800;
    V::PopupInput readOnlyT;
    readOnlyT.readOnly = true;
    readOnlyT.operandType = 1024;
    V::PopupInput memo;
    memo.memoActive = true;
    memo.operandType = 128;
    memo.paste = true;
    V::PopupInput constantWithDoc;
    constantWithDoc.operandType = 128;
    constantWithDoc.lineHasDocumentation = true;
    const Case cases[] = {
        {"edit M with block", editM, {"0", "1", "2", "4", "5", "6", "7", "8", "9", "10", "13", "14", "15", "17", "18", "19", "20"}},
        {"read-only T", readOnlyT, {"5", "6", "7", "8", "9", "13"}},
        {"memo active", memo, {"5", "9", "10", "13", "16"}},
        {"constant, documented line", constantWithDoc,
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "17", "18"}},
    };
    for (const Case &c : cases) {
        const V::PopupState s = V::PopupVisibility(c.in);
        QStringList shown;
        for (int i = 0; i < 21; ++i)
            if (s.visible[size_t(i)])
                shown << QString::number(i);
        EXPECT_EQ(shown, c.visible) << c.name << ": " << shown.join(',').toStdString();
    }
    // Shown and enabled are separate answers: items 9 and 10 are in the memo list above and yet
    // grey.
    EXPECT_FALSE(V::PopupVisibility(memo).enabled[10]);
    EXPECT_FALSE(V::PopupVisibility(memo).enabled[9]);
    EXPECT_FALSE(V::PopupVisibility(constantWithDoc).enabled[10]);
}

namespace {

// Turns each drawing call into one string, such as M10,46 for a move, in drawing order. The fixed
// 4 pixels per character keep centring independent of the installed fonts.
struct RecordingCanvas : LadderSymbols::Canvas {
    QStringList ops;
    void moveTo(int x, int y) override { ops << QStringLiteral("M%1,%2").arg(x).arg(y); }
    void lineTo(int x, int y) override { ops << QStringLiteral("L%1,%2").arg(x).arg(y); }
    void fillEllipse(int cx, int cy, int rx, int ry) override
    {
        ops << QStringLiteral("E%1,%2,%3,%4").arg(cx).arg(cy).arg(rx).arg(ry);
    }
    int textWidth(const QString &text) override { return 4 * int(text.size()); }
    void drawText(int x, int y, const QString &text) override
    {
        ops << QStringLiteral("T%1,%2,%3").arg(x).arg(y).arg(text);
    }
};

} // namespace

TEST(LadderSymbols, StepsOverTheCellRectangle)
{
    RecordingCanvas canvas;
    LadderSymbols::CellPen pen{10, 20, 40, 40, 0, 0};
    LadderSymbols::Run(LadderSymbols::Find(2)->steps, pen, QString(), canvas); // NOC
    // The cell is 40 by 40 at 10,20: the rung lies 26 below its top, at 46, and the bar runs 8
    // above and below that.
    EXPECT_EQ(canvas.ops.mid(0, 4), (QStringList{"M10,46", "L26,46", "M26,38", "L26,54"}));

    canvas.ops.clear();
    const LadderSymbolRow *add = LadderSymbols::Find(12);
    ASSERT_NE(add, nullptr);
    LadderSymbols::Run(add->steps, pen, QString::fromLatin1(add->text), canvas);
    EXPECT_EQ(canvas.ops.first(), QStringLiteral("M14,60"));     // box side from the bottom
    EXPECT_EQ(canvas.ops.at(3), QStringLiteral("L46,61"));       // "+1" pixel below the cell
    // ADD is 12 wide here, so x = 10 + (40 - 12) / 2 = 24 and y = 20 + 0.05 * 40 = 22.
    EXPECT_EQ(canvas.ops.last(), QStringLiteral("T24,22,ADD")); // centred, at 0.05 of the height

    canvas.ops.clear();
    LadderSymbols::Run(LadderSymbols::CrossedRung, pen, QString(), canvas);
    EXPECT_EQ(canvas.ops.last(), QStringLiteral("E30,46,2,2"));
    canvas.ops.clear();
    LadderSymbols::Run(LadderSymbols::LinkDown, pen, QString(), canvas);
    EXPECT_EQ(canvas.ops, (QStringList{"M49,60", "L49,46"}));
}

TEST(LadderSymbols, EveryInstructionHasASymbolButTheReservedCodes)
{
    for (int i = 0; i < LadderTables::InstructionCount; ++i) {
        const int code = LadderTables::Instructions[i].code;
        const bool reserved = code == 20 || code == 53 || code == 54 || code == 58 || code == 64;
        // Holds both ways: a reserved code that gains a symbol fails just like an instruction
        // without one.
        EXPECT_EQ(LadderSymbols::Find(code) == nullptr, reserved) << code;
    }
    for (int state : {101, 106, 109, 110, 119})
        EXPECT_NE(LadderSymbols::Find(state), nullptr) << state;
    EXPECT_EQ(LadderSymbols::Find(107), nullptr);
    EXPECT_STREQ(LadderSymbols::Find(18)->text, "OR");
    EXPECT_STREQ(LadderSymbols::Find(29)->text, "MSG");
}
