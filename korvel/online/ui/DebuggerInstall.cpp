#include "korvel/online/ui/DebuggerInstall.h"

#include "korvel/project/AppContext.h"
#include "korvel/app/ui/MainWindowExtensions.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/online/ui/TFmDebugger.h"
#include "support/ui/THtmlHelp.h"

#include <QAction>

void InstallDebugger()
{
    MainWindowExtensions::Register([](TFmKorvelMain &window) {
        TFmKorvelMain *main = &window;
        // The action's table row marks it as not built; with the window installed it is.
        MainWindowExtensions::MakeAvailable(window, "AcDebug");
        window.DebuggerFactory = [main]() -> QWidget * {
            return new TFmDebugger(main, GetAppContext(), [main](int context) {
                return main->Help() ? main->Help()->ShowContext(0, context) : 0;
            }, &main->Session());
        };
    });
}
