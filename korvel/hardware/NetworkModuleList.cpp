/*
 * Converts a module list between the interface's byte records, the project's configuration block
 * and packed 32-bit entries, and lays the modules out in memory words for display. The array of 30
 * entries is the common form: the reading functions build it, the writing functions spread it out
 * again, and counting and layout only examine it. No state is kept between calls.
 */
#include "korvel/hardware/NetworkModuleList.h"

#include "korvel/project/CtrlConfigStruct.h"
#include "support/ByteBuffer.h"

namespace NetworkModuleList {
namespace {

constexpr int kMaxBytes = 30; // bytes of process data each way

// Turns a byte offset into word text: 4 gives "002L" and 5 gives "002H".
QString counter(int n)
{
    return QString::asprintf("%3.3d%c", n / 2, n % 2 ? 'H' : 'L');
}

} // namespace

Entries FromInterface(const uint8_t *list, bool upToEmpty)
{
    Entries out {};
    for (int i = 0; i < Count; ++i) {
        const uint8_t *e = list + 4 * i;
        if (upToEmpty && e[0] == 0)
            break;
        out[size_t(i)] = Entry(e[0], e[1], e[2] != 0);
    }
    return out;
}

void ToInterface(const Entries &entries, uint8_t *list)
{
    for (int i = 0; i < Count; ++i) {
        const uint32_t e = entries[size_t(i)];
        list[4 * i] = uint8_t(Ident(e));
        list[4 * i + 1] = uint8_t(Length(e));
        list[4 * i + 2] = OnFail(e) ? 0xFF : 0;
        // The fourth byte is cleared, so bits 24 to 31 of an entry are not passed on here, whereas
        // ToConfig keeps them.
        list[4 * i + 3] = 0;
    }
}

Entries FromConfig(const CtrlConfigStruct &config)
{
    Entries out {};
    const auto *p = reinterpret_cast<const uint8_t *>(config.setupRest.data());
    for (int i = 0; i < Count; ++i)
        out[size_t(i)] = LeReader(p + 4 * i, 4).u32At(0);
    return out;
}

void ToConfig(CtrlConfigStruct &config, const Entries &entries)
{
    for (int i = 0; i < Count; ++i)
        for (int b = 0; b < 4; ++b)
            config.setupRest[size_t(4 * i + b)] = char((entries[size_t(i)] >> (8 * b)) & 0xFF);
}

int ModuleCount(const Entries &entries)
{
    int n = 0;
    while (n < Count && Ident(entries[size_t(n)]) != 0)
        ++n;
    return n == 0 ? Count : n;
}

int Layout(const Entries &entries, std::array<Row, Count> &rows, int &failedRow)
{
    rows = {};
    int in = 0, out = 0;
    for (int i = 0; i < Count; ++i) {
        const uint32_t e = entries[size_t(i)];
        Row &row = rows[size_t(i)];
        if (e == 0)
            continue;
        // Filled before the checks, so a failing row still shows its ident and length while its
        // addresses stay blank.
        row.empty = false;
        row.ident = QString::asprintf("%3.3d", Ident(e));
        row.length = QString::asprintf("%3.3d", Length(e));
        row.onFail = OnFail(e);
        int error = 0;
        const int length = Length(e), direction = Direction(e);
        if (in > kMaxBytes || out > kMaxBytes)
            error = ErrBitsTotal;
        else if (length % 8 != 0)
            error = ErrNotByteMultiple;
        else if (direction == 0 && length != 0)
            error = ErrNoData;
        if (error != 0) {
            failedRow = i;
            return error;
        }
        // Direction 3 takes space in both areas. After a 16-bit output at "000L" the next output
        // starts at byte 2, "001L".
        if (direction & 1) {
            row.out = counter(out);
            out += length / 8;
        }
        if (direction & 2) {
            row.in = counter(in);
            in += length / 8;
        }
    }
    return 0;
}

} // namespace NetworkModuleList
