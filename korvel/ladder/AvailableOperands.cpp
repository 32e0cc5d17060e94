/*
 * Finds the lowest unused operand number for a table row, within the range the row's kind allows.
 * InitialStart gives the first start number; NextFree narrows the range by the retentive area and
 * the type's highest number, then asks the program through freeIn. No state is kept between calls.
 */
#include "korvel/ladder/AvailableOperands.h"

#include "korvel/ladder/LadderCell.h"
#include "korvel/ladder/TLdProgAcs.h"

#include <algorithm>

namespace AvailableOperands {

using namespace OperandTypeBit;

const std::array<Row, RowCount> Rows = {{
    {40317, R, RowKind::Retentive}, {40318, M, RowKind::Retentive}, {40319, D, RowKind::Retentive},
    {40332, L, RowKind::Retentive}, {40320, X, RowKind::Retentive}, {40321, R, RowKind::Volatile},
    {40322, M, RowKind::Volatile},  {40323, D, RowKind::Volatile},  {40333, L, RowKind::Volatile},
    {40324, X, RowKind::Volatile},  {40325, K, RowKind::Constant},  {40334, Y, RowKind::Constant},
    {40326, Q, RowKind::Constant},  {40327, W, RowKind::Constant},  {40328, I, RowKind::Io},
    {40329, O, RowKind::Io},        {40330, E, RowKind::Io},        {40331, S, RowKind::Io},
}};

namespace {

int freeIn(const Context &c, int type, int first, int last)
{
    // A volatile search above an area that ends at the type's highest number arrives here with
    // first one past last.
    if (first > last)
        return -1;
    int number = -1;
    c.program->FreeOperandNumber(type, first, number, last);
    return number;
}

} // namespace

int InitialStart(const Row &row, const Context &context)
{
    return row.kind == RowKind::Retentive ? context.area(row.type).offset : 0;
}

int NextFree(const Row &row, int start, const Context &c)
{
    if (start < 0)
        return -1;
    const int highest = c.highest(row.type);
    if (highest < 0)
        return -1;
    switch (row.kind) {
    case RowKind::Retentive: {
        const Area a = c.area(row.type);
        // With offset 100, count 50 and highest 120 the search ends at 120, not 149; a count of 0
        // puts the end below the offset, so both branches give -1.
        const int last = std::min(a.offset + a.count - 1, highest);
        if (row.type == X) {
            if (start < a.offset || start > last)
                return -1;
        } else {
            start = std::max(start, a.offset);
            if (start > last)
                return -1;
        }
        return freeIn(c, row.type, start, last);
    }
    case RowKind::Volatile: {
        const Area a = c.area(row.type);
        const int areaEnd = a.offset + a.count; // first number past the area
        // For an area of 100 to 149, a start of 20 tries 20 to 99 and then 150 upwards; a start of
        // 120 moves to 150.
        if (a.count > 0 && start < a.offset) {
            const int n = freeIn(c, row.type, start, std::min(a.offset - 1, highest));
            if (n >= 0)
                return n;
            return freeIn(c, row.type, areaEnd, highest);
        }
        if (a.count > 0 && start < areaEnd)
            start = areaEnd;
        return freeIn(c, row.type, start, highest);
    }
    case RowKind::Constant:
        return freeIn(c, row.type, start, highest);
    case RowKind::Io:
        for (int n = start; n <= highest;) {
            const int found = freeIn(c, row.type, n, highest);
            if (found < 0)
                return -1;
            if (c.ioPresent(row.type, found))
                return found;
            // A free number without a channel in the hardware is passed over.
            n = found + 1;
        }
        return -1;
    }
    return -1;
}

} // namespace AvailableOperands
