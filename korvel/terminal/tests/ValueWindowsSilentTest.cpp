// The NVRAM and value windows against a controller that stops answering: their opening
// reads and their commands wait for the worker's time-outs with the window thread free (a
// 5-ms timer goes on ticking while a request is on the line), the window keeps its buttons
// and stays open meanwhile, and the failure is named once the time-outs have run.

#include "tests/ClauseCheck.h"
#include "comm/DeviceRecords.h"
#include "comm/ScpStatus.h"
#include "comm/SerialDeviceMap.h"
#include "comm/TMplComPort.h"
#include "korvel/app/tests/LinkedMainWindowBase.h"
#include "korvel/app/tests/SilentLineProbe.h"
#include "korvel/app/ui/TFmEdNVR.h"
#include "korvel/app/ui/TFmLdFileMAC.h"
#include "korvel/app/ui/TfmNvRAM.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/terminal/ui/TerminalInstall.h"
#include "platform/FilePaths.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"
#include "tests/StartedProgram.h"
#include "tests/double/ControllerDevice.h"

#include <QAction>
#include <QScopeGuard>
#include <QGroupBox>
#include <QLabel>

#include <cstdio>
#include <ostream>

namespace {

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-valuesilent-test-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

using testdouble::ControllerDevice;

const char *const kFile = "[OUTPUT_SESSION_0]\r\nCtrlId=1\r\nVarType=0\r\nVarNumber=3\r\nVarQuant=2\r\nSetValue=1\r\n";

// One way into the controller through these windows: the action that opens the window,
// whether the controller is silent from its opening reads on or only from the command,
// the command (nothing when the opening is under test), and where the window names the
// failure.
struct SilentCase {
    const char *name;
    const char *action;
    bool silentFromOpening;
    std::function<void(QDialog *)> command;
    std::function<QString(QDialog *, const QStringList &shown)> failureText;
};

void PrintTo(const SilentCase &c, std::ostream *os)
{
    *os << c.name;
}

QString lastShown(QDialog *, const QStringList &shown) { return shown.value(shown.size() - 1); }

const SilentCase kCases[] = {
    {"NvramClearOpening", "AcResetNVRAM", true, {},
     [](QDialog *d, const QStringList &) { return static_cast<TfmNvRAM *>(d)->LbMsg->text(); }},
    // What the window then says of the clearing, and the box.
    {"NvramClear", "AcResetNVRAM", false, [](QDialog *d) { static_cast<TfmNvRAM *>(d)->BtStart->click(); },
     [](QDialog *d, const QStringList &shown) {
         return static_cast<TfmNvRAM *>(d)->LbMsg->text() + QLatin1Char('\n') + lastShown(d, shown);
     }},
    {"ValueEditorOpening", "AcNVProcess", true, {},
     [](QDialog *d, const QStringList &) { return static_cast<TFmEdNVR *>(d)->GbCtr->toolTip(); }},
    {"ValueEditorList", "AcNVProcess", false,
     [](QDialog *d) { static_cast<TFmEdNVR *>(d)->action(QStringLiteral("AcM"))->trigger(); }, lastShown},
    {"ValueEditorSend", "AcNVProcess", false,
     [](QDialog *d) { static_cast<TFmEdNVR *>(d)->action(QStringLiteral("AcEnvia"))->trigger(); }, lastShown},
    {"ValueFileSend", "acLoadData", false, [](QDialog *d) { static_cast<TFmLdFileMAC *>(d)->BtLoadFile->click(); },
     lastShown},
};

class ValueWindowsSilent : public LinkedMainWindowBase, public ::testing::WithParamInterface<SilentCase>
{
protected:
    // A third-generation controller with a program whose retained operands are R10..R12,
    // M4..M5, D0..D1, as the value editor's tests have it.
    void SetUp() override
    {
        SetUpLinked("terminal_tests", 4, [] { InstallTerminalWindows(); }, [](ControllerDevice &d) {
            d.setStatusFlags(0x01);
            QByteArray base(231, '\0');
            LeWriter w(base);
            w.setU16(38, 10);
            w.setU16(40, 4);
            w.setU16(48, 3);
            w.setU16(50, 2);
            w.setU16(52, 2);
            w.setU16(0, SetupBaseChecksum(base, 2, base.size() - 2));
            d.writeFar(ControllerDevice::CodeStart, base);
        });
        ASSERT_NO_FATAL_FAILURE(startLinkedWindow(4));
        ASSERT_NO_FATAL_FAILURE(newLinkedProject(QStringLiteral("silencio")));
        AppConfigStruct &d = window->Program()->Descriptor();
        d.nvOffR = 10;
        d.nvOffM = 4;
        d.nvCountR = 3;
        d.nvCountM = 2;
        d.nvCountD = 2;
    }
};

} // namespace

TEST_P(ValueWindowsSilent, TheWindowThreadRunsOnWhileTheControllerIsSilent)
{
    const SilentCase &c = GetParam();
    TMplComPort *port = window->ComPort();
    ASSERT_TRUE(port);
    ASSERT_TRUE(waitEnabled(c.action)) << c.action;
    const QString file = data.filePath(QStringLiteral("valores.MAC"));
    ASSERT_TRUE(platform::FilePaths::writeWhole(file, QByteArray(kFile)));

    SilentLineProbe probe(port);
    const auto silence = [&] {
        dbl.queueFault(testdouble::Fault::drop(), 1000000);
        dbl.clearLog();
        probe.start();
    };

    bool seen = false;
    QString failure;
    whenModal<QDialog>([&](QDialog *d) {
        seen = true;
        probe.dialog = d;
        if (auto *loader = qobject_cast<TFmLdFileMAC *>(d))
            loader->SetFileName(file);
        presenter.texts.clear();
        if (c.command) {
            silence();
            c.command(d);
        }
        probe.stop();
        failure = c.failureText(d, presenter.texts);
        shot(d, QStringLiteral("ValueWindowsSilent_%1").arg(QLatin1String(c.name)));
        dbl.clearFaults();
        d->reject();
    });
    if (c.silentFromOpening)
        silence();
    window->action(QString::fromLatin1(c.action))->trigger();
    probe.stop();
    dbl.clearFaults();
    ASSERT_TRUE(seen);
    std::printf("[ stall    ] %s: longest %lld ms with the controller silent\n", c.name, qint64(probe.longestStall));
    // The thread turned its event loop while a request was on the line, however late a
    // loaded machine let it run, and no request held it.
    EXPECT_TRUE(probe.turnedOnTheLine) << "the window thread was held while the worker waited";
    const int held = probe.heldRequests();
    EXPECT_EQ(held, 0) << held << " request(s) held the window thread while the controller was silent";
    EXPECT_EQ(probe.pressable, 0) << "a button could be pressed while its command waited";
    EXPECT_EQ(probe.closed, 0) << "the window closed under its waiting command";
    EXPECT_TRUE(SilentLineProbe::SaysLineFailure(failure))
        << failure.toStdString() << " | " << presenter.texts.join(QLatin1Char('|')).toStdString();
}

// The same windows when the line goes away (the double ends, and its pseudo-terminal with
// it): the failure names the port and its device, never the worker's bare "communication
// server not active".
TEST_P(ValueWindowsSilent, ALineThatWentAwayNamesThePort)
{
    const SilentCase &c = GetParam();
    ASSERT_TRUE(waitEnabled(c.action)) << c.action;
    const QString file = data.filePath(QStringLiteral("valores.MAC"));
    ASSERT_TRUE(platform::FilePaths::writeWhole(file, QByteArray(kFile)));
    const QString device = dbl.devicePath();
    bool seen = false;
    QString failure;
    whenModal<QDialog>([&](QDialog *d) {
        seen = true;
        if (auto *loader = qobject_cast<TFmLdFileMAC *>(d))
            loader->SetFileName(file);
        presenter.texts.clear();
        if (c.command) {
            dbl.stop();
            c.command(d);
        }
        failure = c.failureText(d, presenter.texts);
        shot(d, QStringLiteral("ValueWindowsLostLine_%1").arg(QLatin1String(c.name)));
        d->reject();
    });
    if (c.silentFromOpening)
        dbl.stop();
    window->action(QString::fromLatin1(c.action))->trigger();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(failure.contains(QStringLiteral("dispositivo ") + device))
        << failure.toStdString() << " | " << presenter.texts.join(QLatin1Char('|')).toStdString();
    QString bare = LoadText(ScpStatus::ServerNotActive);
    StripMessageKind(bare);
    EXPECT_FALSE(failure.contains(bare, Qt::CaseInsensitive)) << failure.toStdString();
    EXPECT_TRUE(CapitalsAfterColons(failure).isEmpty()) << failure.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Windows, ValueWindowsSilent, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SilentCase> &i) { return std::string(i.param.name); });

namespace {

class NvramClearDoubleProgram : public LinkedMainWindowBase
{
protected:
    void SetUp() override { SetUpLinked("terminal_tests", 4, [] { InstallTerminalWindows(); }); }
};

} // namespace

// The NVRAM clearing linked to the double program, which stops (SIGSTOP) once the window
// is open: the clearing's first request waits with the window thread free and the window
// held, the failure is then named; once the double goes on, the window opens on the
// controller's answer again.
TEST_F(NvramClearDoubleProgram, TheClearingWaitsForAStoppedControllerWithTheWindowsFree)
{
    StartedProgram program;
    const QString served =
        program.startDouble(QStringLiteral(KORVEL_SCP_DOUBLE), 4, accesstest::kStation);
    ASSERT_FALSE(served.isEmpty()) << program.errorOutput().toStdString();
    const auto resume = qScopeGuard([&] { program.pause(false); });
    SerialDeviceMap::setDevicePath(accesstest::kPortNumber, served);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(4));
    ASSERT_NO_FATAL_FAILURE(newLinkedProject(QStringLiteral("parado")));
    ASSERT_TRUE(waitEnabled("AcResetNVRAM"));
    SilentLineProbe probe(window->ComPort());
    int status = 0;
    whenModal<TfmNvRAM>([&](TfmNvRAM *d) {
        EXPECT_EQ(d->OpenStatus(), 0);
        probe.dialog = d;
        program.pause(true);
        presenter.texts.clear();
        probe.start();
        status = d->BtStartClick();
        probe.stop();
        shot(d, QStringLiteral("ValueWindowsSilent_nvram_clear_stopped_double"));
        d->BtCancel->click();
    });
    window->action(QStringLiteral("AcResetNVRAM"))->trigger();
    std::printf("[ stall    ] NvramClear (double program stopped): longest %lld ms\n", qint64(probe.longestStall));
    EXPECT_TRUE(probe.turnedOnTheLine) << "the window thread was held while the worker waited";
    EXPECT_EQ(probe.heldRequests(), 0) << "a request held the window thread while the controller was stopped";
    EXPECT_EQ(probe.pressable, 0);
    EXPECT_EQ(probe.closed, 0);
    EXPECT_TRUE(TMplComPort::StationUnreachable(status)) << status;
    EXPECT_FALSE(presenter.texts.isEmpty());

    program.pause(false);
    int reopened = -1;
    whenModal<TfmNvRAM>([&](TfmNvRAM *d) {
        reopened = d->OpenStatus();
        d->BtCancel->click();
    });
    // The main window links and identifies the controller again.
    ASSERT_TRUE(socktest::waitUntil(
        [&] {
            pollLink();
            return window->CtrlCom()->Identified && env->Generation == 4;
        },
        30000));
    ASSERT_TRUE(waitEnabled("AcResetNVRAM"));
    window->action(QStringLiteral("AcResetNVRAM"))->trigger();
    EXPECT_EQ(reopened, 0);
}
