// The controller clock, the station search and the controller's port setup against a
// controller that stops answering: their requests wait for the worker's time-outs with the
// window thread free (a 5-ms timer goes on ticking while a request is on the line), the
// window keeps its buttons and stays open meanwhile, and the failure is named.

#include "CommSetupFixture.h"

#include "comm/ScpStatus.h"
#include "comm/SerialDeviceMap.h"
#include "devsetup/ui/TFmCtrlComCfg.h"
#include "devsetup/ui/TFmFindS.h"
#include "devsetup/ui/TFmRtcAcs.h"
#include "korvel/app/tests/SilentLineProbe.h"
#include "support/Texts.h"
#include "tests/StartedProgram.h"
#include "tests/double/ControllerDevice.h"

#include <QLabel>
#include <QScopeGuard>
#include <QPushButton>

#include <cstdio>
#include <ostream>

namespace {

constexpr int kSecurityCommand = 153;
constexpr int kReadSetup = 158;

// One way into the controller: the generation, the main window's action, whether the
// controller is silent from the opening reads on or only from the window's command, the
// command (nothing when the opening is under test), and where the failure is named (no
// text: nothing names it).
struct SilentCase {
    const char *name;
    int generation;
    const char *action;
    bool silentFromOpening;
    std::function<void(QDialog *)> command;
    std::function<QString(QDialog *, const QStringList &shown)> failureText;
    bool opensWindow = true;
    // A command the controller goes on answering (-1: none), and the command whose every
    // frame must go out while the window thread runs (-1: any).
    int spared = -1;
    int watched = -1;
};

void PrintTo(const SilentCase &c, std::ostream *os)
{
    *os << c.name;
}

QString lastShown(QDialog *, const QStringList &shown) { return shown.value(shown.size() - 1); }

const SilentCase kCases[] = {
    // A silent controller is taken for one of the first generation, as before.
    {"ClockOpening", 4, "AcCfgTme", true, {}, {}},
    {"ClockRead", 4, "AcCfgTme", false, [](QDialog *d) { static_cast<TFmRtcAcs *>(d)->BtGetRTC->click(); }, lastShown},
    {"ClockSet", 4, "AcCfgTme", false, [](QDialog *d) { static_cast<TFmRtcAcs *>(d)->BtSetRTC->click(); }, lastShown},
    {"FirstGenerationClockRead", 1, "AcCfgTme", false,
     [](QDialog *d) { static_cast<TFmRtcAcs *>(d)->BtGetRTC->click(); }, lastShown},
    {"StationSearch", 4, "AcFindId", false, [](QDialog *d) { static_cast<TFmFindS *>(d)->SbIdentifica->click(); },
     lastShown},
    // The first generation's channels window opens without its base and says so.
    {"FirstGenerationPortSetupOpening", 1, "AcComCtr", true, {}, {}},
    // The later generations' setup is read before any window opens, past the access gate
    // (which answers): the failure names the station and the port.
    {"PortSetup", 4, "AcComCtr", true, {}, lastShown, false, kSecurityCommand, kReadSetup},
};

class SetupWindowsSilent : public CommSetupTest, public ::testing::WithParamInterface<SilentCase>
{
};

} // namespace

TEST_P(SetupWindowsSilent, TheWindowThreadRunsOnWhileTheControllerIsSilent)
{
    const SilentCase &c = GetParam();
    SetUpLinked(c.generation);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(c.generation));
    ASSERT_TRUE(waitEnabled(c.action)) << c.action;
    TMplComPort *port = window->ComPort();
    SilentLineProbe probe(port);
    const auto silence = [&] {
        if (c.spared < 0) {
            dbl.queueFault(testdouble::Fault::drop(), 1000000);
        } else {
            for (int i = 0; i < 100; ++i)
                dbl.queueFaultOn([spared = c.spared](const testdouble::ScpRequest &r) { return r.command != spared; },
                                 testdouble::Fault::drop());
        }
        dbl.clearLog();
        probe.start();
    };

    bool seen = false;
    QString failure;
    if (c.opensWindow)
        whenModal<QDialog>([&](QDialog *d) {
            seen = true;
            probe.dialog = d;
            if (c.command) {
                presenter.texts.clear();
                silence();
                c.command(d);
            }
            probe.stop();
            if (c.failureText)
                failure = c.failureText(d, presenter.texts);
            if (auto *channels = qobject_cast<TFmCtrlComCfg *>(d)) {
                EXPECT_FALSE(channels->BaseAvailable());
            }
            shot(d, QStringLiteral("SetupWindowsSilent_%1").arg(QLatin1String(c.name)));
            dbl.clearFaults();
            d->reject();
        });
    presenter.texts.clear();
    if (c.silentFromOpening)
        silence();
    window->action(QString::fromLatin1(c.action))->trigger();
    probe.stop();
    dbl.clearFaults();
    if (!c.opensWindow && c.failureText)
        failure = c.failureText(nullptr, presenter.texts);
    EXPECT_EQ(seen, c.opensWindow);
    std::printf("[ stall    ] %s: longest %lld ms with the controller silent\n", c.name, qint64(probe.longestStall));
    // The thread turned its event loop while a request was on the line, however late a
    // loaded machine let it run, and no request held it.
    EXPECT_TRUE(probe.turnedOnTheLine) << "the window thread was held while the worker waited";
    const int held = probe.heldRequests(c.watched);
    EXPECT_EQ(held, 0) << held << " request(s) held the window thread while the controller was silent";
    EXPECT_EQ(probe.pressable, 0) << "a button could be pressed while its command waited";
    EXPECT_EQ(probe.closed, 0) << "the window closed under its waiting command";
    if (c.failureText) {
        EXPECT_TRUE(SilentLineProbe::SaysLineFailure(failure))
            << failure.toStdString() << " | " << presenter.texts.join(QLatin1Char('|')).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, SetupWindowsSilent, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SilentCase> &i) { return std::string(i.param.name); });

// The controller clock linked to the double program, which stops (SIGSTOP) once the
// window is open: the read waits with the window thread free and the window held, the
// failure is then named; once the double goes on, the clock reads again.
TEST_F(CommSetupTest, TheClockWaitsForAStoppedControllerWithTheWindowsFree)
{
    SetUpLinked(4);
    StartedProgram program;
    const QString served =
        program.startDouble(QStringLiteral(KORVEL_SCP_DOUBLE), 4, accesstest::kStation);
    ASSERT_FALSE(served.isEmpty()) << program.errorOutput().toStdString();
    const auto resume = qScopeGuard([&] { program.pause(false); });
    SerialDeviceMap::setDevicePath(accesstest::kPortNumber, served);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(4));
    ASSERT_TRUE(waitEnabled("AcCfgTme"));
    SilentLineProbe probe(window->ComPort());
    QString failure, afterwards;
    whenModal<TFmRtcAcs>([&](TFmRtcAcs *w) {
        EXPECT_TRUE(w->LaterGeneration());
        probe.dialog = w;
        program.pause(true);
        presenter.texts.clear();
        probe.start();
        w->BtGetRTC->click();
        probe.stop();
        failure = presenter.texts.join(QLatin1Char('|'));
        shot(w, QStringLiteral("SetupWindowsSilent_clock_stopped_double"));
        program.pause(false);
        presenter.texts.clear();
        // The controller is heard again once the double goes on.
        EXPECT_TRUE(socktest::waitUntil(
            [&] {
                presenter.texts.clear();
                w->BtGetRTC->click();
                return presenter.texts.isEmpty();
            },
            30000))
            << presenter.texts.join(QLatin1Char('|')).toStdString();
        w->BtClose->click();
    });
    window->action(QStringLiteral("AcCfgTme"))->trigger();
    std::printf("[ stall    ] ClockRead (double program stopped): longest %lld ms\n", qint64(probe.longestStall));
    EXPECT_TRUE(probe.turnedOnTheLine) << "the window thread was held while the worker waited";
    EXPECT_EQ(probe.heldRequests(), 0) << "a request held the window thread while the controller was stopped";
    EXPECT_EQ(probe.pressable, 0);
    EXPECT_EQ(probe.closed, 0);
    EXPECT_TRUE(SilentLineProbe::SaysLineFailure(failure)) << failure.toStdString();
}

// The clock set while the double program is stopped (SIGSTOP) on generations 4 and 1: the
// request went out, so the window says it was sent and not confirmed, with the date sent,
// the station and the line's failure, never only that the controller did not answer; once
// the double goes on (and sets its clock) the clock is read again, said and shown.
class ClockSetOnAStoppedController : public CommSetupTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(ClockSetOnAStoppedController, IsSaidSentUnconfirmedAndReadOnceItAnswers)
{
    const int generation = GetParam();
    SetUpLinked(generation);
    StartedProgram program;
    const QString served = program.startDouble(QStringLiteral(KORVEL_SCP_DOUBLE), generation, accesstest::kStation);
    ASSERT_FALSE(served.isEmpty()) << program.errorOutput().toStdString();
    const auto resume = qScopeGuard([&] { program.pause(false); });
    SerialDeviceMap::setDevicePath(accesstest::kPortNumber, served);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(generation));
    ASSERT_TRUE(waitEnabled("AcCfgTme"));
    const QDateTime sent(QDate(2031, 3, 14), QTime(15, 9, 26));
    QString failure, readBack;
    QDateTime shown;
    bool seen = false;
    // The controller's buttons keep their height, and the status line its lines, however
    // many lines the status line takes: the window grows instead.
    const auto whole = [](TFmRtcAcs *w) {
        return socktest::waitUntil(
            [w] {
                for (QPushButton *b : {w->BtGetRTC, w->BtSetRTC})
                    if (b->height() < b->sizeHint().height())
                        return false;
                return w->LbShown->height() >= w->LbShown->heightForWidth(w->LbShown->width());
            },
            30000);
    };
    whenModal<TFmRtcAcs>([&](TFmRtcAcs *w) {
        seen = true;
        EXPECT_TRUE(whole(w)) << w->BtGetRTC->height() << " " << w->LbShown->text().toStdString();
        w->Show(sent);
        program.pause(true);
        presenter.texts.clear();
        w->BtSetRTC->click();
        failure = presenter.texts.join(QLatin1Char('|'));
        const int said = int(presenter.texts.size());
        EXPECT_TRUE(whole(w)) << w->BtGetRTC->height() << " " << w->LbShown->text().toStdString();
        shot(w, QStringLiteral("ClockSetOnAStoppedController_g%1").arg(generation));
        program.pause(false);
        EXPECT_TRUE(socktest::waitUntil([&] { return int(presenter.texts.size()) > said; }, 120000))
            << presenter.texts.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(whole(w)) << w->BtGetRTC->height() << " " << w->LbShown->text().toStdString();
        readBack = presenter.texts.value(said);
        shown = w->Shown();
        w->BtClose->click();
    });
    window->action(QStringLiteral("AcCfgTme"))->trigger();
    ASSERT_TRUE(seen);
    QString unconfirmed = LoadText(65207);
    StripMessageKind(unconfirmed);
    EXPECT_TRUE(failure.startsWith(unconfirmed.left(unconfirmed.indexOf(QLatin1String("%3")))
                                       .arg(QString::number(accesstest::kStation), QStringLiteral("14/03/2031 15:09:26"))))
        << failure.toStdString();
    EXPECT_TRUE(SilentLineProbe::SaysLineFailure(failure)) << failure.toStdString();
    QString now = LoadText(65208);
    StripMessageKind(now);
    EXPECT_TRUE(readBack.startsWith(now.left(now.indexOf(QLatin1String("%2"))).arg(accesstest::kStation)))
        << readBack.toStdString();
    EXPECT_TRUE(readBack.contains(QStringLiteral("14/03/2031 15:"))) << readBack.toStdString();
    EXPECT_EQ(shown.date(), sent.date());
}

INSTANTIATE_TEST_SUITE_P(Generations, ClockSetOnAStoppedController, ::testing::Values(4, 1));

// The double program says how a load's last command told it to take the program written:
// 128 (changed) starts it anew with its volatile operands cleared, 129 (the same name,
// project id, start-up code and operand areas) lets it go on with its operand values.
TEST_F(CommSetupTest, TheDoubleProgramSaysHowTheProgramWasTaken)
{
    SetUpLinked(4);
    StartedProgram program;
    const QString served = program.startDouble(QStringLiteral(KORVEL_SCP_DOUBLE), 4, accesstest::kStation);
    ASSERT_FALSE(served.isEmpty()) << program.errorOutput().toStdString();
    SerialDeviceMap::setDevicePath(accesstest::kPortNumber, served);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(4));
    TMplComPort *port = window->ComPort();
    ASSERT_NE(port, nullptr);
    const auto order = [&](uint8_t code) {
        TMplComPort::AwaitScope awaited(port);
        uint8_t block[10] = {code};
        if (port->WriteMemory(accesstest::kStation, testdouble::ControllerDevice::CommandArea, false, 10, block) != 0)
            return false;
        // The controller takes the command as its area is read back, and clears its code.
        for (int i = 0; i < 50; ++i) {
            uint8_t back[10] = {};
            if (port->ReadMemory(accesstest::kStation, testdouble::ControllerDevice::CommandArea, false, 10, back) != 0)
                return false;
            if (back[0] == 0)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(order(129));
    EXPECT_EQ(program.nextLine(QStringLiteral("program taken: ")).toStdString(),
              "program taken: same name, project id, start-up code and operand areas, goes on with its operand values");
    ASSERT_TRUE(order(128));
    EXPECT_EQ(program.nextLine(QStringLiteral("program taken: ")).toStdString(),
              "program taken: changed, starts anew with its volatile operands cleared");
}
