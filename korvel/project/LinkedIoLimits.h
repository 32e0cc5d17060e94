#pragma once

#include <array>

// The I/O operand counts the linked controller takes by its I/O map (digital inputs,
// digital outputs, analog inputs, analog outputs), as the last compile read them from
// the controller of `generation` at `station`. The ladder editor offers no I/O operand
// beyond them while that controller is the linked one.
void SetLinkedIoLimits(int generation, int station, const std::array<int, 4> &counts);
// How many operands of I/O type `type` (8 I, 16 O, 32 E, 64 S) the controller of
// `generation` at `station` takes; -1 when that is not known (another or no controller
// read, or another type).
int LinkedIoLimit(int generation, int station, int type);
