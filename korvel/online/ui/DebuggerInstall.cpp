#include "korvel/online/ui/DebuggerInstall.h"

#include "korvel/app/ui/MainWindowExtensions.h"
#include "korvel/app/ui/ShellContext.h"
#include "korvel/online/ui/TFmDebugger.h"
#include "support/ui/THtmlHelp.h"

void InstallDebugger()
{
    MainWindowExtensions::Register([](ShellContext &shell) {
        // The action's table row marks it as not built; with the window installed it is.
        shell.MakeAvailable("AcDebug");
        ShellContext *s = &shell;
        shell.Hooks().DebuggerFactory = [s]() -> QWidget * {
            return new TFmDebugger(s->Window(), s->App(), [s](int context) {
                return s->Help() ? s->Help()->ShowContext(0, context) : 0;
            }, &s->Session());
        };
    });
}
