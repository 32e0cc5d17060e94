#pragma once

// Installs the operator-terminal windows into Korvel's main window: the terminal model
// dialog (AcMMI) and the display editor (AcDisplay); and the controller value windows
// that come with them: the value-file loader (acLoadData) and the NVRAM initialisation
// (AcResetNVRAM).
void InstallTerminalWindows();
