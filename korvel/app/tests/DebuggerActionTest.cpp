// The main window's debugger action: the check of the controller's program, the question
// when it is out of date, the busy count while the debugger is open, the editor's cursor
// handed over, and the toggle that closes it.

#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TPlcDb.h"
#include "korvel/app/tests/AppTestSupport.h"
#include "korvel/app/tests/WindowTestSupport.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"
#include "tests/GuiTestApp.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-test-debug-action-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

const auto *const g_env = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("app_tests"));

// Stands in for the debugger window: asks the main window to free it when it is closed,
// as the real one does, and records the messages it gets.
class FakeDebugger : public QWidget
{
public:
    explicit FakeDebugger(QObject *main) : m_main(main) {}
    QList<QList<qint64>> messages;

protected:
    bool event(QEvent *e) override
    {
        if (!platform::MessageEvent::isMessage(e))
            return QWidget::event(e);
        auto *m = static_cast<platform::MessageEvent *>(e);
        messages << QList<qint64>{m->message(), m->wParam(), m->lParam()};
        return true;
    }
    void closeEvent(QCloseEvent *e) override
    {
        platform::postMessage(m_main, 51255, 1);
        e->ignore();
    }

private:
    QObject *m_main;
};

class DebuggerActionTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        copyDeliveredData();
        if (HasFatalFailure())
            return;
        SetTextLanguage(1);
        previous = SetMessagePresenter(&presenter);
    }
    void TearDown() override
    {
        SetMessagePresenter(previous);
        AppFixture::TearDown();
    }
    // The project's compiled program as a compile leaves it (the ladder snapshot the
    // debugger shows): without it the debugger is not offered.
    static void keepCompiledProgram(TAppProgram &program)
    {
        const QString ladder = program.GetWorkFilePath(QStringLiteral("LBF"));
        const QString compiled = program.GetWorkFilePath(QStringLiteral("LBG"));
        QFile::remove(compiled);
        ASSERT_TRUE(QFile::copy(ladder, compiled));
    }
    QueuePresenter presenter{MbAnswer::No};
    MessagePresenter *previous = nullptr;
};

TEST_F(DebuggerActionTest, OpensAfterTheProgramCheckKeepsThePortBusyAndToggles)
{
    TFmKorvelMain window;
    ASSERT_EQ(window.FormCreate(), 0);
    window.show();
    EXPECT_TRUE(WaitFor([&] { return bool(window.Program() != nullptr); }, 10000));
    TAppProgram *program = window.Program();
    ASSERT_TRUE(platform::FilePaths::writeWhole(programFile(QStringLiteral("DOCBASE0416.TXT")), "Documentacao\r\n"));
    ASSERT_EQ(program->New(QString()), 0);
    ASSERT_NO_FATAL_FAILURE(keepCompiledProgram(*program));
    ASSERT_NE(env->PlcDb, nullptr);
    program->Descriptor().ctrl.modelCode = env->PlcDb->Controllers().front().Code;
    window.ProjectPasswordGate = [] { return true; };
    env->Generation = 2;
    int readerStatus = 31608;
    int reads = 0;
    program->SetControllerProgramReader([&](int, TAppProgram::ControllerProgramInfo &) {
        ++reads;
        return readerStatus;
    });
    QList<FakeDebugger *> made;
    AppContext &ctx = GetAppContext();
    MainWindowState &state = GetMainWindowState();
    const int busy = state.BusyCount;

    // Without the online tools nothing opens.
    window.AcDebugExecute();
    EXPECT_EQ(ctx.DebuggerWindow, nullptr);
    EXPECT_EQ(reads, 0);

    window.Hooks().DebuggerFactory = [&]() -> QWidget * {
        made << new FakeDebugger(&window);
        return made.last();
    };
    // An out-of-date program: the question, answered No, opens nothing and shows nothing more.
    presenter.otherwise = MbAnswer::No;
    window.AcDebugExecute();
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("Start the debugger anyway")));
    EXPECT_TRUE(made.isEmpty());
    EXPECT_EQ(state.BusyCount, busy);

    // A communication failure is shown, without the question.
    readerStatus = 19004;
    window.AcDebugExecute();
    ASSERT_EQ(presenter.texts.size(), 2);
    EXPECT_FALSE(presenter.texts[1].contains(QStringLiteral("Start the debugger anyway")));
    EXPECT_TRUE(made.isEmpty());

    // Without the compiled program there is nothing to start the debugger on: no
    // question; the message names what is missing, not a work file.
    ASSERT_TRUE(QFile::remove(program->GetWorkFilePath(QStringLiteral("LBG"))));
    readerStatus = 31606;
    window.AcDebugExecute();
    ASSERT_EQ(presenter.texts.size(), 3);
    EXPECT_TRUE(presenter.texts[2].contains(QStringLiteral("The compiled program of this project is not available")));
    EXPECT_FALSE(presenter.texts[2].contains(QStringLiteral("KORVEL_WP")));
    EXPECT_TRUE(made.isEmpty());
    ASSERT_NO_FATAL_FAILURE(keepCompiledProgram(*program));

    // An out-of-date configuration answered Yes: the debugger opens with the ladder
    // editor's cursor and keeps the port busy.
    QAction *ladder = window.action(QStringLiteral("AcLadder"));
    ladder->trigger();
    ASSERT_NE(ctx.LadderEditorWindow, nullptr);
    readerStatus = 31606;
    presenter.otherwise = MbAnswer::Yes;
    window.AcDebugExecute();
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(ctx.DebuggerWindow, made[0]);
    EXPECT_TRUE(made[0]->isVisible());
    EXPECT_EQ(state.BusyCount, busy + 1);
    const auto cursorPosted = [&] {
        for (const auto &m : made[0]->messages)
            if (m[0] == 51285)
                return true;
        return false;
    };
    EXPECT_TRUE(WaitFor([&] { return bool(cursorPosted()); }, 30000));

    // A second trigger closes it; the main window frees it and the busy period ends.
    QPointer<FakeDebugger> first = made[0];
    window.AcDebugExecute();
    EXPECT_TRUE(WaitFor([&] { return bool(first.isNull()); }, 30000));
    EXPECT_EQ(ctx.DebuggerWindow, nullptr);
    EXPECT_EQ(state.BusyCount, busy);
    ladder->trigger();
    EXPECT_EQ(ctx.LadderEditorWindow, nullptr);
}

// The editor and the debugger take each other's place by minimising; neither is left out
// of sight while it is counted open (the Projeto menu locked in its name): closing the
// one in front brings the other back, and the command of a window out of sight brings it
// back instead of closing it unseen.
TEST_F(DebuggerActionTest, NoToolWindowIsLeftOutOfSight)
{
    TFmKorvelMain window;
    ASSERT_EQ(window.FormCreate(), 0);
    window.show();
    ASSERT_TRUE(WaitFor([&] { return bool(window.Program() != nullptr); }, 10000));
    TAppProgram *program = window.Program();
    ASSERT_TRUE(platform::FilePaths::writeWhole(programFile(QStringLiteral("DOCBASE0416.TXT")), "Documentacao\r\n"));
    ASSERT_EQ(program->New(QString()), 0);
    ASSERT_NO_FATAL_FAILURE(keepCompiledProgram(*program));
    ASSERT_NE(env->PlcDb, nullptr);
    program->Descriptor().ctrl.modelCode = env->PlcDb->Controllers().front().Code;
    window.ProjectPasswordGate = [] { return true; };
    env->Generation = 2;
    // An out-of-date configuration, started anyway: the debugger opens.
    program->SetControllerProgramReader([](int, TAppProgram::ControllerProgramInfo &) { return 31606; });
    presenter.otherwise = MbAnswer::Yes;
    QList<QPointer<FakeDebugger>> made;
    window.Hooks().DebuggerFactory = [&]() -> QWidget * {
        made << new FakeDebugger(&window);
        return made.last();
    };
    AppContext &ctx = GetAppContext();
    QAction *ladder = window.action(QStringLiteral("AcLadder"));
    QAction *projectMenu = window.menu(QStringLiteral("MNProj"))->menuAction();
    const auto inSight = [](QObject *o) {
        auto *w = qobject_cast<QWidget *>(o);
        return w && w->isVisible() && !w->isMinimized();
    };
    const auto closeDebugger = [&] {
        window.AcDebugExecute();
        return WaitFor([&] { return ctx.DebuggerWindow == nullptr; }, 30000);
    };

    window.UpdateActionStates();
    ladder->trigger();
    auto *editor = qobject_cast<QWidget *>(ctx.LadderEditorWindow);
    ASSERT_NE(editor, nullptr);

    // The debugger replaces the editor, and is closed with its window button: the
    // editor comes back, and it alone holds the menu.
    window.AcDebugExecute();
    ASSERT_EQ(made.size(), 1);
    editor->showMinimized();
    made[0]->close();
    ASSERT_TRUE(WaitFor([&] { return ctx.DebuggerWindow == nullptr; }, 30000));
    EXPECT_TRUE(inSight(editor));
    EXPECT_FALSE(projectMenu->isEnabled());

    // The editor's command with the editor out of sight brings it back, open.
    editor->showMinimized();
    ladder->trigger();
    EXPECT_EQ(ctx.LadderEditorWindow, editor);
    EXPECT_TRUE(inSight(editor));
    EXPECT_TRUE(ladder->isChecked());

    // The debugger minimised behind the editor comes back when the editor closes; its
    // command brings it back when it is out of sight, and closes it when it is not.
    window.AcDebugExecute();
    ASSERT_EQ(made.size(), 2);
    made[1]->showMinimized();
    ladder->trigger();
    EXPECT_EQ(ctx.LadderEditorWindow, nullptr);
    EXPECT_TRUE(inSight(made[1]));
    made[1]->showMinimized();
    window.AcDebugExecute();
    EXPECT_EQ(ctx.DebuggerWindow, made[1].data());
    EXPECT_TRUE(inSight(made[1]));
    ASSERT_TRUE(closeDebugger());
    EXPECT_TRUE(projectMenu->isEnabled());
    EXPECT_EQ(made.size(), 2);
}

} // namespace
