// A run that ends abnormally leaves its work files behind: the next start names whose
// they are (the saved project they came from, or a new project never saved) and, on
// Yes, recovers them there, never failing without saying why.

#include "korvel/app/tests/WorkFolderFixture.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "korvel/project/ProjectFileSet.h"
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

    // The program ends as a kill ends it: the work folder keeps what it held. The new
    // start is answered with `answers`, then as the presenter answers.
    void killAndStartAgain(std::deque<int> answers = {})
    {
        const QMap<QString, QByteArray> left = folderContent(window->Program()->GetWorkDir());
        window.reset();
        for (auto it = left.constBegin(); it != left.constEnd(); ++it) {
            QFile f(it.key());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(it.value()) == it.value().size());
        }
        forgetProcess();
        presenter.texts.clear();
        presenter.answers = std::move(answers);
        startWindow();
    }

    // The program's own end (the close, with what it records and removes), then a new
    // start.
    void endAndStartAgain(std::deque<int> answers = {})
    {
        window->close();
        ASSERT_TRUE(WaitFor([&] { return !window->isVisible(); }, 30000));
        forgetProcess();
        presenter.texts.clear();
        presenter.answers = std::move(answers);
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

class WorkStart : public WorkRecoveryBase
{
};

// The start's open of the last project that fails names the file and the cause, as the
// open command does.
TEST_F(WorkStart, AFailedOpenOfTheLastProjectNamesTheFileAndTheCause)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    const QString saved = savedProject(QStringLiteral("LIDO"));
    ASSERT_FALSE(HasFatalFailure());
    const QString ldf = QFileInfo(saved).path() + QStringLiteral("/LIDO.LDF");
    ASSERT_TRUE(QFile::setPermissions(ldf, QFileDevice::ReadOwner | QFileDevice::ReadUser));

    ASSERT_NO_FATAL_FAILURE(endAndStartAgain());
    ASSERT_TRUE(WaitFor([&] { return !presenter.texts.isEmpty(); }, 30000));
    flush();
    ASSERT_EQ(presenter.texts.size(), 1) << presenter.texts.join(QLatin1Char('|')).toStdString();
    const QString said = presenter.texts.first();
    EXPECT_TRUE(said.contains(QStringLiteral("Aplicação corrente não pode ser carregada"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QDir::toNativeSeparators(ldf))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Atributo 'Read Only'"))) << said.toStdString();
    EXPECT_FALSE(window->Program()->IsProjectOpen());
}

// The recorded last project the start could not open stays recorded through an end with
// nothing open: the next start, the file mended, opens it.
TEST_F(WorkStart, AFailedStartOpenKeepsTheLastProjectRecorded)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    const QString saved = savedProject(QStringLiteral("RETIDO"));
    ASSERT_FALSE(HasFatalFailure());
    const QString ldf = QFileInfo(saved).path() + QStringLiteral("/RETIDO.LDF");
    ASSERT_TRUE(QFile::setPermissions(ldf, QFileDevice::ReadOwner | QFileDevice::ReadUser));
    ASSERT_NO_FATAL_FAILURE(endAndStartAgain());
    ASSERT_TRUE(WaitFor([&] { return !presenter.texts.isEmpty(); }, 30000));
    flush();
    ASSERT_FALSE(window->Program()->IsProjectOpen());

    ASSERT_TRUE(QFile::setPermissions(ldf, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_NO_FATAL_FAILURE(endAndStartAgain());
    ASSERT_TRUE(WaitFor([&] { return window->Program()->IsProjectOpen(); }, 30000))
        << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(window->Program()->GetProjectFilePath(QStringLiteral("PJW")), saved);
}

// A run ended while the last project was being copied into the work folder (the start's
// refill after a recovery) leaves part of a set the project holds, with no record of its
// owner yet: nothing to recover, no question, and the project opens.
TEST_F(WorkStart, APartOfTheLastProjectInTheWorkFolderIsNotOffered)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    const QString saved = savedProject(QStringLiteral("CHEIO"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(endAndStartAgain());
    ASSERT_TRUE(WaitFor([&] { return window->Program()->IsProjectOpen(); }, 30000));
    const QString workDir = window->Program()->GetWorkDir();
    window.reset();
    // What the cut copy had put there: the descriptor and the program, nothing else.
    for (const QString &name : QDir(workDir).entryList(QDir::Files))
        ASSERT_TRUE(QFile::remove(workDir + name)) << name.toStdString();
    for (const char *ext : {"PJW", "MMI", "LBF"})
        ASSERT_TRUE(QFile::copy(QFileInfo(saved).path() + QStringLiteral("/CHEIO.") + QLatin1String(ext),
                                workDir + QStringLiteral("KORVEL_WP.") + QLatin1String(ext)));
    forgetProcess();
    presenter.texts.clear();
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_TRUE(WaitFor([&] { return window->Program()->IsProjectOpen(); }, 30000));
    flush();
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(window->Program()->GetProjectFilePath(QStringLiteral("PJW")), saved);
}

// A recovery cut by a kill once its set was recorded is done: the next start completes it
// and says so, asking nothing (a No could not undo it), and the project opens with the
// recovered work.
TEST_F(WorkStart, ARecoveryCutAfterItsSetWasRecordedIsCompletedAndSaid)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    const QString saved = savedProject(QStringLiteral("CORTE"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(editWorkLadder());
    const QByteArray edited = workLadder();
    const QString base = saved.left(saved.size() - 4);
    {
        // The recovery's set, stopped by the kill after two of its renames.
        ProjectFileSet set(base);
        for (const char *ext : {"PJW", "MMI", "LBF", "LDF", "ODF", "RFB"})
            ASSERT_TRUE(set.stage(work(ext), base + QLatin1Char('.') + QLatin1String(ext)));
        set.BeforeRename = [](int i) { return i < 2; };
        ASSERT_EQ(set.commit(), 2);
    }
    ASSERT_NO_FATAL_FAILURE(killAndStartAgain({MbAnswer::No}));
    ASSERT_TRUE(WaitFor([&] { return window->Program()->IsProjectOpen(); }, 30000));
    flush();
    const QString said = presenter.texts.join(QLatin1Char('|'));
    ASSERT_EQ(presenter.texts.size(), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("concluiu a gravação dos arquivos de trabalho no projeto [CORTE.PJW]")))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("Deseja"))) << said.toStdString();
    QFile f(base + QStringLiteral(".LBF"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), edited);
    EXPECT_EQ(workLadder(), edited);
}

// What makes a saved project unable to take its work back after a kill.
struct Refusal {
    const char *name;
    bool folderMoved;   // else one of its files cannot be replaced
    const char *named;  // the file the failure names
    int declined;       // how the offer to open the work as a new project is declined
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

// Not opened as a project, the work a failed recovery kept stays kept: the start opens
// nothing over it (the last project would refill or empty the work folder), the end keeps
// it, the next start offers it again, and a project opens over it only once the user,
// asked, gives it up.
TEST_P(RecoveryRefused, NotOpenedTheWorkStaysKeptUntilTheUserGivesItUp)
{
    const Refusal c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startWindow());
    const QString other = savedProject(QStringLiteral("OUTRO"));
    const QString saved = savedProject(QStringLiteral("BASE"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(editWorkLadder());
    const QString workDir = window->Program()->GetWorkDir();
    const QMap<QString, QByteArray> work = folderContent(workDir);

    const QString projects = QFileInfo(saved).path();
    QString folder = projects;
    if (c.folderMoved) {
        folder += QStringLiteral("-movido");
        ASSERT_TRUE(QDir().rename(projects, folder));
    } else {
        ASSERT_TRUE(QFile::setPermissions(projects + QStringLiteral("/BASE.LDF"), QFileDevice::ReadOwner | QFileDevice::ReadUser));
    }
    const QMap<QString, QByteArray> before = folderContent(folder);
    const QString movedOther = folder + QLatin1Char('/') + QFileInfo(other).fileName();

    // Yes to the recovery, where it is asked; the failure's offer declined (No or Esc).
    const std::deque<int> refused = c.folderMoved ? std::deque<int>{c.declined} : std::deque<int>{MbAnswer::Yes, c.declined};
    const auto expectKept = [&](const char *when) {
        SCOPED_TRACE(when);
        const QString said = presenter.texts.join(QLatin1Char('|'));
        EXPECT_TRUE(said.contains(QStringLiteral("não pôde recuperar os arquivos do projeto [BASE.PJW]"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("não pode ser carregada"))) << said.toStdString();
        EXPECT_FALSE(window->Program()->IsProjectOpen());
        EXPECT_TRUE(folderContent(workDir) == work) << folderContent(workDir).keys().join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(folderContent(folder) == before);
    };
    const int questions = c.folderMoved ? 1 : 2;

    ASSERT_NO_FATAL_FAILURE(killAndStartAgain(refused));
    ASSERT_TRUE(WaitFor([&] { return presenter.texts.size() >= questions && presenter.answers.empty(); }, 30000));
    flush();
    expectKept("after the start");
    EXPECT_EQ(env->LastProject, saved);
    shot(window.get(), QStringLiteral("WorkRecovery_%1_kept").arg(QLatin1String(c.name)));

    // Another project is not opened over the work unless the user gives it up.
    presenter.texts.clear();
    presenter.answers = {MbAnswer::No};
    EXPECT_EQ(window->OpenProjectFile(movedOther), 0);
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts.first().contains(QStringLiteral("[BASE.PJW]"))) << presenter.texts.first().toStdString();
    EXPECT_TRUE(presenter.texts.first().contains(QDir::toNativeSeparators(QDir::cleanPath(workDir))))
        << presenter.texts.first().toStdString();
    EXPECT_FALSE(window->Program()->IsProjectOpen());
    EXPECT_TRUE(folderContent(workDir) == work);

    // The end keeps it; the next start offers it again.
    ASSERT_NO_FATAL_FAILURE(endAndStartAgain(refused));
    ASSERT_TRUE(WaitFor([&] { return presenter.texts.size() >= questions && presenter.answers.empty(); }, 30000));
    flush();
    expectKept("after the next start");

    // Given up, it goes for the project opened.
    presenter.texts.clear();
    presenter.answers = {MbAnswer::Yes};
    EXPECT_EQ(window->OpenProjectFile(movedOther), 0);
    EXPECT_TRUE(window->Program()->IsProjectOpen());
    EXPECT_EQ(window->Program()->GetProjectFilePath(QStringLiteral("PJW")), movedOther);
    ASSERT_NO_FATAL_FAILURE(endAndStartAgain());
    ASSERT_TRUE(WaitFor([&] { return window->Program()->IsProjectOpen(); }, 30000));
    flush();
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(window->Program()->GetProjectFilePath(QStringLiteral("PJW")), movedOther);
}

INSTANTIATE_TEST_SUITE_P(Refused, RecoveryRefused,
                         ::testing::Values(Refusal{"AFileThatCannotBeReplaced", false, "BASE.LDF", MbAnswer::Cancel},
                                           Refusal{"TheProjectFolderMoved", true, "BASE.PJW", MbAnswer::No}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
