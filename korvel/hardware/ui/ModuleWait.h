#pragma once

#include "support/ui/CommandHold.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>

#include <functional>

// The waits of the module windows: the fixed ones (between status reads, before a store,
// between zero-adjust reads) through one installable waiter, and those of their commands'
// requests, each run with the window's commands disabled meanwhile. Without a waiter a
// fixed wait runs a local event loop so the window paints.
namespace ModuleWait {

using Waiter = std::function<void(int ms)>;

// Replaces the waiter (tests: one that records and does not wait); returns the previous.
Waiter Install(Waiter waiter);
// Waits `ms`, `disable` disabled meanwhile and restored afterwards.
void Wait(int ms, const QList<QWidget *> &disable = {});

// Disables `widgets` for its life and then gives each the state it found: a command's
// controls while its requests wait on the line (the window thread runs on meanwhile). Their
// window counts as running a command meanwhile.
class Busy : public CommandHold
{
public:
    explicit Busy(const QList<QWidget *> &widgets);
};

// Whether a command of `window` waits on the line: its polls leave the line to the command
// (their requests would queue between its steps, as they never did).
bool CommandRunning(const QWidget *window);

// What holds a window's buttons (a button box, a group), for a Busy: what a command
// enables or disables inside them shows once it is done.
QList<QWidget *> CommandBoxes(const QWidget *window);

// Runs `reads` once `window` is first shown, from the event loop that shows it: the window
// comes up at once as it was built (its values unknown, its commands greyed) and fills in
// as the answers come. Its "opening" property is true until `reads` has returned.
void ReadWhenShown(QWidget *window, std::function<void()> reads);
// Whether a window's opening reads are still to finish.
bool Opening(const QWidget *window);

// Says that `window`'s own fields refused the values typed (out of the range written
// beside a field, or no number), naming the window and that nothing was sent.
void ShowFieldsRefused(const QWidget *window);

} // namespace ModuleWait
