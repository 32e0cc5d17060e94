#pragma once

#include <vector>

class TLdProgAcs;

// Rungs the compiler accepts although they do nothing useful: a group of elements and
// links that never reaches an element in the last column (no coil: its logic drives
// nothing), and a coil whose input is linked to the left rail through links alone (no
// contact between: the coil is driven at every scan). Stored programs may hold either,
// so they are said, never refused.
struct IdleRung {
    enum Kind { NoCoil, CoilOnRail };
    Kind kind = NoCoil;
    // NoCoil: the rightmost cell of the group (the topmost of equals), where its logic
    // ends; CoilOnRail: the coil's cell.
    int line = -1;
    int column = -1;
    // NoCoil: the first and last line the group spans.
    int firstLine = -1;
    int lastLine = -1;
};

// Every idle rung of the program, in line order of the cell each names.
std::vector<IdleRung> FindIdleRungs(const TLdProgAcs &program);
