#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>

// What the NVRAM initialisation clears: the operand areas of the controller's
// application (or the whole areas when it has none), in blocks of zeros of 240 bytes.
namespace NvramClearPlan {

constexpr int BlockSize = 240;

struct Span {
    uint32_t address = 0;
    int length = 0;
    bool operator==(const Span &o) const { return address == o.address && length == o.length; }
};

// Second (generation 2 and 3) and third generation (4): the areas R, M, D (and L for the
// third) from the device description base, which always gives the areas' base addresses and
// whole counts; with a program base, the application's offsets and counts of retained
// operands. Counts are bounded by the bases' bytes: a record too short gives no areas.
QList<Span> AreasGII(const QByteArray &specBase, const QByteArray *programBase);
QList<Span> AreasGIII(const QByteArray &specBase, const QByteArray *programBase);
// First generation: the NVRAM from its start, the whole of it without a program, else
// the application's R + 2 M + 4 D bytes.
QList<Span> AreasGI(uint16_t nvStart, uint16_t nvSize, const uint16_t *programCounts);

int TotalBytes(const QList<Span> &areas);
// The writes: each area from its start in blocks of 240 bytes, the remainder last.
QList<Span> Blocks(const QList<Span> &areas);

} // namespace NvramClearPlan
