/*
 * Writes the header fields in fixed order, followed by exactly eleven descriptor slots, of which
 * the unused ones are zero.
 */
#include "korvel/compiler/ProgramFileHeader.h"

#include "support/ByteBuffer.h"

#include <algorithm>

QByteArray ProgramFileHeader::toBytes() const
{
    QByteArray out;
    LeWriter w(out);
    w.i32(Format).i32(environmentId).i32(environmentVersion).i32(deviceModel).i32(firmwareType).i32(firmwareVersion);
    w.i32(reserved24).i32(deviceVariant).f64(created).zeros(16);
    const int count = int(std::min<size_t>(blocks.size(), MaxBlocks));
    w.i32(count);
    for (int i = 0; i < MaxBlocks; ++i) {
        const Block b = i < count ? blocks[size_t(i)] : Block();
        w.i32(b.loadAddress).i32(b.length).i32(b.typeAndFlags).i32(0);
    }
    // The fields end at byte 236: 60 before the descriptors and 11 times 16.
    w.padTo(Size);
    return out;
}
