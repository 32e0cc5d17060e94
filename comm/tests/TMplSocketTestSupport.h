#pragma once

// Helpers of the socket and worker tests: the application object (created once, only
// when none exists), event pumping and bounded waits.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace socktest {

inline QCoreApplication &app()
{
    static int argc = 1;
    static char name[] = "comm_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    return *QCoreApplication::instance();
}

// Processes the main thread's events until `done` holds or `ms` have passed (a
// generous bound: only a fault reaches it).
inline bool waitUntil(const std::function<bool()> &done, int ms = 10000)
{
    app();
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

constexpr uint32_t Loopback = 0x7F000001u;

} // namespace socktest
