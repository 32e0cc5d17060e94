/*
 * Holds one constant table of modules per bus and answers queries on it by id, module code or
 * operand class. The id and code queries select the table through Rows and scan it linearly,
 * leaving out its last row, which stands for an unlisted id. The same id can mean different
 * modules on different buses, so an id has a meaning only together with its bus. The remaining
 * functions give the layout of module lists and the size limits of a bus.
 */
#include "korvel/project/ModuleCatalogue.h"

#include <utility>

namespace ModuleCatalogue {
namespace {

using Counts = std::array<int32_t, ClassCount>;

// Operand counts from {class, count} pairs; classes not named count 0.
constexpr Counts C(std::initializer_list<std::pair<int, int32_t>> pairs)
{
    // Starts from all zeros and places each count at class minus 4000, so {4011, 1} sets index 11.
    // A class outside 4000..4013 must not be passed, as the index is not checked.
    Counts c{};
    for (const auto &[cls, n] : pairs)
        c[std::size_t(cls - FirstClass)] = n;
    return c;
}

constexpr uint8_t No = 0, Yes = 1;

// Counts and image channels are separate columns: the digital classes 4000 and 4001 have counts
// here but no channels. The image of id 19 takes 1*1 + 1*1 + 1*2 = 4 words. The channel lists
// refer to arrays that live as long as these static tables; copying a Row does not copy its
// channels.
const Row kYOKT990[] = {
    {0, 0, nullptr, No, No, {}, {}},
    {109900000, 19, nullptr, No, No, C({{4000, 8}, {4001, 8}, {4002, 1}, {4006, 1}, {4009, 2}}),
     {{4002, 1, 1}, {4006, 1, 1}, {4004, 1, 2}}},
    {109900001, 0, nullptr, No, No, {}, {}},
};

const Row kR4N[] = {
    {0, 0, "Undef", No, No, {}, {}},
    {107300000, 144, "ZAW840", No, No, C({{4009, 1}, {4011, 1}}), {}},
    {107400000, 16, "KEJ360", No, No, C({{4000, 16}}), {}},
    {107450000, 32, "WOQ380", No, No, C({{4001, 16}}), {}},
    {107470000, 192, "XUD390", No, No, C({{4000, 8}, {4001, 8}}), {}},
    {107570000, 208, "NYF340", Yes, No, C({{4002, 8}, {4003, 2}}), {{4002, 8, 1}, {4003, 2, 1}}},
    {107571000, 212, "NYF341", Yes, No, C({{4002, 6}, {4003, 2}}), {{4002, 6, 1}, {4003, 2, 1}}},
    {107710000, 80, "WUX140", No, No, C({{4000, 8}, {4006, 2}}), {{4006, 2, 1}}},
    {107600000, 160, "QV4-870", No, No, C({{4009, 2}}), {}},
    {107600001, 0, "Invalid", No, No, {}, {}},
};

// Rows shared with the R4N table can differ in layout: WUX140 takes two words per 4006 channel
// here and one there. The rows need not be sorted, but the first and last must keep their places.
const Row kR4NG3[] = {
    {0, 0, "Undef", No, No, {}, {}},
    {107300000, 144, "ZAW840", No, No, C({{4009, 1}, {4011, 1}}), {}},
    {107301000, 148, "ZAW841", No, Yes, C({{4009, 2}, {4011, 1}}), {}},
    {107305000, 150, "XIR845", No, Yes, C({{4009, 2}, {4011, 1}}), {}},
    {107400000, 16, "KEJ360", No, No, C({{4000, 16}}), {}},
    {107401000, 18, "KEJ361", No, No, C({{4000, 16}}), {}},
    {107450000, 32, "WOQ380", No, No, C({{4001, 16}}), {}},
    {107451000, 34, "WOQ381", No, No, C({{4001, 16}}), {}},
    {107470000, 192, "XUD390", No, No, C({{4000, 8}, {4001, 8}}), {}},
    {107471000, 194, "XUD391", No, No, C({{4000, 8}, {4001, 8}}), {}},
    {107570000, 208, "NYF340", Yes, No, C({{4002, 8}, {4003, 2}}), {{4002, 8, 1}, {4003, 2, 1}}},
    {107571000, 212, "NYF341", Yes, No, C({{4002, 6}, {4003, 2}}), {{4002, 6, 1}, {4003, 2, 1}}},
    {107572000, 210, "NYF342", Yes, No, C({{4002, 8}, {4003, 2}}), {{4002, 8, 1}, {4003, 2, 1}}},
    {107573000, 214, "NYF343", Yes, No, C({{4002, 6}, {4003, 2}}), {{4002, 6, 1}, {4003, 2, 1}}},
    {107710000, 80, "WUX140", No, No, C({{4000, 8}, {4006, 2}}), {{4006, 2, 2}}},
    {107711000, 82, "WUX141", No, No, C({{4000, 8}, {4006, 2}}), {{4006, 2, 2}}},
    {107715000, 88, "WUX145", No, No, C({{4006, 2}}), {{4006, 2, 2}}},
    {107721000, 96, "KIQ161", Yes, Yes, C({{4000, 8}, {4001, 8}, {4004, 1}}), {{4004, 1, 2}}},
    {107600000, 160, "QV4-870", No, No, C({{4009, 2}}), {}},
    {107601000, 164, "QV4-871", No, No, C({{4009, 2}}), {}},
    {107601001, 0, "Invalid", No, No, {}, {}},
};

const Row kKYV170[] = {
    {0, 0, nullptr, No, No, {}, {}},
    {108900000, 19, nullptr, No, No, C({{4000, 8}, {4001, 8}, {4004, 1}, {4006, 1}, {4009, 1}, {4011, 1}}),
     {{4006, 1, 1}, {4004, 1, 2}}},
    {108500000, 35, nullptr, No, No, C({{4000, 4}, {4001, 4}, {4002, 8}, {4003, 1}, {4004, 1}}),
     {{4002, 8, 1}, {4003, 1, 1}, {4004, 1, 2}}},
    {108510000, 51, nullptr, No, No, C({{4000, 8}, {4001, 8}, {4002, 1}, {4004, 1}}), {{4002, 1, 1}, {4004, 1, 2}}},
    {108520000, 67, nullptr, No, No, C({{4013, 1}}), {}},
    {108520001, 0, nullptr, No, No, {}, {}},
};

// Id 19 on this bus is the WIQ19X (the WIQ170's counterpart, with its own window): it is
// shown by that name.
const Row kKYV19X[] = {
    {0, 0, "Undef", No, No, {}, {}},
    {108900000, 19, "WIQ19X", Yes, No,
     C({{4000, 8}, {4001, 8}, {4004, 1}, {4005, 2}, {4006, 1}, {4009, 1}, {4011, 1}}), {{4006, 3, 2}, {4004, 1, 2}}},
    {108500000, 35, "YUB550", Yes, No, C({{4000, 4}, {4001, 4}, {4002, 8}, {4003, 1}, {4004, 1}}),
     {{4002, 8, 1}, {4003, 1, 1}, {4004, 1, 2}}},
    {108510000, 51, "QAV560", Yes, No, C({{4000, 8}, {4001, 8}, {4002, 1}, {4004, 1}}), {{4002, 1, 1}, {4004, 1, 2}}},
    {108510001, 0, "Invalid", No, No, {}, {}},
};

} // namespace

// An entry i starts at 1 + i * EntrySize, after the count byte. In a second-generation list entry
// 2 starts at byte 7 and has its slot at byte 9.
int EntrySize(ListForm form)
{
    switch (form) {
    case ListForm::SecondGeneration: return 3;
    case ListForm::ThirdGenerationImage: return 2;
    case ListForm::ThirdGenerationController: return 4;
    }
    return 4;
}

int EntrySlot(ListForm form)
{
    return form == ListForm::SecondGeneration ? 2 : 1;
}

// A new bus needs a case here with a table that is not empty, because RowOfId takes the last row
// without checking.
std::span<const Row> Rows(Bus bus)
{
    switch (bus) {
    case Bus::YOKT990: return kYOKT990;
    case Bus::R4N: return kR4N;
    case Bus::R4NG3: return kR4NG3;
    case Bus::KYV170: return kKYV170;
    case Bus::KYV19X: return kKYV19X;
    }
    return {};
}

const Row &RowOfId(Bus bus, int id)
{
    const std::span<const Row> rows = Rows(bus);
    // The end row is left out of the scan because it shares id 0 with the first row; id 0 must
    // find the first one.
    for (std::size_t i = 0; i + 1 < rows.size(); ++i)
        if (rows[i].id == id)
            return rows[i];
    return rows.back();
}

bool IsKnownId(Bus bus, int id)
{
    // Compares addresses, not ids, since the first row and the end row both have id 0. This works
    // because RowOfId returns a reference into the static table.
    return &RowOfId(bus, id) != &Rows(bus).back();
}

uint8_t IdOfCode(Bus bus, int32_t code)
{
    // Code 107301007 becomes 107301000, which gives id 148 on R4NG3 and 0 on R4N, where it is not
    // listed.
    const int32_t cut = code / 1000 * 1000;
    const std::span<const Row> rows = Rows(bus);
    for (std::size_t i = 0; i + 1 < rows.size(); ++i)
        if (rows[i].code == cut)
            return rows[i].id;
    return 0;
}

int32_t OperandCount(Bus bus, int id, int operandClass)
{
    // The class is checked before it is used as an index. Id 0 is known, so it answers 0 for a
    // valid class, not -1.
    if (operandClass < FirstClass || operandClass >= FirstClass + ClassCount || !IsKnownId(bus, id))
        return -1;
    return RowOfId(bus, id).counts[std::size_t(operandClass - FirstClass)];
}

int MaxSlots(Bus bus)
{
    return bus == Bus::R4N || bus == Bus::R4NG3 ? 24 : bus == Bus::YOKT990 ? 1 : 2;
}

int MaxRacks(Bus bus)
{
    return bus == Bus::R4N || bus == Bus::R4NG3 ? 6 : 1;
}

int ModuleLimit(Bus bus)
{
    return bus == Bus::R4N || bus == Bus::R4NG3 ? 24 : bus == Bus::YOKT990 ? 1 : 2;
}

} // namespace ModuleCatalogue
