/*
 * Answers questions about modules by bus, passing nearly all of them to the shared ModuleCatalogue
 * tables with the bus filled in. The part with logic of its own is firstOperand, which walks a
 * controller's module list to number a module's operands across the whole bus; the FirstOperand
 * functions differ only in the bus, the entry form and how they pick the module.
 * ExpansionModuleText stands apart, with a small table of its own from ids to texts.
 */
#include "korvel/hardware/ModuleCatalogues.h"

#include "support/ByteBuffer.h"
#include "support/Texts.h"

using ModuleCatalogue::Bus;
using ModuleCatalogue::ListForm;

namespace {

// An id the bus does not list still yields a name, "Invalid", which HardwareModulesMenu compares
// against to show a translated text.
const char *nameOf(Bus bus, int id)
{
    return ModuleCatalogue::RowOfId(bus, id).name;
}

int count(Bus bus, int id, OperandClass operandClass)
{
    return ModuleCatalogue::OperandCount(bus, id, int(operandClass));
}

// Walks the list's entries summing the counts of the class before the module that
// `matches` picks; that module decides: its first operand, or -1 when it has none.
template <class Match>
int firstOperand(Bus bus, ListForm form, const QByteArray &list, OperandClass operandClass, Match matches)
{
    // An empty list has no count byte to read, so this test must come before the reader is used.
    if (list.isEmpty())
        return -1;
    const LeReader in(list);
    const int entries = in.u8At(0);
    const int size = ModuleCatalogue::EntrySize(form);
    // The whole declared length must be there before the walk starts, so a truncated list gives -1
    // even if the wanted module is among the bytes received.
    if (list.size() < 1 + qsizetype(entries) * size)
        return -1;
    int sum = 0;
    for (int e = 0; e < entries; ++e) {
        const qsizetype at = 1 + qsizetype(e) * size;
        const int c = count(bus, in.u8At(at + ModuleCatalogue::EntryId), operandClass);
        // Tested before the module's own count is added, so the sum covers only the modules ahead
        // of it. With counts 8, 0 and 4, the third module's first operand is 8, while the second
        // gives -1. The first match ends the walk, so a later entry with the same slot is not
        // looked at.
        if (matches(e, in.u8At(at + ModuleCatalogue::EntrySlot(form))))
            return c != 0 ? sum : -1;
        sum += c;
    }
    return -1;
}

} // namespace

// Picks the module by the slot stored in its entry, not by its place in the list; the place still
// matters, as the operands are numbered in list order.
int BusFirstOperandOfSlot(Bus bus, ListForm form, const QByteArray &list, int slot, OperandClass operandClass)
{
    return firstOperand(bus, form, list, operandClass, [slot](int, int entrySlot) { return entrySlot == slot; });
}

uint8_t YOKT990ModuleIdOfCode(int32_t code) { return ModuleCatalogue::IdOfCode(Bus::YOKT990, code); }
uint8_t R4NModuleIdOfCode(int32_t code) { return ModuleCatalogue::IdOfCode(Bus::R4N, code); }
uint8_t R4NG3ModuleIdOfCode(int32_t code) { return ModuleCatalogue::IdOfCode(Bus::R4NG3, code); }
uint8_t KYV170ModuleIdOfCode(int32_t code) { return ModuleCatalogue::IdOfCode(Bus::KYV170, code); }
uint8_t KYV19XModuleIdOfCode(int32_t code) { return ModuleCatalogue::IdOfCode(Bus::KYV19X, code); }

const char *R4NModuleName(int id) { return nameOf(Bus::R4N, id); }
const char *R4NG3ModuleName(int id) { return nameOf(Bus::R4NG3, id); }
const char *KYV19XModuleName(int id) { return nameOf(Bus::KYV19X, id); }

// The base functions return the catalogue's byte as it is, so callers should test it for non-zero.
uint8_t R4NHasConfigBase(int id) { return ModuleCatalogue::RowOfId(Bus::R4N, id).configBase; }
uint8_t R4NG3HasConfigBase(int id) { return ModuleCatalogue::RowOfId(Bus::R4NG3, id).configBase; }
uint8_t KYV19XHasConfigBase(int id) { return ModuleCatalogue::RowOfId(Bus::KYV19X, id).configBase; }
uint8_t R4NHasStatusBase(int id) { return ModuleCatalogue::RowOfId(Bus::R4N, id).statusBase; }
uint8_t R4NG3HasStatusBase(int id) { return ModuleCatalogue::RowOfId(Bus::R4NG3, id).statusBase; }
uint8_t KYV19XHasStatusBase(int id) { return ModuleCatalogue::RowOfId(Bus::KYV19X, id).statusBase; }

bool R4NIsKnownModule(int id) { return ModuleCatalogue::IsKnownId(Bus::R4N, id); }
bool R4NG3IsKnownModule(int id) { return ModuleCatalogue::IsKnownId(Bus::R4NG3, id); }
bool KYV19XIsKnownModule(int id) { return ModuleCatalogue::IsKnownId(Bus::KYV19X, id); }

// HardwareModulesMenu uses the R4N limit as its loop bound over the slot table and has one menu
// item per slot at most, so a larger limit there needs a larger ItemCount.
int YOKT990MaxSlots() { return ModuleCatalogue::MaxSlots(Bus::YOKT990); }
int R4NMaxSlots() { return ModuleCatalogue::MaxSlots(Bus::R4N); }
int R4NG3MaxSlots() { return ModuleCatalogue::MaxSlots(Bus::R4NG3); }
int KYV170MaxSlots() { return ModuleCatalogue::MaxSlots(Bus::KYV170); }
int KYV19XMaxSlots() { return ModuleCatalogue::MaxSlots(Bus::KYV19X); }
int YOKT990MaxRacks() { return ModuleCatalogue::MaxRacks(Bus::YOKT990); }
int R4NMaxRacks() { return ModuleCatalogue::MaxRacks(Bus::R4N); }
int R4NG3MaxRacks() { return ModuleCatalogue::MaxRacks(Bus::R4NG3); }
int KYV170MaxRacks() { return ModuleCatalogue::MaxRacks(Bus::KYV170); }
int KYV19XMaxRacks() { return ModuleCatalogue::MaxRacks(Bus::KYV19X); }

int R4NOperandCount(int id, OperandClass c) { return count(Bus::R4N, id, c); }
int R4NG3OperandCount(int id, OperandClass c) { return count(Bus::R4NG3, id, c); }
int KYV170OperandCount(int id, OperandClass c) { return count(Bus::KYV170, id, c); }
int KYV19XOperandCount(int id, OperandClass c) { return count(Bus::KYV19X, id, c); }

// The entry form must suit the list passed in: R4N and KYV170 lists have 3-byte entries with the
// slot last, R4NG3 and KYV19X controller lists 4-byte entries with the slot second. The wrong form
// would read slots and ids from the wrong bytes.
int R4NFirstOperandOfSlot(const QByteArray &list, int slot, OperandClass c)
{
    return BusFirstOperandOfSlot(Bus::R4N, ListForm::SecondGeneration, list, slot, c);
}

int R4NG3FirstOperandOfSlot(const QByteArray &list, int slot, OperandClass c)
{
    return BusFirstOperandOfSlot(Bus::R4NG3, ListForm::ThirdGenerationController, list, slot, c);
}

int KYV19XFirstOperandOfSlot(const QByteArray &list, int slot, OperandClass c)
{
    return BusFirstOperandOfSlot(Bus::KYV19X, ListForm::ThirdGenerationController, list, slot, c);
}

// The position is the 0-based index of the entry; the slot stored in it is ignored.
int KYV170FirstOperandOfModule(const QByteArray &list, int position, OperandClass c)
{
    return firstOperand(Bus::KYV170, ListForm::SecondGeneration, list, c,
                        [position](int entry, int) { return entry == position; });
}

QString ExpansionModuleText(int id)
{
    struct Entry {
        int id;
        int text;
    };
    // The ids must stay in ascending order, because the search stops at the first larger one.
    static constexpr Entry table[] = {{0, 16550}, {19, 16865}, {35, 16866}, {51, 16867}, {67, 16868}, {68, 16551}};
    for (const Entry &e : table) {
        if (e.id == id)
            return LoadText(e.text);
        // A larger id means the wanted one is not listed: id 20 passes 19, meets 35 and gives a
        // null text.
        if (e.id > id)
            return QString();
    }
    // Reached only for ids above the last entry, which get the same text as id 68.
    return LoadText(16551);
}
