#pragma once

#include "comm/ProgramHeaderGI.h"

#include <cstdint>

// The operand address map of a first-generation program and small operations over its
// program header: where each operand lives, which I/O port serves a module, and which
// allocation counter a table mask selects.
class TBaseMemoryAlloc
{
public:
    // Type indexes of OperandAddress.
    enum TypeIndex { TiR = 0, TiM = 1, TiD = 2, TiI = 3, TiO = 4, TiE = 5, TiS = 6, TiIPacked = 7, TiOPacked = 8 };

    static constexpr int ErrModuleNotAvailable = 30718;

    // Rows of the operand group table.
    enum GroupRow { RowR = 0, RowRNv = 1, RowM = 2, RowMNv = 3, RowD = 4, RowDNv = 5 };

    virtual ~TBaseMemoryAlloc() = default;

    // The 16-bit address of operand `number` of type index 0..8; 0 for any other index.
    static uint16_t OperandAddress(int number, int typeIndex, const ProgramHeaderGI &header);
    // The I/O port of module `ordinal` of block class `blockClass`: 0, or 30718 when the
    // module is not mapped.
    static int ModuleIoAddress(int ordinal, int blockClass, const ProgramHeaderGI &header, uint16_t *address);
    static uint16_t GetCodeAreaStart(const ProgramInfoGI &info) { return info.codeStart; }
    static void GetAreaStarts(const ProgramInfoGI &info, uint16_t *code, uint16_t *nvram, uint16_t *ram);
    // The counter a mask selects for the A field (field 0: bits 13-15) or the B field
    // (field 1: bits 10-12); null for none.
    static uint16_t *SelectAreaCounter(uint16_t *code, uint16_t *nvram, uint16_t *ram, int field, uint16_t mask);
};
