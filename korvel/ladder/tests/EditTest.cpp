#include "LadderPicture.h"

#include "korvel/ladder/LadderStatus.h"
#include "korvel/ladder/TBaseLadderProg.h"

#include <QTemporaryDir>

#include <cmath>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using LadderPicture::draw;

namespace {

// A program whose lines 0..n-1 each hold one contact in column 0.
void fillLines(TBaseLadderProg &prog, int n)
{
    for (int line = 0; line < n; ++line)
        draw(prog, line, {"NOC"});
}

} // namespace

TEST(LadderEdit, InsertLineRules)
{
    TBaseLadderProg prog;
    draw(prog, 0, {
        "NOC=R1|",
        "NOC=R2  ADD",
        ".       :",
        "RLY     :",
    });
    prog.BlockFirstLine = 1;
    prog.BlockLastLine = 3;

    // At or beyond the line after the last used one: nothing happens.
    EXPECT_EQ(prog.InsertLine(4), 0);
    EXPECT_EQ(prog.InsertLine(2999), 0);
    EXPECT_FALSE(prog.IsModified());
    EXPECT_EQ(prog.UsedLineCount(), 4);
    // The ADD continues into lines 2 and 3.
    EXPECT_EQ(prog.InsertLine(2), 30617);
    EXPECT_EQ(prog.InsertLine(-1), 30617);

    // The new line carries the vertical link through; the block moves along.
    EXPECT_EQ(prog.InsertLine(1), 0);
    EXPECT_TRUE(prog.IsModified());
    EXPECT_PICTURE(prog, 0,
                   "NOC=R1|",
                   ".|",
                   "NOC=R2  ADD",
                   ".       :",
                   "RLY     :");
    EXPECT_EQ(prog.BlockFirstLine, 2);
    EXPECT_EQ(prog.BlockLastLine, 4);
    EXPECT_TRUE(LadderPicture::verticalLinksConsistent(prog));
    // At line 0 there is nothing above to continue.
    EXPECT_EQ(prog.InsertLine(0), 0);
    EXPECT_PICTURE(prog, 0, ".", "NOC=R1|", ".|", "NOC=R2  ADD");

    TBaseLadderProg full;
    fillLines(full, 3000);
    EXPECT_EQ(full.InsertLine(10), 30602);
}

TEST(LadderEdit, PlaceInsertsOnlyTheMissingLines)
{
    TBaseLadderProg prog;
    draw(prog, 5, {
        ".  .  .",
        ".  .  .",
        ".  .  NOC",
        ".  .  RLY",
    });
    ASSERT_EQ(prog.PlaceInstruction(5, 2, 12), 0);
    EXPECT_PICTURE(prog, 5,
                   ".  .  ADD",
                   ".  .  :",
                   ".  .  :",
                   ".  .  NOC",
                   ".  .  RLY");
    // Row bits, height, row index and the undefined default operands.
    const LadderCell &top = *prog.CellAt(5, 2);
    EXPECT_EQ(top.word[0], 12 | 0xC000 | 0x0400);
    EXPECT_EQ(top.word[1], 2);
    EXPECT_EQ(prog.CellAt(7, 2)->word[1], 0x22);
    EXPECT_EQ(TBaseLadElement::OperandType(*prog.CellAt(7, 2)), 2);
    EXPECT_EQ(prog.UsedLineCount(), 10);
}

TEST(LadderEdit, PlaceRetriesBelowALineThatCannotBeSplit)
{
    // Line 1 cannot be split (the MOV continues into it) but is free under the target:
    // the one missing line is inserted at line 2, and only that one.
    TBaseLadderProg prog;
    draw(prog, 0, {
        ".  .  .  MOV",
        ".  .  .  :",
        "NOC=R4",
    });
    ASSERT_EQ(prog.PlaceInstruction(0, 0, 12), 0);
    EXPECT_PICTURE(prog, 0,
                   "ADD  .  .  MOV",
                   ":    .  .  :",
                   ":",
                   "NOC=R4",
                   ".");
    EXPECT_EQ(prog.UsedLineCount(), 4);
}

TEST(LadderEdit, PlaceRefusals)
{
    TBaseLadderProg prog;
    draw(prog, 0, {"NOC - ."});
    EXPECT_EQ(prog.PlaceInstruction(0, 0, 3), 30626);  // occupied
    EXPECT_EQ(prog.PlaceInstruction(0, 1, 3), 0);      // a link cell may be replaced
    EXPECT_EQ(prog.PlaceInstruction(0, 2, 20), 30604); // unused code
    EXPECT_EQ(prog.PlaceInstruction(0, 2, 128), 30604);
    EXPECT_EQ(prog.PlaceInstruction(0, 10, 2), 30626);
    EXPECT_EQ(prog.PlaceInstruction(3000, 0, 2), 30626);

    // The element would pass line 2999.
    EXPECT_EQ(prog.PlaceInstruction(2998, 0, 12), 30627);
    EXPECT_EQ(prog.PlaceInstruction(2997, 0, 12), 0);

    // A full program cannot make room.
    TBaseLadderProg full;
    fillLines(full, 3000);
    draw(full, 10, {"NOC ."});
    draw(full, 11, {"NOC NOC"});
    EXPECT_EQ(full.PlaceInstruction(10, 1, 16), 30627);
    EXPECT_PICTURE(full, 10, "NOC .", "NOC NOC");
}

TEST(LadderEdit, PlaceNeverOverwritesAnOccupiedCell)
{
    // Line 1 cannot be split (the MOV continues into it) and holds a contact under the
    // target; the insertion passes to the lines below, so the ADD would cover the contact.
    TBaseLadderProg prog;
    draw(prog, 0, {
        ".       .  .  MOV",
        "NOC=R7  .  .  :",
        "NOC=R8",
    });
    EXPECT_EQ(prog.PlaceInstruction(0, 0, 12), 30627);
    EXPECT_EQ(TBaseLadElement::ElementCode(*prog.CellAt(0, 0)), 0);
    EXPECT_EQ(LadderPicture::token(*prog.CellAt(1, 0)), QStringLiteral("NOC=R7"));
}

TEST(LadderEdit, PlaceConnectedLaysLinksToTheNeighbours)
{
    TBaseLadderProg prog;
    ASSERT_EQ(prog.PlaceInstructionConnected(0, 3, 2), 0);
    EXPECT_PICTURE(prog, 0, "- - - NOC - - - - - -");

    draw(prog, 2, {"NOC . . . . .| RLY"});
    ASSERT_EQ(prog.PlaceInstructionConnected(2, 2, 3), 0);
    // Links stop at the contact on the left and at the vertical link on the right.
    EXPECT_PICTURE(prog, 2, "NOC - NCC - - -| RLY");

    // Only the rows with inputs and outputs are connected.
    TBaseLadderProg timer;
    ASSERT_EQ(timer.PlaceInstructionConnected(0, 2, 24), 0);
    EXPECT_PICTURE(timer, 0, "- - TMR - - - - - - -", "- - : . . . . . . .");
}

TEST(LadderEdit, DeleteRepairsLinks)
{
    TBaseLadderProg prog;
    draw(prog, 4, {"NOC - NOC - NOC"});
    ASSERT_EQ(prog.DeleteElement(4, 2), 0);
    EXPECT_PICTURE(prog, 4, "NOC - - - NOC");

    // A link cell goes with its whole run, up to the elements on both sides.
    ASSERT_EQ(prog.DeleteElement(4, 2), 0);
    EXPECT_PICTURE(prog, 4, "NOC . . . NOC");

    // A free cell is left as it is.
    prog.SetModified(false);
    EXPECT_EQ(prog.DeleteElement(4, 2), 0);
    EXPECT_FALSE(prog.IsModified());

    // A link run ends at a vertical link.
    draw(prog, 6, {"NOC - -| - RLY", ". . NOC"});
    ASSERT_EQ(prog.DeleteElement(6, 3), 0);
    EXPECT_PICTURE(prog, 6, "NOC - -| . RLY", ". . NOC");
}

// A deleted element leaves the path whole (a link in its cell) when it stood in series
// with another element, and open when a link there would join rails or junctions with
// nothing between them: a short circuit the user never drew.
TEST(LadderEdit, DeleteLeavesThePathWholeOrOpenNeverShorted)
{
    const struct {
        const char *name;
        QStringList before;
        int line, column;
        QStringList after;
    } cases[] = {
        {"one contact from the rail to the line's end", {"- - - NOC - - - - - -"}, 0, 3, {"- - - . - - - - - -"}},
        {"one contact from the rail to a coil", {"- - NOC - - - - - - RLY"}, 0, 2, {"- - - - - - - - - RLY"}},
        {"a contact after another", {"NOC - NOC - - - - - - RLY"}, 0, 2, {"NOC - - - - - - - - RLY"}},
        {"a contact before another", {"- NOC - NOC - - - - - RLY"}, 0, 1, {"- - - NOC - - - - - RLY"}},
        {"the only contact of a parallel branch",
         {"-| NOC - -| - - - - - RLY", ". - NOC -"},
         1,
         2,
         {"-| NOC - -| - - - - - RLY", ". - . -"}},
        {"a contact in series inside a parallel branch",
         {"-| NOC - - -| - - - - RLY", ". NOC - NOC -"},
         1,
         1,
         {"-| NOC - - -| - - - - RLY", ". - - NOC -"}},
    };
    for (const auto &c : cases) {
        TBaseLadderProg prog;
        draw(prog, 0, c.before);
        ASSERT_EQ(prog.DeleteElement(c.line, c.column), 0) << c.name;
        EXPECT_EQ(LadderPicture::picture(prog, 0, int(c.after.size())), LadderPicture::normalized(c.after)) << c.name;
        EXPECT_TRUE(LadderPicture::verticalLinksConsistent(prog)) << c.name;
    }
}

TEST(LadderEdit, DeleteKeepsAVerticalLinkThatPassesTheElement)
{
    TBaseLadderProg prog;
    draw(prog, 0, {
        "NOC|",
        "SQR    NOC",
        ":|",
        "NOC",
    });
    ASSERT_EQ(prog.DeleteElement(2, 0), 0);
    // The freed cells keep the link down their right edge. The top one stays open: a
    // link there would join the left rail to the junction and short the contacts above
    // and below.
    EXPECT_PICTURE(prog, 0,
                   "NOC|",
                   ".|   NOC",
                   ".|",
                   "NOC");
    EXPECT_TRUE(TBaseLadElement::HasLinkUp(*prog.CellAt(1, 0)));
    EXPECT_TRUE(LadderPicture::verticalLinksConsistent(prog));
}

TEST(LadderEdit, DeleteLineTakesWholeElementsAndMovesTheRest)
{
    TBaseLadderProg prog;
    draw(prog, 0, {
        "NOC=R0",
        "NOC=R1 ADD",
        ".      :",
        "RLY=R3 :",
        "NOC=R4",
    });
    prog.BlockFirstLine = 3;
    prog.BlockLastLine = 4;
    ASSERT_EQ(prog.DeleteLine(2), 0);
    EXPECT_PICTURE(prog, 0,
                   "NOC=R0",
                   "NOC=R1",
                   "RLY=R3",
                   "NOC=R4",
                   ".");
    EXPECT_EQ(prog.BlockFirstLine, 2);
    EXPECT_EQ(prog.BlockLastLine, 3);
    EXPECT_EQ(prog.UsedLineCount(), 4);

    // Beyond the used lines nothing moves, but the flag is set.
    prog.SetModified(false);
    EXPECT_EQ(prog.DeleteLine(10), 0);
    EXPECT_TRUE(prog.IsModified());
    EXPECT_EQ(prog.UsedLineCount(), 4);
}

TEST(LadderEdit, ToggleVerticalLink)
{
    TBaseLadderProg prog;
    draw(prog, 0, {"NOC NOC"});
    const QByteArray before = prog.Image().toBytes();
    EXPECT_EQ(prog.ToggleVerticalLink(0, 9), 0);
    EXPECT_EQ(prog.ToggleVerticalLink(2999, 3), 0);
    EXPECT_EQ(prog.Image().toBytes(), before);

    prog.ToggleVerticalLink(0, 0);
    EXPECT_PICTURE(prog, 0, "NOC| NOC");
    EXPECT_TRUE(LadderPicture::verticalLinksConsistent(prog));
    prog.ToggleVerticalLink(0, 0);
    EXPECT_EQ(prog.Image().toBytes(), before);
}

TEST(LadderEdit, ReplaceElementCode)
{
    TBaseLadderProg prog;
    draw(prog, 0, {"NOC=R5|"});
    EXPECT_EQ(prog.ReplaceElementCode(0, 0, 3), 0);
    EXPECT_PICTURE(prog, 0, "NCC=R5|");
    EXPECT_EQ(prog.ReplaceElementCode(0, 0, 20), 30604);
}

TEST(LadderEdit, Shifts)
{
    TBaseLadderProg prog;
    draw(prog, 0, {
        "NOC - .",
        "- NOC NOC .",
        "NOC NOC NOC - .",
        "NOC . .|",
        "NOC .| .",
    });
    bool moved = false;
    ASSERT_EQ(prog.ShiftRight(0, 0, moved), 0);
    EXPECT_TRUE(moved);
    EXPECT_PICTURE(prog, 0, "- NOC -");

    ASSERT_EQ(prog.ShiftLeft(1, 2, moved), 0);
    EXPECT_TRUE(moved);
    EXPECT_PICTURE(prog, 1, "NOC NOC - .");

    // A chain of elements moves over the link that ends it.
    ASSERT_EQ(prog.ShiftRight(2, 0, moved), 0);
    EXPECT_PICTURE(prog, 2, "- NOC NOC NOC - .");

    // Nothing for a free cell behind the element.
    ASSERT_EQ(prog.ShiftRight(3, 0, moved), 0);
    EXPECT_FALSE(moved);
    draw(prog, 5, {". NOC -"});
    ASSERT_EQ(prog.ShiftLeft(5, 1, moved), 0);
    EXPECT_FALSE(moved);
    EXPECT_PICTURE(prog, 5, ". NOC -");
    // A link in column 0 is absorbed.
    ASSERT_EQ(prog.ShiftLeft(0, 1, moved), 0);
    EXPECT_TRUE(moved);
    EXPECT_PICTURE(prog, 0, "NOC - -");

    // Moving right keeps the vertical link of the target column.
    TBaseLadderProg links;
    draw(links, 0, {"NOC .|", ". ."});
    ASSERT_EQ(links.MoveElementRight(0, 0, moved), 0);
    EXPECT_TRUE(moved);
    EXPECT_PICTURE(links, 0, "- NOC|");
    // Moving left leaves the vertical link in its column.
    ASSERT_EQ(links.MoveElementLeft(0, 1, moved), 0);
    EXPECT_PICTURE(links, 0, "NOC -|");
    EXPECT_TRUE(LadderPicture::verticalLinksConsistent(links));
    ASSERT_EQ(links.MoveElementRight(0, 8, moved), 0);
    EXPECT_FALSE(moved);
}

TEST(LadderEdit, ShiftMovesMultiLineElementsWhole)
{
    TBaseLadderProg prog;
    draw(prog, 0, {"ADD - .", ":   . .", ":   . ."});
    bool moved = false;
    ASSERT_EQ(prog.ShiftRight(1, 0, moved), 0);
    EXPECT_TRUE(moved);
    EXPECT_PICTURE(prog, 0, "- ADD -", ". : .", ". : .");
}

TEST(LadderEdit, RenumberOperandFollowsPidRecords)
{
    TBaseLadderProg prog;
    draw(prog, 0, {"NOC=M12 PID=T3 NOC=D12", ". :", "PID=T45"});
    prog.PidRecord(3)->PV = 12;
    prog.PidRecord(3)->GP = 12;
    prog.SetModified(false);
    EXPECT_EQ(prog.RenumberOperand(2, 12, 20, 2), 0);
    EXPECT_PICTURE(prog, 0, "NOC=M20 PID=T3 NOC=D12");
    EXPECT_EQ(prog.PidRecord(3)->PV, 20);
    EXPECT_EQ(prog.PidRecord(3)->GP, 12);
    EXPECT_FALSE(prog.IsModified());
    EXPECT_EQ(prog.RenumberOperand(4, 12, 7, 4), 0);
    EXPECT_EQ(prog.PidRecord(3)->GP, 7);
}

TEST(LadderEdit, SetOperands)
{
    TBaseLadderProg prog;
    ASSERT_EQ(prog.SetOperands3(12, 0, 1, false, {2, 1}, {128, 5}, {4, 9}), 0);
    EXPECT_PICTURE(prog, 0, ". ADD=M1", ". :=K5", ". :=D9");
    ASSERT_EQ(prog.SetOperands1(2, 5, 0, true, {1, 3}), 0);
    EXPECT_PICTURE(prog, 5, "NOC=R3 - - - - - - - - -");
    // Only the element's own lines receive operands.
    ASSERT_EQ(prog.SetOperands2(4, 7, 9, false, {1, 1}, {1, 2}), 0);
    EXPECT_PICTURE(prog, 7, ". . . . . . . . . RLY=R1", ".");
    EXPECT_EQ(prog.SetOperands1(2, 0, 1, false, {1, 1}), 30626);
}

TEST(LadderEdit, CheckPidParameters)
{
    auto pid = [](float lo, float hi, float init, int pv = 1, int gp = 1) {
        TPidRecord r;
        r.SP = r.OV = 0;
        r.PV = pv;
        r.GP = gp;
        r.TI = r.TD = 499;
        r.OvMin = lo;
        r.OvMax = hi;
        r.OvInit = init;
        return r;
    };
    const std::pair<TPidRecord, int> cases[] = {
        {pid(0, 100, 0), 0},
        {pid(10, 50, 60), 30740},
        {pid(50, 50, 50), 30741},
        {pid(0, 101, 0), 30742},
        {pid(NAN, 50, 0), 30742},
        {pid(0, 100, 0, 3000), 30744},
        {pid(0, 100, 0, 3000, 500), 30745},
        {TPidRecord{}, 30745},
    };
    for (const auto &[record, status] : cases)
        EXPECT_EQ(TBaseLadderProg::CheckPidParameters(&record), status);
    EXPECT_EQ(TBaseLadderProg::CheckPidParameters(nullptr), 30726);
}

TEST(LadderEdit, ModifiedFlagIsAnnounced)
{
    testApp();
    MessageRecorder window;
    TBaseLadderProg prog;
    prog.SetNotifyReceiver(&window);
    prog.ToggleVerticalLink(0, 0);
    prog.SetModified(false);
    EXPECT_EQ(window.drain(), (std::vector<qint64>{2, 0x80000002LL}));
    EXPECT_EQ(window.messages.size(), 0u);
}

TEST(LadderEdit, SaveIfModified)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("P.LBF");
    TBaseLadderProg prog;
    bool saved = true;
    prog.SetModified(true);
    EXPECT_EQ(prog.SaveIfModified(saved), 0); // no file path yet
    EXPECT_FALSE(saved);
    EXPECT_FALSE(QFile::exists(path));

    ASSERT_EQ(prog.Save(path), 0);
    ASSERT_EQ(prog.LoadFromFile(path), 0);
    draw(prog, 0, {"NOC=R1"});
    prog.SetModified(true);
    EXPECT_EQ(prog.SaveIfModified(saved), 0);
    EXPECT_TRUE(saved);
    EXPECT_FALSE(prog.IsModified());
    TBaseLadderProg again;
    ASSERT_EQ(again.LoadFromFile(path), 0);
    EXPECT_EQ(again.UsedLineCount(), 1);

    EXPECT_NE(prog.Save(dir.filePath("missing/dir/P.LBF")), 0);
}

namespace {

// The used line count found the long way: the last line holding any element code.
int usedLinesByScan(const TLdProgAcs &prog)
{
    const LadderImage &img = std::as_const(prog).Image();
    for (int line = LadderImage::Lines - 1; line >= 0; --line)
        for (const LadderCell &cell : img.cells[line])
            if (TBaseLadElement::ElementCode(cell) != LadderCode::Free)
                return line + 1;
    return 0;
}

// Every top cell of an element with the code, found by a search over the whole grid,
// and where that search leaves the position.
std::vector<std::pair<int, int>> elementsByScan(const TLdProgAcs &prog, int code, std::pair<int, int> &end)
{
    const LadderImage &img = std::as_const(prog).Image();
    std::vector<std::pair<int, int>> found;
    for (int line = 0; line < LadderImage::Lines; ++line)
        for (int col = 0; col < LadderImage::Columns; ++col)
            if (TBaseLadElement::ElementCode(img.cells[line][col]) == code
                && TBaseLadElement::ElementRow(img.cells[line][col]) == 0)
                found.emplace_back(line, col);
    end = {LadderImage::Lines, 0};
    return found;
}

// FindElement from the start to the end of the program, as the compiler walks it.
std::vector<std::pair<int, int>> elementsFound(const TLdProgAcs &prog, int code, std::pair<int, int> &end)
{
    std::vector<std::pair<int, int>> found;
    int line = -1, col = -1;
    while (prog.FindElement(line, col, code) == 0)
        found.emplace_back(line, col);
    end = {line, col};
    return found;
}

QByteArray lbfBytes(const TLdProgAcs &prog, int lines)
{
    return TFileMannager::BuildHeader({}, QString::fromLatin1(TLdProgAcs::FileDescription), TLdProgAcs::FileType)
           + std::as_const(prog).Image().toBytes(lines);
}

} // namespace

// The used line count is kept rather than scanned for, and the element search stops at
// the used-line bound: both must agree with a scan of the whole grid after every kind
// of change, the last lines of the grid included.
TEST(LadderEdit, UsedLineCountFollowsEveryChange)
{
    TBaseLadderProg prog;
    ASSERT_EQ(prog.UsedLineCount(), 0);
    uint32_t seed = 48;
    const auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % uint32_t(n));
    };
    for (int step = 0; step < 4000; ++step) {
        const int used = prog.UsedLineCount();
        // Lines near the used ones, and now and then near the end of the grid.
        const int line = next(8) == 0 ? LadderImage::Lines - 1 - next(20) : next(used + 3);
        const int col = next(LadderImage::Columns);
        bool moved = false;
        switch (next(11)) {
        case 0: prog.PlaceInstructionConnected(line, col, next(40)); break;
        case 1: prog.PlaceInstruction(line, col, 12); break;
        case 2: prog.DeleteElement(line, col); break;
        case 3: prog.InsertLine(line); break;
        case 4: prog.DeleteLine(line); break;
        case 5: prog.ShiftRight(line, col, moved); break;
        case 6: prog.ShiftLeft(line, col, moved); break;
        case 7: prog.CopyLine(line, next(used + 1)); break;
        case 8: prog.ReplaceElementCode(line, col, 2 + next(30)); break;
        case 9: prog.ClearLine(line); break;
        default:
            // A cell written through a pointer kept across a count.
            if (LadderCell *cell = prog.CellAt(line, col)) {
                prog.UsedLineCount();
                int l = -1, c = -1;
                prog.FindElement(l, c, 2);
                cell->word[0] = uint16_t(next(4) | (next(3) == 0 ? LadderCellBits::LinkDown : 0));
                cell->word[1] = uint16_t(next(2) * 16);
            }
            break;
        }
        ASSERT_EQ(prog.UsedLineCount(), usedLinesByScan(prog)) << "step " << step;
        // The search for a code the program holds, for one it may not hold, and for
        // the free code (looked for over the whole grid).
        const int usedNow = prog.UsedLineCount();
        const LadderCell &some = std::as_const(prog).Image().cells[next(std::max(usedNow, 1))][next(10)];
        for (const int code : {TBaseLadElement::ElementCode(some), 2 + next(60), int(LadderCode::Free)}) {
            if (code == LadderCode::Free && step % 50 != 0)
                continue;
            std::pair<int, int> endFound, endScan;
            ASSERT_EQ(elementsFound(prog, code, endFound), elementsByScan(prog, code, endScan))
                << "step " << step << " code " << code;
            ASSERT_EQ(endFound, endScan) << "step " << step << " code " << code;
        }
        if (step % 500 == 499) {
            // A reload of what the program holds, then of its first lines only.
            const int count = prog.UsedLineCount();
            ASSERT_EQ(prog.LoadFromBytes(lbfBytes(prog, count)), 0);
            ASSERT_EQ(prog.UsedLineCount(), count);
            ASSERT_EQ(prog.LoadFromBytes(lbfBytes(prog, count / 2)), 0);
            ASSERT_EQ(prog.UsedLineCount(), usedLinesByScan(prog));
        }
    }

    // A write through the whole image, a failed load and a clear.
    prog.Image().cells[LadderImage::Lines - 1][0].word[0] = 2;
    EXPECT_EQ(prog.UsedLineCount(), LadderImage::Lines);
    {
        std::pair<int, int> endFound, endScan;
        EXPECT_EQ(elementsFound(prog, 2, endFound), elementsByScan(prog, 2, endScan));
        // A start past the grid stays where it is.
        int l = LadderImage::Lines + 5, c = 3;
        EXPECT_EQ(prog.FindElement(l, c, 2), LadderStatus::ElementNotFound);
        EXPECT_EQ(std::make_pair(l, c), std::make_pair(LadderImage::Lines + 5, 4));
    }
    // A copy of the program carries its bound: the copy's search finds what its
    // source holds.
    TBaseLadderProg copy;
    copy.CopyImageFrom(prog);
    {
        std::pair<int, int> endFound, endScan;
        EXPECT_EQ(elementsFound(copy, 2, endFound), elementsByScan(prog, 2, endScan));
        EXPECT_EQ(copy.UsedLineCount(), LadderImage::Lines);
    }
    EXPECT_NE(prog.LoadFromBytes(QByteArray("short")), 0);
    EXPECT_EQ(prog.UsedLineCount(), 0);
    draw(prog, LadderImage::Lines - 2, {"NOC", "NOC"});
    EXPECT_EQ(prog.UsedLineCount(), LadderImage::Lines);
    prog.ClearImage();
    EXPECT_EQ(prog.UsedLineCount(), 0);
}
