#pragma once

// Where each generation keeps the records of its block elements (timers, counters, PID,
// motors, "SCB") and flip-flops, and which firmware routines serve them. The scan and
// start-up generators of every generation read these rows instead of repeating the
// element cases with other numbers.

namespace BlockTable {

// A record area in the block-class table of the first generation's header rather than
// a work-area entry: ClassArea + class.
constexpr int ClassArea = 100;

struct Row {
    int code;           // element code
    int reg;            // register that takes the record's address for the routine
    int area;           // work-area entry of the records, or ClassArea + block class
    int size;           // record size in bytes
    int scanRoutine;    // routine of the scan
    int startupRoutine; // routine of the start-up code; -1: none
};

// The row of element `code` in generation `generation` (1, 2 or 4), or null when the
// generation has no such block.
const Row *Find(int generation, int code);

// Work-area entry of the edge byte of flip-flop `code` ("CFP", "CFT", "SEF", "REF").
int FlipFlopEntry(int generation, int code);

// Listing comment of the scan code of a block element.
const char *ScanComment(int code);

} // namespace BlockTable
