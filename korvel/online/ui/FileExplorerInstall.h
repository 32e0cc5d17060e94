#pragma once

class ShellContext;

// Registers the controller file explorer with every main window constructed afterwards:
// the project send ends in it, the project recover and the file-system window open it.
// Called once at program start.
void InstallFileExplorer();
// The same for one window (tests).
void InstallFileExplorer(ShellContext &shell);
