#pragma once

// The real main window linked through its port settings to a controller double on a
// pseudo-terminal, with the communication setup windows installed as the program
// installs them.

#include "comm/SerialDeviceMap.h"
#include "comm/TVelmScpPort.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "comm/tests/TMplSocketTestSupport.h"
#include "korvel/app/MainWindowStatus.h"
#include "korvel/app/tests/AppTestSupport.h"
#include "korvel/app/tests/WindowTestSupport.h"
#include "korvel/app/ui/MainWindowExtensions.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/commsetup/ui/CommSetupInstall.h"
#include "korvel/online/TCtrlCom.h"
#include "support/Texts.h"
#include "tests/GuiTestApp.h"

#include <QAction>
#include <QDir>

#include <gtest/gtest.h>

#include <memory>

class CommSetupTest : public AppFixture
{
protected:
    void SetUpLinked(int generation)
    {
        EnsureTestApplication("commsetup_tests");
        TFmKorvelMain::SetChannelName(QStringLiteral("korvel-commsetup-%1").arg(QCoreApplication::applicationPid()));
        AppFixture::SetUp();
        copyDeliveredData();
        if (HasFatalFailure())
            return;
        SetTextLanguage(0x0416);
        previous = SetMessagePresenter(&presenter);
        presenter.yesToQuestions = true;
        MainWindowExtensions::Clear();
        InstallCommSetupWindows();

        device = std::make_unique<testdouble::ControllerDevice>(generation);
        device->attach(dbl);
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
        SetMessagePresenter(previous);
        AppFixture::TearDown();
    }

    void pollLink()
    {
        if (window->ScpPort())
            window->ScpPort()->PollTimerTick();
    }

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
            20000));
        ASSERT_EQ(env->Generation, generation);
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
                        20000);
    }
    void triggerWhenEnabled(const char *name)
    {
        ASSERT_TRUE(waitEnabled(name)) << name;
        window->action(QString::fromLatin1(name))->trigger();
    }

    QueuePresenter presenter;
    MessagePresenter *previous = nullptr;
    testdouble::ControllerDouble dbl;
    std::unique_ptr<testdouble::ControllerDevice> device;
    QString portFile;
    std::unique_ptr<TFmKorvelMain> window;
};
