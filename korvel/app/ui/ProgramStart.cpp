#include "korvel/app/ui/ProgramStart.h"

#include "korvel/app/TGlobEnv.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "platform/FilePaths.h"
#include "platform/MessageChannel.h"
#include "platform/TerminationSignals.h"
#include "support/Texts.h"
#include "support/ui/ProgramSplash.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSplashScreen>
#include <QThread>

namespace ProgramStart {

bool IsAlreadyRunning()
{
    return platform::MessageChannel::isActive(TFmKorvelMain::ChannelName());
}

void BusyWait(int ms)
{
    if (ms <= 0)
        return;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QThread::msleep(1);
}

void QuitWhenClosed(TFmKorvelMain &window)
{
    QObject::connect(&window, &TFmKorvelMain::Closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

std::unique_ptr<platform::TerminationSignals> EndOnTerminationSignals(TFmKorvelMain &window)
{
    auto ending = std::make_unique<platform::TerminationSignals>();
    QObject::connect(ending.get(), &platform::TerminationSignals::requested, &window, [&window] { window.EndBySignal(); });
    return ending;
}

bool HandOver(const QStringList &arguments)
{
    const QString name = TFmKorvelMain::ChannelName();
    // A settings file named on the command line is the running program's own business;
    // any other name goes over, found or not, for the running window to open or to say
    // what is wrong with it.
    const QString arg = arguments.value(0);
    if (!arg.isEmpty() && !TFmKorvelMain::IsSettingsArgument(arg))
        return platform::MessageChannel::send(name, platform::MessageChannel::kOpenFile, 0, 0,
                                              QFileInfo(arg).absoluteFilePath().toUtf8());
    return platform::MessageChannel::send(name, platform::MessageChannel::kRaiseWindow);
}

int Run(const QStringList &arguments, int splashMs)
{
    // A second start ends at once, silently; what it was asked to open goes to the
    // running Korvel, which comes to the front.
    if (IsAlreadyRunning()) {
        HandOver(arguments);
        return 0;
    }
    TGlobEnv *env = GetGlobEnv();
    env->SetProgramFolder(platform::FilePaths::programDir());
    SelectLanguage(*env);
    const int v = TGlobEnv::VersionMajor * 1000 + TGlobEnv::VersionMinor * 100 + TGlobEnv::VersionBuild;
    QSplashScreen *splash = ProgramSplash::Show(
        QStringLiteral("KORVEL.BMP"), LoadText(29966),
        QString::asprintf("%d.%d.%02d", v / 1000, (v % 1000) / 100, v % 100));
    ProgramSplash::SetText(splash, LoadText(30004));
    ProgramSplash::CloseAfterDelay(splash, splashMs);

    {
        TFmKorvelMain window;
        QuitWhenClosed(window);
        const auto ending = EndOnTerminationSignals(window);
        if (window.FormCreate(arguments) == 0) {
            window.show();
            QApplication::exec();
        }
    }
    FreeGlobEnv();
    return 0;
}

} // namespace ProgramStart
