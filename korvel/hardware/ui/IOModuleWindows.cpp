#include "korvel/hardware/ui/IOModuleWindows.h"

#include "korvel/hardware/ui/ModuleWindows.h"
#include "korvel/hardware/ui/TfmKiq161.h"
#include "korvel/hardware/ui/TfmNyf340.h"
#include "korvel/hardware/ui/TfmZaw84X.h"

void InstallIOModuleWindows()
{
    using ModuleWindows::Bus;
    using ModuleWindows::Request;
    for (int id : {148, 150})
        ModuleWindows::Register(Bus::R4NG3, id, [](const Request &r) {
            return TfmZaw84X::Create(r.owner, r.slot, r.station, r.port);
        });
    const auto nyf340 = [](const Request &r) { return TfmNyf340::Create(r.owner, r.slot, r.station, r.port); };
    ModuleWindows::Register(Bus::R4N, 208, nyf340);
    ModuleWindows::Register(Bus::R4NG3, 208, nyf340);
    ModuleWindows::Register(Bus::R4NG3, 210, nyf340);
    ModuleWindows::Register(Bus::R4NG3, 96, [](const Request &r) {
        return TfmKiq161::Create(r.owner, r.slot, r.station, r.port);
    });
}
