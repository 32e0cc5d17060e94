/*
 * Picks the length of each test frame and builds the write packet for a length.
 */
#include "devsetup/ComTestFrames.h"

#include <algorithm>

namespace ComTestFrames {

int NextLength(int typed, int step, bool random, const std::function<int()> &draw)
{
    if (random)
        return 1 + (draw ? draw() % MaxRandom : 0);
    int length = std::clamp(typed, 1, MaxLength);
    if (step > 0) {
        length += step;
        // Typed 245 with step 10 gives 255, so the length restarts at 1, not 6.
        if (length > MaxLength)
            length = 1;
    }
    return length;
}

QByteArray WritePacket(int length)
{
    const int n = std::clamp(length, 1, MaxLength) - 1;
    QByteArray p(1 + n, char(Filler));
    p[0] = char(n);
    return p;
}

} // namespace ComTestFrames
