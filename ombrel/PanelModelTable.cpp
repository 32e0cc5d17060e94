/*
 * Answers questions about a panel model by finding its code in a constant table and reading that
 * row. Most lookups go through Of, which falls back to row 0, so callers get a usable row even for
 * an unknown code. Names of keys and LEDs are not stored but derived as consecutive text ids.
 */
#include "ombrel/PanelModelTable.h"

#include "comm/DeviceModelCatalogue.h"
#include "support/Texts.h"

namespace PanelModels {

namespace {

// Values are positional and follow the field order of Row, so swapping two integers still
// compiles. A new model also needs Rows raised, and its fields per screen must not exceed
// MaxFieldsPerScreen.
constexpr Row kRows[Rows] = {
    {0, 251, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, true, false, 0, 0, 0, 0},
    {49, 31, 2500, 2699, 4, 20, 32, 22, 12, 128, 5, 32, 200, 1000, 500, true, true, false, 41162, 254, 41200, 41301},
    {50, 31, 2500, 2699, 2, 16, 24, 16, 0, 128, 5, 32, 200, 1000, 500, false, true, false, 41161, 254, 41180, 0},
    {22, 12, 0, 1299, 2, 16, 15, 10, 10, 128, 5, 8, 500, 3000, 1000, true, false, true, 41163, 255, 41230, 41320},
    {17, 10, 1700, 2099, 2, 16, 15, 10, 10, 128, 5, 8, 500, 3000, 1000, true, false, true, 41163, 255, 41230, 41320},
    {19, 10, 1700, 2099, 2, 16, 15, 10, 10, 128, 5, 8, 500, 3000, 1000, true, false, true, 41163, 255, 41230, 41320},
    {21, 10, 1000, 1299, 4, 20, 15, 10, 10, 128, 5, 16, 500, 3000, 1000, true, true, true, 41164, 255, 41230, 41320},
    {51, 31, 1000, 1199, 4, 20, 15, 10, 10, 128, 5, 32, 200, 1000, 500, true, true, false, 41165, 254, 41230, 41320},
    {52, 251, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, false, true, 0, 0, 0, 0},
};

} // namespace

int RowOf(int code)
{
    for (int i = 0; i < Rows; ++i)
        if (kRows[i].code == code)
            return i;
    return -1;
}

int CodeAt(int row)
{
    return row >= 0 && row < Rows ? kRows[row].code : 0;
}

const Row &Of(int code)
{
    const int row = RowOf(code);
    return kRows[row < 0 ? 0 : row];
}

QString Description(int code)
{
    const int id = Of(code).descriptionId;
    return id ? LoadText(id) : QString();
}

int DefaultAddress(int code)
{
    // Of is bypassed because row 0 holds address 0, while an absent code must give 1.
    const int row = RowOf(code);
    return row < 0 ? 1 : kRows[row].defaultAddress;
}

QString Name(int code)
{
    return DeviceModelName(code);
}

QString KeyName(int code, int n)
{
    const Row &r = Of(code);
    // Model 49 has 22 function keys from id 41200, so key 21 loads 41221 and key 22 is empty.
    return n >= 0 && n < r.functionKeys ? LoadText(r.firstKeyText + n) : QString();
}

QString LedName(int code, int n)
{
    const Row &r = Of(code);
    return n >= 0 && n < r.leds && r.firstLedText ? LoadText(r.firstLedText + n) : QString();
}

} // namespace PanelModels
