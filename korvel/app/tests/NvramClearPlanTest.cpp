// The NVRAM initialisation's areas per generation and its 240-byte blocks.

#include "korvel/app/NvramClearPlan.h"

#include <gtest/gtest.h>

namespace {

using NvramClearPlan::Span;

// Stores the low byte first. It overwrites bytes in place, so the array must already reach at + 1.
void put16(QByteArray &b, int at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

} // namespace

TEST(NvramClearPlan, SecondGenerationTakesTheApplicationsOffsetsFromTheSpecBases)
{
    QByteArray spec(112, '\0');
    for (int a = 0; a < 3; ++a) {
        put16(spec, 2 * a, 100 * (a + 1));           // whole counts 100, 200, 300
        put16(spec, 8 + 2 * a, 0x4000 + 0x1000 * a); // base addresses
    }
    QByteArray program(332, '\0');
    put16(program, 32 + 2, 4);  // M offset 4
    put16(program, 40 + 2, 10); // M count 10
    const QList<Span> app = NvramClearPlan::AreasGII(spec, &program);
    ASSERT_EQ(app.size(), 3);
    // Offsets and counts are in elements and M takes two bytes: offset 4 moves the start by 8, and
    // count 10 gives 20 bytes.
    EXPECT_EQ(app[1], (Span{0x5000 + 8, 20}));
    // An area without elements stays in the list with length 0, so the positions keep their
    // meaning; Blocks drops it later.
    EXPECT_EQ(app[0].length, 0);
    // No program: the whole areas from their bases.
    const QList<Span> whole = NvramClearPlan::AreasGII(spec, nullptr);
    // Elements take 1, 2 and 4 bytes, so counts of 100, 200 and 300 become 100, 400 and 1200
    // bytes, 1700 together.
    EXPECT_EQ(whole, (QList<Span>{{0x4000, 100}, {0x5000, 400}, {0x6000, 1200}}));
    EXPECT_EQ(NvramClearPlan::TotalBytes(whole), 1700);
    // A base shorter than its layout gives nothing to clear.
    EXPECT_TRUE(NvramClearPlan::AreasGII(spec.left(10), nullptr).isEmpty());
    // Forty bytes end just before the counts. The assignment yields an lvalue whose address can be
    // passed, and it leaves program shortened.
    EXPECT_TRUE(NvramClearPlan::AreasGII(spec, &(program = program.left(40))).isEmpty());
}

TEST(NvramClearPlan, ThirdGenerationAddsLAndFirstGenerationClearsFromTheStart)
{
    QByteArray spec(60, '\0');
    for (int a = 0; a < 4; ++a) {
        put16(spec, 2 * a, 10);
        put16(spec, 10 + 2 * a, 0x100 * (a + 1));
    }
    QByteArray program(231, '\0');
    put16(program, 38 + 6, 2);  // L offset 2
    put16(program, 48 + 6, 3);  // L count 3
    const QList<Span> app = NvramClearPlan::AreasGIII(spec, &program);
    ASSERT_EQ(app.size(), 4);
    // L elements take four bytes: 0x400 + 2 * 4 is the start and 3 * 4 = 12 the length.
    EXPECT_EQ(app[3], (Span{0x400 + 8, 12}));
    EXPECT_EQ(NvramClearPlan::AreasGIII(spec, nullptr)[2], (Span{0x300, 40}));

    const uint16_t counts[3] = {5, 6, 7};
    // One span covers all three areas from the start address: 5 * 1 + 6 * 2 + 7 * 4 = 45 bytes.
    // Without counts the full 2048 bytes are taken.
    EXPECT_EQ(NvramClearPlan::AreasGI(0x8000, 2048, counts), (QList<Span>{{0x8000, 5 + 12 + 28}}));
    EXPECT_EQ(NvramClearPlan::AreasGI(0x8000, 2048, nullptr), (QList<Span>{{0x8000, 2048}}));
}

TEST(NvramClearPlan, AreasAreWrittenInBlocksOf240Bytes)
{
    // 500 splits into 240 + 240 + 20, and the address advances by 0xF0 per full block.
    EXPECT_EQ(NvramClearPlan::Blocks({{0x1000, 500}}), (QList<Span>{{0x1000, 240}, {0x10F0, 240}, {0x11E0, 20}}));
    // A length of exactly 240 must not leave an empty second block, and an empty area yields no
    // block.
    EXPECT_EQ(NvramClearPlan::Blocks({{0x10, 240}, {0x20, 0}, {0x30, 1}}), (QList<Span>{{0x10, 240}, {0x30, 1}}));
}
