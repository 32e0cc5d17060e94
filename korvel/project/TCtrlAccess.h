#pragma once

#include "korvel/project/CtrlConfigStruct.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <span>

namespace ModuleCatalogue {
enum class Bus;
}

struct MmiConfigStruct;
class TPlcDb;

// Queries over the project's hardware configuration: racks, slots, modules and
// channels, the numbering and names of the I/O operands, the validation of a
// configuration for its controller model, the module that serves a hardware block of
// the ladder, and the module tables the code generators put into a program.
//
// The object works on the blocks it is given and never owns them; only
// AssignModuleAddresses writes to the configuration block, and only the module
// addresses. Counts stored in the block are clamped to the room of its records
// (8 racks, 16 modules a rack, 37 channels a module) before any walk.
class TCtrlAccess
{
public:
    // Status codes.
    static constexpr int ErrSlotEmpty = 30701;          // "Slot vazio"
    static constexpr int ErrProcessorSlot = 30702;      // "Módulo processador em slot inválido"
    static constexpr int ErrUnknownController = 30709;  // "Controlador especificado não reconhecido"
    static constexpr int ErrNoController = 30710;       // "Controlador não definido"
    static constexpr int ErrNoModules = 30711;          // "Controlador sem módulos de hardware"
    static constexpr int ErrSlot0Processor = 30712;     // "Slot 0 deve possuir modulo processador"
    static constexpr int ErrInvalidSlot = 30730;        // "Módulo alocado em slot inválido"
    static constexpr int ErrSlotIsEmpty = 30731;        // "Slot especificado esta vazio"
    static constexpr int ErrModuleKind = 30733;         // "Tipo de módulo inválido"
    static constexpr int ErrTooManyModules = 30747;     // "Número máximo de módulos excedido"
    static constexpr int ErrRackCount = 30748;          // "Número de racks inválido para o controlador selecionado"
    static constexpr int ErrRackSlots = 30755;          // "Número de slots para o rack inválido"
    static constexpr int ErrModuleCode = 30756;         // "Código do módulo do PLC inválido"
    static constexpr int ErrNotHardwareBlock = 30821;   // "Bloco não é associado a módulos de hardware"
    static constexpr int ErrNoBlockHardware = 30822;    // "Sem hardware para suportar o bloco especificado"
    static constexpr int ErrModuleTable = 30520;        // module table of the database not readable

    // Element codes of the hardware blocks.
    static constexpr int BlockSVC = 55;
    static constexpr int BlockSMC = 56;
    static constexpr int BlockFCT = 57;
    static constexpr int BlockFQG = 59;

    // Offsets in the first-generation program header (492 bytes).
    static constexpr int HeaderModuleMap = 20;     // 16 classes x 3 groups x {count, first address}
    static constexpr int HeaderModuleMapSize = 96;
    static constexpr int HeaderModuleCount = 22;
    static constexpr int HeaderSecondModuleId = 23;
    static constexpr int HeaderFlagWord = 212;
    static constexpr int HeaderPanelWord = 242;

    // `plcDb` is the controller database of the module queries (usually the project
    // environment's); without one the module table of models 500 and 501 cannot be built.
    TCtrlAccess(CtrlConfigStruct *config, const MmiConfigStruct *terminal, TPlcDb *plcDb);

    int TextCount() const;
    // The controller model code of the configuration (0 without one).
    int ControllerModel() const;
    int HmiScreenCount() const;

    int GetModuleAtSlot(int rack, int slot, ModuleConfigStruct *module) const;
    int FindModuleBySlotNumber(int absoluteSlot, int *rack, int *module) const;

    int LocateBlockChannel(int code, int number, int *channel, int *ordinal, int *module, int *rack) const;
    int CheckBlockHardware(int code, int number) const;
    int BlockModuleAddress(int code, int number, int *address) const;
    int BlockModuleSlot(int code, int number, int *slot) const;
    int BlockModuleIndex(int code, int number, int *ordinal) const;
    int BlockChannelIndex(int code, int number, int *index) const;

    // The operand name of a channel ("I0003", "E0001", "COM2"); empty for an
    // unavailable channel, a kind without operand or a position outside the block.
    QString ChannelOperandName(int rack, int module, int channel) const;
    // In: *index the index to test. Out: *highest the highest index of the kind (-1 for
    // none), *index the number of available channels. True when the tested index is an
    // available channel of the kind.
    bool CountChannels(int kind, int *highest, int *index) const;
    int LastChannelIndex(int kind) const;
    // Operand type 8 I, 16 O, 32 E, 64 S; false for any other type.
    bool IsIoOperandPresent(int operandType, int index) const;

    int Validate() const;
    int AssignModuleAddresses();
    int BuildIoMapGI(QByteArray &header) const;
    int FillHeaderFlagsGI(QByteArray &header) const;
    int BuildModuleTableGII(QByteArray &programBase, const QByteArray &specBase) const;
    int BuildModuleTableGIII(QByteArray &programBase, const QByteArray &specBase) const;

    // First-generation module class of a module kind (0..15), -1 for none.
    static int ModuleClass(int moduleKind);

private:
    struct Located {
        int rack = 0, module = 0, ordinal = 0, channel = 0;
    };
    int locate(int code, int number, Located *where) const;
    const ModuleConfigStruct &moduleAt(const Located &at) const;
    // GetModuleAtSlot without the copy: `*module` points into the block on 0.
    int findAtSlot(int rack, int slot, const ModuleConfigStruct **module) const;
    // Sum of the slot counts of the racks before `rack` (wide: stored counts are unchecked).
    int64_t slotBase(int rack) const;
    // A model of a generation with a module table and the bus its modules sit on.
    struct ModelBus {
        int model;
        ModuleCatalogue::Bus bus;
    };
    // Finds the configured model among a generation's models (its bus in `bus`) and
    // checks the racks against the bus's limit and the first rack against the positions
    // the base holds.
    int checkModuleTable(std::span<const ModelBus> models, int positions, ModuleCatalogue::Bus &bus) const;
    // Writes the module table: its entry count at countAt, then an entry of entrySize
    // bytes a used module: the module's id on the bus, zeros, and last its absolute slot
    // (0 when not withSlot).
    int writeModuleTable(QByteArray &programBase, ModuleCatalogue::Bus bus, int countAt, int entrySize,
                         bool withSlot) const;
    // Module map (header given) and/or address assignment (assign) of the first
    // generation's addressed models; only `assign` writes to the block.
    int map200(QByteArray *header, bool assign) const;
    // What both maps share: the header's first entry and module count; the class of the
    // module at a slot (0 for an empty slot); and the count-th module of class `cls`
    // of group `group` placed at `address`, in the header's map and/or in the module at
    // the absolute slot.
    void startMap(QByteArray *header) const;
    int slotClass(int rack, int slot, int &cls) const;
    int placeInMap(QByteArray *header, bool assign, int cls, int group, int count, int address, int absoluteSlot) const;
    int map251(QByteArray *header, bool assign) const;
    int totalModules() const;

    CtrlConfigStruct *m_config;
    const MmiConfigStruct *m_terminal;
    TPlcDb *m_plcDb;
};
