/*
 * Turns a chosen entry of the modules menu into a call of the opener registered for that module.
 * Open splits the tag into id and slot and goes to the function of the controller's generation.
 * That function decides whether the module may open, by asking the unit, by a fixed list of ids or
 * by the device's catalogue, and openRegistered then fills a Request from the link. Refusals come
 * back as status codes for the caller to show.
 */
#include "korvel/hardware/ui/ModuleMenu.h"

#include "korvel/hardware/HardwareModulesMenu.h"
#include "korvel/hardware/ModuleCatalogues.h"
#include "korvel/hardware/ModuleLine.h"
#include "korvel/hardware/TPlcDevice.h"
#include "korvel/hardware/TSIOAccess.h"
#include "korvel/hardware/ui/ModuleWindows.h"

#include <memory>

namespace ModuleMenu {
namespace {

using ModuleWindows::Bus;

// Opens the registered window of an id; a listed module whose window is not built yet
// opens nothing.
int openRegistered(const Link &link, Bus bus, int id, int slot, int station, int flags = 0, int mode = 0)
{
    const ModuleWindows::Opener *open = ModuleWindows::Find(bus, id);
    if (!open)
        return 0;
    ModuleWindows::Request r;
    r.owner = link.owner;
    r.slot = slot;
    r.id = id;
    r.station = station;
    r.port = link.port;
    r.gii = link.gii;
    r.hardware = link.hardware;
    r.flags = flags;
    r.mode = mode;
    return (*open)(r);
}

} // namespace

int OpenModuleWindowGI(const Link &link, int, int slot)
{
    // The unit itself is asked for its type, which then serves as the id for the lookup; the
    // menu's id is not used. The inner block ends the access object before a window starts to work
    // over the same port.
    int type = 0;
    {
        TSIOAccess unit(link.port, link.station, 1);
        if (const int r = unit.Identify(type))
            return r;
    }
    switch (type) {
    case TSIOAccess::UnitGIW590:
    case TSIOAccess::UnitGIW360: return openRegistered(link, Bus::SerialUnit, type, slot, link.station, 1);
    case TSIOAccess::UnitQAH870: return openRegistered(link, Bus::SerialUnit, type, slot, link.station, 7, 1);
    default: return ErrNoModule;
    }
}

int OpenModuleWindowGII(const Link &link, int id, int slot)
{
    switch (id) {
    case 19:
    case 35:
    case 51: return openRegistered(link, Bus::KYV170, id, slot, link.station);
    case 67: return openRegistered(link, Bus::KYV170, id, slot, link.station, 7, 1);
    default: return ErrNoModule;
    }
}

int OpenModuleWindowDuo(const Link &link, int id, int slot)
{
    // A dual-port compact controller (model 900 or 910) lists the modules of its KYV170
    // expansion bus, whose ids the R4N catalogue does not hold: they open as on the
    // second generation.
    if (id == 19 || id == 35 || id == 51 || id == 67)
        return OpenModuleWindowGII(link, id, slot);
    if (!R4NIsKnownModule(id))
        return ErrNoModule;
    // Checked after the catalogue lookup, so an unknown id reports ErrNoModule and a known one
    // with neither base reports ErrNoBase.
    if (!R4NHasConfigBase(id) && !R4NHasStatusBase(id))
        return ErrNoBase;
    if (id == 208 || id == 212)
        return openRegistered(link, Bus::R4N, id, slot, link.station);
    return ErrNoModule;
}

int OpenModuleWindowGIII(const Link &link, int id, int slot, bool running)
{
    QByteArray description;
    if (const int r = ModuleLine::ReadGIIIDescription(link.port, link.station, description))
        return r;
    // The record is first read as a generic device to learn its type, then parsed again as the
    // class whose catalogue answers the questions below.
    const TGenericDevice read = TGenericDevice::CreateFromRecord(description);
    std::unique_ptr<TPlcDevice> device;
    if (read.GetDeviceType() == TGenericDevice::DeviceKYV19X)
        device = std::make_unique<TPlcDeviceKYV19X>(description);
    else if (read.GetDeviceType() == TGenericDevice::DeviceR4NG3)
        device = std::make_unique<TPlcDeviceR4N>(description);
    else
        return ErrNoModule;
    if (!device->IsKnownModule(id))
        return ErrNoModule;
    if (!device->HasConfigBase(id) && !device->HasStatusBase(id))
        return ErrNoBase;
    // A module with only a status base passes here and can be opened while the controller runs.
    if (running && device->HasConfigBase(id))
        return ErrRunning;
    if (read.GetDeviceType() == TGenericDevice::DeviceKYV19X)
        return id == 19 || id == 35 || id == 51 ? openRegistered(link, Bus::KYV19X, id, slot, link.station) : 0;
    switch (id) {
    case 96:
    case 148:
    case 208:
    case 210:
    case 212:
    case 214: return openRegistered(link, Bus::R4NG3, id, slot, link.station);
    // For id 150, station 255 is replaced by one derived from the slot: slot 3 gives station 4.
    case 150: return openRegistered(link, Bus::R4NG3, id, slot, link.station == 255 ? slot + 1 : link.station);
    default: return ErrNoModule;
    }
}

int Open(const Link &link, int generation, int tag)
{
    const int id = HardwareModulesMenu::IdOfTag(tag), slot = HardwareModulesMenu::SlotOfTag(tag);
    switch (generation) {
    case 1: return OpenModuleWindowGI(link, id, slot);
    case 2: return OpenModuleWindowGII(link, id, slot);
    case 3: return OpenModuleWindowDuo(link, id, slot);
    case 4: return OpenModuleWindowGIII(link, id, slot, HardwareModulesMenu::RunningOfTag(tag));
    default: return 0;
    }
}

} // namespace ModuleMenu
