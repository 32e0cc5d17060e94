#include "ombrel/ui/OmbrelStart.h"

#include "ombrel/TGlobEnv.h"
#include "ombrel/ui/TFmOmbrelMain.h"
#include "platform/MessageChannel.h"
#include "support/Texts.h"
#include "support/ui/ProgramSplash.h"

#include <QApplication>
#include <QFileInfo>

namespace OmbrelStart {

bool IsAlreadyRunning()
{
    return platform::MessageChannel::isActive(TFmOmbrelMain::ChannelName());
}

bool HandOver(const QStringList &arguments)
{
    const QString name = TFmOmbrelMain::ChannelName();
    for (const QString &arg : arguments) {
        const QFileInfo file(arg);
        if (file.isFile() && file.suffix().compare(QLatin1String("OPJ"), Qt::CaseInsensitive) == 0)
            return platform::MessageChannel::send(name, platform::MessageChannel::kOpenFile, 0, 0,
                                                  file.absoluteFilePath().toUtf8());
    }
    return platform::MessageChannel::send(name, platform::MessageChannel::kRaiseWindow);
}

int Run(const QStringList &arguments, int splashMs)
{
    // A second start ends at once, silently; the panel project it names goes to the
    // running Ombrel, which comes to the front.
    if (IsAlreadyRunning()) {
        HandOver(arguments);
        return 0;
    }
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
