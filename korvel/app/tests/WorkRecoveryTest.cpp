// A run that ends abnormally leaves its work files behind: the next start names whose
// they are (the saved project they came from, or a new project never saved) and, on
// Yes, recovers them there, never failing without saying why.

#include "korvel/app/tests/WorkFolderFixture.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "tests/FolderContent.h"

#include <QDir>
#include <QFile>

namespace {

struct LeftWork {
    const char *name;
    bool newProject;       // the work set is a new project's, never saved
    const char *asked;     // what the question names
    const char *notAsked;  // what it must not name
};

class WorkRecovery : public WorkFolderFixture, public ::testing::WithParamInterface<LeftWork>
{
protected:
    void SetUp() override { SetUpWorkFolderWindow(); }

    // The ladder program of the work folder with one cell changed, as the editor's save
    // writes it.
    void editWorkLadder()
    {
        TBaseLadderProg prog;
        ASSERT_EQ(prog.LoadFromFile(work("LBF")), 0);
        prog.CellAt(4, 3)->word[0] = 2;
        ASSERT_EQ(prog.Save(work("LBF")), 0);
    }

    // The program ends as a kill ends it: the work folder keeps what it held.
    void killAndStartAgain()
    {
        const QMap<QString, QByteArray> left = folderContent(window->Program()->GetWorkDir());
        window.reset();
        for (auto it = left.constBegin(); it != left.constEnd(); ++it) {
            QFile f(it.key());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(it.value()) == it.value().size());
        }
        forgetProcess();
        presenter.texts.clear();
        startWindow();
    }
};

TEST_P(WorkRecovery, TheQuestionNamesWhatTheWorkFolderHoldsAndYesRecoversIt)
{
    const LeftWork c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startWindow());
    const QString projects = useProjectFolders(false);
    ASSERT_NO_FATAL_FAILURE(newProject(QStringLiteral("ANTIGO")));
    const QString saved = projects + QStringLiteral("ANTIGO.PJW");
    chooseFile(saved);
    action("AcSave")->trigger();
    flush();
    ASSERT_TRUE(QFileInfo::exists(saved)) << presenter.texts.join(QLatin1Char('|')).toStdString();
    if (c.newProject) {
        ASSERT_NO_FATAL_FAILURE(newProject(QStringLiteral("NOVO")));
    }
    flush();
    ASSERT_NO_FATAL_FAILURE(editWorkLadder());
    const QByteArray edited = [&] {
        QFile f(work("LBF"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    ASSERT_NO_FATAL_FAILURE(killAndStartAgain());
    ASSERT_TRUE(WaitFor([&] { return window->Program()->IsProjectOpen(); })) << presenter.texts.join(QLatin1Char('|')).toStdString();
    flush();
    const QString said = presenter.texts.join(QLatin1Char('|'));
    ASSERT_FALSE(presenter.texts.isEmpty());
    EXPECT_TRUE(presenter.texts.first().contains(QString::fromLatin1(c.asked))) << said.toStdString();
    EXPECT_FALSE(presenter.texts.first().contains(QString::fromLatin1(c.notAsked))) << said.toStdString();
    EXPECT_EQ(presenter.texts.size(), 1) << "only the question: " << said.toStdString();

    TAppProgram &p = *window->Program();
    if (c.newProject) {
        // The new project opens again as it was left: unnamed, its program name and
        // its edited ladder, to be saved.
        EXPECT_TRUE(p.IsUnnamed());
        EXPECT_EQ(p.Descriptor().nameText().trimmed(), QStringLiteral("NOVO"));
        QFile f(work("LBF"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), edited);
        EXPECT_TRUE(action("AcSave")->isEnabled());
    } else {
        // The saved project takes its work back and opens with it.
        EXPECT_EQ(p.GetProjectFilePath(QStringLiteral("PJW")), saved);
        QFile f(projects + QStringLiteral("ANTIGO.LBF"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), edited);
    }
}

INSTANTIATE_TEST_SUITE_P(Left, WorkRecovery,
                         ::testing::Values(LeftWork{"NewProjectNeverSaved", true, "[NOVO]", "ANTIGO"},
                                           LeftWork{"SavedProject", false, "[ANTIGO.PJW]", "NOVO"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
