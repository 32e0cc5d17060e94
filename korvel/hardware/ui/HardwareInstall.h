#pragma once

// Registers the hardware configuration with every main window constructed afterwards:
// its controller setup, program setup and access-control actions open their dialogs
// (with an open project, after the project password), and the hardware-modules menu
// lists the connected controller's modules. Called once at program start.
void InstallHardwareConfiguration();
