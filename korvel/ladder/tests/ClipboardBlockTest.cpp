/*
 * Checks the byte form of a copied ladder block and its way through write, parse and paste. Tests
 * draw lines as text pictures, mark an inclusive range of them and write the block from a program
 * and its description table; the bytes go through Parse before Paste takes them. Malformed input
 * is put together by hand from header, cell bytes and operand records, so a change of the layout
 * has to be followed here as well as in the writer and the reader.
 */
#include "LadderPicture.h"

#include "korvel/ladder/LadderClipboardBlock.h"
#include "korvel/ladder/LadderStatus.h"
#include "korvel/ladder/OperandDescRecord.h"
#include "korvel/ladder/TLadderDocument.h"
#include "support/ByteBuffer.h"

#include <gtest/gtest.h>

using namespace OperandTypeBit;
namespace Block = LadderClipboardBlock;

namespace {

void mark(TLadderDocument &p, int first, int last)
{
    p.BlockFirstLine = first;
    p.BlockLastLine = last;
}

// The three 32-bit little-endian integers that open a block. Nothing is checked, so that tests can
// ask for negative or reversed values.
QByteArray header(int32_t first, int32_t last, int32_t records)
{
    QByteArray b;
    LeWriter(b).i32(first).i32(last).i32(records);
    return b;
}

} // namespace

TEST(ClipboardBlock, OperandRecordLayout)
{
    OperandDescEntry e;
    e.Flags = 3;
    e.Number = 7;
    e.Tag = QStringLiteral("VEL");
    e.Description = QStringLiteral("Velocidade ç");
    e.Value = 0x1A;
    e.TextValue = QStringLiteral("abc");
    QByteArray b;
    OperandDescRecord::write(b, e, K);
    // Fields start at fixed offsets: flags 0, type 4, number 8, tag 12, description 28, value 112,
    // text value 116. The tag therefore has 16 bytes before the description begins.
    ASSERT_EQ(b.size(), 168);
    LeReader r(b);
    EXPECT_EQ(r.i32At(0), 3);
    EXPECT_EQ(r.i32At(4), K);
    EXPECT_EQ(r.i32At(8), 7);
    // The explicit lengths keep the terminating NUL in the comparison; without them QByteArray
    // would stop in front of it.
    EXPECT_EQ(b.mid(12, 4), QByteArray("VEL\0", 4));
    // The ç must come out as the single byte E7, as in Windows-1252, which makes 12 characters and
    // a NUL.
    EXPECT_EQ(b.mid(28, 13), QByteArray("Velocidade \xE7\0", 13));
    EXPECT_EQ(r.i32At(112), 0x1A);
    EXPECT_EQ(b.mid(116, 4), QByteArray("abc\0", 4));

    OperandDescEntry back;
    int32_t type = 0;
    OperandDescRecord::read(b.constData(), back, type);
    EXPECT_EQ(type, K);
    EXPECT_EQ(back.Tag, e.Tag);
    EXPECT_EQ(back.Description, e.Description);
    EXPECT_EQ(back.Value, e.Value);
    EXPECT_EQ(back.TextValue, e.TextValue);
    EXPECT_EQ(back.Flags, 3);
}

TEST(ClipboardBlock, OneBareLineIsNinetyFourBytes)
{
    TLadderDocument p;
    TOperandDescription d;
    LadderPicture::draw(p, 5, {"- - - - - - - - - -"});
    mark(p, 5, 5);
    QByteArray bytes;
    ASSERT_EQ(Block::Write(p, d, bytes), 0);
    // 12 header bytes, 80 of cells, the documentation flag at offset 92 and one byte more.
    ASSERT_EQ(bytes.size(), 94);
    EXPECT_EQ(bytes.left(12), header(5, 5, 0));
    EXPECT_EQ(bytes.at(12 + 80), 0); // no documentation
    EXPECT_EQ(LeReader(bytes).u16At(12) & 0xFF, 1); // first cell: horizontal link
}

TEST(ClipboardBlock, CopyRefusals)
{
    TLadderDocument p;
    TOperandDescription d;
    QByteArray bytes;
    EXPECT_EQ(Block::Write(p, d, bytes), LadderStatus::NoBlockToCopy);
    LadderPicture::draw(p, 0, {"NOC ADD", ". :", ". :"});
    mark(p, 1, 2);
    EXPECT_EQ(Block::Write(p, d, bytes), LadderStatus::InvalidBlockBegin);
    mark(p, 0, 1);
    EXPECT_EQ(Block::Write(p, d, bytes), LadderStatus::InvalidBlockEnd);
    mark(p, 0, 2);
    EXPECT_EQ(Block::Write(p, d, bytes), 0);
}

TEST(ClipboardBlock, CopyAndPasteCarryLinesDocumentationAndDescriptions)
{
    TLadderDocument src;
    TOperandDescription srcDesc;
    LadderPicture::draw(src, 10, {"NOC=M12 NOC=M12 - - - - - - - RLY=R3", "NOC=I1 - - - - - - - - RLY=R3"});
    src.SetDocumentation(10, QStringLiteral("Partida\r\nmotor"));
    srcDesc.SetDescription(M, 12, QStringLiteral("Liga"), QStringLiteral("LIGA"));
    srcDesc.SetDescription(R, 3, QStringLiteral("Motor"), QString());
    srcDesc.SetConstant(K, 1, QString(), 0, 5); // not used by the block: not copied
    mark(src, 10, 11);
    QByteArray bytes;
    ASSERT_EQ(Block::Write(src, srcDesc, bytes), 0);
    // 12 + 2 x 82 + "Partida\r\nmotor" and its NUL + two records (M12 once, R3 once)
    EXPECT_EQ(bytes.size(), 12 + 2 * 82 + 15 + 2 * 168);
    EXPECT_EQ(LeReader(bytes).i32At(8), 2);

    Block::Block block;
    ASSERT_EQ(Block::Parse(bytes, block), 0);
    ASSERT_EQ(block.operands.size(), 2u);
    EXPECT_EQ(block.operands[0].type, M);
    EXPECT_EQ(block.operands[1].type, R);

    TLadderDocument dst;
    TOperandDescription dstDesc;
    LadderPicture::draw(dst, 0, {"NOC=M1 - - - - - - - - RLY=R1"});
    // M12 already has a tag and a text in the target, so the checks below show that the block's
    // own replace them.
    dstDesc.SetDescription(M, 12, QStringLiteral("velho"), QStringLiteral("OLD"));
    Block::PasteOutcome outcome;
    ASSERT_EQ(Block::Paste(dst, dstDesc, block, 0, outcome), 0);
    EXPECT_TRUE(outcome.complete);
    TLadderDocument old;
    LadderPicture::draw(old, 0, {"NOC=M1 - - - - - - - - RLY=R1"});
    EXPECT_EQ(LadderPicture::picture(dst, 0, 3), LadderPicture::picture(src, 10, 2) + LadderPicture::picture(old, 0, 1));
    EXPECT_EQ(dst.DocumentationText(0), QStringLiteral("Partida\r\nmotor"));
    EXPECT_EQ(dstDesc.GetTag(M, 12), QStringLiteral("LIGA"));
    EXPECT_EQ(dstDesc.DescriptionText(M, 12), QStringLiteral("Liga"));
    EXPECT_EQ(dstDesc.DescriptionText(R, 3), QStringLiteral("Motor"));
    EXPECT_FALSE(dstDesc.HasEntry(K, 1));
    EXPECT_TRUE(dst.IsModified());
}

TEST(ClipboardBlock, PasteInsideAnInstructionChangesNothing)
{
    TLadderDocument p;
    TOperandDescription d;
    LadderPicture::draw(p, 0, {"- - - - - - - - - -"});
    mark(p, 0, 0);
    QByteArray bytes;
    ASSERT_EQ(Block::Write(p, d, bytes), 0);
    Block::Block block;
    ASSERT_EQ(Block::Parse(bytes, block), 0);

    TLadderDocument dst;
    LadderPicture::draw(dst, 0, {"NOC ADD", ". :", ". :"});
    // Four lines are compared, one more than the ADD covers, so that a shift below it would show
    // too.
    const QStringList before = LadderPicture::picture(dst, 0, 4);
    Block::PasteOutcome outcome;
    EXPECT_EQ(Block::Paste(dst, d, block, 1, outcome), LadderStatus::InvalidInsertPosition);
    EXPECT_EQ(LadderPicture::picture(dst, 0, 4), before);
    EXPECT_FALSE(dst.IsModified());
}

TEST(ClipboardBlock, PasteIntoAFullProgramStopsAndReportsIt)
{
    TLadderDocument p;
    TOperandDescription d;
    LadderPicture::draw(p, 0, {"- - - - - - - - - -", "- - - - - - - - - -"});
    mark(p, 0, 1);
    QByteArray bytes;
    ASSERT_EQ(Block::Write(p, d, bytes), 0);
    Block::Block block;
    ASSERT_EQ(Block::Parse(bytes, block), 0);
    TLadderDocument full;
    LadderPicture::draw(full, 2998, {"- - - - - - - - - -"});
    Block::PasteOutcome outcome;
    const int status = Block::Paste(full, d, block, 0, outcome);
    EXPECT_NE(status, 0);
    EXPECT_FALSE(outcome.complete);
}

TEST(ClipboardBlock, MoveTargetInsideTheBlockIsRefused)
{
    TLadderDocument p;
    LadderPicture::draw(p, 0, {"-", "-", "-"});
    mark(p, 0, 2);
    EXPECT_EQ(Block::CheckMoveTarget(p, 1), LadderStatus::InsertInsideBlock);
    // The target is the line to insert in front of: 0 is just before the block and 3 just after
    // it, while 1 would split it.
    EXPECT_EQ(Block::CheckMoveTarget(p, 0), 0);
    EXPECT_EQ(Block::CheckMoveTarget(p, 3), 0);
}

TEST(ClipboardBlock, ParseRejectsMalformedBlocks)
{
    const QByteArray cells(80, '\0');
    QByteArray record;
    OperandDescEntry e;
    e.Number = 1;
    e.Tag = QStringLiteral("A");
    OperandDescRecord::write(record, e, M);
    QByteArray badTypeRecord;
    OperandDescRecord::write(badTypeRecord, e, T);
    QByteArray twoTypes;
    OperandDescRecord::write(twoTypes, e, M | D);

    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // The cases break the block in different places. A count of 0x7FFFFFFF records at 168 bytes a
    // record needs far more than 32 bits, so that case also covers overflow in the size check.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"short header", header(0, 0, 0).left(11)},
        {"no line", header(0, 0, 0)},
        {"first above last", header(3, 2, 0) + cells + '\0'},
        {"last beyond 2999", header(2999, 3000, 0) + cells + '\0' + cells + '\0'},
        {"negative first", header(-1, 0, 0) + cells + '\0' + cells + '\0'},
        {"negative records", header(0, 0, -1) + cells + '\0'},
        {"truncated line", header(0, 0, 0) + cells.left(60)},
        {"bad doc flag", header(0, 0, 0) + cells + '\2'},
        {"doc without NUL", header(0, 0, 0) + cells + '\1' + QByteArray("texto")},
        {"records beyond data", header(0, 0, 2) + cells + '\0' + record},
        {"huge record count", header(0, 0, 0x7FFFFFFF) + cells + '\0'},
        {"record of type T", header(0, 0, 1) + cells + '\0' + badTypeRecord},
        {"record of two types", header(0, 0, 1) + cells + '\0' + twoTypes},
        {"oversized", header(0, 0, 0) + cells + '\0' + QByteArray(0x100000, '\0')},
    };
    for (const Case &c : cases) {
        Block::Block block;
        // A marker value: a refused Parse must leave the caller's block as it was.
        block.firstLine = 77;
        EXPECT_EQ(Block::Parse(c.bytes, block), LadderStatus::NoClipboardData) << c.name;
        EXPECT_EQ(block.firstLine, 77) << c.name;
    }
    Block::Block ok;
    // The length 2 takes in the NUL that ends the text, which the flag 1 announces.
    EXPECT_EQ(Block::Parse(header(0, 0, 1) + cells + '\1' + QByteArray("x", 2) + record, ok), 0);
    EXPECT_EQ(ok.lines[0].documentation, QStringLiteral("x"));
}
