#include "ombrel/ui/OmbrelStart.h"

#include "ombrel/TGlobEnv.h"
#include "ombrel/ui/TFmOmbrelMain.h"
#include "platform/MessageChannel.h"
#include "support/Texts.h"
#include "support/ui/ProgramSplash.h"

#include <QApplication>

namespace OmbrelStart {

bool IsAlreadyRunning()
{
    return platform::MessageChannel::isActive(TFmOmbrelMain::ChannelName());
}

int Run(const QStringList &arguments, int splashMs)
{
    if (IsAlreadyRunning())
        return 0;
    ombrel::TGlobEnv *env = ombrel::GetGlobEnv();
    ombrel::SelectLanguage(*env);
    ProgramSplash::CloseAfterDelay(
        ProgramSplash::Show(LoadText(50017), LoadText(50005), QString::asprintf("%d.%d.%02d", 1, 9, 10)), splashMs);
    {
        TFmOmbrelMain window(env, arguments);
        if (!window.Terminating()) {
            window.show();
            QApplication::exec();
        }
    }
    return 0;
}

} // namespace OmbrelStart
