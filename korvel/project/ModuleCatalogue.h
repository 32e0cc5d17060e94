#pragma once

#include <cstdint>
#include <span>

// The module catalogues of the second- and third-generation buses: module code (counted
// in thousands) to the catalogue id that the controller reports, and the bus limits.
// Shared by the project's hardware queries and the image-position functions.
namespace ModuleCatalogue {

struct Row {
    int32_t code;
    uint8_t id;
};

enum class Bus { YOKT990, R4N, R4NG3, KYV170, KYV19X };

std::span<const Row> Rows(Bus bus);
// Catalogue id of a module code (its last three digits ignored); 0 when not listed.
uint8_t IdOfCode(Bus bus, int32_t code);
int MaxSlots(Bus bus);
int MaxRacks(Bus bus);
// Modules a module list of the bus may hold (the YOKT990 bus holds exactly one).
int ModuleLimit(Bus bus);

} // namespace ModuleCatalogue
