#pragma once

#include <cstdint>

// One cell of the ladder grid: four little-endian 16-bit words (8 bytes on disk).
//   word 0: bits 0-7 element code, 10 operand undefined, 11 copied row bit,
//           12 vertical link down, 13 vertical link up, 14 input, 15 output
//   word 1: bits 0-3 element height - 1, bits 4-7 row of the cell inside its element
//   word 2: operand type (one type bit, 0 none), signed
//   word 3: operand number, signed
struct LadderCell
{
    uint16_t word[4] = {0, 0, 0, 0};

    friend bool operator==(const LadderCell &, const LadderCell &) = default;
};

namespace LadderCellBits {
constexpr uint16_t CodeMask = 0x00FF;
constexpr uint16_t OperandUndefined = 0x0400;
constexpr uint16_t RowBit11 = 0x0800;
constexpr uint16_t LinkDown = 0x1000;
constexpr uint16_t LinkUp = 0x2000;
constexpr uint16_t VerticalLinks = LinkDown | LinkUp;
constexpr uint16_t Input = 0x4000;
constexpr uint16_t Output = 0x8000;
} // namespace LadderCellBits

// Element codes the model itself relies on.
namespace LadderCode {
constexpr int Free = 0;
constexpr int HorizontalLink = 1;
constexpr int Pid = 27;
constexpr int EndRow = 128;
} // namespace LadderCode

// Operand type bits.
namespace OperandTypeBit {
constexpr int R = 1, M = 2, D = 4, I = 8, O = 16, E = 32, S = 64, K = 128, L = 256, Q = 512,
              T = 1024, X = 2048, W = 4096, Y = 8192;
} // namespace OperandTypeBit

// An operand as the editing operations take it: a type bit and a number.
struct LadderOperand
{
    int type = 0;
    int number = 0;
};
