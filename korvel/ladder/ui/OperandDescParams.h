#pragma once

#include "korvel/ladder/LadderTables.h"

#include <array>

class TLdProgAcs;
class TOperandDescription;

// The parameter block of the operand-description table: the type shown first, and per
// operand-type table row the number and the column (0 tag, 1 description, 2 value) the
// table starts on; the table writes back where the user left it.
struct OperandDescParams {
    TLdProgAcs *Program = nullptr;
    TOperandDescription *Descriptions = nullptr;
    int OperandType = 1;
    bool ReadOnly = false;
    int AllowedTypes = 16383;
    std::array<int, LadderTables::OperandTypeCount> Numbers{};
    std::array<int, LadderTables::OperandTypeCount> Columns{};
};
