/*
 * Picks the code from the cell's operand type alone, except for T, where the element code decides
 * between 4 and 0.
 */
#include "korvel/ladder/TerminalOperand.h"

#include "korvel/ladder/TBaseLadElement.h"

namespace {
constexpr int EveCode = 29;
} // namespace

int TerminalOperandKind(const LadderCell &cell)
{
    using namespace OperandTypeBit;
    switch (TBaseLadElement::OperandType(cell)) {
    case R: return 1;
    case M: return 2;
    case D: return 3;
    case L: return 5;
    case T: return TBaseLadElement::ElementCode(cell) == EveCode ? 4 : 0;
    default: return 0;
    }
}
