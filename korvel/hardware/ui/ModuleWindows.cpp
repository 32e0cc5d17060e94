/*
 * Holds the table of window openers under bus and id together; registering a pair again replaces
 * its opener, and a pointer from Find holds until Clear.
 */
#include "korvel/hardware/ui/ModuleWindows.h"

#include <map>
#include <utility>

namespace ModuleWindows {
namespace {

std::map<std::pair<Bus, int>, Opener> &registry()
{
    static std::map<std::pair<Bus, int>, Opener> openers;
    return openers;
}

} // namespace

void Register(Bus bus, int id, Opener opener)
{
    registry()[{bus, id}] = std::move(opener);
}

const Opener *Find(Bus bus, int id)
{
    const auto it = registry().find({bus, id});
    return it == registry().end() ? nullptr : &it->second;
}

void Clear()
{
    registry().clear();
}

} // namespace ModuleWindows
