// The application statistics window: the gauge over row selections and the live fields.

#include "comm/ControllerSession.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TVelmScpPort.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/app/tests/SilentLineProbe.h"
#include "korvel/online/ui/TFmStat.h"
#include "support/ByteBuffer.h"
#include "korvel/app/tests/WindowTestSupport.h"
#include "tests/GTestQt.h"
#include "tests/CoreTestApp.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class FmStat : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureApplication<QApplication>("online_tests");
        // Values 1..10 of the record: 100, 200, ..., 1000 (10000 for the code area).
        s.nvramOperandBytes = 100;
        s.ramOperandBytes = 200;
        s.codeBytes = 300;
        s.tableBytes = 400;
        s.flashBytes = 500;
        s.terminalBytes = 600;
        s.nvramSize = 700;
        s.ramSize = 800;
        s.codeAreaSize = 10000;
        s.fixedSize = 1000;
    }
    qint64 used(const TFmStat &w) const { return w.CGauge1->progress(); }
    qint64 total(const TFmStat &w) const { return w.CGauge1->maxValue(); }

    TGlobEnv env;
    CompileStatistics s;
};

TEST_F(FmStat, GaugeOfRowSelections)
{
    const struct {
        int generation, first, count;
        qint64 used, total;
    } cases[] = {
        {1, 1, 1, 300, 10000},
        {1, 1, 3, 300 + 400 + 600, 10000}, // the code area counted once
        {1, 2, 2, 400 + 600, 10000},
        {1, 4, 3, 100 + 200 + 500, 700 + 800 + 1000},
        {2, 3, 2, 600 + 100, 16384 + 700},
        {2, 2, 5, 600 + 100 + 500, 16384 + 700 + 1000}, // rows 2 and 5 are first-generation only
        {4, 6, 1, 500, 1000},
    };
    for (const auto &c : cases) {
        env.Generation = c.generation;
        TFmStat w(nullptr, &s, &env);
        w.UpdateGauge(c.first, c.count);
        EXPECT_EQ(used(w), c.used) << c.generation << ' ' << c.first << ' ' << c.count;
        EXPECT_EQ(total(w), c.total) << c.generation << ' ' << c.first << ' ' << c.count;
        EXPECT_EQ(w.Timer1->isActive(), c.generation > 1);
        // Every row shown has its figure: the first generation's data and RAM rows too;
        // later generations do not show those two rows.
        const bool first = c.generation == 1;
        EXPECT_EQ(w.SgStatics->isRowHidden(2), !first);
        EXPECT_EQ(w.SgStatics->isRowHidden(5), !first);
        EXPECT_EQ(w.SgStatics->item(2, 1)->text(), first ? QStringLiteral("400") : QString());
        EXPECT_EQ(w.SgStatics->item(5, 1)->text(), first ? QStringLiteral("200") : QString());
    }
    // No total: the gauge shows nothing rather than dividing by zero.
    CompileStatistics empty;
    env.Generation = 1;
    TFmStat w(nullptr, &empty, &env);
    EXPECT_EQ(total(w), 0);
    w.resize(560, 320);
    const QString dir = QStringLiteral(KORVEL_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    TFmStat shown(nullptr, &s, &env);
    shown.UpdateGauge(1, 3);
    shown.grab().save(dir + QStringLiteral("/TFmStat.png"));
}

TEST_F(FmStat, LiveFieldsOfEachLayout)
{
    env.Generation = 2;
    TFmStat w(nullptr, &s, &env);
    EXPECT_FALSE(w.lbScan->isEnabled());
    QByteArray gii(20, '\0');
    LeWriter g(gii);
    g.setU16(12, 1234);
    g.setU16(14, 7);
    g.setU16(6, 42);
    w.ShowLiveStatus(2, gii);
    EXPECT_EQ(w.lbScan->text(), QStringLiteral("1.23"));
    EXPECT_EQ(w.stWdt->text(), QStringLiteral("00007"));
    EXPECT_EQ(w.stRst->text(), QStringLiteral("00042"));
    EXPECT_TRUE(w.lbScan->isEnabled() && w.stRst->isEnabled());
    QByteArray giii(19, '\0');
    LeWriter t(giii);
    t.setU16(8, 2500);
    t.setU16(10, 3);
    t.setU16(4, 65535);
    w.ShowLiveStatus(4, giii);
    EXPECT_EQ(w.lbScan->text(), QStringLiteral("2.50"));
    EXPECT_EQ(w.stWdt->text(), QStringLiteral("00003"));
    EXPECT_EQ(w.stRst->text(), QStringLiteral("65535"));
}

// The live fields of a linked controller are asked without waiting and filled by the
// answer; when the controller stops answering the window thread goes on handling its
// events while the read is on the line (a timer ticks meanwhile) and the fields show "?".
TEST_F(FmStat, LiveStatusIsReadWithoutWaiting)
{
    accesstest::DeviceOnPty d(4);
    ASSERT_TRUE(d.open());
    TVelmScpPort supervisor(nullptr, d.port.get());
    supervisor.SetStation(accesstest::kStation);
    accesstest::noWaits(*supervisor.GIIPlcAccess());
    ControllerSession session;
    session.Attach(d.port.get(), &supervisor);
    ASSERT_EQ(supervisor.GIIPlcAccess()->ReadIdentification(accesstest::kStation), 0);
    env.Generation = 4;
    env.Station = accesstest::kStation;
    TFmStat w(nullptr, &s, &env, &session);
    EXPECT_TRUE(w.ReadPending()) << "asked at once, answered later";
    EXPECT_FALSE(w.lbScan->isEnabled());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !w.ReadPending(); }, 30000));
    EXPECT_TRUE(w.lbScan->isEnabled());
    EXPECT_TRUE(w.lbScan->text().contains(QLatin1Char('.'))) << w.lbScan->text().toStdString();

    d.dbl.queueFault(testdouble::Fault::drop(), 1000000);
    TMplComPort *port = d.port.get();
    SilentLineProbe probe(port);
    probe.start();
    w.ReadLiveStatus();
    ASSERT_TRUE(w.ReadPending());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !w.ReadPending(); }, 60000));
    probe.stop();
    EXPECT_TRUE(probe.turnedOnTheLine) << "the window thread was held while the read waited";
    EXPECT_EQ(probe.heldRequests(), 0) << "the read held the window thread while the controller was silent";
    for (const QLabel *l : {w.lbScan, w.stWdt, w.stRst})
        EXPECT_EQ(l->text(), QStringLiteral("?"));
    d.dbl.clearFaults();
}

// On the second generations the link's identification reads no base directory: the
// window reads it first, without waiting, and then the scan time and the counters. A
// controller that does not answer leaves "?" and a line that says why.
TEST_F(FmStat, LiveStatusOfTheSecondGenerationsIsReadWithoutAPriorDirectory)
{
    for (int generation : {2, 3}) {
        SCOPED_TRACE(generation);
        accesstest::DeviceOnPty d(generation);
        ASSERT_TRUE(d.open());
        TVelmScpPort supervisor(nullptr, d.port.get());
        supervisor.SetStation(accesstest::kStation);
        accesstest::noWaits(*supervisor.GIIPlcAccess());
        ControllerSession session;
        session.Attach(d.port.get(), &supervisor);
        env.Generation = generation;
        env.Station = accesstest::kStation;
        TFmStat w(nullptr, &s, &env, &session);
        ASSERT_TRUE(ProcessEventsUntil([&] { return !w.ReadPending() && w.lbScan->text() != QStringLiteral("?"); }, 30000))
            << w.lbLiveCause->text().toStdString();
        EXPECT_TRUE(w.lbScan->isEnabled());
        EXPECT_TRUE(w.lbScan->text().contains(QLatin1Char('.'))) << w.lbScan->text().toStdString();
        EXPECT_NE(w.stWdt->text(), QStringLiteral("?"));
        EXPECT_TRUE(w.lbLiveCause->isHidden());

        d.dbl.queueFault(testdouble::Fault::drop(), 1000000);
        w.ReadLiveStatus();
        ASSERT_TRUE(ProcessEventsUntil([&] { return !w.ReadPending(); }, 60000));
        EXPECT_EQ(w.lbScan->text(), QStringLiteral("?"));
        EXPECT_FALSE(w.lbLiveCause->isHidden());
        EXPECT_TRUE(w.lbLiveCause->text().startsWith(QStringLiteral("Varredura e contadores não lidos")))
            << w.lbLiveCause->text().toStdString();
        d.dbl.clearFaults();
    }
}

// The live fields are read at the linked station (the supervisor's), not at the one of
// the settings, which a user who linked through the station search may never have set.
TEST_F(FmStat, LiveStatusIsReadAtTheLinkedStation)
{
    for (int generation : {2, 3, 4}) {
        SCOPED_TRACE(generation);
        accesstest::DeviceOnPty d(generation);
        ASSERT_TRUE(d.open());
        TVelmScpPort supervisor(nullptr, d.port.get());
        supervisor.SetStation(accesstest::kStation);
        accesstest::noWaits(*supervisor.GIIPlcAccess());
        ControllerSession session;
        session.Attach(d.port.get(), &supervisor);
        env.Generation = generation;
        env.Station = -1;
        TFmStat w(nullptr, &s, &env, &session);
        ASSERT_TRUE(ProcessEventsUntil([&] { return !w.ReadPending() && w.lbScan->text() != QStringLiteral("?"); }, 30000))
            << w.lbLiveCause->text().toStdString();
        EXPECT_TRUE(w.lbScan->text().contains(QLatin1Char('.'))) << w.lbScan->text().toStdString();
        EXPECT_NE(w.stRst->text(), QStringLiteral("?"));
        EXPECT_TRUE(w.lbLiveCause->isHidden());
    }
}

} // namespace

namespace {

// The controller of an open statistics window goes away (its line ends and the main
// window, taking the link as lost, forgets its generation): the scan time and counters
// read before are no longer shown as the controller's, and the window says why, naming
// the station and the port it is reached on.
TEST_F(FmStat, ALostControllerLeavesNoValueAndIsNamedWithItsPort)
{
    for (int generation : {2, 4}) {
        SCOPED_TRACE(generation);
        accesstest::DeviceOnPty d(generation);
        ASSERT_TRUE(d.open());
        TVelmScpPort supervisor(nullptr, d.port.get());
        supervisor.SetStation(accesstest::kStation);
        accesstest::noWaits(*supervisor.GIIPlcAccess());
        ControllerSession session;
        session.Attach(d.port.get(), &supervisor);
        env.Generation = generation;
        env.Station = accesstest::kStation;
        TFmStat w(nullptr, &s, &env, &session);
        ASSERT_TRUE(ProcessEventsUntil([&] { return !w.ReadPending() && w.lbScan->text().contains(QLatin1Char('.')); }, 30000))
            << w.lbLiveCause->text().toStdString();

        const QString device = d.dbl.devicePath();
        d.dbl.stop();
        env.Generation = 0;
        w.Timer1Timer();
        for (const QLabel *l : {w.lbScan, w.stWdt, w.stRst})
            EXPECT_EQ(l->text(), QStringLiteral("?"));
        EXPECT_FALSE(w.lbLiveCause->isHidden());
        EXPECT_TRUE(w.lbLiveCause->text().startsWith(QStringLiteral("O controlador da estação 1 não responde (porta COM")))
            << w.lbLiveCause->text().toStdString();
        EXPECT_TRUE(w.lbLiveCause->text().contains(QStringLiteral("dispositivo ") + device))
            << w.lbLiveCause->text().toStdString();
        w.resize(560, 340);
        w.grab().save(QStringLiteral(KORVEL_BINARY_DIR "/screenshots/TFmStat_lost_controller_%1.png").arg(generation));
    }
}

} // namespace
