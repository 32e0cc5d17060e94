// The remote I/O unit window and the network-interface module window: opened from the
// real main window's hardware-modules menu on a first-generation controller double with
// a unit on its remote-I/O port, online with a project's list, and offline from the
// hardware configuration.

#include "ModulesMenuFixture.h"

#include "korvel/hardware/NetworkModuleList.h"
#include "korvel/hardware/TGIWBasic.h"
#include "korvel/hardware/TQAH870.h"
#include "korvel/hardware/ui/IOModuleWindows.h"
#include "korvel/hardware/ui/ModuleWait.h"
#include "korvel/hardware/ui/TFmGIWAcs.h"
#include "korvel/hardware/ui/TFmQAH870Acs.h"
#include "korvel/app/tests/SilentLineProbe.h"
#include "korvel/project/CtrlConfigStruct.h"
#include "tests/double/SioUnitDouble.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <QTimer>

#include <gtest/gtest.h>

namespace {

namespace L = NetworkModuleList;
using testdouble::SioUnitDouble;

QByteArray bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int v : b)
        out.append(char(v));
    return out;
}

// The GIW590's default block.
QByteArray giw590Block()
{
    QByteArray b = bytes({0, 0, 0xF7, 0});
    for (int i = 0; i < 4; ++i)
        b += bytes({201, 0, 51, 40});
    b += bytes({0x08, 0x0E, 100, 95, 0, 0, 100, 100, 0, 0});
    return b;
}

QByteArray interfaceList(std::initializer_list<std::array<int, 3>> entries)
{
    QByteArray l(TQAH870::ModuleListSize, '\0');
    int at = 0;
    for (const auto &e : entries) {
        l[at] = char(e[0]);
        l[at + 1] = char(e[1]);
        l[at + 2] = char(e[2]);
        at += 4;
    }
    return l;
}

// Runs `drive` in the network-interface window once its opening reads are done (they
// process messages, so the check polls instead of waiting inside them); after a
// generous bound the window is closed unseen.
void whenLoaded(std::function<void(TFmQAH870Acs *)> drive)
{
    auto *timer = new QTimer;
    auto *clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, drive] {
        // The window may not be shown yet at the first ticks (its opening reads let the
        // timers run): keep waiting for it as well as for its reads.
        auto *w = qobject_cast<TFmQAH870Acs *>(QApplication::activeModalWidget());
        if ((!w || !w->Loaded()) && clock->elapsed() < 30000)
            return;
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (w && w->Loaded())
            drive(w);
        if (w && w->isVisible())
            w->done(0);
    });
    timer->start();
}

class ModulesMenuRemoteIo : public ModulesMenuAcceptance
{
protected:
    void SetUp() override
    {
        ModulesMenuAcceptance::SetUp();
        previousWaiter = ModuleWait::Install([this](int ms) { waits << ms; });
    }
    void TearDown() override
    {
        ModuleWait::Install(previousWaiter);
        ModulesMenuAcceptance::TearDown();
    }

    // A first-generation model 500 with `unit` on its remote-I/O port.
    void start500(SioUnitDouble &unit)
    {
        startLinked(1, 4, 500, [&] {
            device->setServiceExtension([&unit](const QByteArray &d) { return unit.answer(d); });
        });
        InstallIOModuleWindows();
    }

    template<class W>
    void openFirst(const QString &menuShot, std::function<void(W *)> drive)
    {
        const QList<QAction *> items = openMenu(menuShot);
        ASSERT_FALSE(items.isEmpty());
        bool ran = false;
        auto run = [&](W *w) {
            ran = true;
            drive(w);
            if (w->isVisible())
                w->done(0);
        };
        if constexpr (std::is_same_v<W, TFmQAH870Acs>)
            whenLoaded(run);
        else
            whenModal<W>(run);
        items[0]->trigger();
        EXPECT_TRUE(ran);
    }

    QList<int> waits;
    ModuleWait::Waiter previousWaiter;
};

TEST_F(ModulesMenuRemoteIo, Giw590CalibrationStoreAndALostLink)
{
    SioUnitDouble unit(1);
    unit.setBlock(0, giw590Block());
    unit.setInputData(bytes({0, 0, 0x81, 0, 0x00, 0x08, 0xFF, 0xFF, 0, 0, 0, 0}));
    start500(unit);
    if (HasFatalFailure())
        return;
    openFirst<TFmGIWAcs>(QStringLiteral("RemoteIoWindows_menu_500"), [&](TFmGIWAcs *w) {
        ASSERT_EQ(w->State(), TFmGIWAcs::Enabled);
        EXPECT_EQ(w->ModelKind(), 1);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Configuração do Módulo GIW590"));
        EXPECT_EQ(w->lbNroAquisicao->text(), QStringLiteral("Aquisição [1..16]"));
        EXPECT_TRUE(w->pnGIW590->isVisible());
        EXPECT_EQ(w->sgInAna->rowCount(), 4);
        EXPECT_EQ(w->CbSlew->count(), 16);
        EXPECT_EQ(w->CbSlew->itemText(0), QStringLiteral(" 620.1  %/seg"));
        EXPECT_EQ(w->CbSlew->currentIndex(), 15);
        refreshed(w);
        EXPECT_EQ(w->pnEstado->text(), QStringLiteral("Programação Habilitada"));
        EXPECT_EQ(w->sgInAna->item(0, 2)->text(), QStringLiteral("12.00"));
        EXPECT_EQ(w->sgInAna->item(1, 2)->text(), QStringLiteral("INV"));
        shot(w, QStringLiteral("RemoteIoWindows_giw590"));

        // Gain 1.26 on the first input writes the record's bytes 63, 50.
        w->sgSelectCell(w->sgInAna, 0, 4);
        ASSERT_TRUE(w->Editor->isVisible());
        w->Editor->setText(QStringLiteral("1.26"));
        w->EditorEnter();
        EXPECT_EQ(unit.block().mid(4, 4), bytes({201, 0, 63, 50}));
        EXPECT_TRUE(w->Modified());
        // A typed text that is no number is refused.
        presenter.texts.clear();
        w->sgSelectCell(w->sgInAna, 0, 3);
        w->Editor->setText(QStringLiteral("x1"));
        w->EditorEnter();
        EXPECT_EQ(presenter.texts.size(), 1);
        EXPECT_EQ(unit.block().mid(4, 4), bytes({201, 0, 63, 50}));
        w->EditorEscape();
        // A test value outside the row's range sends nothing.
        const int writes = int(unit.ioWrites().size());
        w->sgSelectCell(w->sgOutAna, 0, 2);
        w->Editor->setText(QStringLiteral("25"));
        w->EditorEnter();
        EXPECT_EQ(unit.ioWrites().size(), writes);
        w->sgSelectCell(w->sgOutAna, 0, 2);
        w->Editor->setText(QStringLiteral("12"));
        w->EditorEnter();
        ASSERT_EQ(unit.ioWrites().size(), writes + 2);
        EXPECT_EQ(unit.ioWrites().at(writes).second, bytes({0x00, 0x08}));

        // The store, through the waiter.
        w->BitSaveClick();
        EXPECT_EQ(unit.stores(), 1);
        EXPECT_EQ(unit.storedBlock().mid(4, 4), bytes({201, 0, 63, 50}));
        EXPECT_FALSE(w->Modified());
        EXPECT_TRUE(waits.contains(2000));

        // The link drops: "Controlador desconectado"; back: the block is read anew.
        dbl.queueFault(testdouble::Fault::status(7));
        refreshed(w);
        EXPECT_EQ(w->State(), TFmGIWAcs::Disconnected);
        EXPECT_EQ(w->pnEstado->text(), QStringLiteral("Controlador desconectado"));
        shot(w, QStringLiteral("RemoteIoWindows_giw590_disconnected"));
        unit.setBlock(8, bytes({201, 0, 7, 10}));
        refreshed(w);
        EXPECT_EQ(w->State(), TFmGIWAcs::Enabled);
        EXPECT_EQ(w->sgInAna->item(1, 4)->text(), QStringLiteral("0.70"));
    });
}

// Offsets and gains are taken only within the ranges the window states under its grids
// ("Offset= [0..100%]  Ganho= [0..2]" for the inputs, "Offset= [-100..100%]" for the
// GIW590's output): a value outside is refused naming the field, the channel and the
// range, stays in the open editor, and nothing reaches the unit; the bounds are taken.
TEST_F(ModulesMenuRemoteIo, Giw590CalibrationOutsideTheStatedRangesIsRefused)
{
    SioUnitDouble unit(1);
    unit.setBlock(0, giw590Block());
    unit.setInputData(bytes({0, 0, 0x81, 0, 0x00, 0x08, 0xFF, 0xFF, 0, 0, 0, 0}));
    start500(unit);
    if (HasFatalFailure())
        return;
    openFirst<TFmGIWAcs>(QStringLiteral("RemoteIoWindows_menu_500"), [&](TFmGIWAcs *w) {
        ASSERT_EQ(w->State(), TFmGIWAcs::Enabled);
        EXPECT_EQ(w->lbLimitsEA->text(), QStringLiteral("Offset= [0..100%]  Ganho= [0..2]"));
        EXPECT_EQ(w->lbLimitsSA->text(), QStringLiteral("Offset= [-100..100%]  Ganho= [0..2]"));
        const QByteArray original = unit.block();
        struct Refused {
            QTableWidget *grid;
            int column;
            const char *typed;
            const char *field, *range;
        };
        const Refused refused[] = {
            {w->sgInAna, 4, "5", "Ganho", "[0..2]"},
            {w->sgInAna, 4, "-0.5", "Ganho", "[0..2]"},
            {w->sgInAna, 3, "150", "OffSet", "[0..100]"},
            {w->sgInAna, 3, "-1", "OffSet", "[0..100]"},
            {w->sgOutAna, 3, "-150", "OffSet", "[-100..100]"},
            {w->sgOutAna, 4, "3", "Ganho", "[0..2]"},
        };
        for (const Refused &r : refused) {
            SCOPED_TRACE(r.typed);
            presenter.texts.clear();
            w->sgSelectCell(r.grid, 0, r.column);
            ASSERT_TRUE(w->Editor->isVisible());
            w->Editor->setText(QString::fromLatin1(r.typed));
            w->EditorEnter();
            ASSERT_EQ(presenter.texts.size(), 1);
            const QString said = presenter.texts[0];
            EXPECT_TRUE(said.contains(QLatin1String(r.field)) && said.contains(QLatin1String(r.range))
                        && said.contains(QLatin1String(r.typed)))
                << said.toStdString();
            EXPECT_TRUE(w->Editor->isVisible());
            EXPECT_EQ(w->Editor->text(), QString::fromLatin1(r.typed));
            EXPECT_EQ(unit.block(), original);
            w->EditorEscape();
        }
        // The bounds themselves are written.
        presenter.texts.clear();
        w->sgSelectCell(w->sgInAna, 0, 4);
        w->Editor->setText(QStringLiteral("2"));
        w->EditorEnter();
        EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join('|').toStdString();
        EXPECT_NE(unit.block().mid(4, 4), original.mid(4, 4));
        w->sgSelectCell(w->sgOutAna, 0, 3);
        w->Editor->setText(QStringLiteral("-100"));
        w->EditorEnter();
        EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join('|').toStdString();
        EXPECT_NEAR(w->sgOutAna->item(0, 3)->text().toDouble(), -100.0, 0.5);
    });
}

// Every typed value of the window that does not fit its field is refused where typed,
// naming the field and its range, and nothing reaches the unit; the text stays in its box
// for mending. A sample count ("Aquisição [1..16]") typed and left without Enter is taken,
// or refused the same way, never dropped or put back without a word.
TEST_F(ModulesMenuRemoteIo, Giw590TypedValuesOutsideTheirFieldsAreRefusedWhereTyped)
{
    SioUnitDouble unit(1);
    unit.setBlock(0, giw590Block());
    unit.setInputData(bytes({0, 0, 0x81, 0, 0x00, 0x08, 0xFF, 0xFF, 0, 0, 0, 0}));
    start500(unit);
    if (HasFatalFailure())
        return;
    openFirst<TFmGIWAcs>(QStringLiteral("RemoteIoWindows_menu_500"), [&](TFmGIWAcs *w) {
        ASSERT_EQ(w->State(), TFmGIWAcs::Enabled);
        const QByteArray original = unit.block();
        const int samples = w->Unit()->SampleCount();
        const int ioWrites = int(unit.ioWrites().size());
        struct Refused {
            QLineEdit *box; // null: the grid's cell editor
            QTableWidget *grid;
            int column;
            const char *typed;
            std::vector<const char *> said;
        };
        const Refused refused[] = {
            {w->edFreqG590, nullptr, 0, "5000", {"Frequência de Teste:", "\"5000\"", "de 16 a 2000"}},
            {w->edFreqG590, nullptr, 0, "x", {"Frequência de Teste:", "de 16 a 2000"}},
            {nullptr, w->sgOutAna, 2, "25", {"Valor Teste do canal", "\"25\"", "nada foi enviado"}},
            {nullptr, w->sgInAna, 3, "x1", {"OffSet do canal", "\"x1\" não é um número"}},
            {w->EdAinFilter, nullptr, 0, "99", {"Aquisição:", "\"99\"", "de 1 a 16"}},
            {w->EdAinFilter, nullptr, 0, "0", {"Aquisição:", "de 1 a 16"}},
            {w->EdAinFilter, nullptr, 0, "ab", {"Aquisição:", "\"ab\""}},
        };
        for (const Refused &r : refused) {
            SCOPED_TRACE(r.typed);
            presenter.texts.clear();
            QLineEdit *box = r.box;
            if (!box) {
                w->sgSelectCell(r.grid, 0, r.column);
                box = w->Editor;
            }
            box->setText(QString::fromUtf8(r.typed));
            QTest::keyClick(box, Qt::Key_Return);
            ASSERT_EQ(presenter.texts.size(), 1);
            for (const char *part : r.said)
                EXPECT_TRUE(presenter.texts[0].contains(QString::fromUtf8(part))) << presenter.texts[0].toStdString();
            EXPECT_EQ(box->text(), QString::fromUtf8(r.typed));
            EXPECT_EQ(unit.block(), original);
            EXPECT_EQ(int(unit.ioWrites().size()), ioWrites);
            if (box == w->Editor)
                w->EditorEscape();
        }
        EXPECT_EQ(w->Unit()->SampleCount(), samples);
        w->EdAinFilter->setText(QString::number(samples));

        // Left without Enter: a count that fits is taken, one that does not is said and
        // the unit's count shown again.
        w->activateWindow();
        w->EdAinFilter->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->EdAinFilter->hasFocus(); }, 10000));
        presenter.texts.clear();
        w->EdAinFilter->setText(QStringLiteral("5"));
        w->CbSlew->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->Unit()->SampleCount() == 5; }, 10000));
        EXPECT_NE(unit.block(), original);
        EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join('|').toStdString();
        const QByteArray taken = unit.block();
        w->EdAinFilter->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->EdAinFilter->hasFocus(); }, 10000));
        w->EdAinFilter->setText(QStringLiteral("17"));
        w->CbSlew->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter.texts.isEmpty(); }, 10000));
        EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("\"17\""))) << presenter.texts[0].toStdString();
        EXPECT_EQ(w->Unit()->SampleCount(), 5);
        EXPECT_EQ(unit.block(), taken);
        EXPECT_EQ(w->EdAinFilter->text(), QStringLiteral("5"));
    });
}

// The store of a calibration while the controller does not answer: the window thread goes
// on with its events while the store waits on the line, its buttons greyed; the failure
// names the port as before and nothing counts as stored; once the controller answers the
// same command stores the block.
TEST_F(ModulesMenuRemoteIo, Giw590StoreLeavesTheWindowThreadFreeWhileTheControllerIsSilent)
{
    SioUnitDouble unit(1);
    unit.setBlock(0, giw590Block());
    start500(unit);
    if (HasFatalFailure())
        return;
    openFirst<TFmGIWAcs>(QStringLiteral("RemoteIoWindows_silent_menu"), [&](TFmGIWAcs *w) {
        ASSERT_EQ(w->State(), TFmGIWAcs::Enabled);
        w->sgSelectCell(w->sgInAna, 0, 4);
        ASSERT_TRUE(w->Editor->isVisible());
        w->Editor->setText(QStringLiteral("1.26"));
        w->EditorEnter();
        ASSERT_TRUE(w->Modified());
        presenter.texts.clear();
        for (int i = 0; i < 64; ++i)
            dbl.queueFaultOn([](const testdouble::ScpRequest &r) { return r.command == 140; }, testdouble::Fault::drop());
        bool greyed = false;
        SilentLineProbe probe(window->ComPort());
        probe.onTheLine = [&] { greyed = !w->BtCpOk->isEnabled(); };
        probe.start();
        w->BitSaveClick();
        probe.stop();
        EXPECT_TRUE(probe.turnedOnTheLine) << "the window thread was held while the store waited";
        EXPECT_EQ(probe.heldRequests(), 0) << "the store held the window thread while the controller was silent";
        EXPECT_TRUE(greyed);
        EXPECT_TRUE(w->BtCpOk->isEnabled());
        EXPECT_EQ(unit.stores(), 0);
        EXPECT_TRUE(w->Modified());
        // The store's question, then its failure.
        ASSERT_EQ(presenter.texts.size(), 2) << presenter.texts.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(presenter.texts[1].contains(QStringLiteral("dispositivo ") + dbl.devicePath()))
            << presenter.texts[1].toStdString();

        dbl.clearFaults();
        w->BitSaveClick();
        EXPECT_EQ(unit.stores(), 1);
        EXPECT_EQ(unit.storedBlock().mid(4, 4), bytes({201, 0, 63, 50}));
        EXPECT_FALSE(w->Modified());
    });
}

TEST_F(ModulesMenuRemoteIo, Giw360RangesAndSpecialFunctions)
{
    SioUnitDouble unit(2);
    unit.setAreaByte(3, 4);
    start500(unit);
    if (HasFatalFailure())
        return;
    openFirst<TFmGIWAcs>(QStringLiteral("RemoteIoWindows_menu_500_360"), [&](TFmGIWAcs *w) {
        ASSERT_EQ(w->State(), TFmGIWAcs::Enabled);
        ASSERT_EQ(w->ModelKind(), 2);
        EXPECT_EQ(w->sgInAna->rowCount(), 8);
        EXPECT_TRUE(w->pnFreq2G360->isVisible());
        // O19 on, then O16 on, then O19 back to a simple output: bit 2 stays.
        w->SpecialFunctionClick(w->rgG360O19, 1);
        w->SpecialFunctionClick(w->rgG360O16, 1);
        w->SpecialFunctionClick(w->rgG360O19, 0);
        EXPECT_EQ(static_cast<TGIW360 *>(w->Unit())->GetSpecialFunctions(), 0x04);
        // A range whose maximum lies below its minimum keeps the range panel open.
        w->BitRangesClick();
        w->sgInAnaRange->item(0, 2)->setText(QStringLiteral("2"));
        EXPECT_EQ(w->bbOkRangeClick(), 19852);
        EXPECT_TRUE(w->pnRange->isVisible());
        w->sgInAnaRange->item(0, 2)->setText(QStringLiteral("x"));
        EXPECT_EQ(w->bbOkRangeClick(), 19853);
        w->sgInAnaRange->item(0, 2)->setText(QStringLiteral("40"));
        EXPECT_EQ(w->bbOkRangeClick(), 0);
        EXPECT_TRUE(w->pnCalibra->isVisible());
        shot(w, QStringLiteral("RemoteIoWindows_giw360"));
    });
}

TEST_F(ModulesMenuRemoteIo, AbsentUnitReportsItsCodeFromTheMenu)
{
    SioUnitDouble unit(5);
    start500(unit);
    if (HasFatalFailure())
        return;
    const QList<QAction *> items = openMenu(QStringLiteral("RemoteIoWindows_menu_500_absent"));
    ASSERT_FALSE(items.isEmpty());
    presenter.texts.clear();
    items[0]->trigger();
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("Módulo não existe"))) << presenter.texts[0].toStdString();
}

// Online without a project: the interface's list is shown and edited; the diagnostic
// and the data tab talk to the interface.
TEST_F(ModulesMenuRemoteIo, NetworkInterfaceOnlineFromTheMenu)
{
    SioUnitDouble unit(3);
    unit.setBlock(0, interfaceList({{0x02, 8, 0xFF}, {0x02, 16, 0}, {0x01, 8, 0}}));
    unit.setInstalled(1, bytes({0x02, 8, 0xFF, 0}));
    unit.setInstalled(2, bytes({0x02, 16, 0, 0}));
    unit.setInstalled(3, bytes({0x05, 8, 0, 0}));
    unit.setDiagnostic(0, bytes({1, 0, 0, 0, 0, 0, 0x34, 0x12}));
    unit.setDiagnostic(1, bytes({0x02, 8, 0, 0x04, 3, 0, 0, 0}));
    unit.setDiagnostic(2, bytes({0x02, 16, 0, 0, 0, 0, 0, 0}));
    QByteArray input(32, '\0');
    input[2] = 0x41;
    unit.setInputData(input);
    start500(unit);
    if (HasFatalFailure())
        return;
    openFirst<TFmQAH870Acs>(QStringLiteral("RemoteIoWindows_menu_500_qah"), [&](TFmQAH870Acs *w) {
        EXPECT_TRUE(w->Online());
        EXPECT_EQ(w->sgModCfg->columnCount(), 9);
        EXPECT_EQ(w->sgModCfg->item(0, 3)->text(), QStringLiteral("000L"));
        EXPECT_EQ(w->sgModCfg->item(1, 3)->text(), QStringLiteral("000H"));
        EXPECT_EQ(w->sgModCfg->item(2, 4)->text(), QStringLiteral("000L"));
        EXPECT_EQ(w->sgModCfg->item(0, 6)->data(Qt::UserRole + 1).toInt(), 8);
        EXPECT_EQ(w->sgModCfg->item(2, 6)->data(Qt::UserRole + 1).toInt(), 5);
        EXPECT_EQ(w->sgModCfg->item(0, 5)->data(Qt::UserRole + 1).toInt(), 10);
        EXPECT_FALSE(w->btSave->isEnabled());
        shot(w, QStringLiteral("RemoteIoWindows_qah870_online"));

        // Deleting row 1 moves the list up and enables the save, which writes and
        // stores the interface's list.
        w->sgModCfgSelectCell(0, 1);
        w->btDeleteClick();
        EXPECT_TRUE(w->btSave->isEnabled());
        ASSERT_EQ(w->btSaveClick(), 0);
        EXPECT_EQ(unit.storedBlock().left(12), interfaceList({{0x02, 16, 0}, {0x01, 8, 0}}).left(12));
        EXPECT_FALSE(w->btSave->isEnabled());

        // Diagnostic: the network record, then positions until an empty one.
        ASSERT_EQ(w->btGetDiagClick(), 0);
        EXPECT_EQ(w->sgModuleCar->item(0, 4)->text(), QStringLiteral("1"));
        EXPECT_EQ(w->sgModuleCar->item(0, 6)->text(), QStringLiteral("3"));
        EXPECT_EQ(w->sgModuleCar->item(3, 1)->text(), QStringLiteral("0"));
        EXPECT_EQ(w->sgModuleCar->item(0, 0)->background().color(), QColor(Qt::red));
        EXPECT_EQ(w->edRevisao->text(), QStringLiteral("0"));
        w->PageControl->setCurrentWidget(w->tsDiag);
        shot(w, QStringLiteral("RemoteIoWindows_qah870_diagnostic"));

        // Data tab: 1Fh in row 1 sends 31; row 30 is byte 29.
        w->sgWriteData->item(0, 3)->setText(QStringLiteral("1Fh"));
        w->sgWriteData->item(29, 3)->setText(QStringLiteral("7"));
        ASSERT_EQ(w->btTransfereClick(), 0);
        EXPECT_EQ(unit.outputData().at(0), 31);
        EXPECT_EQ(unit.outputData().at(29), 7);
        EXPECT_EQ(w->sgReadData->item(0, 3)->text(), QStringLiteral("065   (0x41)"));
        w->sgWriteData->item(3, 3)->setText(QStringLiteral("abc"));
        EXPECT_EQ(w->btTransfereClick(), 16525);
        w->PageControl->setCurrentWidget(w->tsDados);
        shot(w, QStringLiteral("RemoteIoWindows_qah870_data"));
    });
}

// Online with a project whose list differs: Yes to 40661 writes and stores the
// project's list; No closes the window with 40662.
TEST_F(ModulesMenuRemoteIo, NetworkInterfaceWithAProjectList)
{
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes);
        accesstest::DeviceOnPty dev(1);
        SioUnitDouble unit(3);
        unit.setBlock(0, interfaceList({{0x02, 8, 0}}));
        dev.device.setServiceExtension([&unit](const QByteArray &d) { return unit.answer(d); });
        ASSERT_TRUE(dev.open());
        InstallIOModuleWindows();
        CtrlConfigStruct config;
        L::Entries project {};
        project[0] = L::Entry(0x03, 16, true);
        project[1] = L::Entry(0x01, 8, false);
        L::ToConfig(config, project);
        ModuleWindows::Request r;
        r.port = dev.port.get();
        r.station = accesstest::kStation;
        r.hardware = &config;
        r.flags = 7;
        presenter.texts.clear();
        presenter.answers = {yes ? MbAnswer::Yes : MbAnswer::No};
        bool closed = true;
        whenLoaded([&](TFmQAH870Acs *w) {
            closed = false;
            shot(w, QStringLiteral("RemoteIoWindows_qah870_project"));
        });
        ASSERT_EQ((*ModuleWindows::Find(ModuleWindows::Bus::SerialUnit, 3))(r), 0);
        ASSERT_GE(presenter.texts.size(), 1);
        EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("difere"))) << presenter.texts[0].toStdString();
        if (yes) {
            EXPECT_FALSE(closed);
            EXPECT_EQ(unit.stores(), 1);
            EXPECT_EQ(unit.storedBlock().left(8), bytes({0x03, 16, 0xFF, 0, 0x01, 8, 0, 0}));
        } else {
            EXPECT_TRUE(closed);
            EXPECT_EQ(unit.stores(), 0);
            ASSERT_EQ(presenter.texts.size(), 2);
            EXPECT_TRUE(presenter.texts[1].contains(QStringLiteral("distintas")));
        }
        ModuleWindows::Clear();
    }
}

TEST_F(ModulesMenuRemoteIo, NetworkInterfaceOfflineFromTheHardwareConfiguration)
{
    newProject();
    InstallIOModuleWindows();
    TFmEqpCfg eqp(nullptr, program.get(), db.get());
    eqp.FormShow();
    eqp.show();
    chooseController(eqp, 500);
    select(eqp, TEqpTreeMan::SlotNode, 0, 1);
    chooseModule(eqp, 105540000);
    bool ran = false;
    whenLoaded([&](TFmQAH870Acs *w) {
        ran = true;
        EXPECT_FALSE(w->Online());
        EXPECT_EQ(w->sgModCfg->columnCount(), 6);
        EXPECT_FALSE(w->btSave->isEnabled());
        EXPECT_FALSE(w->btClone->isVisible());
        // A 12-bit module stops the fill at its row.
        presenter.texts.clear();
        w->sgModCfg->item(0, 1)->setText(QStringLiteral("2"));
        w->sgModCfg->item(0, 2)->setText(QStringLiteral("12"));
        w->ShowConfiguration();
        ASSERT_FALSE(presenter.texts.isEmpty());
        EXPECT_TRUE(presenter.texts.last().startsWith(QStringLiteral("Pos 1:"))) << presenter.texts.last().toStdString();
        w->sgModCfg->item(0, 2)->setText(QStringLiteral("8"));
        EXPECT_TRUE(w->btSave->isEnabled());
        // A length left empty beside a filled ident is "not specified".
        w->sgModCfg->item(1, 1)->setText(QStringLiteral("1"));
        EXPECT_EQ(w->btSaveClick(), TFmQAH870Acs::ErrNotSpecified);
        w->sgModCfg->item(1, 2)->setText(QStringLiteral("8"));
        ASSERT_EQ(w->btSaveClick(), 0);
        shot(w, QStringLiteral("RemoteIoWindows_qah870_offline"));
        w->done(0);
    });
    eqp.btConfig->click();
    EXPECT_TRUE(ran);
    const L::Entries saved = L::FromConfig(eqp.Copy());
    EXPECT_EQ(saved[0], L::Entry(2, 8, false));
    EXPECT_EQ(saved[1], L::Entry(1, 8, false));
    EXPECT_EQ(saved[2], 0u);
}

TEST(NetworkModuleListLayout, CountersAndErrors)
{
    std::array<L::Row, L::Count> rows;
    int failed = -1;
    L::Entries e {};
    e[0] = L::Entry(2, 8, false);
    e[1] = L::Entry(2, 16, false);
    e[2] = L::Entry(2, 8, true);
    e[3] = L::Entry(3, 16, false);
    ASSERT_EQ(L::Layout(e, rows, failed), 0);
    EXPECT_EQ(rows[0].in, QStringLiteral("000L"));
    EXPECT_EQ(rows[1].in, QStringLiteral("000H"));
    EXPECT_EQ(rows[2].in, QStringLiteral("001H"));
    EXPECT_EQ(rows[3].in, QStringLiteral("002L"));
    EXPECT_EQ(rows[3].out, QStringLiteral("000L"));
    EXPECT_TRUE(rows[4].empty);
    struct Case {
        uint32_t entry;
        int error;
    };
    for (const Case &c : {Case {L::Entry(2, 12, false), 40671}, Case {L::Entry(4, 8, false), 40672},
                          Case {L::Entry(4, 0, false), 0}}) {
        L::Entries one {};
        one[2] = c.entry;
        failed = -1;
        EXPECT_EQ(L::Layout(one, rows, failed), c.error);
        EXPECT_EQ(failed, c.error ? 2 : -1);
    }
    // More than 30 bytes one way: the next module's row fails.
    L::Entries big {};
    big[0] = L::Entry(2, 240, false);
    big[1] = L::Entry(2, 8, false);
    big[2] = L::Entry(2, 8, false);
    EXPECT_EQ(L::Layout(big, rows, failed), 40673);
    EXPECT_EQ(failed, 2);
    EXPECT_EQ(L::ModuleCount(L::Entries {}), 30);
    EXPECT_EQ(L::ModuleCount(big), 3);
}

} // namespace
