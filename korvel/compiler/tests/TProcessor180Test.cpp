/*
 * Checks the static tables of the processor description and, through AsmFixture, the bytes that
 * assembled lines give. Mnemonic ids lie below 79, so 79 is the first without a text, and lookups
 * of unknown ids answer with question marks instead of failing.
 */
#include "korvel/compiler/TProcessor180.h"

#include "Asm180TestUtil.h"

#include <set>

TEST(TProcessor180, MnemonicTextCoversEveryIdAndUnknownOnes)
{
    EXPECT_EQ(TProcessor180::MnemonicText(mnLD), "LD");
    EXPECT_EQ(TProcessor180::MnemonicText(mnCPIR), "CPIR");
    EXPECT_EQ(TProcessor180::MnemonicText(mnLJP), "LJP");
    EXPECT_EQ(TProcessor180::MnemonicText(79), "???");
    EXPECT_EQ(TProcessor180::MnemonicText(500), "???");
    EXPECT_EQ(TProcessor180::MnemonicText(-1), "???");
}

TEST(TProcessor180, RegisterTextSearchesTheTablesInOrder)
{
    struct Case { int id; const char *text; };
    const Case cases[] = {
        {rgA, "A"}, {rgB, "B"}, {rgC, "C"}, {ccC, "C"}, {rgIndHL, "(HL)"}, {rgIX, "IX"},
        {rgIY, "IY"}, {rgAF, "AF"}, {rgAFAlt, "AF'"}, {rgHL, "HL"}, {rgSP, "SP"},
        {ccZ, "Z"}, {ccNZ, "NZ"}, {ccPO, "PO"}, {ccM, "M"}, {rgXPC, "XPC"},
        {rgI, "?"}, {rgR, "?"}, {16, "?"}, {0, "?"}, {29, "?"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TProcessor180::RegisterText(c.id), QString::fromLatin1(c.text)) << c.id;
}

TEST(TProcessor180, EncodingTableHas187RowsAndEveryMnemonicHasOne)
{
    const auto rows = TProcessor180::EncodingTable();
    ASSERT_EQ(rows.size(), 187u);
    std::set<int> mnemonics;
    for (const EncodingRow180 &row : rows) {
        EXPECT_LT(row.mnemonic, 79);
        mnemonics.insert(row.mnemonic);
        // A field mask never overlaps bits that the opcode byte already has.
        int last = 2;
        // FFh marks an unused place in the opcode, so the last used byte, the one the masks apply
        // to, is searched from the end.
        while (row.opcode[last] == 0xFF)
            --last;
        EXPECT_EQ(row.opcode[last] & (row.mask1 | row.mask2), 0) << int(row.mnemonic);
    }
    EXPECT_EQ(mnemonics.size(), 79u);
}

TEST(TProcessor180, DisplacementsSitBeforeOrAfterTheLastOpcodeByteAndLowerCaseReads)
{
    AsmFixture f;
    EXPECT_EQ(f.bytesOf("INC (IX+5)"), "DD 34 05");
    // The offset -2 is FEh and comes before the last opcode byte 5Eh, which is 46h with bit number
    // 3 shifted up three places (18h).
    EXPECT_EQ(f.bytesOf("BIT 3,(IY-2)"), "FD CB FE 5E");
    EXPECT_EQ(f.bytesOf("ld a,0ffh"), "3E FF");
}
