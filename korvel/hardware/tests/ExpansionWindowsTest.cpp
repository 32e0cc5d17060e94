// The expansion-module windows opened from the real main window's hardware-modules menu:
// WIQ170, QAV560 and YUB550 on a second-generation controller double with a KYV170 bus,
// WIQ19X and QAV560 on a third-generation double with a KYV19X bus.

#include "ModulesMenuFixture.h"

#include "comm/TMplComPort.h"
#include "korvel/app/tests/SilentLineProbe.h"
#include "korvel/hardware/TIOModuleAccess.h"
#include "korvel/hardware/ui/IOModuleWindows.h"
#include "korvel/hardware/ui/ModuleWait.h"
#include "korvel/hardware/ui/TfmQav560.h"
#include "korvel/hardware/ui/TfmWiq170.h"
#include "korvel/hardware/ui/TfmWiq19X.h"
#include "korvel/hardware/ui/TfmYub550.h"
#include "support/ui/TTrafficLight.h"
#include "tests/double/ExpansionBusDouble.h"
#include "tests/double/ModuleBusDouble.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using testdouble::ControllerDevice;

// Opens the module windows through the main window's menu and checks both ends: what the window
// shows, and which bytes and commands reach the controller and bus doubles. A fixture method
// starts the linked controller with a module list and routes its bus traffic to a double. That
// double must hold its module, block and input data before `open` triggers the menu item, because
// the window reads them while opening. The test body then runs as a callback inside the modal
// window. Pauses go through a replaced waiter that records their lengths, so they can be counted.
QByteArray bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int v : b)
        out.append(char(v));
    return out;
}

// Low byte first, keeping the low 16 bits: 1500 is 0x05DC and gives DC 05. Higher bits are dropped
// without notice.
QByteArray le16(int v)
{
    return bytes({v & 0xFF, (v >> 8) & 0xFF});
}

// Shared ground for both bus generations. It owns the KYV170 double and the list of recorded
// pauses; the derived fixture for model 902 adds its own bus and reuses `open`, the waiter and the
// memory access.
class ModulesMenuExpansion : public ModulesMenuAcceptance
{
protected:
    void SetUp() override
    {
        ModulesMenuAcceptance::SetUp();
        // Pauses are noted in `waits` and not slept. The callback holds `this`, so it must not
        // stay installed beyond this fixture; the former waiter is kept for TearDown.
        previousWaiter = ModuleWait::Install([this](int ms) { waits << ms; });
    }
    void TearDown() override
    {
        // Undone in reverse order of SetUp, before the base class takes down what it built.
        ModuleWait::Install(previousWaiter);
        ModulesMenuAcceptance::TearDown();
    }

    // A model 900 whose module list holds `first` and `second` (catalogue ids), its
    // KYV170 bus answered by `kyv170`; the I/O map puts the output image at 0x0500 and
    // the analog-output words at 0x0600.
    void start900(int first, int second)
    {
        // The preparation is passed as a callback, where `device` can take its memory contents and
        // the bus hook as part of the start.
        startLinked(2, 17, 900, [&] {
            // A count of 2, then three bytes per module: the catalogue id, a zero, and 0 or 1 for
            // the first or second entry.
            device->model().setMemory(ControllerDevice::SpecBase + 39, bytes({2, first, 0, 0, second, 0, 1}));
            device->model().setMemory(ControllerDevice::IoMap + 10, le16(0x0500));
            device->model().setMemory(ControllerDevice::IoMap + 24, le16(0x0600));
            // Bus requests passed on by the device are answered by `kyv170`, so a module added to
            // it later in the test still takes effect.
            device->setServiceExtension([this](const QByteArray &d) { return kyv170.answer(d); });
        });
        InstallIOModuleWindows();
    }

    // Opens menu item `index`; `drive` runs inside the modal window.
    template<class W>
    void open(int index, const QString &menuShot, std::function<void(W *)> drive)
    {
        const QList<QAction *> items = openMenu(menuShot);
        // Leaves `open` alone, not the calling test; it protects the index used for the trigger
        // below.
        ASSERT_GT(items.size(), index);
        bool ran = false;
        // Must be armed before the trigger, because trigger() does not return until the modal
        // window has closed.
        whenModal<W>([&](W *w) {
            ran = true;
            drive(w);
            // Closes a window that `drive` left open, also after a failed ASSERT inside it;
            // otherwise trigger() would keep waiting. A window closed by the test itself is left
            // alone.
            if (w->isVisible())
                w->reject();
        });
        items[index]->trigger();
        // Without this, a missing window or one of another type would skip all checks in `drive`
        // unnoticed.
        EXPECT_TRUE(ran);
    }

    // Reads the controller double's memory directly, so output writes are checked without going
    // through the window.
    QByteArray memory(int address, int n) { return device->model().memory().mid(address, n); }

    testdouble::ExpansionBusDouble kyv170;
    QList<int> waits;
    ModuleWait::Waiter previousWaiter;
};

TEST_F(ModulesMenuExpansion, Wiq170OnAKyv170Bus)
{
    start900(19, 51);
    // A fatal failure inside start900 returns from that method only, so the test has to stop
    // itself.
    if (HasFatalFailure())
        return;
    testdouble::SioUnitDouble &wiq = kyv170.addModule(0, 19);
    // The high digit is the hardware revision and the low digit the firmware: 0x12 appears as R01
    // and R02 in the panels.
    wiq.setAreaByte(5, 0x12);
    wiq.setBlock(0, bytes({0x05, 0x40}));         // input function 5: no item; bit 14 kept
    // 0x05 sets bits 0 and 2, so input 0 is green and input 1 red. The word FE FF is 0xFFFE, which
    // reads as -2 when signed.
    wiq.setInputData(bytes({0x05, 0x00, 0xFE, 0xFF}));
    // One byte per output starting at the image address 0x0500: the 0xFF at offset 1 turns output
    // 1 green.
    device->model().setMemory(0x0500, bytes({0, 0xFF, 0, 0, 0, 0, 0, 0}));
    open<TfmWiq170>(0, QStringLiteral("ExpansionWindows_menu_900"), [&](TfmWiq170 *w) {
        // Inside the callback an ASSERT leaves just the callback; `open` then closes the window.
        ASSERT_EQ(w->Status(), 0);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Configuração do módulo de I/O"));
        EXPECT_EQ(w->PanelText(1), QStringLiteral("Hardware: R01"));
        EXPECT_EQ(w->PanelText(2), QStringLiteral("Firmware: R02"));
        EXPECT_EQ(w->rgInputs->checkedId(), -1);
        EXPECT_EQ(w->stValue->text(), QStringLiteral("-2"));
        EXPECT_EQ(w->InputLight(0)->trafficLight(), st1Verde);
        EXPECT_EQ(w->InputLight(1)->trafficLight(), st1Vermelho);
        EXPECT_EQ(w->OutputLight(1)->trafficLight(), st1Verde);
        EXPECT_FALSE(w->BitSave->isEnabled());
        shot(w, QStringLiteral("ExpansionWindows_wiq170"));

        // Encoder with external synchronisation stores 9; unchecking the box 8.
        w->rgInputs->button(1)->click();
        w->cbExtSync->click();
        EXPECT_EQ(w->Flags() & 0x0F, 9);
        EXPECT_EQ(w->shI[2]->property("colour").toString(), QColor(Qt::yellow).name());
        w->cbExtSync->click();
        EXPECT_EQ(w->Flags() & 0x0F, 8);
        EXPECT_TRUE(w->BitSave->isEnabled());
        ASSERT_EQ(w->btUpdateClick(), 0);
        // From 05 40 the low digit became 8, and the second byte came through unchanged.
        EXPECT_EQ(wiq.block().left(2), bytes({0x08, 0x40}));
        // Opening the window has already issued commands, so only the last two are compared.
        EXPECT_EQ(wiq.commands().mid(wiq.commands().size() - 2), (QList<int> {99, 100}));
        EXPECT_TRUE(w->btReset->isEnabled());

        // The generator on O0: its output no longer toggles; the test writes 4 bytes.
        w->cbFQG->click();
        EXPECT_EQ(w->edFreq->text(), QStringLiteral("1000"));
        // Output 0 now belongs to the generator, so its image byte must stay 0. Output 2 is still
        // free and does toggle to 0xFF.
        w->ToggleOutput(0);
        EXPECT_EQ(memory(0x0500, 1), bytes({0}));
        w->ToggleOutput(2);
        EXPECT_EQ(memory(w->Addresses().output + 2, 1), bytes({0xFF}));
        // The address serves as a memory offset below, so a negative one must stop the test first.
        ASSERT_GE(w->Addresses().generator, 0);
        EXPECT_EQ(w->sbUpdateFQG1Click(), 0);
        // Two words, low byte first: 1000 is 0x03E8 and gives E8 03, followed by 50.
        EXPECT_EQ(memory(w->Addresses().generator, 4), bytes({0xE8, 0x03, 50, 0}));
        w->edFreq->setText(QStringLiteral("4001"));
        presenter.texts.clear();
        // 16525 is the window's own refusal. Its text must say that nothing was sent and must not
        // blame a silent controller.
        EXPECT_EQ(w->sbUpdateFQG1Click(), 16525);
        ASSERT_EQ(presenter.texts.size(), 1);
        EXPECT_TRUE(presenter.texts.last().contains(QStringLiteral("nada foi enviado"))) << presenter.texts.last().toStdString();
        EXPECT_FALSE(presenter.texts.last().contains(QStringLiteral("não respondeu"))) << presenter.texts.last().toStdString();
        shot(w, QStringLiteral("ExpansionWindows_wiq170_encoder"));

        // Closing with changes asks once; Yes saves: write, restart, store, restart.
        presenter.texts.clear();
        // The generator was checked after the last update, so there is an unsaved change to ask
        // about.
        w->BtCpOk->click();
        EXPECT_EQ(presenter.texts.size(), 1);
        EXPECT_EQ(wiq.stores(), 1);
        // 0x88 is the function 8 from before plus bit 7 for the generator checked since; the
        // update above had written 0x08.
        EXPECT_EQ(wiq.storedBlock().left(2), bytes({0x88, 0x40}));
        EXPECT_FALSE(w->isVisible());
    });
    EXPECT_TRUE(waits.contains(1000)); // the store's pause, through the waiter
}

TEST_F(ModulesMenuExpansion, WrongModuleOpensAnInertWindow)
{
    start900(19, 51);
    if (HasFatalFailure())
        return;
    // The module list promises id 19 but the bus answers with 35. The window must notice the
    // difference by asking the module itself.
    kyv170.addModule(0, 35);
    open<TfmWiq170>(0, QStringLiteral("ExpansionWindows_menu_wrong"), [&](TfmWiq170 *w) {
        EXPECT_EQ(w->Status(), 16993);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Falha no acesso às informações do módulo"));
        EXPECT_EQ(w->PanelText(4), QStringLiteral("Módulo incompatível"));
        EXPECT_FALSE(w->gbDiPanel->isEnabled());
        // The command buttons are off along with the input panel, so the window cannot write a
        // WIQ170 block into another kind of module.
        EXPECT_FALSE(w->BitDefault->isEnabled());
        shot(w, QStringLiteral("ExpansionWindows_inert"));
    });
}

TEST_F(ModulesMenuExpansion, Qav560OnAKyv170Bus)
{
    start900(19, 51);
    if (HasFatalFailure())
        return;
    testdouble::SioUnitDouble &qav = kyv170.addModule(51, 51);
    qav.setAreaByte(5, 0x11);
    // Samples 16, slope 16, offset register 204, gain 51/40; a spare byte kept.
    qav.setBlock(0, bytes({0xAA, 0xBB, 0, 0, 15, 16, 204, 0, 51, 40, 1, 2, 3, 4}));
    // The word 0x0800 is 2048. On the test scale 4 to 20 with 4095 as full range it gives 4 + 16 *
    // 2048 / 4095 = 12.002.
    qav.setInputData(bytes({0x01, 0, 0x00, 0x08, 0, 0}));
    open<TfmQav560>(1, QStringLiteral("ExpansionWindows_menu_900_qav"), [&](TfmQav560 *w) {
        ASSERT_EQ(w->Status(), 0);
        EXPECT_EQ(w->edOffset->text(), QStringLiteral("19.927"));
        EXPECT_EQ(w->edGain->text(), QStringLiteral("1.275"));
        EXPECT_EQ(w->edSamples->text(), QStringLiteral("16"));
        EXPECT_EQ(w->stValue->text(), QStringLiteral("12.002"));
        EXPECT_EQ(w->cbAcqMode->currentIndex(), 0);
        shot(w, QStringLiteral("ExpansionWindows_qav560"));

        // Out-of-range samples write nothing.
        const QList<int> before = qav.commands();
        presenter.texts.clear();
        w->edSamples->setText(QStringLiteral("33"));
        EXPECT_EQ(w->btUpdateClick(), 16525);
        EXPECT_EQ(qav.commands(), before);
        // Said as the window's own refusal, naming it; never as a controller that did not answer.
        ASSERT_EQ(presenter.texts.size(), 1);
        EXPECT_TRUE(presenter.texts.last().contains(w->windowTitle())) << presenter.texts.last().toStdString();
        EXPECT_TRUE(presenter.texts.last().contains(QStringLiteral("nada foi enviado"))) << presenter.texts.last().toStdString();
        EXPECT_FALSE(presenter.texts.last().contains(QStringLiteral("não respondeu"))) << presenter.texts.last().toStdString();
        w->edSamples->setText(QStringLiteral("8"));
        w->edOffset->setText(QStringLiteral("20"));
        w->edFilter->setText(QStringLiteral("0.05"));
        ASSERT_EQ(w->btUpdateClick(), 0);
        // Samples are stored less one, so 8 becomes 7, and the filter text 0.05 becomes 1. An
        // offset of 20 lands on register 204 again, the value shown earlier as 19.927. The first
        // two and last four bytes pass through untouched.
        EXPECT_EQ(qav.block().left(14), bytes({0xAA, 0xBB, 0, 0, 7, 1, 204, 0, 51, 40, 1, 2, 3, 4}));
        // The field is rewritten from the register after the update, so it shows the value really
        // in force and not the typed 0.05.
        EXPECT_EQ(w->edFilter->text(), QStringLiteral("0.049"));
        // An update leaves the save pending; the button goes grey once the module has stored the
        // block.
        EXPECT_TRUE(w->BitSave->isEnabled());
        ASSERT_EQ(w->BitSaveClick(), 0);
        EXPECT_EQ(qav.stores(), 1);
        EXPECT_FALSE(w->BitSave->isEnabled());
        // A test scale of 4..4 shows "?".
        w->edUEMax->setText(QStringLiteral("4"));
        // The shown value follows the scale fields at the next refresh, not at the moment of
        // typing.
        refreshed(w);
        EXPECT_EQ(w->stValue->text(), QStringLiteral("?"));
        // A failed read greys the lights and shows "?".
        qav.setLinkStatus(6);
        w->edUEMax->setText(QStringLiteral("20"));
        refreshed(w);
        EXPECT_EQ(w->InputLight(0)->trafficLight(), st1Cinza);
        EXPECT_EQ(w->stValue->text(), QStringLiteral("?"));
        // A link lost during the save: its status, and no store after the failed write.
        EXPECT_EQ(w->BitSaveClick(), 6);
        EXPECT_EQ(qav.stores(), 1);
        // The link works again before `open` closes the window.
        qav.setLinkStatus(0);
    });
}

// "Atualiza Parâmetros" while the controller does not answer: the window thread goes on
// with its events (a ticking timer) while the write waits on the line, its commands greyed;
// the failure names the port as before, and the same command goes through once the
// controller answers again.
TEST_F(ModulesMenuExpansion, AnXioCommandLeavesTheWindowThreadFreeWhileTheControllerIsSilent)
{
    start900(19, 51);
    if (HasFatalFailure())
        return;
    testdouble::SioUnitDouble &qav = kyv170.addModule(51, 51);
    qav.setAreaByte(5, 0x11);
    qav.setBlock(0, bytes({0xAA, 0xBB, 0, 0, 15, 16, 204, 0, 51, 40, 1, 2, 3, 4}));
    qav.setInputData(bytes({0x01, 0, 0x00, 0x08, 0, 0}));
    open<TfmQav560>(1, QStringLiteral("ExpansionWindows_silent_menu"), [&](TfmQav560 *w) {
        ASSERT_EQ(w->Status(), 0);
        w->edSamples->setText(QStringLiteral("8"));
        presenter.texts.clear();
        // Enough dropped answers for repeats of the request to meet silence too. The filter limits
        // the fault to command 140, so other traffic still gets its answers.
        for (int i = 0; i < 64; ++i)
            dbl.queueFaultOn([](const testdouble::ScpRequest &r) { return r.command == 140; }, testdouble::Fault::drop());
        bool greyed = false;
        SilentLineProbe probe(window->ComPort());
        // The button is sampled while the request is waiting, because it is enabled again by the
        // time btUpdateClick returns. The handler is set before the probe starts, so no turn is
        // missed.
        probe.onTheLine = [&] { greyed = !w->BitDefault->isEnabled(); };
        probe.start();
        const int r = w->btUpdateClick();
        probe.stop();
        // Checked by the kind of failure, so the test does not depend on one particular status
        // number.
        EXPECT_TRUE(TMplComPort::StationUnreachable(r)) << r;
        EXPECT_TRUE(probe.turnedOnTheLine) << "the window thread was held while the write waited";
        EXPECT_EQ(probe.heldRequests(), 0) << "the write held the window thread while the controller was silent";
        EXPECT_TRUE(greyed) << "the commands are greyed while the write waits";
        // A failed write must give the commands back, or the user could not try again.
        EXPECT_TRUE(w->BitDefault->isEnabled());
        ASSERT_EQ(presenter.texts.size(), 1);
        EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("dispositivo ") + dbl.devicePath()))
            << presenter.texts[0].toStdString();
        EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("Comunicação > "))) << presenter.texts[0].toStdString();

        // Removes the faults that were not used up; one left over would drop the next write as
        // well.
        dbl.clearFaults();
        ASSERT_EQ(w->btUpdateClick(), 0);
        // The edit survived the failure: the field still says 8, which is stored as 7.
        EXPECT_EQ(uint8_t(qav.block().at(4)), 7);
    });
}

TEST_F(ModulesMenuExpansion, Yub550OnAKyv170Bus)
{
    start900(35, 51);
    if (HasFatalFailure())
        return;
    testdouble::SioUnitDouble &yub = kyv170.addModule(35, 35);
    yub.setAreaByte(5, 0x21);
    QByteArray block(46, '\0');
    block[2] = char(0x81); // mode 1, generator on O08
    block[4] = 9;
    block[5] = 1;
    // Eight inputs of four bytes each from byte 6 to 37: an offset word, then the gain pair 51 and
    // 40. The next group starts at 38.
    for (int i = 0; i < 8; ++i) {
        block[6 + 4 * i] = char(204);
        block[8 + 4 * i] = 51;
        block[9 + 4 * i] = 40;
    }
    for (int i : {1, 3}) // maximum temperature 150.0 in the PT100 integer mode
        block.replace(8 + 4 * i, 2, le16(1500));
    block[38] = char(204);
    block[40] = 1;
    block[41] = 1;
    yub.setBlock(0, block);
    QByteArray io(18, '\0');
    io[4] = char(234); // E1: 23.4 oC
    yub.setInputData(io);
    open<TfmYub550>(0, QStringLiteral("ExpansionWindows_menu_900_yub"), [&](TfmYub550 *w) {
        ASSERT_EQ(w->Status(), 0);
        EXPECT_EQ(w->cbAcqMode->currentIndex(), 1);
        EXPECT_TRUE(w->btZeraE1->isVisible());
        EXPECT_EQ(w->stValue[1]->text(), QStringLiteral("23.4 °C"));
        EXPECT_EQ(w->stValue[0]->text(), QStringLiteral("não disp."));
        // The generator has taken this output, so its light is grey and tells no on or off state.
        EXPECT_EQ(w->OutputLight(0)->trafficLight(), st1Cinza);
        EXPECT_TRUE(w->sbUpdateFQG1->isEnabled());
        shot(w, QStringLiteral("ExpansionWindows_yub550"));
        // 120 % on E5 is within the register's range.
        w->edOffset[5]->setText(QStringLiteral("120"));
        ASSERT_EQ(w->btUpdateClick(), 0);
        // Input 5 has its offset word at 6 + 4 * 5 = 26. The value 1228 does not fit into one
        // byte, so both bytes count.
        EXPECT_EQ(yub.block().mid(26, 2), le16(1228));
        // Unchecking the generator disables its test at once; checking it needs a save.
        w->cbFQG->click();
        EXPECT_FALSE(w->sbUpdateFQG1->isEnabled());
        w->cbFQG->click();
        EXPECT_FALSE(w->sbUpdateFQG1->isEnabled());
        ASSERT_EQ(w->BitSaveClick(), 0);
        EXPECT_TRUE(w->sbUpdateFQG1->isEnabled());
        // 11 is refused here, although the QAV560 window takes 16; the block above held 9, which
        // stands for 10 samples.
        w->edSamples->setText(QStringLiteral("11"));
        EXPECT_EQ(w->btUpdateClick(), 16525);
        // The zero adjustment of E0/E1: 25 reads 20 ms apart through the waiter.
        waits.clear();
        io[2] = 10;
        yub.setInputData(io);
        // Puts a valid number back, since the refused 11 is still in the field.
        w->edSamples->setText(QStringLiteral("10"));
        ASSERT_EQ(w->btZeraClick(1), 0);
        EXPECT_EQ(w->edOffset[1]->text(), QStringLiteral("10"));
        // Pauses lie between the reads and none follows the last, so 25 reads make 24 pauses.
        EXPECT_EQ(waits.count(20), 24);
    });
}

// The KYV19X bus of a model 902 on loopback TCP: the modules answer their
// configuration registers.
class ModulesMenuExpansion19X : public ModulesMenuExpansion
{
protected:
    // Counterpart of start900 for model 902, with the same I/O map addresses. The second number of
    // each list entry is the module's address on the bus, which must match the one given to `bus`
    // in the test: 1 for the WIQ19X, 2 for the QAV560.
    void start902()
    {
        startLinked(
            4, 22, 902,
            [&] {
                moduleList({{19, 1, 0, 0x12}, {51, 2, 0, 0x21}});
                device->model().setMemory(ControllerDevice::IoMap + 10, le16(0x0500));
                device->model().setMemory(ControllerDevice::IoMap + 24, le16(0x0600));
                device->setServiceExtension([this](const QByteArray &d) { return bus.answer(d); });
            },
            true);
        InstallIOModuleWindows();
    }
    testdouble::ModuleBusDouble bus;
};

TEST_F(ModulesMenuExpansion19X, Wiq19XAndQav560)
{
    bus.setModule(1, 19);
    bus.setRegisters(1, 1, bytes({0x20, 0x12}));
    // Byte 3 carries the module id, and bytes 5, 6 and 7 the functions of I0, I1 and I2: an
    // encoder on the first two, with I2 tied to it.
    QByteArray wiqBlock(21, '\0');
    wiqBlock[3] = 19;
    wiqBlock[5] = 2;
    wiqBlock[6] = 3;
    wiqBlock[7] = 4;
    // Sealing comes last, once all fields are set; a later change would no longer match the seal.
    TIOModuleConfig::Seal(wiqBlock, 21);
    bus.setBlock(1, wiqBlock);
    QByteArray io(14, '\0');
    io[0] = 0x03;
    // Four bytes of FF make a signed 32-bit -1, which the counter label shows.
    io[6] = char(0xFF); // T1 = -1
    io[7] = char(0xFF);
    io[8] = char(0xFF);
    io[9] = char(0xFF);
    bus.setRegisters(1, 128 + 64, io);
    bus.setModule(2, 51);
    bus.setRegisters(2, 2, bytes({0x21}));
    bus.setExpansionBlock(2, bytes({0, 0, 0, 0, 15, 16, 204, 0, 51, 40, 0, 0, 0, 0}));
    // Started once the bus double is complete, so the link never sees a half-filled module.
    start902();
    if (HasFatalFailure())
        return;
    open<TfmWiq19X>(0, QStringLiteral("ExpansionWindows_menu_902"), [&](TfmWiq19X *w) {
        ASSERT_EQ(w->Status(), 0);
        EXPECT_EQ(w->PanelText(0), QStringLiteral("WIQ19X"));
        EXPECT_EQ(w->PanelText(3), QStringLiteral("?"));
        EXPECT_EQ(w->cbI0->currentIndex(), 1);
        EXPECT_EQ(w->cbI2->currentIndex(), 1);
        EXPECT_EQ(w->lbI[1]->text(), QStringLiteral("[T0] Encoder sinal B"));
        EXPECT_TRUE(w->btResetCt1->isEnabled());
        EXPECT_EQ(w->stCt0Value->text(), QStringLiteral("-1"));
        shot(w, QStringLiteral("ExpansionWindows_wiq19x"));
        // "Entrada Digital" for I0 clears I0, I1 and the encoder's I2.
        w->cbI0Change(0);
        // Bytes 5 to 8 were 2, 3, 4, 0. I2 is cleared as well because its 4 belonged to the
        // encoder.
        EXPECT_EQ(w->Block().mid(5, 4), bytes({0, 0, 0, 0}));
        // Now I2 gets a function of its own, stored as 1, to show that the next call clears only
        // what depends on the encoder.
        w->cbI2Change(2);
        w->cbI0Change(0);
        EXPECT_EQ(w->Block().at(7), 1); // the counter on I2 stays
        ASSERT_EQ(w->BitSaveClick(), 0);
        const QByteArray written = bus.block(1);
        // Guards the comparison below, which reads bytes 2 to 8 of the written block.
        ASSERT_EQ(written.size(), 21);
        EXPECT_EQ(written.mid(2, 7), bytes({16, 19, 0, 0, 0, 1, 0}));
        EXPECT_EQ(bus.moduleCommands(1).last(), bytes({32, 0}));
        ASSERT_EQ(w->btResetEncClick(2), 0);
        // The last byte is the number passed to btResetEncClick, so the reset names its target.
        EXPECT_EQ(bus.moduleCommands(1).last(), bytes({16, 0, 2}));
    });
    // The first modal window has just closed; the main window is made active before its menu is
    // opened a second time.
    window->activateWindow();
    open<TfmQav560>(1, QStringLiteral("ExpansionWindows_menu_902_qav"), [&](TfmQav560 *w) {
        ASSERT_EQ(w->Status(), 0);
        EXPECT_EQ(w->edOffset->text(), QStringLiteral("19.927"));
        EXPECT_EQ(w->PanelText(0), QStringLiteral("QAV560"));
        w->edOffset->setText(QStringLiteral("20"));
        ASSERT_EQ(w->BitSaveClick(), 0);
        // Looks at the stored copy, not the working one. The typed 20 becomes 204, the same
        // register value as before the edit.
        EXPECT_EQ(bus.expansionStored(2).mid(6, 2), bytes({204, 0}));
        shot(w, QStringLiteral("ExpansionWindows_qav560_kyv19x"));
    });
}

TEST_F(ModulesMenuExpansion19X, Wiq19XWithAForeignBlockOpensWithDefaults)
{
    bus.setModule(1, 19);
    QByteArray foreign(21, '\0');
    // The block is sealed correctly; what makes it foreign is id 35 where the window expects 19.
    foreign[3] = 35;
    foreign[5] = 2;
    TIOModuleConfig::Seal(foreign, 21);
    bus.setBlock(1, foreign);
    start902();
    if (HasFatalFailure())
        return;
    open<TfmWiq19X>(0, QStringLiteral("ExpansionWindows_menu_902_foreign"), [&](TfmWiq19X *w) {
        ASSERT_EQ(w->Status(), 0);
        // The defaults carry the window's own id 19. The function 2 that the foreign block held
        // for I0 must not leak into them.
        EXPECT_EQ(w->Block().mid(2, 7), bytes({16, 19, 0, 0, 0, 0, 0}));
        // Falling back to the defaults is no failure, so the window opens with status 0 and
        // without a message.
        EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
    });
}

} // namespace
