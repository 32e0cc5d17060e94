#pragma once

#include "tests/CoreTestApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

// The application object of the window tests, created once before the first test that
// needs it; windows draw offscreen unless the caller chose a platform.
inline void EnsureTestApplication(const char *programName)
{
    if (QCoreApplication::instance())
        return;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    EnsureApplication<QApplication>(programName);
}

// The same as a global test environment of an executable.
class GuiTestEnvironment : public ::testing::Environment
{
public:
    explicit GuiTestEnvironment(const char *programName) : m_name(programName) {}
    void SetUp() override { EnsureTestApplication(m_name); }

private:
    const char *m_name;
};

// Processes the events until `done` holds; false when `ms` pass first (a generous bound
// that only a fault reaches). Qt's QTRY_* macros report into Qt's test log and never fail
// a GoogleTest case: tests check this result instead.
inline bool WaitFor(const std::function<bool()> &done, int ms = 30000)
{
    return ProcessEventsUntil(done, ms);
}
