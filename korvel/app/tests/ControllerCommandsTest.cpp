/*
 * Drives ControllerCommands against fakes that write to one shared log, so a test can compare the
 * exact order of requests, boxes, waits and windows. A test first sets the fakes' replies and the
 * environment, then runs a command, and last reads the log, the posted messages and what the
 * command left in env and state. Commands on a protected controller pass through a password gate
 * that may unlock it, and the same command then has to lock it again. One table test runs the
 * commands over many outcomes to check that pairing and the busy count.
 */
#include "korvel/project/AppContext.h"
#include "korvel/project/AppPreferences.h"
#include "korvel/app/ControllerCommands.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/app/tests/AppTestSupport.h"
#include "korvel/app/tests/ControllerCommandsFakes.h"
#include "support/Texts.h"
#include "tests/GTestQt.h"

#include <QTemporaryDir>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using namespace cmdtest;

namespace {

// The fake controller holds only the hash of this password, computed through PasswordHash, so no
// test depends on a fixed hash value.
const QString kPassword = QStringLiteral("SENHA1");

// Member order matters: the fakes keep using log and cmd is built from the members above it, so
// log stays first and cmd stays last. It is separate from the test fixture so that the table test
// can build a new one for each run.
struct Rig {
    Log log;
    TGlobEnv env;
    AppPreferences prefs;
    MainWindowState state;
    FakeOps ops{log};
    FakePort port{log};
    FakePrompt prompt{log};
    FakeWaiter waiter{log};
    FakeWindows windows{log};
    ControllerCommands cmd{env, prefs, state, ops, port, prompt, waiter, windows};
    // Posted messages stay out of the log, so an exact comparison of log.calls does not show them
    // and a test has to check them here.
    QList<std::pair<int, qint64>> mainPosts, debuggerPosts;

    // Starts with generation 4 and no accepted code, which is the state where the gate asks the
    // controller for its security block. The callbacks capture this, so a Rig must not be copied
    // or moved.
    Rig()
    {
        env.Generation = 4;
        env.ControllerAccessCode = 0;
        cmd.PostMain = [this](int m, qint64 w) { mainPosts.append({m, w}); };
        cmd.PostDebugger = [this](int m, qint64 w) { debuggerPosts.append({m, w}); };
    }
    // Computed from the current env at each call, with the same function the tests expect the gate
    // to match.
    uint16_t hash() { return PasswordHash(&env, kPassword); }
    // A controller that protects every operation but `free` with kPassword.
    void protect(uint16_t freeMask = 0x0001)
    {
        // Mask and hash are stored low byte first: mask in bytes 7 and 8, hash in 9 and 10. The
        // default mask 0x0001 gives 01 00. One bit has to stay set, because a mask of 0 counts as
        // no protection at all and the gate would let everything pass.
        ops.securityBlock = QByteArray(16, '\0');
        ops.securityBlock[7] = char(freeMask & 0xFF);
        ops.securityBlock[8] = char(freeMask >> 8);
        ops.securityBlock[9] = char(hash() & 0xFF);
        ops.securityBlock[10] = char(hash() >> 8);
    }
    // The unlock request is 55, the hash low byte first, then ff ff. A hash of ABCDh gives 55 cd
    // ab ff ff.
    QByteArray unlockBytes() { return QByteArray::fromHex("55") + QByteArray(1, char(hash() & 0xFF)) + QByteArray(1, char(hash() >> 8)) + QByteArray::fromHex("ffff"); }
    // Keeps the security traffic in the order it was sent, each entry being 153: and the request
    // in hex, so the one-byte block read appears as 153:60.
    QStringList securityLog() const { return log.calls.filter(QStringLiteral("153:")); }
};

// Inheriting Rig lets the tests name its members directly. GoogleTest builds a new fixture for
// each test, so no accepted code or failure count carries over.
struct Commands : ::testing::Test, Rig {
};

// ---- Controller gate ------------------------------------------------------------------

TEST_F(Commands, GateFirstGenerationAndUnprotectedControllersPassWithoutPassword)
{
    // For generation 1 the gate answers without sending any security request, so such a controller
    // is never even asked for its block.
    env.Generation = 1;
    EXPECT_EQ(cmd.CheckControllerAccess(OperationBit::Reset), GateResult::Unprotected);
    EXPECT_TRUE(ops.securityRequests.isEmpty());

    env.Generation = 2;
    ops.securityStatus = 6; // the command is not known
    EXPECT_EQ(cmd.CheckControllerAccess(OperationBit::Reset), GateResult::Unprotected);
    ops.securityStatus = 0;
    // The bytes are non-zero on purpose: if the gate read a mask from them it would find
    // protection, so only the length of 15 can make the result Unprotected.
    ops.securityBlock = QByteArray(15, '\x7f'); // older firmware: short reply
    EXPECT_EQ(cmd.CheckControllerAccess(OperationBit::Reset), GateResult::Unprotected);
    // A full block with an empty mask gives Free and not Unprotected: the controller knows
    // protection but has none set.
    ops.securityBlock = QByteArray(16, '\0'); // mask 0
    EXPECT_EQ(cmd.CheckControllerAccess(OperationBit::Reset), GateResult::Free);
    // Two bits are set and one is asked for, so the gate has to test the single bit and not
    // compare the whole mask.
    protect(OperationBit::Reset | OperationBit::Firmware);
    EXPECT_EQ(cmd.CheckControllerAccess(OperationBit::Firmware), GateResult::Free);
    EXPECT_EQ(prompt.passwordPrompts, 0);
    EXPECT_TRUE(prompt.shown.isEmpty());
    // Each request so far is the lone byte 96 (60h) that reads the block. No unlock goes out when
    // the operation needs none.
    for (const QByteArray &r : ops.securityRequests)
        EXPECT_EQ(r, QByteArray(1, char(96)));
}

TEST_F(Commands, GateUnlocksWithTheTypedPasswordsHashAndAsksOnlyOnce)
{
    protect();
    prompt.passwords = {kPassword};
    EXPECT_EQ(cmd.CheckControllerAccess(OperationBit::StopAndStep), GateResult::Unlocked);
    // The accepted hash is kept sign-extended from 16 bits, so ABCDh would be stored as -21555.
    // Comparing with the unsigned hash would fail for the upper half of the range.
    EXPECT_EQ(env.ControllerAccessCode, int32_t(int16_t(hash())));
    // The first request reads the block, the second unlocks with the hash of what was typed.
    ASSERT_EQ(ops.securityRequests.size(), 2);
    EXPECT_EQ(ops.securityRequests[1], unlockBytes());
    // The gate leaves the controller open for the command that follows, so the caller passes the
    // gate's result back here when done. Only Unlocked sends the relock; after Free the count
    // stays at 3.
    cmd.RelockController(GateResult::Unlocked);
    EXPECT_EQ(ops.securityRequests.last(), QByteArray::fromHex("550000ffff"));
    cmd.RelockController(GateResult::Free);
    EXPECT_EQ(ops.securityRequests.size(), 3);

    // A different operation reuses the code accepted above: the controller is unlocked again, but
    // the number of prompts stays at 1.
    EXPECT_EQ(cmd.CheckControllerAccess(OperationBit::LoaderMode), GateResult::Unlocked);
    EXPECT_EQ(prompt.passwordPrompts, 1);
    EXPECT_TRUE(prompt.shown.isEmpty());
}

TEST_F(Commands, GateTypedPasswordIsCutToTheEditLimit)
{
    protect();
    const QString longTyped = QStringLiteral("ABCDEFGHIJKLMN");
    // The block gets the hash of the first ten characters while all fourteen are typed. The gate
    // can match only if it cuts the text before hashing it.
    const uint16_t cut = PasswordHash(&env, longTyped.left(10));
    ops.securityBlock[9] = char(cut & 0xFF);
    ops.securityBlock[10] = char(cut >> 8);
    prompt.passwords = {longTyped};
    EXPECT_EQ(cmd.CheckControllerAccess(OperationBit::Firmware), GateResult::Unlocked);
}

TEST_F(Commands, GateWrongPasswordsLockOutAfterTen)
{
    protect();
    // The list is refilled for each attempt, since a prompt with no queued password acts as a
    // cancel and would not count as a failure.
    for (int i = 0; i < 10; ++i) {
        prompt.passwords = {QStringLiteral("WRONG")};
        EXPECT_EQ(cmd.CheckControllerAccess(OperationBit::LoaderMode), GateResult::Refused);
    }
    EXPECT_EQ(prompt.shown.count(30088), 10);
    // After the tenth failure the stored code reads -1, the lock-out mark. It is the same number
    // that an accepted hash of FFFFh gives, which a later test covers.
    EXPECT_EQ(env.ControllerAccessCode, -1);
    const int requests = int(ops.securityRequests.size());
    // Even the right password comes too late now. The gate answers with 30093 instead of 30088,
    // opens no prompt and leaves the line alone.
    prompt.passwords = {kPassword};
    EXPECT_EQ(cmd.CheckControllerAccess(OperationBit::LoaderMode), GateResult::Refused);
    EXPECT_EQ(prompt.shown.last(), 30093);
    EXPECT_EQ(ops.securityRequests.size(), requests); // no request
    EXPECT_EQ(prompt.passwordPrompts, 10);
}

TEST_F(Commands, GateCancelAndLinkErrors)
{
    // No password is queued, so the fake prompt cancels. A cancel shows no error and leaves the
    // stored code at 0.
    protect();
    EXPECT_EQ(cmd.CheckControllerAccess(OperationBit::LoaderMode), GateResult::Cancelled);
    EXPECT_EQ(env.ControllerAccessCode, 0);

    // A failure of the line itself is reported with its own status as the message number, unlike
    // status 6, which means a controller without the command and lets the operation pass.
    ops.securityStatus = 19105;
    EXPECT_EQ(cmd.CheckControllerAccess(OperationBit::LoaderMode), GateResult::LinkError);
    EXPECT_EQ(prompt.shown.last(), 19105);
    ops.securityStatus = 0;

    // A refused unlock forgets the accepted code so that the next attempt asks again.
    prompt.passwords = {kPassword, kPassword};
    ops.unlockStatus = 91;
    EXPECT_EQ(cmd.CheckControllerAccess(OperationBit::LoaderMode), GateResult::LinkError);
    EXPECT_EQ(prompt.shown.last(), 91);
    EXPECT_EQ(env.ControllerAccessCode, 0);
    ops.unlockStatus = 0;
    EXPECT_EQ(cmd.CheckControllerAccess(OperationBit::LoaderMode), GateResult::Unlocked);
    // Three prompts in all: the cancelled one, the one before the refused unlock and the one after
    // it. The failed block read ended before any prompt.
    EXPECT_EQ(prompt.passwordPrompts, 3);
}

// The stored code -1 has two sources: the lock-out and a sign-extended FFFFh. The gate therefore
// cannot take -1 alone as a lock-out, or the owner of such a password would be refused on the
// second command.
TEST_F(Commands, GateAcceptedHashThatReadsMinusOneIsNotALockOut)
{
    // Find a password whose hash is FFFFh.
    QString typed;
    // Tries two printable characters and lengths from 2 to 10, up to 95 * 95 * 9 = 81225
    // candidates. Each loop also tests typed, so the first hit ends all three. Length 10 is the
    // most the gate keeps, so a hit is hashed uncut.
    for (int a = 32; a < 127 && typed.isEmpty(); ++a)
        for (int b = 32; b < 127 && typed.isEmpty(); ++b)
            for (int length = 2; length <= 10 && typed.isEmpty(); ++length) {
                // The rest is filled with zeros: 'A', 'B' and length 4 give "AB00".
                const QString t = QString(QChar(a)) + QChar(b) + QString(length - 2, QLatin1Char('0'));
                if (PasswordHash(&env, t) == 0xFFFF)
                    typed = t;
            }
    // Without a match there is nothing to check, so the test is skipped and not failed.
    if (typed.isEmpty())
        GTEST_SKIP() << "no three-character password hashes to FFFFh";
    ops.securityBlock = QByteArray(16, '\0');
    ops.securityBlock[7] = 1;
    ops.securityBlock[9] = char(0xFF);
    ops.securityBlock[10] = char(0xFF);
    prompt.passwords = {typed};
    EXPECT_EQ(cmd.CheckControllerAccess(OperationBit::LoaderMode), GateResult::Unlocked);
    EXPECT_EQ(env.ControllerAccessCode, -1);
    // The second check is the real point: the stored -1 has to be used as an accepted code, with
    // no new prompt.
    EXPECT_EQ(cmd.CheckControllerAccess(OperationBit::LoaderMode), GateResult::Unlocked);
    // This unlock differs from the relock only in the hash bytes, ff ff against 00 00.
    EXPECT_EQ(ops.securityRequests.last(), QByteArray::fromHex("55ffffffff"));
    EXPECT_EQ(prompt.passwordPrompts, 1);
}

TEST_F(Commands, DisableProtectionAppliesOnlyInDeveloperMode)
{
    protect();
    env.DisableProtection = 1;
    // Outside developer mode the switch has no effect: the prompt appears and, with no password
    // queued, ends as a cancel.
    prefs.DeveloperMode = 0;
    EXPECT_EQ(cmd.CheckControllerAccess(OperationBit::LoaderMode), GateResult::Cancelled);
    EXPECT_EQ(prompt.passwordPrompts, 1);

    // With both switches set the prompt is skipped, but the controller still has to be unlocked.
    // Nothing was typed, so the hash sent is the one found in the controller's block, and the
    // result still obliges the caller to lock it again.
    prefs.DeveloperMode = 1;
    EXPECT_EQ(cmd.CheckControllerAccess(OperationBit::LoaderMode), GateResult::Unlocked);
    EXPECT_EQ(prompt.passwordPrompts, 1);
    EXPECT_EQ(ops.securityRequests.last(), unlockBytes());

    // The same pair of switches opens the project gate, even though the project is locked.
    env.ProjectLocked = 1;
    EXPECT_TRUE(cmd.CheckProjectPassword("x"));
    EXPECT_EQ(prompt.projectPrompts, 0);
}

// ---- Project gate -------------------------------------------------------------------

TEST_F(Commands, ProjectGate)
{
    // An unlocked project passes without a dialog, so the match and confirm settings of the fake
    // play no part.
    env.ProjectLocked = 0;
    EXPECT_TRUE(cmd.CheckProjectPassword("P"));
    EXPECT_EQ(prompt.projectPrompts, 0);

    env.ProjectLocked = 1;
    prompt.projectConfirm = false; // cancel changes nothing
    EXPECT_FALSE(cmd.CheckProjectPassword("P"));
    EXPECT_EQ(cmd.ProjectPasswordFailures(), 0);
    EXPECT_TRUE(prompt.shown.isEmpty());

    // Confirmed but not matching counts as a wrong entry: each of the ten adds to the failure
    // count and shows 30088.
    prompt.projectConfirm = true;
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(cmd.CheckProjectPassword("P"));
    EXPECT_EQ(prompt.shown.count(30088), 10);
    EXPECT_EQ(cmd.ProjectPasswordFailures(), 10);
    // After ten wrong entries: refused without a dialog and without a message.
    prompt.projectMatch = true;
    EXPECT_FALSE(cmd.CheckProjectPassword("P"));
    // Eleven dialogs: the cancelled one and the ten wrong ones. The refused attempt adds neither a
    // dialog nor a message, whereas the controller gate shows 30093 once it is locked out.
    EXPECT_EQ(prompt.projectPrompts, 11);
    EXPECT_EQ(prompt.shown.size(), 10);
}

TEST_F(Commands, ProjectGateRightPasswordUnlocksAndResetsTheCount)
{
    // One wrong entry first, so the count has to go from 1 back to 0. The right password also
    // clears ProjectLocked, and later checks then pass without asking.
    env.ProjectLocked = 1;
    EXPECT_FALSE(cmd.CheckProjectPassword("P"));
    prompt.projectMatch = true;
    EXPECT_TRUE(cmd.CheckProjectPassword("P"));
    EXPECT_EQ(env.ProjectLocked, 0);
    EXPECT_EQ(cmd.ProjectPasswordFailures(), 0);
}

// ---- Busy count on every path --------------------------------------------------------

struct Path {
    // Used only to name the failing combination in the message.
    const char *what;
    // Runs after the generation is set and before the counters are taken, so a setup may itself
    // use the gate, as the lock-out path does.
    std::function<void(Rig &)> setup;
};

// Runs 18 commands over 8 paths and 4 generations, 576 combinations. An early return that skips
// the busy count or the relock shows up as a difference at the end of its run.
TEST_F(Commands, BusyCountIsBalancedOnEveryPath)
{
    // The functions take the command object as an argument so that each run can use its own Rig. A
    // command is covered only when it is listed here.
    const std::vector<std::pair<const char *, std::function<void(ControllerCommands &)>>> commands = {
        {"start", [](ControllerCommands &c) { c.StartController(); }},
        {"stop", [](ControllerCommands &c) { c.StopController(); }},
        {"step", [](ControllerCommands &c) { c.ToggleStepMode(); }},
        {"mode", [](ControllerCommands &c) { c.SetOperatingMode(1, true); }},
        {"kill", [](ControllerCommands &c) { c.KillProgram(); }},
        {"reset", [](ControllerCommands &c) { c.ResetController(); }},
        {"watchdog", [](ControllerCommands &c) { c.WatchdogTest(); }},
        {"loader", [](ControllerCommands &c) { c.EnterLoaderMode(); }},
        {"plc", [](ControllerCommands &c) { c.LeaveLoaderMode(); }},
        {"loaderCmd", [](ControllerCommands &c) { c.LoaderCommands(); }},
        {"firmware", [](ControllerCommands &c) { c.LoadFirmware(); }},
        {"connect", [](ControllerCommands &c) { c.Connect(); }},
        {"dial", [](ControllerCommands &c) { c.Dial(); }},
        {"comCtr", [](ControllerCommands &c) { c.ControllerCommSetup(); }},
        {"eth", [](ControllerCommands &c) { c.DeviceEthernetSetup(); }},
        {"search", [](ControllerCommands &c) { c.SearchDevices(); }},
        {"test", [](ControllerCommands &c) { c.CommTest(); }},
        {"station", [](ControllerCommands &c) { c.StationAddress(); }},
    };
    // In generation 1 the gate sends nothing, so the password paths run there like the unprotected
    // one. Protecting without queuing a password gives the cancelled path.
    const std::vector<Path> paths = {
        {"unprotected, yes", [](Rig &) {}},
        {"answered no", [](Rig &t) { t.prompt.answer = MrNo; }},
        {"password cancelled", [](Rig &t) { t.protect(); }},
        {"wrong password", [](Rig &t) { t.protect(); t.prompt.passwords = {"BAD", "BAD", "BAD"}; }},
        {"locked out", [](Rig &t) { t.protect(); for (int i = 0; i < 10; ++i) { t.prompt.passwords = {"BAD"}; t.cmd.CheckControllerAccess(4); } }},
        {"link down", [](Rig &t) { t.ops.securityStatus = 19105; t.ops.statusResult = 19105; for (auto n : {"start", "stop", "step", "kill", "140:130", "140:143", "code:T", "generation", "readGII", "readGIII", "appMode"}) t.ops.results[n] = 19105; }},
        {"unlocked, every reply fails", [](Rig &t) { t.protect(); t.prompt.passwords = {kPassword}; t.ops.relockStatus = 1; for (auto n : {"start", "stop", "step", "kill", "code:T", "readGIII"}) t.ops.results[n] = 5; }},
        {"running", [](Rig &t) { t.ops.status[0] = 0x02; }},
    };
    for (int generation : {1, 2, 3, 4}) {
        for (const Path &p : paths) {
            for (const auto &[name, run] : commands) {
                // A new Rig for each run keeps accepted codes, lock-outs and replies of one
                // combination from changing the next.
                Rig t;
                t.env.Generation = generation;
                p.setup(t);
                t.state.BusyCount = 0;
                // Requests sent by the setup are left out of the count; otherwise the block reads
                // of the ten lock-out attempts would be mixed with those of the command.
                const qsizetype before = t.ops.securityRequests.size();
                run(t.cmd);
                EXPECT_EQ(t.state.BusyCount, 0) << name << " / " << p.what << " / generation " << generation;
                // A controller that the gate unlocked is locked again.
                const QList<QByteArray> sent = t.ops.securityRequests.mid(before);
                const QByteArray relock = QByteArray::fromHex("550000ffff");
                // The block read is one byte long, so a five-byte request other than the relock is
                // an unlock. This works as long as the password's hash is not 0, which would make
                // both requests equal.
                const int unlocks = int(std::count_if(sent.begin(), sent.end(), [&](const QByteArray &r) {
                    return r.size() == 5 && r != relock;
                }));
                const int relocks = int(std::count(sent.begin(), sent.end(), relock));
                // Counts what was sent, not what succeeded, so the path whose relock is answered
                // with an error must still have tried it.
                EXPECT_EQ(unlocks, relocks) << name << " / " << p.what << " / generation " << generation;
            }
        }
    }
}

// ---- Controller commands ------------------------------------------------------------

TEST_F(Commands, StartSendsNothingWhenAlreadyRunningAndAsksWhenConfigured)
{
    env.Generation = 2;
    // Bit 1 of the status byte marks a running controller: 03h has it, 01h has not. When it is
    // set, the status read is the only call, without gate or question.
    ops.status[0] = 0x03;
    prefs.EffectiveFlags = OptionFlags::AskRun;
    cmd.StartController();
    EXPECT_EQ(log.calls, QStringList{"statusGII"});

    ops.status[0] = 0x01;
    // After a No to question 32005 the start request must not be sent.
    prompt.answer = MrNo;
    cmd.StartController();
    EXPECT_EQ(prompt.shown, QList<int>{32005});
    EXPECT_EQ(log.count("start"), 0);

    prompt.answer = MrYes;
    cmd.StartController();
    EXPECT_TRUE(log.has("start"));
    // A start tells both sides: the main window gets 51257 with 5, the debugger 51289.
    EXPECT_EQ(mainPosts.last(), std::make_pair(51257, qint64(5)));
    EXPECT_EQ(debuggerPosts.last().first, 51289);
}

// The gate comes before the question, so by the time the user says No the controller is already
// unlocked. The command must therefore lock it again on this path too.
TEST_F(Commands, StopAnsweredNoReLocksTheController)
{
    env.Generation = 4;
    ops.status[0] = 0x03;
    prefs.EffectiveFlags = OptionFlags::AskStop;
    protect();
    prompt.passwords = {kPassword};
    prompt.answer = MrNo;
    cmd.StopController();
    EXPECT_EQ(log.count("stop"), 0);
    // Read, unlock and relock, in that order, with no stop request in the log.
    EXPECT_EQ(securityLog(), (QStringList{"153:60", "153:" + QString::fromLatin1(unlockBytes().toHex()), "153:550000ffff"}));
    EXPECT_EQ(prompt.shown, QList<int>{32004});
    // The main window is told even though nothing was stopped.
    EXPECT_EQ(mainPosts.last(), std::make_pair(51257, qint64(5)));
}

TEST_F(Commands, StopOfAStoppedControllerOrAFailedReadEndsSilently)
{
    // A controller that is already stopped ends the command before the gate, so no password is
    // asked for something that has no effect.
    ops.status[0] = 0x01;
    cmd.StopController();
    ops.statusResult = 19105;
    // The byte now says running, so only the failed read can end the command here. The content of
    // a failed reply must not be used.
    ops.status[0] = 0x02;
    cmd.StopController();
    EXPECT_TRUE(ops.securityRequests.isEmpty());
    EXPECT_TRUE(prompt.shown.isEmpty());
    EXPECT_TRUE(mainPosts.isEmpty());
}

TEST_F(Commands, StepModeTellsTheDebuggerTheStatusByteAsItNowStands)
{
    // Holds the status byte read, the request expected and the byte posted to the debugger. Either
    // of the bits 04h and 08h means step mode is on. Entering sets 04h, so 03h becomes 07h;
    // leaving clears both, so 0Bh and 0Fh become 03h.
    struct Case { uint8_t byte0; const char *sent; qint64 posted; };
    for (const Case &c : {Case{0x03, "step:enter", 0x07}, Case{0x07, "step:leave", 0x03}, Case{0x0B, "step:leave", 0x03},
                          Case{0x0F, "step:leave", 0x03}}) {
        // One Rig serves all cases, so log and posts are emptied to keep each check to its own
        // turn.
        log.calls.clear();
        debuggerPosts.clear();
        ops.status[0] = char(c.byte0);
        cmd.ToggleStepMode();
        EXPECT_TRUE(log.has(QString::fromLatin1(c.sent))) << int(c.byte0);
        ASSERT_EQ(debuggerPosts.size(), 1);
        EXPECT_EQ(debuggerPosts[0], std::make_pair(51290, c.posted)) << int(c.byte0);
    }
    // The first generation has no step mode here: not even the status is read.
    env.Generation = 1;
    log.calls.clear();
    cmd.ToggleStepMode();
    EXPECT_TRUE(log.calls.isEmpty());
}

TEST_F(Commands, StepModeReLocksWhatTheGateUnlocked)
{
    protect();
    prompt.passwords = {kPassword};
    cmd.ToggleStepMode();
    EXPECT_EQ(securityLog().last(), QStringLiteral("153:550000ffff"));
}

TEST_F(Commands, OperatingModeOfTheFirstGeneration)
{
    env.Generation = 1;
    ops.running = true;
    ops.program = true;
    prefs.EffectiveFlags = OptionFlags::ModeAlert;
    // The mode asked for, 2, travels as the data of the last request, 140:145. The controller is
    // identified again only after the whole sequence.
    cmd.SetOperatingMode(2, true);
    EXPECT_EQ(log.calls, (QStringList{"show:32007", "140:130:2500:", "140:141:2500:ff", "140:142:2500:",
                                      "140:145:2500:02", "identify"}));
    log.calls.clear();
    // After the refused 140:141 neither 142 nor 145 is sent. The identify still runs, and the
    // error is shown only after it.
    ops.results["140:141"] = 7;
    cmd.SetOperatingMode(1, false);
    EXPECT_EQ(log.calls, (QStringList{"140:130:2500:", "140:141:2500:ff", "identify", "show:7"}));
}

TEST_F(Commands, DeleteProgram)
{
    env.Generation = 1;
    env.ControllerAccessCode = 1234;
    // A No must leave everything as it was: no request and the accepted code kept.
    prompt.answer = MrNo;
    cmd.KillProgram();
    EXPECT_EQ(log.calls, QStringList{"show:32003"});
    EXPECT_EQ(env.ControllerAccessCode, 1234);

    log.calls.clear();
    prompt.answer = MrYes;
    cmd.KillProgram();
    EXPECT_EQ(log.calls, (QStringList{"show:32003", "140:130:2500:", "140:132:2500:", "clearProgramInfo"}));
    // With the program gone the accepted code is dropped, so the next gate starts without one.
    EXPECT_EQ(env.ControllerAccessCode, 0);

    env.Generation = 4;
    log.calls.clear();
    // The gate is asked first, then the program is found not erasable: 31605 replaces the question
    // and no delete is sent.
    ops.erasable = false;
    cmd.KillProgram();
    EXPECT_EQ(log.calls, (QStringList{"153:60", "show:31605"}));
}

TEST_F(Commands, ResetCountsTheFrameTimeOutAsSuccess)
{
    // Later generations may not answer the reset, so 19105 is taken as done: the command waits,
    // posts 51257 with 6 and shows no error.
    ops.results["code:T"] = 19105;
    cmd.ResetController();
    EXPECT_EQ(log.calls, (QStringList{"153:60", "show:32015", "code:T", "wait:1000"}));
    EXPECT_EQ(mainPosts.last(), std::make_pair(51257, qint64(6)));
    // For generation 1 the same status is a real failure and is shown, after the same wait.
    env.Generation = 1;
    log.calls.clear();
    ops.results["restartGI"] = 19105;
    cmd.ResetController();
    EXPECT_EQ(log.calls, (QStringList{"show:32015", "restartGI", "wait:1000", "show:19105"}));
}

TEST_F(Commands, WatchdogTestReadsBitThreeOfStatusByteOne)
{
    env.Generation = 1;
    // 08h sets only bit 3 and F7h sets every bit but that one, so the two cases together prove
    // that no other bit decides between 31701 and 31700.
    for (const auto &[bits, expected] : {std::pair{0x08, 31701}, std::pair{0xF7, 31700}}) {
        log.calls.clear();
        ops.infoBlock[1] = char(bits);
        cmd.WatchdogTest();
        EXPECT_EQ(log.calls, (QStringList{"show:32014", "140:143:2500:", "wait:3500", "128:2:14",
                                          QStringLiteral("show:%1").arg(expected)}));
    }
    log.calls.clear();
    // When the test request fails, the command neither waits 3500 nor reads the status, as there
    // is no result to look at.
    ops.results["140:143"] = 19105;
    cmd.WatchdogTest();
    EXPECT_EQ(log.calls, (QStringList{"show:32014", "140:143:2500:", "show:19105"}));
}

TEST_F(Commands, LoaderModeAndBack)
{
    ops.generationRead = 4;
    cmd.EnterLoaderMode();
    // The controller is stopped before code:S, and its generation is read only after the wait of
    // 6000. The identification is cleared last because the one held belongs to the mode just left.
    EXPECT_EQ(log.calls, (QStringList{"153:60", "show:32016", "stop", "code:S", "wait:6000", "generation",
                                      "clearIdentified"}));
    EXPECT_EQ(mainPosts, (QList<std::pair<int, qint64>>{{51261, 0}, {51257, 5}}));
    log.calls.clear();
    mainPosts.clear();
    // The way back sends no security request, waits longer (8000) and posts 9 where entering
    // posted 5.
    cmd.LeaveLoaderMode();
    EXPECT_EQ(log.calls, (QStringList{"show:32017", "appMode", "wait:8000", "generation", "clearIdentified"}));
    EXPECT_EQ(mainPosts.last(), std::make_pair(51257, qint64(9)));

    env.Generation = 1;
    log.calls.clear();
    ops.results["stopGI"] = 0;
    // The stop of the later generations is made to fail, so using it for generation 1 instead of
    // stopGI could not go unnoticed.
    ops.results["stop"] = 12;
    cmd.EnterLoaderMode();
    EXPECT_EQ(log.calls, (QStringList{"show:32016", "stopGI", "restartIn:0", "wait:6000", "generation",
                                      "clearIdentified"}));
}

TEST_F(Commands, LoaderCommandsWithoutSupportSay31703)
{
    // Result 3 of this window stands for a controller without loader commands and is turned into
    // message 31703.
    windows.results["LoaderFunc"] = 3;
    cmd.LoaderCommands();
    EXPECT_EQ(prompt.shown, QList<int>{31703});
}

TEST_F(Commands, FirmwareOfLaterGenerationsForgetsTheAcceptedCodeAndReconnects)
{
    protect();
    prompt.passwords = {kPassword};
    cmd.LoadFirmware();
    EXPECT_TRUE(log.has("open:LoadFirmware"));
    EXPECT_EQ(securityLog().last(), QStringLiteral("153:550000ffff"));
    // The accepted code is dropped although the relock was sent, so the next protected command
    // asks for the password again. Clearing the identification comes last and makes the controller
    // be identified anew.
    EXPECT_EQ(env.ControllerAccessCode, 0);
    EXPECT_EQ(log.calls.last(), QStringLiteral("clearIdentified"));
}

TEST_F(Commands, FirmwareOfTheFirstGeneration)
{
    env.Generation = 1;
    // Type 251 ends the command at once, without question, request or window.
    ops.firmwareType = 251;
    cmd.LoadFirmware();
    EXPECT_TRUE(log.calls.isEmpty());

    ops.firmwareType = 1;
    // With a program in Flash, 140:132, the request that deletes a program, goes out twice: before
    // and after the mode is switched by 140:145. The status is read again in between because the
    // switch may change it.
    ops.statusGI[0] = 0x01;
    ops.statusGI[1] = 0x10; // program in Flash
    windows.firmwareFolderOut = QStringLiteral("/tmp/fw/");
    cmd.LoadFirmware();
    EXPECT_EQ(log.calls, (QStringList{"show:32013", "statusGI", "140:132:2500:", "140:145:2500:02", "identify",
                                      "statusGI", "140:132:2500:", "LdFirm:271", "open:LdFirm", "identify"}));
    // The folder chosen in the window is kept in the preferences for the next load.
    EXPECT_EQ(prefs.FirmwareDir, QStringLiteral("/tmp/fw/"));

    log.calls.clear();
    ops.firmwareType = 250; // the loader: no questions
    cmd.LoaderTabEnabled = true;
    // Result 2 means the window loaded nothing, so no identify follows it.
    windows.results["LdFirm"] = 2;
    cmd.LoadFirmware();
    EXPECT_EQ(log.calls, (QStringList{"LdFirm:3855", "open:LdFirm"}));
}

// ---- Communication actions ----------------------------------------------------------

TEST_F(Commands, CommSettingsReopenThePortOrAskForARestart)
{
    int summaries = 0;
    // The callback writes to the same log, which lets the test check that the summary comes before
    // the port is closed.
    cmd.ShowCommSummary = [&] {
        ++summaries;
        log.calls << QStringLiteral("summary");
    };
    cmd.CommSettings();
    // The footer names the channel as written, then the port reopened, the controller of
    // the line before forgotten, the station asked for its controller and the link
    // reported (a failure's box shows the new channel above the footer that names it).
    EXPECT_EQ(log.calls, (QStringList{"readSettings", "open:ScpCfg", "writeSettings", "readSettings", "summary",
                                      "port:close", "port:open", "clearIdentified", "generation", "clearIdentified",
                                      "readSettings"}));
    // The settings edited in the window must have reached the file record, not only the open port.
    EXPECT_EQ(port.fileRecord.pcpsBaud, 9600);
    EXPECT_EQ(state.BusyCount, 0);
    EXPECT_EQ(summaries, 1);

    log.calls.clear();
    windows.changeServer = true;
    cmd.CommSettings();
    EXPECT_EQ(prompt.shown, QList<int>{31702});
    EXPECT_EQ(log.count("port:"), 0);
    EXPECT_EQ(state.BusyCount, 1); // the port stays held until the program ends
    // Until the restart the open connection is the one in use: the footer keeps naming it.
    EXPECT_FALSE(log.has("summary"));

    log.calls.clear();
    // Reset by hand because the step before leaves the count at 1 on purpose.
    state.BusyCount = 0;
    // If the settings cannot be read, the window is not opened, so unread values can never be
    // written back.
    port.readResult = 19013;
    cmd.CommSettings();
    EXPECT_EQ(log.calls, (QStringList{"readSettings", "show:19013"}));
}

TEST_F(Commands, StationChangeClearsStationsAndSetsTheNodeAddress)
{
    // Starts at -1, a value no step expects, so a callback that is not called fails the check.
    int node = -1, summaries = 0;
    cmd.SetNodeAddress = [&](int s) { node = s; };
    cmd.ShowCommSummary = [&] { ++summaries; };
    env.Station = -1; // the supervisor's station (1) is the one shown and edited
    windows.newStation = 1;
    cmd.StationAddress();
    EXPECT_EQ(windows.stationShown, 1);
    // The link's own station confirmed: the project records it, the link stays as it is.
    EXPECT_EQ(node, 1);
    EXPECT_FALSE(log.has("clearStations"));
    // The station chosen is kept in the settings: the next start links there again.
    QTemporaryDir folder;
    // Points the settings at a scratch folder that QTemporaryDir removes when the test ends.
    env.SettingsFile = folder.filePath(QStringLiteral("KORVEL.HSF"));
    // The file starts with -1, so the 7 found at the end can only have been written by the
    // command.
    ASSERT_EQ(writeScript(env.SettingsFile, {QStringLiteral("[MAIN_SESSION]"), QStringLiteral("M_STATION=-1")}), 0);
    windows.newStation = 7;
    cmd.StationAddress();
    EXPECT_EQ(node, 7);
    EXPECT_TRUE(log.has("clearStations"));
    // Both calls refresh the summary, also the first, where the station stayed the same.
    EXPECT_EQ(summaries, 2);
    EXPECT_EQ(env.Station, 7);
    EXPECT_TRUE(readScript(env.SettingsFile).contains(QStringLiteral("M_STATION=7")));
}

TEST_F(Commands, ControllerCommSetupByGeneration)
{
    // The security block is read a second time between reading the setup and opening the window.
    // The write comes only after the window is accepted.
    env.Generation = 2;
    cmd.ControllerCommSetup();
    EXPECT_EQ(log.calls, (QStringList{"153:60", "readGII", "153:60", "open:DeviceComCfg", "writeGII", "show:16528"}));

    // Third generation: a setup that could not be read is shown and never opened.
    env.Generation = 3;
    log.calls.clear();
    ops.results["readDuo"] = 19105;
    cmd.ControllerCommSetup();
    EXPECT_EQ(log.calls, (QStringList{"153:60", "readDuo", "show:19105"}));

    env.Generation = 4;
    log.calls.clear();
    // Result 2 is a cancelled window: the setup was read, but nothing is written.
    windows.results["GIIIDeviceComCfg"] = 2;
    cmd.ControllerCommSetup();
    EXPECT_EQ(log.calls, (QStringList{"153:60", "readGIII", "readGIIIDesc", "open:GIIIDeviceComCfg"}));

    env.Generation = 1;
    log.calls.clear();
    // A window that could not be created is reported with 15200 and is not mistaken for a cancel.
    windows.results["CtrlComCfg"] = CommSetupWindows::NotCreated;
    cmd.ControllerCommSetup();
    EXPECT_EQ(log.calls, (QStringList{"open:CtrlComCfg", "show:15200"}));

    // A generation cleared while the gate was asked (another controller answered): no
    // window opens, and the user is told the controller is not identified yet.
    struct Said : MessagePresenter {
        QStringList texts;
        int present(const QString &, const QString &text, unsigned) override
        {
            texts << text;
            return MbAnswer::Ok;
        }
    } said;
    // The presenter is shared by the whole program and said is local, so the previous one is put
    // back before the checks: a failing ASSERT returns at once and would leave a pointer to a dead
    // object.
    MessagePresenter *previous = SetMessagePresenter(&said);
    env.Generation = 0;
    log.calls.clear();
    cmd.ControllerCommSetup();
    SetMessagePresenter(previous);
    EXPECT_TRUE(log.calls.filter(QStringLiteral("open:")).isEmpty()) << qPrintable(log.calls.join(QLatin1Char(' ')));
    ASSERT_EQ(said.texts.size(), 1);
    // The text has to name the station, so the user can tell which controller is meant.
    EXPECT_TRUE(said.texts[0].contains(QString::number(ops.Station()))) << qPrintable(said.texts[0]);
}

TEST_F(Commands, CommTestSuspendsPollingAndTheLinkStates)
{
    QList<bool> enabled;
    cmd.SetCommEnabled = [&](bool on) { enabled << on; };
    cmd.CommTest();
    EXPECT_EQ(log.calls, (QStringList{"polling:off", "open:ComTest", "polling:on"}));
    // The link states go off before the window and on after it, as polling does, so the two flags
    // must arrive in this order.
    EXPECT_EQ(enabled, (QList<bool>{false, true}));
}

TEST_F(Commands, PortIsReleasedOnlyWhenIdleAndTakenBackWhenClosed)
{
    // A running command or a request on the line holds the open port: try again later.
    state.BusyCount = 1;
    // True means the port is still held and the caller should try again; false means there is
    // nothing more to do, whether or not the port was closed.
    EXPECT_TRUE(cmd.ReleasePortOnDeactivate());
    EXPECT_TRUE(log.calls.isEmpty());
    state.BusyCount = 0;
    port.workerBusy = true;
    EXPECT_TRUE(cmd.ReleasePortOnDeactivate());
    port.workerBusy = false;
    // In state 3 there is nothing to release, so the answer is false without any call. Only state
    // 4 is closed, and polling stops before the port goes away.
    port.state = 3;
    EXPECT_FALSE(cmd.ReleasePortOnDeactivate());
    EXPECT_TRUE(log.calls.isEmpty());
    port.state = 4;
    EXPECT_FALSE(cmd.ReleasePortOnDeactivate());
    EXPECT_EQ(log.calls, (QStringList{"polling:off", "auto:off", "port:close"}));

    log.calls.clear();
    // Taking the port back needs both state 1 and a false argument. The two calls here each miss
    // one of these conditions.
    port.state = 1;
    cmd.ResumePortOnActivate(true);
    port.state = 2;
    cmd.ResumePortOnActivate(false);
    EXPECT_TRUE(log.calls.isEmpty());
    port.state = 1;
    cmd.ResumePortOnActivate(false);
    // The reverse of the release: auto comes back before polling.
    EXPECT_EQ(log.calls, (QStringList{"auto:on", "polling:on"}));
    // Without a port object both directions do nothing and report nothing to retry.
    port.exists = false;
    log.calls.clear();
    cmd.ResumePortOnActivate(false);
    EXPECT_FALSE(cmd.ReleasePortOnDeactivate());
    EXPECT_TRUE(log.calls.isEmpty());
}

TEST(SecurityBlockTest, DecodesOnlyASixteenByteReply)
{
    SecurityBlock b;
    // The length must be exactly 16: a longer reply is refused like a short one and is not cut.
    EXPECT_FALSE(SecurityBlock::Decode(QByteArray(10, '\0'), b));
    EXPECT_FALSE(SecurityBlock::Decode(QByteArray(17, '\0'), b));
    // Bytes 7 and 8 hold 34 12, which reads as 1234h; bytes 9 and 10 hold cd ab, which reads as
    // ABCDh.
    const QByteArray reply = QByteArray::fromHex("000000000000003412cdab0000000000");
    ASSERT_TRUE(SecurityBlock::Decode(reply, b));
    EXPECT_EQ(b.freeMask, 0x1234);
    EXPECT_EQ(b.passwordHash, 0xABCD);
    // The code is passed as a signed number, and ABCDh is negative there. Its bit pattern must
    // still go out unchanged, low byte first.
    EXPECT_EQ(UnlockRequest(int16_t(0xABCD)), QByteArray::fromHex("55cdabffff"));
    // A relock carries zero where the unlock carries the hash.
    EXPECT_EQ(RelockRequest(0xFFFF), QByteArray::fromHex("550000ffff"));
}

} // namespace
