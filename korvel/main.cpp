/*
 * Prepares the process and the Qt application, then exits with the code ProgramStart::Run returns.
 */
#include "korvel/app/ui/ProgramStart.h"
#include "korvel/KorvelWindows.h"
#include "platform/ProcessMemory.h"
#include "support/ui/QtMessagePresenter.h"

#include <QApplication>

int main(int argc, char **argv)
{
    platform::KeepFreedMemory();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvel"));
    QtMessagePresenter::install();
    InstallKorvelWindows();
    // mid(1) drops the program's own name, so a start without arguments passes an empty list.
    return ProgramStart::Run(QApplication::arguments().mid(1));
}
