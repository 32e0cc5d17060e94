#pragma once

#include <array>
#include <cstdint>

// What the supervision window keeps between its openings for the life of the program
// (never stored): per operand type, in the order R, M, L, D, X, the first index shown
// and whether acquisition was on.
struct DumpSettings {
    enum Entry { R = 0, M = 1, L = 2, D = 3, X = 4 };
    struct Item {
        uint32_t start = 0;
        uint8_t acquire = 0;
    };
    std::array<Item, 5> items {};
};
