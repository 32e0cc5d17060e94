#pragma once

// The real main window linked through its port settings to a controller double of one
// generation on a pseudo-terminal: the set-up every main-window test that talks to a
// controller shares. The installers of the windows under test are registered by the
// caller between SetUpLinked's start and the window's creation.

#include "comm/SerialDeviceMap.h"
#include "comm/TVelmScpPort.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "comm/tests/TMplSocketTestSupport.h"
#include "korvel/app/tests/MainWindowBase.h"
#include "korvel/app/TCtrlCom.h"

#include <QAction>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class LinkedMainWindowBase : public MainWindowBase
{
protected:
    // The bound of a wait for what the linked window does on its own (identify the
    // controller, enable a command): only a fault reaches it, a busy machine does not.
    static constexpr int kBusyBoundMs = 120000;

    // The test application, the delivered data, the language and the recording
    // presenter; `install` registers the installers; then the double of `generation`
    // (`prepare` adjusts it before it starts) and the port settings naming its pty.
    void SetUpLinked(const char *programName, int generation, const std::function<void()> &install,
                     const std::function<void(testdouble::ControllerDevice &)> &prepare = {})
    {
        SetUpMainWindow(programName, Delivered::Copied, install);
        if (HasFatalFailure())
            return;
        presenter.yesToQuestions = true;

        device = std::make_unique<testdouble::ControllerDevice>(generation);
        device->attach(dbl);
        if (prepare)
            prepare(*device);
        dbl.setStation(accesstest::kStation);
        ASSERT_TRUE(dbl.start());
        SerialDeviceMap::setDevicePath(accesstest::kPortNumber, dbl.devicePath());
        portFile = programFile(QStringLiteral("PORT.PSF"));
        ASSERT_TRUE(
            platform::FilePaths::writeWhole(portFile, accesstest::portSettings(accesstest::kPortNumber, 1).toLatin1()));
    }
    void TearDown() override
    {
        window.reset();
        MainWindowExtensions::Clear();
        dbl.stop();
        SerialDeviceMap::clear();
        MainWindowBase::TearDown();
    }

    // One poll of the port supervisor, as its timer would.
    void pollLink()
    {
        if (window->ScpPort())
            window->ScpPort()->PollTimerTick();
    }

    // The main window, linked to the double through the port settings; the controller is
    // identified as of `generation`.
    void startLinkedWindow(int generation)
    {
        window = std::make_unique<TFmKorvelMain>();
        ASSERT_EQ(window->FormCreate(), 0);
        env->ScpConfigFile = portFile;
        env->Station = accesstest::kStation;
        env->AutoOpenPort = 1;
        window->show();
        ASSERT_TRUE(socktest::waitUntil(
            [&] {
                pollLink();
                return window->CtrlCom() && window->CtrlCom()->Identified;
            },
            kBusyBoundMs));
        ASSERT_EQ(env->Generation, generation);
    }

    // A new project `name` through the project dialog, in the data folder's project
    // folders, with the documentation template the build delivers beside the program.
    void newLinkedProject(const QString &name)
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral(KORVEL_BINARY_DIR "/bin/DOCBASE0416.TXT"),
                                programFile(QStringLiteral("DOCBASE0416.TXT"))));
        useProjectFolders(true);
        newProject(name);
    }

    // Waits until the status dispatcher enabled `name`.
    bool waitEnabled(const char *name)
    {
        QAction *a = window->action(QString::fromLatin1(name));
        return a && socktest::waitUntil(
                        [&] {
                            pollLink();
                            return a->isEnabled();
                        },
                        kBusyBoundMs);
    }
    // Triggers `name` once the status dispatcher has enabled it.
    void triggerWhenEnabled(const char *name)
    {
        ASSERT_TRUE(waitEnabled(name)) << name;
        window->action(QString::fromLatin1(name))->trigger();
    }

    testdouble::ControllerDouble dbl;
    std::unique_ptr<testdouble::ControllerDevice> device;
    QString portFile;
};
