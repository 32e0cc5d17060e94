#include "korvel/online/ui/DebuggerInstall.h"

#include "korvel/app/AppContext.h"
#include "korvel/app/ui/MainWindowExtensions.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/online/ui/TFmDebugger.h"
#include "support/ui/THtmlHelp.h"

void InstallDebugger()
{
    MainWindowExtensions::Register([](TFmKorvelMain &window) {
        TFmKorvelMain *main = &window;
        window.DebuggerFactory = [main]() -> QWidget * {
            return new TFmDebugger(main, GetAppContext(), [main](int context) {
                return main->Help() ? main->Help()->ShowContext(0, context) : 0;
            });
        };
    });
}
