/*
 * Answers lookups in constant tables, one for each controller generation, by a linear search over
 * a handful of rows. A returned row points into static data, so callers neither free it nor worry
 * about its lifetime.
 */
#include "korvel/compiler/BlockTable.h"

#include "korvel/compiler/TProcessor180.h"

#include <iterator>

namespace BlockTable {

namespace {

struct Generation {
    int generation;
    // Sized for generation 1, which fills all seven rows; the other two fill five and leave two
    // zeroed.
    Row rows[7];
    // The order matters: FlipFlopEntry picks by position.
    int flipFlops[4]; // "CFP", "CFT", "SEF", "REF"
};

// Unused rows have code 0.
constexpr Generation kGenerations[] = {
    {1,
     {{24, rgHL, 0, 5, 0, -1},
      {25, rgIX, 1, 5, 7, -1},
      {26, rgIX, 2, 5, 8, -1},
      {27, rgHL, 3, 55, 1, -1},
      {45, rgHL, 8, 4, 50, 49},
      {55, rgHL, ClassArea + 7, 18, 35, -1},
      {56, rgHL, ClassArea + 8, 19, 37, -1}},
     {6, 7, 9, 10}},
    {2,
     {{24, rgHL, 0, 5, 0, -1},
      {25, rgIX, 1, 5, 7, -1},
      {26, rgIX, 2, 5, 8, -1},
      {27, rgHL, 3, 61, 1, 31},
      {45, rgHL, 8, 15, 50, 49}},
     {6, 7, 9, 10}},
    {4,
     {{24, rgHL, 0, 7, 0, -1},
      {25, rgIX, 8, 7, 22, -1},
      {26, rgIX, 9, 7, 23, -1},
      {27, rgHL, 1, 62, 2, 1},
      {45, rgHL, 12, 15, 25, 24}},
     {10, 11, 13, 14}},
};

const Generation &generationOf(int generation)
{
    for (const Generation &g : kGenerations)
        if (g.generation == generation)
            return g;
    // An unknown generation, such as 3, is served from the generation 1 table.
    return kGenerations[0];
}

} // namespace

const Row *Find(int generation, int code)
{
    // The test for 0 keeps the zeroed filler rows from matching: Find(2, 0) gives null. Find(1,
    // 55) gives area 107, which is ClassArea + 7, while Find(2, 55) gives null.
    for (const Row &row : generationOf(generation).rows)
        if (row.code == code && code != 0)
            return &row;
    return nullptr;
}

int FlipFlopEntry(int generation, int code)
{
    const int *entries = generationOf(generation).flipFlops;
    // In generation 4, code 42 gives 11. A code not listed gets the last entry, 14 there.
    switch (code) {
    case 34: return entries[0];
    case 42: return entries[1];
    case 46: return entries[2];
    default: return entries[3];
    }
}

const char *ScanComment(int code)
{
    switch (code) {
    case 24: return "... Timer";
    case 25: return "... UP Counter";
    case 26: return "... UDC Counter";
    case 27: return "... Bloco PID";
    case 55: return "... SERVO MOTOR";
    case 56: return "... STEP MOTOR";
    default: return "... Bloco SCB";
    }
}

} // namespace BlockTable
