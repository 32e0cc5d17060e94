#pragma once

#include "tests/double/SioUnitDouble.h"

#include <map>
#include <memory>
#include <mutex>

namespace testdouble {

// The expansion bus of a second-generation controller (KYV170): modules by bus address,
// each a SioUnitDouble that answers the raw packets 80-83 sent to its address and
// carries its catalogue id in byte 2 of its identification. Install answer() with
// ControllerDevice::setServiceExtension; packets for an address without a module are
// answered with status 255.
class ExpansionBusDouble
{
public:
    // Adds (or replaces) the module at `address` with catalogue id `id`; a unit type
    // of 3 makes it a network interface (its interface commands, 'Z' and type 3 at 0..2).
    SioUnitDouble &addModule(int address, int id, int unitType = 0);
    SioUnitDouble *module(int address);
    std::optional<ScpReply> answer(const QByteArray &request);

private:
    std::mutex m_lock;
    std::map<int, std::unique_ptr<SioUnitDouble>> m_modules;
};

} // namespace testdouble
