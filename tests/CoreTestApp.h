#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

// The application object of a test executable, created once as an `App` (QCoreApplication
// for the tests that need an event loop but no windows) named `programName`; the one that
// stands is returned whatever its kind.
template <class App = QCoreApplication>
QCoreApplication &EnsureApplication(const char *programName)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        return *app;
    static int argc = 1;
    static QByteArray name;
    name = programName;
    static char *argv[] = {name.data(), nullptr};
    return *new App(argc, argv);
}

// Processes the main thread's events until `done` holds; false when `ms` pass first (a
// generous bound that only a fault reaches).
inline bool ProcessEventsUntil(const std::function<bool()> &done, int ms)
{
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
