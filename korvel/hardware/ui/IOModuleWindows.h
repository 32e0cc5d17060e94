#pragma once

// Registers the online windows of the modules on an R4N bus with the module-window
// registry the hardware-modules menu opens from. Called once at program start.
void InstallIOModuleWindows();
