#pragma once

class ShellContext;
class TControllerAcs;

// The program load commands of the main window: fills its ControllerLoad hooks (the
// controller gate, the project archive delete, the compile-and-load window) and its
// statistics hook, the firmware window of generations 2-4, and makes those actions
// available. The file-system window (send and
// recover a project, the controller's files) is not part of it: send stops after the
// load, recover and the file-system action stay unavailable.
void InstallLoadCommands(ShellContext &shell);
// Registers the installer for every main window constructed afterwards.
void InstallLoadCommands();

// The hooks of a compile context that the window layer owns: questions as message
// boxes, the firmware type of the controller the main window identified, and the save of
// an open ladder editor before compiling.
void PrepareLoadContext(ShellContext &shell, TControllerAcs &context);
