#include "korvel/app/TGlobEnv.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "support/ui/QtMessagePresenter.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvel"));
    QtMessagePresenter::install();

    TGlobEnv *env = GetGlobEnv();
    env->SetProgramFolder(QCoreApplication::applicationDirPath());
    SelectLanguage();

    TFmKorvelMain window;
    window.show();
    const int rc = app.exec();
    FreeGlobEnv();
    return rc;
}
