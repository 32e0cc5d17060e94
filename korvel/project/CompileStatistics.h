#pragma once

#include <cstdint>

// What a compilation used of the controller's memory: filled by the code-image
// drivers of every generation and shown by the statistics window. The later
// generations fill the eleven values in this order with their own meanings (retained
// bytes, data bytes, code, tables, Flash, 0, operand area, 0, bank size, Flash
// capacity, data-area size).
struct CompileStatistics
{
    int32_t nvramOperandBytes = 0; // retained R + 2 x retained M + 4 x retained D
    int32_t ramOperandBytes = 0;   // non-retained R + 2 x M + 4 x D
    int32_t codeBytes = 0;         // start-up and scan code
    int32_t tableBytes = 0;        // code-area tables behind the header
    int32_t flashBytes = 0;        // Flash operand base
    int32_t terminalBytes = 0;     // terminal tables
    int32_t nvramSize = 0;         // of the controller, 0 below 50
    int32_t ramSize = 0;
    int32_t codeAreaSize = 0;
    int32_t fixedSize = 0;         // 16,384
    int32_t dataAreaSize = 0;      // later generations: the data-structure area
};
