// Korvel as a new user meets it: started from what the build delivers into an empty data
// folder, a project made through the project dialog, a rung typed in the real editor and
// saved with its Ctrl+S, the project reopened from the recent list, and the program
// ended with a help window still open.

#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TPlcDb.h"
#include "korvel/compiler/tests/EditorKeys.h"
#include "korvel/app/tests/MainWindowBase.h"
#include "korvel/app/ui/ProgramStart.h"
#include "korvel/compiler/ui/LoadCommands.h"
#include "korvel/hardware/ui/HardwareInstall.h"
#include "korvel/hardware/ui/TFmEqpCfg.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/tests/LadderPicture.h"
#include "korvel/ladder/ui/TFmEditor.h"
#include "korvel/ladder/ui/TLadderEditBox.h"
#include "korvel/ladder/ui/TLadderEditor.h"
#include "korvel/ladder/ui/TViewerScrollBar.h"
#include "support/ui/HelpWindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-test-road-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class UserRoad : public MainWindowBase
{
protected:
    void SetUp() override
    {
        // The program folder is the build's own: nothing is placed into it here.
        SetUpMainWindow("compiler_tests", Delivered::BuildFolder, [] {
            InstallLoadCommands();
            InstallHardwareConfiguration();
        });
    }

    // The failures shown so far ("Falha ..." texts and the like).
    QStringList failures() const
    {
        QStringList out;
        for (const QString &t : presenter.texts)
            if (t.contains(QStringLiteral("Falha")) || t.contains(QStringLiteral("não encontrad")))
                out << t;
        return out;
    }
};

TEST_F(UserRoad, NewProjectEditSaveReopenAndQuitWithHelpOpen)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    TAppProgram *program = window->Program();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("KORVEL"));
    EXPECT_FALSE(window->action(QStringLiteral("AcSave"))->isEnabled());
    shot(window.get(), QStringLiteral("road_started"));
    const QString projects = data.filePath(QStringLiteral("Projetos")) + QLatin1Char('/');
    QDir().mkpath(projects);

    // A new project through the project dialog: no failure on a fresh install.
    ASSERT_NO_FATAL_FAILURE(newProject(QStringLiteral("estrada"), QStringLiteral("road_project_dialog")));
    EXPECT_TRUE(failures().isEmpty()) << failures().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(readAll(program->GetWorkFilePath(QStringLiteral("TXT"))),
              readAll(QStringLiteral(KORVEL_BINARY_DIR "/bin/DOCBASE0416.TXT")));
    // The controller, chosen in the controller setup window: the first of its list.
    bool asked = false;
    int32_t chosen = 0;
    whenModal<TFmEqpCfg>([&](TFmEqpCfg *d) {
        asked = true;
        chosen = d->ControllerEntries().front();
        d->CbCtrl->setCurrentIndex(0);
        emit d->CbCtrl->activated(0);
        d->BitBtn3->click();
    });
    window->action(QStringLiteral("AcCtrlSetup"))->trigger();
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(asked);
    ASSERT_NE(chosen, 0);
    EXPECT_EQ(program->Descriptor().ctrl.modelNumber, chosen);

    // A rung typed in the real editor: a contact R1 and a coil R100 linked to it.
    window->action(QStringLiteral("AcLadder"))->trigger();
    auto *editor = qobject_cast<TFmEditor *>(GetAppContext().LadderEditorWindow);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    editor->activateWindow();
    TLadderEditor *ed = editor->Editor();
    ed->FocusGrid();
    const EditorKeys keys{ed};
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { keys.key(k, m); };
    const auto operand = [&](const QString &text) { keys.operand(text); };
    ed->SelectCell(0, 0);
    key(Qt::Key_A);
    operand(QStringLiteral("1"));
    ed->SelectCell(0, 1);
    key(Qt::Key_B);
    operand(QStringLiteral("100"));
    for (int c = 1; c < 9; ++c) {
        ed->SelectCell(0, c);
        key(Qt::Key_H);
    }
    const QStringList rung = LadderPicture::picture(*editor->Program(), 0, 1);
    EXPECT_EQ(rung, QStringList({"NOC=R1 - - - - - - - - RLY=R100"}));
    shot(editor, QStringLiteral("road_editor_rung"));

    // Ctrl+S in the editor: the question, then the main window's save asks for the path.
    const QString path = projects + QStringLiteral("estrada.PJW");
    chooseFile(path);
    presenter.answers = {MbAnswer::Yes};
    ed->FocusGrid();
    key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(path); }));
    TLadderDocument saved;
    ASSERT_EQ(saved.LoadFromFile(projects + QStringLiteral("estrada.LBF")), 0);
    EXPECT_EQ(LadderPicture::picture(saved, 0, 1), rung);
    EXPECT_TRUE(QFileInfo::exists(projects + QStringLiteral("estrada.TXT")));
    EXPECT_TRUE(failures().isEmpty()) << failures().join(QLatin1Char('|')).toStdString();

    // Closed and reopened from the recent list, the rung is there.
    window->action(QStringLiteral("AcClose"))->trigger();
    QCoreApplication::sendPostedEvents();
    ASSERT_FALSE(program->IsProjectOpen());
    QAction *recent = nullptr;
    for (QAction *a : window->menu(QStringLiteral("MNProj"))->actions())
        if (a->isVisible() && a->text().contains(QStringLiteral("estrada")))
            recent = a;
    ASSERT_NE(recent, nullptr);
    recent->trigger();
    ASSERT_TRUE(WaitFor([&] { return program->IsProjectOpen(); }));
    TLadderDocument reopened;
    ASSERT_EQ(reopened.LoadFromFile(program->GetWorkFilePath(QStringLiteral("LBF"))), 0);
    EXPECT_EQ(LadderPicture::picture(reopened, 0, 1), rung);
    QCoreApplication::sendPostedEvents();
    shot(window.get(), QStringLiteral("road_reopened"));

    // Help open, Exit: every window closes and the application's event loop ends.
    window->action(QStringLiteral("AcHelp"))->trigger();
    QPointer<HelpWindow> help = HelpWindow::instance();
    ASSERT_TRUE(help->isVisible());
    shot(help, QStringLiteral("road_help"));
    ProgramStart::QuitWhenClosed(*window);
    presenter.otherwise = MbAnswer::No;
    bool loopEnded = true;
    QTimer::singleShot(0, window.get(), [this] { window->action(QStringLiteral("AcEnd"))->trigger(); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        loopEnded = false;
        QCoreApplication::quit();
    });
    watchdog.start(30000);
    QApplication::exec();
    EXPECT_TRUE(loopEnded);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(help.isNull() || !help->isVisible()); // closed (and freed) with the main window
}

} // namespace
