#include "comm/TVelmScpPort.h"

#include "comm/ControllerSession.h"
#include "comm/ControllerState.h"
#include "comm/TControllerAccess.h"

#include "comm/tests/ComPortTestSupport.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace comptest;

namespace {

// The owner's side of the supervisor: flags the hooks read and the messages it got.
struct Owner
{
    bool busy = false;
    bool editorActive = false;
    bool identified = false;
    QString settingsFile;
    MainWindowStub window;

    ScpPortHooks hooks(bool autoReopen = false)
    {
        ScpPortHooks h;
        h.settingsFile = [this] { return settingsFile; };
        h.autoReopen = autoReopen;
        h.busy = [this] { return busy; };
        h.editorOrDebuggerActive = [this] { return editorActive; };
        h.identified = [this] { return identified; };
        h.messageTarget = &window;
        return h;
    }
    // The messages the supervisor posted (number, wParam), delivered now.
    std::vector<std::pair<int, qint64>> posted()
    {
        QCoreApplication::sendPostedEvents(&window);
        std::vector<std::pair<int, qint64>> out;
        for (size_t i = 0; i < window.messages.size(); ++i)
            out.push_back({window.messages[i].first, window.wParams[i]});
        window.messages.clear();
        window.wParams.clear();
        return out;
    }
};

using Msg = std::vector<std::pair<int, qint64>>;

// Status probes the controller received.
int checks(const SerialPort &p)
{
    return int(requestsOf(p.dbl, 152).size());
}

// The supervisor's check runs on the port's worker: its outcome is heard once the
// window thread takes it.
void settle(const TVelmScpPort &sup)
{
    ASSERT_TRUE(waitUntil([&] { return !sup.CheckPending(); }, 30000));
}

// A tick, and its check's outcome heard.
void tick(TVelmScpPort &sup)
{
    sup.PollTimerTick();
    settle(sup);
}

} // namespace

TEST(TVelmScpPort, PollingTicksCheckTheStationAndAskTheOwner)
{
    SerialPort p(4);
    ASSERT_TRUE(p.open());
    Owner o;
    TVelmScpPort sup(&o.window, p.port.get(), o.hooks());
    EXPECT_FALSE(sup.PollTimer()->isActive());
    EXPECT_FALSE(sup.ReconnectTimer()->isActive());

    sup.SetPolling(true);
    EXPECT_TRUE(sup.PollTimer()->isActive());
    EXPECT_EQ(sup.PollTimer()->interval(), 1000) << "the first tick after one second";
    tick(sup);
    EXPECT_EQ(sup.PollTimer()->interval(), TVelmScpPort::PollPeriod) << "then every period";
    EXPECT_EQ(checks(p), 0) << "no station yet";

    sup.SetStation(1);
    settle(sup);
    EXPECT_EQ(checks(p), 1) << "a new station is checked at once while polling";
    EXPECT_TRUE(o.posted().empty()) << "that check asks the owner nothing";
    tick(sup);
    EXPECT_EQ(checks(p), 2);
    EXPECT_EQ(o.posted(), (Msg {{TVelmScpPort::MsgIdentify, 0}}));
    o.identified = true;
    tick(sup);
    EXPECT_EQ(o.posted(), (Msg {{TVelmScpPort::MsgRefreshStatus, 6}}));

    // Skipped while the owner is busy or has the editor or debugger active, and while
    // the port has no link.
    o.busy = true;
    sup.PollTimerTick();
    o.busy = false;
    o.editorActive = true;
    sup.PollTimerTick();
    o.editorActive = false;
    p.port->SetPortState(TMplComPort::PortNoLink);
    sup.PollTimerTick();
    EXPECT_EQ(checks(p), 3);
    p.port->SetPortState(TMplComPort::PortReady);

    // Another request reached the station since the last check: this tick leaves its
    // check out but still has the status refreshed; the next one checks again.
    ASSERT_EQ(p.port->PingStation(1), 0);
    const int before = checks(p);
    tick(sup);
    EXPECT_EQ(checks(p), before);
    EXPECT_EQ(sup.SuccessMark(), p.port->SuccessCount());
    tick(sup);
    EXPECT_EQ(checks(p), before + 1);

    EXPECT_EQ(o.posted(), (Msg {{TVelmScpPort::MsgRefreshStatus, 6}, {TVelmScpPort::MsgRefreshStatus, 6}}));
    // A failed check posts nothing.
    p.dbl.queueFault(testdouble::Fault::drop());
    tick(sup);
    EXPECT_EQ(p.port->GetStationState(1), TMplComPort::StationFailed);
    EXPECT_TRUE(o.posted().empty());

    sup.SetStation(-1);
    EXPECT_FALSE(sup.Polling());
    EXPECT_FALSE(sup.PollTimer()->isActive());
    sup.PollTimerTick();
    EXPECT_EQ(checks(p), before + 2);
    EXPECT_TRUE(o.posted().empty());

    // A station chosen again (typed by the user, or a new project's) is supervised as
    // before: polling comes back with it, and the station is checked at once.
    sup.SetStation(1);
    EXPECT_TRUE(sup.Polling());
    EXPECT_TRUE(sup.PollTimer()->isActive());
    settle(sup);
    EXPECT_EQ(checks(p), before + 3);
    // Polling the owner switched off stays off whatever station is chosen.
    sup.SetPolling(false);
    sup.SetStation(-1);
    sup.SetStation(1);
    EXPECT_FALSE(sup.Polling());
}

// Other windows keep the line busy (each tick finds new answers): the status is still
// refreshed on every tick, and the identity read every few ticks.
TEST(TVelmScpPort, TheStatusIsRefreshedWhileOtherWindowsKeepTheLineBusy)
{
    SerialPort p(4);
    ASSERT_TRUE(p.open());
    Owner o;
    o.identified = true;
    TVelmScpPort sup(&o.window, p.port.get(), o.hooks());
    sup.SetStation(1);
    tick(sup);
    o.posted();
    const int identities = int(requestsOf(p.dbl, 142).size());
    const int ticks = 2 * TVelmScpPort::IdentityTicks;
    for (int i = 0; i < ticks; ++i) {
        ASSERT_EQ(p.port->PingStation(1), 0) << "another window's request";
        tick(sup);
        EXPECT_EQ(o.posted(), (Msg {{TVelmScpPort::MsgRefreshStatus, 6}})) << i;
    }
    EXPECT_EQ(int(requestsOf(p.dbl, 142).size()), identities + ticks / TVelmScpPort::IdentityTicks);
}

// A command of the owner works the line: the poll neither checks nor posts, answered
// or not. Otherwise the tick goes on whatever else reaches the station: answers since
// the last tick refresh the status (or have the controller identified), and a station
// whose latest request failed is checked, however many answered before it.
TEST(TVelmScpPort, OnlyACommandOnTheLineHoldsThePollBack)
{
    SerialPort p(4);
    ASSERT_TRUE(p.open());
    Owner o;
    TVelmScpPort sup(&o.window, p.port.get(), o.hooks());
    sup.SetStation(1);
    settle(sup);
    enum Then { Nothing, Check, Refresh, Identify };
    const struct {
        bool answered, failedAfter, command, identified;
        Then then;
    } cases[] = {
        {true, false, true, true, Nothing},   {false, false, true, false, Nothing},
        {false, false, false, true, Check},   {true, false, false, true, Refresh},
        {true, false, false, false, Identify}, {true, true, false, true, Check},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.answered << c.failedAfter << c.command << c.identified);
        o.busy = false;
        o.identified = true;
        tick(sup);
        o.posted();
        o.busy = c.command;
        o.identified = c.identified;
        if (c.answered) {
            ASSERT_EQ(p.port->PingStation(1), 0);
        }
        if (c.failedAfter) {
            p.dbl.queueFault(testdouble::Fault::drop());
            ASSERT_NE(p.port->PingStation(1), 0);
            ASSERT_EQ(p.port->GetStationState(1), TMplComPort::StationFailed);
        }
        const int sent = checks(p);
        tick(sup);
        const Msg posted = o.posted();
        EXPECT_EQ(checks(p), sent + (c.then == Check ? 1 : 0));
        switch (c.then) {
        case Nothing: EXPECT_TRUE(posted.empty()); break;
        case Check: EXPECT_EQ(p.port->GetStationState(1), TMplComPort::StationOk); break;
        case Refresh: EXPECT_EQ(posted, (Msg {{TVelmScpPort::MsgRefreshStatus, 6}})); break;
        case Identify: EXPECT_EQ(posted, (Msg {{TVelmScpPort::MsgIdentify, 0}})); break;
        }
    }
}

// Another controller takes the line at the same station, with no failure between: the
// poll reads another identity, drops the link and asks the owner to identify it; the
// same controller read again changes nothing.
TEST(TVelmScpPort, AnotherControllerOnTheLineIsIdentifiedAgain)
{
    const struct {
        int from, to;
    } cases[] = {{2, 4}, {4, 3}, {3, 2}, {1, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        SerialPort p(c.from);
        ASSERT_TRUE(p.open());
        Owner o;
        o.identified = true;
        TVelmScpPort sup(&o.window, p.port.get(), o.hooks());
        int changes = 0;
        QObject::connect(sup.State(), &ControllerState::IdentityChanged, [&](int station) {
            EXPECT_EQ(station, 1);
            ++changes;
        });
        sup.SetStation(1);
        tick(sup);
        ASSERT_TRUE(sup.IsLinked());
        o.posted();
        for (int i = 0; i < 2; ++i) {
            tick(sup);
            EXPECT_EQ(o.posted(), (Msg {{TVelmScpPort::MsgRefreshStatus, 6}}));
        }
        EXPECT_EQ(changes, 0);
        EXPECT_TRUE(sup.State()->IdentityKnown());

        ControllerModel other(c.to);
        other.attach(p.dbl);
        tick(sup);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(o.posted(), (Msg {{TVelmScpPort::MsgIdentify, 0}}));
        EXPECT_FALSE(sup.Linked());
        EXPECT_EQ(p.port->GetStationState(1), TMplComPort::StationOk);
        tick(sup);
        EXPECT_EQ(changes, 1);
        o.posted();
        // A failure forgets the identity: whatever answers next is the one identified.
        p.dbl.queueFault(testdouble::Fault::drop());
        tick(sup);
        EXPECT_FALSE(sup.State()->IdentityKnown());
    }
}

// The port closed and opened again (new line settings) with another controller at the
// same station: the first identity read on the new line is the controller's, not a
// replacement of the former line's, so the owner, which identified it after the reopen,
// is not told to identify it again (its window would say "not connected" meanwhile).
TEST(TVelmScpPort, AReopenedLineTakesTheFirstIdentityAsItsController)
{
    SerialPort p(1);
    ASSERT_TRUE(p.open());
    Owner o;
    o.identified = true;
    TVelmScpPort sup(&o.window, p.port.get(), o.hooks());
    int changes = 0;
    QObject::connect(sup.State(), &ControllerState::IdentityChanged, [&](int) { ++changes; });
    sup.SetStation(1);
    tick(sup);
    ASSERT_TRUE(sup.IsLinked());
    tick(sup);
    ASSERT_TRUE(sup.State()->IdentityKnown());
    o.posted();

    p.port->Close();
    ControllerModel other(4);
    other.attach(p.dbl);
    ASSERT_TRUE(p.open());
    tick(sup);
    tick(sup);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(sup.State()->IdentityKnown());
    for (const auto &[message, value] : o.posted())
        EXPECT_NE(message, TVelmScpPort::MsgIdentify);
}

// The station does not answer: the window thread keeps serving its events while the
// worker waits for the answer, and hears the failure after them.
TEST(TVelmScpPort, TheWindowThreadNeverWaitsForThePolledStation)
{
    SerialPort p(4);
    ASSERT_TRUE(p.open());
    Owner o;
    TVelmScpPort sup(&o.window, p.port.get(), o.hooks());
    sup.SetStation(7); // no controller answers there
    sup.SetPolling(true);
    std::vector<QString> order;
    QObject::connect(p.port.get(), &TMplComPort::OnStationState, [&](TMplComPort *, int station, int state) {
        if (station == 7 && state == TMplComPort::StationFailed)
            order.push_back(QStringLiteral("failed"));
    });
    QObject receiver;
    sup.PollTimerTick();
    ASSERT_TRUE(sup.CheckPending());
    // A frame's worth of work the window posts to itself after the tick.
    QTimer::singleShot(0, &receiver, [&] { order.push_back(QStringLiteral("event")); });
    ASSERT_TRUE(waitUntil([&] { return order.size() == 2; }, 30000));
    EXPECT_EQ(order, (std::vector<QString> {"event", "failed"}));
    // A tick while a check is on the line sends no second one.
    const int sent = checks(p);
    sup.SetStation(1);
    sup.PollTimerTick();
    settle(sup);
    EXPECT_EQ(checks(p), sent + 1);
}

// The line goes away: the port fails to open, the reconnect timer keeps trying, and
// once the line is back a tick opens it; the next tick ends the reopening.
TEST(TVelmScpPort, ReopensThePortWhenTheLineComesBack)
{
    SerialPort p(4);
    ASSERT_TRUE(p.port);
    Owner o;
    o.settingsFile = p.file;
    const QString line = p.dbl.devicePath();
    SerialDeviceMap::setDevicePath(kSerialPort, QStringLiteral("/nonexistent/line"));

    TVelmScpPort sup(&o.window, p.port.get(), o.hooks(true));
    EXPECT_TRUE(sup.AutoConnect());
    EXPECT_EQ(p.port->PortState(), TMplComPort::PortError) << "opened at once, and failed";
    EXPECT_TRUE(sup.ReconnectTimer()->isActive());
    EXPECT_EQ(sup.ReconnectTimer()->interval(), 15000);

    sup.ReconnectTimerTick();
    EXPECT_EQ(p.port->PortState(), TMplComPort::PortError);
    SerialDeviceMap::setDevicePath(kSerialPort, line);
    sup.ReconnectTimerTick();
    EXPECT_TRUE(sup.IsPortReady());
    EXPECT_TRUE(sup.AutoConnect());
    sup.ReconnectTimerTick();
    EXPECT_FALSE(sup.AutoConnect());
    EXPECT_FALSE(sup.ReconnectTimer()->isActive());

    // Opening a ready port does not open it again, but arms the timer.
    o.settingsFile = p.dir.filePath(QStringLiteral("OTHER.PSF"));
    sup.SetPortOpen(true);
    EXPECT_EQ(p.port->SettingsFileName(), p.file);
    EXPECT_TRUE(sup.ReconnectTimer()->isActive());
    sup.SetPortOpen(false);
    EXPECT_EQ(p.port->PortState(), TMplComPort::PortClosed);
    EXPECT_FALSE(sup.ReconnectTimer()->isActive());
}

// A port asked open while its device is missing is tried again by itself, also where
// automatic reopening is not configured: the device that comes back is taken without a
// second request. A failure of another kind (no settings) is not retried.
TEST(TVelmScpPort, APortWhoseDeviceIsMissingIsOpenedOnceItIsThere)
{
    SerialPort p(4);
    ASSERT_TRUE(p.port);
    Owner o;
    o.settingsFile = p.dir.filePath(QStringLiteral("NONE.PSF"));
    TVelmScpPort sup(&o.window, p.port.get(), o.hooks(false));
    sup.SetPortOpen(true);
    EXPECT_EQ(p.port->PortState(), TMplComPort::PortError);
    EXPECT_FALSE(sup.AutoConnect()) << "settings that are not there are not retried";
    sup.SetPortOpen(false);

    o.settingsFile = p.file;
    const QString line = p.dbl.devicePath();
    SerialDeviceMap::setDevicePath(kSerialPort, QStringLiteral("/nonexistent/line"));
    sup.SetPortOpen(true);
    EXPECT_EQ(p.port->PortState(), TMplComPort::PortError);
    EXPECT_TRUE(sup.AutoConnect());
    EXPECT_TRUE(sup.ReconnectTimer()->isActive());
    // The device appears; the retry's own timer opens it (a short period here).
    SerialDeviceMap::setDevicePath(kSerialPort, line);
    sup.ReconnectTimer()->setInterval(20);
    ASSERT_TRUE(waitUntil([&] { return sup.IsPortReady(); }, 30000));
    ASSERT_TRUE(waitUntil([&] { return !sup.AutoConnect(); }, 30000)) << "the retry ends once the port is ready";
    EXPECT_FALSE(sup.ReconnectTimer()->isActive());
}

TEST(TVelmScpPort, WithoutAPortNothingHappens)
{
    app();
    Owner o;
    TVelmScpPort sup(&o.window, nullptr, o.hooks(true));
    EXPECT_FALSE(sup.IsPortReady());
    sup.SetStation(1);
    EXPECT_EQ(sup.Station(), -1);
    sup.SetPolling(true);
    sup.PollTimerTick();
    sup.SetPortOpen(true);
    sup.ReconnectTimerTick();
    EXPECT_TRUE(o.posted().empty());
}

TEST(ControllerSession, OwnsWhatItCreatesAndLendsWhatItIsGiven)
{
    ControllerSession session;
    EXPECT_FALSE(session.HasPort());
    EXPECT_EQ(session.PlcAccess(), nullptr);
    EXPECT_EQ(session.Station(7), 7) << "without a supervisor the caller's station";

    Owner owner;
    session.Create(nullptr, QStringLiteral("none.ini"), owner.hooks());
    ASSERT_TRUE(session.HasPort());
    ASSERT_NE(session.Supervisor(), nullptr);
    EXPECT_EQ(session.Supervisor()->Port(), session.Port());
    EXPECT_EQ(session.PlcAccess(), session.Supervisor()->PlcAccess());
    EXPECT_EQ(session.GIIPlcAccess(), session.Supervisor()->GIIPlcAccess());
    session.Supervisor()->SetStation(12);
    EXPECT_EQ(session.Station(7), 12);
    session.Release();
    EXPECT_FALSE(session.HasPort());
    EXPECT_EQ(session.Supervisor(), nullptr);

    // Objects owned elsewhere: the given access objects win over the supervisor's and
    // outlive the session.
    TMplComPort port(nullptr, QStringLiteral("none.ini"));
    TVelmScpPort supervisor(nullptr, &port);
    TPlcAccess plc(&port);
    {
        ControllerSession lent;
        lent.Attach(&port, &supervisor, &plc);
        EXPECT_EQ(lent.PlcAccess(), &plc);
        EXPECT_EQ(lent.GIIPlcAccess(), supervisor.GIIPlcAccess());
    }
    EXPECT_EQ(supervisor.Port(), &port);
}
