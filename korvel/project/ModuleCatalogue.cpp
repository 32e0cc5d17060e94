#include "korvel/project/ModuleCatalogue.h"

namespace ModuleCatalogue {
namespace {

constexpr Row kR4N[] = {
    {0, 0}, {107300000, 144}, {107400000, 16}, {107450000, 32}, {107470000, 192},
    {107570000, 208}, {107571000, 212}, {107710000, 80}, {107600000, 160},
};
constexpr Row kR4NG3[] = {
    {0, 0}, {107300000, 144}, {107301000, 148}, {107305000, 150}, {107400000, 16},
    {107401000, 18}, {107450000, 32}, {107451000, 34}, {107470000, 192}, {107471000, 194},
    {107570000, 208}, {107571000, 212}, {107572000, 210}, {107573000, 214}, {107710000, 80},
    {107711000, 82}, {107715000, 88}, {107721000, 96}, {107600000, 160}, {107601000, 164},
};
constexpr Row kKYV170[] = {
    {0, 0}, {108900000, 19}, {108500000, 35}, {108510000, 51}, {108520000, 67},
};
constexpr Row kKYV19X[] = {
    {0, 0}, {108900000, 19}, {108500000, 35}, {108510000, 51},
};
constexpr Row kYOKT990[] = {
    {0, 0}, {109900000, 19},
};

} // namespace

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

uint8_t IdOfCode(Bus bus, int32_t code)
{
    const int32_t cut = code / 1000 * 1000;
    for (const Row &r : Rows(bus))
        if (r.code == cut)
            return r.id;
    return 0;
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
