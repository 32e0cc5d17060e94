// The online windows of the R4N bus modules, opened from the real main window's
// hardware-modules menu against a controller double with a module bus.

#include "ModulesMenuFixture.h"

#include "korvel/hardware/Kiq161Block.h"
#include "korvel/hardware/TIOModuleAccess.h"
#include "korvel/hardware/ui/IOModuleWindows.h"
#include "korvel/hardware/ui/TfmKiq161.h"
#include "korvel/hardware/ui/TfmZaw84X.h"
#include "tests/double/ModuleBusDouble.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include "support/ui/TTrafficLight.h"
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testdouble::ModuleBusDouble;

class IOModuleWindows : public ModulesMenuAcceptance
{
protected:
    // A model 720 whose bus and module list hold `id` in `slot`.
    void start720(int id, int slot)
    {
        startLinked(4, 33, 720, [&] {
            moduleList({{id, slot, 0, 0x21}});
            device->setServiceExtension([this](const QByteArray &d) { return bus.answer(d); });
        });
        InstallIOModuleWindows();
    }
    // Triggers the menu item of the first listed module; `drive` runs in the window.
    template<class W>
    void openFirst(const QString &menuShot, std::function<void(W *)> drive)
    {
        const QList<QAction *> items = openMenu(menuShot);
        ASSERT_FALSE(items.isEmpty());
        bool ran = false;
        whenModal<W>([&](W *w) {
            ran = true;
            drive(w);
        });
        items[0]->trigger();
        EXPECT_TRUE(ran);
    }

    ModuleBusDouble bus;
};

// The third-generation status record: flags, counters, scan, clock.
QByteArray statusRecord(int byte0, int byte3)
{
    QByteArray r(19, '\0');
    LeWriter w(r);
    w.setU8(0, uint8_t(byte0));
    w.setU8(1, 0x81);
    w.setU8(2, 0x24);
    w.setU8(3, uint8_t(byte3));
    w.setU16(4, 7);
    w.setU16(6, 2);
    w.setU16(8, 1234);
    w.setU16(10, 3);
    const uint8_t clock[] = {5, 4, 3, 2, 1, 112};
    for (int i = 0; i < 6; ++i)
        w.setU8(12 + i, clock[i]);
    return r;
}

TEST_F(IOModuleWindows, CpuModuleStatusShowsTheRecordReadOnly)
{
    // 150 reads the same record as 148.
    for (int id : {148, 150}) {
        SCOPED_TRACE(id);
        bus.setModule(0, id);
        start720(id, 0);
        if (HasFatalFailure())
            return;
        device->model().setMemory(testdouble::ControllerDevice::StatusBase, statusRecord(0x01, 0x40));
        openFirst<TfmZaw84X>(QStringLiteral("IOModules_zaw_menu_%1").arg(id), [&](TfmZaw84X *w) {
            EXPECT_EQ(w->Status(), 0);
            EXPECT_FALSE(w->PanelText(0).isEmpty());
            EXPECT_EQ(w->PanelText(1), QStringLiteral("02/01/2012  03:04:05"));
            EXPECT_TRUE(w->CheckBox[3]->isChecked());
            EXPECT_FALSE(w->CheckBox[6]->isChecked());
            EXPECT_TRUE(w->CheckBox[1]->isChecked());
            EXPECT_TRUE(w->CheckBox[15]->isChecked());
            EXPECT_TRUE(w->CheckBox[12]->isChecked());
            EXPECT_EQ(w->stPowerup->text(), QStringLiteral("? 7"));
            EXPECT_EQ(w->stHardFail->text(), QStringLiteral("? 2"));
            EXPECT_EQ(w->stWdt->text(), QStringLiteral("? 3"));
            EXPECT_EQ(w->stScan->text(), QStringLiteral("1234"));
            // A click by the user is undone.
            QTest::mouseClick(w->CheckBox[6], Qt::LeftButton);
            EXPECT_FALSE(w->CheckBox[6]->isChecked());
            QTest::mouseClick(w->CheckBox[3], Qt::LeftButton);
            EXPECT_TRUE(w->CheckBox[3]->isChecked());
            shot(w, QStringLiteral("IOModules_zaw_oper_%1").arg(id));

            // The next tick shows the new record; a battery that is known gives plain counters.
            device->model().setMemory(testdouble::ControllerDevice::StatusBase, statusRecord(0x03, 0x00));
            w->Timer1Timer();
            EXPECT_TRUE(w->CheckBox[6]->isChecked());
            EXPECT_FALSE(w->CheckBox[15]->isChecked());
            EXPECT_EQ(w->stPowerup->text(), QStringLiteral("7"));
            w->PageControl1->setCurrentWidget(w->tsFail);
            shot(w, QStringLiteral("IOModules_zaw_fail_%1").arg(id));
            w->BtCpOk->click();
        });
        EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
        window.reset();
        dbl.stop();
        ModuleWindows::Clear();
    }
}

TEST_F(IOModuleWindows, CpuModuleOfAnotherIdReportsAndCloses)
{
    bus.setModule(0, 96);
    start720(148, 0);
    if (HasFatalFailure())
        return;
    const QList<QAction *> items = openMenu(QStringLiteral("IOModules_zaw_wrong_menu"));
    ASSERT_FALSE(items.isEmpty());
    items[0]->trigger();
    ASSERT_FALSE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(presenter.texts[0].contains(LoadText(TfmZaw84X::TextAccessFailed))) << presenter.texts.join(QLatin1Char('|')).toStdString();
}

// Slot 1 of a model 720 with a KIQ161, its block, I/O map and output image.
class Kiq161Window : public IOModuleWindows
{
protected:
    static constexpr int kSlot = 1;
    static constexpr int kOutputBase = 0x0400;

    void SetUp() override
    {
        IOModuleWindows::SetUp();
        bus.setRegisters(kSlot, 0, QByteArray("\x60\x20\x21", 3));
        bus.setRegisters(kSlot, 8, QByteArray("\x05", 1));
        QByteArray block;
        TIOModuleConfig::InitConfig(Kiq161Block::Id, 0, block, Kiq161Block::Size);
        bus.setBlock(kSlot, block);
        start720(Kiq161Block::Id, kSlot);
        if (HasFatalFailure())
            return;
        QByteArray ioMap(26, '\0');
        LeWriter(ioMap).setU16(10, kOutputBase);
        device->model().setMemory(testdouble::ControllerDevice::IoMap, ioMap);
    }
    QByteArray outputs(int address) const { return device->model().memory().mid(address, 8); }
};

TEST_F(Kiq161Window, LightsOutputToggleGeneratorTestAndSave)
{
    openFirst<TfmKiq161>(QStringLiteral("IOModules_kiq_menu"), [&](TfmKiq161 *w) {
        ASSERT_EQ(w->Status(), 0);
        EXPECT_EQ(w->PanelText(1), QStringLiteral("Hardware: R02"));
        EXPECT_EQ(w->PanelText(2), QStringLiteral("Firmware: R01"));
        EXPECT_EQ(w->PanelText(3), QStringLiteral("?"));
        EXPECT_FALSE(w->Modified());
        EXPECT_EQ(w->Light(0)->trafficLight(), 1);
        EXPECT_EQ(w->Light(1)->trafficLight(), 2);
        EXPECT_EQ(w->Light(2)->trafficLight(), 1);
        const int address = w->OutputAddress();
        ASSERT_GE(address, kOutputBase);
        device->model().setMemory(address, QByteArray(8, '\0'));

        // Double-clicking the O3 light inverts its byte in controller memory.
        QTest::mouseDClick(w->Light(11), Qt::LeftButton);
        EXPECT_EQ(outputs(address).at(3), char(0xFF));
        EXPECT_EQ(w->Light(11)->trafficLight(), 1);
        shot(w, QStringLiteral("IOModules_kiq_io"));

        // Enabling the generator and testing it.
        w->PageControl1->setCurrentWidget(w->tsFQG);
        w->cbEnaFQG->click();
        EXPECT_EQ(w->WorkingCopy().at(Kiq161Block::OutputO7), 2);
        EXPECT_TRUE(w->edFreq->isEnabled());
        EXPECT_EQ(w->lbFreq->text(), QStringLiteral("Frequencia 0..20000"));
        w->edFreq->setText(QStringLiteral("12345"));
        w->edDutty->setText(QStringLiteral("500"));
        w->btUpdate->click();
        ASSERT_FALSE(bus.moduleCommands(kSlot).isEmpty());
        EXPECT_EQ(bus.moduleCommands(kSlot).last(), QByteArray("\x10\x00\x39\x30\xF4\x01", 6));
        // A value that is no 16-bit integer is refused and nothing is sent.
        const auto sentBefore = bus.moduleCommands(kSlot).size();
        for (const char *bad : {"", "abc", "70000", "-1"}) {
            w->edFreq->setText(QString::fromLatin1(bad));
            w->btUpdate->click();
        }
        EXPECT_EQ(bus.moduleCommands(kSlot).size(), sentBefore);
        EXPECT_EQ(presenter.texts.size(), 4);
        presenter.texts.clear();

        // Monostable with the complementary output: the O6/O7 lights go grey once saved.
        w->rgMode->button(1)->click();
        w->cbFQG_O6->click();
        EXPECT_EQ(w->WorkingCopy().at(Kiq161Block::OutputO7), 3);
        EXPECT_EQ(w->WorkingCopy().at(Kiq161Block::OutputO6), 8);
        EXPECT_EQ(w->lbFreq->text(), QStringLiteral("Período 0..2000"));
        EXPECT_TRUE(w->BitSave->isEnabled());
        w->tmAtualizaTimer();
        EXPECT_NE(w->Light(15)->trafficLight(), 0);
        shot(w, QStringLiteral("IOModules_kiq_generator"));
        w->BitSave->click();
        EXPECT_FALSE(w->Modified());
        EXPECT_EQ(bus.block(kSlot), w->WorkingCopy());
        EXPECT_EQ(bus.moduleCommands(kSlot).last(), QByteArray("\x20\x00", 2));
        w->tmAtualizaTimer();
        EXPECT_EQ(w->Light(15)->trafficLight(), 0);
        EXPECT_EQ(w->Light(14)->trafficLight(), 0);

        // Disabling clears the three generator bytes together.
        w->cbEnaFQG->click();
        const QByteArray work = w->WorkingCopy();
        EXPECT_EQ(work.at(12) | work.at(19) | work.at(20), 0);
        EXPECT_TRUE(w->Modified());

        // A save that fails at close keeps the window open with its edits.
        bus.setControllerStatus(6);
        presenter.answers = {MbAnswer::Yes};
        w->BtCpOk->click();
        EXPECT_TRUE(w->isVisible()) << presenter.texts.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(w->Modified());
        bus.setControllerStatus(0);
        presenter.answers = {MbAnswer::Yes};
        w->BtCpOk->click();
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(bus.block(kSlot).mid(2), work.mid(2));
    });
}

TEST_F(Kiq161Window, DamagedBlockStartsFromDefaultsAndCountsAsModified)
{
    QByteArray damaged = bus.block(kSlot);
    damaged[7] = 9;
    bus.setBlock(kSlot, damaged);
    openFirst<TfmKiq161>(QStringLiteral("IOModules_kiq_damaged_menu"), [&](TfmKiq161 *w) {
        EXPECT_EQ(w->Status(), 0);
        EXPECT_TRUE(w->Modified());
        EXPECT_EQ(w->WorkingCopy().mid(2), QByteArray("\x10\x60", 2) + QByteArray(17, '\0'));
        w->BtCancel->click();
    });
}

} // namespace
