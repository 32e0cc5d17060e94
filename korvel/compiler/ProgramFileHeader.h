#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

// The 248-byte header of the code files that are loaded into second- and
// third-generation devices, as the program compilers write it (the fields the compilers
// set; the code loader reads the whole header).
struct ProgramFileHeader
{
    static constexpr int Size = 248;
    static constexpr int Format = 1100;
    static constexpr int MaxBlocks = 11;

    struct Block {
        int32_t loadAddress = 0;
        int32_t length = 0;
        int32_t typeAndFlags = 0;
    };

    int32_t environmentId = 0;
    int32_t environmentVersion = 0;
    int32_t deviceModel = 0;
    int32_t firmwareType = 0;
    int32_t firmwareVersion = 0;
    int32_t reserved24 = 0;
    int32_t deviceVariant = 0;
    double created = 0;      // days since 30 December 1899
    std::vector<Block> blocks;

    // The header's bytes; at most MaxBlocks descriptors are written.
    QByteArray toBytes() const;
};
