// The online windows of the R4N bus modules, opened from the real main window's
// hardware-modules menu against a controller double with a module bus.

#include "ModulesMenuFixture.h"

#include "korvel/hardware/ui/IOModuleWindows.h"
#include "korvel/hardware/ui/TfmZaw84X.h"
#include "tests/double/ModuleBusDouble.h"

#include <QCheckBox>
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

} // namespace
