#pragma once

#include <QStringList>

// Ombrel's start: the single-instance test, the environment and language, the splash
// and the main window.
namespace OmbrelStart {

// True when another Ombrel of this user listens on the main window's channel.
bool IsAlreadyRunning();
// Hands a second start's request to the running Ombrel: the panel project (.OPJ) the
// arguments name to open, else only a raise of its window. True when it was delivered.
bool HandOver(const QStringList &arguments);
// The whole start; `arguments` starts with the program path. Returns the exit code.
int Run(const QStringList &arguments, int splashMs = 3000);

} // namespace OmbrelStart
