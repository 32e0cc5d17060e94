#include "ombrel/ui/OmbrelStart.h"
#include "support/ui/QtMessagePresenter.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ombrel"));
    QtMessagePresenter::install();
    return OmbrelStart::Run(QApplication::arguments());
}
