#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

// The module catalogues of the second- and third-generation buses, one constant table
// per bus: module code (counted in thousands) to the catalogue id that the controller
// reports, the module's name and user bases, its operand counts per operand class and
// the layout of its channels in the controller's I/O image. Every table starts with the
// row of code 0 and id 0 ("Undef") and ends with an end row of id 0 ("Invalid", all
// counts 0) that answers for an id the table does not list. Shared by the project's
// hardware queries, the image-position functions and the per-bus catalogue functions.
namespace ModuleCatalogue {

// Module operand classes 4000..4013: the controller database's channel-kind code minus
// one (digital inputs 4000, digital outputs 4001, analog inputs 4002, ...).
constexpr int FirstClass = 4000;
constexpr int ClassCount = 14;

// Channels of one operand class in a module's image layout.
struct Channels {
    int operandClass;
    int count;
    int words; // 16-bit words each channel takes in its image
};

struct Row {
    int32_t code;
    uint8_t id;
    const char *name;     // null on the buses whose rows are of the short form
    uint8_t configBase;   // 1: a base of user settings (needs the controller halted)
    uint8_t statusBase;   // 1: a base that can be viewed while the controller runs
    std::array<int32_t, ClassCount> counts;   // index 0 for class 4000
    std::initializer_list<Channels> channels; // image layout, in visiting order
};

enum class Bus { YOKT990, R4N, R4NG3, KYV170, KYV19X };

// The three module-list forms: a count byte, then entries of
// {id, -, slot} (second generation), {id, slot} (third-generation program image) or
// {id, slot, status, revision} (third-generation controller list).
enum class ListForm { SecondGeneration, ThirdGenerationImage, ThirdGenerationController };
int EntrySize(ListForm form);
// Byte offsets of an entry's id and slot.
constexpr int EntryId = 0;
int EntrySlot(ListForm form);

// The rows of a bus, from the "Undef" row to the end row included.
std::span<const Row> Rows(Bus bus);
// The row of an id; the end row when the id is not listed.
const Row &RowOfId(Bus bus, int id);
// True when a row other than the end row has the id (id 0 included).
bool IsKnownId(Bus bus, int id);
// Catalogue id of a module code (its last three digits ignored); 0 when not listed.
uint8_t IdOfCode(Bus bus, int32_t code);
// The row's count of an operand class; -1 for a class outside 4000..4013 or an id the
// bus does not list.
int32_t OperandCount(Bus bus, int id, int operandClass);
int MaxSlots(Bus bus);
int MaxRacks(Bus bus);
// Modules a module list of the bus may hold (the YOKT990 bus holds exactly one).
int ModuleLimit(Bus bus);

} // namespace ModuleCatalogue
