#pragma once

// Installs the operator-terminal windows into Korvel's main window: the terminal model
// dialog (AcMMI) and the display editor (AcDisplay); and the controller value windows
// that come with them: the NVRAM/Flash value editor (AcNVProcess, AcFlashProcess), the
// NVRAM initialisation (AcResetNVRAM) and the value-file loader (acLoadData); the
// export of the terminal to a separate panel (acExportMMIProg).
void InstallTerminalWindows();
