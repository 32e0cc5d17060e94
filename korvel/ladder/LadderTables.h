#pragma once

#include <cstddef>
#include <cstdint>

// The constant tables that give ladder cells their meaning: the operand types, the
// instructions (elements) and the run-time library routine flags of the code
// generators. They are data; TBaseLadElement answers the look-ups over them and the
// code generators read the code-generation columns directly.

// One line of an element: the word-0 bits placement sets (input, output, bit 11), the
// operand type the cell receives at placement (0 none) and the types allowed there.
struct LadRowRecord
{
    int32_t bits;
    int32_t defaultType;
    int32_t allowedTypes;
};

// Positions (0-based) in LadInstruction::codeGen.
namespace CodeGenIndex {
constexpr int Gen1SizeA = 0, Gen1SizeB = 1;
constexpr int Gen2SecondSizeA = 3, Gen2SecondSizeB = 4; // models of TAppProgram.IsGIIModel
constexpr int Gen2FirstSizeA = 6, Gen2FirstSizeB = 7;   // models of TAppProgram.IsGIIFctModel
constexpr int Gen3SizeA = 9, Gen3SizeB = 10;
constexpr int Gen1AddressOffset = 11;
constexpr int Gen1Selector = 13, Gen2Selector = 14, Gen3Selector = 15;
constexpr uint16_t NoData = 0xFFFF; // selector: the element has no data
} // namespace CodeGenIndex

// Flag-word bits of an instruction.
namespace InstructionFlag {
constexpr int32_t MainProgram = 0x001;
constexpr int32_t LogicBlocks = 0x002;
constexpr int32_t UniqueIdPerCode = 0x004;
constexpr int32_t Repeatable = 0x008;
constexpr int32_t SharesLogic = 0x010;
constexpr int32_t HardwareId = 0x020;
constexpr int32_t HasProperties = 0x800;
} // namespace InstructionFlag

// Column rules.
namespace ColumnRule {
constexpr int32_t NotLastColumn = 1;
constexpr int32_t AlwaysLastColumn = 2;
constexpr int32_t Any = 3;
} // namespace ColumnRule

struct LadInstruction
{
    int32_t code;
    int32_t helpContext;
    int32_t flags;
    int32_t columnRule;
    char mnemonic[4];
    uint16_t codeGen[16];
    int32_t height;
    LadRowRecord rows[4];
};

struct LadOperandType
{
    int32_t type;
    char letter;
    int32_t lowest;
    int32_t highest; // -1: not fixed by the table
    int32_t nameId;
    bool describable;
};

struct LibraryRoutineRecord
{
    int32_t id;
    uint8_t flagA; // the routine leaves a logic value in A
    uint8_t flagB; // it leaves the Z flag matching A

    // The two flags as one word: A in the low byte, B in the second.
    uint16_t flagWord() const { return uint16_t(flagA | (flagB << 8)); }
};

namespace LadderTables {

constexpr int OperandTypeCount = 14;
// 14 rows and the end row (type 0, letter '!').
extern const LadOperandType OperandTypes[OperandTypeCount + 1];

constexpr int InstructionCount = 56;
// 56 rows in search order and the end row (code 128, empty mnemonic).
extern const LadInstruction Instructions[InstructionCount + 1];

constexpr int LibraryRoutineCount = 64;
extern const LibraryRoutineRecord LibraryRoutines[LibraryRoutineCount];
constexpr int LibraryRoutineCountGIII = 31; // 30 rows and the -1 end row
extern const LibraryRoutineRecord LibraryRoutinesGIII[LibraryRoutineCountGIII];

} // namespace LadderTables
