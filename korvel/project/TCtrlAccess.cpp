/*
 * Answers questions about a controller's racks, slots, modules and channels, and turns them into
 * program header bytes. The queries walk the configuration in stored order, rack by rack and
 * module by module, and take a channel's number from its place in that walk, so reordering modules
 * renumbers operands and blocks. Ladder block queries go through one search for the serving
 * channel. The builders branch on the model code: older models get a class map and addresses,
 * newer ones a table of module ids. Most methods return 0 or a status code, and a builder that
 * fails may already have changed its buffer.
 */
#include "korvel/project/TCtrlAccess.h"

#include "korvel/project/MmiConfigStruct.h"
#include "korvel/project/ModuleCatalogue.h"
#include "korvel/project/TPlcDb.h"
#include "korvel/ladder/LadderCell.h"
#include "support/ByteBuffer.h"

#include <algorithm>

namespace {

// Channel kinds.
constexpr int ChNone = 4000, ChDigIn = 4001, ChDigOut = 4002, ChAnaIn = 4003, ChAnaOut = 4004,
              ChFreqGen = 4005, ChFastCount = 4006, ChQuadCount = 4007, ChStep = 4008, ChServo = 4009,
              ChR232 = 4010, ChR485 = 4011, ChR235 = 4012, ChEthernet = 4015, ChPt100 = 4016;

// Module kinds.
constexpr int MkNotDefined = 5000, MkProcessor = 5001, MkProcessorIo = 5002, MkPanel = 5013;

// First-generation module classes: block instruction served and module kind of each.
struct ClassRow {
    // 0 marks a class that serves no ladder block; locate skips such rows, so a block code of 0
    // can't match one.
    int block;
    int moduleKind;
};
// The row index is the module class, which also fixes the position in the header map, so rows must
// not be moved. Kind 5000 fills several rows and resolves to the first of them, class 10. Kind
// 5002 has no row and therefore no class.
constexpr ClassRow ClassTable[16] = {
    {0, 5001}, {0, 5003}, {0, 5004}, {0, 5005}, {0, 5006}, {0, 5013}, {0, 5015},
    {TCtrlAccess::BlockSVC, 5012}, {TCtrlAccess::BlockSMC, 5011}, {TCtrlAccess::BlockFCT, 5010},
    {0, 5000}, {0, 5000}, {TCtrlAccess::BlockFQG, 5014}, {0, 5000}, {0, 5016}, {0, 5000},
};

// Covers the same four blocks as ClassTable. A block added to the table needs a case here too,
// otherwise locate would look for kind -1.
int blockChannelKind(int block)
{
    switch (block) {
    case TCtrlAccess::BlockSVC: return ChServo;
    case TCtrlAccess::BlockSMC: return ChStep;
    case TCtrlAccess::BlockFCT: return ChQuadCount;
    case TCtrlAccess::BlockFQG: return ChFreqGen;
    default: return -1;
    }
}

// Kinds compare equal after a PT100 input is taken for an analog input.
int matchKind(int kind) { return kind == ChPt100 ? ChAnaIn : kind; }

// The numbering group of a channel kind: kinds of one group share their numbers.
int numberingGroup(int kind)
{
    switch (kind) {
    case ChAnaIn: case ChPt100: return ChAnaIn;
    case ChFastCount: case ChQuadCount: return ChFastCount;
    case ChR232: case ChR485: case ChR235: case ChEthernet: return ChR232;
    default: return kind;
    }
}

using ModuleCatalogue::Bus;
// Validate takes its rack and slot limits from these constants; checkModuleTable asks the
// catalogue for the rack limit on each call instead.
const int R4NMaxRacks = ModuleCatalogue::MaxRacks(Bus::R4N), R4NMaxSlots = ModuleCatalogue::MaxSlots(Bus::R4N);
const int R4NG3MaxRacks = ModuleCatalogue::MaxRacks(Bus::R4NG3), R4NG3MaxSlots = ModuleCatalogue::MaxSlots(Bus::R4NG3);
const int KYV170MaxRacks = ModuleCatalogue::MaxRacks(Bus::KYV170), KYV170MaxSlots = ModuleCatalogue::MaxSlots(Bus::KYV170);
const int KYV19XMaxRacks = ModuleCatalogue::MaxRacks(Bus::KYV19X), KYV19XMaxSlots = ModuleCatalogue::MaxSlots(Bus::KYV19X);
const int YOKT990MaxRacks = ModuleCatalogue::MaxRacks(Bus::YOKT990), YOKT990MaxSlots = ModuleCatalogue::MaxSlots(Bus::YOKT990);

// Slot loops of a rack never run past this, whatever the stored slot count says.
constexpr int MaxSlotWalk = 256;

// Each class takes 6 bytes, a count and an address for each of three groups. Class 5, group 1
// lands at 20 + 30 + 2 = 52, with its address at 53. Both values are cut to one byte.
void setMap(QByteArray &header, int cls, int group, int count, int firstAddress)
{
    LeWriter w(header);
    const int at = TCtrlAccess::HeaderModuleMap + 6 * cls + 2 * group;
    w.setU8(at, uint8_t(count));
    w.setU8(at + 1, uint8_t(firstAddress));
}

} // namespace

// Accepts a null configuration and reports model 0, the value the model switches answer with
// ErrNoController. The other configuration queries read through the pointer directly and need a
// block.
int TCtrlAccess::ControllerModel() const
{
    return m_config ? m_config->modelCode : 0;
}

TCtrlAccess::TCtrlAccess(CtrlConfigStruct *config, const MmiConfigStruct *terminal, TPlcDb *plcDb)
    : m_config(config), m_terminal(terminal), m_plcDb(plcDb)
{
}

// The first matching row wins, which matters for kind 5000 because it occurs more than once.
int TCtrlAccess::ModuleClass(int moduleKind)
{
    for (int c = 0; c < 16; ++c) {
        if (ClassTable[c].moduleKind == moduleKind)
            return c;
    }
    return -1;
}

int TCtrlAccess::TextCount() const { return m_config->textCount; }

// A terminal whose model id is 0 counts as no terminal, whatever screen count it stores.
int TCtrlAccess::HmiScreenCount() const
{
    if (!m_terminal || m_terminal->modelId == 0)
        return 0;
    return m_terminal->screenCount;
}

int TCtrlAccess::totalModules() const
{
    int total = 0;
    for (int r = 0; r < m_config->usedRacks(); ++r)
        total += m_config->racks[size_t(r)].usedModules();
    return total;
}

// Adds the slot counts, not the modules present, so empty slots keep their numbers. With 8 slots
// in rack 0, slot 3 of rack 1 has absolute number 8 + 3 = 11.
int64_t TCtrlAccess::slotBase(int rack) const
{
    int64_t base = 0;
    for (int r = 0; r < rack && r < CtrlConfigStruct::MaxRacks; ++r)
        base += m_config->racks[size_t(r)].slotCount;
    return base;
}

// On failure `*module` is left untouched. If two modules claim the same slot, the one stored first
// is returned.
int TCtrlAccess::findAtSlot(int rack, int slot, const ModuleConfigStruct **module) const
{
    // The slot is tested before the rack, and the two failures differ on purpose for slotClass: it
    // takes ErrSlotIsEmpty as a normal empty slot but passes ErrInvalidSlot on as an error.
    if (slot < 0 || slot >= m_config->maxSlots)
        return ErrInvalidSlot;
    // The bound is the room of the block, not the stored rack count, so a rack beyond that count
    // is still searched.
    if (rack < 0 || rack >= CtrlConfigStruct::MaxRacks)
        return ErrSlotIsEmpty;
    const RackConfigStruct &r = m_config->racks[size_t(rack)];
    for (int m = 0, used = r.usedModules(); m < used; ++m) {
        if (r.modules[size_t(m)].slot == slot) {
            *module = &r.modules[size_t(m)];
            return 0;
        }
    }
    return ErrSlotIsEmpty;
}

int TCtrlAccess::GetModuleAtSlot(int rack, int slot, ModuleConfigStruct *module) const
{
    const ModuleConfigStruct *found = nullptr;
    const int status = findAtSlot(rack, slot, &found);
    if (status == 0 && module)
        *module = *found;
    return status;
}

// Inverse of slot plus slotBase: with 8 slots in rack 0, absolute slot 10 is found as slot 2 of
// rack 1. `module` receives the position in the rack's module list, not the slot. An unoccupied
// number gives ErrSlotEmpty, a different code from the ErrSlotIsEmpty of findAtSlot.
int TCtrlAccess::FindModuleBySlotNumber(int absoluteSlot, int *rack, int *module) const
{
    if (absoluteSlot < 0 || absoluteSlot >= m_config->maxSlots)
        return ErrInvalidSlot;
    // Kept in 64 bits because stored slot counts are unchecked and their sum could overflow an
    // int.
    int64_t base = 0;
    for (int r = 0; r < m_config->usedRacks(); ++r) {
        const RackConfigStruct &rk = m_config->racks[size_t(r)];
        for (int m = 0; m < rk.usedModules(); ++m) {
            if (base + rk.modules[size_t(m)].slot == absoluteSlot) {
                if (rack)
                    *rack = r;
                if (module)
                    *module = m;
                return 0;
            }
        }
        base += rk.slotCount;
    }
    return ErrSlotEmpty;
}

// Finds the channel with zero-based `number` among all channels of the block's kind. With two
// modules of two servo channels each, number 3 passes 0 and 1 in the first module and 2 in the
// second, giving ordinal 1 and channel 1. Availability is not tested, so an unavailable channel
// still uses up a number. A negative number matches nothing and ends in ErrNoBlockHardware.
int TCtrlAccess::locate(int code, int number, Located *where) const
{
    int cls = -1;
    for (int c = 0; c < 16; ++c) {
        if (ClassTable[c].block != 0 && ClassTable[c].block == code) {
            cls = c;
            break;
        }
    }
    if (cls < 0)
        return ErrNotHardwareBlock;
    const int kind = blockChannelKind(code);

    int ordinal = 0;
    int running = 0;
    for (int r = 0; r < m_config->usedRacks(); ++r) {
        const RackConfigStruct &rk = m_config->racks[size_t(r)];
        for (int m = 0; m < rk.usedModules(); ++m) {
            const ModuleConfigStruct &mod = rk.modules[size_t(m)];
            const int before = running;
            // Counts only channels of the wanted kind within this module, so it can differ from
            // the position in the channel array.
            int channelIndex = 0;
            for (int c = 0, used = mod.usedChannels(); c < used; ++c) {
                if (mod.channels[size_t(c)].kind != kind)
                    continue;
                if (running == number) {
                    *where = Located{r, m, ordinal, channelIndex};
                    return 0;
                }
                ++running;
                ++channelIndex;
            }
            // The ordinal advances only past modules that had a matching channel; modules of other
            // sorts don't count.
            if (running != before)
                ++ordinal;
        }
    }
    return ErrNoBlockHardware;
}

// Valid only for a position that locate filled in with status 0; the indexes are not checked
// again.
const ModuleConfigStruct &TCtrlAccess::moduleAt(const Located &at) const
{
    return m_config->racks[size_t(at.rack)].modules[size_t(at.module)];
}

// Every output is optional and is written only on success, so on an error the caller's variables
// keep their old values.
int TCtrlAccess::LocateBlockChannel(int code, int number, int *channel, int *ordinal, int *module, int *rack) const
{
    Located at;
    const int status = locate(code, number, &at);
    if (status == 0) {
        if (channel)
            *channel = at.channel;
        if (ordinal)
            *ordinal = at.ordinal;
        if (module)
            *module = at.module;
        if (rack)
            *rack = at.rack;
    }
    return status;
}

int TCtrlAccess::CheckBlockHardware(int code, int number) const
{
    return LocateBlockChannel(code, number, nullptr, nullptr, nullptr, nullptr);
}

// Unlike the other block queries, this one writes its output on failure too, as 0. The address is
// the one stored in the module, so for models that get addresses here AssignModuleAddresses has to
// run first.
int TCtrlAccess::BlockModuleAddress(int code, int number, int *address) const
{
    Located at;
    const int status = locate(code, number, &at);
    if (address)
        *address = status == 0 ? moduleAt(at).address : 0;
    return status;
}

// Reports the absolute slot across racks, the numbering FindModuleBySlotNumber accepts, and not
// the slot within the rack.
int TCtrlAccess::BlockModuleSlot(int code, int number, int *slot) const
{
    Located at;
    const int status = locate(code, number, &at);
    if (status == 0 && slot)
        *slot = int(moduleAt(at).slot + slotBase(at.rack));
    return status;
}

int TCtrlAccess::BlockModuleIndex(int code, int number, int *ordinal) const
{
    return LocateBlockChannel(code, number, nullptr, ordinal, nullptr, nullptr);
}

int TCtrlAccess::BlockChannelIndex(int code, int number, int *index) const
{
    return LocateBlockChannel(code, number, index, nullptr, nullptr, nullptr);
}

// The number is the count of channels of the same numbering group up to and including this one,
// less one. After two analog inputs in an earlier module, a PT100 input becomes the third of its
// group and is named E0002.
QString TCtrlAccess::ChannelOperandName(int rack, int module, int channel) const
{
    if (rack < 0 || rack >= m_config->usedRacks())
        return {};
    const RackConfigStruct &target = m_config->racks[size_t(rack)];
    if (module < 0 || module >= target.usedModules())
        return {};
    const ModuleConfigStruct &tm = target.modules[size_t(module)];
    if (channel < 0 || channel >= tm.usedChannels())
        return {};
    const ChannelConfigStruct &ch = tm.channels[size_t(channel)];
    if (!ch.isAvailable())
        return {};

    const int kind = ch.kind;
    const int group = numberingGroup(kind);
    int count = 0;
    bool reached = false;
    for (int r = 0; r <= rack && !reached; ++r) {
        const RackConfigStruct &rk = m_config->racks[size_t(r)];
        for (int m = 0; m < rk.usedModules() && !reached; ++m) {
            const ModuleConfigStruct &mod = rk.modules[size_t(m)];
            for (int c = 0, used = mod.usedChannels(); c < used; ++c) {
                // Unavailable channels are counted as well, so making one unavailable does not
                // rename those after it. The count must come before the position test below,
                // because the target counts itself and number therefore never falls below 0.
                if (numberingGroup(mod.channels[size_t(c)].kind) == group)
                    ++count;
                if (r == rack && m == module && c == channel) {
                    reached = true;
                    break;
                }
            }
        }
    }
    const int number = count - 1;

    // The letter depends on the channel's own kind, not on its group.
    switch (kind) {
    case ChNone: return QString::asprintf("?%04d", number);
    case ChDigIn: return QString::asprintf("I%04d", number);
    case ChDigOut: return QString::asprintf("O%04d", number);
    case ChAnaIn: case ChPt100: return QString::asprintf("E%04d", number);
    case ChAnaOut: return QString::asprintf("S%04d", number);
    case ChFreqGen: case ChFastCount: case ChQuadCount: case ChStep: case ChServo:
        return QString::asprintf("T%04d", number);
    case ChR232: case ChR485: case ChR235: case ChEthernet: return QString::asprintf("COM%d", number);
    default: return {};
    }
}

// `index` carries the question in and the available count out. With three digital inputs of which
// the second is unavailable, testing index 1 returns false with highest 2 and index 2.
bool TCtrlAccess::CountChannels(int kind, int *highest, int *index) const
{
    // Read before the walk because `*index` is overwritten at the end. The stand-by value -1 can't
    // match, since high is at least 0 whenever it is compared.
    const int tested = index ? *index : -1;
    const int want = matchKind(kind);
    int high = -1;
    int available = 0;
    bool result = false;
    for (int r = 0; r < m_config->usedRacks(); ++r) {
        const RackConfigStruct &rk = m_config->racks[size_t(r)];
        for (int m = 0; m < rk.usedModules(); ++m) {
            const ModuleConfigStruct &mod = rk.modules[size_t(m)];
            for (int c = 0, used = mod.usedChannels(); c < used; ++c) {
                const ChannelConfigStruct &ch = mod.channels[size_t(c)];
                if (matchKind(ch.kind) != want)
                    continue;
                ++high;
                if (ch.isAvailable()) {
                    ++available;
                    // No early return here: both outputs need the walk to finish.
                    if (tested == high)
                        result = true;
                }
            }
        }
    }
    if (highest)
        *highest = high;
    if (index)
        *index = available;
    return result;
}

// Includes unavailable channels, so the result is the last number in use and not a count of usable
// channels; -1 means the kind is absent.
int TCtrlAccess::LastChannelIndex(int kind) const
{
    int highest = -1;
    int index = -1;
    CountChannels(kind, &highest, &index);
    return highest;
}

bool TCtrlAccess::IsIoOperandPresent(int operandType, int index) const
{
    int kind;
    switch (operandType) {
    case OperandTypeBit::I: kind = ChDigIn; break;
    case OperandTypeBit::O: kind = ChDigOut; break;
    case OperandTypeBit::E: kind = ChAnaIn; break;
    case OperandTypeBit::S: kind = ChAnaOut; break;
    default: return false;
    }
    int highest = -1;
    // A copy, because CountChannels replaces the tested index with the number of available
    // channels.
    int tested = index;
    return CountChannels(kind, &highest, &tested);
}

// Returns the first violation found, or 0. The checks common to all models come first, then the
// switch applies the rack, slot and processor rules of each family.
int TCtrlAccess::Validate() const
{
    const CtrlConfigStruct &cfg = *m_config;
    // Has to precede the look at the first module, which would otherwise judge an unused record.
    if (totalModules() == 0)
        return ErrNoModules;
    // This is the first stored record, so the processor must be stored first as well as sit in
    // slot 0.
    const ModuleConfigStruct &first = cfg.racks[0].modules[0];
    if (first.slot != 0 || (first.kind != MkProcessor && first.kind != MkProcessorIo))
        return ErrSlot0Processor;

    // Counts a corrupt block may carry; the walks clamp them, the check refuses them.
    if (cfg.rackCount < 0 || cfg.rackCount > CtrlConfigStruct::MaxRacks)
        return ErrRackCount;
    // Reads the raw moduleCount, since usedModules is already clamped and would hide an
    // out-of-range value.
    for (int r = 0; r < cfg.usedRacks(); ++r) {
        const int32_t n = cfg.racks[size_t(r)].moduleCount;
        if (n < 0 || n > RackConfigStruct::MaxModules)
            return ErrTooManyModules;
    }

    const int racks = cfg.usedRacks();
    auto badSlot = [](const ModuleConfigStruct &m, int limit) { return m.slot < 0 || m.slot >= limit; };

    switch (cfg.modelCode) {
    case 0:
        return ErrNoController;
    case 200: case 201: case 202: case 251: {
        int sum = 0;
        for (int r = 0; r < racks; ++r) {
            const RackConfigStruct &rk = cfg.racks[size_t(r)];
            // The total runs across racks: for this family maxSlots limits the modules of the
            // whole controller as well as each slot number.
            sum += rk.usedModules();
            if (sum > cfg.maxSlots)
                return ErrTooManyModules;
            for (int m = 0; m < rk.usedModules(); ++m) {
                const ModuleConfigStruct &mod = rk.modules[size_t(m)];
                if (badSlot(mod, cfg.maxSlots))
                    return ErrInvalidSlot;
                if (m == 0 && r != 0 && (mod.kind == MkProcessor || mod.kind == MkProcessorIo))
                    return ErrProcessorSlot;
            }
        }
        return 0;
    }
    case 500: case 501:
    case 900: case 910:
    case 950: {
        if (cfg.rackCount != 1)
            return ErrRackCount;
        // Models 500 and 501 have slots 0 and 1 only; the 900 and 950 families take their limit
        // from the catalogue.
        const int slotLimit = cfg.modelCode == 950 ? YOKT990MaxSlots
                              : (cfg.modelCode >= 900 ? KYV170MaxSlots : 2);
        const RackConfigStruct &rk = cfg.racks[0];
        // Starts at 1 because the first module has already been checked for slot 0 and a processor
        // kind.
        for (int m = 1; m < rk.usedModules(); ++m) {
            const ModuleConfigStruct &mod = rk.modules[size_t(m)];
            if (badSlot(mod, slotLimit))
                return ErrInvalidSlot;
            if (mod.kind == MkProcessor)
                return ErrProcessorSlot;
        }
        return 0;
    }
    case 600:
        for (int r = 0; r < racks; ++r) {
            const RackConfigStruct &rk = cfg.racks[size_t(r)];
            for (int m = 0; m < rk.usedModules(); ++m) {
                const ModuleConfigStruct &mod = rk.modules[size_t(m)];
                if (badSlot(mod, cfg.maxSlots))
                    return ErrInvalidSlot;
                if (m == 0 && r != 0 && mod.kind == MkProcessor)
                    return ErrProcessorSlot;
            }
        }
        return 0;
    case 700: case 720: case 902: {
        const int rackLimit = cfg.modelCode == 902 ? KYV19XMaxRacks
                              : (cfg.modelCode == 720 ? R4NG3MaxRacks : R4NMaxRacks);
        const int slotLimit = cfg.modelCode == 902 ? KYV19XMaxSlots
                              : (cfg.modelCode == 720 ? R4NG3MaxSlots : R4NMaxSlots);
        if (cfg.rackCount > rackLimit)
            return ErrRackCount;
        for (int r = 0; r < racks; ++r) {
            const RackConfigStruct &rk = cfg.racks[size_t(r)];
            for (int m = 0; m < rk.usedModules(); ++m) {
                const ModuleConfigStruct &mod = rk.modules[size_t(m)];
                if (badSlot(mod, slotLimit))
                    return ErrInvalidSlot;
                // Narrower than the common check above: a MkProcessorIo module passes there but is
                // refused here in slot 0.
                if (r == 0 && mod.slot == 0 && mod.kind != MkNotDefined && mod.kind != MkProcessor)
                    return ErrProcessorSlot;
                // Further racks may hold a processor module, but only in their slot 0.
                if (r != 0 && mod.slot != 0 && mod.kind == MkProcessor)
                    return ErrProcessorSlot;
            }
        }
        return 0;
    }
    default:
        return ErrUnknownController;
    }
}

// Writes module addresses for the 200, 202 and 251 models; the others listed return 0 with their
// modules unchanged. Addresses are stored as the walk proceeds, so an error midway leaves the
// earlier modules with new addresses.
int TCtrlAccess::AssignModuleAddresses()
{
    switch (m_config->modelCode) {
    case 0: return ErrNoController;
    case 200: case 202: return map200(nullptr, true);
    case 251: return map251(nullptr, true);
    case 500: case 501: case 600: case 700: case 720: case 900: case 902: case 910: case 950: return 0;
    default: return ErrUnknownController;
    }
}

// Addressing and module map of models 200 and 202: group 0 is rack 0, groups 1 and 2
// are slots 0..6 and 7..13 of rack 1. Within a group the modules take consecutive
// addresses of 8 class by class; a panel always sits at 120.
int TCtrlAccess::map200(QByteArray *header, bool assign) const
{
    startMap(header);
    const int racks = m_config->usedRacks();
    // A single rack has only group 0. With two or more racks, slots 0 to 13 of rack 1 are walked,
    // and findAtSlot refuses a slot at or above maxSlots, so maxSlots must then be at least 14.
    const int groups = racks < 2 ? 1 : 3;
    const int rack0Slots = m_config->racks[0].slotCount;
    for (int g = 0; g < groups; ++g) {
        const int rack = g == 0 ? 0 : 1;
        const int from = g == 2 ? 7 : 0;
        const int to = g == 0 ? std::min(rack0Slots, MaxSlotWalk) : (g == 1 ? 7 : 14);
        // The groups start at 72, 136 and 200. Seven modules in the last group end at 200 + 6 * 8
        // = 248, which still fits the map's address byte.
        int running = 72 + 64 * g;
        // Class 0 is left out: it gets no address here, empty slots also report class 0, and its
        // map bytes hold the entries written by startMap.
        for (int j = 1; j < 16; ++j) {
            int count = 0;
            for (int s = from; s < to; ++s) {
                int cls = 0;
                if (const int st = slotClass(rack, s, cls))
                    return st;
                if (cls != j)
                    continue;
                const int address = j == 5 ? 120 : running;
                // A panel normally leaves the sequence alone. If the sequence itself stands at 120
                // when the panel takes it, it moves on, so the next module doesn't receive 120
                // again.
                if (address == running)
                    running += 8;
                // Rack 1 follows rack 0 in absolute numbering, so with 8 slots in rack 0, slot 2
                // of rack 1 is 10.
                const int64_t absolute = g == 0 ? s : int64_t(rack0Slots) + s;
                const int placed = placeInMap(header, assign, j, g, ++count, address,
                                              int(std::min<int64_t>(absolute, INT32_MAX)));
                if (placed != 0)
                    return placed;
            }
        }
    }
    return 0;
}

// HeaderModuleCount is offset 22, which is also the class 0, group 1 count of the map. It must be
// written after the map is cleared, and no later step may store a class 0 entry for that group.
void TCtrlAccess::startMap(QByteArray *header) const
{
    if (header) {
        setMap(*header, 0, 0, 1, 0);
        LeWriter(*header).setU8(HeaderModuleCount, uint8_t(totalModules()));
    }
}

// Class 0 stands for both an empty slot and a module of class 0; callers that start at class 1
// skip both. A kind without a row in ClassTable gives ErrModuleKind.
int TCtrlAccess::slotClass(int rack, int slot, int &cls) const
{
    cls = 0;
    const ModuleConfigStruct *mod = nullptr;
    const int st = findAtSlot(rack, slot, &mod);
    if (st == ErrSlotIsEmpty)
        return 0;
    if (st != 0)
        return st;
    cls = ModuleClass(mod->kind);
    return cls < 0 ? ErrModuleKind : 0;
}

// `count` is 1 for the first module of a class in a group, and that call alone records the
// address. Later calls only raise the count, so the map keeps the first address of the run.
int TCtrlAccess::placeInMap(QByteArray *header, bool assign, int cls, int group, int count, int address,
                            int absoluteSlot) const
{
    if (header) {
        if (count == 1)
            setMap(*header, cls, group, 0, address);
        LeWriter(*header).setU8(HeaderModuleMap + 6 * cls + 2 * group, uint8_t(count));
    }
    if (assign) {
        int r = 0, m = 0;
        const int found = FindModuleBySlotNumber(absoluteSlot, &r, &m);
        if (found != 0)
            return found;
        // The method is const, yet this changes the configuration: constness covers the pointer
        // and not the block behind it.
        m_config->racks[size_t(r)].modules[size_t(m)].address = address;
    }
    return 0;
}

// Addressing and module map of model 251: racks of 4 slots, two racks a group, absolute
// slot s being slot s mod 4 of rack s div 4.
int TCtrlAccess::map251(QByteArray *header, bool assign) const
{
    // Rounds up so that an odd last rack gets a group: 5 racks give 3 groups, 7 give 4 and are
    // refused.
    const int groups = (m_config->rackCount + 1) / 2;
    // The map has room for three groups (six racks).
    if (m_config->rackCount < 0 || groups > 3)
        return ErrRackCount;
    startMap(header);
    for (int g = 0; g < groups; ++g) {
        // Gives 72, 128 and 192. With a class 0 module in slot 0, group 0 has at most seven
        // modules to place, ending at 120, just below the start of group 1.
        int running = 64 + 64 * g + (g == 0 ? 8 : 0);
        for (int j = 1; j < 16; ++j) {
            int count = 0;
            for (int s = 8 * g; s < 8 * g + 8; ++s) {
                int cls = 0;
                if (const int st = slotClass(s / 4, s % 4, cls))
                    return st;
                if (cls != j)
                    continue;
                const int placed = placeInMap(header, assign, j, g, ++count, running, s);
                if (placed != 0)
                    return placed;
                running += 8;
            }
        }
    }
    return 0;
}

// The map is cleared before the model is looked at, so it is zeroed even for models that return 0
// without a map and for those that end in an error.
int TCtrlAccess::BuildIoMapGI(QByteArray &header) const
{
    {
        LeWriter w(header);
        for (int i = 0; i < HeaderModuleMapSize; ++i)
            w.setU8(HeaderModuleMap + i, 0);
    }
    switch (m_config->modelCode) {
    case 0:
        return ErrNoController;
    case 200: case 202:
        return map200(&header, false);
    case 251:
        return map251(&header, false);
    case 500: case 501: {
        const int total = totalModules();
        setMap(header, 0, 0, 1, 0);
        setMap(header, 1, 0, 1, 255);
        setMap(header, 2, 0, 1, 255);
        setMap(header, 9, 0, 1, 255);
        // A second module changes the class 2 count from 1 to 2 and adds entries for classes 3, 4
        // and 12.
        if (m_config->racks[0].usedModules() > 1) {
            setMap(header, 2, 0, 2, 255);
            setMap(header, 3, 0, 1, 255);
            setMap(header, 4, 0, 1, 255);
            setMap(header, 12, 0, 1, 255);
        }
        LeWriter(header).setU8(HeaderModuleCount, uint8_t(total + 1));
        // Counts the modules of all racks but reads the second module of rack 0. The two agree
        // when the configuration has one rack, as Validate demands for these models.
        if (total > 1) {
            if (!m_plcDb)
                return ErrModuleTable;
            ModuleSpecStruct spec;
            const int st = m_plcDb->ReadModuleSpec(m_config->racks[0].modules[1].code, spec);
            if (st != 0)
                return st;
            // Only the low byte of the id is kept. Offset 23 lies inside the cleared map area,
            // directly after the module count, so it too must be written after the clearing.
            LeWriter(header).setU8(HeaderSecondModuleId, uint8_t(spec.IdCode & 0xFF));
        }
        return 0;
    }
    case 600:
        setMap(header, 0, 0, 1, 0);
        setMap(header, 1, 0, 5, 255);
        setMap(header, 2, 0, 5, 255);
        LeWriter(header).setU8(HeaderModuleCount, uint8_t(totalModules()));
        return 0;
    case 700: case 720: case 900: case 902: case 910: case 950:
        return 0;
    default:
        return ErrUnknownController;
    }
}

// Serves only the models listed; the later ones get ErrUnknownController here although
// BuildIoMapGI returns 0 for them.
int TCtrlAccess::FillHeaderFlagsGI(QByteArray &header) const
{
    switch (m_config->modelCode) {
    case 0:
        return ErrNoController;
    case 200: case 202: case 251: case 500: case 501: case 600: {
        LeWriter w(header);
        w.setU16(HeaderFlagWord, 1);
        if (m_config->modelCode == 200 || m_config->modelCode == 202) {
            const ModuleConfigStruct *mod = nullptr;
            // Any failure of the lookup counts as no panel. The panel word is then not written at
            // all and keeps the value the caller's header had.
            if (findAtSlot(0, 7, &mod) == 0 && mod->kind == MkPanel)
                w.setU16(HeaderPanelWord, 1);
        }
        return 0;
    }
    default:
        return ErrUnknownController;
    }
}

// `bus` is set as soon as the model is found, so it can be filled in even when a later check
// fails; use it only on status 0.
int TCtrlAccess::checkModuleTable(std::span<const ModelBus> models, int positions, Bus &bus) const
{
    const int model = m_config->modelCode;
    if (model == 0)
        return ErrNoController;
    const auto row = std::find_if(models.begin(), models.end(), [model](const ModelBus &m) { return m.model == model; });
    if (row == models.end())
        return ErrUnknownController;
    bus = row->bus;
    if (ModuleCatalogue::MaxRacks(bus) < m_config->rackCount)
        return ErrRackCount;
    // Compares the raw stored count of rack 0 only; modules in further racks are not measured
    // against `positions`.
    if (m_config->racks[0].moduleCount > positions)
        return ErrRackSlots;
    return 0;
}

int TCtrlAccess::writeModuleTable(QByteArray &programBase, Bus bus, int countAt, int entrySize, bool withSlot) const
{
    LeWriter w(programBase);
    int entries = 0;
    for (int r = 0; r < m_config->usedRacks(); ++r) {
        const RackConfigStruct &rk = m_config->racks[size_t(r)];
        for (int m = 0; m < rk.usedModules(); ++m) {
            const ModuleConfigStruct &mod = rk.modules[size_t(m)];
            const uint8_t id = ModuleCatalogue::IdOfCode(bus, mod.code);
            // Id 0 is taken to mean that the bus has no module with this code.
            if (id == 0)
                return ErrModuleCode;
            // Entries follow the count byte directly. With countAt 259 and size 3, the first
            // occupies 260 to 262 and the second starts at 263.
            const int at = countAt + 1 + entrySize * entries;
            w.setU8(at, id);
            // Clears the bytes between id and slot. With two-byte entries there are none and the
            // loop does not run.
            for (int k = 1; k < entrySize - 1; ++k)
                w.setU8(at + k, 0);
            w.setU8(at + entrySize - 1, withSlot ? uint8_t(mod.slot + slotBase(r)) : 0);
            ++entries;
        }
    }
    // Written last, so when an unknown code stops the walk the old count stays in place beside
    // entries already overwritten.
    w.setU8(countAt, uint8_t(entries));
    return 0;
}

// The position count comes from byte 38 of the specification base and is copied to byte 258, just
// ahead of the table, once the checks have passed. Only modules on the R4N bus get their absolute
// slot; on the other buses that byte is 0.
int TCtrlAccess::BuildModuleTableGII(QByteArray &programBase, const QByteArray &specBase) const
{
    static constexpr ModelBus models[] = {{700, Bus::R4N},    {900, Bus::KYV170}, {910, Bus::KYV170},
                                          {920, Bus::KYV170}, {921, Bus::KYV170}, {950, Bus::YOKT990}};
    const uint8_t positions = LeReader(specBase).u8At(38);
    Bus bus{};
    if (const int status = checkModuleTable(models, positions, bus))
        return status;

    LeWriter(programBase).setU8(258, positions);
    return writeModuleTable(programBase, bus, 259, 3, bus == Bus::R4N);
}

// Differs from the GII table in its two-byte entries, which carry a slot on both buses, and in
// using the position count from byte 44 only for the check, without copying it.
int TCtrlAccess::BuildModuleTableGIII(QByteArray &programBase, const QByteArray &specBase) const
{
    static constexpr ModelBus models[] = {{720, Bus::R4NG3}, {902, Bus::KYV19X}};
    Bus bus{};
    if (const int status = checkModuleTable(models, LeReader(specBase).u8At(44), bus))
        return status;

    return writeModuleTable(programBase, bus, 182, 2, true);
}
