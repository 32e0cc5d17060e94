#pragma once

// The linked main window with the communication setup windows installed as the program
// installs them.

#include "korvel/app/tests/LinkedMainWindowBase.h"
#include "korvel/commsetup/ui/CommSetupInstall.h"
#include "korvel/app/tests/WindowTestSupport.h"

#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

// Runs `script` on the next modal search window W once its opening search has listed
// something (W has `btSearch` and the grid `sgDev`).
template <class W>
void AfterSearch(const std::function<void(W *)> &script)
{
    whenModal<W>([script](W *w) {
        auto *poll = new QTimer(w);
        QObject::connect(poll, &QTimer::timeout, w, [w, poll, script] {
            const QTableWidgetItem *first = w->sgDev->item(0, 0);
            if (!w->btSearch->isEnabled() || !first || first->text().isEmpty())
                return;
            poll->stop();
            script(w);
        });
        poll->start(20);
    });
}

// The help page `id` in the language folder `folder` ("0416", "0409") as the build
// delivers it; empty when there is none.
inline QString DeliveredHelpPage(const char *folder, int id)
{
    QFile page(QStringLiteral(KORVEL_BINARY_DIR "/bin/help/%1/%2.htm").arg(QLatin1String(folder)).arg(id));
    return page.open(QIODevice::ReadOnly) ? QString::fromUtf8(page.readAll()) : QString();
}

class CommSetupTest : public LinkedMainWindowBase
{
protected:
    // `prepare` adjusts the double before it starts: what the controller describes is
    // set there, since a description changed once the link is up reads as another
    // controller on the line.
    void SetUpLinked(int generation, const std::function<void()> &extraInstall = {},
                     const std::function<void(testdouble::ControllerDevice &)> &prepare = {})
    {
        TFmKorvelMain::SetChannelName(QStringLiteral("korvel-commsetup-%1").arg(QCoreApplication::applicationPid()));
        LinkedMainWindowBase::SetUpLinked(
            "commsetup_tests", generation,
            [&extraInstall] {
                if (extraInstall)
                    extraInstall();
                InstallCommSetupWindows();
            },
            prepare);
    }
};
