/*
 * Address lookups over a first-generation program header, which the caller passes in, so nothing
 * is kept between calls. Operand addresses come from the group, block-class and image bases of the
 * header, module ports from its module map. The area functions hand out the three start addresses
 * and then pick which of the caller's running counters a table mask means.
 */
#include "korvel/compiler/TBaseMemoryAlloc.h"

uint16_t TBaseMemoryAlloc::OperandAddress(int number, int typeIndex, const ProgramHeaderGI &header)
{
    int64_t address = 0;
    // The rows of a kind come in pairs: the first nvCounts[kind] numbers lie in the odd row, the
    // rest in the even row, counted again from 0. With 10 retained M, M3 is at groups[3].start + 6
    // and M12 at groups[2].start + 4.
    const auto group = [&](int kind, int size) {
        const int retained = header.nvCounts[size_t(kind)];
        if (number < retained)
            return int64_t(header.groups[size_t(2 * kind + 1)].start) + int64_t(size) * number;
        return int64_t(header.groups[size_t(2 * kind)].start) + int64_t(size) * (int64_t(number) - retained);
    };
    switch (typeIndex) {
    case TiR: address = group(0, 1); break;
    case TiM: address = group(1, 2); break;
    case TiD: address = group(2, 4); break;
    case TiI: address = int64_t(header.blockClass[1].b) + number; break;
    case TiO: address = int64_t(header.blockClass[2].b) + number; break;
    case TiE: address = int64_t(header.blockClass[3].b) + 2 * int64_t(number); break;
    case TiS: address = int64_t(header.blockClass[4].b) + 2 * int64_t(number); break;
    // Sixteen packed inputs share a word, so number 35 is in word 2, 4 bytes from the base.
    case TiIPacked: address = int64_t(header.ioImage[0].b) + 2 * int64_t(number / 16); break;
    case TiOPacked: address = int64_t(header.ioImage[1].b) + 2 * int64_t(number / 16); break;
    default: return 0;
    }
    return uint16_t(address & 0xFFFF);
}

int TBaseMemoryAlloc::ModuleIoAddress(int ordinal, int blockClass, const ProgramHeaderGI &header, uint16_t *address)
{
    *address = 0;
    if (blockClass < 0 || blockClass >= ProgramHeaderGI::BlockClasses || ordinal < 0)
        return ErrModuleNotAvailable;
    // The ordinal runs on through the three groups of the class. With counts 2 and 3, ordinal 4
    // leaves 2 for the second group, so its port is that group's base + 16.
    int rest = ordinal;
    for (int group = 0; group < 3; ++group) {
        const int at = 6 * blockClass + 2 * group;
        const int count = header.moduleMap[size_t(at)];
        const int base = header.moduleMap[size_t(at + 1)];
        if (rest < count) {
            *address = uint16_t(base + 8 * rest);
            break;
        }
        rest -= count;
    }
    // Address 0 doubles as the unmapped mark, so it also catches an ordinal beyond all three
    // groups.
    return *address == 0 ? ErrModuleNotAvailable : 0;
}

void TBaseMemoryAlloc::GetAreaStarts(const ProgramInfoGI &info, uint16_t *code, uint16_t *nvram, uint16_t *ram)
{
    *code = info.codeStart;
    *nvram = info.nvStart;
    *ram = info.ramStart;
}

uint16_t *TBaseMemoryAlloc::SelectAreaCounter(uint16_t *code, uint16_t *nvram, uint16_t *ram, int field, uint16_t mask)
{
    // The masked bits must equal one single bit: 0x6000 in field 0 matches no counter and gives
    // null.
    const uint16_t bits = field == 0 ? uint16_t(mask & 0xE000) : uint16_t(mask & 0x1C00);
    if (bits == (field == 0 ? 0x2000 : 0x400))
        return ram;
    if (bits == (field == 0 ? 0x4000 : 0x800))
        return nvram;
    if (bits == (field == 0 ? 0x8000 : 0x1000))
        return code;
    return nullptr;
}
