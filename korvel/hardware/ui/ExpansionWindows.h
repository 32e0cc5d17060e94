#pragma once

// Registers the windows of the expansion modules (KYV170 and KYV19X buses), of the
// remote I/O units and of the network-interface module with the module-window registry.
void InstallExpansionModuleWindows();
