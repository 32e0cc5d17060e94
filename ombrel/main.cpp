/*
 * Sets up the process and its Qt application, then runs the start-up code, whose result is the
 * exit code.
 */
#include "ombrel/ui/OmbrelStart.h"
#include "platform/ProcessMemory.h"
#include "support/ui/QtMessagePresenter.h"

#include <QApplication>

int main(int argc, char **argv)
{
    platform::KeepFreedMemory();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ombrel"));
    QtMessagePresenter::install();
    return OmbrelStart::Run(QApplication::arguments());
}
