// The hardware-modules menu of the real main window linked to the controller double of
// each generation holding its module sets (what `scp_double --modules` serves): every
// entry names its module and every enabled entry opens its window, which comes up
// without a failure.

#include "ModulesMenuFixture.h"

#include "korvel/hardware/TQAH870.h"
#include "korvel/hardware/ui/IOModuleWindows.h"
#include "korvel/hardware/ui/ModuleWait.h"
#include "korvel/hardware/ui/TAnalogModuleWindow.h"
#include "korvel/hardware/ui/TFmGIWAcs.h"
#include "korvel/hardware/ui/TFmQAH870Acs.h"
#include "korvel/hardware/ui/TXioModuleWindow.h"
#include "korvel/hardware/ui/TfmKiq161.h"
#include "korvel/hardware/ui/TfmQav560.h"
#include "korvel/hardware/ui/TfmYub550.h"
#include "korvel/hardware/ui/TfmZaw84X.h"
#include "support/ui/TTrafficLight.h"
#include "tests/GTestQt.h"
#include "tests/double/ModuleRack.h"
#include "tests/LanguageCheck.h"
#include "tests/StartedProgram.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct Entry {
    QString caption;
    const char *window; // the class of the window the entry opens; nullptr: disabled
};

// Drives the window of entry `index` once it is open.
using Drive = std::function<void(int index, QDialog *w, testdouble::ModuleRack &rack)>;

struct RackCase {
    int generation;
    QStringList modules; // empty: the generation's default set
    int modelCode, model;
    QList<Entry> entries;
    Drive drive = {};
};

// The status the window came up with (0: it talks to its module).
int windowStatus(QWidget *w)
{
    if (auto *x = qobject_cast<TXioModuleWindow *>(w))
        return x->Status();
    if (auto *a = dynamic_cast<TAnalogModuleWindow *>(w))
        return a->Status();
    if (auto *k = qobject_cast<TfmKiq161 *>(w))
        return k->Status();
    if (auto *z = qobject_cast<TfmZaw84X *>(w))
        return z->Status();
    if (auto *g = qobject_cast<TFmGIWAcs *>(w))
        return g->State() == TFmGIWAcs::Enabled ? 0 : -1;
    if (auto *q = qobject_cast<TFmQAH870Acs *>(w))
        return q->Loaded() ? 0 : -1;
    return -2;
}

class DoubleModulesMenu : public ModulesMenuAcceptance
{
protected:
    void SetUp() override
    {
        ModulesMenuAcceptance::SetUp();
        previousWaiter = ModuleWait::Install([](int) {});
    }
    void TearDown() override
    {
        ModuleWait::Install(previousWaiter);
        ModulesMenuAcceptance::TearDown();
    }

    // Links the main window to a double of the case's generation holding its modules,
    // opens the menu and every entry in turn.
    void walk(const RackCase &c)
    {
        const QStringList modules = c.modules.isEmpty() ? testdouble::ModuleRack::defaults(c.generation) : c.modules;
        const QString tag = QStringLiteral("DoubleModules_g%1_%2").arg(c.generation).arg(modules.join(QLatin1Char('_')));
        testdouble::ModuleRack rack;
        startLinked(c.generation, c.modelCode, c.model, [&] {
            ASSERT_EQ(rack.install(*device, modules), QString());
        });
        if (HasFatalFailure())
            return;
        InstallIOModuleWindows();
        const QList<QAction *> items = openMenu(tag + QStringLiteral("_menu"));
        ASSERT_EQ(items.size(), c.entries.size());
        for (int i = 0; i < items.size(); ++i) {
            const Entry &e = c.entries[i];
            SCOPED_TRACE(e.caption.toStdString());
            EXPECT_EQ(items[i]->text(), e.caption);
            EXPECT_EQ(items[i]->isEnabled(), e.window != nullptr);
            if (!e.window || !items[i]->isEnabled())
                continue;
            presenter.texts.clear();
            QString opened;
            int status = -3;
            const QString shotName = QStringLiteral("%1_%2").arg(tag).arg(i);
            // The windows read their module while they open (the network interface's
            // reads run the event loop), so the check polls for the loaded window.
            auto *timer = new QTimer;
            QElapsedTimer clock;
            clock.start();
            timer->setInterval(5);
            QObject::connect(timer, &QTimer::timeout, [&, timer] {
                auto *w = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                if (!w || ModuleWait::Opening(w))
                    return;
                status = windowStatus(w);
                if (status != 0 && clock.elapsed() < 20000)
                    return;
                timer->stop();
                timer->deleteLater();
                opened = QString::fromLatin1(w->metaObject()->className());
                shot(w, shotName);
                if (c.drive && status == 0)
                    c.drive(i, w, rack);
                w->done(0);
            });
            timer->start();
            items[i]->trigger();
            EXPECT_EQ(opened, QString::fromLatin1(e.window));
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
            window->activateWindow();
        }
        window.reset();
        dbl.stop();
        ModuleWindows::Clear();
    }

    ModuleWait::Waiter previousWaiter;
};

// A controller without a unit on its port refuses the unit's requests (status 6): the
// menu says so in words.
TEST_F(DoubleModulesMenu, FirstGenerationWithoutAUnitNamesTheRefusal)
{
    startLinked(1, 4, 500);
    if (HasFatalFailure())
        return;
    InstallIOModuleWindows();
    const QList<QAction *> items = openMenu(QStringLiteral("DoubleModules_g1_none_menu"));
    ASSERT_EQ(items.size(), 1);
    presenter.texts.clear();
    items[0]->trigger();
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("Comando inválido ou não reconhecido"))) << presenter.texts[0].toStdString();
}

// The double goes away while a module window is open: the window's next request names the
// port, its device and the line's failure, as "Conectar" does, not the worker's bare
// "not active".
TEST_F(DoubleModulesMenu, ALostLinkInAModuleWindowNamesThePort)
{
    testdouble::ModuleRack rack;
    startLinked(4, 22, 902, [&] { ASSERT_EQ(rack.install(*device, testdouble::ModuleRack::defaults(4)), QString()); });
    if (HasFatalFailure())
        return;
    InstallIOModuleWindows();
    const QList<QAction *> items = openMenu(QStringLiteral("DoubleModules_g4_lost_menu"));
    ASSERT_FALSE(items.isEmpty());
    const QString path = dbl.devicePath();
    presenter.texts.clear();
    bool opened = false;
    whenModal<QDialog>([&](QDialog *d) {
        // QAV560's window: the user clicks an output's light to switch it.
        if (auto *w = qobject_cast<TXioModuleWindow *>(d); w && w->Live()) {
            opened = true;
            dbl.stop();
            w->ToggleOutput(0);
        }
        shot(d, QStringLiteral("DoubleModules_g4_lost_link"));
        d->done(0);
    });
    items[0]->trigger();
    ASSERT_TRUE(opened);
    ASSERT_EQ(presenter.texts.size(), 1);
    const QString &text = presenter.texts[0];
    EXPECT_TRUE(text.contains(QStringLiteral("dispositivo ") + path)) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Servidor de comunicação não ativo"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Comunicação > "))) << text.toStdString();
}

// Linked to a third-generation double in an English session, the QAV560 and YUB550
// windows read their modules and show every text in English: the generator, its
// frequency and duty cycle, the parameter buttons and the temperatures with their sign.
TEST_F(DoubleModulesMenu, LiveModuleWindowsSpeakEnglishInAnEnglishSession)
{
    SetTextLanguage(1);
    testdouble::ModuleRack rack;
    startLinked(4, 22, 902, [&] { ASSERT_EQ(rack.install(*device, testdouble::ModuleRack::defaults(4)), QString()); });
    if (HasFatalFailure())
        return;
    InstallIOModuleWindows();
    const QList<QAction *> items = openMenu(QStringLiteral("DoubleModules_g4_english_menu"));
    ASSERT_EQ(items.size(), 2);
    for (int i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i]->text().toStdString());
        bool checked = false;
        whenModal<QDialog>([&](QDialog *d) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !ModuleWait::Opening(d) && windowStatus(d) == 0; }, 20000));
            const QStringList foreign = language_check::foreignTextsOfEveryKind(d, language_check::kEnglish);
            EXPECT_TRUE(foreign.isEmpty()) << foreign.join(QStringLiteral(" | ")).toStdString();
            for (QLabel *l : d->findChildren<QLabel *>())
                EXPECT_FALSE(language_check::kEnglish.foreign(l->text())) << l->objectName().toStdString();
            shot(d, QStringLiteral("DoubleModules_g4_english_%1").arg(i));
            checked = true;
            d->done(0);
        });
        items[i]->trigger();
        EXPECT_TRUE(checked);
    }
    window.reset();
    dbl.stop();
    ModuleWindows::Clear();
    SetTextLanguage(0);
}

QString revision(const char *name, int slot)
{
    return QStringLiteral("%1, Slot: %2, Rev: H.02 - F.01").arg(QLatin1String(name)).arg(slot, 2, 10, QLatin1Char('0'));
}

// One case per module set, each linking its own main window and double (one process each).
const std::vector<RackCase> &rackCases()
{
    static const QString entry = QStringLiteral("Módulo de expansão 01");
    // The GIW590's test frequency reaches the unit's frequency output.
    static const Drive frequency = [](int, QDialog *d, testdouble::ModuleRack &rack) {
        auto *w = qobject_cast<TFmGIWAcs *>(d);
        w->edFreqG590->setText(QStringLiteral("1000"));
        w->edFreqEnter(w->edFreqG590);
        bool sent = false;
        for (const auto &write : rack.unit()->ioWrites())
            sent = sent || write.second.contains(QByteArray("\xE8\x03", 2));
        EXPECT_TRUE(sent);
    };
    // "Atualiza Info." runs the interface's diagnostic and reads its installed modules again.
    static const Drive update = [](int, QDialog *d, testdouble::ModuleRack &rack) {
        auto *w = qobject_cast<TFmQAH870Acs *>(d);
        rack.unit()->setInstalled(4, QByteArray("\x02\x08\x00\x00", 4));
        EXPECT_EQ(w->btUpdateClick(), 0);
        EXPECT_EQ(std::count_if(w->Installed().begin(), w->Installed().end(), [](uint32_t e) { return e != 0; }), 4);
    };
    // The YUB550 in its PT100 integer mode shows E1 in tenths of a degree.
    static const Drive pt100 = [](int index, QDialog *d, testdouble::ModuleRack &) {
        if (index == 1) {
            EXPECT_EQ(qobject_cast<TfmYub550 *>(d)->stValue[1]->text(), QStringLiteral("23.4 °C"));
        }
    };
    static const std::vector<RackCase> cases = {
        // First generation: the unit on the remote-I/O port.
        {1, {}, 4, 500, {{entry, "TFmGIWAcs"}}, frequency},
        {1, {QStringLiteral("giw360")}, 4, 500, {{entry, "TFmGIWAcs"}}},
        {1, {QStringLiteral("qah870")}, 4, 500, {{entry, "TFmQAH870Acs"}}, update},
        // Second generation: the KYV170 expansion bus.
        {2, {}, 17, 900, {{QStringLiteral("QAV560"), "TfmQav560"}, {QStringLiteral("YUB550"), "TfmYub550"}}},
        {2,
         {QStringLiteral("wiq170"), QStringLiteral("qah870")},
         17,
         900,
         {{QStringLiteral("WIQ170"), "TfmWiq170"}, {QStringLiteral("QAH580"), "TFmQAH870Acs"}}},
        // Dual-port generation: the compact controller's KYV170 bus, and an R4N rack.
        {3, {}, 19, 900, {{QStringLiteral("QAV560"), "TfmQav560"}, {QStringLiteral("YUB550"), "TfmYub550"}}},
        {3,
         {QStringLiteral("nyf340"), QStringLiteral("nyf341"), QStringLiteral("kej360")},
         32,
         700,
         {{QStringLiteral("ZAW840 [Slot: 00]"), nullptr},
          {QStringLiteral("NYF340 [Slot: 01]"), "TfmNyf340"},
          {QStringLiteral("NYF341 [Slot: 02]"), "TfmNyf341"},
          {QStringLiteral("KEJ360 [Slot: 03]"), nullptr}}},
        // Third generation: the KYV19X expansion bus, and an R4N_G3 rack.
        {4, {}, 22, 902, {{revision("QAV560", 1), "TfmQav560"}, {revision("YUB550", 2), "TfmYub550"}}, pt100},
        {4, {QStringLiteral("wiq19x")}, 22, 902, {{revision("WIQ19X", 1), "TfmWiq19X"}}},
        {4,
         {QStringLiteral("kiq161"), QStringLiteral("nyf342"), QStringLiteral("nyf343")},
         33,
         720,
         {{revision("ZAW841", 0), "TfmZaw84X"},
          {revision("KIQ161", 1), "TfmKiq161"},
          {revision("NYF342", 2), "TfmNyf340"},
          {revision("NYF343", 3), "TfmNyf341"}}},
    };
    return cases;
}

class DoubleModuleSets : public DoubleModulesMenu, public ::testing::WithParamInterface<size_t>
{
};

TEST_P(DoubleModuleSets, EveryEntryOpensItsWindow)
{
    walk(rackCases()[GetParam()]);
}

INSTANTIATE_TEST_SUITE_P(Generations, DoubleModuleSets, ::testing::Range(size_t(0), rackCases().size()),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                             const RackCase &c = rackCases()[info.param];
                             const QStringList modules =
                                 c.modules.isEmpty() ? testdouble::ModuleRack::defaults(c.generation) : c.modules;
                             return QStringLiteral("g%1_%2").arg(c.generation).arg(modules.join(QLatin1Char('_'))).toStdString();
                         });

// The network-interface window's order buttons pressed as a user does, against the
// QAH870 the double holds on a first-generation remote-I/O port and on the KYV170 bus:
// each order reaches the interface and its result shows in the window. "Atualiza Info."
// waits 6 periods of 500 ms after a nonzero Interbus status word (36 after FFFFh), the
// bar reaching its end and the buttons disabled meanwhile.
class NetworkInterfaceOrders : public ModulesMenuAcceptance, public ::testing::WithParamInterface<int>
{
protected:
    void TearDown() override
    {
        ModuleWait::Install(previousWaiter);
        ModulesMenuAcceptance::TearDown();
    }

    struct Pause {
        int ms, bar;
        bool updateEnabled;
    };
    QList<Pause> pauses;
    ModuleWait::Waiter previousWaiter;
};

TEST_P(NetworkInterfaceOrders, ReachTheDoubleAndShowTheirResult)
{
    const int generation = GetParam();
    const QStringList modules = generation == 1 ? QStringList {QStringLiteral("qah870")}
                                                : QStringList {QStringLiteral("wiq170"), QStringLiteral("qah870")};
    testdouble::ModuleRack rack;
    startLinked(generation, generation == 1 ? 4 : 17, generation == 1 ? 500 : 900,
                [&] { ASSERT_EQ(rack.install(*device, modules), QString()); });
    if (HasFatalFailure())
        return;
    testdouble::SioUnitDouble &unit = *rack.unit();
    unit.setBusyReads(2);
    InstallIOModuleWindows();
    const QList<QAction *> items = openMenu(QStringLiteral("QahOrders_g%1_menu").arg(generation));
    ASSERT_EQ(items.size(), modules.size());

    TFmQAH870Acs *qah = nullptr;
    previousWaiter = ModuleWait::Install([&](int ms) {
        if (qah)
            pauses << Pause {ms, qah->pbAguarde->value(), qah->btUpdate->isEnabled()};
    });
    bool ran = false;
    auto *timer = new QTimer;
    QElapsedTimer clock;
    clock.start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        auto *w = qobject_cast<TFmQAH870Acs *>(QApplication::activeModalWidget());
        if ((!w || !w->Loaded()) && clock.elapsed() < 30000)
            return;
        timer->stop();
        timer->deleteLater();
        if (!w || !w->Loaded())
            return;
        ran = true;
        qah = w;
        const auto press = [&](QPushButton *b) {
            presenter.texts.clear();
            pauses.clear();
            const int before = int(unit.commands().size());
            EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
            QTest::mouseClick(b, Qt::LeftButton);
            return unit.commands().mid(before);
        };
        const auto count = [](const QList<int> &orders, int code) { return int(orders.count(code)); };

        // "Lê Diagnóstico": the diagnostic order, then the network record and positions
        // 1..3 and the empty position 4; position 1 counts 3 errors.
        w->PageControl->setCurrentWidget(w->tsDiag);
        QList<int> orders = press(w->btGetDiag);
        EXPECT_EQ(count(orders, TQAH870::CmdDiagnostic), 1);
        EXPECT_EQ(count(orders, TQAH870::CmdModuleDiagnostic), 4);
        EXPECT_EQ(w->sgModuleCar->item(0, 1)->text(), QStringLiteral("2"));
        EXPECT_EQ(w->sgModuleCar->item(0, 6)->text(), QStringLiteral("3"));
        EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();

        // "Reseta contador de erro": the interface clears its counters, which the next
        // diagnostic shows.
        orders = press(w->btResetIB);
        EXPECT_EQ(orders, QList<int> {TQAH870::CmdResetNetwork});
        EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
        press(w->btGetDiag);
        EXPECT_EQ(w->sgModuleCar->item(0, 6)->text(), QStringLiteral("0"));

        // "Atualiza Status": revision, board state and the last Interbus status word.
        unit.setAreaByte(1, 0x20);
        unit.setAreaByte(3, 7);
        unit.setAreaByte(4, 0x01);
        unit.setAreaByte(5, 0x0A);
        press(w->btUpdateStatus);
        EXPECT_EQ(w->edRevisao->text(), QStringLiteral("7"));
        EXPECT_EQ(w->edIBStatus->text(), QStringLiteral("0x0A01"));
        EXPECT_EQ(w->sgBoardStatus->item(0, 4)->text(), QStringLiteral("1"));
        EXPECT_EQ(w->edRetCode->text(), QStringLiteral("0"));
        shot(w, QStringLiteral("QahOrders_g%1_diagnostic").arg(generation));

        // "Atualiza Info." with a nonzero status word, then with FFFFh: the diagnostic,
        // the periods of 500 ms, then the installed modules read again (a fourth one
        // joined the network).
        w->PageControl->setCurrentWidget(w->tsConfig);
        unit.setInstalled(4, QByteArray("\x02\x08\x00\x00", 4));
        for (const auto &[low, high, periods] : {std::array<int, 3> {0x01, 0x0A, 6}, std::array<int, 3> {0xFF, 0xFF, 36}}) {
            SCOPED_TRACE(periods);
            unit.setAreaByte(4, low);
            unit.setAreaByte(5, high);
            orders = press(w->btUpdate);
            EXPECT_EQ(count(orders, TQAH870::CmdDiagnostic), 1);
            EXPECT_EQ(count(orders, TQAH870::CmdInstalledModule), 5);
            QList<Pause> periodPauses;
            for (const Pause &p : pauses)
                if (p.ms == 500)
                    periodPauses << p;
            ASSERT_EQ(periodPauses.size(), periods);
            for (int i = 1; i < periodPauses.size(); ++i)
                EXPECT_GT(periodPauses[i].bar, periodPauses[i - 1].bar);
            EXPECT_EQ(periodPauses.last().bar, 400);
            EXPECT_FALSE(periodPauses.first().updateEnabled);
            EXPECT_TRUE(w->btUpdate->isEnabled());
            EXPECT_FALSE(w->pbAguarde->isVisible());
            EXPECT_EQ(w->sgModCfg->item(3, 7)->text(), QStringLiteral("002"));
            EXPECT_EQ(w->sgModCfg->item(3, 6)->data(Qt::UserRole + 1).toInt(), 2);
            EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
        }
        shot(w, QStringLiteral("QahOrders_g%1_update").arg(generation));

        // "Atualiza config. Interbus": the installed modules placed by direction; the
        // status word left nonzero warns.
        w->PageControl->setCurrentWidget(w->tsDados);
        orders = press(w->btAtualiza);
        EXPECT_EQ(count(orders, TQAH870::CmdInstalledModule), 5);
        EXPECT_EQ(w->sgReadData->item(0, 1)->text(), QStringLiteral("1"));
        EXPECT_EQ(w->sgReadData->item(1, 1)->text(), QStringLiteral("2"));
        EXPECT_EQ(w->sgReadData->item(2, 1)->text(), QStringLiteral("2"));
        ASSERT_EQ(presenter.texts.size(), 1);
        EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("Possível erro na execução do comando"))) << presenter.texts[0].toStdString();
        // A refused order names its failure and gives the button back.
        unit.setAreaByte(4, 0);
        unit.setAreaByte(5, 0);
        w->PageControl->setCurrentWidget(w->tsDiag);
        unit.setLinkStatus(22);
        press(w->btResetIB);
        unit.setLinkStatus(0);
        EXPECT_EQ(presenter.texts.size(), 1);
        EXPECT_TRUE(w->btResetIB->isEnabled());
        qah = nullptr;
        w->done(0);
    });
    timer->start();
    items.last()->trigger();
    EXPECT_TRUE(ran);
}

INSTANTIATE_TEST_SUITE_P(RemoteIoPortAndExpansionBus, NetworkInterfaceOrders, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int> &info) { return "g" + std::to_string(info.param); });

#ifdef KORVEL_SCP_DOUBLE
// The double program a user starts (`scp_double --generation 4`, its default modules on
// a pseudo-terminal): the main window links to it, the menu lists the modules and the
// QAV560 window opens against it.
TEST_F(DoubleModulesMenu, TheDoubleProgramServesItsDefaultModules)
{
    StartedProgram program;
    const QString serving =
        program.startDouble(QStringLiteral(KORVEL_SCP_DOUBLE), 4, accesstest::kStation);
    ASSERT_FALSE(serving.isEmpty());

    commroad::Link link;
    link.devicePath = serving;
    link.station = accesstest::kStation;
    ASSERT_NO_FATAL_FAILURE(startWindow(link));
    InstallIOModuleWindows();
    const QList<QAction *> items = openMenu(QStringLiteral("DoubleModules_program_g4_menu"));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("QAV560, Slot: 01, Rev: H.02 - F.01"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("YUB550, Slot: 02, Rev: H.02 - F.01"));
    int status = -1;
    whenModal<QDialog>([&](QDialog *w) {
        status = windowStatus(w);
        shot(w, QStringLiteral("DoubleModules_program_g4_qav560"));
        w->done(0);
    });
    items[0]->trigger();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
    window.reset();
}

// A module window's poll, waited for until its answers are in; false when they did not come.
template<class W>
bool polled(W *w)
{
    w->tmAtualizaTimer();
    return socktest::waitUntil([w] { return !w->PollPending(); }, 60000);
}

// `scp_double --animate` of generations 1, 2 and 4 with their default modules: the
// module window's analog values and digital inputs move, and an input held on the
// double's control lines reaches the module's light.
class AnimatedDoubleModules : public DoubleModulesMenu, public ::testing::WithParamInterface<int>
{
};

TEST_P(AnimatedDoubleModules, TheModuleWindowFollowsTheAnimationAndTheInputLines)
{
    const int generation = GetParam();
    StartedProgram program;
    const QString serving =
        program.startDouble(QStringLiteral(KORVEL_SCP_DOUBLE), generation, accesstest::kStation,
                            {QStringLiteral("--animate"), QStringLiteral("--animate-ms"), QStringLiteral("50")});
    ASSERT_FALSE(serving.isEmpty());
    commroad::Link link;
    link.devicePath = serving;
    link.station = accesstest::kStation;
    ASSERT_NO_FATAL_FAILURE(startWindow(link));
    InstallIOModuleWindows();
    const QString tag = QStringLiteral("DoubleModules_animated_g%1").arg(generation);
    const QList<QAction *> items = openMenu(tag + QStringLiteral("_menu"));
    ASSERT_FALSE(items.isEmpty());
    bool ran = false;
    whenModal<QDialog>([&](QDialog *d) {
        ran = true;
        if (auto *g = qobject_cast<TFmGIWAcs *>(d)) {
            // The GIW590's analog inputs ramp.
            ASSERT_EQ(g->State(), TFmGIWAcs::Enabled);
            ASSERT_TRUE(polled(g));
            const QString first = g->sgInAna->item(0, 2)->text();
            EXPECT_TRUE(socktest::waitUntil(
                [&] { return polled(g) && g->sgInAna->item(0, 2)->text() != first && g->State() == TFmGIWAcs::Enabled; },
                60000))
                << first.toStdString();
            shot(g, tag);
            d->done(0);
            return;
        }
        auto *w = qobject_cast<TfmQav560 *>(d);
        ASSERT_TRUE(w && w->Live());
        ASSERT_TRUE(polled(w));
        // E0 ramps and I8 counts the steps.
        const QString value = w->stValue->text();
        const int light = w->InputLight(0)->trafficLight();
        EXPECT_TRUE(socktest::waitUntil(
            [&] { return polled(w) && w->stValue->text() != value && w->stValue->text() != QStringLiteral("?"); },
            60000))
            << value.toStdString();
        EXPECT_TRUE(socktest::waitUntil(
            [&] { return polled(w) && w->InputLight(0)->trafficLight() != light && w->InputLight(0)->trafficLight() != st1Cinza; },
            60000));
        // "input 8 1" holds I8 on, "input 8 0" off.
        // Plain names, not a structured binding: clang before 16 refuses to capture one.
        for (const auto &step : {std::pair {"input 8 1", st1Verde}, std::pair {"input 8 0", st1Vermelho}}) {
            const char *const line = step.first;
            const auto lamp = step.second;
            program.writeLine(QString::fromLatin1(line));
            EXPECT_TRUE(socktest::waitUntil([&] { return polled(w) && w->InputLight(0)->trafficLight() == lamp; }, 60000))
                << line;
        }
        shot(w, tag);
        d->done(0);
    });
    items[0]->trigger();
    EXPECT_TRUE(ran);
    window.reset();
}

INSTANTIATE_TEST_SUITE_P(Generations, AnimatedDoubleModules, ::testing::Values(1, 2, 4),
                         [](const ::testing::TestParamInfo<int> &info) { return "g" + std::to_string(info.param); });

// The QAV560 window over TCP while the double is frozen (SIGSTOP): its poll waits on the
// port's worker, not in the window, which goes on handling its events; a late answer
// shows "?" and the failed link greys "Salva Parâmetros" though a change is pending. A
// window closed with its request outstanding is left alone by the late answer.
TEST_F(DoubleModulesMenu, AModuleWindowStaysLiveWhileTheControllerIsSilent)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const int tcpPort = probe.serverPort();
    probe.close();
    StartedProgram program;
    ASSERT_TRUE(program.start(QStringLiteral(KORVEL_SCP_DOUBLE),
                              {QStringLiteral("--generation"), QStringLiteral("4"), QStringLiteral("--station"),
                               QString::number(accesstest::kStation), QStringLiteral("--tcp"), QString::number(tcpPort)}));
    ASSERT_FALSE(program.nextLine(QStringLiteral("serving ")).isEmpty());
    commroad::Link link;
    link.tcpPort = tcpPort;
    link.station = accesstest::kStation;
    ASSERT_NO_FATAL_FAILURE(startWindow(link));
    InstallIOModuleWindows();
    const QList<QAction *> items = openMenu(QStringLiteral("DoubleModules_silent_menu"));
    ASSERT_FALSE(items.isEmpty());
    TMplComPort *port = window->ScpPort()->Port();
    bool ran = false;
    const auto drive = [&](QDialog *d) {
        auto *w = qobject_cast<TfmQav560 *>(d);
        ASSERT_TRUE(w && w->Live());
        ran = true;
        w->edSamples->selectAll();
        QTest::keyClicks(w->edSamples, QStringLiteral("8"));
        ASSERT_TRUE(w->Modified());
        EXPECT_TRUE(w->BitSave->isEnabled());

        program.pause(true);
        w->tmAtualizaTimer();
        EXPECT_TRUE(w->PollPending());
        bool handled = false;
        QTimer::singleShot(0, w, [&] { handled = true; });
        ASSERT_TRUE(socktest::waitUntil([&] { return handled; }, 30000));
        EXPECT_TRUE(w->PollPending()) << "the event came while the request was outstanding";
        w->tmAtualizaTimer();
        EXPECT_EQ(w->stValue->text(), QStringLiteral("?"));
        EXPECT_EQ(w->InputLight(0)->trafficLight(), st1Cinza);
        ASSERT_TRUE(socktest::waitUntil([&] { return !w->PollPending(); }, 60000));
        EXPECT_EQ(w->stValue->text(), QStringLiteral("?"));
        EXPECT_TRUE(w->Modified());
        EXPECT_FALSE(w->BitSave->isEnabled()) << "nothing can be saved without the link";
        shot(w, QStringLiteral("DoubleModules_silent_qav560"));

        // Closed with a poll outstanding: its late answer finds no window.
        w->tmAtualizaTimer();
        ASSERT_TRUE(w->PollPending());
    };
    whenModal<QDialog>([&](QDialog *d) {
        drive(d);
        d->done(0);
    });
    items[0]->trigger();
    ASSERT_TRUE(ran);
    // The worker runs its requests in order: a waited one behind the outstanding poll
    // returns after it, and the poll's answer is then the next event.
    program.pause(false);
    port->PingStation(accesstest::kStation);
    QCoreApplication::processEvents();
    window.reset();
}
#endif

} // namespace

// The YUB550 of a second-generation `scp_double --animate`: its plain channels E4..E7
// move with the animation as E0..E3 do.
TEST_F(DoubleModulesMenu, Yub550ChannelsE4ToE7FollowTheAnimation)
{
    StartedProgram program;
    const QString serving = program.startDouble(QStringLiteral(KORVEL_SCP_DOUBLE), 2, accesstest::kStation,
                                                {QStringLiteral("--animate"), QStringLiteral("--animate-ms"), QStringLiteral("50")});
    ASSERT_FALSE(serving.isEmpty());
    commroad::Link link;
    link.devicePath = serving;
    link.station = accesstest::kStation;
    ASSERT_NO_FATAL_FAILURE(startWindow(link));
    InstallIOModuleWindows();
    const QList<QAction *> items = openMenu(QStringLiteral("DoubleModules_animated_yub550_menu"));
    ASSERT_GE(items.size(), 2);
    bool ran = false;
    whenModal<QDialog>([&](QDialog *d) {
        ran = true;
        auto *w = qobject_cast<TfmYub550 *>(d);
        ASSERT_TRUE(w && w->Live());
        ASSERT_TRUE(polled(w));
        for (int i : {4, 5, 6, 7}) {
            const QString first = w->stValue[size_t(i)]->text();
            EXPECT_TRUE(socktest::waitUntil(
                [&] {
                    return polled(w) && w->stValue[size_t(i)]->text() != first
                        && w->stValue[size_t(i)]->text() != QStringLiteral("?");
                },
                60000))
                << "E" << i << " stays at " << first.toStdString();
        }
        shot(w, QStringLiteral("DoubleModules_animated_yub550"));
        d->done(0);
    });
    items[1]->trigger();
    EXPECT_TRUE(ran);
    window.reset();
}
