#pragma once

#include <functional>

class ShellContext;

// The windows built in libraries above the main window (the load window, the debugger)
// fill the shell's hooks through installers registered once at program start; every main
// window constructed afterwards runs them at the end of its constructor, handing each its
// ShellContext.
namespace MainWindowExtensions {

using Installer = std::function<void(ShellContext &shell)>;

void Register(Installer installer);
void Apply(ShellContext &shell);

// Forgets every installer (tests that construct windows with and without them).
void Clear();

} // namespace MainWindowExtensions
