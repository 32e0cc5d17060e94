#pragma once

#include "AnswerRecorder.h"
#include "korvel/app/AppContext.h"
#include "korvel/app/CtrlConfigStruct.h"
#include "korvel/app/TAppProgram.h"
#include "korvel/app/TPlcDb.h"
#include "korvel/app/tests/AppTestSupport.h"
#include "platform/MessageEvent.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// The application object of the window tests, created before any test runs.
class UiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "ladder_tests";
            static char *argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
    }
};

// Processes events until `done` holds or a generous bound passes; true when it held.
inline bool waitFor(const std::function<bool()> &done, int boundMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

inline void saveScreenshot(QWidget *w, const QString &name)
{
    const QString dir = QStringLiteral(KORVEL_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Stands in for the main window: records the private messages it receives.
class StandInMainWindow : public QObject
{
public:
    std::vector<std::pair<int, qint64>> messages;
    bool event(QEvent *e) override
    {
        if (platform::MessageEvent::isMessage(e)) {
            auto *m = static_cast<platform::MessageEvent *>(e);
            messages.emplace_back(m->message(), m->wParam());
            return true;
        }
        return QObject::event(e);
    }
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
        project = std::make_unique<TAppProgram>(env);
        project->SetMessageFunction([](int) { return int(MrYes); });
        ASSERT_EQ(project->New(QString()), 0);
        CtrlConfigStruct &c = project->Descriptor().ctrl;
        c.modelCode = 500;
        c.rackCount = 1;
        c.racks[0].moduleCount = 1;
        ModuleConfigStruct &m = c.racks[0].modules[0];
        m.kind = 5002;
        m.slot = 0;
        int n = 0;
        for (int kind : {4001, 4002, 4003, 4004})
            for (int i = 0; i < (kind <= 4002 ? 16 : 2); ++i)
                m.channels[size_t(n++)].kind = kind;
        m.channels[size_t(n++)].kind = 4007;
        m.channelCount = n;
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
