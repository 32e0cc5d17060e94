#pragma once

#include "korvel/compiler/TBaseMemoryAllocGII.h"

// Third-generation program base, 231 bytes (record = wire; word 0 the checksum of bytes
// 2..230).
namespace ProgramBaseGIII {
constexpr int RecordSize = 231;
constexpr int FirmwareType = 25, FirmwareVersion = 27, Bank = 29, ScanPercent = 30, XCapacity = 31, PidMask = 32,
              PidDivider = 36, NvramOffsets = 38, NvramCounts = 48, FlashGroups = 58, PasswordHash = 88,
              SecurityFlags = 90, CodeStart = 92, StartupSize = 96, StartupChecksum = 98, ScanStart = 100,
              ScanSize = 104, ScanChecksum = 106, DataBytes = 108, TableBytes = 110, BlockEntries = 112,
              ModuleCount = 182;
} // namespace ProgramBaseGIII

// The operand address map of a third-generation controller: the second generation's
// with its own specification layout, L operands (type index 11), the text-constant
// slots behind the constants' index table, and the 17-entry function-block table.
class TBaseMemoryAllocGIII : public TBaseMemoryAllocGII
{
public:
    static constexpr int BlockEntries = 17;
    static constexpr int BlockTableSize = 8 * BlockEntries;
    static const SpecLayout LayoutGIII;
    // Specification offsets used by the third generation only.
    static constexpr int JumpTableOffset = 39;
    static constexpr int IoMapOffset = 41;

    // `blockTable`: 17 entries of 8 bytes {B u16, A u32, count u16}.
    TBaseMemoryAllocGIII(TAppProgram &project, const QByteArray &spec, const QByteArray &ioMap,
                         QByteArray &programBase, QByteArray &blockTable);

    int Generation() const override { return 4; }
    int64_t OperandAddress(int number, int typeIndex, int bank) const override;
    uint32_t FunctionBlockB(int entry) const override;
    uint32_t FunctionBlockA(int entry) const override;
    // Number of W constants that have a value.
    virtual int TextConstantCount() const = 0;

    QByteArray &BlockTable() { return m_blockTable; }

protected:
    int64_t TextSlotAddress(int number, int bank) const override;

    QByteArray &m_blockTable;
};
