/*
 * Fills the module-window registry with one opening function for each pair of bus and module type.
 * Each function translates the common Request into the arguments its own window takes, so callers
 * need to know only the bus and the type. Nothing is opened here; the functions run when a window
 * is requested.
 */
#include "korvel/hardware/ui/ExpansionWindows.h"

#include "korvel/hardware/ui/ModuleWindows.h"
#include "korvel/hardware/ui/TFmGIWAcs.h"
#include "korvel/hardware/ui/TFmQAH870Acs.h"
#include "korvel/hardware/ui/TfmQav560.h"
#include "korvel/hardware/ui/TfmWiq170.h"
#include "korvel/hardware/ui/TfmWiq19X.h"
#include "korvel/hardware/ui/TfmYub550.h"

void InstallExpansionModuleWindows()
{
    using ModuleWindows::Bus;
    using ModuleWindows::Request;
    // Both unit types share one window, which is not told which of them it serves.
    for (int type : {1, 2})
        ModuleWindows::Register(Bus::SerialUnit, type, [](const Request &r) {
            return TFmGIWAcs::Open(r.owner, 1, r.station, r.port);
        });
    // Online from the menu (flags 7) or offline from the hardware configuration (flags
    // 0, no port); the project's block where a project is open.
    const auto networkInterface = [](const Request &r) {
        // Without a port the flags of the request are dropped, so an offline window can't be
        // opened with online flags.
        const int flags = r.port ? r.flags : 0;
        return TFmQAH870Acs::Open(r.owner, flags, 1, r.station, r.port, r.hardware, r.hardware != nullptr);
    };
    ModuleWindows::Register(Bus::SerialUnit, 3, networkInterface);
    ModuleWindows::Register(Bus::KYV170, 67, networkInterface);
    ModuleWindows::Register(Bus::KYV170, 19, [](const Request &r) {
        return TfmWiq170::Create(r.owner, r.slot, r.station, r.port, r.gii);
    });
    ModuleWindows::Register(Bus::KYV19X, 19, [](const Request &r) {
        return TfmWiq19X::Create(r.owner, r.slot, r.station, r.port, r.gii);
    });
    // These two windows serve modules on either bus and are not told which. Type 19 above has a
    // separate window for each bus.
    for (Bus bus : {Bus::KYV170, Bus::KYV19X}) {
        ModuleWindows::Register(bus, TfmYub550::Id, [](const Request &r) {
            return TfmYub550::Create(r.owner, r.slot, TfmYub550::Id, r.station, r.port, r.gii);
        });
        ModuleWindows::Register(bus, TfmQav560::Id, [](const Request &r) {
            return TfmQav560::Create(r.owner, r.slot, TfmQav560::Id, r.station, r.port, r.gii);
        });
    }
}
