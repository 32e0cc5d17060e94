#include "korvel/ladder/TBaseLadElement.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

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
    EXPECT_EQ(TBaseLadElement::OperandTypeOfLetter(QLatin1Char('m')), 2);
    EXPECT_EQ(TBaseLadElement::OperandTypeOfLetter(QLatin1Char('Y')), 8192);
    EXPECT_EQ(TBaseLadElement::OperandTypeOfLetter(QLatin1Char('!')), 0);
    EXPECT_EQ(TBaseLadElement::OperandLetter(0), QLatin1Char('!'));
    EXPECT_EQ(TBaseLadElement::OperandLetter(256), QLatin1Char('L'));
    EXPECT_EQ(TBaseLadElement::OperandMaxNumber(8), -1);
    EXPECT_EQ(TBaseLadElement::OperandMaxNumber(4096), 499);
    EXPECT_EQ(TBaseLadElement::OperandMaxNumber(3), 0);

    int index = -5;
    EXPECT_EQ(TBaseLadElement::OperandTypeIndex(0, index), 0);
    EXPECT_EQ(index, 14);
    EXPECT_EQ(TBaseLadElement::OperandTypeIndex(8192, index), 0);
    EXPECT_EQ(index, 13);
    EXPECT_EQ(TBaseLadElement::OperandTypeIndex(3, index), -1);
    EXPECT_EQ(TBaseLadElement::OperandTypeAt(12), 256);
    EXPECT_EQ(TBaseLadElement::OperandTypeAt(14), 0);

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
        QString text = QStringLiteral("stale");
        EXPECT_EQ(e.OperandText(c.cell, text), 0);
        EXPECT_EQ(text.toStdString(), c.text);
    }
}

TEST(LadderTables, IsOperandName)
{
    const std::pair<const char *, bool> cases[] = {{"M12", true}, {"k5", true}, {"T5", true}, {"", false},
                                                  {"M", false},   {"M-1", false}, {"Z12", false}, {"M1x", false}};
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(TBaseLadElement::IsOperandName(QString::fromLatin1(text)), expected) << text;
}

TEST(LadderTables, InstructionLookups)
{
    EXPECT_EQ(TBaseLadElement::FindInstruction(20).code, 128);
    EXPECT_EQ(TBaseLadElement::FindInstruction(128).code, 128);
    EXPECT_TRUE(TBaseLadElement::InstructionMnemonic(20).isEmpty());
    EXPECT_EQ(TBaseLadElement::InstructionFlags(20), 0);
    EXPECT_EQ(TBaseLadElement::InstructionHelpContext(20), 40000);
    EXPECT_EQ(TBaseLadElement::InstructionColumnRule(20), 0);
    EXPECT_EQ(TBaseLadElement::InstructionColumnRule(4), 2);
    EXPECT_EQ(TBaseLadElement::InstructionOperandTypes(52, 3), 130);
    EXPECT_EQ(TBaseLadElement::InstructionOperandTypes(21, 0), 0x3FFF & ~(64 | 1024)); // all but S and T
    EXPECT_EQ(TBaseLadElement::InstructionOperandTypes(2, 1), 0);
    EXPECT_EQ(TBaseLadElement::InstructionOperandTypes(20, 0), 0);

    LadderCell mxx;
    mxx.word[0] = 52;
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
        ASSERT_NE(it, expected.end()) << ins.mnemonic;
        EXPECT_EQ(ins.code, it->second.first) << ins.mnemonic;
        EXPECT_EQ(ins.flags, it->second.second) << ins.mnemonic;
        EXPECT_TRUE(ins.height >= 1 && ins.height <= 4);
        for (int r = ins.height; r < 4; ++r)
            EXPECT_EQ(ins.rows[r].allowedTypes, 0);
        codes.insert(ins.code);
    }
    EXPECT_EQ(codes.size(), 56u);
    EXPECT_EQ(LadderTables::Instructions[LadderTables::InstructionCount].code, 128);
}

TEST(LadderTables, LibraryRoutineFlags)
{
    LibraryRoutineRecord r{99, 9, 9};
    EXPECT_EQ(TBaseLadElement::LibraryRoutineFlags(-1, r), 0);
    EXPECT_EQ(r.id, -1);
    EXPECT_EQ(r.flagA, 0);
    EXPECT_EQ(r.flagB, 0);
    EXPECT_EQ(TBaseLadElement::LibraryRoutineFlags(57, r), -10);
    EXPECT_EQ(TBaseLadElement::LibraryRoutineFlags(63, r), 0);
    EXPECT_EQ(r.flagA + r.flagB, 2);

    // Every id with its flags, both tables.
    for (int id = 0; id <= 56; ++id) {
        ASSERT_EQ(TBaseLadElement::LibraryRoutineFlags(id, r), 0);
        const bool none = id == 26 || id == 27 || id == 31;
        const bool onlyA = id == 1 || id == 2 || id == 9 || id == 32 || (id >= 35 && id <= 37) || id == 40
                           || (id >= 43 && id <= 50);
        EXPECT_EQ(r.flagA, none ? 0 : 1) << id;
        EXPECT_EQ(r.flagB, none || onlyA ? 0 : 1) << id;
    }
    for (int id = 0; id <= 29; ++id) {
        ASSERT_EQ(TBaseLadElement::LibraryRoutineFlagsGIII(id, r), 0);
        const bool none = id == 1 || (id >= 8 && id <= 13);
        const bool onlyA = id == 2 || id == 20 || id >= 24;
        EXPECT_EQ(r.flagA, none ? 0 : 1) << id;
        EXPECT_EQ(r.flagB, none || onlyA ? 0 : 1) << id;
    }
    EXPECT_EQ(LadderTables::LibraryRoutinesGIII[1].id, 2);
    EXPECT_EQ(TBaseLadElement::LibraryRoutineFlagsGIII(-1, r), -10);
    EXPECT_EQ(TBaseLadElement::LibraryRoutineFlagsGIII(30, r), -10);
}
