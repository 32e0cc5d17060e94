#pragma once

// Processes the window thread's events until `done` holds or `ms` pass; whether it held.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace benchwindows {

inline bool processUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace benchwindows
