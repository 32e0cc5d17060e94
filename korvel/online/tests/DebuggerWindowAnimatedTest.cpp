// The debugger window on a running third-generation controller reached over TCP: it
// opens on the project's compiled program, builds its watch set and polls on its own, and
// its cells follow the controller's program as it runs (a counter in a MOV cell, a
// blinking contact, an input and the output that follows it).

#include "comm/ControllerSession.h"
#include "comm/DeviceRecords.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TVelmScpPort.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TPlcDb.h"
#include "korvel/app/tests/AppTestSupport.h"
#include "korvel/app/tests/WindowTestSupport.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/tests/LadderPicture.h"
#include "korvel/online/tests/DebuggerMainStandIn.h"
#include "korvel/online/ui/TFmDebugger.h"
#include "korvel/online/ui/TLadDebugger.h"
#include "platform/MessageEvent.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"
#include "tests/GuiTestApp.h"
#include "tests/double/OperandAnimator.h"
#include "tests/CoreTestApp.h"

#include <QDir>
#include <QElapsedTimer>

#include <memory>

#include <gtest/gtest.h>

namespace {

using T = TDebuggerCom;

bool waitUntil(const std::function<bool()> &done, int boundMs = 20000)
{
    return ProcessEventsUntil(done, boundMs);
}

class DebuggerWindowAnimated : public AppFixture
{
protected:
    void TearDown() override
    {
        GetAppContext().DebuggerWindow = nullptr;
        GetAppContext().Program = nullptr;
        env->PlcDb = nullptr;
        SetMessagePresenter(previous);
        AppFixture::TearDown();
    }
    QueuePresenter presenter{MbAnswer::Yes};
    MessagePresenter *previous = nullptr;
};

TEST_F(DebuggerWindowAnimated, CellsFollowARunningThirdGenerationControllerOverTcp)
{
    EnsureTestApplication("online_tests");
    SetTextLanguage(1);
    previous = SetMessagePresenter(&presenter);

    // The controller: a program base with forcing off, its operands cleared, a program
    // that counts M3, blinks R10, flips input 2 and drives output 1 from it.
    accesstest::DeviceOnTcp dev(4);
    testdouble::ControllerDevice &device = dev.device;
    QByteArray base(231, '\0');
    LeWriter(base).setU16(0, SetupBaseChecksum(base, 2, 229));
    device.writeFar(testdouble::ControllerDevice::CodeStart, base);
    device.model().setOperands(0, QByteArray(testdouble::ControllerModel::OperandCount, '\0'));
    device.model().setOperands(1, QByteArray(2 * testdouble::ControllerModel::OperandCount, '\0'));
    device.setStatusFlags(0x03);
    testdouble::OperandAnimator animator(device);
    animator.seedImages();
    animator.countWord(3);
    animator.blinkContact(10);
    animator.flipInput(2);
    animator.mirrorOutput(1, 2);
    ASSERT_TRUE(dev.open());
    TVelmScpPort scp(&dev.window, dev.port.get());
    scp.SetStation(accesstest::kStation);
    accesstest::noWaits(*scp.GIIPlcAccess());
    ControllerSession session;
    session.Attach(dev.port.get(), &scp);
    env->Generation = 4;
    env->Station = accesstest::kStation;
    ASSERT_EQ(dev.port->CheckStation(accesstest::kStation), 0);
    ASSERT_TRUE(scp.IsLinked());

    // The project and its compiled program.
    const QString db = programFile(QStringLiteral("KORVELDB0416.hsf"));
    ASSERT_EQ(writeScript(db, {QStringLiteral("[CTRLSPEC]"), QStringLiteral("001_CT_CODE=902"),
                               QStringLiteral("001_CT_NAME=KT902")}),
              0);
    TPlcDb plcDb(db);
    env->PlcDb = &plcDb;
    env->WorkDir = dataFile(QStringLiteral("WorkFolder")) + QLatin1Char('/');
    QDir().mkpath(env->WorkDir);
    ASSERT_TRUE(platform::FilePaths::writeWhole(programFile(QStringLiteral("DOCBASE0416.TXT")), "Documentacao\r\n"));
    TAppProgram project(*env, GetAppContext());
    project.SetMessageFunction([](int) { return int(MrYes); });
    ASSERT_EQ(project.New(QString()), 0);
    project.Descriptor().ctrl.modelCode = 902;
    project.SetProjectPath(dataFile(QStringLiteral("TESTE.PJW")));
    GetAppContext().Program = &project;
    GetAppContext().DebuggerWindow = nullptr;
    GetProjectPreferences().Debugger.RefreshMs = 300;
    {
        TLadderDocument doc(env->FileHeaderTexts);
        ASSERT_EQ(doc.LoadFromFile(project.GetWorkFilePath(QStringLiteral("LBF"))), 0);
        LadderPicture::draw(doc, 0,
                            {QStringLiteral("NOC=R10 - - - - - - - - RLY=O0"),
                             QStringLiteral("NOC=I2 - - - - - - - - RLY=O1"), QStringLiteral("MOV=M3"),
                             QStringLiteral(":=M5")});
        ASSERT_EQ(doc.Save(project.GetWorkFilePath(QStringLiteral("LBG"))), 0);
        ASSERT_EQ(doc.WriteDocumentation(project.GetWorkFilePath(QStringLiteral("LDG"))), 0);
    }

    // Freed before everything it uses (declared last).
    DebuggerMainStandIn main;
    const auto window = std::make_unique<TFmDebugger>(&main, GetAppContext(), nullptr, &session);
    GetAppContext().DebuggerWindow = window.get();
    ASSERT_EQ(window->Status(), 0);
    window->show();
    TLadDebugger *view = window->View();
    ASSERT_NE(view, nullptr);

    // The status timer builds the watch set and starts the polling; the first values.
    ASSERT_TRUE(waitUntil([&] { return view->CellOperandText(2, 0, 0) == QStringLiteral("0"); }))
        << qPrintable(view->CellOperandText(2, 0, 0));
    EXPECT_TRUE(view->Engine()->IsPolling());
    ASSERT_TRUE(waitUntil([&] { return view->CellDrawState(0, 0) == 110 && view->CellDrawState(1, 9) == 4; }));

    // The program runs: the cells follow within a few polls.
    animator.tick(5);
    ASSERT_TRUE(waitUntil([&] { return view->CellOperandText(2, 0, 0) == QStringLiteral("5"); }))
        << qPrintable(view->CellOperandText(2, 0, 0));
    ASSERT_TRUE(waitUntil([&] { return view->CellDrawState(0, 0) == 111; })); // NOC R10 on
    ASSERT_TRUE(waitUntil([&] { return view->CellDrawState(1, 0) == 111 && view->CellDrawState(1, 9) == 114; }));
    shot(window.get(), QStringLiteral("debugger_window_animated_g3_tcp"));
    animator.tick(2);
    ASSERT_TRUE(waitUntil([&] { return view->CellOperandText(2, 0, 0) == QStringLiteral("7"); }));
    EXPECT_TRUE(presenter.texts.isEmpty()) << qPrintable(presenter.texts.join(QLatin1Char('\n')));
}

} // namespace
