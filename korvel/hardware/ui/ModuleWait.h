#pragma once

#include <QList>

#include <functional>

class QWidget;

// The fixed waits of the module windows (between status reads, before a store, between
// zero-adjust reads): through one installable waiter, the window's buttons disabled
// meanwhile. Without a waiter the wait runs a local event loop so the window paints.
namespace ModuleWait {

using Waiter = std::function<void(int ms)>;

// Replaces the waiter (tests: one that records and does not wait); returns the previous.
Waiter Install(Waiter waiter);
// Waits `ms`, `disable` disabled meanwhile and restored afterwards.
void Wait(int ms, const QList<QWidget *> &disable = {});

} // namespace ModuleWait
