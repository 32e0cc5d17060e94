#pragma once

#include "AnswerRecorder.h"
#include "LadderPicture.h"
#include "korvel/compiler/tests/TLadNodeFixture.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/CtrlConfigStruct.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TPlcDb.h"
#include "korvel/app/tests/AppTestSupport.h"
#include "platform/MessageEvent.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "tests/GuiTestApp.h"
#include "tests/CoreTestApp.h"

#include <functional>
#include <memory>
#include <vector>

// The application object of the window tests, created before any test runs.
class UiEnvironment : public GuiTestEnvironment
{
public:
    UiEnvironment() : GuiTestEnvironment("ladder_tests") {}
};

// Processes events until `done` holds or a generous bound passes; true when it held.
inline bool waitFor(const std::function<bool()> &done, int boundMs = 30000)
{
    return ProcessEventsUntil(done, boundMs);
}

inline void saveScreenshot(QWidget *w, const QString &name)
{
    const QString dir = QStringLiteral(KORVEL_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Stands in for the main window: records the private messages it receives.
struct StandInMainWindow : MessageRecorder {
    bool received(int message, qint64 wParam) const
    {
        for (const auto &m : messages)
            if (m.first == message && m.second == wParam)
                return true;
        return false;
    }
};

// A new project in a temporary work folder with a controller the database knows (I/O
// channels 0..15 of I and O, 0..1 of E and S; no PID element offered).
class LadderProjectFixture : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        answers = std::make_unique<AnswerRecorder>();
        const QString db = programFile(QStringLiteral("KORVELDB0416.hsf"));
        ASSERT_EQ(writeScript(db, {QStringLiteral("[CTRLSPEC]"), QStringLiteral("001_CT_CODE=500"),
                                   QStringLiteral("001_CT_NAME=KT500"), QStringLiteral("001_CT_FEAT27=0")}),
                  0);
        plcDb = std::make_unique<TPlcDb>(db);
        env->PlcDb = plcDb.get();
        env->Generation = 3;
        env->WorkDir = dataFile(QStringLiteral("WorkFolder")) + QLatin1Char('/');
        QDir().mkpath(env->WorkDir);
        {
            QFile doc(programFile(QStringLiteral("DOCBASE0416.TXT")));
            ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
            doc.write("Documentacao\r\n");
        }
        project = std::make_unique<TAppProgram>(*env, GetAppContext());
        project->SetMessageFunction([](int) { return int(MrYes); });
        ASSERT_EQ(project->New(QString()), 0);
        // The controller configuration of the compiler's tests: I and O 0..15, E and S 0..1.
        project->Descriptor().ctrl = FrontendTest::descriptorWithIo()->ctrl;
        project->Descriptor().nvOffM = 100;
        project->Descriptor().nvCountM = 50;
        project->SetProjectPath(dataFile(QStringLiteral("TESTE.PJW")));
        AppContext &app = GetAppContext();
        app.Program = project.get();
        app.LadderEditorWindow = app.DebuggerWindow = app.TerminalDisplayWindow = nullptr;
        *app.Editor = EditorPlacement();
        GetMainWindowState() = MainWindowState();
    }
    void TearDown() override
    {
        GetAppContext().Program = nullptr;
        project.reset();
        env->PlcDb = nullptr;
        plcDb.reset();
        answers.reset();
        AppFixture::TearDown();
    }

    std::unique_ptr<AnswerRecorder> answers;
    std::unique_ptr<TPlcDb> plcDb;
    std::unique_ptr<TAppProgram> project;
};
