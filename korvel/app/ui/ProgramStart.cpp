#include "korvel/app/ui/ProgramStart.h"

#include "korvel/app/TGlobEnv.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "platform/FilePaths.h"
#include "platform/MessageChannel.h"
#include "support/Texts.h"
#include "support/ui/ModelPicture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPixmap>
#include <QSplashScreen>
#include <QThread>
#include <QTimer>

namespace ProgramStart {

bool IsAlreadyRunning()
{
    return platform::MessageChannel::isActive(TFmKorvelMain::ChannelName());
}

QSplashScreen *ShowSplash()
{
    QPixmap picture;
    const QString file = platform::FilePaths::findNoCase(platform::FilePaths::programDir(), QStringLiteral("KORVEL.BMP"));
    if (!file.isEmpty())
        picture.load(file);
    if (picture.isNull()) {
        const int v = TGlobEnv::VersionMajor * 1000 + TGlobEnv::VersionMinor * 100 + TGlobEnv::VersionBuild;
        picture = ModelPicture::SplashCard(LoadText(29966),
                                           QString::asprintf("%d.%d.%02d", v / 1000, (v % 1000) / 100, v % 100),
                                           QSize(420, 240), qApp->devicePixelRatio());
    }
    auto *splash = new QSplashScreen(picture);
    splash->show();
    splash->repaint();
    QCoreApplication::processEvents();
    return splash;
}

void SetSplashText(QSplashScreen *splash, const QString &text)
{
    if (!splash)
        return;
    splash->showMessage(text, Qt::AlignHCenter | Qt::AlignBottom, Qt::white);
    QCoreApplication::processEvents();
}

void CloseSplashAfterDelay(QSplashScreen *splash, int ms)
{
    // The splash stays up for the whole delay; its repaints keep running, user input
    // waits until the main window exists.
    if (ms > 0) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (splash) {
        splash->hide();
        delete splash;
    }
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

int Run(const QStringList &arguments, int splashMs)
{
    if (IsAlreadyRunning())
        return 0;
    TGlobEnv *env = GetGlobEnv();
    env->SetProgramFolder(platform::FilePaths::programDir());
    SelectLanguage();
    QSplashScreen *splash = ShowSplash();
    SetSplashText(splash, LoadText(30004));
    CloseSplashAfterDelay(splash, splashMs);

    {
        TFmKorvelMain window;
        QuitWhenClosed(window);
        if (window.FormCreate(arguments) == 0) {
            window.show();
            QApplication::exec();
        }
    }
    FreeGlobEnv();
    return 0;
}

} // namespace ProgramStart
