#pragma once

// Registers the debugger window with every main window constructed afterwards (its
// debugger action opens TFmDebugger). Called once at program start.
void InstallDebugger();
