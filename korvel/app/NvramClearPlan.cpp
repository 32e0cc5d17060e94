/*
 * Works out which bytes to overwrite, as spans of address and length. The two entry points that
 * read records differ only in the field positions they hand to a shared reader, while the first
 * generation forms its single span from plain numbers. Blocks cuts such a list into write-sized
 * pieces and TotalBytes sums its lengths.
 */
#include "korvel/app/NvramClearPlan.h"

#include "support/ByteBuffer.h"

#include <algorithm>

namespace NvramClearPlan {

namespace {

struct Layout {
    int areas;
    int counts;        // spec: area counts, 16-bit each
    int bases;         // spec: area base addresses, 16-bit each
    int specMinimum;
    int nvOffsets;     // program base record
    int nvCounts;
    int programMinimum;
};

constexpr int ElementSize[4] = {1, 2, 4, 4};

QList<Span> areas(const Layout &l, const QByteArray &spec, const QByteArray *program)
{
    QList<Span> out;
    // Both sizes are checked before a field is read, so a short record gives an empty list, not a
    // partial one.
    if (spec.size() < l.specMinimum || (program && program->size() < l.programMinimum))
        return out;
    const LeReader s(spec);
    for (int a = 0; a < l.areas; ++a) {
        const uint32_t base = s.u16At(l.bases + 2 * a);
        int offset = 0;
        int count = s.u16At(l.counts + 2 * a);
        if (program) {
            const LeReader p(*program);
            offset = p.u16At(l.nvOffsets + 2 * a);
            count = p.u16At(l.nvCounts + 2 * a);
        }
        // Offsets and counts are in operands, addresses in bytes: with base 1000, M offset 10 and
        // count 5 give address 1020 and length 10.
        out.append({base + uint32_t(offset * ElementSize[a]), count * ElementSize[a]});
    }
    return out;
}

} // namespace

QList<Span> AreasGII(const QByteArray &spec, const QByteArray *program)
{
    return areas({3, 0, 8, 14, 32, 40, 48}, spec, program);
}

QList<Span> AreasGIII(const QByteArray &spec, const QByteArray *program)
{
    return areas({4, 0, 10, 18, 38, 48, 56}, spec, program);
}

QList<Span> AreasGI(uint16_t nvStart, uint16_t nvSize, const uint16_t *counts)
{
    const int length = counts ? counts[0] + 2 * counts[1] + 4 * counts[2] : nvSize;
    return {{nvStart, length}};
}

int TotalBytes(const QList<Span> &list)
{
    int total = 0;
    for (const Span &s : list)
        total += s.length;
    return total;
}

QList<Span> Blocks(const QList<Span> &list)
{
    QList<Span> out;
    // 500 bytes at 1000 become 240 at 1000, 240 at 1240 and 20 at 1480; a zero length adds
    // nothing.
    for (const Span &s : list)
        for (int done = 0; done < s.length; done += BlockSize)
            out.append({s.address + uint32_t(done), std::min(BlockSize, s.length - done)});
    return out;
}

} // namespace NvramClearPlan
