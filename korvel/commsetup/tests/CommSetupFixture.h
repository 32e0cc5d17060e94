#pragma once

// The linked main window with the communication setup windows installed as the program
// installs them.

#include "korvel/app/tests/LinkedMainWindowBase.h"
#include "korvel/commsetup/ui/CommSetupInstall.h"

class CommSetupTest : public LinkedMainWindowBase
{
protected:
    void SetUpLinked(int generation, const std::function<void()> &extraInstall = {})
    {
        TFmKorvelMain::SetChannelName(QStringLiteral("korvel-commsetup-%1").arg(QCoreApplication::applicationPid()));
        LinkedMainWindowBase::SetUpLinked("commsetup_tests", generation, [&extraInstall] {
            if (extraInstall)
                extraInstall();
            InstallCommSetupWindows();
        });
    }
};
