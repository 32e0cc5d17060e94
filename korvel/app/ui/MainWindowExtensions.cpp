/*
 * Keeps one process-wide list of installers: Register appends, Apply runs them in registration
 * order on the given shell, Clear empties it.
 */
#include "korvel/app/ui/MainWindowExtensions.h"

#include "korvel/app/ui/ShellContext.h"

#include <vector>

namespace MainWindowExtensions {
namespace {

std::vector<Installer> &installers()
{
    static std::vector<Installer> list;
    return list;
}

} // namespace

void Register(Installer installer)
{
    // Calling an empty std::function in Apply would throw.
    if (installer)
        installers().push_back(std::move(installer));
}

void Apply(ShellContext &shell)
{
    for (const Installer &installer : installers())
        installer(shell);
}

void Clear()
{
    installers().clear();
}

} // namespace MainWindowExtensions
