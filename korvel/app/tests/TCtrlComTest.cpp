#include "comm/ControllerSession.h"
#include "korvel/app/TCtrlCom.h"

#include "comm/DeviceModelCatalogue.h"
#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TVelmScpPort.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/app/tests/SilentLineProbe.h"
#include "support/Texts.h"

#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

using namespace accesstest;

namespace {

const QString kNotAccessible = QStringLiteral("Controller not accessible");

// A controller of one generation on a pty, linked through a supervisor that a session
// holds, and the status cache over them.
struct LinkedController {
    DeviceOnPty d;
    TGlobEnv env;
    std::unique_ptr<TVelmScpPort> supervisor;
    ControllerSession session;
    std::unique_ptr<TCtrlCom> com;
    QList<std::pair<int, int>> posted;

    explicit LinkedController(int generation) : d(generation)
    {
        SetTextLanguage(1);
        if (!d.open())
            return;
        supervisor = std::make_unique<TVelmScpPort>(nullptr, d.port.get());
        supervisor->SetStation(kStation);
        noWaits(*supervisor->GIIPlcAccess());
        supervisor->PlcAccess()->Sleep = [](int) {};
        session.Attach(d.port.get(), supervisor.get());
        env.Station = kStation;
        d.port->CheckStation(kStation);
        com = std::make_unique<TCtrlCom>(session, env);
        com->PostMain = [this](int m, int w) { posted.append({m, w}); };
    }
    bool ok() const { return com != nullptr; }
};

} // namespace

TEST(TCtrlCom, BeforeIdentificationNothingIsAccessible)
{
    SetTextLanguage(1);
    TGlobEnv env;
    ControllerSession none;
    TCtrlCom com(none, env);
    int type = 0, n = 7, major = 0, minor = 0, build = 0, state = 0;
    EXPECT_EQ(com.FirmwareType(type), TCtrlCom::NotUpdated);
    EXPECT_EQ(com.SplitFirmwareVersion(major, minor, build), TCtrlCom::NotUpdated);
    EXPECT_EQ(com.ModelNumber(n), TCtrlCom::NotUpdated);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(com.GetClockState(state), TCtrlCom::StatusUnavailable);
    for (const QString &text : {com.ClientIdText(), com.SerialNumberText(), com.FirmwareTypeText(),
                                com.ClockStateText(), com.MemorySizeText(2), com.FirmwareVersionText()})
        EXPECT_EQ(text, kNotAccessible);
    QString flash, battery;
    com.DataFlashText(flash);
    com.BatteryText(battery);
    EXPECT_EQ(flash, kNotAccessible);
    EXPECT_EQ(battery, kNotAccessible);
    EXPECT_EQ(com.DeviceModelText(), QStringLiteral("????"));
    EXPECT_EQ(com.ModuleIdAt(0), -1);
    EXPECT_EQ(com.ProgramText(0), QString()) << "no access object";
    EXPECT_EQ(com.ClockText(kStation, 0), QStringLiteral("?"));
    EXPECT_EQ(com.Identify(), 0);
    EXPECT_FALSE(com.Identified);
    EXPECT_EQ(com.IsRunning(), 0);
    EXPECT_TRUE(TCtrlCom::IsProgramErasable());
}

// Every generation of the double: identification, status and the texts of the grid.
TEST(TCtrlCom, IdentifiesAndReadsEachGeneration)
{
    for (const int generation : {1, 2, 4}) {
        SCOPED_TRACE(generation);
        LinkedController c(generation);
        ASSERT_TRUE(c.ok());
        // Program present and running (the third generation's double carries no program).
        const bool program = generation != 4;
        c.d.device.setStatusFlags(program ? 0x03 : 0x00);
        if (generation == 2) {
            QByteArray base(400, '\0');
            base.replace(5, 4, "DEMO");
            c.d.device.writeFar(testdouble::ControllerDevice::CodeStart, base);
        }
        c.env.Generation = generation;
        ASSERT_EQ(c.com->Identify(), 0);
        EXPECT_TRUE(c.com->Identified);
        EXPECT_EQ(c.com->Generation(), generation);
        int type = 0;
        ASSERT_EQ(c.com->FirmwareType(type), 0);
        EXPECT_EQ(type, c.d.device.firmwareType());
        // The first generation's version comes from its id block (2003), the others' from
        // the setup base (1500).
        EXPECT_EQ(c.com->FirmwareVersionText(), generation == 1 ? QStringLiteral("F-2.0.03") : QStringLiteral("F-1.5.00"));
        EXPECT_EQ(c.com->IsProgramLoaded(), program ? -1 : 0);
        EXPECT_EQ(c.com->IsRunning(), program ? -1 : 0);
        int model = 0;
        EXPECT_EQ(c.com->ModelNumber(model), 0);
        EXPECT_EQ(model, ModelNumberOfCode(c.d.device.modelCode()));
        EXPECT_EQ(c.com->SerialNumberText().left(3), QStringLiteral("SN-"));
        EXPECT_TRUE(c.com->MemorySizeText(2).endsWith(QStringLiteral(" bytes")));
        EXPECT_EQ(c.com->ClientIdText(), QStringLiteral("CN-00000"));
        QString flash, battery;
        c.com->DataFlashText(flash);
        c.com->BatteryText(battery);
        EXPECT_EQ(flash, QStringLiteral("Not detected"));
        EXPECT_EQ(battery, generation == 1 ? QStringLiteral("Not Available") : QStringLiteral("OK"));
        if (generation == 2) {
            EXPECT_EQ(c.com->ProgramText(0), QStringLiteral("DEMO"));
        } else if (generation == 4) {
            EXPECT_EQ(c.com->ProgramText(0), QStringLiteral("No Program"));
        }
        EXPECT_TRUE(c.posted.isEmpty());

        c.d.device.setStatusFlags(0x00);
        ASSERT_EQ(c.com->ReadStatus(), 0);
        EXPECT_EQ(c.com->IsRunning(), 0);
        EXPECT_EQ(c.com->ProgramText(0), QStringLiteral("No Program"));
    }
}

TEST(TCtrlCom, WeakBatteryWarnsOnce)
{
    LinkedController c(2);
    ASSERT_TRUE(c.ok());
    c.env.Generation = 2;
    c.d.device.model().setMemory(testdouble::ControllerDevice::StatusBase + 3, QByteArray(1, char(0x80)));
    ASSERT_EQ(c.com->Identify(), 0);
    ASSERT_EQ(c.com->ReadStatus(), 0);
    ASSERT_EQ(c.com->ReadStatus(), 0);
    ASSERT_EQ(c.posted.size(), 1);
    EXPECT_EQ(c.posted[0], std::make_pair(TCtrlCom::MsgWarning, TCtrlCom::WarnBatteryWeak));
    QString battery;
    c.com->BatteryText(battery);
    EXPECT_EQ(battery, QStringLiteral("Weck"));
    EXPECT_EQ(c.com->ModuleIdAt(0), 1);
    EXPECT_EQ(c.com->ModuleIdAt(1), 2);
    EXPECT_EQ(c.com->ModuleIdAt(2), 0);
}

TEST(TCtrlCom, ModuleCountsStayInsideTheBase)
{
    LinkedController c(4);
    ASSERT_TRUE(c.ok());
    c.env.Generation = 4;
    // A module count far beyond the 142-byte base.
    c.d.device.model().setMemory(testdouble::ControllerDevice::SpecBase + 45, QByteArray(1, char(0xF0)));
    ASSERT_EQ(c.com->Identify(), 0);
    EXPECT_EQ(c.com->ModuleIdAt(0), 0x21);
    EXPECT_EQ(c.com->ModuleIdAt(-1), 0);
    const int room = (142 - 46) / 4;
    EXPECT_EQ(c.com->ModuleIdAt(room), 0) << "past the base";
    EXPECT_EQ(c.com->ModuleIdAt(200), 0);
}

TEST(TCtrlCom, LoaderModeIsNeverAskedForItsStatus)
{
    LinkedController c(4);
    ASSERT_TRUE(c.ok());
    c.env.Generation = 4;
    c.d.device.setStatusFlags(0x03);
    c.d.device.setLoaderMode(true);
    ASSERT_EQ(c.com->Identify(), 0);
    int type = 0;
    ASSERT_EQ(c.com->FirmwareType(type), 0);
    EXPECT_EQ(type, TCtrlCom::LoaderFirmware);
    c.d.dbl.clearLog();
    EXPECT_EQ(c.com->ReadStatus(), 0);
    EXPECT_EQ(c.d.dbl.framesReceived(), 0);
    EXPECT_EQ(c.com->IsRunning(), 0);
    EXPECT_EQ(c.com->ProgramText(0), QStringLiteral("No PLC firmware"));
}

TEST(TCtrlCom, ClockTextsOfTheController)
{
    LinkedController c(4);
    ASSERT_TRUE(c.ok());
    c.env.Generation = 4;
    ASSERT_EQ(c.com->Identify(), 0);
    // The double's clock: Monday 15 June 2026, 12:45:30.
    EXPECT_EQ(c.com->ClockText(kStation, 0), QStringLiteral("15/06/2026"));
    EXPECT_EQ(c.com->ClockText(kStation, 1), QStringLiteral("12:45:30"));
    EXPECT_EQ(c.com->ClockText(kStation, 3), QStringLiteral("Monday"));
    EXPECT_EQ(c.com->ClockText(kStation, 9), QStringLiteral("Invalid Code"));

    // A clock that holds no date or time reads as invalid, never as a made-up date.
    const struct {
        PlcClock clock;
        const char *date, *time;
    } cases[] = {
        {{81, 0, 0, 0, 0, 1900, 0}, "Invalid", "Invalid"},
        {{0, 0, 24, 31, 4, 2026, 1}, "Invalid", "Invalid"}, // 31 April, hour 24
        {{59, 59, 23, 29, 2, 2024, 5}, "29/02/2024", "23:59:59"},
        {{0, 60, 12, 29, 2, 2025, 7}, "Invalid", "Invalid"}, // no 29 February, minute 60
    };
    for (const auto &t : cases) {
        ASSERT_EQ(c.session.GIIPlcAccess()->SetClock(kStation, t.clock), 0);
        EXPECT_EQ(c.com->ClockText(kStation, 0), QLatin1String(t.date));
        EXPECT_EQ(c.com->ClockText(kStation, 1), QLatin1String(t.time));
    }
}

// The status refresh reads on the port's worker: the answer comes as an event with what
// the synchronous read gives, and the status read before stands until then.
TEST(TCtrlCom, StatusReadWithoutWaitingAnswersAsAnEvent)
{
    for (const int generation : {1, 2, 4}) {
        SCOPED_TRACE(generation);
        LinkedController c(generation);
        ASSERT_TRUE(c.ok());
        // Running, then stopped; a program (with its base) but on the third generation,
        // whose double carries none.
        const bool program = generation != 4;
        if (generation == 2)
            c.d.device.writeFar(testdouble::ControllerDevice::CodeStart, QByteArray(400, '\0'));
        c.d.device.setStatusFlags(program ? 0x03 : 0x02);
        c.env.Generation = generation;
        ASSERT_EQ(c.com->Identify(), 0);
        ASSERT_EQ(c.com->IsRunning(), -1);
        c.d.device.setStatusFlags(program ? 0x01 : 0x00);
        c.d.dbl.clearLog();
        int calls = 0, status = -1;
        ASSERT_TRUE(c.com->ReadStatusAsync([&](int r) { status = r, ++calls; }));
        EXPECT_TRUE(c.com->StatusReadPending());
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(c.com->IsRunning(), -1) << "the status read before stands until the answer";
        ASSERT_TRUE(ProcessEventsUntil([&] { return calls > 0; }, 30000));
        EXPECT_EQ(status, 0);
        EXPECT_FALSE(c.com->StatusReadPending());
        EXPECT_EQ(c.com->IsRunning(), 0);
        EXPECT_EQ(c.com->IsProgramLoaded(), program ? -1 : 0);
        QList<int> commands;
        for (const auto &r : c.d.dbl.requests())
            commands.append(r.command);
        // The first generation: the check, then the status block; the others read the
        // status base at the directory known since the identification.
        EXPECT_EQ(commands, generation == 1 ? QList<int>({152, 128}) : QList<int>({130}));
    }
}

TEST(TCtrlCom, StatusReadOfASilentControllerLeavesTheThreadFree)
{
    LinkedController c(4);
    ASSERT_TRUE(c.ok());
    c.env.Generation = 4;
    c.d.device.setStatusFlags(0x02);
    ASSERT_EQ(c.com->Identify(), 0);
    ASSERT_EQ(c.com->IsRunning(), -1);
    c.d.dbl.queueFault(testdouble::Fault::lost(), 20);
    int calls = 0, status = 0;
    SilentLineProbe probe(c.d.port.get());
    probe.start();
    ASSERT_TRUE(c.com->ReadStatusAsync([&](int r) { status = r, ++calls; }));
    ASSERT_TRUE(ProcessEventsUntil([&] { return calls > 0; }, 60000));
    probe.stop();
    EXPECT_TRUE(probe.turnedOnTheLine) << "the thread was held while the worker waited";
    EXPECT_EQ(probe.heldRequests(), 0) << "the status read held the thread while the controller was silent";
    EXPECT_TRUE(TMplComPort::StationUnreachable(status)) << status;
    EXPECT_EQ(c.d.port->GetStationState(kStation), TMplComPort::StationFailed);
    EXPECT_EQ(c.com->IsRunning(), 0) << "a failed read leaves no status";
    // No more reads while the station is known to be down.
    c.d.dbl.clearFaults();
    c.d.dbl.clearLog();
    EXPECT_FALSE(c.com->ReadStatusAsync([&](int) { ++calls; }));
    EXPECT_EQ(c.d.dbl.framesReceived(), 0);
}

// A load that froze after it wrote the program base, before the controller was told to
// take it, leaves a base that names a program the controller does not run: the status
// names no program then, until a load is confirmed.
TEST(TCtrlCom, AProgramBaseNeverTakenNamesNoProgram)
{
    for (const int generation : {2, 4}) {
        SCOPED_TRACE(generation);
        LinkedController c(generation);
        ASSERT_TRUE(c.ok());
        const AppFile running = applicationFile(c.d.dir, c.d.device, 7), next = applicationFile(c.d.dir, c.d.device, 8);
        c.d.device.writeFar(kBank0Code, running.code0);
        c.d.device.writeFar(kCodeArea, running.base0);
        c.d.device.setStatusFlags(0x03);
        c.env.Generation = generation;
        ASSERT_EQ(c.com->Identify(), 0);
        EXPECT_EQ(c.com->ProgramText(0), QStringLiteral("PROGRAM1"));

        TGIIPlcAccess &access = *c.supervisor->GIIPlcAccess();
        access.OnProgramChanged = [](bool &) {};
        LoadFreeze freeze(c.d.device, c.d.dbl, LoadFreeze::AfterBase);
        EXPECT_NE(access.LoadApplication(kStation, next.path, 2903, 3), 0);
        ASSERT_TRUE(freeze.frozen());
        freeze.thaw();
        ASSERT_TRUE(socktest::waitUntil([&] { return access.ReadIdentification(kStation) == 0; }, 60000));
        ASSERT_EQ(c.com->Identify(), 0);
        const QString notKnown = LoadText(62264);
        EXPECT_EQ(c.com->ProgramText(0), notKnown);
        if (generation == 2) {
            EXPECT_EQ(c.com->ProgramText(1), notKnown) << "nor its date";
        }

        // Stopped and loaded, the controller took the new base: it is named again.
        c.d.device.setStatusFlags(0x01);
        ASSERT_EQ(access.LoadApplication(kStation, next.path, 2903, 3), 0);
        ASSERT_EQ(c.com->Identify(), 0);
        EXPECT_EQ(c.com->ProgramText(0), QStringLiteral("PROGRAM1"));
    }
}

// After a load the program is read again: while that read has not ended (the status
// refresh of the window shows the pane meanwhile) the program is being read, never "not
// identified"; once read, it is named.
TEST(TCtrlCom, AfterALoadTheProgramIsBeingReadUntilItsReadEnds)
{
    LinkedController c(2);
    ASSERT_TRUE(c.ok());
    c.d.device.setStatusFlags(0x03);
    QByteArray base(400, '\0');
    base.replace(5, 4, "DEMO");
    c.d.device.writeFar(testdouble::ControllerDevice::CodeStart, base);
    c.env.Generation = 2;
    ASSERT_EQ(c.com->Identify(), 0);
    ASSERT_EQ(c.com->ProgramText(0), QStringLiteral("DEMO"));

    base.replace(5, 4, "NOVO");
    c.d.device.writeFar(testdouble::ControllerDevice::CodeStart, base);
    c.com->ForgetProgramInfo();
    const QString reading = QStringLiteral("Reading the controller's program...");
    EXPECT_EQ(c.com->ProgramText(0, false), reading);
    ASSERT_EQ(c.com->ReadStatus(), 0);
    EXPECT_EQ(c.com->ProgramText(0, false), reading);
    ASSERT_EQ(c.com->ReadProgramInfo(), 0);
    EXPECT_EQ(c.com->ProgramText(0, false), QStringLiteral("NOVO"));
}

// A load left the controller's take unconfirmed ("not known"); a later load over the running
// controller finds out from it what runs: the order was taken (its command area reads it
// processed), or the user had it stopped first. Whether that later load then goes on, is
// refused at the restart question or reloads the same program, the status names the
// program again once read, as the main window reads it after a load. Only a later load
// that learnt nothing (the stop refused, nothing written) leaves it not known.
TEST(TCtrlCom, ALaterLoadThatFindsWhatRunsNamesTheProgramAgain)
{
    const struct {
        const char *name;
        LoadFreeze::At freeze;
        int laterVersion; // 8: the program the frozen load sent
        bool restart;     // the answer to the restart question
        bool stopFirst;   // the answer to the stop-first question
        bool named;
    } cases[] = {
        {"order taken, later load", LoadFreeze::AfterOrder, 9, true, false, true},
        {"order taken, later load refused at the restart question", LoadFreeze::AfterOrder, 9, false, false, true},
        {"order taken, the same program again", LoadFreeze::AfterOrder, 8, true, false, true},
        {"order never sent, stopped first", LoadFreeze::AfterBase, 9, true, true, true},
        {"order never sent, stop refused", LoadFreeze::AfterBase, 9, true, false, false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        LinkedController c(4);
        ASSERT_TRUE(c.ok());
        const AppFile running = applicationFile(c.d.dir, c.d.device, 7), frozen = applicationFile(c.d.dir, c.d.device, 8),
                      later = applicationFile(c.d.dir, c.d.device, k.laterVersion);
        c.d.device.writeFar(kBank0Code, running.code0);
        c.d.device.writeFar(kCodeArea, running.base0);
        c.d.device.setStatusFlags(0x03);
        c.env.Generation = 4;
        ASSERT_EQ(c.com->Identify(), 0);
        TGIIPlcAccess &access = *c.supervisor->GIIPlcAccess();
        access.OnProgramChanged = [](bool &) {};
        {
            LoadFreeze freeze(c.d.device, c.d.dbl, k.freeze);
            EXPECT_NE(access.LoadApplication(kStation, frozen.path, 2903, 3), 0);
            ASSERT_TRUE(freeze.frozen());
            freeze.thaw();
        }
        c.d.dbl.setHandler(c.d.device.handler());
        ASSERT_TRUE(socktest::waitUntil([&] { return access.ReadIdentification(kStation) == 0; }, 60000));
        ASSERT_EQ(c.com->Identify(), 0);
        const QString notKnown = LoadText(62264);
        ASSERT_EQ(c.com->ProgramText(0), notKnown);

        access.OnProgramChanged = [&](bool &proceed) { proceed = k.restart; };
        access.OnBankUnknown = [&](bool &stop) { stop = k.stopFirst; };
        const int r = access.LoadApplication(kStation, later.path, 2903, 3);
        EXPECT_EQ(r, !k.restart ? TGIIPlcAccess::CanceledByUser : k.named ? 0 : TGIIPlcAccess::RunningBankUnknown);
        c.com->ForgetProgramInfo();
        EXPECT_EQ(c.com->ProgramText(0, false), LoadText(62287)) << "being read";
        ASSERT_EQ(c.com->ReadStatus(), 0);
        ASSERT_EQ(c.com->ReadProgramInfo(), 0);
        EXPECT_EQ(c.com->ProgramText(0, false), k.named ? QStringLiteral("PROGRAM1") : notKnown);
    }
}
