#pragma once

// The real main window linked to a controller double on a pty: the hardware-modules
// menu opened as a user does, and a stand-in for the module windows it opens.

#include "HardwareWindowSupport.h"

#include "comm/SerialDeviceMap.h"
#include "comm/TVelmScpPort.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "comm/tests/TMplSocketTestSupport.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/app/ui/MainWindowExtensions.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/hardware/ui/HardwareInstall.h"
#include "korvel/hardware/ui/ModuleWindows.h"
#include "korvel/app/TCtrlCom.h"
#include "support/ByteBuffer.h"
#include "tests/double/ControllerDouble.h"
#include "tests/double/ControllerDevice.h"
#include "tests/double/NetControllerDouble.h"

#include <QDialog>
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

class ModulesMenuAcceptance : public HardwareWindowTest
{
protected:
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
        MainWindowExtensions::Clear();
        InstallHardwareConfiguration();
        device = std::make_unique<testdouble::ControllerDevice>(generation);
        device->attach(overTcp ? static_cast<testdouble::ScpDoubleEngine &>(net) : dbl);
        device->setModelCode(deviceModel);
        if (prepare)
            prepare();
        QString settings;
        if (overTcp) {
            net.setStation(accesstest::kStation);
            ASSERT_TRUE(net.start());
            settings = accesstest::tcpPortSettings(net.tcpPort());
        } else {
            dbl.setStation(accesstest::kStation);
            ASSERT_TRUE(dbl.start());
            settings = accesstest::portSettings(accesstest::kPortNumber, 1);
        }
        const QString portFile = programFile(QStringLiteral("PORT.PSF"));
        ASSERT_TRUE(platform::FilePaths::writeWhole(portFile, settings.toLatin1()));
        window = std::make_unique<TFmKorvelMain>();
        ASSERT_EQ(window->FormCreate(), 0);
        // Mapped once the window has restored its settings: those an earlier round saved
        // map the port to that round's device.
        if (!overTcp)
            SerialDeviceMap::setDevicePath(accesstest::kPortNumber, dbl.devicePath());
        env->ScpConfigFile = portFile;
        env->Station = accesstest::kStation;
        env->AutoOpenPort = 1;
        window->show();
        ASSERT_TRUE(socktest::waitUntil(
            [&] {
                if (window->ScpPort())
                    window->ScpPort()->PollTimerTick();
                return window->CtrlCom() && window->CtrlCom()->Identified;
            },
            20000));
        int model = 0;
        window->CtrlCom()->ModelNumber(model);
        ASSERT_EQ(model, expectedModel);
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
        EXPECT_TRUE(menu->menuAction()->isVisible());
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
