#pragma once

class ShellContext;
class SerialPortDirectory;

// The communication and device setup windows of the main window's Communication and
// Controller menus. Installs them on the shell, their actions made available.
// `ports` (not owned; null: the running program's device map) is what the settings
// window shows and changes of the serial device map.
void InstallCommSetupWindows(ShellContext &shell, SerialPortDirectory *ports = nullptr);
// Registers the installer for every main window created afterwards.
void InstallCommSetupWindows();
