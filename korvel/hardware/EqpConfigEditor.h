#pragma once

#include "korvel/project/CtrlConfigStruct.h"

#include <QString>

#include <cstdint>

class TPlcDb;
struct AppConfigStruct;
struct MmiConfigStruct;
struct ModuleSpecStruct;
struct TControllerSpec;

// The editing steps of the hardware configuration window on a private copy of the
// project's controller-configuration block: choosing the controller, adding racks,
// placing, sorting and finding modules. Questions to the user stay with the window;
// every step here either completes or leaves the copy as it was and returns its code.
// Nothing reaches the project before Apply.
class EqpConfigEditor
{
public:
    static constexpr int ErrTooManyModules = 30747;
    static constexpr int ErrRackCount = 30748;
    static constexpr int MaxChannels = 32; // channel records a module specification fills

    EqpConfigEditor(const CtrlConfigStruct &original, const TPlcDb &db);

    CtrlConfigStruct &Config() { return m_config; }
    const CtrlConfigStruct &Config() const { return m_config; }
    const TPlcDb &Db() const { return m_db; }

    // Every byte 0, analog-scan index -1.
    static void ClearBlock(CtrlConfigStruct &config);
    // The first of the rack's 16 module records that has a code and the slot; -1 when none.
    static int ModuleAtSlot(const RackConfigStruct &rack, int slot);
    // Moves the rack's modules into ascending slot order; a rack whose modules cannot all
    // be placed (a slot of 16 or above) is left exactly as it was.
    static void SortRack(RackConfigStruct &rack);

    // Replaces the controller with `spec`'s (the block cleared, the setup words carried
    // over as the rules say, the main rack added and the fixed modules placed). The old
    // block's terminal model is cleared in the project on Apply. 0, or the code of the
    // first fixed module that could not be placed (the controller stays chosen).
    int SetController(const TControllerSpec &spec);
    // Removes the controller; the terminal model is cleared on Apply.
    void DeleteController();

    // Adds a rack of `code` after the last one: 0; ErrRackCount when the block holds its
    // 8 racks; -1 when the code is not in the database or the controller's rack limit is
    // reached (the block untouched).
    int AddRack(int32_t code);
    // Removes the last rack (never rack 0): true when removed.
    bool DeleteLastRack();
    // Places a module of `spec` in `slot` of `rack`, replacing the slot's module. 0, or
    // ErrTooManyModules for a 17th module, or the channel specification's code (the rack
    // unchanged).
    int PlaceModule(int rack, const ModuleSpecStruct &spec, int slot);
    // Removes the module in `slot`: true when there was one.
    bool DeleteModule(int rack, int slot);

    // Fixed module code of slot `slot` of the controller's base rack (0 none, -1 no slot).
    int32_t FixedModuleCode(int slot) const;

    // True once the controller was changed or deleted.
    bool TerminalModelCleared() const { return m_clearTerminal; }
    // Writes the copy into the descriptor and, after a controller change, clears the
    // terminal model words (the model and the two words after it).
    void Apply(AppConfigStruct &descriptor, MmiConfigStruct &terminal) const;

private:
    CtrlConfigStruct m_config;
    const TPlcDb &m_db;
    bool m_clearTerminal = false;
};
