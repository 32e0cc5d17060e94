#pragma once

#include <functional>

class TAppPrinting;
class ShellContext;

// Installs printing into Korvel's main window: print preview (AcPreview) and print
// (AcPrint) of the project report behind the project password, page setup
// (AcPageSetup) and the report options (AcPrintCfg). The printer fact is set: printing
// to a PDF file is always possible, so a machine without a printer still prints.
void InstallPrinting();

namespace PrintInstall {

// The main window's handlers that no action invokes: the same as page setup and the
// report options.
void AcPrintSetupExecute(ShellContext &shell);
void AcPrintConfigExecute(ShellContext &shell);

// Called with every report process the actions create, before it runs (tests give
// the machine their printer there).
void SetProcessHook(std::function<void(TAppPrinting &process)> hook);

} // namespace PrintInstall
