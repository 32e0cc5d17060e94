/*
 * Checks the tables for ladder instructions, operand types and library routines, both through the
 * lookups of TBaseLadElement and row by row. The lookup tests cover edge cases such as unknown
 * codes, combined type bits and rows past an instruction's height. The row tests turn each
 * instruction into a line of text and compare it with a written list, so a changed value shows up
 * as a readable difference. Both the instruction and the operand-type table have a closing row
 * just past their count, and loops that run up to and including the count check it too.
 */
#include "korvel/ladder/TBaseLadElement.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Builds a cell with instruction code 2 in word 0, where the undefined mark is also a bit, the
// operand type in word 2 and the number in word 3. The words are 16 bits wide, so -1 is stored as
// 65535.
LadderCell cell(int type, int number, bool undefined = false)
{
    LadderCell c;
    c.word[0] = uint16_t(2 | (undefined ? LadderCellBits::OperandUndefined : 0));
    c.word[2] = uint16_t(type);
    c.word[3] = uint16_t(number);
    return c;
}

} // namespace

TEST(LadderTables, OperandTypeLookups)
{
    // Letters are looked up in either case. The ! belongs to the closing row, whose type is 0.
    EXPECT_EQ(TBaseLadElement::OperandTypeOfLetter(QLatin1Char('m')), 2);
    EXPECT_EQ(TBaseLadElement::OperandTypeOfLetter(QLatin1Char('Y')), 8192);
    EXPECT_EQ(TBaseLadElement::OperandTypeOfLetter(QLatin1Char('!')), 0);
    EXPECT_EQ(TBaseLadElement::OperandLetter(0), QLatin1Char('!'));
    EXPECT_EQ(TBaseLadElement::OperandLetter(256), QLatin1Char('L'));
    // -1 means the table has no fixed upper limit for the type.
    EXPECT_EQ(TBaseLadElement::OperandMaxNumber(8), -1);
    EXPECT_EQ(TBaseLadElement::OperandMaxNumber(4096), 499);
    // 3 is the bits 1 and 2 together and matches no row, so the answer is the 0 of the closing
    // row.
    EXPECT_EQ(TBaseLadElement::OperandMaxNumber(3), 0);

    int index = -5;
    // Type 0 is found as the closing row at 14, while 3 matches nothing and returns -1.
    EXPECT_EQ(TBaseLadElement::OperandTypeIndex(0, index), 0);
    EXPECT_EQ(index, 14);
    EXPECT_EQ(TBaseLadElement::OperandTypeIndex(8192, index), 0);
    EXPECT_EQ(index, 13);
    EXPECT_EQ(TBaseLadElement::OperandTypeIndex(3, index), -1);
    // Position does not follow the size of the bit: 256 is at 12, behind 4096 at 11.
    EXPECT_EQ(TBaseLadElement::OperandTypeAt(12), 256);
    EXPECT_EQ(TBaseLadElement::OperandTypeAt(14), 0);

    // Of the types with a bit of their own, 1024 is the one without descriptions.
    EXPECT_FALSE(TBaseLadElement::IsDescribableType(1024));
    EXPECT_TRUE(TBaseLadElement::IsDescribableType(2048));
    EXPECT_FALSE(TBaseLadElement::IsDescribableType(0));
    for (int t : {128, 512, 4096, 8192})
        EXPECT_TRUE(TBaseLadElement::IsConstantType(t));
    EXPECT_FALSE(TBaseLadElement::IsConstantType(256));
    EXPECT_EQ(TBaseLadElement::ChannelTypeOfOperand(32), 4003);
    EXPECT_EQ(TBaseLadElement::ChannelTypeOfOperand(2), 4000);
    EXPECT_EQ(TBaseLadElement::OperandTypeName(2), QStringLiteral("Memória inteira (16bits)"));
    EXPECT_EQ(TBaseLadElement::OperandTypeName(3), QStringLiteral("Operando indefinido"));
}

TEST(LadderTables, OperandText)
{
    struct Case {
        LadderCell cell;
        bool hex;
        const char *text;
    } cases[] = {
        {cell(2, 12), false, "M0012"},  {cell(2, 12), true, "M000C"},  {cell(2, 12, true), false, "M ?"},
        {cell(2, -1), false, "M-001"},  {cell(2, -1), true, "MFFFF"},  {cell(0, 5), false, ""},
        {cell(3, 7), false, "!0007"},   {cell(8192, 499), false, "Y0499"},
    };
    for (const Case &c : cases) {
        TBaseLadElement e;
        e.HexDisplay = c.hex;
        // Starting from a filled string shows that the empty result for type 0 is really written.
        QString text = QStringLiteral("stale");
        EXPECT_EQ(e.OperandText(c.cell, text), 0);
        EXPECT_EQ(text.toStdString(), c.text);
    }
}

TEST(LadderTables, IsOperandName)
{
    // A known letter followed by digits is enough: T5 counts although the table gives T no
    // numbers. A sign, a trailing letter or an unknown first letter fails.
    const std::pair<const char *, bool> cases[] = {{"M12", true}, {"k5", true}, {"T5", true}, {"", false},
                                                  {"M", false},   {"M-1", false}, {"Z12", false}, {"M1x", false}};
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(TBaseLadElement::IsOperandName(QString::fromLatin1(text)), expected) << text;
}

TEST(LadderTables, InstructionLookups)
{
    // No instruction has code 20, so the search ends at the closing row, code 128. Callers thus
    // get a valid reference for any code.
    EXPECT_EQ(TBaseLadElement::FindInstruction(20).code, 128);
    EXPECT_EQ(TBaseLadElement::FindInstruction(128).code, 128);
    EXPECT_TRUE(TBaseLadElement::InstructionMnemonic(20).isEmpty());
    EXPECT_EQ(TBaseLadElement::InstructionFlags(20), 0);
    EXPECT_EQ(TBaseLadElement::InstructionHelpContext(20), 40000);
    // The closing row itself holds rule 3, so 0 is the lookup's own answer for an unknown code and
    // not a value read from that row.
    EXPECT_EQ(TBaseLadElement::InstructionColumnRule(20), 0);
    EXPECT_EQ(TBaseLadElement::InstructionColumnRule(4), 2);
    // 130 is 128 + 2, so the fourth row of this instruction takes K and M.
    EXPECT_EQ(TBaseLadElement::InstructionOperandTypes(52, 3), 130);
    EXPECT_EQ(TBaseLadElement::InstructionOperandTypes(21, 0), 0x3FFF & ~(64 | 1024)); // all but S and T
    // Instruction 2 is one row tall; asking for a row beyond that gives no types.
    EXPECT_EQ(TBaseLadElement::InstructionOperandTypes(2, 1), 0);
    EXPECT_EQ(TBaseLadElement::InstructionOperandTypes(20, 0), 0);

    LadderCell mxx;
    mxx.word[0] = 52;
    // 3 * 16 + 3 puts a 3 in both halves of the byte: the element is four rows tall and this cell
    // is its last row, counted from 0.
    mxx.word[1] = 3 * 16 + 3;
    EXPECT_EQ(TBaseLadElement::ElementHeight(mxx), 4);
    EXPECT_EQ(TBaseLadElement::ElementRow(mxx), 3);

    // The code generators' columns.
    const LadInstruction &pid = TBaseLadElement::FindInstruction(27);
    EXPECT_EQ(pid.codeGen[CodeGenIndex::Gen1SizeA], 21);
    EXPECT_EQ(pid.codeGen[CodeGenIndex::Gen3SizeB], 62);
    EXPECT_EQ(pid.codeGen[CodeGenIndex::Gen3Selector], 0x8401);
    const LadInstruction &fqg = TBaseLadElement::FindInstruction(59);
    EXPECT_EQ(fqg.codeGen[CodeGenIndex::Gen1AddressOffset], 5);
    EXPECT_EQ(TBaseLadElement::FindInstruction(29).codeGen[CodeGenIndex::Gen2Selector], CodeGenIndex::NoData);
    EXPECT_EQ(TBaseLadElement::FindInstruction(2).codeGen[CodeGenIndex::Gen1Selector], CodeGenIndex::NoData);
    // C800h sets bits 15, 14 and 11: input, output and RowBit11, shown as in+out+b11 in the row
    // list below.
    EXPECT_EQ(TBaseLadElement::FindInstruction(34).rows[0].bits, 0xC800);
}

// The codes, mnemonics and flag words every reader of the table relies on.
TEST(LadderTables, InstructionTableAgreesWithItsReaders)
{
    const std::map<std::string, std::pair<int, int>> expected = {
        {"FRE", {0, 0x1b}},    {"HOR", {1, 0x1b}},    {"NOC", {2, 0x39b}},   {"NCC", {3, 0x39b}},
        {"RLY", {4, 0x11b}},   {"EQU", {5, 0x9b}},    {"NEQ", {6, 0x9b}},    {"LES", {7, 0x9b}},
        {"LEQ", {8, 0x9b}},    {"MOR", {9, 0x9b}},    {"MOE", {10, 0x9b}},   {"TST", {11, 0x9b}},
        {"ADD", {12, 0x9b}},   {"SUB", {13, 0x9b}},   {"MUL", {14, 0x9b}},   {"DIV", {15, 0x9b}},
        {"SQR", {16, 0x9b}},   {"AND", {17, 0x1b}},   {"LOR", {18, 0x1b}},   {"XOR", {19, 0x1b}},
        {"MOV", {21, 0x19b}},  {"EFS", {22, 0x11b}},  {"EFR", {23, 0x11b}},  {"TMR", {24, 0x3d9}},
        {"UPC", {25, 0x3db}},  {"UDC", {26, 0x3db}},  {"PID", {27, 0xb9b}},  {"RCB", {28, 0x3db}},
        {"EVE", {29, 0x91b}},  {"SHL", {30, 0x1b}},   {"SHR", {31, 0x1b}},   {"MVX", {32, 0x9b}},
        {"RTC", {33, 0x15b}},  {"CFP", {34, 0x159}},  {"MRL", {35, 0x11b}},  {"EMR", {36, 0x11b}},
        {"BLK", {37, 0x29b}},  {"BBK", {38, 0x15a}},  {"EBK", {39, 0x11a}},  {"ENP", {40, 0x111}},
        {"CTS", {41, 0x9b}},   {"CFT", {42, 0x159}},  {"FIL", {43, 0x9b}},   {"SCB", {45, 0x3db}},
        {"SEF", {46, 0x159}},  {"REF", {47, 0x159}},  {"EXP", {48, 0x9b}},   {"POW", {49, 0x9b}},
        {"SWP", {50, 0x1b}},   {"LOG", {51, 0x9b}},   {"MXX", {52, 0x9b}},   {"SVC", {55, 0x3fd}},
        {"SMC", {56, 0x3fd}},  {"FCT", {57, 0x3fd}},  {"FQG", {59, 0x3fd}},  {"HLI", {64, 0x200}},
    };
    std::set<int> codes;
    for (int i = 0; i < LadderTables::InstructionCount; ++i) {
        const LadInstruction &ins = LadderTables::Instructions[i];
        const auto it = expected.find(ins.mnemonic);
        // Stops the test on an unknown mnemonic, before the iterator is dereferenced below.
        ASSERT_NE(it, expected.end()) << ins.mnemonic;
        EXPECT_EQ(ins.code, it->second.first) << ins.mnemonic;
        EXPECT_EQ(ins.flags, it->second.second) << ins.mnemonic;
        EXPECT_TRUE(ins.height >= 1 && ins.height <= 4);
        // Rows past the height must allow no types, so reading one by mistake offers nothing.
        for (int r = ins.height; r < 4; ++r)
            EXPECT_EQ(ins.rows[r].allowedTypes, 0);
        // A set keeps one copy of each code, so two rows sharing a code would make the count below
        // fall short.
        codes.insert(ins.code);
    }
    EXPECT_EQ(codes.size(), 56u);
    // The closing row is at the index equal to the count, which means the array is one longer than
    // the count.
    EXPECT_EQ(LadderTables::Instructions[LadderTables::InstructionCount].code, 128);
}

TEST(LadderTables, LibraryRoutineFlags)
{
    // Filled with values the table does not give, so the checks below show that all three fields
    // are overwritten.
    LibraryRoutineRecord r{99, 9, 9};
    // -1 is accepted here and yields a record with both flags 0; an unknown id such as 57 gives
    // -10 instead.
    EXPECT_EQ(TBaseLadElement::LibraryRoutineFlags(-1, r), 0);
    EXPECT_EQ(r.id, -1);
    EXPECT_EQ(r.flagA, 0);
    EXPECT_EQ(r.flagB, 0);
    EXPECT_EQ(TBaseLadElement::LibraryRoutineFlags(57, r), -10);
    EXPECT_EQ(TBaseLadElement::LibraryRoutineFlags(63, r), 0);
    // Both flags are 0 or 1 in this table, so a sum of 2 means that both are set.
    EXPECT_EQ(r.flagA + r.flagB, 2);

    // Every id with its flags, both tables.
    for (int id = 0; id <= 56; ++id) {
        ASSERT_EQ(TBaseLadElement::LibraryRoutineFlags(id, r), 0);
        // Three groups cover each id: no flag, flag A alone, and both. Flag B without flag A does
        // not occur, so two conditions are enough.
        const bool none = id == 26 || id == 27 || id == 31;
        const bool onlyA = id == 1 || id == 2 || id == 9 || id == 32 || (id >= 35 && id <= 37) || id == 40
                           || (id >= 43 && id <= 50);
        EXPECT_EQ(r.flagA, none ? 0 : 1) << id;
        // The || binds tighter than the ?:, so this reads as (none || onlyA) ? 0 : 1.
        EXPECT_EQ(r.flagB, none || onlyA ? 0 : 1) << id;
    }
    for (int id = 0; id <= 29; ++id) {
        ASSERT_EQ(TBaseLadElement::LibraryRoutineFlagsGIII(id, r), 0);
        const bool none = id == 1 || (id >= 8 && id <= 13);
        const bool onlyA = id == 2 || id == 20 || id >= 24;
        EXPECT_EQ(r.flagA, none ? 0 : 1) << id;
        EXPECT_EQ(r.flagB, none || onlyA ? 0 : 1) << id;
    }
    // Row 1 holds id 2, so an id must be searched for and cannot be used as an index into this
    // table.
    EXPECT_EQ(LadderTables::LibraryRoutinesGIII[1].id, 2);
    // Unlike the other table, this one does not accept -1.
    EXPECT_EQ(TBaseLadElement::LibraryRoutineFlagsGIII(-1, r), -10);
    EXPECT_EQ(TBaseLadElement::LibraryRoutineFlagsGIII(30, r), -10);
}

namespace {

// The letters of a type mask in table order, "-" for none.
std::string typeLetters(int mask)
{
    std::string s;
    // Follows the order of the table and not of the bits, so a mask with L and W gives "WL"
    // although L has the lower bit. The closing row is left out, as its type 0 could never match.
    for (int i = 0; i < LadderTables::OperandTypeCount; ++i)
        if (mask & LadderTables::OperandTypes[i].type)
            s += LadderTables::OperandTypes[i].letter;
    return s.empty() ? "-" : s;
}

// A row as "code mnemonic height help flags rule rows", each row record written as its
// bits (in, out, b11 or "."), its default type and its allowed types.
std::string rowText(const LadInstruction &ins)
{
    std::string rows;
    // Stops at the height, so the unused rows do not appear in the text.
    for (int r = 0; r < ins.height; ++r) {
        const LadRowRecord &rec = ins.rows[r];
        std::vector<std::string> bits;
        if (rec.bits & LadderCellBits::Input)
            bits.push_back("in");
        if (rec.bits & LadderCellBits::Output)
            bits.push_back("out");
        if (rec.bits & LadderCellBits::RowBit11)
            bits.push_back("b11");
        std::string b;
        // Puts a plus sign only between parts: input and output together become "in+out".
        for (const std::string &part : bits)
            b += (b.empty() ? "" : "+") + part;
        if (r > 0)
            rows += "; ";
        // The default type stands before the slash and the allowed types after it: "M/MK" starts
        // as M and takes M or K.
        rows += (b.empty() ? "." : b) + " " + typeLetters(rec.defaultType) + "/" + typeLetters(rec.allowedTypes);
    }
    char head[64];
    std::snprintf(head, sizeof head, "%d %s %d %d 0x%03x %d ", ins.code, ins.mnemonic, ins.height, ins.helpContext,
                  ins.flags, ins.columnRule);
    return head + rows;
}

// Writes nine sizes and then three selectors in hexadecimal, with -1 for no data. Indices 2, 5, 8
// and 12 are left out, as the test below checks separately that they are 0.
std::string codeGenText(const LadInstruction &ins)
{
    const uint16_t *v = ins.codeGen;
    auto sel = [](uint16_t s) {
        char b[8];
        std::snprintf(b, sizeof b, "%04X", s);
        return s == CodeGenIndex::NoData ? std::string("-1") : std::string(b);
    };
    char sizes[64];
    std::snprintf(sizes, sizeof sizes, "%d %d %d %d %d %d %d %d %d ", v[0], v[1], v[3], v[4], v[6], v[7], v[9], v[10],
                  v[11]);
    return sizes + sel(v[13]) + " " + sel(v[14]) + " " + sel(v[15]);
}

} // namespace

// Every row of the instruction table, value by value, in search order.
TEST(LadderTables, EveryInstructionRowHoldsItsValuesInSearchOrder)
{
    // The order is that of the table, not of the codes: MOV with 21 comes right after RLY with 4.
    // In the last line the empty mnemonic leaves two blanks in a row.
    const char *expected[] = {
        "0 FRE 1 40000 0x01b 3 . -/-",
        "1 HOR 1 40620 0x01b 3 in+out -/-",
        "2 NOC 1 40640 0x39b 1 in+out R/RIO",
        "3 NCC 1 40650 0x39b 1 in+out R/RIO",
        "4 RLY 1 40660 0x11b 2 in+out R/RO",
        "21 MOV 2 40770 0x19b 1 in+out M/RMDIOEKQXWLY; . M/RMDOSXL",
        "24 TMR 2 40670 0x3d9 1 in+out M/ML; in M/MKLY",
        "22 EFS 1 40680 0x11b 2 in+out R/RO",
        "23 EFR 1 40690 0x11b 2 in+out R/RO",
        "34 CFP 1 40700 0x159 2 in+out+b11 R/RO",
        "42 CFT 1 40710 0x159 2 in+out+b11 R/RO",
        "46 SEF 1 40720 0x159 2 in+out+b11 R/RO",
        "47 REF 1 40730 0x159 2 in+out+b11 R/RO",
        "12 ADD 3 40820 0x09b 1 in+out M/MDKQLY; . M/MDKQLY; . M/MDL",
        "13 SUB 3 40830 0x09b 1 in+out M/MDKQLY; . M/MDKQLY; . M/MDL",
        "14 MUL 3 40840 0x09b 1 in+out M/MDKQLY; . M/MDKQLY; . M/MDL",
        "15 DIV 3 40850 0x09b 1 in+out M/MDKQLY; . M/MDKQLY; . M/MDL",
        "16 SQR 2 40860 0x09b 1 in+out D/DQ; . D/D",
        "51 LOG 2 40875 0x09b 1 in+out D/DQ; . D/D",
        "48 EXP 2 40870 0x09b 1 in+out D/DQ; . D/D",
        "49 POW 3 40880 0x09b 1 in+out D/DQ; . D/DQ; . D/D",
        "17 AND 3 40890 0x01b 1 in+out M/MK; . M/MK; . M/M",
        "18 LOR 3 40900 0x01b 1 in+out M/MK; . M/MK; . M/M",
        "19 XOR 3 40910 0x01b 1 in+out M/MK; . M/MK; . M/M",
        "30 SHL 3 40920 0x01b 1 in+out M/MK; . M/MK; . M/M",
        "31 SHR 3 40930 0x01b 1 in+out M/MK; . M/MK; . M/M",
        "32 MVX 3 40780 0x09b 1 in+out M/MK; . M/MK; . M/MK",
        "52 MXX 4 40785 0x09b 1 in+out M/MK; . M/MK; . M/MK; . M/MK",
        "50 SWP 2 40800 0x01b 1 in+out M/MDL; . M/MDL",
        "33 RTC 3 41110 0x15b 1 in+out M/M; . M/M; . M/M",
        "5 EQU 2 40950 0x09b 1 in+out M/MDKQLY; . M/MDKQLY",
        "6 NEQ 2 40960 0x09b 1 in+out M/MDKQLY; . M/MDKQLY",
        "7 LES 2 40990 0x09b 1 in+out M/MDKQLY; . M/MDKQLY",
        "8 LEQ 2 41000 0x09b 1 in+out M/MDKQLY; . M/MDKQLY",
        "9 MOR 2 40970 0x09b 1 in+out M/MDKQLY; . M/MDKQLY",
        "10 MOE 2 40980 0x09b 1 in+out M/MDKQLY; . M/MDKQLY",
        "11 TST 2 41010 0x09b 1 in+out M/MK; . M/MK",
        "43 FIL 3 40790 0x09b 1 in+out M/MK; . M/RMDKQTLY; . M/MK",
        "25 UPC 2 40740 0x3db 1 in+out M/M; in M/MK",
        "26 UDC 3 40750 0x3db 1 in+out M/M; in M/MK; in -/-",
        "27 PID 2 41100 0xb9b 1 in+out T/T; in -/-",
        "28 RCB 4 41120 0x3db 1 in+out M/M; . M/RMD; . M/M; . K/K",
        "45 SCB 4 41130 0x3db 1 in+out K/K; . M/M; . M/M; . M/M",
        "29 EVE 1 41150 0x91b 2 in+out T/T",
        "41 CTS 2 41140 0x09b 1 in+out M/MK; . M/M",
        "35 MRL 1 41030 0x11b 2 in+out -/-",
        "36 EMR 1 41040 0x11b 2 in+out -/-",
        "37 BLK 2 41070 0x29b 1 in+out T/T; . -/-",
        "38 BBK 1 41050 0x15a 2 in+out T/T",
        "39 EBK 1 41060 0x11a 2 in+out -/T",
        "40 ENP 1 41080 0x111 2 in+out -/-",
        "55 SVC 3 41180 0x3fd 1 in+out T/T; in M/M; in M/M",
        "56 SMC 3 41180 0x3fd 1 in+out T/T; in M/M; in M/M",
        "57 FCT 2 41190 0x3fd 1 in+out T/T; in M/ML",
        "59 FQG 3 41200 0x3fd 1 in+out T/T; in M/MK; . M/MK",
        "64 HLI 1 40000 0x200 3 . -/-",
        "128  1 40000 0x000 3 . -/-",
    };
    // Comes first because the loop uses one index for both arrays; a different length must end the
    // test before expected[i] is read. The extra one is the closing row.
    ASSERT_EQ(std::size(expected), size_t(LadderTables::InstructionCount + 1));
    for (int i = 0; i <= LadderTables::InstructionCount; ++i)
        EXPECT_EQ(rowText(LadderTables::Instructions[i]), expected[i]);

    // Code-generation values: the rows with data of their own; every other row has
    // sizes 0 and no data area. Positions 3, 6, 9 and 13 stay 0.
    const std::map<std::string, std::string> codeGen = {
        {"TMR", "0 5 0 5 0 5 0 7 0 0400 0400 0400"},
        {"UPC", "0 5 0 5 0 5 0 7 0 0401 0401 0408"},
        {"UDC", "0 5 0 5 0 5 0 7 0 0402 0402 0409"},
        {"CFP", "0 1 0 1 0 1 0 1 0 0406 0406 040A"},
        {"CFT", "0 1 0 1 0 1 0 1 0 0407 0407 040B"},
        {"SEF", "0 1 0 1 0 1 0 1 0 0409 0409 040D"},
        {"REF", "0 1 0 1 0 1 0 1 0 040A 040A 040E"},
        {"EVE", "0 1 0 1 0 1 0 1 0 0405 -1 -1"},
        {"PID", "21 55 19 61 19 61 19 62 0 8403 8403 8401"},
        {"RCB", "8 1 8 1 8 1 8 1 0 8404 8404 -1"},
        {"SCB", "8 4 0 15 0 15 0 15 0 8408 8408 840C"},
        {"SVC", "0 18 0 18 0 18 0 18 0 8487 -1 -1"},
        {"SMC", "0 19 0 19 0 19 0 19 0 8488 -1 -1"},
        {"FCT", "0 20 0 1 0 5 0 5 0 8489 8494 848F"},
        {"FQG", "0 21 0 0 0 0 0 7 5 848C 8493 8483"},
    };
    for (int i = 0; i <= LadderTables::InstructionCount; ++i) {
        const LadInstruction &ins = LadderTables::Instructions[i];
        const auto it = codeGen.find(ins.mnemonic);
        // A row that is not in the map must have the default text, so data added to another
        // instruction fails here until it is listed.
        EXPECT_EQ(codeGenText(ins), it == codeGen.end() ? "0 0 0 0 0 0 0 0 0 -1 -1 -1" : it->second) << ins.mnemonic;
        // Joined with |, the four values give 0 only if each of them is 0.
        EXPECT_EQ(ins.codeGen[2] | ins.codeGen[5] | ins.codeGen[8] | ins.codeGen[12], 0) << ins.mnemonic;
    }
}

// The operand-type table: index, type bit, letter, lowest, highest, name id, descriptions.
TEST(LadderTables, EveryOperandTypeRowHoldsItsBitLetterRangeAndName)
{
    // Needs OperandTypeCount + 1 rows, the last for the closing row, because the loop reads both
    // tables with the same index.
    const LadOperandType expected[] = {
        {1, 'R', 0, 8191, 40248, true},     {2, 'M', 0, 8191, 40249, true},  {4, 'D', 0, 8191, 40250, true},
        {8, 'I', 0, -1, 40251, true},       {16, 'O', 0, -1, 40252, true},   {32, 'E', 0, -1, 40253, true},
        {64, 'S', 0, -1, 40254, true},      {128, 'K', 0, 499, 40255, true}, {512, 'Q', 0, 499, 40256, true},
        {1024, 'T', 0, -1, 40257, false},   {2048, 'X', 0, -1, 40258, true}, {4096, 'W', 0, 499, 40259, true},
        {256, 'L', 0, 8191, 40677, true},   {8192, 'Y', 0, 499, 40678, true}, {0, '!', 0, 0, 40690, false},
    };
    for (int i = 0; i <= LadderTables::OperandTypeCount; ++i) {
        const LadOperandType &row = LadderTables::OperandTypes[i];
        EXPECT_EQ(row.type, expected[i].type) << i;
        EXPECT_EQ(row.letter, expected[i].letter) << i;
        EXPECT_EQ(row.lowest, expected[i].lowest) << i;
        EXPECT_EQ(row.highest, expected[i].highest) << i;
        EXPECT_EQ(row.nameId, expected[i].nameId) << i;
        EXPECT_EQ(row.describable, expected[i].describable) << i;
        int index = -1;
        // Looks up the row by its own type bit; getting the same index back shows that no earlier
        // row has that bit.
        EXPECT_EQ(TBaseLadElement::OperandTypeIndex(row.type, index), 0);
        EXPECT_EQ(index, i);
    }
}
