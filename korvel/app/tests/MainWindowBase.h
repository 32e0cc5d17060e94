#pragma once

// The real main window with the windows under test installed, a recording presenter and
// the Portuguese texts: the set-up every test that walks a road through the main window
// shares, linked to a controller or not.

#include "korvel/app/tests/AppTestSupport.h"
#include "korvel/app/tests/WindowTestSupport.h"
#include "korvel/app/ui/MainWindowExtensions.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/app/ui/TFmNewPData.h"
#include "korvel/project/TAppProgram.h"
#include "support/Texts.h"
#include "tests/GuiTestApp.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class MainWindowBase : public AppFixture
{
protected:
    // Where Korvel's start finds what the build delivers.
    enum class Delivered {
        BuildFolder, // the build's own program folder: nothing is placed into it
        Copied,      // the settings files and databases copied into the test's program folder
        AllCopied,   // every data file the build delivers, copied into the test's program folder
    };

    // The test application, the delivered data, the language and the recording presenter;
    // `install` registers the installers of the windows under test.
    void SetUpMainWindow(const char *programName, Delivered delivered, const std::function<void()> &install)
    {
        EnsureTestApplication(programName);
        AppFixture::SetUp();
        switch (delivered) {
        case Delivered::BuildFolder:
            platform::FilePaths::setProgramDirOverride(QStringLiteral(KORVEL_BINARY_DIR "/bin"));
            break;
        case Delivered::Copied:
            copyDeliveredData();
            break;
        case Delivered::AllCopied:
            for (const QFileInfo &f : QDir(QStringLiteral(KORVEL_BINARY_DIR "/bin")).entryInfoList(QDir::Files))
                if (!f.isExecutable()) {
                    ASSERT_TRUE(QFile::copy(f.filePath(), programFile(f.fileName()))) << f.fileName().toStdString();
                }
            break;
        }
        if (HasFatalFailure())
            return;
        SetTextLanguage(0x0416);
        previous = SetMessagePresenter(&presenter);
        MainWindowExtensions::Clear();
        if (install)
            install();
    }
    void TearDown() override
    {
        window.reset();
        MainWindowExtensions::Clear();
        SetMessagePresenter(previous);
        AppFixture::TearDown();
    }

    // The main window, created and on screen.
    void startWindow()
    {
        window = std::make_unique<TFmKorvelMain>();
        ASSERT_EQ(window->FormCreate(), 0);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_NE(window->Program(), nullptr);
    }

    // The window gone and what the process kept in memory with it, as a new start of the
    // program finds it; the files written stay.
    void forgetProcess()
    {
        window.reset();
        freshProcessState();
    }

    // The folder `name` of the data folder, with its closing slash.
    QString folder(const char *name) const { return data.filePath(QString::fromLatin1(name)) + QLatin1Char('/'); }

    // New projects go to the data folder's "Projetos" and, with `templates`, take their
    // templates from its "Template" (else from where the program finds them); no last
    // project folder. Returns the projects folder.
    QString useProjectFolders(bool templates)
    {
        const QString projects = folder("Projetos");
        EXPECT_TRUE(QDir().mkpath(projects));
        env->ProjectsDir = projects;
        if (templates) {
            EXPECT_TRUE(QDir().mkpath(folder("Template")));
            env->TemplateDir = folder("Template");
        }
        env->LastProjectDir.clear();
        return projects;
    }

    // A new project `name` through the project dialog (its picture saved as `dialogShot`
    // when given).
    void newProject(const QString &name, const QString &dialogShot = {})
    {
        whenModal<TFmNewPData>([name, dialogShot](TFmNewPData *d) {
            QTest::keyClicks(d->EdName, name);
            if (!dialogShot.isEmpty())
                shot(d, dialogShot);
            d->BtOk->click();
        });
        action("AcNew")->trigger();
        flush();
        ASSERT_TRUE(window->Program()->IsProjectOpen()) << presenter.texts.join(QLatin1Char('|')).toStdString();
    }

    QAction *action(const char *name) const { return window->action(QString::fromLatin1(name)); }
    void flush()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
    }

    QueuePresenter presenter;
    MessagePresenter *previous = nullptr;
    std::unique_ptr<TFmKorvelMain> window;
};
