#pragma once

// Installs the operator-terminal windows into Korvel's main window: the terminal model
// dialog (AcMMI) and the display editor (AcDisplay).
void InstallTerminalWindows();
