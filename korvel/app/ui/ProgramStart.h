#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class TFmKorvelMain;
namespace platform {
class TerminationSignals;
}

// Korvel's start: the single-instance test, the splash card and the busy wait.
namespace ProgramStart {

// True when another Korvel of this user listens on the main window's channel.
bool IsAlreadyRunning();
// Hands a second start's request to the running Korvel: the file the arguments name
// (a project) to open, else only a raise of its window. True when it was delivered.
bool HandOver(const QStringList &arguments);
// Waits `ms` milliseconds on a monotonic clock; 0 returns at once.
void BusyWait(int ms);

// Ends the application's event loop once the main window has closed, whatever other
// window (help, a tool window) is still open.
void QuitWhenClosed(TFmKorvelMain &window);
// SIGTERM and SIGHUP end the program as closing `window` does, with the work set written
// and nothing asked; the signals are held until the returned object goes.
std::unique_ptr<platform::TerminationSignals> EndOnTerminationSignals(TFmKorvelMain &window);

// The whole start: returns the program's exit code. `splashMs` is 3000 in use.
int Run(const QStringList &arguments, int splashMs = 3000);

} // namespace ProgramStart
