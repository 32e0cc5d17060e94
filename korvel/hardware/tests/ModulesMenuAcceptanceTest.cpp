// The hardware-modules menu through the real main window linked to controller doubles
// of models 700, 720 and 902: captions, pictures and states of the items, and an item
// opening the window registered for its module.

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
        SerialDeviceMap::clear();
        HardwareWindowTest::TearDown();
    }

    // A double of `generation` reporting `deviceModel`, the main window linked to it.
    // `prepare` completes the device before it starts serving.
    void startLinked(int generation, int deviceModel, int expectedModel, const std::function<void()> &prepare = {})
    {
        MainWindowExtensions::Clear();
        InstallHardwareConfiguration();
        device = std::make_unique<testdouble::ControllerDevice>(generation);
        device->attach(dbl);
        device->setModelCode(deviceModel);
        if (prepare)
            prepare();
        dbl.setStation(accesstest::kStation);
        ASSERT_TRUE(dbl.start());
        SerialDeviceMap::setDevicePath(accesstest::kPortNumber, dbl.devicePath());
        const QString portFile = programFile(QStringLiteral("PORT.PSF"));
        ASSERT_TRUE(platform::FilePaths::writeWhole(
            portFile, accesstest::portSettings(accesstest::kPortNumber, 1).toLatin1()));
        window = std::make_unique<TFmKorvelMain>();
        ASSERT_EQ(window->FormCreate(), 0);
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

    // The third-generation specification base with the module list {id, slot, status, revision}.
    void moduleList(std::initializer_list<std::array<int, 4>> modules)
    {
        QByteArray spec(142, '\0');
        LeWriter w(spec);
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
    std::unique_ptr<testdouble::ControllerDevice> device;
    std::unique_ptr<TFmKorvelMain> window;
    QList<int> opened;
};

} // namespace

TEST_F(ModulesMenuAcceptance, R4NSlotTableOfAModel700)
{
    const auto table = [] {
        QByteArray t(104, '\0');
        LeWriter w(t);
        for (int s = 0; s < 24; ++s)
            w.setU16(8 + 4 * s, 0xC0FF), w.setU16(10 + 4 * s, 0xFFFF);
        w.setU16(8, 0xC090);                      // ZAW840 in slot 0
        w.setU16(8 + 4 * 2, 0xC0D0);              // NYF340 in slot 2
        w.setU16(8 + 4 * 3, 0xC010);              // KEJ360 in slot 3 with a configuration word
        w.setU16(10 + 4 * 3, 0x0012);
        return t;
    }();
    registerStandIn(ModuleWindows::Bus::R4N, 208, QStringLiteral("ModulesMenu_module_window_700"));
    QByteArray lastRead;
    startLinked(3, 32, 700, [&] {
        // The processor module answers its configuration registers from 128 on.
        device->setServiceExtension([&](const QByteArray &rq) -> std::optional<testdouble::ScpReply> {
            if (rq.size() == 5 && uint8_t(rq[0]) == 4 && rq[1] == 0x20 && rq[2] == 0 && uint8_t(rq[3]) == 128) {
                lastRead = rq;
                return testdouble::ScpReply{0, table.left(uint8_t(rq[4]))};
            }
            return std::nullopt;
        });
    });
    if (HasFatalFailure())
        return;
    const QList<QAction *> items = openMenu(QStringLiteral("ModulesMenu_700"));
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), QStringLiteral("ZAW840 [Slot: 00]"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("NYF340 [Slot: 02]"));
    EXPECT_EQ(items[2]->text(), QStringLiteral("KEJ360 [Slot: 03] [Cfg: 0012h]"));
    EXPECT_EQ(items[2]->property("imageIndex").toInt(), 103);
    EXPECT_TRUE(items[1]->isEnabled()); // halted: the configuration base is reachable
    items[1]->trigger();
    EXPECT_EQ(opened, QList<int>{20802});
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);
    EXPECT_EQ(lastRead, QByteArray("\x04\x20\x00\x80\x68", 5));
}

TEST_F(ModulesMenuAcceptance, ModuleListsOfModels720And902)
{
    struct Case {
        int deviceModel, model;
        std::array<int, 4> first, second;
        ModuleWindows::Bus bus;
        QString caption;
    };
    const Case cases[] = {
        {33, 720, {96, 1, 0, 0x21}, {148, 0, 0x01, 0x13}, ModuleWindows::Bus::R4NG3,
         QStringLiteral("KIQ161, Slot: 01, Rev: H.02 - F.01")},
        {22, 902, {35, 1, 0, 0x11}, {51, 2, 0x02, 0x10}, ModuleWindows::Bus::KYV19X,
         QStringLiteral("YUB550, Slot: 01, Rev: H.01 - F.01")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model);
        registerStandIn(c.bus, c.first[0], QStringLiteral("ModulesMenu_module_window_%1").arg(c.model));
        startLinked(4, c.deviceModel, c.model, [&] { moduleList({c.first, c.second}); });
        if (HasFatalFailure())
            return;
        const QList<QAction *> items = openMenu(QStringLiteral("ModulesMenu_%1").arg(c.model));
        ASSERT_EQ(items.size(), 2);
        EXPECT_EQ(items[0]->text(), c.caption);
        EXPECT_EQ(items[0]->property("imageIndex").toInt(), 102);
        EXPECT_TRUE(items[0]->isEnabled());
        opened.clear();
        items[0]->trigger();
        EXPECT_EQ(opened, QList<int>{c.first[0] * 100 + c.first[1]});
        EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
        window.reset();
        dbl.stop();
        ModuleWindows::Clear();
    }
}
