// The online windows of the R4N bus modules, opened from the real main window's
// hardware-modules menu against a controller double with a module bus.

#include "ModulesMenuFixture.h"
#include "comm/tests/KeptIdentificationCheck.h"
#include "korvel/app/tests/SilentLineProbe.h"

#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "korvel/hardware/Kiq161Block.h"
#include "korvel/hardware/TIOModuleAccess.h"
#include "korvel/hardware/ui/IOModuleWindows.h"
#include "korvel/hardware/ui/ModuleWait.h"
#include "korvel/hardware/ui/TfmKiq161.h"
#include "korvel/hardware/ui/TfmNyf340.h"
#include "korvel/hardware/ui/TfmNyf341.h"
#include "korvel/hardware/ui/TfmZaw84X.h"
#include "tests/double/ModuleBusDouble.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QCheckBox>
#include <QLineEdit>
#include "support/ui/TTrafficLight.h"
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using testdouble::ModuleBusDouble;

// Opens the bus module windows from the main window's menu and checks both what they show and what
// reaches the controller double. A fixture or test first loads the module bus with registers, then
// links the model, then writes controller memory such as the I/O map, and only then opens the
// window, whose first read must find all of this in place. The window is driven by a lambda that
// runs while it is modal. The tests share the bus, the network double and the message presenter,
// so faults, queued answers and collected texts are cleared between the steps that count them.
class IOModuleWindows : public ModulesMenuAcceptance
{
protected:
    // A model 720 whose bus and module list hold `id` in `slot`, linked over loopback TCP.
    void start720(int id, int slot)
    {
        startLinked(4, 33, 720, [&] {
            // This fills only the list from which the menu is built. What the bus answers for the
            // slot is set separately through setModule or setRegisters, so a test can list one id
            // and put another in the slot to get a mismatch.
            moduleList({{id, slot, 0, 0x21}});
            // Bus requests arriving at the device are answered by the fixture's own bus member.
            // Registers, command results and failures that a test sets later therefore take effect
            // at the next request, even with a window open.
            device->setServiceExtension([this](const QByteArray &d) { return bus.answer(d); });
        }, true);
        InstallIOModuleWindows();
    }
    // Triggers the menu item of the first listed module; `drive` runs in the window.
    template<class W>
    void openFirst(const QString &menuShot, std::function<void(W *)> drive)
    {
        const QList<QAction *> items = openMenu(menuShot);
        ASSERT_FALSE(items.isEmpty());
        bool ran = false;
        // The driver is armed before the trigger because the window is modal, and the lambda has
        // to run while trigger() is still on the stack. That is also why capturing ran and drive
        // by reference is sound.
        whenModal<W>([&](W *w) {
            ran = true;
            // The first values come through the port's worker after the window opened.
            if constexpr (requires { w->PollPending(); }) {
                // The requires test lets the template accept window classes without PollPending.
                // Where it exists, drive starts only once the first poll has finished, so the
                // tests can check values at once; a test that must see the window while it is
                // still reading can't use openFirst.
                ASSERT_TRUE(socktest::waitUntil([w] { return !w->PollPending(); }, 30000));
            }
            drive(w);
        });
        items[0]->trigger();
        // Catches a menu item that opened no window, or one of another class than W. Without it
        // the checks inside drive would be skipped and the test would pass.
        EXPECT_TRUE(ran);
    }

    // A running total of the command 140 requests the double has received, reads as well as
    // writes. Tests take it before and after an action; equal counts mean that the action caused
    // no bus traffic at all.
    int dev140() const { return int(comptest::requestsOf(dbl, 140).size()); }
    // Every later module-bus request (command 140) goes unanswered, on all its tries.
    void silenceTheBus()
    {
        // One faulty request can be sent several times, so a stock of 64 drops is queued to
        // outlast the tries. Whatever is left stays queued, and a test has to call
        // net.clearFaults() before it expects the bus to answer again.
        for (int i = 0; i < 64; ++i)
            net.queueFaultOn([](const testdouble::ScpRequest &r) { return r.command == 140; }, testdouble::Fault::drop());
    }
    ModuleBusDouble bus;
};

// Counts the ticks of a 5-ms timer while it lives: the window thread handles its events.
struct Ticker {
    Ticker(std::function<void()> each = {})
    {
        // The timer is a member, so it is destroyed with the Ticker and the lambda holding this
        // can't run afterwards. The callback runs inside the window thread's event loop, including
        // the loop of a modal window, after the count has been raised.
        QObject::connect(&timer, &QTimer::timeout, [this, each] {
            ++ticks;
            if (each)
                each();
        });
        timer.start(5);
    }
    QTimer timer;
    int ticks = 0;
};

// The third-generation status record: flags, counters, scan, clock.
QByteArray statusRecord(int byte0, int byte3)
{
    // Offset 18 is never written and stays zero. Only bytes 0 and 3 vary between calls, so a
    // difference on screen between two records comes from those flags and not from the counters or
    // the clock.
    QByteArray r(19, '\0');
    LeWriter w(r);
    w.setU8(0, uint8_t(byte0));
    w.setU8(1, 0x81);
    w.setU8(2, 0x24);
    w.setU8(3, uint8_t(byte3));
    // The four counters are words at offsets 4, 6, 8 and 10 with different values, so a swapped
    // field shows up: 7 appears as stPowerup, 2 as stHardFail, 1234 as stScan and 3 as stWdt.
    w.setU16(4, 7);
    w.setU16(6, 2);
    w.setU16(8, 1234);
    w.setU16(10, 3);
    // Seconds, minutes, hours, day, month and years since 1900, in that order: 5, 4, 3, 2, 1, 112
    // is shown as 02/01/2012 03:04:05. Each value differs from the others, so a wrong order can't
    // go unnoticed.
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
        // A failed ASSERT inside start720 leaves only that function. Without this check the test
        // would go on with a device or window that may not exist.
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
            // With 0x40 set in byte 3 the powerup, hardware failure and watchdog counters carry a
            // "? " in front, while the scan time stays plain. The later record has byte 3 at zero
            // and the same counter reads "7".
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
            // It reads over the session's access and leaves it the directory and
            // identification its other users read before (marked here).
            device->model().setMemory(testdouble::ControllerDevice::StatusBase, statusRecord(0x03, 0x00));
            TGIIPlcAccess *gii = window->Session().GIIPlcAccess();
            ASSERT_TRUE(gii);
            expectIdentificationKept(*gii, [&] { w->Timer1Timer(); });
            // Timer1Timer only posts the read and returns, so the controls still show the old
            // record at this point. The checks below are valid only once the answer has been taken
            // over.
            ASSERT_TRUE(socktest::waitUntil([w] { return !w->PollPending(); }, 30000));
            EXPECT_TRUE(w->CheckBox[6]->isChecked());
            EXPECT_FALSE(w->CheckBox[15]->isChecked());
            EXPECT_EQ(w->stPowerup->text(), QStringLiteral("7"));
            w->PageControl1->setCurrentWidget(w->tsFail);
            shot(w, QStringLiteral("IOModules_zaw_fail_%1").arg(id));
            w->BtCpOk->click();
        });
        EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
        // The second pass of the loop links again from the start. The window goes first, while the
        // double it talks to still runs, then the double, and last the registered module windows,
        // which start720 installs anew.
        window.reset();
        dbl.stop();
        ModuleWindows::Clear();
    }
}

// The status poll with the controller silent: a tick posts its read and returns, the next
// shows "?" and greys the flags while the answer is late, the failure leaves them so; once
// the controller answers the record comes back.
TEST_F(IOModuleWindows, CpuModuleStatusPollNeverWaitsForASilentController)
{
    bus.setModule(0, 148);
    start720(148, 0);
    if (HasFatalFailure())
        return;
    device->model().setMemory(testdouble::ControllerDevice::StatusBase, statusRecord(0x01, 0x00));
    openFirst<TfmZaw84X>(QStringLiteral("IOModules_zaw_silent_menu"), [&](TfmZaw84X *w) {
        // A failed ASSERT returns from this lambda with the window still open, and the menu
        // trigger would then never come back. The guard closes the window on each way out.
        const auto close = qScopeGuard([w] { w->reject(); });
        ASSERT_EQ(w->Status(), 0);
        // From here on polls come only from the explicit Timer1Timer calls. A tick of the window's
        // own timer could otherwise post a read or change the display between two checks.
        w->Timer1->stop();
        EXPECT_EQ(w->stPowerup->text(), QStringLiteral("7"));
        // The status record is read from controller memory with command 130, not over the module
        // bus, so silenceTheBus, which matches command 140, would have no effect here.
        for (int i = 0; i < 64; ++i)
            net.queueFaultOn([](const testdouble::ScpRequest &r) { return r.command == 130; }, testdouble::Fault::drop());
        Ticker ticker;
        w->Timer1Timer();
        ASSERT_TRUE(w->PollPending());
        // The ticks can be counted only if the event loop runs. Seeing more than two of them with
        // the read still pending afterwards proves that the wait for the controller takes place
        // outside the window thread.
        ASSERT_TRUE(socktest::waitUntil([&] { return ticker.ticks > 2; }, 30000));
        EXPECT_TRUE(w->PollPending()) << "the ticks came while the read was outstanding";
        w->Timer1Timer();
        EXPECT_EQ(w->stPowerup->text(), QStringLiteral("?"));
        EXPECT_FALSE(w->CheckBox[3]->isEnabled());
        // The limit is twice the usual one because the read fails only after its tries have each
        // run out of time.
        ASSERT_TRUE(socktest::waitUntil([&] { return !w->PollPending(); }, 60000));
        EXPECT_EQ(w->stScan->text(), QStringLiteral("?"));
        shot(w, QStringLiteral("IOModules_zaw_silent"));

        net.clearFaults();
        // The new record differs from the first in byte 0, 0x03 instead of 0x01. CheckBox[6] being
        // set below thus shows that fresh data arrived and not that the old display was merely
        // enabled again.
        device->model().setMemory(testdouble::ControllerDevice::StatusBase, statusRecord(0x03, 0x00));
        w->Timer1Timer();
        ASSERT_TRUE(socktest::waitUntil([&] { return !w->PollPending(); }, 30000));
        EXPECT_EQ(w->stPowerup->text(), QStringLiteral("7"));
        EXPECT_TRUE(w->CheckBox[6]->isChecked());
        EXPECT_TRUE(w->CheckBox[3]->isEnabled());
        EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
    });
}

TEST_F(IOModuleWindows, CpuModuleOfAnotherIdReportsAndCloses)
{
    // The list says 148, so the menu offers the CPU module window, while the module in the slot
    // answers as 96. The mismatch can come to light only when the window reads the module.
    bus.setModule(0, 96);
    start720(148, 0);
    if (HasFatalFailure())
        return;
    const QList<QAction *> items = openMenu(QStringLiteral("IOModules_zaw_wrong_menu"));
    ASSERT_FALSE(items.isEmpty());
    // Triggered directly and not through openFirst, which would fail when no window stays open to
    // be driven. The outcome to check here is the message.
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
        // 0x05 has bits 0 and 2 set and bit 1 clear. The window test expects lights 0 and 2 in
        // state 1 and light 1 in state 2 accordingly.
        bus.setRegisters(kSlot, 8, QByteArray("\x05", 1));
        QByteArray block;
        // A valid default block lets the window open unmodified. The damaged-block test takes this
        // same block from the bus and alters one byte of it.
        TIOModuleConfig::InitConfig(Kiq161Block::Id, 0, block, Kiq161Block::Size);
        bus.setBlock(kSlot, block);
        start720(Kiq161Block::Id, kSlot);
        if (HasFatalFailure())
            return;
        QByteArray ioMap(26, '\0');
        // The word at offset 10 of the I/O map tells the window where the digital outputs start;
        // the analog output windows use the word at offset 24 instead. It can be written only
        // after start720, since the device comes with the link.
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
        // Starting from zeros makes the toggle below predictable: the inverse of 0x00 is 0xFF. The
        // address is taken from the window, because the module's outputs need not begin exactly at
        // the base.
        device->model().setMemory(address, QByteArray(8, '\0'));

        // Double-clicking the O3 light inverts its byte in controller memory.
        QTest::mouseDClick(w->Light(11), Qt::LeftButton);
        // Output lights start at index 8, so light 11 belongs to byte 3. The memory is checked
        // without waiting because the write is finished when the double-click returns; the light
        // itself changes only with a poll, hence the wait that follows.
        EXPECT_EQ(outputs(address).at(3), char(0xFF));
        ASSERT_TRUE(socktest::waitUntil([w] { return !w->PollPending(); }, 30000));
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
        // After the bytes 10 00 come the two values as little-endian words: 12345 is 0x3039 and
        // goes out as 39 30, 500 is 0x01F4 and goes out as F4 01.
        EXPECT_EQ(bus.moduleCommands(kSlot).last(), QByteArray("\x10\x00\x39\x30\xF4\x01", 6));
        // A value that is no 16-bit integer is refused and nothing is sent.
        const auto sentBefore = bus.moduleCommands(kSlot).size();
        // The four texts are an empty one, a non-number, a value above 65535 and one below zero.
        // Each must give exactly one message, which the count of 4 below confirms.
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
        refreshed(w);
        // The lights follow the configuration the module holds, not the working copy. The change
        // is still unsaved here, so light 15 must not be grey yet; after the save the same refresh
        // turns it and light 14 to 0.
        EXPECT_NE(w->Light(15)->trafficLight(), 0);
        shot(w, QStringLiteral("IOModules_kiq_generator"));
        w->BitSave->click();
        EXPECT_FALSE(w->Modified());
        // Saving makes the module's block equal to the working copy byte for byte, and the last
        // module command is then 20 00. The generator test command seen before must not be the
        // last one any more.
        EXPECT_EQ(bus.block(kSlot), w->WorkingCopy());
        EXPECT_EQ(bus.moduleCommands(kSlot).last(), QByteArray("\x20\x00", 2));
        refreshed(w);
        EXPECT_EQ(w->Light(15)->trafficLight(), 0);
        EXPECT_EQ(w->Light(14)->trafficLight(), 0);

        // Disabling clears the three generator bytes together.
        w->cbEnaFQG->click();
        // Kept as a copy because it is compared with the module's block after the window has
        // closed.
        const QByteArray work = w->WorkingCopy();
        // The OR of the three bytes is zero only when each of them is zero, so one check covers
        // them all.
        EXPECT_EQ(work.at(12) | work.at(19) | work.at(20), 0);
        EXPECT_TRUE(w->Modified());

        // A save that fails at close keeps the window open with its edits.
        bus.setControllerStatus(6);
        // Each attempt to close with unsaved edits asks again, so a Yes is queued for both
        // attempts. The controller status is set back to 0 before the second one, which then saves
        // and closes.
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
    // In the default block this byte is zero, as the expected working copy below shows, so 9 is a
    // real change. It has to be in place before the window opens, because the block is read at
    // that moment.
    damaged[7] = 9;
    bus.setBlock(kSlot, damaged);
    openFirst<TfmKiq161>(QStringLiteral("IOModules_kiq_damaged_menu"), [&](TfmKiq161 *w) {
        // Damaged contents are not an access failure: the status stays 0 and the window remains
        // usable. It counts as modified because the defaults now in the working copy differ from
        // what the module holds.
        EXPECT_EQ(w->Status(), 0);
        EXPECT_TRUE(w->Modified());
        EXPECT_EQ(w->WorkingCopy().mid(2), QByteArray("\x10\x60", 2) + QByteArray(17, '\0'));
        w->BtCancel->click();
    });
}


// An NYF340 in slot 2 of a model 720, its analog-output image at 0500h.
class Nyf340Window : public IOModuleWindows
{
protected:
    static constexpr int kSlot = 2;
    static constexpr int kAnalogOut = 0x0500;

    void SetUp() override
    {
        IOModuleWindows::SetUp();
        // The waits are recorded instead of slept, which keeps the test fast and lets it check
        // their lengths. The hook is static and captures this fixture, so TearDown has to clear it
        // before the fixture goes away.
        TfmNyf340::Waiter = [this](int ms) { waits << ms; };
        QByteArray config(128, '\0');
        config[0] = 0x03;
        config[2] = 0x01;
        // Sample counts are stored less one: 4 here is shown as 5 in the window.
        config[38] = 4;  // 5 samples
        config[39] = 20; // slope
        // Ten channels with four bytes each. The bytes at 42 + 4i and 43 + 4i are the gain as a
        // fraction, so 1/1 is a gain of 1.000; channel 3 has its pair at 54 and 55.
        for (int i = 0; i < 10; ++i) {
            config[42 + 4 * i] = 1;
            config[43 + 4 * i] = 1;
        }
        bus.setModule(kSlot, 208);
        bus.setRegisters(kSlot, 128, config);
        bus.setFactory(kSlot, config);
        QByteArray values(16, '\0');
        LeWriter v(values);
        v.setU16(0, 4095);
        v.setU16(2, 0xFFFF);
        v.setU16(4, 0);
        // The readings lie inside the 128 configuration bytes written above, so they must be set
        // after them or they would be overwritten with zeros. On the 4 to 20 scale 4095 reads
        // 20.00 and 0 reads 4.00, while 0xFFFF gives the no-signal text.
        bus.setRegisters(kSlot, 128 + 14, values);
        start720(208, kSlot);
        if (HasFatalFailure())
            return;
        QByteArray ioMap(26, '\0');
        LeWriter(ioMap).setU16(24, kAnalogOut);
        device->model().setMemory(testdouble::ControllerDevice::IoMap, ioMap);
    }
    void TearDown() override
    {
        TfmNyf340::Waiter = {};
        IOModuleWindows::TearDown();
    }
    QList<int> waits;
};

// "Salva Parâmetros" with the bus silent waits on the line with the window thread free, its
// failure named as before; once the bus answers it saves. Against a silent bus the window
// comes up at once, unread and greyed, while its first read waits, then says it could not
// read the module.
TEST_F(Nyf340Window, TheWindowThreadStaysFreeWhileTheBusIsSilent)
{
    openFirst<TfmNyf340>(QStringLiteral("IOModules_nyf340_silent_menu"), [&](TfmNyf340 *w) {
        const auto close = qScopeGuard([w] { w->reject(); });
        ASSERT_EQ(w->Status(), 0);
        w->edSamples->setText(QStringLiteral("7"));
        presenter.texts.clear();
        silenceTheBus();
        bool greyed = false;
        SilentLineProbe probe(window->ComPort());
        // Runs while the save is waiting on the silent line, the only time when the greyed buttons
        // can be seen; after BitSaveClick returns they are enabled again. It must be set before
        // the probe starts.
        probe.onTheLine = [&] { greyed = !w->BtCpOk->isEnabled(); };
        probe.start();
        // Called directly and not by a click so that the returned code can be checked below.
        const int r = w->BitSaveClick();
        probe.stop();
        EXPECT_TRUE(probe.turnedOnTheLine) << "the window thread was held while the save waited";
        EXPECT_EQ(probe.heldRequests(), 0) << "the save held the window thread while the bus was silent";
        EXPECT_TRUE(TMplComPort::StationUnreachable(r)) << r;
        EXPECT_TRUE(greyed);
        EXPECT_TRUE(w->BtCpOk->isEnabled());
        ASSERT_EQ(presenter.texts.size(), 1);
        EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("Comunicação > "))) << presenter.texts[0].toStdString();
        net.clearFaults();
        // Dropping what was recorded so far leaves just the waits of the successful save, which
        // must be a single one of 500 ms.
        waits.clear();
        ASSERT_EQ(w->BitSaveClick(), 0);
        EXPECT_EQ(waits, QList<int> {500});
        EXPECT_FALSE(w->Modified());
    });

    // Opened with the bus silent.
    const QList<QAction *> items = openMenu(QStringLiteral("IOModules_nyf340_silent_menu2"));
    ASSERT_FALSE(items.isEmpty());
    silenceTheBus();
    presenter.texts.clear();
    bool shownUnread = false, closed = false;
    int status = 0;
    QString title, footer;
    // openFirst waits for the first read before it drives the window, but here the state during
    // that read is what matters. The ticker therefore watches from inside the modal loop, notes
    // the unread window, and closes it once the opening has ended.
    Ticker ticker([&] {
        auto *w = qobject_cast<TfmNyf340 *>(QApplication::activeModalWidget());
        if (!w || closed)
            return;
        if (ModuleWait::Opening(w)) {
            shownUnread = shownUnread || (w->isVisible() && !w->btUpdate->isEnabled());
            return;
        }
        // Set before the picture and the close so that a later tick doesn't go through this part
        // again. The status and texts are copied out because they are checked after the window is
        // gone.
        closed = true;
        status = w->Status();
        title = w->windowTitle();
        footer = w->PanelText(3);
        shot(w, QStringLiteral("IOModules_nyf340_silent_open"));
        w->reject();
    });
    items[0]->trigger();
    EXPECT_TRUE(shownUnread) << "the window was on screen while its first read waited";
    EXPECT_TRUE(closed);
    EXPECT_TRUE(TMplComPort::StationUnreachable(status)) << status;
    EXPECT_EQ(title, LoadText(16997));
    EXPECT_NE(footer, LoadText(16994)) << "a silent bus is not an incompatible module";
    EXPECT_FALSE(footer.isEmpty());
    net.clearFaults();
}

TEST_F(Nyf340Window, CalibrationCommandsValuesAndOutputTest)
{
    openFirst<TfmNyf340>(QStringLiteral("IOModules_nyf340_menu"), [&](TfmNyf340 *w) {
        ASSERT_EQ(w->Status(), 0);
        EXPECT_EQ(w->PanelText(1), QStringLiteral("Firmware: R03"));
        EXPECT_EQ(w->PanelText(2), LoadText(16985));
        EXPECT_EQ(w->edSamples->text(), QStringLiteral("5"));
        EXPECT_EQ(w->stValue[0]->text(), QStringLiteral("20.00"));
        EXPECT_EQ(w->stValue[1]->text(), LoadText(16927));
        EXPECT_EQ(w->stValue[2]->text(), QStringLiteral("4.00"));
        shotPages(w, w->PageControl1, QStringLiteral("IOModules_nyf340"));
        // With the maximum equal to the minimum of 4 the scale has no span, so no value can be
        // computed and the window shows "?". The text is read at the next poll, which is why a
        // refresh follows each edit.
        w->edAiMax->setText(QStringLiteral("4"));
        refreshed(w);
        EXPECT_EQ(w->stValue[0]->text(), QStringLiteral("?"));
        w->edAiMax->setText(QStringLiteral("20"));
        refreshed(w);
        shot(w, QStringLiteral("IOModules_nyf340_inputs"));

        // Gain 1.25 on input 3 goes to registers 54/55 as 5/4.
        w->edGain[3]->setText(QStringLiteral("1.25"));
        w->btUpdate->click();
        QByteArray regs = bus.registers(kSlot);
        EXPECT_EQ(regs.at(128 + 54), 5);
        EXPECT_EQ(regs.at(128 + 55), 4);
        // Update writes the registers the module works with but does not store them. The window
        // stays modified until the save sends command 65, after which the stored copy holds 5 and
        // 4 as well.
        EXPECT_TRUE(w->Modified());
        EXPECT_TRUE(w->BitSave->isEnabled());

        // A typed text that is no number or out of range writes nothing.
        const auto writes = dev140();
        w->edGain[4]->setText(QStringLiteral("abc"));
        w->btUpdate->click();
        w->edGain[4]->setText(QStringLiteral("6"));
        w->btUpdate->click();
        EXPECT_EQ(dev140(), writes);
        EXPECT_EQ(presenter.texts.size(), 2);
        presenter.texts.clear();
        // Puts a valid gain back, so that the refused text doesn't get in the way of the save that
        // follows.
        w->edGain[4]->setText(QStringLiteral("1"));

        w->BitSave->click();
        EXPECT_EQ(bus.commands(kSlot).last(), 65);
        EXPECT_EQ(waits, QList<int> {500});
        EXPECT_FALSE(w->Modified());
        EXPECT_EQ(bus.stored(kSlot).mid(54, 2), QByteArray("\x05\x04", 2));

        w->BitDefault->click();
        EXPECT_EQ(bus.commands(kSlot).last(), 64);
        EXPECT_EQ(w->edGain[3]->text(), QStringLiteral("1.000"));
        // The factory gain of 1/1 is back in the registers while the stored copy still has 5/4
        // from the save before. This difference is what makes the window count as modified.
        EXPECT_TRUE(w->Modified());

        // A failed command result is reported and the stored copy stays.
        bus.setCommandResult(17);
        w->BitSave->click();
        EXPECT_EQ(presenter.texts.size(), 1);
        EXPECT_TRUE(w->Modified());
        bus.setCommandResult(0);
        presenter.texts.clear();

        // The link drops: the pending change cannot be saved, and the button says so until
        // a poll finds the controller again.
        ASSERT_TRUE(w->BitSave->isEnabled());
        // The port is read before the stop because the double has to come back on the same one,
        // where the window looks for it.
        const uint16_t tcpPort = net.tcpPort();
        net.stop();
        refreshed(w);
        EXPECT_TRUE(w->Modified());
        EXPECT_FALSE(w->BitSave->isEnabled());
        ASSERT_TRUE(net.start(tcpPort));
        // The first polls after the restart may still fail while the link is being set up. Each
        // round therefore posts a poll, waits for its end and tests the button, until the limit of
        // 60 s.
        EXPECT_TRUE(socktest::waitUntil(
            [&] {
                w->tmAtualizaTimer();
                return socktest::waitUntil([w] { return !w->PollPending(); }, 30000) && w->BitSave->isEnabled();
            },
            60000));
        // Messages from the time without a link are dropped, so the check for an empty list below
        // covers the output test alone.
        presenter.texts.clear();

        // Output test: S1 lands two bytes above S0; values beyond the scale are clamped.
        w->PageControl1->setCurrentWidget(w->tsAout);
        w->edA0Value->setText(QStringLiteral("20"));
        w->SpeedButton1->click();
        // 25 is above the maximum of 20 and is clamped to 4095, the same word as S0. The search
        // below relies on this when it looks through the whole memory for two neighbouring words
        // of 4095.
        w->edA1Value->setText(QStringLiteral("25"));
        w->SpeedButton2->click();
        EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
        const QByteArray mem = device->model().memory();
        // Two adjacent full-scale words: S0 and, two bytes above, S1.
        int s0 = -1;
        for (int a = 0; a + 4 <= mem.size(); ++a)
            if (LeReader(mem).u16At(a) == 4095 && LeReader(mem).u16At(a + 2) == 4095) {
                s0 = a;
                break;
            }
        EXPECT_GE(s0, 0);
        shot(w, QStringLiteral("IOModules_nyf340_outputs"));

        // Closing modified asks, and Yes stores.
        presenter.answers = {MbAnswer::Yes};
        w->BtCpOk->click();
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(bus.commands(kSlot).last(), 65);
    });
}

// The address of the only full-scale word among the 32 from `base`, -1 when there is
// none or more than one.
int fullScaleAt(const QByteArray &memory, int base)
{
    const QByteArray mem = memory.mid(base, 64);
    int at = -1;
    for (int a = 0; a + 2 <= mem.size(); a += 2)
        if (LeReader(mem).u16At(a) == 4095) {
            // A second hit makes the result ambiguous and gives -1. Callers must therefore take
            // the first output off full scale before they look for the second one.
            if (at >= 0)
                return -1;
            at = base + a;
        }
    return at;
}

// An NYF340 in slot 2 of a model 700 (dual-port generation, pty): the menu reads the
// processor module's slot table, the output test goes by the second-generation records.
TEST_F(IOModuleWindows, Nyf340OutputTestOnAModel700)
{
    constexpr int kSlot = 2;
    TfmNyf340::Waiter = [](int) {};
    QByteArray table(104, '\0');
    LeWriter t(table);
    // The table has 8 leading bytes and then two words for each of 24 slots, 104 bytes in all.
    // Slots without a module get the filler words. Slot 2 has its first word at offset 16; its
    // value 0xC0D0 carries the module id 208 in the low byte, 0xD0.
    for (int s = 0; s < 24; ++s)
        t.setU16(8 + 4 * s, 0xC0FF), t.setU16(10 + 4 * s, 0xFFFF);
    t.setU16(8 + 4 * kSlot, 0xC0D0);
    bus.setRegisters(0, 128, table);
    bus.setModule(kSlot, 208);
    QByteArray config(128, '\0');
    for (int i = 0; i < 10; ++i)
        config[42 + 4 * i] = config[43 + 4 * i] = 1;
    bus.setRegisters(kSlot, 128, config);
    startLinked(3, 32, 700, [&] {
        // Clears the 32 words that fullScaleAt searches, so a 4095 found there comes from the
        // output test.
        device->model().setMemory(0x0600, QByteArray(64, '\0'));
        device->setServiceExtension([this](const QByteArray &d) { return bus.answer(d); });
        device->model().setMemory(testdouble::ControllerDevice::SpecBase + 39, QByteArray("\x01\xD0\x00\x02", 4));
        QByteArray ioMap(26, '\0');
        LeWriter(ioMap).setU16(24, 0x0600);
        device->model().setMemory(testdouble::ControllerDevice::IoMap, ioMap);
    });
    if (HasFatalFailure())
        return;
    InstallIOModuleWindows();
    openFirst<TfmNyf340>(QStringLiteral("IOModules_nyf340_700_menu"), [&](TfmNyf340 *w) {
        ASSERT_EQ(w->Status(), 0);
        w->PageControl1->setCurrentWidget(w->tsAout);
        w->edA0Value->setText(QStringLiteral("20"));
        w->SpeedButton1->click();
        EXPECT_EQ(fullScaleAt(device->model().memory(), 0x0600), 0x0600);
        // 4 is the low end of the scale and takes S0 off full scale, which leaves S1 as the single
        // 4095, at 0x0602.
        w->edA0Value->setText(QStringLiteral("4"));
        w->SpeedButton1->click();
        w->edA1Value->setText(QStringLiteral("20"));
        w->SpeedButton2->click();
        EXPECT_EQ(fullScaleAt(device->model().memory(), 0x0600), 0x0602);
        EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
        shot(w, QStringLiteral("IOModules_nyf340_700_outputs"));
        w->BtCancel->click();
    });
    // This test runs on the base fixture, whose TearDown knows nothing of the hook, so it is
    // cleared here.
    TfmNyf340::Waiter = {};
}

// An NYF341 in slot 3 of a model 720: PT100 inputs 4.0 \u00b0C and no signal, analog
// inputs full scale, no signal, zero and half scale.
class Nyf341Window : public IOModuleWindows
{
protected:
    static constexpr int kSlot = 3;
    static constexpr int kAnalogOut = 0x0500;

    void SetUp() override
    {
        IOModuleWindows::SetUp();
        TfmNyf341::Waiter = [this](int ms) { waits << ms; };
        QByteArray config(128, '\0');
        LeWriter c(config);
        c.setU8(0, 0x05);
        c.setU8(34, 9);   // 10 samples
        c.setU8(35, 20);
        c.setU16(36, 24); // zero adjustment of channel 0
        // Temperatures are stored in tenths: 2560 is shown as 256.0 and the 1500 of the second
        // channel as 150.0.
        c.setU16(38, 2560);
        c.setU16(42, 1500);
        c.setU8(44, 4);
        c.setU8(45, 20);
        for (int i = 0; i < 6; ++i)
            c.setU8(48 + 4 * i, 1), c.setU8(49 + 4 * i, 1);
        // Six readings from offset 14, the two PT100 channels first. 40 is 4.0 degrees and 4096
        // means no signal there, while the analog inputs go up to 4095 and use 0xFFFF for no
        // signal.
        c.setU16(14, 40);
        c.setU16(16, 4096);
        c.setU16(18, 4095);
        c.setU16(20, 0xFFFF);
        c.setU16(22, 0);
        c.setU16(24, 2048);
        // The bus gets moduleId but the menu list below always gets 212. A derived fixture that
        // changes the id before calling this SetUp thus has the NYF341 window opened on another
        // module.
        bus.setModule(kSlot, moduleId);
        bus.setRegisters(kSlot, 128, config);
        bus.setFactory(kSlot, config);
        start720(212, kSlot);
        if (HasFatalFailure())
            return;
        QByteArray ioMap(26, '\0');
        LeWriter(ioMap).setU16(24, kAnalogOut);
        device->model().setMemory(testdouble::ControllerDevice::IoMap, ioMap);
    }
    void TearDown() override
    {
        TfmNyf341::Waiter = {};
        IOModuleWindows::TearDown();
    }
    QByteArray regs() const { return bus.registers(kSlot).mid(128); }
    QList<int> waits;
    int moduleId = 212;
};

TEST_F(Nyf341Window, PagesZeroAdjustmentStoreAndOutputTest)
{
    openFirst<TfmNyf341>(QStringLiteral("IOModules_nyf341_menu"), [&](TfmNyf341 *w) {
        ASSERT_EQ(w->Status(), 0);
        EXPECT_EQ(w->PanelText(1), QStringLiteral("Firmware: R05"));
        EXPECT_EQ(w->PanelText(2), QString());
        EXPECT_EQ(w->PageControl1->tabText(0), QStringLiteral("Entradas pt100"));
        EXPECT_EQ(w->btZeroE[0]->text(), LoadText(16983));
        EXPECT_EQ(w->edPtSamples->text(), QStringLiteral("10"));
        EXPECT_EQ(w->edItSamples->text(), QStringLiteral("5"));
        EXPECT_EQ(w->edMaxTp[0]->text(), QStringLiteral("256.0"));
        EXPECT_EQ(w->edMaxTp[1]->text(), QStringLiteral("150.0"));
        EXPECT_EQ(w->stValue[0]->text(), QStringLiteral("4.0"));
        EXPECT_TRUE(w->btZeroE[0]->isEnabled());
        EXPECT_EQ(w->stValue[1]->text(), LoadText(16927));
        EXPECT_FALSE(w->btZeroE[1]->isEnabled());
        EXPECT_EQ(w->stValue[2]->text(), QStringLiteral("20.00"));
        EXPECT_EQ(w->stValue[3]->text(), LoadText(16927));
        EXPECT_EQ(w->stValue[4]->text(), QStringLiteral("4.00"));
        shot(w, QStringLiteral("IOModules_nyf341_pt100"));
        shotPages(w, w->PageControl1, QStringLiteral("IOModules_nyf341"));

        // The test scale is read at every tick; the range label follows the edits.
        w->PageControl1->setCurrentWidget(w->tsAnlITInp);
        w->edAiMax->setText(QStringLiteral("4"));
        refreshed(w);
        EXPECT_EQ(w->stValue[2]->text(), QStringLiteral("?"));
        // The range label follows the typing at once, so no refresh is needed before the check;
        // the measured values change only with a poll.
        w->edAiMin->setText(QStringLiteral("x"));
        EXPECT_EQ(w->lbRange->text(), QStringLiteral(".?."));
        w->edAiMin->setText(QStringLiteral("0"));
        w->edAiMax->setText(QStringLiteral("10"));
        refreshed(w);
        EXPECT_EQ(w->lbRange->text(), QStringLiteral("0..10"));
        EXPECT_EQ(w->stValue[2]->text(), QStringLiteral("10.00"));
        shot(w, QStringLiteral("IOModules_nyf341_inputs"));

        // The 0 \u00b0C adjustment: refused, nothing read; confirmed, 20 reads 50 ms apart,
        // (4.0 \u00d7 10 / 2560) \u00d7 (1024 \u2212 24) + 24 = 39 written, not stored.
        const auto before = dev140();
        presenter.answers = {MbAnswer::No};
        w->btZeroE[0]->click();
        EXPECT_EQ(dev140(), before);
        presenter.answers = {MbAnswer::Yes};
        w->btZeroE[0]->click();
        // The parentheses matter: this is a list of twenty entries of 50, while braces would make
        // a list of the two numbers 20 and 50.
        EXPECT_EQ(waits, QList<int>(20, 50));
        // 4.0 × 10 / 2560 is 0.015625; times 1000 gives 15.625, plus 24 gives 39.625, and the
        // fraction is cut off.
        EXPECT_EQ(LeReader(regs()).i16At(36), 39);
        EXPECT_EQ(presenter.texts.size(), 2);
        EXPECT_TRUE(presenter.texts.value(1).contains(QStringLiteral("zero graus"))) << presenter.texts.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(w->Modified());
        EXPECT_TRUE(w->BitSave->isEnabled());
        EXPECT_TRUE(bus.commands(kSlot).isEmpty());
        presenter.texts.clear();

        // Ranges of this family: offset 500 %, gain 10, 20 PT100 samples and 120 \u00b0C
        // accepted; one step beyond refused with nothing written.
        w->edOffset[3]->setText(QStringLiteral("500"));
        w->edGain[3]->setText(QStringLiteral("1.25"));
        w->edGain[5]->setText(QStringLiteral("10"));
        w->edPtSamples->setText(QStringLiteral("20"));
        w->edMaxTp[1]->setText(QStringLiteral("120"));
        w->btUpdate->click();
        EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
        // edGain[3] is the second analog input, since indexes 0 and 1 are the PT100 channels. Its
        // fraction is the second pair of the table that starts at 48, so 1.25 appears as 5 and 4
        // at 52 and 53.
        EXPECT_EQ(regs().at(52), 5);
        EXPECT_EQ(regs().at(53), 4);
        EXPECT_EQ(regs().at(34), 19);
        EXPECT_EQ(LeReader(regs()).u16At(42), 1200);
        const auto writes = dev140();
        const struct {
            QLineEdit *edit;
            const char *bad, *good;
        } refused[] = {{w->edOffset[2], "500.1", "0"},  {w->edGain[2], "10.1", "1"},  {w->edPtSamples, "21", "10"},
                       {w->edItSamples, "11", "5"},     {w->edMaxTp[0], "119", "256"}, {w->edMaxTp[0], "abc", "256"}};
        for (const auto &r : refused) {
            r.edit->setText(QString::fromLatin1(r.bad));
            w->btUpdate->click();
            // The good value goes back after each try, so the next row fails because of its own
            // text and gives exactly one message.
            r.edit->setText(QString::fromLatin1(r.good));
        }
        EXPECT_EQ(dev140(), writes);
        EXPECT_EQ(presenter.texts.size(), qsizetype(std::size(refused)));
        presenter.texts.clear();

        w->BitSave->click();
        EXPECT_EQ(bus.commands(kSlot), QList<int> {65});
        // Twenty waits from the zero adjustment and one from this save.
        EXPECT_EQ(waits.size(), 21);
        EXPECT_FALSE(w->Modified());
        EXPECT_EQ(LeReader(bus.stored(kSlot)).i16At(36), 39);

        // Factory parameters differ from the stored ones: the window counts as modified.
        w->BitDefault->click();
        EXPECT_EQ(bus.commands(kSlot).last(), 64);
        EXPECT_EQ(w->edMaxTp[1]->text(), QStringLiteral("150.0"));
        EXPECT_TRUE(w->BitSave->isEnabled());

        // Output test with the scale of the outputs' page; S1 two bytes above S0.
        device->model().setMemory(kAnalogOut, QByteArray(64, '\0'));
        w->PageControl1->setCurrentWidget(w->tsAnlOut);
        w->edUEMax->setText(QStringLiteral("10"));
        w->edAOValue->setText(QStringLiteral("10"));
        w->sbUpdateAO->click();
        const int s0 = fullScaleAt(device->model().memory(), kAnalogOut);
        EXPECT_GE(s0, kAnalogOut);
        w->edAOValue->setText(QStringLiteral("4"));
        w->sbUpdateAO->click();
        w->edA1Value->setText(QStringLiteral("10"));
        w->sbUpdateA1->click();
        EXPECT_EQ(fullScaleAt(device->model().memory(), kAnalogOut), s0 + 2);
        EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
        shot(w, QStringLiteral("IOModules_nyf341_outputs"));

        presenter.answers = {MbAnswer::Yes};
        w->BtCpOk->click();
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(bus.commands(kSlot).last(), 65);
    });
}

class Nyf341WrongModule : public Nyf341Window
{
protected:
    void SetUp() override
    {
        // Must come before the base SetUp, which puts the id on the bus. 208 is the id of the
        // NYF340, so the window meets a module that answers but is of the wrong kind.
        moduleId = 208;
        Nyf341Window::SetUp();
    }
};

TEST_F(Nyf341WrongModule, StaysOpenIdleWithItsPagesDisabled)
{
    openFirst<TfmNyf341>(QStringLiteral("IOModules_nyf341_wrong_menu"), [&](TfmNyf341 *w) {
        EXPECT_EQ(w->Status(), 16993);
        EXPECT_EQ(w->PanelText(3), LoadText(16994));
        EXPECT_EQ(w->windowTitle(), LoadText(16997));
        for (QWidget *c : std::initializer_list<QWidget *> {w->tsAnlPTInp, w->tsAnlITInp, w->tsAnlOut, w->BitDefault,
                                                            w->btUpdate, w->BitSave})
            EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
        EXPECT_EQ(w->edAOValue->text(), QStringLiteral("4"));
        const auto before = dev140();
        w->tmAtualizaTimer();
        // A tick on an incompatible module must return without a request, or the window would go
        // on reading registers laid out differently.
        EXPECT_EQ(dev140(), before);
        shot(w, QStringLiteral("IOModules_nyf341_wrong"));
        shotPages(w, w->PageControl1, QStringLiteral("IOModules_nyf341_wrong"));
        w->BtCpOk->click();
        EXPECT_FALSE(w->isVisible());
    });
    // The mismatch is told in the title and the status panel alone. The CPU module window behaves
    // differently and reports a wrong id in a message.
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
}

} // namespace
