/*
 * Passes raw packets 80 to 83 to the unit double at the address in their third byte. Packets of
 * another form give nullopt, so that the caller can offer them elsewhere.
 */
#include "tests/double/ExpansionBusDouble.h"

namespace testdouble {

SioUnitDouble &ExpansionBusDouble::addModule(int address, int id, int unitType)
{
    std::lock_guard g(m_lock);
    auto unit = std::make_unique<SioUnitDouble>(unitType);
    if (unitType == 0)
        unit->setModuleId(id);
    // Stays valid after the move, since the map owns the unit by pointer, until another module
    // takes this address.
    SioUnitDouble &ref = *unit;
    m_modules[address] = std::move(unit);
    return ref;
}

SioUnitDouble *ExpansionBusDouble::module(int address)
{
    std::lock_guard g(m_lock);
    const auto it = m_modules.find(address);
    return it == m_modules.end() ? nullptr : it->second.get();
}

std::optional<ScpReply> ExpansionBusDouble::answer(const QByteArray &d)
{
    // {count of what follows, sub-command 80..83, module, ...}
    if (d.size() < 5 || uint8_t(d.at(0)) != d.size() - 1 || uint8_t(d.at(1)) < 80 || uint8_t(d.at(1)) > 83)
        return std::nullopt;
    SioUnitDouble *unit = module(uint8_t(d.at(2)));
    if (!unit)
        return ScpReply {255, {}};
    return unit->answer(d);
}

} // namespace testdouble
