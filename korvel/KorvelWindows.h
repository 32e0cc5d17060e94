#pragma once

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

// Installs every tool's windows and commands into the main window, as the program does
// at start (also used by the benchmarks that run the real main window in process).
inline void InstallKorvelWindows()
{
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
}
