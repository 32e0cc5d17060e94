// The value editor's rules: allocations and their comparison, cell texts both ways.

#include "korvel/app/NvramValueCells.h"

#include <gtest/gtest.h>

namespace {
using namespace NvramValueCells;

// Low byte first, the order in which the program bases below are read. The array must already be
// large enough.
void put16(QByteArray &b, int at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
} // namespace

TEST(NvramValueCells, AllocationsOfEachGenerationAndTheirComparison)
{
    Allocation gi;
    ASSERT_TRUE(FromHeaderGI({3, 4, 5}, {0, 10, 10, 20, 30, 40}, &gi));
    EXPECT_EQ(gi.nvCounts, (std::array<int, 3>{3, 4, 5}));
    EXPECT_EQ(gi.flashCounts, (std::array<int, 3>{10, 10, 10}));

    QByteArray gii(332, '\0');
    put16(gii, 32 + 2, 4);    // M offset
    put16(gii, 40 + 2, 10);   // M count
    put16(gii, 48 + 6 + 4, 7); // Flash M count
    Allocation c;
    ASSERT_TRUE(FromProgramBaseGII(gii, &c));
    EXPECT_EQ(c.nvOffsets[1], 4);
    EXPECT_EQ(c.nvCounts[1], 10);
    EXPECT_EQ(c.flashCounts[1], 7);
    // Sixty bytes still include the Flash M count at 58, yet the base is refused: a partly present
    // layout is not accepted.
    EXPECT_FALSE(FromProgramBaseGII(gii.left(60), &c));

    QByteArray giii(231, '\0');
    put16(giii, 38, 100);     // R offset
    put16(giii, 48 + 4, 9);   // D count
    // c still holds the previous generation's values, such as M offset 4. They have to be
    // replaced, or the comparison with the project below would fail.
    ASSERT_TRUE(FromProgramBaseGIII(giii, &c));
    EXPECT_EQ(c.nvOffsets[0], 100);
    EXPECT_EQ(c.nvCounts[2], 9);

    TAppProgram::NvRamAllocation nv;
    nv.rOffset = 100;
    nv.dCount = 9;
    const Allocation project = FromProject(nv, TAppProgram::FlashAllocation{});
    EXPECT_TRUE(Equal(project, c));
    Allocation other = c;
    other.nvOffsets[1] = 2; // the M offset differs: no synchronising
    EXPECT_FALSE(Equal(project, other));
}

TEST(NvramValueCells, TextsOfProjectAndControllerValues)
{
    EXPECT_EQ(ProjectText(R, 1, false), QStringLiteral("1"));
    EXPECT_EQ(ProjectText(M, -5, false), QStringLiteral("-5"));
    EXPECT_EQ(ProjectText(M, 255, true), QStringLiteral("00FFh"));
    EXPECT_EQ(ProjectText(D, 3.14159265f, false), QStringLiteral("3.1416"));

    bool invalid = false;
    // R values take one byte: ff reads as 1, while 05 is neither on nor off and gives an empty
    // text with the invalid flag set.
    const QByteArray r = QByteArray::fromHex("00ff05");
    EXPECT_EQ(ControllerText(R, r, 1, &invalid), QStringLiteral("1"));
    EXPECT_EQ(ControllerText(R, r, 2, &invalid), QString());
    EXPECT_TRUE(invalid);
    // Low byte first and signed: fe ff is 0xFFFE, which is -2.
    EXPECT_EQ(ControllerText(M, QByteArray::fromHex("feff"), 0, &invalid), QStringLiteral("-2"));
    EXPECT_EQ(ControllerText(D, QByteArray::fromHex("0000c03f"), 0, &invalid), QStringLiteral("1.5"));
    EXPECT_EQ(ControllerText(D, QByteArray::fromHex("0000c0"), 0, &invalid), QString()); // short buffer
}

TEST(NvramValueCells, ControllerCellsConvertOrCountAsInvalid)
{
    struct Case {
        int list;
        const char *text;
        bool ok;
        const char *hex;
    };
    // An accepted R cell is stored as ff or 00. M must fit a signed 16-bit value, so 32768 fails
    // while -32768 becomes 00 80. D takes a comma or a point, but refuses nan, inf and 1e39, which
    // exceeds the float range. The hex column of a refused text is all zeros.
    const Case cases[] = {
        {R, "1", true, "ff"},        {R, "0", true, "00"},       {R, "5", false, "00"},
        {R, "", false, "00"},        {M, "-32768", true, "0080"}, {M, "32768", false, "0000"},
        {M, "x", false, "0000"},     {D, "1,25", true, "0000a03f"}, {D, "1.25", true, "0000a03f"},
        {D, "nan", false, "00000000"}, {D, "inf", false, "00000000"}, {D, "1e39", false, "00000000"},
    };
    for (const Case &c : cases) {
        // The buffer is one element long and filled with 0x77, so zeros after a refused text prove
        // that the parser wrote them and did not just leave the old content.
        QByteArray bytes(ElementSize[c.list], char(0x77));
        EXPECT_EQ(ParseControllerCell(c.list, QString::fromLatin1(c.text), bytes, 0, QLatin1Char(',')), c.ok) << c.text;
        EXPECT_EQ(bytes.toHex(), QByteArray(c.hex)) << c.text;
    }
    QByteArray d(4, '\0');
    QString shown;
    // The optional last argument receives the text to show, written with the given separator: 1.25
    // typed with a point comes back as 1,25.
    ASSERT_TRUE(ParseControllerCell(D, QStringLiteral("1.25"), d, 0, QLatin1Char(','), &shown));
    EXPECT_EQ(shown, QStringLiteral("1,25"));
    EXPECT_EQ(ClearedText(true), QStringLiteral("255"));
    EXPECT_EQ(ClearedText(false), QStringLiteral("0"));
}
