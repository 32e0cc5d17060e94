/*
 * Runs the modem half of the link against the scripted double, checking return codes, modem states
 * and the exact AT commands that reached it. The fixture prepares the double and the settings but
 * leaves opening to each test, so a test that needs other settings changes them before `open()`.
 * State changes arrive through a callback into `states` and commands pile up in the double's log;
 * both accumulate, so tests clear them before the step they judge. Frames pass only once dialling
 * or answering has reached MsConnected.
 */
#include "comm/tests/CommTestSupport.h"

#include <QElapsedTimer>

using testdouble::ScpReply;

namespace {

class ModemTest : public LinkTest
{
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        dbl.setModemMode(true);
        dbl.setAnswerEmptyLine(true); // spares the hang-up its 1000 ms wait
        settings.pcpsModemSuport = true;
        settings.pcpsModemPort = 1;
        settings.pcpsPort = 7; // not used while the modem is on
        // The callback captures the fixture, so `states` keeps the order of the reports, which the
        // current state alone cannot show.
        link.OnModemState = [this](TAscModemDrv *, int state) { states.append(state); };
    }
    QList<int> states;

    // Ticks the answer timer until the modem reaches `state` (a generous bound: only
    // a fault reaches it).
    bool tickUntil(int state)
    {
        // The state is tested before each tick, so a state already reached costs no tick, and a
        // state passed within a single tick would be missed and run to the bound.
        QElapsedTimer t;
        t.start();
        while (link.GetModemState() != state && t.elapsed() < 10000)
            link.AnswerTimerTick();
        return link.GetModemState() == state;
    }
};

} // namespace

TEST_F(ModemTest, CheckAndResetResults)
{
    open();
    EXPECT_EQ(link.GetModemState(), TAscModemDrv::MsReady);
    EXPECT_EQ(link.Reset(), 0);
    EXPECT_EQ(link.GetModemState(), TAscModemDrv::MsReady);
    EXPECT_EQ(link.Check(), 0);
    EXPECT_EQ(dbl.modemCommands(), (QStringList {"ATZ", "AT"}));

    // Verbose replies are words and the others digits, so success is "OK" here and "0" further
    // down. A result set for ATZ stays until it is replaced.
    dbl.setModemVerbose(true);
    dbl.setModemResult("ATZ", "ERROR");
    EXPECT_EQ(link.Reset(), 19154);
    EXPECT_EQ(link.GetModemState(), TAscModemDrv::MsFailure);
    dbl.setModemResult("ATZ", "X1");
    EXPECT_EQ(link.Reset(), 19154) << "any word but OK is an error";
    dbl.setModemVerbose(false);
    dbl.setModemResult("ATZ", "-");
    EXPECT_EQ(link.Reset(), 19149) << "unknown answer";
    dbl.setModemResult("ATZ", "0");
    dbl.setModemEcho(true);
    EXPECT_EQ(link.Reset(), 0) << "the echo of the command is skipped";
}

// The failing rows expect 19150 plus the modem's digit: "5" gives 19155 and "7" gives 19157. "0"
// fails too, as a plain OK is no connection.
TEST_F(ModemTest, DialResults)
{
    struct Case {
        QByteArray code;
        int result;
        int state;
    } cases[] = {
        {"1", 0, TAscModemDrv::MsConnected},
        {"10", 0, TAscModemDrv::MsConnected},
        {"5", 19155, TAscModemDrv::MsFailure},
        {"7", 19157, TAscModemDrv::MsFailure},
        {"0", 19150, TAscModemDrv::MsFailure},
    };
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code.constData());
        dbl.setModemMode(true); // back in command mode
        dbl.clearLog();
        states.clear();
        dbl.setDialResult(c.code, 20);
        EXPECT_EQ(link.Dial(QStringLiteral("5551234")), c.result);
        EXPECT_EQ(link.GetModemState(), c.state);
        EXPECT_EQ(states.first(), TAscModemDrv::MsDialling);
        EXPECT_EQ(states.last(), c.state);
        EXPECT_EQ(dbl.modemCommands(), (QStringList {"ATZ", "ATV0 E0 F1 H0R", "ATD 5551234"}));
    }
}

TEST_F(ModemTest, DialNeedsAPhoneAndKeepsItOnOneLine)
{
    open();
    EXPECT_EQ(link.Dial(QString()), 19081);
    EXPECT_EQ(link.GetModemState(), TAscModemDrv::MsFailure);
    // ATZ alone in the log shows that the reset comes before the phone number is checked.
    EXPECT_EQ(dbl.modemCommands(), (QStringList {"ATZ"}));

    dbl.clearLog();
    // Passed on as it stands, the CR would end the dial command and let ATH0 run as a command of
    // its own.
    EXPECT_EQ(link.Dial(QStringLiteral("555\r\nATH0\x01")), 0);
    EXPECT_EQ(dbl.modemCommands().last(), QStringLiteral("ATD 555ATH0")) << "control characters never reach the modem";
}

TEST_F(ModemTest, FramesOnlyWhileConnected)
{
    open();
    EXPECT_EQ(exec(1, 131, hexBytes("01")), 19080);
    EXPECT_EQ(dbl.framesReceived(), 0);
    ASSERT_EQ(link.Dial(QStringLiteral("123")), 0);
    QByteArray reply;
    EXPECT_EQ(exec(1, 131, hexBytes("0102"), &reply), 0);
    EXPECT_EQ(reply, hexBytes("0102"));
}

TEST_F(ModemTest, HangUpSequence)
{
    open();
    ASSERT_EQ(link.Dial(QStringLiteral("123")), 0);
    dbl.clearLog();
    EXPECT_EQ(link.HangUp(), 0);
    EXPECT_EQ(link.GetModemState(), TAscModemDrv::MsReady);
    EXPECT_EQ(dbl.modemCommands(), (QStringList {"", "+++", "ATH0"})) << "silent line: CR first";
    EXPECT_FALSE(dbl.modemConnected());

    // An escape nobody answers is followed by the check string.
    ASSERT_EQ(link.Dial(QStringLiteral("123")), 0);
    // Without an answer to +++ no ATH0 follows, yet the hang-up still returns 0.
    dbl.setEscapeAnswered(false);
    dbl.clearLog();
    EXPECT_EQ(link.HangUp(), 0);
    EXPECT_EQ(dbl.modemCommands(), (QStringList {"", "+++", "AT"}));
}

TEST_F(ModemTest, AnswerMode)
{
    settings.pcpsModemFastResponse = 60;
    // The delay of 150 outlasts the fast response of 60, so MsAnswering lasts long enough to be
    // seen between two ticks.
    dbl.setAnswerDelay(150);
    open();
    link.SetAnswerMode(true);
    EXPECT_TRUE(link.AnswerMode());
    EXPECT_EQ(link.GetModemState(), TAscModemDrv::MsWaitingCall);
    EXPECT_TRUE(link.AnswerTimerActive());
    link.AnswerTimerTick();
    EXPECT_EQ(link.GetModemState(), TAscModemDrv::MsWaitingCall) << "nothing yet";

    dbl.ring();
    // Each tick reads what the line brought; the RING starts the answer, whose
    // CONNECT comes later.
    EXPECT_TRUE(tickUntil(TAscModemDrv::MsAnswering));
    EXPECT_EQ(dbl.modemCommands().last(), QStringLiteral("ATA"));
    EXPECT_TRUE(tickUntil(TAscModemDrv::MsConnected));
    EXPECT_EQ(link.GetModemState(), TAscModemDrv::MsConnected);
    EXPECT_FALSE(link.AnswerTimerActive());
    EXPECT_EQ(exec(1, 131, hexBytes("01")), 0);

    link.SetAnswerMode(false);
    EXPECT_EQ(link.GetModemState(), TAscModemDrv::MsReady);
}

TEST_F(ModemTest, AutomaticConnectionAndHangUpOnClose)
{
    settings.pcpsAutoConnect = true;
    settings.pcpsPhone = QStringLiteral("777");
    open();
    EXPECT_EQ(link.GetModemState(), TAscModemDrv::MsConnected);
    EXPECT_TRUE(dbl.modemCommands().contains(QStringLiteral("ATD 777")));
    // Drops the reports from opening and dialling, so the last check sees only those made while
    // closing.
    states.clear();
    link.ClosePort();
    EXPECT_EQ(link.GetModemState(), TAscModemDrv::MsNone);
    EXPECT_TRUE(dbl.modemCommands().contains(QStringLiteral("+++")));
    EXPECT_FALSE(states.contains(TAscModemDrv::MsNone)) << "closing does not report state 0";
}

TEST_F(ModemTest, RefusedWithoutModemOrPort)
{
    // Asked before `open()`, so the closed port gives 19010; once a port is open without modem
    // support the same calls give 19009.
    EXPECT_EQ(link.CheckOrReset(0), 19010);
    EXPECT_EQ(link.HangUp(), 19010);
    settings.pcpsModemSuport = false;
    settings.pcpsPort = 1;
    open();
    EXPECT_EQ(link.CheckOrReset(0), 19009);
    EXPECT_EQ(link.HangUp(), 19009);
}

TEST_F(ModemTest, WaitsAsManyShortReadsAsTheTimeoutHolds)
{
    settings.pcpsModemFastResponse = 100; // 5 reads of 20 ms
    open();
    dbl.setModemResult("AT", ""); // the modem keeps silent
    dbl.setModemVerbose(true);
    // Forgets the reads made while opening, which would spoil the count: 100 / 20 = 5 waits plus
    // one drain makes 6.
    link.readTimeouts.clear();
    EXPECT_EQ(link.Check(), 19038);
    EXPECT_EQ(link.timeoutsOf(20), 6) << "the drain of earlier input, then 5 reads";
}
