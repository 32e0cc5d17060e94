#pragma once

// Registers the online tools with every main window constructed afterwards: the variable
// dumps (opened and freed through the main window's messages 49215 and 49216), the
// variable log, the memory dump and the PID supervision. Called once at program start.
void InstallOnlineTools();
