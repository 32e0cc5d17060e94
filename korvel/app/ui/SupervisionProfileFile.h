#pragma once

#include <QString>

class ShellContext;

// The supervision profile's file name that the main window keeps in the environment
// (empty: no file), for the windows installed into the main window.
QString &SupervisionProfileFile(ShellContext &shell);
