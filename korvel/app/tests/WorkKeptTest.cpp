// The work folder holds the last work should the program end otherwise than by its own
// close: a rung typed in the ladder editor, and a comment while it is being typed, reach
// it within seconds (and an abandon still takes them back, leaving the project as the
// editor found it), and a SIGTERM ends Korvel as a close does, asking nothing, with the
// work set written and kept for the next start to offer back.

#include "korvel/app/tests/WindowTestSupport.h"
#include "korvel/app/tests/WorkFolderFixture.h"
#include "korvel/app/ui/ProgramStart.h"
#include "korvel/app/ui/TFmKorvelMainParts.h"
#include "comm/TCodeGeneration.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/ui/TFmEditor.h"
#include "korvel/ladder/ui/TLadderEditBox.h"
#include "korvel/ladder/ui/TLadderEditor.h"
#include "korvel/ladder/ui/TViewerScrollBar.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/project/AppConfigStruct.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TPlcDb.h"
#include "korvel/project/WorkKeeper.h"
#include "platform/FilePaths.h"
#include "platform/MessageEvent.h"
#include "platform/TerminationSignals.h"
#include "support/FileFailureCause.h"
#include "support/TFileMannager.h"
#include "tests/FolderContent.h"
#include "tests/FullDisk.h"
#include "tests/StartedProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QLabel>

#include <cerrno>
#include <csignal>

#include <unistd.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether the ladder file at `path` holds an element in its first cell.
bool firstCellUsed(const QString &path)
{
    TBaseLadderProg prog;
    if (prog.LoadFromFile(path) != 0)
        return false;
    const LadderCell *cell = prog.CellAt(0, 0);
    return cell && cell->word[0] != 0;
}

// Whether the process `pid` has come up and waits for its user (a question up, nothing
// else to do): its controller line's worker thread runs, and its main thread is blocked in
// the event loop's poll, as the system reports them.
bool waitsForItsUser(qint64 pid)
{
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    bool lineWorker = false;
    for (const QString &task : QDir(proc + QStringLiteral("task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        lineWorker = lineWorker || readAll(proc + QStringLiteral("task/") + task + QStringLiteral("/comm")).trimmed() == "QThread";
    const QByteArray call = readAll(proc + QStringLiteral("syscall")).split(' ').value(0).trimmed();
#if defined(__x86_64__)
    const bool polling = call == "7" || call == "271";
#elif defined(__aarch64__)
    const bool polling = call == "73";
#else
    const bool polling = !call.isEmpty() && call != "running";
#endif
    return lineWorker && polling;
}

class WorkKept : public WorkFolderFixture
{
protected:
    void SetUp() override { SetUpWorkFolderWindow(); }

    // A run of the installed program in folders of its own.
    struct Run {
        QTemporaryDir dir;
        QString data = dir.filePath(QStringLiteral("data"));
        QString workFolder = data + QStringLiteral("/WorkFolder/");
        StartedProgram korvel;
    };
    // Starts the installed program on the saved project `path` and waits until it holds the
    // project as its own (the work set names it) and waits for its user.
    static bool startedOnProject(Run &r, const QString &path)
    {
        if (!r.dir.isValid() || !startKorvel(r.korvel, r.dir, r.data, {path}))
            return false;
        const QString owner = r.workFolder + QStringLiteral("KORVEL_WP.OWN");
        int idle = 0;
        return WaitFor([&] {
            return readAll(owner).contains(path.toUtf8()) && (idle = waitsForItsUser(r.korvel.pid()) ? idle + 1 : 0) >= 100;
        }, 60000);
    }
    // This test's window started again on the data folder `data` a killed run left, once
    // it has its project open.
    void restartedOn(const QString &data)
    {
        platform::FilePaths::setDataRootOverride(data);
        forgetProcess();
        presenter.texts.clear();
        ASSERT_NO_FATAL_FAILURE(startWindow());
        ASSERT_TRUE(WaitFor([&] { return window->Program()->IsProjectOpen(); })) << presenter.texts.join(QLatin1Char('|')).toStdString();
        flush();
    }


    // The ladder editor open, its cursor on the first cell.
    TFmEditor *openEditor()
    {
        action("AcLadder")->trigger();
        auto *editor = qobject_cast<TFmEditor *>(GetAppContext().LadderEditorWindow);
        if (!editor || !QTest::qWaitForWindowExposed(editor))
            return nullptr;
        editor->activateWindow();
        editor->Editor()->FocusGrid();
        editor->Editor()->SelectCell(0, 0);
        return editor;
    }
    void key(TFmEditor *editor, Qt::Key k)
    {
        QWidget *focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : editor->Editor()->ScrollBar(), k);
    }

    // The ladder editor open, a contact typed into the first cell as a user types it.
    TFmEditor *typeRung()
    {
        TFmEditor *editor = openEditor();
        return editor && typeContact(editor, 0) ? editor : nullptr;
    }

    // A contact typed into the cell of the first line and column `column`; false when the
    // editor did not take it.
    bool typeContact(TFmEditor *editor, int column)
    {
        editor->Editor()->FocusGrid();
        editor->Editor()->SelectCell(0, column);
        key(editor, Qt::Key_A);
        if (!WaitFor([&] { return bool(editor->Editor()->EditBox()->IsEditing()); }, 30000))
            return false;
        QTest::keyClicks(editor->Editor()->EditBox(), QStringLiteral("1"));
        QTest::keyClick(editor->Editor()->EditBox(), Qt::Key_Return);
        if (!WaitFor([&] { return !editor->Editor()->IsEditing(); }, 30000))
            return false;
        flush();
        return true;
    }


};

TEST_F(WorkKept, ARungTypedInTheEditorReachesTheWorkFolderWithinSecondsAndAnAbandonTakesItBack)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_NO_FATAL_FAILURE(savedProject(QStringLiteral("GUARDA")));
    const QByteArray before = readAll(work("LBF"));
    ASSERT_FALSE(before.isEmpty());

    TFmEditor *editor = typeRung();
    ASSERT_NE(editor, nullptr) << presenter.texts.join(QLatin1Char('|')).toStdString();
    // Kept with the editor still open and the change still the editor's.
    EXPECT_TRUE(WaitFor([&] { return firstCellUsed(work("LBF")); }, 30000));
    EXPECT_TRUE(GetMainWindowState().UnflushedMask & TFmEditor::LadderBits);
    EXPECT_TRUE(editor->isVisible());

    // Abandoned, the work program is the one the editor was given.
    editor->RunCommand(219);
    ASSERT_TRUE(WaitFor([] { return GetAppContext().LadderEditorWindow == nullptr; }, 30000));
    EXPECT_EQ(readAll(work("LBF")), before);
}

// The comment is in the work folder while the cursor is still in it: F5 and the text
// typed, nothing else.
TEST_F(WorkKept, ACommentBeingTypedReachesTheWorkFolderWithinSeconds)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_NO_FATAL_FAILURE(savedProject(QStringLiteral("NOTA")));
    TFmEditor *editor = openEditor();
    ASSERT_NE(editor, nullptr);
    key(editor, Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return editor->Editor()->IsDocumentationActive(); }, 30000));
    const QString text = QStringLiteral("PARTIDA DO MOTOR PRINCIPAL");
    QTest::keyClicks(QApplication::focusWidget(), text);

    EXPECT_TRUE(WaitFor([&] { return readAll(work("LDF")).contains(text.toLatin1()); }, 30000))
        << readAll(work("LDF")).toStdString();
    EXPECT_TRUE(editor->Editor()->IsDocumentationActive());
    shot(editor, QStringLiteral("work_kept_comment_being_typed"));
}

// Abandoned after its work was kept, the editor leaves the project as it found it: the
// work program with its bytes and date (the compiled code's check compares the dates),
// nothing to save, and a close that asks nothing.
TEST_F(WorkKept, AnAbandonLeavesTheProjectUnmodifiedAsTheEditorFoundIt)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    const QString path = savedProject(QStringLiteral("VOLTA"));
    ASSERT_FALSE(HasFatalFailure());
    const QByteArray project = readAll(path);
    const QDateTime dated = QFileInfo(work("LBF")).lastModified();
    ASSERT_FALSE(action("AcSave")->isEnabled());

    TFmEditor *editor = typeRung();
    ASSERT_NE(editor, nullptr) << presenter.texts.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(WaitFor([&] { return firstCellUsed(work("LBF")); }, 30000));
    EXPECT_TRUE(action("AcSave")->isEnabled());
    presenter.texts.clear();
    editor->RunCommand(219);
    ASSERT_TRUE(WaitFor([] { return GetAppContext().LadderEditorWindow == nullptr; }, 30000));
    flush();

    EXPECT_FALSE(firstCellUsed(work("LBF")));
    EXPECT_EQ(QFileInfo(work("LBF")).lastModified(), dated);
    EXPECT_FALSE(action("AcSave")->isEnabled());
    EXPECT_EQ(GetMainWindowState().UnflushedMask, 0u);
    EXPECT_EQ(GetMainWindowState().UnsavedMask, 0u);
    shot(window.get(), QStringLiteral("work_kept_after_abandon"));
    ASSERT_EQ(presenter.texts.size(), 1); // the abandon's own question
    action("AcClose")->trigger();
    flush();
    EXPECT_FALSE(window->Program()->IsProjectOpen());
    EXPECT_EQ(presenter.texts.size(), 1) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(readAll(path), project);
}

TEST_F(WorkKept, ASigtermEndsKorvelAsACloseAsksNothingAndLeavesTheTypedRungForRecovery)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    const QString path = savedProject(QStringLiteral("SINAL"));
    ASSERT_FALSE(HasFatalFailure());
    const QString lbf = QString(path).replace(QStringLiteral(".PJW"), QStringLiteral(".LBF"));
    ASSERT_FALSE(firstCellUsed(lbf));
    ASSERT_NE(typeRung(), nullptr) << presenter.texts.join(QLatin1Char('|')).toStdString();
    const QString workLbf = work("LBF");
    presenter.texts.clear();

    // The program's own handling of the signal, and the signal itself.
    const auto ending = ProgramStart::EndOnTerminationSignals(*window);
    ASSERT_TRUE(ending->isActive());
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    ASSERT_TRUE(WaitFor([&] { return !window->isVisible(); }, 30000));
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
    window.reset();

    // The work set stays with the rung; the project is as last saved.
    EXPECT_TRUE(firstCellUsed(workLbf));
    EXPECT_FALSE(firstCellUsed(lbf));

    // The next start offers it back; Yes puts the rung into the project.
    forgetProcess();
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_TRUE(WaitFor([&] { return window->Program()->IsProjectOpen(); })) << presenter.texts.join(QLatin1Char('|')).toStdString();
    flush();
    ASSERT_FALSE(presenter.texts.isEmpty());
    EXPECT_TRUE(presenter.texts.first().contains(QStringLiteral("SINAL.PJW"))) << presenter.texts.first().toStdString();
    EXPECT_TRUE(firstCellUsed(lbf));
}

// The installed program itself, on a project and nothing changed: SIGTERM ends it as a
// close does (it exits normally and its work folder is emptied), asking nothing.
TEST_F(WorkKept, TheProgramEndsOnSigtermAsOnAClose)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    const QString path = savedProject(QStringLiteral("FIM"));
    ASSERT_FALSE(HasFatalFailure());
    window.reset();

    QTemporaryDir run;
    ASSERT_TRUE(run.isValid());
    const QString data = run.filePath(QStringLiteral("data"));
    StartedProgram korvel;
    ASSERT_TRUE(startKorvel(korvel, run, data, {path}));
    // The project is open once its work set names it.
    const QString owner = data + QStringLiteral("/WorkFolder/KORVEL_WP.OWN");
    ASSERT_TRUE(WaitFor([&] { return readAll(owner).contains(path.toUtf8()); }, 60000)) << korvel.errorOutput().toStdString();

    ASSERT_EQ(::kill(pid_t(korvel.pid()), SIGTERM), 0);
    ASSERT_TRUE(korvel.process().waitForFinished(60000)) << "a question or a window held the end";
    EXPECT_EQ(korvel.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(korvel.process().exitCode(), 0);
    const QStringList left = QDir(data + QStringLiteral("/WorkFolder")).entryList({QStringLiteral("KORVEL_WP.*")}, QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}

// Work that cannot reach the work folder is said once in the editor, naming the file and
// the cause, as a failed save is; the user types on.
TEST_F(WorkKept, WorkThatCannotBeKeptIsSaidOnceInTheEditor)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_NO_FATAL_FAILURE(savedProject(QStringLiteral("PRESO")));
    // The work program may no longer be replaced.
    const QString workLbf = work("LBF");
    ASSERT_TRUE(QFile::setPermissions(workLbf, QFileDevice::ReadOwner | QFileDevice::ReadUser));
    presenter.texts.clear();

    TFmEditor *editor = typeRung();
    ASSERT_NE(editor, nullptr) << presenter.texts.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(WaitFor([&] { return !presenter.texts.isEmpty(); }, 30000));
    const QString said = presenter.texts.join(QLatin1Char('|'));
    EXPECT_TRUE(said.contains(QStringLiteral("não estão sendo guardadas na pasta de trabalho"))) << said.toStdString();
    EXPECT_TRUE(said.contains(FileReplaceFailure(workLbf))) << said.toStdString();

    // The next change is not kept either, and nothing more is said.
    WorkKeeper *keeper = GetAppContext().Keeper;
    ASSERT_NE(keeper, nullptr);
    ASSERT_TRUE(typeContact(editor, 1));
    ASSERT_TRUE(WaitFor([&] { return keeper->Pending(); }, 30000));
    ASSERT_TRUE(WaitFor([&] { return !keeper->Pending(); }, 30000));
    flush();
    EXPECT_EQ(presenter.texts.size(), 1) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(firstCellUsed(workLbf));
    QFile::setPermissions(workLbf, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Work that cannot be kept while a cell is being typed: the box waits until the cell is
// done (no key meant for the operand reaches it), the editor's standing line says it
// meanwhile and for as long as the keeps fail, and goes once a keep succeeds again.
TEST_F(WorkKept, WorkNotKeptWaitsForAPauseInTheTypingAndStandsInTheEditor)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_NO_FATAL_FAILURE(savedProject(QStringLiteral("PAUSA")));
    const QString workLbf = work("LBF");
    ASSERT_TRUE(QFile::setPermissions(workLbf, QFileDevice::ReadOwner | QFileDevice::ReadUser));
    presenter.texts.clear();
    WorkKeeper *keeper = GetAppContext().Keeper;
    ASSERT_NE(keeper, nullptr);

    TFmEditor *editor = typeRung();
    ASSERT_NE(editor, nullptr) << presenter.texts.join(QLatin1Char('|')).toStdString();
    // The next contact's operand open while the keep fails.
    editor->Editor()->SelectCell(0, 1);
    key(editor, Qt::Key_A);
    ASSERT_TRUE(WaitFor([&] { return bool(editor->Editor()->EditBox()->IsEditing()); }, 30000));
    keeper->Changed();
    ASSERT_TRUE(WaitFor([&] { return !keeper->Pending() && editor->WorkNotKeptLine()->isVisible(); }, 30000));
    flush();
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(editor->WorkNotKeptLine()->text().contains(FileReplaceFailure(workLbf)))
        << editor->WorkNotKeptLine()->text().toStdString();

    // The operand goes to the cell; the box comes once the typing pauses.
    QTest::keyClicks(editor->Editor()->EditBox(), QStringLiteral("2"));
    QTest::keyClick(editor->Editor()->EditBox(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !editor->Editor()->IsEditing(); }, 30000));
    ASSERT_TRUE(WaitFor([&] { return !presenter.texts.isEmpty(); }, 30000));
    EXPECT_EQ(presenter.texts.size(), 1) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(presenter.texts.first().contains(FileReplaceFailure(workLbf))) << presenter.texts.first().toStdString();
    const LadderCell *typed = editor->Program()->CellAt(0, 1);
    ASSERT_NE(typed, nullptr);
    EXPECT_NE(typed->word[0], 0);
    EXPECT_TRUE(editor->WorkNotKeptLine()->isVisible());
    shot(editor, QStringLiteral("work_not_kept_standing_line"));

    // Kept again: the line goes.
    ASSERT_TRUE(QFile::setPermissions(workLbf, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_TRUE(typeContact(editor, 2));
    ASSERT_TRUE(WaitFor([&] { return firstCellUsed(workLbf) && !editor->WorkNotKeptLine()->isVisible(); }, 30000));
}

// Work that could not be kept, then a signal: the next start's offer of the work set says
// that it lacks the editor's last changes, naming why.
TEST_F(WorkKept, AnOfferOfASetThatLacksTheEditorsChangesSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_NO_FATAL_FAILURE(savedProject(QStringLiteral("FALTA")));
    const QString workLbf = work("LBF");
    ASSERT_TRUE(QFile::setPermissions(workLbf, QFileDevice::ReadOwner | QFileDevice::ReadUser));
    TFmEditor *editor = typeRung();
    ASSERT_NE(editor, nullptr) << presenter.texts.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(WaitFor([&] { return editor->WorkNotKeptLine()->isVisible(); }, 30000));
    const QString cause = FileReplaceFailure(workLbf);
    ASSERT_FALSE(cause.isEmpty());
    // A change the work set does hold: the project's version.
    window->Program()->Descriptor().version += 1;
    platform::sendMessage(window.get(), 51262, TAppProgram::PartPjw, 0);

    const auto ending = ProgramStart::EndOnTerminationSignals(*window);
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    ASSERT_TRUE(WaitFor([&] { return !window->isVisible(); }, 30000));
    window.reset();
    ASSERT_TRUE(QFile::setPermissions(workLbf, QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    forgetProcess();
    presenter.texts.clear();
    presenter.answers = {MbAnswer::No};
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_TRUE(WaitFor([&] { return !presenter.texts.isEmpty(); }, 30000));
    const QString asked = presenter.texts.first();
    EXPECT_TRUE(asked.contains(QStringLiteral("FALTA.PJW"))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("não têm as últimas alterações do editor ladder"))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(cause)) << asked.toStdString();
}

// A compile whose load a kill cut (the code file written, the project's last load still
// the earlier one), then Yes at the next start: the project pane gives the code file the
// project now holds, compiled later than the project's last load.
TEST_F(WorkKept, ARecoveredProjectShowsTheCompileOfTheCodeItHolds)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    const QString path = savedProject(QStringLiteral("COMPILA"));
    ASSERT_FALSE(HasFatalFailure());
    const double lastLoad = window->Program()->Descriptor().lastLoad;
    window.reset();

    Run r;
    ASSERT_TRUE(startedOnProject(r, path)) << r.korvel.errorOutput().toStdString();
    // What the compile wrote before the load began: the code file with its compile time
    // and the snapshot of the ladder it was compiled from.
    const double compiled = AppConfigStruct::now();
    ASSERT_GT(compiled, lastLoad);
    {
        CodeFileHeader header;
        header.format = CodeFileHeader::CurrentFormat;
        header.created = compiled;
        ASSERT_EQ(TCodeGeneration().WriteCodeFile(r.workFolder + QStringLiteral("KORVEL_WP.BLC"), header,
                                                  QByteArray(16, '\x76')), 0);
        ASSERT_TRUE(QFile::copy(r.workFolder + QStringLiteral("KORVEL_WP.LBF"), r.workFolder + QStringLiteral("KORVEL_WP.LBG")));
    }
    r.korvel.kill();

    ASSERT_NO_FATAL_FAILURE(restartedOn(r.data));
    ASSERT_FALSE(presenter.texts.isEmpty());
    ASSERT_TRUE(presenter.texts.first().contains(QStringLiteral("[COMPILA.PJW]"))) << presenter.texts.first().toStdString();
    ASSERT_TRUE(QFileInfo::exists(QString(path).replace(QStringLiteral(".PJW"), QStringLiteral(".BLC"))));
    const QTableWidgetItem *row = window->SgPjt->item(9, 1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text().toStdString(), KorvelMainWindow::dateTimeText(compiled).toStdString());
}

// The work descriptor says of the code what the run knows once a change has set the
// code-current flag: a compile makes the code current there, a change of the descriptor
// leaves it behind.
TEST_F(WorkKept, TheWorkDescriptorHoldsTheCodeMarkAsTheRunLastKnewIt)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_NO_FATAL_FAILURE(savedProject(QStringLiteral("MARCA")));
    const auto storedMark = [this] {
        TFileMannager file;
        int version = 0;
        AppConfigStruct record;
        if (DescriptorFile::Open(file, work("PJW"), version) != 0 || DescriptorFile::ReadBody(file, record) != 0)
            return -1;
        return int(record.codeCurrent);
    };
    for (const bool compile : {true, false, true}) {
        SCOPED_TRACE(compile);
        platform::sendMessage(window.get(), 51262, compile ? TAppProgram::PartBlc : TAppProgram::PartPjw, 0);
        flush();
        ASSERT_EQ(IsCodeCurrent(), compile);
        EXPECT_EQ(storedMark(), compile ? 1 : 0);
    }
}

// A change of the project's descriptor that cannot reach the work folder (the equipment
// set up, the project's setup) is said once, naming the file and the cause, and again
// only after the keeps worked once more.
TEST_F(WorkKept, ADescriptorThatCannotBeKeptIsSaidOnce)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_NO_FATAL_FAILURE(savedProject(QStringLiteral("DESCR")));
    const QString workPjw = work("PJW");
    const auto change = [this] {
        platform::sendMessage(window.get(), 51262, TAppProgram::PartPjw, 0);
        flush();
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        presenter.texts.clear();
        ASSERT_TRUE(QFile::setPermissions(workPjw, QFileDevice::ReadOwner | QFileDevice::ReadUser));
        change();
        ASSERT_TRUE(WaitFor([&] { return !presenter.texts.isEmpty(); }, 30000));
        change();
        flush();
        ASSERT_EQ(presenter.texts.size(), 1) << presenter.texts.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(presenter.texts.first().contains(QStringLiteral("não estão sendo guardadas na pasta de trabalho")))
            << presenter.texts.first().toStdString();
        EXPECT_TRUE(presenter.texts.first().contains(FileReplaceFailure(workPjw))) << presenter.texts.first().toStdString();
        // Kept again: nothing said, and a later failure is said anew.
        ASSERT_TRUE(QFile::setPermissions(workPjw, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        change();
        flush();
        EXPECT_EQ(presenter.texts.size(), 1);
    }
}

// A descriptor change the work folder refused reaches it once the folder takes files
// again, with no further change of the descriptor: with the next keep of the work files,
// or at the next pause when nothing else is kept; a kill then loses nothing.
TEST_F(WorkKept, ADescriptorNotKeptIsWrittenOnceTheWorkFolderTakesFilesAgain)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_NO_FATAL_FAILURE(savedProject(QStringLiteral("ADIADO")));
    const QString workPjw = work("PJW");
    const auto storedVersion = [&workPjw] {
        TFileMannager file;
        int version = 0;
        AppConfigStruct record;
        if (DescriptorFile::Open(file, workPjw, version) != 0 || DescriptorFile::ReadBody(file, record) != 0)
            return -1;
        return int(record.version);
    };
    WorkKeeper *keeper = GetAppContext().Keeper;
    ASSERT_NE(keeper, nullptr);
    for (const bool withAKeep : {true, false}) {
        SCOPED_TRACE(withAKeep);
        presenter.texts.clear();
        ASSERT_TRUE(QFile::setPermissions(workPjw, QFileDevice::ReadOwner | QFileDevice::ReadUser));
        const int changed = ++window->Program()->Descriptor().version;
        platform::sendMessage(window.get(), 51262, TAppProgram::PartPjw, 0);
        ASSERT_TRUE(WaitFor([&] { return !presenter.texts.isEmpty(); }, 30000));
        ASSERT_NE(storedVersion(), changed);

        ASSERT_TRUE(QFile::setPermissions(workPjw, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        if (withAKeep) {
            keeper->Changed();
            ASSERT_TRUE(WaitFor([&] { return !keeper->Pending(); }, 30000));
            EXPECT_EQ(storedVersion(), changed);
        } else {
            EXPECT_TRUE(WaitFor([&] { return storedVersion() == changed; }, 30000)) << storedVersion();
        }
        EXPECT_EQ(presenter.texts.size(), 1) << presenter.texts.join(QLatin1Char('|')).toStdString();
    }
}

// A kill after the editor's keep failed: the work set holds the project as saved, so the
// next start has nothing to offer back, and says that the editor's last changes are
// lost, with the cause the run met.
TEST_F(WorkKept, AKillAfterAFailedKeepIsSaidAtTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    const QString path = savedProject(QStringLiteral("PERDA"));
    ASSERT_FALSE(HasFatalFailure());
    window.reset();

    Run r;
    ASSERT_TRUE(startedOnProject(r, path)) << r.korvel.errorOutput().toStdString();
    // What a keep that failed leaves: the work program as it was, and the cause noted.
    const QString cause = QDir::toNativeSeparators(r.workFolder + QStringLiteral("KORVEL_WP.LBF"))
                          + QStringLiteral(": o arquivo está protegido contra alterações");
    {
        QFile note(r.workFolder + QStringLiteral("KORVEL_WP.NKP"));
        ASSERT_TRUE(note.open(QIODevice::WriteOnly) && note.write(cause.toUtf8()) > 0);
    }
    r.korvel.kill();

    ASSERT_NO_FATAL_FAILURE(restartedOn(r.data));
    ASSERT_EQ(presenter.texts.size(), 1) << presenter.texts.join(QLatin1Char('|')).toStdString();
    const QString said = presenter.texts.first();
    EXPECT_TRUE(said.contains(QStringLiteral("[PERDA.PJW]"))) << said.toStdString();
    EXPECT_TRUE(said.contains(cause)) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("foram perdidas"))) << said.toStdString();
}

// Work that cannot be kept on a full disk names the full disk and the work folder.
TEST_F(WorkKept, WorkNotKeptOnAFullDiskNamesTheDiskAndTheFolder)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_NO_FATAL_FAILURE(savedProject(QStringLiteral("CHEIO")));
    presenter.texts.clear();
    TFmEditor *editor = openEditor();
    ASSERT_NE(editor, nullptr);
    WorkKeeper *keeper = GetAppContext().Keeper;
    ASSERT_NE(keeper, nullptr);
    {
        FullDiskGuard full;
        ASSERT_TRUE(full.active());
        ASSERT_TRUE(typeContact(editor, 0));
        ASSERT_TRUE(WaitFor([&] { return !keeper->Pending() && editor->WorkNotKeptLine()->isVisible(); }, 30000));
    }
    ASSERT_TRUE(WaitFor([&] { return !presenter.texts.isEmpty(); }, 30000));
    const QString said = presenter.texts.join(QLatin1Char('|'));
    const QString folder = QDir::toNativeSeparators(QDir::cleanPath(window->Program()->GetWorkDir()));
    EXPECT_TRUE(said.contains(folder + QStringLiteral(": ") + FileFailureCause(ENOSPC))) << said.toStdString();
}

// A keep cut short by a kill leaves its save temporary in the work folder: the next start
// removes what has exactly that shape there, and nothing else.
TEST_F(WorkKept, TheStartClearsWhatACutKeepLeftInTheWorkFolder)
{
    const QString folder = TGlobEnv::DataFolder() + QStringLiteral("WorkFolder/");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QStringList left{QStringLiteral("KORVEL_WP.LBF.KVSAVE-a1B2c3"), QStringLiteral("KORVEL_WP.OWN.KVSAVE-Zz09yY")};
    const QStringList kept{QStringLiteral("KORVEL_WP.LBF.KVSAVE-a1B2"), QStringLiteral("KORVEL_WP.LBF.copia"),
                           QStringLiteral("OUTRO.LBF.KVSAVE-a1B2c3")};
    for (const QString &name : left + kept) {
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("meio") == 4);
    }
    ASSERT_NO_FATAL_FAILURE(startWindow());
    for (const QString &name : left)
        EXPECT_FALSE(QFileInfo::exists(folder + name)) << name.toStdString();
    for (const QString &name : kept)
        EXPECT_TRUE(QFileInfo::exists(folder + name)) << name.toStdString();
}

// A signal while the start's question about the work set is up (a logout meeting a
// Korvel nobody answers) is no answer: the installed program ends, the work set and the
// project stay as they were, and the next start asks again.
TEST_F(WorkKept, ASignalWhileTheRecoveryQuestionIsUpIsNoAnswer)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    const QString path = savedProject(QStringLiteral("PERGUNTA"));
    ASSERT_FALSE(HasFatalFailure());
    const QString lbf = QString(path).replace(QStringLiteral(".PJW"), QStringLiteral(".LBF"));
    window.reset();

    Run r;
    // The project open and recorded as the last one: the program is done with its start.
    ASSERT_TRUE(startedOnProject(r, path)) << r.korvel.errorOutput().toStdString();
    // A rung the editor kept, then a kill: the work set holds work the project lacks.
    {
        TBaseLadderProg prog;
        ASSERT_EQ(prog.LoadFromFile(r.workFolder + QStringLiteral("KORVEL_WP.LBF")), 0);
        prog.CellAt(0, 0)->word[0] = 2;
        ASSERT_EQ(prog.Save(r.workFolder + QStringLiteral("KORVEL_WP.LBF")), 0);
    }
    r.korvel.kill();
    const QMap<QString, QByteArray> work = folderContent(r.workFolder);
    const QMap<QString, QByteArray> project = folderContent(QFileInfo(path).path());

    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        ASSERT_TRUE(startKorvel(r.korvel, r.dir, r.data, {}));
        // The program waits for its user, its question up.
        int idle = 0;
        ASSERT_TRUE(WaitFor([&] { return (idle = waitsForItsUser(r.korvel.pid()) ? idle + 1 : 0) >= 100; }, 60000))
            << r.korvel.errorOutput().toStdString();
        // Should the signal come before the question after all, the answer is the same.
        ASSERT_EQ(::kill(pid_t(r.korvel.pid()), sig), 0);
        ASSERT_TRUE(r.korvel.process().waitForFinished(60000)) << "a question or a window held the end";
        EXPECT_EQ(r.korvel.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(r.korvel.process().exitCode(), 0);
        EXPECT_EQ(folderContent(r.workFolder), work);
        EXPECT_EQ(folderContent(QFileInfo(path).path()), project);
    }

    // The next start asks again; Yes puts the rung into the project.
    ASSERT_NO_FATAL_FAILURE(restartedOn(r.data));
    ASSERT_FALSE(presenter.texts.isEmpty());
    EXPECT_TRUE(presenter.texts.first().contains(QStringLiteral("[PERGUNTA.PJW]"))) << presenter.texts.first().toStdString();
    EXPECT_TRUE(firstCellUsed(lbf));
}

} // namespace
