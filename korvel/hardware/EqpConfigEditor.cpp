/*
 * Edits a private copy of the controller block and writes it to the project only in Apply.
 * Choosing a controller clears the copy, fills its header, adds the base rack and places the fixed
 * modules through the same AddRack and PlaceModule that serve single edits. A rack keeps its
 * modules packed from record 0 in slot order, with moduleCount as the index of the next free
 * record; placing and deleting both end in SortRack to keep it so. The database is held by
 * reference and must outlive the editor.
 */
#include "korvel/hardware/EqpConfigEditor.h"

#include "comm/DeviceModelCatalogue.h"
#include "korvel/project/AppConfigStruct.h"
#include "korvel/project/MmiConfigStruct.h"
#include "korvel/project/TPlcDb.h"

#include <algorithm>

EqpConfigEditor::EqpConfigEditor(const CtrlConfigStruct &original, const TPlcDb &db)
    : m_config(original)
    , m_db(db)
{
}

void EqpConfigEditor::ClearBlock(CtrlConfigStruct &config)
{
    config = CtrlConfigStruct();
    config.analogScan = -1;
}

int EqpConfigEditor::ModuleAtSlot(const RackConfigStruct &rack, int slot)
{
    for (int i = 0; i < RackConfigStruct::MaxModules; ++i) {
        const ModuleConfigStruct &m = rack.modules[size_t(i)];
        // A code of 0 marks an empty record, whose slot number must not count as a match.
        if (m.code != 0 && m.slot == slot)
            return i;
    }
    return -1;
}

void EqpConfigEditor::SortRack(RackConfigStruct &rack)
{
    RackConfigStruct sorted;
    sorted.code = rack.code;
    sorted.status = rack.status;
    sorted.slotCount = rack.slotCount;
    sorted.moduleCount = rack.moduleCount;
    sorted.reserved = rack.reserved;
    int moved = 0;
    // Picking the modules slot by slot both orders them and closes the gaps between records.
    for (int slot = 0; slot < RackConfigStruct::MaxModules && moved < RackConfigStruct::MaxModules; ++slot) {
        const int at = ModuleAtSlot(rack, slot);
        if (at >= 0)
            sorted.modules[size_t(moved++)] = rack.modules[size_t(at)];
    }
    // Only a complete result replaces the rack. Of three modules in slots 2, 0 and 16 the loop
    // finds two, so 2 != 3 and nothing is lost.
    if (moved == rack.moduleCount)
        rack = sorted;
}

int32_t EqpConfigEditor::FixedModuleCode(int slot) const
{
    // The lookup goes by the model number in the copy, so SetController must store that number
    // before it adds the base rack. An unknown model answers 0, the same as a free slot.
    const TControllerSpec *spec = m_db.FindControllerByModel(m_config.modelNumber);
    if (!spec || slot < 0 || slot >= TControllerSpec::SlotCount)
        return 0;
    return spec->SlotModules[size_t(slot)];
}

int EqpConfigEditor::SetController(const TControllerSpec &spec)
{
    // Kept before the clearing, because the texts, FIFOs and timer resolution are carried over
    // from it below.
    const CtrlConfigStruct old = m_config;
    ClearBlock(m_config);
    m_clearTerminal = true;
    m_config.modelCode = spec.Code;
    m_config.modelNumber = spec.Model;
    // The base rack counts towards the limit that AddRack checks, hence one more than the
    // expansion racks.
    m_config.maxRacks = spec.ExpansionRacks + 1;
    m_config.maxSlots = spec.MaxSlots;
    m_config.prodStatus = spec.ProductionStatus;
    m_config.g3Compatible = spec.G3Compatible;
    const ControllerModels::IdentRow *row = ControllerModels::FindIdentRow(spec.Code);
    m_config.analogScan = row && row->analogScan != 0 ? 0 : -1;
    if (old.modelCode != 0) {
        // Controllers of a device group keep the texts and FIFOs of the old one.
        if (ModelGroupOfCode(ModelCodeOfNumber(old.modelNumber)) != 0) {
            m_config.textCount = old.textCount;
            m_config.fifoConfig = old.fifoConfig;
        }
        m_config.timerResolution = old.timerResolution;
    }
    AddRack(spec.RackCodes[0]);
    for (int slot = 0; slot < TControllerSpec::SlotCount; ++slot) {
        // Fixed modules are taken from slot 0 without gaps: the first free or missing slot ends
        // the placing, even if a later entry holds a code.
        const int32_t code = spec.SlotModules[size_t(slot)];
        if (code == 0 || code == -1)
            break;
        ModuleSpecStruct module;
        int status = m_db.ReadModuleSpec(code, module);
        if (status == 0)
            status = PlaceModule(0, module, slot);
        if (status != 0)
            return status;
    }
    return 0;
}

void EqpConfigEditor::DeleteController()
{
    ClearBlock(m_config);
    m_clearTerminal = true;
}

int EqpConfigEditor::AddRack(int32_t code)
{
    const TCtrlRackSpec *spec = m_db.FindRack(code);
    // The controller's own limit is tested before the block's, so ErrRackCount appears only when
    // the controller would allow more racks than the block can hold.
    if (!spec || m_config.rackCount >= m_config.maxRacks || m_config.rackCount < 0)
        return -1;
    if (m_config.rackCount >= CtrlConfigStruct::MaxRacks)
        return ErrRackCount;
    const int index = m_config.rackCount++;
    RackConfigStruct &rack = m_config.racks[size_t(index)];
    rack = RackConfigStruct();
    rack.code = spec->Code;
    rack.status = spec->ProductionStatus;
    rack.slotCount = spec->MaxModules;
    rack.moduleCount = 0;
    if (m_config.rackCount == 1) {
        // The base rack has as many slots as the controller has slot entries.
        int fixed = 0;
        // Free slots (0) count and the first -1 ends the rack: entries of 7, 0, 0, -1 give three
        // slots, if the rack's MaxModules allows as many.
        while (fixed < TControllerSpec::SlotCount && fixed < spec->MaxModules && FixedModuleCode(fixed) != -1)
            ++fixed;
        rack.slotCount = fixed;
    }
    return 0;
}

bool EqpConfigEditor::DeleteLastRack()
{
    const int last = m_config.usedRacks() - 1;
    // With one rack or none left there is nothing to remove, which keeps the base rack.
    if (last <= 0)
        return false;
    m_config.racks[size_t(last)] = RackConfigStruct();
    m_config.rackCount = last;
    return true;
}

int EqpConfigEditor::PlaceModule(int rackIndex, const ModuleSpecStruct &spec, int slot)
{
    if (rackIndex < 0 || rackIndex >= m_config.usedRacks())
        return -1;
    RackConfigStruct &rack = m_config.racks[size_t(rackIndex)];
    // Restored on every failure below, so that a replacement that fails also brings back the
    // module it had already cleared.
    const RackConfigStruct before = rack;
    // A replacement takes the record of the module it replaces, a new module the record
    // at the module count; a full rack takes no more.
    int record = ModuleAtSlot(rack, slot);
    if (record >= 0) {
        rack.modules[size_t(record)] = ModuleConfigStruct();
        --rack.moduleCount;
    } else {
        record = rack.moduleCount;
    }
    // The code test keeps an occupied record from being overwritten should moduleCount not match
    // the records in use.
    if (record < 0 || record >= RackConfigStruct::MaxModules || rack.modules[size_t(record)].code != 0) {
        rack = before;
        return ErrTooManyModules;
    }
    ModuleConfigStruct m;
    int32_t kind = 0;
    TPlcDb::ModuleKindCode(spec.Kind, kind);
    m.kind = kind;
    m.code = spec.Code;
    m.status = spec.Status;
    m.slot = slot;
    // The clamp bounds the loop below, which indexes the channel arrays with this count.
    m.channelCount = std::clamp(spec.ChannelCount, 0, MaxChannels);
    m.setModuleName(spec.Name);
    m.address = 0;
    for (int i = 0; i < m.channelCount; ++i) {
        ChannelSpecStruct channel;
        int status = m_db.ReadChannelSpec(spec.ChannelKinds[size_t(i)], channel);
        int32_t channelKind = 0;
        // The kind is looked up by the channel's name, so it needs the specification to have been
        // read first; either failure undoes the whole placement.
        if (status == 0)
            status = TPlcDb::ChannelKindCode(channel.Name, channelKind);
        if (status != 0) {
            rack = before;
            return status;
        }
        ChannelConfigStruct &c = m.channels[size_t(i)];
        c.kind = channelKind;
        c.setText(channel.ShortText);
        // Bit i belongs to channel i: a mask of 5 marks channels 0 and 2.
        c.unavailable = (spec.UnavailableMask >> i) & 1;
    }
    rack.modules[size_t(record)] = m;
    ++rack.moduleCount;
    // Must follow the count's increment: SortRack compares the modules it found with moduleCount
    // and would otherwise leave the rack unsorted.
    SortRack(rack);
    return 0;
}

bool EqpConfigEditor::DeleteModule(int rackIndex, int slot)
{
    if (rackIndex < 0 || rackIndex >= m_config.usedRacks())
        return false;
    RackConfigStruct &rack = m_config.racks[size_t(rackIndex)];
    const int record = ModuleAtSlot(rack, slot);
    if (record < 0)
        return false;
    // This leaves a hole among the records; SortRack closes it, so that PlaceModule finds the
    // record at moduleCount empty again.
    rack.modules[size_t(record)] = ModuleConfigStruct();
    --rack.moduleCount;
    SortRack(rack);
    return true;
}

void EqpConfigEditor::Apply(AppConfigStruct &descriptor, MmiConfigStruct &terminal) const
{
    descriptor.ctrl = m_config;
    // Without a controller change the terminal's model is left alone, since it still belongs to
    // the configured controller.
    if (m_clearTerminal) {
        terminal.modelId = 0;
        terminal.modelType = 0;
        std::fill_n(terminal.modelName.begin(), 4, '\0');
    }
}
