#include "korvel/app/ui/ProgramStart.h"
#include "korvel/commsetup/ui/CommSetupInstall.h"
#include "korvel/compiler/ui/LoadCommands.h"
#include "korvel/hardware/ui/HardwareInstall.h"
#include "korvel/hardware/ui/IOModuleWindows.h"
#include "korvel/online/ui/DebuggerInstall.h"
#include "korvel/online/ui/FileExplorerInstall.h"
#include "korvel/online/ui/OnlineToolsInstall.h"
#include "korvel/online/ui/ProfileInstall.h"
#include "korvel/print/ui/PrintInstall.h"
#include "korvel/terminal/ui/TerminalInstall.h"
#include "platform/ProcessMemory.h"
#include "support/ui/QtMessagePresenter.h"

#include <QApplication>

int main(int argc, char **argv)
{
    platform::KeepFreedMemory();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvel"));
    QtMessagePresenter::install();
    InstallLoadCommands();
    InstallCommSetupWindows();
    InstallDebugger();
    InstallFileExplorer();
    InstallOnlineTools();
    InstallHardwareConfiguration();
    InstallIOModuleWindows();
    InstallTerminalWindows();
    InstallSupervisionProfiles();
    InstallPrinting();
    return ProgramStart::Run(QApplication::arguments().mid(1));
}
