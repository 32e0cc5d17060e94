/*
 * Keeps one process-wide record of a controller's I/O counts, which SetLinkedIoLimits replaces
 * whole and LinkedIoLimit reads only for the same generation and station.
 */
#include "korvel/project/LinkedIoLimits.h"

namespace {

// Generation 0 stands for nothing set yet, as LinkedIoLimit turns it away.
struct LinkedIo {
    int generation = 0;
    int station = -1;
    std::array<int, 4> counts{-1, -1, -1, -1};
};

LinkedIo &linkedIo()
{
    static LinkedIo io;
    return io;
}

} // namespace

void SetLinkedIoLimits(int generation, int station, const std::array<int, 4> &counts)
{
    linkedIo() = LinkedIo{generation, station, counts};
}

int LinkedIoLimit(int generation, int station, int type)
{
    const LinkedIo &io = linkedIo();
    if (generation <= 0 || io.generation != generation || io.station != station)
        return -1;
    switch (type) {
    case 8: return io.counts[0];
    case 16: return io.counts[1];
    case 32: return io.counts[2];
    case 64: return io.counts[3];
    default: return -1;
    }
}
