#pragma once

#include <QApplication>

#include <gtest/gtest.h>

// The application object of the window tests, created once before the first test that
// needs it; windows draw offscreen unless the caller chose a platform.
inline void EnsureTestApplication(const char *programName)
{
    if (QCoreApplication::instance())
        return;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static QByteArray name;
    name = programName;
    static char *argv[] = {name.data(), nullptr};
    new QApplication(argc, argv);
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
