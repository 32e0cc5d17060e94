#pragma once

// The real main window linked to a controller double on a pty or over TCP, started on
// what the build delivers with the port and the station set through its windows: the
// hardware-modules menu opened as a user does, and a stand-in for the module windows it
// opens.

#include "HardwareWindowSupport.h"

#include "comm/SerialDeviceMap.h"
#include "comm/TVelmScpPort.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "comm/tests/TMplSocketTestSupport.h"
#include "korvel/app/tests/CommSettingsRoad.h"
#include "korvel/app/ui/MainWindowExtensions.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/commsetup/ui/CommSetupInstall.h"
#include "korvel/hardware/ui/HardwareInstall.h"
#include "korvel/hardware/ui/ModuleWindows.h"
#include "korvel/app/TCtrlCom.h"
#include "support/ByteBuffer.h"
#include "tests/double/ControllerDouble.h"
#include "tests/double/ControllerDevice.h"
#include "tests/double/NetControllerDouble.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-hw-menu-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

// The module window a later piece of work registers, stood in by a plain dialog.
class StandInModuleWindow : public QDialog
{
public:
    explicit StandInModuleWindow(const ModuleWindows::Request &r) : QDialog(r.owner)
    {
        setObjectName(QStringLiteral("StandInModuleWindow"));
        setWindowTitle(QStringLiteral("Module %1").arg(r.id));
        auto *l = new QVBoxLayout(this);
        l->addWidget(new QLabel(QStringLiteral("Módulo %1 no slot %2, estação %3").arg(r.id).arg(r.slot).arg(r.station)));
    }
};

// One tick of a module window's refresh, which goes through the port's worker, and the
// wait for its answers.
template<class W>
void refreshed(W *w)
{
    w->tmAtualizaTimer();
    ASSERT_TRUE(socktest::waitUntil([w] { return !w->PollPending(); }, 30000));
}

class ModulesMenuAcceptance : public HardwareWindowTest
{
protected:
    void SetUp() override
    {
        HardwareWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        // Every data file the build delivers beside the program (the port settings among
        // them), each as delivered: the shared set-up's stand-in documentation goes.
        for (const QFileInfo &f : QDir(QStringLiteral(KORVEL_BINARY_DIR "/bin")).entryInfoList(QDir::Files))
            if (!f.isExecutable()) {
                QFile::remove(programFile(f.fileName()));
                ASSERT_TRUE(QFile::copy(f.filePath(), programFile(f.fileName()))) << f.fileName().toStdString();
            }
    }
    void TearDown() override
    {
        window.reset();
        MainWindowExtensions::Clear();
        ModuleWindows::Clear();
        dbl.stop();
        net.stop();
        SerialDeviceMap::clear();
        HardwareWindowTest::TearDown();
    }

    // A double of `generation` reporting `deviceModel`, the main window linked to it
    // over a pty or over loopback TCP. `prepare` completes the device before it starts
    // serving.
    void startLinked(int generation, int deviceModel, int expectedModel, const std::function<void()> &prepare = {},
                     bool overTcp = false)
    {
        device = std::make_unique<testdouble::ControllerDevice>(generation);
        device->attach(overTcp ? static_cast<testdouble::ScpDoubleEngine &>(net) : dbl);
        device->setModelCode(deviceModel);
        if (prepare)
            prepare();
        commroad::Link link;
        link.station = accesstest::kStation;
        if (overTcp) {
            net.setStation(accesstest::kStation);
            ASSERT_TRUE(net.start());
            link.tcpPort = net.tcpPort();
        } else {
            dbl.setStation(accesstest::kStation);
            ASSERT_TRUE(dbl.start());
            link.devicePath = dbl.devicePath();
        }
        ASSERT_NO_FATAL_FAILURE(startWindow(link));
        int model = 0;
        window->CtrlCom()->ModelNumber(model);
        ASSERT_EQ(model, expectedModel);
    }

    // The main window started on what the build delivers, with the hardware and the
    // communication windows; the port and the station set through the communication
    // settings and the status bar's station field, as a user sets them. Returns once the
    // window identified the controller.
    void startWindow(commroad::Link link)
    {
        MainWindowExtensions::Clear();
        InstallHardwareConfiguration();
        InstallCommSetupWindows();
        window = std::make_unique<TFmKorvelMain>();
        ASSERT_EQ(window->FormCreate(), 0);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        link.shown = [this] { return presenter.texts.join(QLatin1Char('|')); };
        ASSERT_NO_FATAL_FAILURE(commroad::configure(*window, link));
        ASSERT_NO_FATAL_FAILURE(commroad::station(*window, link));
        ASSERT_TRUE(socktest::waitUntil(
            [&] {
                if (window->ScpPort())
                    window->ScpPort()->PollTimerTick();
                return window->CtrlCom() && window->CtrlCom()->Identified;
            },
            20000))
            << link.shown().toStdString();
        // The checks look at what follows the link (the window said that the port was open
        // without a station until the station was typed).
        presenter.texts.clear();
    }

    // The third-generation device description base with the module list {id, slot, status,
    // revision}; it still points at the double's I/O map.
    void moduleList(std::initializer_list<std::array<int, 4>> modules)
    {
        QByteArray spec(142, '\0');
        LeWriter w(spec);
        w.setU16(41, testdouble::ControllerDevice::IoMap);
        w.setU8(44, 24);
        w.setU8(45, uint8_t(modules.size()));
        int at = 46;
        for (const auto &m : modules)
            for (int b : m)
                w.setU8(at++, uint8_t(b));
        device->model().setMemory(testdouble::ControllerDevice::SpecBase, spec);
    }

    // Opens the menu as the user does and returns its visible items.
    QList<QAction *> openMenu(const QString &shotName)
    {
        QMenu *menu = window->menu(QStringLiteral("MnHdwAjt"));
        // After a case that silenced the bus the link comes back by itself, identified on
        // the worker: the menu shows once it is.
        EXPECT_TRUE(socktest::waitUntil(
            [&] {
                if (window->ScpPort())
                    window->ScpPort()->PollTimerTick();
                return window->CtrlCom() && window->CtrlCom()->Identified && menu->menuAction()->isVisible();
            },
            20000));
        menu->popup(window->mapToGlobal(QPoint(40, 40)));
        QCoreApplication::processEvents();
        shot(menu, shotName);
        QList<QAction *> items;
        for (QAction *a : menu->actions())
            if (a->objectName().startsWith(QLatin1String("Slot")) && a->isVisible())
                items << a;
        menu->hide();
        return items;
    }

    // Registers the stand-in window for (bus, id); it records what it was opened for.
    void registerStandIn(ModuleWindows::Bus bus, int id, const QString &shotName)
    {
        ModuleWindows::Register(bus, id, [this, shotName](const ModuleWindows::Request &r) {
            StandInModuleWindow w(r);
            whenModal<QDialog>([shotName](QDialog *d) {
                shot(d, shotName);
                d->accept();
            });
            opened << r.id * 100 + r.slot;
            return w.exec() == QDialog::Accepted ? 0 : -1;
        });
    }

    testdouble::ControllerDouble dbl;
    testdouble::NetControllerDouble net;
    std::unique_ptr<testdouble::ControllerDevice> device;
    std::unique_ptr<TFmKorvelMain> window;
    QList<int> opened;
};

} // namespace
