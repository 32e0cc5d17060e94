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
    // The file a second start names goes over, found or not, panel project or not, for
    // the running Ombrel to open or to say what is wrong with it: the first argument that
    // is neither an option nor the value of one (save as, new, model) nor a settings file,
    // or the value of the open option.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (arg.startsWith(QLatin1Char('-')) && arg.size() >= 2) {
            const QChar option = arg[1].toLower();
            if (option == QLatin1Char('a') || option == QLatin1Char('n') || option == QLatin1Char('m'))
                ++i;
            if (option != QLatin1Char('o') || i + 1 >= arguments.size())
                continue;
            return platform::MessageChannel::send(name, platform::MessageChannel::kOpenFile, 0, 0,
                                                  QFileInfo(arguments[i + 1]).absoluteFilePath().toUtf8());
        }
        if (QFileInfo(arg).suffix().compare(QLatin1String("HSF"), Qt::CaseInsensitive) == 0)
            continue;
        return platform::MessageChannel::send(name, platform::MessageChannel::kOpenFile, 0, 0,
                                              QFileInfo(arg).absoluteFilePath().toUtf8());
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
