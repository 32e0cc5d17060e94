/*
 * Builds, fills in and recognises the configuration block of one module, and works out where its
 * outputs lie in memory. SetDefault gives a block its full size and identity, after which Collect
 * can write the generator bytes; IsOwn checks the same identity on a block read back.
 */
#include "korvel/hardware/Kiq161Block.h"

#include "korvel/hardware/ImagePosition.h"
#include "korvel/hardware/ModuleCatalogues.h"
#include "korvel/hardware/TIOModuleAccess.h"
#include "support/ByteBuffer.h"

namespace Kiq161Block {

namespace {

constexpr int kModuleListOffset = 45; // of the third-generation device description base
constexpr int kOutputWord = 10;        // byte offset of word 5 of the I/O map

} // namespace

void SetDefault(QByteArray &block)
{
    if (block.size() < Size)
        block.resize(Size, '\0');
    block.replace(2, Size - 2, QByteArray(Size - 2, '\0'));
    block[2] = char(Size - TIOModuleConfig::HeaderSize);
    block[3] = char(Id);
    block[4] = char(Version);
}

// The block must already hold Size bytes. The mode in O7 decides the rest: in standard mode O6 and
// I7 stay zero whatever the other arguments say. Generator mode with a complementary output gives
// O7 = 2 and O6 = 8.
void Collect(QByteArray &block, bool enabled, bool monostable, bool complementary, int i7Control)
{
    block[OutputO6] = 0;
    block[InputI7] = 0;
    block[OutputO7] = char(enabled ? (monostable ? ModeMonostable : ModeGenerator) : ModeStandard);
    if (block[OutputO7] != 0) {
        block[OutputO6] = char(complementary ? Complementary : 0);
        block[InputI7] = char(i7Control);
    }
}

bool IsOwn(const QByteArray &block)
{
    return block.size() >= Size && uint8_t(block.at(3)) == Id && uint8_t(block.at(4)) == Version;
}

int OutputAddress(const QByteArray &ioMap, const QByteArray &specBase, int slot)
{
    // Word 5 needs 12 bytes of the map, and the module list must have at least its count byte.
    if (ioMap.size() < kOutputWord + 2 || specBase.size() <= kModuleListOffset)
        return 0;
    const QByteArray list = specBase.mid(kModuleListOffset);
    const int first = R4NG3FirstOperandOfSlot(list, slot, OperandClass::DigitalOutput);
    if (first < 0)
        return 0;
    const int offset = R4NG3OperandOffset(list, int(OperandClass::DigitalOutput), first);
    if (offset < 0)
        return 0;
    // For digital outputs the offset is the operand number / 8: first operand 16 gives offset 2,
    // and with 1000 in word 5 the address is 1016.
    return LeReader(ioMap).u16At(kOutputWord) + 8 * offset;
}

} // namespace Kiq161Block
