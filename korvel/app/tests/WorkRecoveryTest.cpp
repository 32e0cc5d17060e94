// A run that ends abnormally leaves its work files behind: the next start names whose
// they are (the saved project they came from, or a new project never saved) and, on
// Yes, recovers them there, never failing without saying why.

#include "korvel/app/tests/WorkFolderFixture.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "support/FileFailureCause.h"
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

class WorkRecoveryBase : public WorkFolderFixture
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

    // A new project `name` saved in the projects folder; its path.
    QString savedProject(const QString &name)
    {
        const QString path = useProjectFolders(false) + name + QStringLiteral(".PJW");
        newProject(name);
        chooseFile(path);
        action("AcSave")->trigger();
        flush();
        EXPECT_TRUE(QFileInfo::exists(path)) << presenter.texts.join(QLatin1Char('|')).toStdString();
        return path;
    }

    QByteArray workLadder() const
    {
        QFile f(work("LBF"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

class WorkRecovery : public WorkRecoveryBase, public ::testing::WithParamInterface<LeftWork>
{
};

TEST_P(WorkRecovery, TheQuestionNamesWhatTheWorkFolderHoldsAndYesRecoversIt)
{
    const LeftWork c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startWindow());
    const QString saved = savedProject(QStringLiteral("ANTIGO"));
    ASSERT_FALSE(HasFatalFailure());
    const QString projects = QFileInfo(saved).path() + QLatin1Char('/');
    if (c.newProject) {
        ASSERT_NO_FATAL_FAILURE(newProject(QStringLiteral("NOVO")));
    }
    flush();
    ASSERT_NO_FATAL_FAILURE(editWorkLadder());
    const QByteArray edited = workLadder();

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

// What makes a saved project unable to take its work back after a kill.
struct Refusal {
    const char *name;
    bool folderMoved;   // else one of its files cannot be replaced
    const char *named;  // the file the failure names
};

class RecoveryRefused : public WorkRecoveryBase, public ::testing::WithParamInterface<Refusal>
{
};

// A recovery the project cannot take names the file and the cause, changes nothing in the
// project and offers the work, kept, as a project not yet saved; the last project stays
// recorded.
TEST_P(RecoveryRefused, NamesTheFileAndTheCauseAndOffersTheWorkAsAnUnsavedProject)
{
    const Refusal c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startWindow());
    const QString saved = savedProject(QStringLiteral("BASE"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(editWorkLadder());
    const QByteArray edited = workLadder();

    const QString projects = QFileInfo(saved).path();
    QString folder = projects;
    if (c.folderMoved) {
        folder += QStringLiteral("-movido");
        ASSERT_TRUE(QDir().rename(projects, folder));
    } else {
        ASSERT_TRUE(QFile::setPermissions(projects + QStringLiteral("/BASE.LDF"), QFileDevice::ReadOwner | QFileDevice::ReadUser));
    }
    const QMap<QString, QByteArray> before = folderContent(folder);

    ASSERT_NO_FATAL_FAILURE(killAndStartAgain());
    ASSERT_TRUE(WaitFor([&] { return window->Program()->IsProjectOpen(); })) << presenter.texts.join(QLatin1Char('|')).toStdString();
    flush();
    const QString said = presenter.texts.join(QLatin1Char('|'));
    // A project that is gone is not asked about as if it were there.
    ASSERT_EQ(presenter.texts.size(), c.folderMoved ? 1 : 2) << said.toStdString();
    EXPECT_EQ(presenter.texts.first().contains(QStringLiteral("Deseja recuperar estes arquivos")), !c.folderMoved)
        << said.toStdString();
    const QString failure = presenter.texts.last();
    EXPECT_TRUE(failure.contains(QStringLiteral("não pôde recuperar os arquivos do projeto [BASE.PJW]"))) << said.toStdString();
    EXPECT_TRUE(failure.contains(QDir::toNativeSeparators(projects + QLatin1Char('/') + QLatin1String(c.named))))
        << said.toStdString();
    const QString cause = c.folderMoved ? FolderFailure(projects) : FileReplaceFailure(projects + QLatin1Char('/') + QLatin1String(c.named));
    EXPECT_TRUE(failure.contains(cause.mid(cause.lastIndexOf(QLatin1String(": ")) + 2))) << said.toStdString();

    // The work is open, not yet saved; the project is as it was.
    TAppProgram &p = *window->Program();
    EXPECT_TRUE(p.IsUnnamed());
    EXPECT_EQ(workLadder(), edited);
    EXPECT_TRUE(action("AcSave")->isEnabled());
    EXPECT_EQ(folderContent(folder), before);
    EXPECT_EQ(env->LastProject, saved);
    shot(window.get(), QStringLiteral("WorkRecovery_%1").arg(QLatin1String(c.name)));
}

INSTANTIATE_TEST_SUITE_P(Refused, RecoveryRefused,
                         ::testing::Values(Refusal{"AFileThatCannotBeReplaced", false, "BASE.LDF"},
                                           Refusal{"TheProjectFolderMoved", true, "BASE.PJW"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
