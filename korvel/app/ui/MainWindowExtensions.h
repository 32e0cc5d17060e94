#pragma once

#include <functional>

class TFmKorvelMain;

// The windows built in libraries above the main window (the load window, the debugger)
// fill its hooks through installers registered once at program start; every main window
// constructed afterwards runs them at the end of its constructor.
namespace MainWindowExtensions {

using Installer = std::function<void(TFmKorvelMain &window)>;

void Register(Installer installer);
void Apply(TFmKorvelMain &window);
// Marks the window's action `name` as built: the action table leaves rows of windows
// not yet installed unavailable with a tooltip saying so; an installer that provides
// the window clears both.
void MakeAvailable(TFmKorvelMain &window, const char *name);

// Forgets every installer (tests that construct windows with and without them).
void Clear();

} // namespace MainWindowExtensions
