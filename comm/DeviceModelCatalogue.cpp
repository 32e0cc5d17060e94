/*
 * Answers questions about model codes and firmware kinds from two constant tables and a few fixed
 * sets of kinds. The model lookups share one scan that falls back to a catch-all row, so an
 * unknown key still yields a usable row. Firmware names come from a second scan that relies on
 * ascending order, and compatibility is decided by small groups of kinds. No state is kept between
 * calls.
 */
#include "comm/DeviceModelCatalogue.h"

#include "support/Texts.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace {

// Order matters where numbers repeat: 900 belongs to codes 17 and 19 and 910 to 18 and 20, so a
// lookup by number yields 17 and 18. Number 0 is first met in the row of code 64.
constexpr std::array<DeviceModelRow, 22> kModels{{
    {33, 720, 15124, 15102, 1},
    {32, 700, 15123, 15102, 1},
    {22, 902, 15119, 15102, 1},
    {17, 900, 15115, 15102, 1},
    {18, 910, 15116, 15102, 1},
    {19, 900, 15117, 15102, 1},
    {20, 910, 15118, 15102, 1},
    {21, 950, 15130, 15102, 1},
    {6, 250, 15111, 15102, 0},
    {4, 500, 15114, 15102, 0},
    {1, 200, 15110, 15102, 0},
    {2, 300, 15112, 15102, 0},
    {3, 400, 15125, 15103, 0},
    {5, 600, 15113, 15102, 0},
    {48, 450, 15126, 15103, 1},
    {49, 800, 15128, 15103, 1},
    {50, 850, 15127, 15103, 1},
    {51, 960, 15129, 15103, 1},
    {64, 0, 15138, 15104, 0},
    {240, 0, 15139, 15105, 1},
    {0, 0, TextNotDefined, TextNotDefined, 0},
    {ModelCodeNotIdentified, 0, TextNotIdentified, TextNotIdentified, 0},
}};

// A new kind must go in at its sorted place: behind a larger kind, the name lookup would not reach
// it.
constexpr std::array<FirmwareKindRow, 22> kKinds{{
    {0, TextNotDefined},
    {1, 15150},
    {2, 15151},
    {3, 15152},
    {10, 15153},
    {11, 15154},
    {12, 15155},
    {13, 15156},
    {14, 15157},
    {30, 15158},
    {31, 15159},
    {50, 15160},
    {51, 15161},
    {52, 15162},
    {53, 15163},
    {54, 15164},
    {55, 15165},
    {56, 15166},
    {57, 15167},
    {249, 15178},
    {FirmwareKindLoader, 15179},
    {FirmwareKindEnd, TextNotIdentified},
}};

// The scan of the original table: the first row whose key matches, or the end row.
template <class Key>
const DeviceModelRow &findModel(Key key)
{
    for (const DeviceModelRow &row : kModels) {
        // The end row is taken whatever the key, so code 99 gives number 0 and family flag 0.
        if (key(row) || row.code == ModelCodeNotIdentified)
            return row;
    }
    return kModels.back();
}

const DeviceModelRow &modelOfCode(int code)
{
    return findModel([code](const DeviceModelRow &r) { return r.code == code; });
}

bool inSet(int kind, std::initializer_list<int> set)
{
    return std::find(set.begin(), set.end(), kind) != set.end();
}

// The compatibility group of a kind, 0 for a kind that belongs to none.
int compatibilityGroup(int kind)
{
    if (inSet(kind, {1, 50, 51}))
        return 1;
    if (inSet(kind, {10, 52, 53, 54}))
        return 2;
    if (inSet(kind, {12, 55, 56, 57}))
        return 3;
    // Kinds 11 and 13 end up here, so their files suit only a device of the same kind or one in
    // loader mode.
    return 0;
}

} // namespace

std::span<const DeviceModelRow> ModelTable()
{
    return kModels;
}

std::span<const FirmwareKindRow> FirmwareKindTable()
{
    return kKinds;
}

QString DeviceModelName(int code)
{
    return LoadText(modelOfCode(code).nameId);
}

int ModelNumberOfCode(int code)
{
    return modelOfCode(code).number;
}

int ModelCodeOfNumber(int number)
{
    return findModel([number](const DeviceModelRow &r) { return r.number == number; }).code;
}

int ModelGroupOfCode(int code)
{
    return modelOfCode(code).giiFamily;
}

QString FirmwareKindName(int kind)
{
    // The rows ascend: a larger kind ends the scan. A kind the table does not list
    // reads "Not identified" rather than an empty text.
    for (const FirmwareKindRow &row : kKinds) {
        if (row.kind == kind)
            return LoadText(row.textId);
        if (row.kind > kind)
            break;
    }
    return LoadText(TextNotIdentified);
}

QString FormatFirmwareVersionText(int version)
{
    if (version < 1000)
        return QString::asprintf("%d.0.%02d", version / 100, version % 100);
    return QString::asprintf("%d.%d.%02d", version / 1000, (version % 1000) / 100, version % 100);
}

bool IsGIIFirmwareKind(int kind)
{
    return inSet(kind, {10, 11, 52, 53, 54});
}

bool IsGIIIFirmwareKind(int kind)
{
    return inSet(kind, {12, 13, 55, 56, 57});
}

bool IsPlcFirmwareKind(int kind)
{
    return kind == 1 || IsGIIFirmwareKind(kind) || IsGIIIFirmwareKind(kind);
}

bool IsFirmwareCompatible(int deviceKind, int fileKind)
{
    if (deviceKind == fileKind || deviceKind == FirmwareKindLoader)
        return true;
    // Group 0 must not match itself, or unrelated kinds such as 2 and 3 would pass. Device kind 10
    // and file kind 52 both give 2 and pass.
    const int group = compatibilityGroup(deviceKind);
    return group != 0 && group == compatibilityGroup(fileKind);
}
