#pragma once

#include <cstdint>

// Where the operands and the function-block work areas of one controller generation
// live. The code generators ask it for every address they emit, so that one generator
// serves every generation whose code differs only in its memory layout.
class TOperandMap
{
public:
    // An operand that has no place in the controller's memory (an E or S point that no
    // module serves).
    static constexpr int64_t NoPlace = -1;

    virtual ~TOperandMap() = default;
    // Controller generation code: 1, 2 (second generation, both variants) or 4.
    virtual int Generation() const = 0;
    // Address of operand `number` of a type index (R 0 ... W text slot 10, L 11); 0 for an
    // index the generation does not know; NoPlace as above.
    virtual int64_t OperandAddress(int number, int typeIndex, int bank) const = 0;
    // Data-area (B) and code-area (A) addresses of a function-block table entry.
    virtual uint32_t FunctionBlockB(int entry) const = 0;
    virtual uint32_t FunctionBlockA(int entry) const = 0;
};
