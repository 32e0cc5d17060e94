/*
 * Adapts the second generation's address map to the third by supplying its own layout and
 * overriding the few lookups that differ. Function-block entries come from a separate table, held
 * by reference, and L operands get their own base. The remaining type indexes go to the inherited
 * lookup, which calls back into the text-slot override here.
 */
#include "korvel/compiler/TBaseMemoryAllocGIII.h"

#include "support/ByteBuffer.h"

// Flash capacity and base follow the code-area start as in the second generation's
// record; the module list is the controller list at 45.
const TBaseMemoryAllocGII::SpecLayout TBaseMemoryAllocGIII::LayoutGIII = {
    {0, 2, 4, 6, 8}, {10, 12, 14, 16}, 20, 24, 28, 30, 34, 36, 45, 4,
};

TBaseMemoryAllocGIII::TBaseMemoryAllocGIII(TAppProgram &project, const QByteArray &spec, const QByteArray &ioMap,
                                           QByteArray &programBase, QByteArray &blockTable)
    : TBaseMemoryAllocGII(project, spec, ioMap, programBase, LayoutGIII), m_blockTable(blockTable)
{
}

uint32_t TBaseMemoryAllocGIII::FunctionBlockB(int entry) const
{
    // The entries start at byte 0 of this table, with no record header to skip.
    return LeReader(m_blockTable).u16At(8 * entry);
}

uint32_t TBaseMemoryAllocGIII::FunctionBlockA(int entry) const
{
    return LeReader(m_blockTable).u32At(8 * entry + 2);
}

int64_t TBaseMemoryAllocGIII::TextSlotAddress(int number, int bank) const
{
    const int count = TextConstantCount();
    if (number < 0 || number >= count)
        return 0;
    // The slots follow 4 bytes per constant and 3 more bytes. With 5 constants, text 2 is at bank
    // base + 20 + 3 + 100, that is 123 bytes in.
    return int64_t(BankBase(bank)) + 4 * int64_t(count) + 3 + 50 * int64_t(number);
}

int64_t TBaseMemoryAllocGIII::OperandAddress(int number, int typeIndex, int bank) const
{
    // L operands take 4 bytes each, so L3 is 12 bytes past the L base.
    if (typeIndex == 11)
        return (int64_t(SpecWord(m_layout.bases[3])) + 4 * int64_t(number)) & 0xFFFF;
    return TBaseMemoryAllocGII::OperandAddress(number, typeIndex, bank);
}
