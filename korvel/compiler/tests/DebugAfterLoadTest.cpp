// The user's path from a project to the debugger: the program is compiled and loaded
// into a controller double, the double runs (its operand memory animated a step per
// tick), and the debugger window shows the loaded program live. The first generation
// goes through the compile-and-load window and opens the debugger over the same line,
// forcing an output on and releasing it; the first and a later generation go through
// the main window's Controller menu and its debugger action.

#include "LaterGenFixture.h"
#include "LinkedMainWindowFixture.h"
#include "LoadTestSupport.h"

#include "comm/ProgramHeaderGI.h"
#include "comm/TVelmScpPort.h"
#include "comm/tests/TMplSocketTestSupport.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/PreferencesFile.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/app/tests/AppTestSupport.h"
#include "korvel/app/tests/WindowTestSupport.h"
#include "korvel/app/ui/MainWindowExtensions.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/app/ui/TFmNewPData.h"
#include "korvel/compiler/ui/LoadCommands.h"
#include "korvel/compiler/ui/TFmLoad.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "korvel/ladder/tests/LadderPicture.h"
#include "korvel/ladder/ui/TFmEditor.h"
#include "korvel/ladder/ui/TLadderEditor.h"
#include "korvel/online/DebuggerPreferences.h"
#include "korvel/app/TCtrlCom.h"
#include "korvel/online/TDebuggerCom.h"
#include "korvel/online/ui/DebuggerInstall.h"
#include "korvel/online/tests/DebuggerMainStandIn.h"
#include "korvel/online/ui/TFmDebugger.h"
#include "korvel/online/ui/TLadDebugger.h"
#include "platform/MessageEvent.h"
#include "support/ByteBuffer.h"
#include "tests/GuiTestApp.h"
#include "tests/double/OperandAnimator.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using testdouble::ControllerDevice;
using testdouble::OperandAnimator;

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(
        QStringLiteral("korvel-test-debug-after-load-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

// Draw states of the view: a normally open contact on and off, a coil off, a coil
// forced on that reads on.
constexpr int kContactOn = 111, kContactOff = 110, kCoilOff = 4, kCoilForcedOn = 106;

// Gives the double's R and M operands a known start, as a program that has just started.
void clearOperands(ControllerDevice &device)
{
    device.model().setOperands(0, QByteArray(testdouble::ControllerModel::OperandCount, '\0'));
    device.model().setOperands(1, QByteArray(2 * testdouble::ControllerModel::OperandCount, '\0'));
}

// Lays out the animated images. A first-generation controller runs the program the load
// put into its flash (page 3); the header the animator lays out in RAM keeps that
// program's name, which the debugger action compares with the project's.
void seedImages(OperandAnimator &animator, ControllerDevice &device)
{
    animator.seedImages();
    if (device.generation() != 1)
        return;
    const auto header = [](const QByteArray &area) {
        return ProgramHeaderGI::DecodeWire(area.mid(ControllerDevice::CodeStartGI, ProgramHeaderGI::WireSize));
    };
    ProgramHeaderGI seeded = header(device.model().memory());
    seeded.name = header(device.flashPage(3)).name;
    device.model().setMemory(ControllerDevice::CodeStartGI, seeded.EncodeWire());
}

int mValue(ControllerDevice &device, int index)
{
    return LeReader(device.model().operands(1)).i16At(2 * index);
}

// ---- first generation ------------------------------------------------------------------------

class FirstGenDebugAfterLoad : public LaterGenTest::LaterProjectTest
{
protected:
    void SetUp() override
    {
        EnsureTestApplication("compiler_tests");
        LaterProjectTest::SetUp();
        previous = SetMessagePresenter(&presenter);
        presenter.yesToQuestions = true;
        project->SetProjectPath(workFile(QStringLiteral("TESTE.PJW")));
        AppContext &app = GetAppContext();
        app.Program = project.get();
        app.Env = env;
        app.DebuggerWindow = nullptr;
        GetMainWindowState() = MainWindowState();
        GetProjectPreferences().Debugger.RefreshMs = 300;
        project->SetNotifyReceiver(&notifications);
        line = std::make_unique<LoadTest::Line>(env, 1);
        ASSERT_TRUE(line->dev.open());
    }
    void TearDown() override
    {
        if (GetAppContext().DebuggerWindow)
            FreeDebuggerWindow();
        GetAppContext().Program = nullptr;
        GetAppContext().Env = nullptr;
        scp.reset();
        line.reset();
        SetMessagePresenter(previous);
        SetCodeCurrent(false);
        LaterProjectTest::TearDown();
    }

    // The port supervisor of the line, as the main window keeps it, for the debugger.
    void superviseLine()
    {
        scp = std::make_unique<TVelmScpPort>(&line->dev.window, line->dev.port.get());
        scp->SetStation(accesstest::kStation);
        accesstest::noWaits(*scp->GIIPlcAccess());
        scp->PlcAccess()->Sleep = [](int) {};
        LoadTest::LineSession().Attach(line->dev.port.get(), scp.get());
        env->Generation = 1;
        ASSERT_TRUE(scp->IsLinked());
    }
    QByteArray forceTable() const
    {
        return line->dev.device.model().memory().mid(OperandAnimator::ForceTableGI, 12);
    }
    // The memory writes (131) the double took, each as address, length and bytes.
    QList<QByteArray> writes() const
    {
        QList<QByteArray> out;
        for (const auto &r : line->dev.requestsOf(131))
            out << r.data;
        return out;
    }
    static QByteArray tableWrite(const char *hex)
    {
        QByteArray data;
        LeWriter(data).setU16(0, OperandAnimator::ForceTableGI);
        const QByteArray bytes = QByteArray::fromHex(hex);
        return data.append(char(bytes.size())).append(bytes);
    }
    // The service sub-functions of forcing the double took (inputs 138, outputs 139/140).
    QList<int> forceServices() const
    {
        QList<int> out;
        for (const QByteArray &d : line->service())
            if (const int sub = uint8_t(d.at(0)); sub >= 138 && sub <= 140)
                out << sub;
        return out;
    }

    QueuePresenter presenter;
    MessagePresenter *previous = nullptr;
    LoadTest::MessageLog notifications;
    DebuggerMainStandIn mainWindow;
    std::unique_ptr<LoadTest::Line> line;
    std::unique_ptr<TVelmScpPort> scp;
};

// A saved project is compiled and loaded by the compile-and-load window; the debugger
// then opens on the loaded program, follows the running double, forces an output on and
// releases it, and closes.
TEST_F(FirstGenDebugAfterLoad, TheLoadedProgramIsWatchedAndForced)
{
    ASSERT_TRUE(prepare({"NOC=R10 - - - - - - - - RLY=O1", "MOV=M3 - - - - - - - - RLY=R1", ":=M4",
                         "- - - - - - - - - ENP"}));
    QFile::remove(work("BLC"));
    line->dev.device.setStatusFlags(0x03); // a program, running
    {
        TFmLoad load(nullptr, TFmLoad::ModeAutoClose, &GetAppContext(), *env, &LoadTest::LineSession());
        load.PrepareContext = [](TControllerAcs &acs) { acs.hooks.ModuleSleep = [](int) {}; };
        load.show();
        ASSERT_TRUE(socktest::waitUntil([&] { return !load.isVisible(); }, 60000));
        ASSERT_EQ(load.result(), TFmLoad::ResultOk) << presenter.texts.join('|').toStdString();
    }
    ASSERT_TRUE(QFileInfo::exists(work("LBG")));

    // The loaded program runs: R10 blinks, M3 counts.
    ControllerDevice &device = line->dev.device;
    clearOperands(device);
    OperandAnimator animator(device);
    seedImages(animator, device);
    animator.blinkContact(10);
    animator.countWord(3);
    animator.tick(); // R10 on, M3 1
    superviseLine();
    if (HasFatalFailure())
        return;

    auto *w = new TFmDebugger(&mainWindow, GetAppContext(), [](int) { return 0; }, &LoadTest::LineSession());
    GetAppContext().DebuggerWindow = w;
    ++GetMainWindowState().BusyCount;
    w->show();
    ASSERT_EQ(w->Status(), 0) << presenter.texts.join('|').toStdString();
    TLadDebugger *view = w->View();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(socktest::waitUntil(
        [&] { return view->CellOperandText(1, 0, 0) == QStringLiteral("1") && view->CellDrawState(0, 0) == kContactOn; },
        20000))
        << view->CellOperandText(1, 0, 0).toStdString() << presenter.texts.join('|').toStdString();
    EXPECT_EQ(view->CellDrawState(0, 9), kCoilOff);

    // A tick later the view follows: R10 off, M3 2.
    animator.tick();
    ASSERT_TRUE(socktest::waitUntil(
        [&] { return view->CellOperandText(1, 0, 0) == QStringLiteral("2") && view->CellDrawState(0, 0) == kContactOff; },
        20000));
    EXPECT_EQ(mValue(device, 3), 2);
    shot(w, QStringLiteral("debugger_after_load_g1"));

    // Force O1 on from the popup: the output entry (the third, after the two input
    // entries) gets bit 1; the double is told that no input and some output is forced.
    line->dev.dbl.clearLog();
    view->SelectCell(0, 9);
    view->UpdatePopupMenu();
    ASSERT_TRUE(view->DebuggerItem(TLadDebugger::TagForceOn)->isEnabled());
    view->DebuggerItem(TLadDebugger::TagForceOn)->trigger();
    EXPECT_EQ(writes(), QList<QByteArray>({tableWrite("00ff00ff00ff00ff02ff00ff")}));
    EXPECT_EQ(forceTable().toHex(), QByteArray("00ff00ff00ff00ff02ff00ff"));
    EXPECT_EQ(forceServices(), (QList<int> {138, 139}));
    EXPECT_EQ(view->Engine()->ForceState(TDebuggerCom::TypeO, 1), 2);
    animator.tick(); // the image shows the forced output on
    ASSERT_TRUE(socktest::waitUntil([&] { return view->CellDrawState(0, 9) == kCoilForcedOn; }, 20000))
        << view->CellDrawState(0, 9);
    shot(w, QStringLiteral("debugger_after_load_g1_forced"));

    // Released: the table is clear again and the double told that nothing is forced.
    line->dev.dbl.clearLog();
    view->UpdatePopupMenu();
    ASSERT_TRUE(view->DebuggerItem(TLadDebugger::TagRelease)->isEnabled());
    view->DebuggerItem(TLadDebugger::TagRelease)->trigger();
    EXPECT_EQ(writes(), QList<QByteArray>({tableWrite("00ff00ff00ff00ff00ff00ff")}));
    EXPECT_EQ(forceTable().toHex(), QByteArray("00ff00ff00ff00ff00ff00ff"));
    EXPECT_EQ(forceServices(), (QList<int> {138, 140}));
    EXPECT_EQ(view->Engine()->ForceState(TDebuggerCom::TypeO, 1), 0);
    animator.tick();
    ASSERT_TRUE(socktest::waitUntil([&] { return view->CellDrawState(0, 9) == kCoilOff; }, 20000));

    w->close();
    ASSERT_TRUE(socktest::waitUntil([] { return GetAppContext().DebuggerWindow == nullptr; }, 20000));
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);
}

// ---- through the main window ----------------------------------------------------------------

// The generation of the double is the parameter.
class MainWindowDebugAfterLoad : public LinkedMainWindowTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        SetUpLinked(GetParam());
        InstallDebugger();
    }
    void TearDown() override
    {
        if (GetAppContext().DebuggerWindow)
            FreeDebuggerWindow();
        LinkedMainWindowTest::TearDown();
    }

    // The main window linked to the double; a template "CLP4" with `rows`; a new project
    // "MAQUINA" from it, given the connected controller and saved.
    void openLinkedProject(const QStringList &rows)
    {
        startLinkedWindow(GetParam());
        if (HasFatalFailure())
            return;
        makeTemplate(rows);
        if (HasFatalFailure())
            return;

        whenModal<TFmNewPData>([](TFmNewPData *d) {
            QTest::keyClicks(d->EdName, QStringLiteral("maquina"));
            d->CbModel->setCurrentIndex(d->CbModel->findText(QStringLiteral("CLP4")));
            d->BtOk->click();
        });
        window->action(QStringLiteral("AcNew"))->trigger();
        ASSERT_TRUE(window->Program()->IsProjectOpen()) << presenter.texts.join(QLatin1Char('|')).toStdString();

        // The connected controller, as its setup window would put it into the project: for
        // the first generation a compact model with its digital and analog points, for a
        // later one a processor and a digital module.
        CtrlConfigStruct &c = window->Program()->Descriptor().ctrl;
        if (GetParam() == 1)
            c = FrontendTest::descriptorWithIo()->ctrl;
        else
            laterController(c, connectedModel());
        finishDescriptor();

        const QString path = folder("Projetos") + QStringLiteral("maquina.PJW");
        chooseFile(path);
        window->action(QStringLiteral("AcSave"))->trigger();
        ASSERT_TRUE(QFileInfo::exists(path)) << presenter.texts.join(QLatin1Char('|')).toStdString();
    }
};

// Compiled and loaded from the Controller menu, the program is then debugged from the
// main window's action: the debugger opens on the loaded program, its values move with
// the running double, and the action closes it again.
TEST_P(MainWindowDebugAfterLoad, TheDebugActionOpensTheLoadedProgramLive)
{
    openLinkedProject({"NOC=R1 NCC=R2 - - - - - - - RLY=R3", "MOV=M3 - - - - - - - - RLY=R5", ":=M4",
                       "- - - - - - - - - ENP"});
    if (HasFatalFailure())
        return;
    presenter.texts.clear();
    closeFailedLoadWindow();
    triggerWhenEnabled("AcLoad");
    ASSERT_TRUE(QFileInfo::exists(window->Program()->GetWorkFilePath(QStringLiteral("BLC"))));
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);

    // The loaded program runs: R1 blinks, M3 counts.
    EXPECT_EQ(device->statusFlags() & 0x01, 0x01); // the controller reports a program
    device->setStatusFlags(0x03);
    clearOperands(*device);
    OperandAnimator animator(*device);
    seedImages(animator, *device);
    animator.blinkContact(1);
    animator.countWord(3);
    animator.tick(); // R1 on, M3 1
    GetProjectPreferences().Debugger.RefreshMs = 300;

    presenter.texts.clear();
    triggerWhenEnabled("AcDebug");
    auto *w = qobject_cast<TFmDebugger *>(GetAppContext().DebuggerWindow);
    ASSERT_NE(w, nullptr) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(GetMainWindowState().BusyCount, 1);
    TLadDebugger *view = w->View();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(socktest::waitUntil(
        [&] { return view->CellOperandText(1, 0, 0) == QStringLiteral("1") && view->CellDrawState(0, 0) == kContactOn; },
        20000))
        << view->CellOperandText(1, 0, 0).toStdString() << presenter.texts.join(QLatin1Char('|')).toStdString();

    animator.tick(); // R1 off, M3 2
    ASSERT_TRUE(socktest::waitUntil(
        [&] { return view->CellOperandText(1, 0, 0) == QStringLiteral("2") && view->CellDrawState(0, 0) == kContactOff; },
        20000));
    EXPECT_EQ(mValue(*device, 3), 2);
    shot(w, QStringLiteral("debugger_after_load_main_window_g%1").arg(GetParam()));

    // The action again closes the debugger; the main window frees it.
    window->action(QStringLiteral("AcDebug"))->trigger();
    ASSERT_TRUE(socktest::waitUntil([] { return GetAppContext().DebuggerWindow == nullptr; }, 20000));
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);

    // The controller pane names the loaded program, and after the next load the program
    // that replaced it.
    EXPECT_TRUE(WaitFor([&] { return window->StCtrProg->text() == QStringLiteral("MAQUINA"); }))
        << window->StCtrProg->text().toStdString();
    device->setStatusFlags(0x01);
    // The program renamed in the project's data (Projeto > Propriedades).
    bool renamed = false;
    whenModal<TFmNewPData>([&](TFmNewPData *d) {
        d->EdName->selectAll();
        QTest::keyClicks(d->EdName, QStringLiteral("prensa"));
        d->BtOk->click();
        renamed = true;
    });
    window->action(QStringLiteral("AcPjProp"))->trigger();
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(renamed);
    ASSERT_EQ(window->Program()->Descriptor().nameText(), QStringLiteral("PRENSA"));
    presenter.texts.clear();
    closeFailedLoadWindow();
    triggerWhenEnabled("AcLoad");
    EXPECT_TRUE(WaitFor([&] { return window->StCtrProg->text() == QStringLiteral("PRENSA"); }))
        << window->StCtrProg->text().toStdString() << presenter.texts.join(QLatin1Char('|')).toStdString();
}

// The real editor's "compile, load and debug": the main window saves the editor's work,
// loads, opens the real debugger and puts it at the editor's cursor.
TEST_P(MainWindowDebugAfterLoad, TheEditorsLoadAndDebugOpensTheDebuggerAtItsCursor)
{
    openLinkedProject({"NOC=R1 NCC=R2 - - - - - - - RLY=R3", "NOC=R4 - - - - - - - - RLY=R5",
                       "- - - - - - - - - ENP"});
    if (HasFatalFailure())
        return;
    presenter.texts.clear();
    triggerWhenEnabled("AcLadder");
    auto *editor = qobject_cast<TFmEditor *>(GetAppContext().LadderEditorWindow);
    ASSERT_NE(editor, nullptr);
    editor->Editor()->SelectCell(1, 9);
    closeFailedLoadWindow();
    ASSERT_EQ(editor->RunCommand(214), 0);
    ASSERT_TRUE(socktest::waitUntil([] { return GetAppContext().DebuggerWindow != nullptr; }, 60000))
        << presenter.texts.join(QLatin1Char('|')).toStdString();
    auto *w = qobject_cast<TFmDebugger *>(GetAppContext().DebuggerWindow);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(socktest::waitUntil(
        [&] { return w->View() && w->View()->CursorLine() == 1 && w->View()->CursorColumn() == 9; }, 20000));
    EXPECT_TRUE(editor->isMinimized());
    shot(w, QStringLiteral("debugger_from_editor_g%1").arg(GetParam()));
    window->action(QStringLiteral("AcDebug"))->trigger();
    ASSERT_TRUE(socktest::waitUntil([] { return GetAppContext().DebuggerWindow == nullptr; }, 20000));
    FreeEditorWindow();
}

INSTANTIATE_TEST_SUITE_P(Generations, MainWindowDebugAfterLoad, ::testing::Values(1, 4));

} // namespace
