#pragma once

#include "korvel/ladder/LadderCell.h"

// What the terminal display shows of a ladder cell's operand (message 51295's lParam):
// 1 R, 2 M, 3 D, 5 L, 4 the T operand of an "EVE" element (an operator message); 0 for
// every other cell, which the display is not told about.
int TerminalOperandKind(const LadderCell &cell);
