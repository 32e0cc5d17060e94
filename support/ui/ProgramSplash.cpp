/*
 * Shows a start-up picture and handles pending events itself, so that it can be painted without a
 * running main loop. Show returns a splash without a parent; the caller passes it to SetText as
 * often as needed and finally to CloseAfterDelay, which deletes it. The pointer must not be used
 * after that.
 */
#include "support/ui/ProgramSplash.h"

#include "platform/FilePaths.h"
#include "support/ui/ModelPicture.h"

#include <QApplication>
#include <QEventLoop>
#include <QPixmap>
#include <QSplashScreen>
#include <QTimer>

namespace ProgramSplash {

QSplashScreen *Show(const QString &pictureName, const QString &program, const QString &version)
{
    QPixmap picture;
    const QString file = platform::FilePaths::findNoCase(platform::FilePaths::programDir(), pictureName);
    if (!file.isEmpty())
        picture.load(file);
    // Also covers a picture file that was found but could not be loaded.
    if (picture.isNull())
        picture = ModelPicture::SplashCard(program, version, QSize(420, 240), qApp->devicePixelRatio());
    auto *splash = new QSplashScreen(picture);
    splash->show();
    splash->repaint();
    QCoreApplication::processEvents();
    return splash;
}

void SetText(QSplashScreen *splash, const QString &text)
{
    if (!splash)
        return;
    splash->showMessage(text, Qt::AlignHCenter | Qt::AlignBottom, Qt::white);
    QCoreApplication::processEvents();
}

void CloseAfterDelay(QSplashScreen *splash, int ms)
{
    // The splash stays up for the whole delay; its repaints keep running, user input
    // waits until the main window exists.
    if (ms > 0) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // A null splash skips only this step; the delay above still runs.
    if (splash) {
        splash->hide();
        delete splash;
    }
}

} // namespace ProgramSplash
