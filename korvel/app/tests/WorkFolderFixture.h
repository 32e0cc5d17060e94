#pragma once

// The real main window over a copy of the delivered data, with the documentation template
// a new project takes and Yes to every question: the set-up of the work folder's roads
// (what a run leaves there and what the next start offers back).

#include "korvel/app/tests/MainWindowBase.h"
#include "korvel/project/TPlcDb.h"
#include "tests/StartedProgram.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

class WorkFolderFixture : public MainWindowBase
{
protected:
    void SetUpWorkFolderWindow()
    {
        SetUpMainWindow("app_tests", Delivered::Copied, {});
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(QFile::copy(QStringLiteral(KORVEL_BINARY_DIR "/bin/DOCBASE0416.TXT"),
                                programFile(QStringLiteral("DOCBASE0416.TXT"))));
        presenter.yesToQuestions = true;
    }

    // A project saved as `name` in the projects folder; its path.
    QString savedProject(const QString &name)
    {
        const QString path = useProjectFolders(false) + name + QStringLiteral(".PJW");
        newProject(name);
        window->Program()->Descriptor().ctrl.modelCode = env->PlcDb->Controllers().front().Code;
        chooseFile(path);
        action("AcSave")->trigger();
        flush();
        EXPECT_TRUE(QFileInfo::exists(path)) << presenter.texts.join(QLatin1Char('|')).toStdString();
        return path;
    }

    // The installed program started beside the test with `arguments`, its data (work
    // folder and settings) in `data`, an empty home and a runtime folder of its own under
    // `run`, on no screen.
    static bool startKorvel(StartedProgram &korvel, const QTemporaryDir &run, const QString &data,
                            const QStringList &arguments)
    {
        QProcessEnvironment e = StartedProgram::environment();
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("HOME"), run.filePath(QStringLiteral("home")));
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), run.filePath(QStringLiteral("runtime")));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), run.filePath(QStringLiteral("config")));
        e.insert(QStringLiteral("XDG_DATA_HOME"), run.filePath(QStringLiteral("share")));
        e.insert(QStringLiteral("KORVEL_DATA_ROOT"), data);
        return korvel.start(QStringLiteral(KORVEL_BINARY_DIR "/bin/korvel"), arguments, e);
    }

    // The open project's work file of the extension `ext`.
    QString work(const char *ext) const { return window->Program()->GetWorkFilePath(QString::fromLatin1(ext)); }
};
