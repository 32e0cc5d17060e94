// The project's files are the user's: an exit that changed nothing leaves them with their
// bytes and dates, and a project that cannot be opened is said before the open one is
// given up, which stays as it was.

#include "korvel/app/tests/WindowTestSupport.h"
#include "korvel/app/tests/WorkFolderFixture.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/ProjectPreferences.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TPlcDb.h"
#include "platform/MessageEvent.h"
#include "tests/StartedProgram.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Dates `path` an hour back, so that any rewrite shows in its date.
bool ageFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite)
           && f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
}

class ProjectFilesKept : public WorkFolderFixture
{
protected:
    void SetUp() override { SetUpWorkFolderWindow(); }

    QString said() const { return presenter.texts.join(QLatin1Char('|')); }
    static QString sibling(const QString &path, const char *ext)
    {
        return path.left(path.size() - 3) + QLatin1String(ext);
    }
};

// Opened and left without a change, by the window's close and by SIGTERM to the installed
// program, the project's preferences keep their bytes and their date; a close says nothing.
TEST_F(ProjectFilesKept, AnExitThatChangedNothingLeavesThePreferencesFileAlone)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    const QString path = savedProject(QStringLiteral("QUIETO"));
    ASSERT_FALSE(HasFatalFailure());
    const QString pfc = sibling(path, "PFC");
    const QByteArray bytes = readAll(pfc);
    ASSERT_FALSE(bytes.isEmpty());

    // The window's own exit, the project opened anew.
    forgetProcess();
    ASSERT_NO_FATAL_FAILURE(startWindow());
    chooseFile(path);
    action("AcOpen")->trigger();
    ASSERT_TRUE(WaitFor([&] { return window->Program()->IsProjectOpen(); })) << said().toStdString();
    flush();
    ASSERT_TRUE(ageFile(pfc));
    const QDateTime dated = QFileInfo(pfc).lastModified();
    presenter.texts.clear();
    window.reset();
    EXPECT_EQ(QFileInfo(pfc).lastModified(), dated);
    EXPECT_EQ(readAll(pfc), bytes);
    EXPECT_TRUE(presenter.texts.isEmpty()) << said().toStdString();

    // The installed program ended by SIGTERM.
    QTemporaryDir run;
    ASSERT_TRUE(run.isValid());
    const QString data = run.filePath(QStringLiteral("data"));
    StartedProgram korvel;
    ASSERT_TRUE(startKorvel(korvel, run, data, {path}));
    const QString owner = data + QStringLiteral("/WorkFolder/KORVEL_WP.OWN");
    ASSERT_TRUE(WaitFor([&] { return readAll(owner).contains(path.toUtf8()); }, 60000))
        << korvel.errorOutput().toStdString();
    ASSERT_TRUE(ageFile(pfc));
    const QDateTime before = QFileInfo(pfc).lastModified();
    ASSERT_EQ(::kill(pid_t(korvel.pid()), SIGTERM), 0);
    ASSERT_TRUE(korvel.process().waitForFinished(60000)) << "a question or a window held the end";
    EXPECT_EQ(korvel.process().exitCode(), 0) << korvel.errorOutput().toStdString();
    EXPECT_EQ(QFileInfo(pfc).lastModified(), before);
    EXPECT_EQ(readAll(pfc), bytes);
}

// The ladder editor opened and closed with no key nor click: the place it gave itself
// (fitted to the screen, scrolled to the remembered cursor) is no change, and the exit
// leaves the preferences file with its bytes and date.
TEST_F(ProjectFilesKept, TheEditorsOwnPlaceIsNoChangeToSave)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    const QString path = useProjectFolders(false) + QStringLiteral("LUGAR.PJW");
    newProject(QStringLiteral("LUGAR"));
    window->Program()->Descriptor().ctrl.modelCode = env->PlcDb->Controllers().front().Code;
    // A cursor remembered below the first screenful, the top line at the start.
    ASSERT_NE(GetAppContext().Editor, nullptr);
    GetAppContext().Editor->TopLine = 0;
    GetAppContext().Editor->CursorLine = 180;
    chooseFile(path);
    action("AcSave")->trigger();
    flush();
    ASSERT_TRUE(QFileInfo::exists(path)) << said().toStdString();
    const QString pfc = sibling(path, "PFC");

    forgetProcess();
    ASSERT_NO_FATAL_FAILURE(startWindow());
    chooseFile(path);
    action("AcOpen")->trigger();
    ASSERT_TRUE(WaitFor([&] { return window->Program()->IsProjectOpen(); })) << said().toStdString();
    flush();
    ASSERT_EQ(GetAppContext().Editor->CursorLine, 180);
    const QByteArray bytes = readAll(pfc);
    ASSERT_FALSE(bytes.isEmpty());
    ASSERT_TRUE(ageFile(pfc));
    const QDateTime dated = QFileInfo(pfc).lastModified();

    action("AcLadder")->trigger();
    auto *editor = qobject_cast<QWidget *>(GetAppContext().LadderEditorWindow);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    flush();
    editor->close();
    ASSERT_TRUE(WaitFor([] { return GetAppContext().LadderEditorWindow == nullptr; }, 30000));
    flush();
    presenter.texts.clear();
    window.reset();
    EXPECT_EQ(QFileInfo(pfc).lastModified(), dated);
    EXPECT_EQ(readAll(pfc), bytes);
    EXPECT_TRUE(presenter.texts.isEmpty()) << said().toStdString();
}

// A conversion written over the open project while it has unsaved changes: the question
// says that saving them there would replace the conversion, and Yes saves them elsewhere;
// the conversion is opened as the converter wrote it.
TEST_F(ProjectFilesKept, AConversionOverTheOpenProjectIsOpenedAsWritten)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    const QString path = savedProject(QStringLiteral("CONVERTE"));
    ASSERT_FALSE(HasFatalFailure());
    const QString lbf = sibling(path, "LBF");
    QStringList started;
    window->Hooks().StartProgram = [&](const QString &program, const QStringList &args) {
        started = QStringList{program} + args;
        return true;
    };
    // An unsaved change of the open project.
    platform::sendMessage(window.get(), 51262, TAppProgram::PartMmi, 0);
    ASSERT_TRUE(action("AcSave")->isEnabled());

    // Ctrl+O of an old project starts the converter.
    const QString pjt = QFileInfo(path).path() + QStringLiteral("/VELHO.PJT");
    ASSERT_TRUE(QFile(pjt).open(QIODevice::WriteOnly));
    chooseFile(pjt);
    action("AcOpen")->trigger();
    flush();
    ASSERT_FALSE(started.isEmpty());
    // The converter writes its project over the open one and answers with its path.
    {
        TBaseLadderProg prog;
        ASSERT_EQ(prog.LoadFromFile(lbf), 0);
        prog.CellAt(0, 0)->word[0] = 2;
        ASSERT_EQ(prog.Save(lbf), 0);
    }
    const QByteArray converted = readAll(lbf);
    presenter.texts.clear();
    const QString elsewhere = QFileInfo(path).path() + QStringLiteral("/ANTES.PJW");
    chooseFile(elsewhere);
    platform::sendMessage(window.get(), 51326, 0, 0, path.toUtf8());
    flush();
    ASSERT_FALSE(presenter.texts.isEmpty());
    EXPECT_TRUE(presenter.texts.first().contains(QStringLiteral("substituiria a conversão"))) << said().toStdString();
    EXPECT_EQ(readAll(lbf), converted);
    EXPECT_TRUE(QFileInfo::exists(elsewhere)) << said().toStdString();
    EXPECT_EQ(window->Program()->GetProjectFilePath(QStringLiteral("PJW")), path);
    EXPECT_EQ(readAll(work("LBF")), converted);
}

// Ctrl+O on a project that cannot be opened (its descriptor a loop of links, its program
// missing): the message names the file and why, no question comes, and the open project
// stays open with its change.
TEST_F(ProjectFilesKept, AProjectThatCannotBeOpenedLeavesTheOpenOneAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    const QString other = savedProject(QStringLiteral("OUTRO"));
    ASSERT_FALSE(HasFatalFailure());
    const QString path = savedProject(QStringLiteral("ABERTO"));
    ASSERT_FALSE(HasFatalFailure());

    // A change not saved: the ladder program of the open project.
    const QString workLbf = window->Program()->GetWorkFilePath(QStringLiteral("LBF"));
    {
        TBaseLadderProg prog;
        ASSERT_EQ(prog.LoadFromFile(workLbf), 0);
        prog.CellAt(0, 0)->word[0] = 2;
        ASSERT_EQ(prog.Save(workLbf), 0);
    }
    platform::postMessage(window.get(), TAppProgram::MsgProjectParts, TAppProgram::PartLbf);
    flush();
    ASSERT_TRUE(action("AcSave")->isEnabled());
    const QByteArray changed = readAll(workLbf);

    const QString loop = QFileInfo(other).path() + QStringLiteral("/LACO.PJW");
    ASSERT_TRUE(QFile::link(loop, loop));
    ASSERT_TRUE(QFile::remove(sibling(other, "LBF")));
    const struct {
        const char *name;
        QString chosen;
        QString file;
        QString cause;
    } cases[] = {
        {"a loop of links", loop, loop, QStringLiteral("laço de atalhos")},
        {"its program missing", other, sibling(other, "LBF"), QStringLiteral("o arquivo não existe")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        presenter.texts.clear();
        chooseFile(c.chosen);
        action("AcOpen")->trigger();
        flush();
        ASSERT_EQ(presenter.texts.size(), 1) << said().toStdString();
        const QString text = presenter.texts.first();
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(c.file))) << text.toStdString();
        EXPECT_TRUE(text.contains(c.cause)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Salva"))) << text.toStdString();

        EXPECT_TRUE(window->Program()->IsProjectOpen());
        EXPECT_EQ(window->Program()->GetProjectFilePath(QStringLiteral("PJW")), path);
        EXPECT_TRUE(action("AcSave")->isEnabled());
        EXPECT_EQ(readAll(workLbf), changed);
    }
    shot(window.get(), QStringLiteral("project_not_opened_keeps_the_open_one"));
}

} // namespace
