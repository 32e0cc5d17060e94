#pragma once

class QWidget;
class TGIIPlcAccess;
class TMplComPort;
struct CtrlConfigStruct;

// Opening the online window of a module the hardware-modules menu lists: by controller
// generation and catalogue id, through the module-window registry. Each returns 0 or a
// status for the caller to show: 19354 for a module that is not there or not known,
// 19359 for a module without a user base, 19360 for a configuration base while the
// controller runs, or the failure of the identification read.
namespace ModuleMenu {

// The link the windows work over (the session's port and access, not owned) and the
// project's hardware block.
struct Link {
    QWidget *owner = nullptr;
    TMplComPort *port = nullptr;
    TGIIPlcAccess *gii = nullptr;
    int station = 0;
    CtrlConfigStruct *hardware = nullptr;
};

constexpr int ErrNoModule = 19354;
constexpr int ErrNoBase = 19359;
constexpr int ErrRunning = 19360;

int OpenModuleWindowGI(const Link &link, int id, int slot);
int OpenModuleWindowGII(const Link &link, int id, int slot);
int OpenModuleWindowDuo(const Link &link, int id, int slot);
int OpenModuleWindowGIII(const Link &link, int id, int slot, bool running);
// The item's tag dispatched by generation 1..4; any other generation opens nothing.
int Open(const Link &link, int generation, int tag);

} // namespace ModuleMenu
