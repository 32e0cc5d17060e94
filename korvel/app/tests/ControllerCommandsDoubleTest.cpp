// The main window's protected controller commands against whole controller doubles
// of the second and third generations whose security block asks for a password.

#include "comm/ControllerSession.h"
#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/AppPreferences.h"
#include "korvel/app/ControllerCommands.h"
#include "korvel/app/LiveControllerOps.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/app/tests/ControllerCommandsFakes.h"
#include "korvel/app/tests/ProtectedControllerDouble.h"
#include "korvel/app/tests/SilentLineProbe.h"
#include "support/Texts.h"
#include "tests/GTestQt.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace cmdtest;

namespace {

// Wires ControllerCommands to the live operations and port control, while prompt, waiter and
// windows are fakes sharing one log. Member order matters: ops and port are built from env and
// session, and cmd from the members above it, so each has to be declared after what it is given.
struct Rig {
    accesstest::DeviceOnPty dev;
    TGlobEnv env;
    ControllerSession session;
    AppPreferences prefs;
    MainWindowState state;
    Log log;
    LiveControllerOps ops{env, session};
    LivePortControl port{env, session};
    FakePrompt prompt{log};
    FakeWaiter waiter{log};
    FakeWindows windows{log};
    ControllerCommands cmd{env, prefs, state, ops, port, prompt, waiter, windows};
    std::unique_ptr<TGIIPlcAccess> gii;
    std::unique_ptr<TPlcAccess> plc;
    std::unique_ptr<ProtectedController> guard;
    QList<std::pair<int, qint64>> posts;

    explicit Rig(int generation) : dev(generation)
    {
        // The guard gets the hash of kPassword from the same function and env that the stop test
        // uses for its expected unlock frame.
        guard = std::make_unique<ProtectedController>(dev.device, dev.dbl, PasswordHash(&env, kPassword));
        gii = std::make_unique<TGIIPlcAccess>(dev.port.get(), 2903);
        plc = std::make_unique<TPlcAccess>(dev.port.get());
        accesstest::noWaits(*gii);
        // An empty Sleep returns at once, so pauses taken through it cost the test no time.
        plc->Sleep = [](int) {};
        // The session gets plain pointers: the port stays owned by dev, the two access objects by
        // this struct.
        session.Attach(dev.port.get(), nullptr, plc.get(), gii.get());
        env.Station = accesstest::kStation;
        env.Generation = generation;
        // Messages are collected in order instead of being posted, so posts.last() is the final
        // one a command sent.
        cmd.PostMain = [this](int m, qint64 w) { posts.append({m, w}); };
    }
    QList<testdouble::ScpRequest> security() const { return dev.requestsOf(153); }
    // Every frame the double received is the one its command and data make.
    void expectWellFormedFrames() const
    {
        // The frame is rebuilt from the station, command and data taken out of it, so a wrong
        // length or checksum shows as a mismatch.
        for (const testdouble::ScpRequest &r : dev.dbl.requests())
            EXPECT_EQ(r.frame, testdouble::buildRequestFrame(r.station, r.command, r.data)) << r.command;
    }
};

// The third byte counts the data after the command, and the last two are the complemented sum, low
// byte first: 01h + 01h + 99h + 60h = FBh, whose 16-bit complement FF04h goes out as 04 ff.
const QByteArray kAsk = QByteArray::fromHex("5a0101996004ff");        // 153 {60h} to station 1
const QByteArray kRelock = QByteArray::fromHex("5a010599550000ffff0dfd"); // 153 {55h 00 00 FFh FFh}

// Builds the expected unlock frame: the layout of kRelock with the hash, low byte first, in place
// of the two zero bytes. For a hash of 1234h the data is 55 34 12 ff ff, the sum 338h and the
// closing bytes c7 fc.
QByteArray unlockFrame(uint16_t hash)
{
    QByteArray f = QByteArray::fromHex("5a01059955") + QByteArray(1, char(hash & 0xFF)) + QByteArray(1, char(hash >> 8))
                   + QByteArray::fromHex("ffff");
    int sum = 0;
    // Starts at index 1 because the leading 5ah is not part of the sum; uint8_t keeps bytes from
    // 80h up from being added as negative numbers.
    for (int i = 1; i < f.size(); ++i)
        sum += uint8_t(f.at(i));
    const uint16_t cs = uint16_t(~sum);
    return f + QByteArray(1, char(cs & 0xFF)) + QByteArray(1, char(cs >> 8));
}

// The parameter is the controller generation, which Rig gives to the device double and stores in
// env.
class ProtectedCommands : public ::testing::TestWithParam<int>
{
};

// Expects the exchange in a fixed order: block read, unlock with the password's hash, stop as
// command 131, re-lock. Bit 02h of the status flags is the running state and has to be clear
// afterwards.
TEST_P(ProtectedCommands, StopAsksUnlocksStopsAndReLocks)
{
    Rig t(GetParam());
    ASSERT_TRUE(t.dev.open());
    t.dev.device.setStatusFlags(0x03); // program present and running
    t.prompt.passwords = {kPassword};
    t.cmd.StopController();
    EXPECT_EQ(t.state.BusyCount, 0);
    EXPECT_TRUE(t.prompt.shown.isEmpty());
    EXPECT_EQ(t.dev.device.statusFlags() & 0x02, 0);
    EXPECT_TRUE(t.dev.device.commands().contains(131));
    const auto sec = t.security();
    ASSERT_EQ(sec.size(), 3);
    EXPECT_EQ(sec[0].frame, kAsk);
    EXPECT_EQ(sec[1].frame, unlockFrame(PasswordHash(&t.env, kPassword)));
    EXPECT_EQ(sec[2].frame, kRelock);
    EXPECT_FALSE(t.guard->unlocked());
    // The stop went between the unlock and the re-lock.
    const auto all = t.dev.dbl.requests();
    int unlockAt = -1, relockAt = -1;
    // Both indexes keep the last match, so relockAt at the final position also proves that nothing
    // was sent after the re-lock.
    for (int i = 0; i < all.size(); ++i) {
        if (all[i].frame == sec[1].frame)
            unlockAt = i;
        if (all[i].frame == kRelock)
            relockAt = i;
    }
    ASSERT_GE(unlockAt, 0);
    EXPECT_EQ(relockAt, all.size() - 1);
    EXPECT_EQ(t.dev.device.commands(), QList<int>{131});
    t.expectWellFormedFrames();
    EXPECT_EQ(t.posts.last(), std::make_pair(51257, qint64(5)));
}

// The No comes after the password was accepted, when the controller is already unlocked, so a
// re-lock must follow. A wrong password is turned down after the block read alone, without an
// unlock frame.
TEST_P(ProtectedCommands, WrongPasswordsNoAnswerAndLockOutLeaveTheControllerAlone)
{
    Rig t(GetParam());
    ASSERT_TRUE(t.dev.open());
    t.dev.device.setStatusFlags(0x01);
    // Answered No: unlocked, nothing sent, locked again.
    t.prompt.answer = MrNo;
    t.prompt.passwords = {kPassword};
    t.cmd.EnterLoaderMode();
    EXPECT_FALSE(t.dev.device.loaderMode());
    EXPECT_EQ(t.security().size(), 3);
    EXPECT_EQ(t.security().last().frame, kRelock);
    EXPECT_EQ(t.state.BusyCount, 0);

    // Wrong passwords until the lock-out: only the block is read, then nothing at all.
    t.env.ControllerAccessCode = 0;
    // Drops the requests of the first half, so the counts below cover the wrong passwords alone.
    t.dev.dbl.clearLog();
    for (int i = 0; i < 10; ++i) {
        // Refilled on each pass because the prompt takes the password out of the list, and an
        // empty list counts as a cancelled prompt.
        t.prompt.passwords = {QStringLiteral("ERRADA")};
        t.cmd.KillProgram();
        EXPECT_EQ(t.state.BusyCount, 0);
    }
    EXPECT_EQ(t.security().size(), 10);
    for (const auto &r : t.security())
        EXPECT_EQ(r.frame, kAsk);
    EXPECT_EQ(t.prompt.shown.count(30088), 10);
    t.dev.dbl.clearLog();
    // The eleventh call shows 30093 instead of 30088 and no frame arrives, so the lock-out is
    // decided before the controller is asked.
    t.cmd.KillProgram();
    EXPECT_EQ(t.prompt.shown.last(), 30093);
    EXPECT_EQ(t.dev.dbl.framesReceived(), 0);
    EXPECT_EQ(t.state.BusyCount, 0);
    t.expectWellFormedFrames();
}

// The reset has to work with the password list still empty: one block read, then its own code,
// with no unlock or re-lock around it.
TEST_P(ProtectedCommands, ResetIsFreeAndLoaderModeGoesAndComesBack)
{
    Rig t(GetParam());
    ASSERT_TRUE(t.dev.open());
    const int restarts = t.dev.device.restarts();
    t.cmd.ResetController();
    EXPECT_EQ(t.dev.device.restarts(), restarts + 1);
    ASSERT_EQ(t.security().size(), 2);
    EXPECT_EQ(t.security()[0].frame, kAsk);
    EXPECT_EQ(t.security()[1].data, QByteArray::fromHex("5400")); // the 16-bit code 'T'
    EXPECT_TRUE(t.prompt.shown == QList<int>{32015});
    EXPECT_TRUE(t.log.has("wait:1000"));

    // One password serves for entering and leaving; a second prompt would find the list empty and
    // come back cancelled.
    t.prompt.passwords = {kPassword};
    t.cmd.EnterLoaderMode();
    EXPECT_TRUE(t.dev.device.loaderMode());
    EXPECT_EQ(t.env.Generation, GetParam());
    EXPECT_TRUE(t.posts.contains(std::make_pair(51261, qint64(0))));
    t.cmd.LeaveLoaderMode();
    EXPECT_FALSE(t.dev.device.loaderMode());
    EXPECT_EQ(t.posts.last(), std::make_pair(51257, qint64(9)));
    EXPECT_EQ(t.state.BusyCount, 0);
    EXPECT_TRUE(t.prompt.shown.count(32016) == 1 && t.prompt.shown.count(32017) == 1);
    // The three are 32015 from the reset, 32016 and 32017, so one error message more would break
    // the count.
    EXPECT_EQ(t.prompt.shown.size(), 3) << "no error shown";
    t.expectWellFormedFrames();
}

// The dropped exchanges make the gate's first request fail, so the command must end before the
// password prompt, with the busy count back at zero and no access code stored.
TEST_P(ProtectedCommands, LinkFailureOfTheGateIsShownOnce)
{
    Rig t(GetParam());
    ASSERT_TRUE(t.dev.open());
    t.dev.dbl.queueFault(testdouble::Fault::drop(), 4);
    t.prompt.passwords = {kPassword};
    t.cmd.KillProgram();
    ASSERT_EQ(t.prompt.shown.size(), 1);
    EXPECT_NE(t.prompt.shown[0], 0);
    EXPECT_EQ(t.prompt.passwordPrompts, 0);
    EXPECT_EQ(t.state.BusyCount, 0);
    EXPECT_EQ(t.env.ControllerAccessCode, 0);
}

// The stop waits for each answer without holding the thread: a gate the controller never
// answers ends in the link failure, shown once as before, while timers go on.
TEST_P(ProtectedCommands, StopAgainstASilentGateLeavesTheThreadFree)
{
    Rig t(GetParam());
    ASSERT_TRUE(t.dev.open());
    t.dev.device.setStatusFlags(0x03); // program present and running
    // The faults are tied to command 153, so a stop that got past the gate would still reach the
    // device and show up in its commands.
    for (int i = 0; i < 4; ++i)
        t.dev.dbl.queueFaultOn([](const testdouble::ScpRequest &r) { return r.command == 153; },
                               testdouble::Fault::drop());
    SilentLineProbe probe(t.dev.port.get());
    probe.start();
    t.prompt.passwords = {kPassword};
    t.cmd.StopController();
    probe.stop();
    EXPECT_TRUE(probe.turnedOnTheLine) << "the thread was held while the worker waited";
    EXPECT_EQ(probe.heldRequests(), 0) << "a request of the stop held the thread while the gate was silent";
    ASSERT_EQ(t.prompt.shown.size(), 1);
    // Accepts whichever code StationUnreachable classes as a link failure, not one fixed number.
    EXPECT_TRUE(TMplComPort::StationUnreachable(t.prompt.shown[0])) << t.prompt.shown[0];
    EXPECT_EQ(t.prompt.passwordPrompts, 0);
    EXPECT_EQ(t.state.BusyCount, 0);
    EXPECT_EQ(t.dev.device.statusFlags() & 0x02, 0x02) << "the controller still runs";
    EXPECT_FALSE(t.dev.device.commands().contains(131));
}

INSTANTIATE_TEST_SUITE_P(Generations, ProtectedCommands, ::testing::Values(2, 4));

} // namespace
