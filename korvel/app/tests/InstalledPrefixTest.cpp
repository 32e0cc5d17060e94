// Korvel's main window started on an installed, read-only program folder with an empty
// home: a new project is made and saved through the windows, and the project, the
// settings and the recent list land in the user's folders. The install test runs this
// case against the prefix it installed (KORVEL_INSTALLED_DATA names its data folder, HOME
// an empty home) and checks afterwards that the prefix is unchanged; elsewhere it is
// skipped.

#include "korvel/app/tests/MainWindowBase.h"

#include "korvel/project/ProjectEnv.h"
#include "platform/FilePaths.h"
#include "support/TIniDataBase.h"

#include <QDir>
#include <QFileInfo>

namespace {

class InstalledPrefix : public MainWindowBase
{
protected:
    void SetUp() override
    {
        installed = qEnvironmentVariable("KORVEL_INSTALLED_DATA");
        if (installed.isEmpty())
            GTEST_SKIP() << "run by the install test against an installed prefix";
        SetUpMainWindow("korvel", Delivered::BuildFolder, {});
        platform::FilePaths::setProgramDirOverride(installed);
        // The user's own folders under HOME, as the installed program uses them.
        platform::FilePaths::setDataRootOverride(QString());
    }

    QString installed;
};

TEST_F(InstalledPrefix, ANewProjectAndTheSettingsLandInTheUsersFolders)
{
    const QString home = QDir::homePath();
    ASSERT_NO_FATAL_FAILURE(startWindow());
    const QString projects = home + QStringLiteral("/Projetos/");
    ASSERT_TRUE(QDir().mkpath(projects));
    env->ProjectsDir = projects;
    env->LastProjectDir.clear();

    ASSERT_NO_FATAL_FAILURE(newProject(QStringLiteral("instalado")));
    const QString path = projects + QStringLiteral("instalado.PJW");
    chooseFile(path);
    action("AcSave")->trigger();
    flush();
    ASSERT_TRUE(QFileInfo::exists(path)) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(env->LastProject, path);
    // Quit as the user does: the window frees its port first, then closes.
    window->close();
    ASSERT_TRUE(WaitFor([&] { return !window->isVisible(); }, 30000));
    window.reset();

    // The settings and the work folder are the user's, under the empty home.
    for (const QString &root : {platform::FilePaths::writableConfigRoot(), platform::FilePaths::writableDataRoot()}) {
        EXPECT_TRUE(root.startsWith(home + QLatin1Char('/'))) << root.toStdString();
        EXPECT_FALSE(QDir(root).isEmpty()) << root.toStdString();
    }
    // The settings file the window wrote is the user's copy and names the saved project.
    const QString settings = env->SettingsFile;
    EXPECT_TRUE(settings.startsWith(home + QLatin1Char('/'))) << settings.toStdString();
    TIniDataBase db(settings);
    ASSERT_EQ(db.LoadStatus(), 0);
    EXPECT_TRUE(db.Ini().ReadString(QLatin1String(SettingsSections::App), QStringLiteral("LAST_PROJECT")).contains(QStringLiteral("instalado.PJW")));
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
}

} // namespace
