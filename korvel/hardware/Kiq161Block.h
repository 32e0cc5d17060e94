#pragma once

#include <QByteArray>

// The 21-byte configuration block of module KIQ161: header, one byte per input I0..I7
// (I7 controls the generator block), one per output O0..O7 (O6 complementary output,
// O7 the block's mode).
namespace Kiq161Block {

constexpr int Id = 96;
constexpr int Version = 0;
constexpr int Size = 21;
constexpr int InputI7 = 12, OutputO6 = 19, OutputO7 = 20;
constexpr int ModeStandard = 0, ModeGenerator = 2, ModeMonostable = 3;
constexpr int Complementary = 8;

// The default data (length, id, version, zero data) over bytes 2.. of `block`; the
// checksum bytes are kept.
void SetDefault(QByteArray &block);
// Sets the generator bytes from the controls' choices.
void Collect(QByteArray &block, bool enabled, bool monostable, bool complementary, int i7Control);
// Whether a block read from the module belongs to KIQ161 in this version.
bool IsOwn(const QByteArray &block);

// The address of the module's 8 output bytes in controller memory: word 5 of the
// third-generation I/O map plus 8 bytes per output operand before the slot's first;
// 0 when the slot has no output operand.
int OutputAddress(const QByteArray &ioMap, const QByteArray &specBase, int slot);

} // namespace Kiq161Block
