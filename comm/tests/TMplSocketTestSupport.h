#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// Helpers of the socket and worker tests: the application object (created once, only
// when none exists), event pumping and bounded waits.

#include "tests/CoreTestApp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace socktest {

inline QCoreApplication &app()
{
    return EnsureApplication("comm_tests");
}

// Processes the main thread's events until `done` holds or `ms` have passed (a
// generous bound: only a fault reaches it).
inline bool waitUntil(const std::function<bool()> &done, int ms = 10000)
{
    app();
    return ProcessEventsUntil(done, ms);
}

// A flag one thread sets and another waits for, woken at once when it is set.
class TestFlag
{
public:
    TestFlag &operator=(bool value)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_value = value;
        }
        m_changed.notify_all();
        return *this;
    }
    explicit operator bool() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_value;
    }
    bool operator!() const { return !bool(*this); }
    // Waits until the flag is set (a generous bound: only a fault reaches it).
    bool wait(int ms = 10000) const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_value; });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_value = false;
};

constexpr uint32_t Loopback = 0x7F000001u;

} // namespace socktest
