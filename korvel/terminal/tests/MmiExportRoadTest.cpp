// The terminal export as a user runs it from Korvel's main window: a saved model-500
// project with an LED terminal exports to a new project and a panel script; the open
// project stays as it was, the new one passes the syntax check and the panel editor
// imports its script.

#include "korvel/app/tests/MainWindowBase.h"
#include "korvel/compiler/TSintaxCheck.h"
#include "korvel/hardware/ui/HardwareInstall.h"
#include "korvel/hardware/ui/TFmEqpCfg.h"
#include "korvel/ladder/LadderCell.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/LadderProjectQueries.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TCtrlAccess.h"
#include "korvel/project/TMmiApi.h"
#include "korvel/terminal/ui/TerminalInstall.h"
#include "korvel/terminal/ui/TfmMmiExportPrg.h"
#include "ombrel/OPActions.h"
#include "ombrel/OPBase.h"

#include <memory>
#include "ombrel/OPScreens.h"
#include "ombrel/OPTags.h"
#include "ombrel/TGlobEnv.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace OperandTypeBit;
// Element codes of the ladder cells: SetOperands1 and PlaceInstruction take them while the program
// is built, and ElementCode gives them back when the exported ladder is read.
constexpr int Noc = 2, Rly = 4, Eve = 29, Enp = 40;

// Runs during static initialization, before a test can open a window. The process id keeps two
// test processes running side by side on different channels: process 4242 gets
// korvel-export-test-4242.
[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-export-test-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

// Maps file name to content, so two results are equal just when names and bytes agree. Pass the
// dot as part of the prefix: "prensa." takes prensa.PJW but leaves out prensa_GII.PJW.
std::map<QString, QByteArray> filesOf(const QString &folder, const QString &prefix)
{
    std::map<QString, QByteArray> out;
    for (const QFileInfo &fi : QDir(folder).entryInfoList(QDir::Files)) {
        if (!fi.fileName().startsWith(prefix, Qt::CaseInsensitive))
            continue;
        QFile f(fi.filePath());
        // A file that cannot be opened is missing from the map instead of failing the test here;
        // comparing with an earlier map then shows the difference.
        if (f.open(QIODevice::ReadOnly))
            out[fi.fileName()] = f.readAll();
    }
    return out;
}

class ExportRoad : public MainWindowBase
{
protected:
    void SetUp() override
    {
        // The program folder is the build's own, with the delivered script template.
        SetUpMainWindow("terminal_tests", Delivered::BuildFolder, [] {
            InstallHardwareConfiguration();
            InstallTerminalWindows();
        });
    }
};

} // namespace

TEST_F(ExportRoad, SavedLedTerminalProjectExportsFromTheMainWindow)
{
    // An ASSERT inside a helper returns from that helper alone. This wrapper ends the test too, so
    // nothing below uses a window that did not start.
    ASSERT_NO_FATAL_FAILURE(startWindow());
    TAppProgram *program = window->Program();
    const QString projects = useProjectFolders(false);

    // Installed, yet off without a project.
    QAction *exportAction = action("acExportMMIProg");
    ASSERT_NE(exportAction, nullptr);
    EXPECT_TRUE(exportAction->property("available").toBool());
    EXPECT_NE(exportAction->toolTip(), LoadText(40995));
    EXPECT_FALSE(exportAction->isEnabled());

    ASSERT_NO_FATAL_FAILURE(newProject(QStringLiteral("prensa")));
    // The controller, chosen in the controller setup window: model 500.
    bool asked = false;
    // The handler has to be in place before the action is triggered, because the modal window
    // holds up trigger() until it closes. The flag proves afterwards that the window did appear.
    whenModal<TFmEqpCfg>([&](TFmEqpCfg *d) {
        asked = true;
        const auto &models = d->ControllerEntries();
        // Without a 500 in the list, find gives end() and row equals the list size, so the
        // ASSERT_LT stops the handler before the combo box gets an index it does not have.
        const int row = int(std::find(models.begin(), models.end(), 500) - models.begin());
        ASSERT_LT(row, int(models.size()));
        d->CbCtrl->setCurrentIndex(row);
        // Qt sends activated when a user picks an entry, not on setCurrentIndex, so the signal is
        // emitted by hand to reach code that listens for the user's choice.
        emit d->CbCtrl->activated(row);
        d->BitBtn3->click();
    });
    action("AcCtrlSetup")->trigger();
    flush();
    ASSERT_TRUE(asked);
    ASSERT_EQ(program->Descriptor().ctrl.modelCode, 500);

    // The LED terminal, rotating every 4 s: screens 1 and 7 (alarm) and 4 (supervision
    // of M20), an R message, two keys that toggle R30 and R31.
    TMmiApi api(&program->Mmi(), window.get());
    api.SetModel(3);
    api.Record()->presentationMode = 1;
    api.Record()->rotationSeconds = 4;
    api.SetEntryLine(TMmiApi::ListScreens, -1, QStringLiteral("PRENSA PARADA"), 0);
    // Screen 9 gets no EVE element in the ladder below, while 1, 4 and 7 do. It is there to show
    // what the export makes of a screen the program does not select.
    const std::tuple<int, const char *, const char *> screens[] = {
        {1, "ALARME OLEO", "VERIFIQUE NIVEL"}, {4, "CICLOS", "VAL:"}, {7, "PORTA ABERTA", "FECHE A PORTA"}, {9, "SEM EVE", ""}};
    for (const auto &[s, l0, l1] : screens) {
        api.InitEntry(TMmiApi::ListScreens, s, 0);
        api.SetEntryLine(TMmiApi::ListScreens, s, QString::fromLatin1(l0), 0);
        api.SetEntryLine(TMmiApi::ListScreens, s, QString::fromLatin1(l1), 1);
    }
    MmiEntryRecord &supervision = api.Entry(TMmiApi::ListScreens, 4);
    supervision.fieldCount = 1;
    supervision.fields[0] = MmiFieldRecord{};
    supervision.fields[0].dataType = 2;
    supervision.fields[0].operand = 20;
    supervision.fields[0].column = 5;
    supervision.fields[0].line = 1;
    supervision.fields[0].length = 5;
    api.InitEntry(TMmiApi::ListR, 3, 3);
    api.SetEntryLine(TMmiApi::ListR, 3, QStringLiteral("MOTOR LIGADO"), 0);
    // Guards the two indexes used next; a terminal model with fewer keys ends the test here.
    ASSERT_GE(api.FunctionKeyCount(), 2);
    api.FunctionKey(0).function = 6;
    api.FunctionKey(0).operand = 30;
    api.FunctionKey(1).function = 6;
    api.FunctionKey(1).operand = 31;
    // Record, Entry and FunctionKey hand out references, and a plain write through them tells the
    // api nothing, so the change is reported by hand.
    api.SetModified(true);

    // The program: an LED output, an output of the expansion, EVE elements for screens 1,
    // 4 (twice) and 7, the end on line 30.
    {
        // The block ends the life of the ladder document and its hardware access before the
        // project is saved, closed and opened again.
        TLadderDocument ladder;
        std::unique_ptr<TCtrlAccess> hardware;
        ASSERT_EQ(LadderProjectQueries::LoadProjectLadder(program, QStringLiteral("LBF"), ladder, hardware), 0);
        ASSERT_EQ(ladder.SetOperands1(Noc, 0, 0, false, {R, 1}), 0);
        ASSERT_EQ(ladder.SetOperands1(Rly, 0, 9, false, {O, 2}), 0);
        ASSERT_EQ(ladder.SetOperands1(Noc, 1, 0, false, {R, 2}), 0);
        ASSERT_EQ(ladder.SetOperands1(Rly, 1, 9, false, {O, 12}), 0);
        ASSERT_EQ(ladder.SetOperands1(Noc, 2, 0, false, {R, 3}), 0);
        ASSERT_EQ(ladder.SetOperands1(Eve, 2, 9, false, {T, 1}), 0);
        // Rows 3 and 4 select the same screen on purpose. After the export row 3 must hold a coil
        // and row 4 must still hold its EVE element.
        ASSERT_EQ(ladder.SetOperands1(Noc, 3, 0, false, {R, 4}), 0);
        ASSERT_EQ(ladder.SetOperands1(Eve, 3, 9, false, {T, 4}), 0);
        ASSERT_EQ(ladder.SetOperands1(Noc, 4, 0, false, {R, 5}), 0);
        ASSERT_EQ(ladder.SetOperands1(Eve, 4, 9, false, {T, 4}), 0);
        ASSERT_EQ(ladder.SetOperands1(Noc, 5, 0, false, {R, 6}), 0);
        ASSERT_EQ(ladder.SetOperands1(Eve, 5, 9, false, {T, 7}), 0);
        ASSERT_EQ(ladder.PlaceInstruction(30, 0, Enp), 0);
        // This writes the work file, not the project's own file, so the project on disk lacks the
        // ladder until AcSave runs. That is the state the unsaved-changes refusal below needs.
        ASSERT_EQ(ladder.Save(program->GetWorkFilePath(QStringLiteral("LBF"))), 0);
    }
    flush();
    window->UpdateActionStates();
    EXPECT_TRUE(exportAction->isEnabled());

    // Unsaved changes first.
    presenter.texts.clear();
    exportAction->trigger();
    // Comparing the whole list also proves that one message came up and no second one followed.
    EXPECT_EQ(presenter.texts, QStringList{LoadText(30026)});
    presenter.texts.clear();

    const QString path = projects + QStringLiteral("prensa.PJW");
    // The answer is queued first, since the save action asks for a file name while trigger() is
    // still running.
    chooseFile(path);
    action("AcSave")->trigger();
    flush();
    ASSERT_TRUE(QFileInfo::exists(path)) << presenter.texts.join('|').toStdString();
    ASSERT_FALSE(window->HasProjectChanges());
    // Taken after the save, so a later difference can come from the export alone. Three states are
    // kept: the project files, the work files and the terminal block in memory.
    const auto before = filesOf(projects, QStringLiteral("prensa."));
    const auto workBefore = filesOf(program->GetWorkDir(), QStringLiteral("KORVEL_WP."));
    const QByteArray block = program->Mmi().toBytes();

    // The export: the checks pass on the first show; the R start raised past R1..R6.
    QStringList log;
    QString title;
    bool ran = false;
    whenModal<TfmMmiExportPrg>([&](TfmMmiExportPrg *d) {
        // The checks start when the window is shown, and the button is enabled once they pass;
        // hence the wait of up to 10 seconds before anything is clicked.
        EXPECT_TRUE(WaitFor([d] { return d->btProccess->isEnabled(); }, 10000));
        EXPECT_TRUE(d->cbRealocO->isEnabled());
        EXPECT_TRUE(d->cbRealocO->isChecked());
        d->edIniR->setText(QStringLiteral("2"));
        // Not a number on purpose: the run goes on with 0 and writes that back into the box, as
        // checked after the click.
        d->edIniK->setText(QStringLiteral("x"));
        // The hook answers the question for the target. It leaves the proposed path unchanged,
        // reports that no such file exists, so no overwrite question follows, and returns 0 to go
        // on.
        d->Export().SetTargetHook([&](const QString &t, QString &target, bool &exists) {
            title = t;
            EXPECT_EQ(target, projects + QStringLiteral("prensa_GII.PJW"));
            exists = false;
            return 0;
        });
        // The run is over when click() returns; the progress and the log read next depend on that.
        d->btProccess->click();
        ran = true;
        EXPECT_EQ(d->edIniK->text(), QStringLiteral("0"));
        EXPECT_EQ(d->pBar1->value(), 100);
        log = d->Memo1->toPlainText().split(QLatin1Char('\n'));
        shot(d, QStringLiteral("TfmMmiExportPrg_kyv550"));
        // The handler must close the window, or the trigger() below would not return.
        d->btOk->click();
    });
    exportAction->trigger();
    flush();
    ASSERT_TRUE(ran);
    EXPECT_EQ(title, LoadText(40152));
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join('|').toStdString();
    const QString logText = log.join('\n');
    EXPECT_TRUE(log.contains(QStringLiteral("... Programa utiliza Led´s da IHM"))) << logText.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("... Identificadas 3 tela(s) de alarme/status e 1 tela(s) de supervisão")));
    // R2..R6 are used: the 16 LED flags start at R7.
    EXPECT_TRUE(log.contains(QStringLiteral("... Alocados contatos R0007 a R0022 para flag´s dos Led´s")));
    // The tag count stands two lines below the heading, after a blank line. A missing heading
    // gives -1 + 2 = 1, which is why the next check asks for more than 1.
    const int tagsAt = log.indexOf(QStringLiteral("... Conversão efetuada com sucesso. Foram gerados:")) + 2;
    ASSERT_GT(tagsAt, 1) << logText.toStdString();
    // Splitting " - 12 tags" without empty parts gives "-", "12" and "tags", and part 1 is the
    // number. A line that does not exist gives 0, because value() falls back to an empty string.
    auto countOf = [&](int at) { return log.value(at).split(QLatin1Char(' '), Qt::SkipEmptyParts).value(1).toInt(); };
    const int tags = countOf(tagsAt), screensWritten = countOf(tagsAt + 1), commands = countOf(tagsAt + 2);
    EXPECT_EQ(log.value(tagsAt), QStringLiteral(" - %1 tags").arg(tags));
    EXPECT_EQ(screensWritten, 3); // message screen, supervision screen 4, message R3
    EXPECT_EQ(log.last(), QStringLiteral("    do projeto para informações complementares."));

    // The open project is as it was, and nothing of it counts as modified.
    EXPECT_TRUE(filesOf(projects, QStringLiteral("prensa.")) == before);
    EXPECT_TRUE(filesOf(program->GetWorkDir(), QStringLiteral("KORVEL_WP.")) == workBefore);
    EXPECT_EQ(program->Mmi().toBytes(), block);
    EXPECT_FALSE(window->HasProjectChanges());
    EXPECT_TRUE(filesOf(program->GetWorkDir(), QStringLiteral("MMICV_WP")).empty());

    // The new project opens, its program passes the syntax check, its text ends with the report.
    const QString target = projects + QStringLiteral("prensa_GII.PJW");
    action("AcClose")->trigger();
    flush();
    ASSERT_EQ(window->OpenProjectFile(target), 0);
    // Opening may still be under way when OpenProjectFile returns 0, so the test waits before it
    // reads the program.
    ASSERT_TRUE(WaitFor([&] { return program->IsProjectOpen(); }, 10000));
    EXPECT_EQ(program->GetProjectName(), QStringLiteral("prensa_GII"));
    {
        SintaxCheckOptions options;
        options.Descriptor = &program->Descriptor();
        options.Terminal = &program->Mmi();
        TSintaxCheck syntax(*program->Env(), options);
        int line = -1, column = -1;
        EXPECT_EQ(syntax.Check(line, column), 0) << line << "," << column;
        TLadderDocument ladder;
        std::unique_ptr<TCtrlAccess> hardware;
        ASSERT_EQ(LadderProjectQueries::LoadProjectLadder(program, QStringLiteral("LBF"), ladder, hardware), 0);
        // The LED output became its flag, O12 moved to O2, the first EVE of screen 4 a coil.
        EXPECT_EQ(TLdProgAcs::OperandType(*ladder.CellAt(0, 9)), R);
        // The flags start at R7 and the output O1 has the third of them: 7 + 2 = R9.
        EXPECT_EQ(TLdProgAcs::OperandNumber(*ladder.CellAt(0, 9)), 7 + 2);
        EXPECT_EQ(TLdProgAcs::OperandType(*ladder.CellAt(1, 9)), O);
        EXPECT_EQ(TLdProgAcs::OperandNumber(*ladder.CellAt(1, 9)), 2);
        EXPECT_EQ(TLdProgAcs::ElementCode(*ladder.CellAt(3, 9)), Rly);
        EXPECT_EQ(TLdProgAcs::ElementCode(*ladder.CellAt(4, 9)), Eve);
    }
    const QByteArray text = filesOf(projects, QStringLiteral("prensa_GII.")).at(QStringLiteral("prensa_GII.TXT"));
    EXPECT_TRUE(text.endsWith("indexada.\r\n"));
    // The literal is split because a hex escape takes in each hex digit that follows, and the d
    // and a of "da" are hex digits. The byte ED is the accented i in Latin-1.
    EXPECT_TRUE(text.contains(" - Sa\xed" "da O0012 foi realocada para O0002\r\n"));

    // The panel editor reads the script with the counts of the log.
    ombrel::FreeGlobEnv();
    // The global environment is freed before the workspace is made and again after it is
    // destroyed, so this import neither sees nor leaves panel state.
    auto workspace = std::make_unique<TOPBase>();
    TOPBase *panel = workspace.get();
    ASSERT_EQ(panel->ImportScript(projects + QStringLiteral("prensa_GII.OSF")), 0);
    int imported = 0;
    // Tags are kept in groups, while the log gives one number, so the group sizes are added up.
    for (int g = 0; g < panel->Tags()->Count(); ++g)
        imported += panel->Tags()->GetList(g)->Count();
    EXPECT_EQ(imported, tags);
    EXPECT_EQ(panel->Screens()->Count(), screensWritten);
    EXPECT_EQ(panel->Commands()->Count(), commands);
    CheckReport report;
    panel->CheckProject(report);
    EXPECT_EQ(report.errors, 0) << report.lines.join('\n').toStdString();
    // The workspace goes first, while the environment it was working with still exists.
    workspace.reset();
    ombrel::FreeGlobEnv();
}
