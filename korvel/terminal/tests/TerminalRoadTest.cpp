// The operator terminal as a user configures it through Korvel's main window: the model
// and options, the display with a screen, messages, a field and a programmed key, the
// project saved and reopened; the ladder editor, find and replace and the debugger reach
// the display.

#include "korvel/app/tests/MainWindowBase.h"
#include "korvel/compiler/tests/EditorKeys.h"
#include "korvel/ladder/LadderCell.h"
#include "korvel/ladder/ui/TFmEditor.h"
#include "korvel/online/TerminalDisplayLink.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TPlcDb.h"
#include "korvel/terminal/PasswordRules.h"
#include "korvel/terminal/ui/TDspMemo.h"
#include "korvel/terminal/ui/TFmIHM1.h"
#include "korvel/terminal/ui/TFmKeybd.h"
#include "korvel/terminal/ui/TFmMmi.h"
#include "korvel/terminal/ui/TFmMmiDisplay.h"
#include "korvel/terminal/ui/TFmMmiProg.h"
#include "korvel/terminal/ui/TerminalInstall.h"
#include "platform/MessageEvent.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-terminal-test-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

class TerminalRoad : public MainWindowBase
{
protected:
    void SetUp() override
    {
        SetUpMainWindow("terminal_tests", Delivered::BuildFolder, [] { InstallTerminalWindows(); });
    }
    TFmMmiDisplay *display() const { return qobject_cast<TFmMmiDisplay *>(GetAppContext().TerminalDisplayWindow); }
    static int rowOf(QComboBox *combo, const QString &text)
    {
        return combo->findText(text);
    }
    static void pick(QComboBox *combo, int row)
    {
        ASSERT_GE(row, 0);
        combo->setCurrentIndex(row);
        emit combo->activated(row);
    }
};

} // namespace

TEST_F(TerminalRoad, ConfigureEditSaveReopenAndReachTheDisplay)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    TAppProgram *program = window->Program();
    const QString projects = useProjectFolders(false);

    for (const char *name : {"AcMMI", "AcDisplay", "AcNVProcess", "AcFlashProcess", "AcResetNVRAM", "acLoadData"}) {
        EXPECT_TRUE(action(name)->property("available").toBool()) << name;
        EXPECT_NE(action(name)->toolTip(), LoadText(40995)) << name;
    }
    // Without a link the controller value windows stay off, as their rules say.
    for (const char *name : {"AcNVProcess", "AcFlashProcess", "AcResetNVRAM"})
        EXPECT_FALSE(action(name)->isEnabled()) << name;
    EXPECT_FALSE(action("acLoadData")->isVisible());
    EXPECT_FALSE(action("AcMMI")->isEnabled()); // no project

    ASSERT_NO_FATAL_FAILURE(newProject(QStringLiteral("ihm")));
    // The controller, as the hardware window puts it into the project: the first model (200).
    program->Descriptor().ctrl.modelCode = env->PlcDb->Controllers().front().Code;
    ASSERT_EQ(program->Descriptor().ctrl.modelCode, 200);
    window->UpdateActionStates();
    EXPECT_TRUE(action("AcMMI")->isEnabled());
    EXPECT_TRUE(action("AcMMI")->isVisible());
    EXPECT_TRUE(action("AcDisplay")->isEnabled());

    // Without a terminal the display says so, in the words of the project panel, which
    // shows a remote HMI.
    action("AcDisplay")->trigger();
    EXPECT_EQ(program->GetTerminalText(), QStringLiteral("IHM remota"));
    EXPECT_TRUE(presenter.texts.value(0).contains(QStringLiteral("\"IHM remota\" no painel do projeto")))
        << presenter.texts.value(0).toStdString();
    EXPECT_FALSE(presenter.texts.value(0).contains(QStringLiteral("sem IHM")));
    EXPECT_EQ(display(), nullptr);
    presenter.texts.clear();

    // The terminal: FYD420, rotating every 5 s, both password levels.
    bool shown = false;
    whenModal<TFmMmi>([&](TFmMmi *d) {
        shown = true;
        int row = -1;
        for (int r = 0; r < d->CbMmi->count(); ++r)
            if (d->RowModel(r) == 2)
                row = r;
        pick(d->CbMmi, row);
        EXPECT_EQ(d->WorkingCopy().modelId, 2);
        EXPECT_EQ(d->Characteristics[1]->text(), QStringLiteral("16"));
        // Options only once the model reached the project.
        EXPECT_FALSE(d->BtOption->isEnabled());
        d->BtAply->click();
        EXPECT_EQ(program->Mmi().modelId, 2);
        EXPECT_TRUE(d->BtOption->isEnabled());
        d->rbRound->click();
        EXPECT_TRUE(d->EdTRot->isEnabled());
        d->EdTRot->setText(QStringLiteral("0"));
        d->Buttons->button(QDialogButtonBox::Ok)->click();
        EXPECT_TRUE(d->isVisible()); // 30914
        d->EdTRot->setText(QStringLiteral("5"));
        bool options = false;
        whenModal<TFmIHM1>([&](TFmIHM1 *o) {
            options = true;
            o->SetCell(1, 1, QStringLiteral("1234"));
            const char *opBounds[] = {"0", "10", "0", "20", "0", "5"};
            for (int c = 0; c < 6; ++c)
                o->SetCell(1, c + 2, QString::fromLatin1(opBounds[c]));
            o->SetCell(2, 1, QStringLiteral("9876"));
            const char *supBounds[] = {"0", "125", "0", "125", "0", "200"};
            for (int c = 0; c < 6; ++c)
                o->SetCell(2, c + 2, QString::fromLatin1(supBounds[c]));
            EXPECT_EQ(o->Cell(2, 7), QStringLiteral("ndef")); // 200 is kept, shown undefined
            shot(o, QStringLiteral("TFmIHM1_levels"));
            o->accept();
        });
        d->BtOption->click();
        EXPECT_TRUE(options);
        shot(d, QStringLiteral("TFmMmi_fyd420"));
        d->Buttons->button(QDialogButtonBox::Ok)->click();
    });
    action("AcMMI")->trigger();
    ASSERT_TRUE(shown);
    EXPECT_EQ(presenter.texts, QStringList{LoadText(30914)});
    presenter.texts.clear();
    const MmiConfigStruct &mmi = program->Mmi();
    EXPECT_EQ(mmi.modelId, 2);
    EXPECT_EQ(mmi.modelType, 2);
    EXPECT_EQ(mmi.presentationMode, 1);
    EXPECT_EQ(mmi.rotationSeconds, 5);
    EXPECT_EQ(PasswordRules::PasswordText(mmi.operatorLevel), QStringLiteral("1234"));
    EXPECT_EQ(mmi.operatorLevel.ranges[3], 20);
    EXPECT_EQ(PasswordRules::PasswordText(mmi.supervisor), QStringLiteral("9876"));
    EXPECT_EQ(mmi.supervisor.ranges[5], 200);
    flush();
    EXPECT_TRUE(window->HasProjectChanges());

    // The display: a screen, three messages, a date field and a programmed key.
    action("AcDisplay")->trigger();
    TFmMmiDisplay *dsp = display();
    ASSERT_NE(dsp, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dsp));
    EXPECT_TRUE(dsp->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(dsp->windowTitle(), QStringLiteral("IHM remota FYD420"));
    TDspMemo *memo = dsp->Memo;
    QTest::keyClicks(memo, QStringLiteral("TEMPERATURA"));
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, QStringLiteral("DATA:"));
    action("AcDisplay"); // the window keeps the entry until it is left
    dsp->action(QStringLiteral("AcSelR"))->trigger();
    EXPECT_EQ(program->Mmi().entries[size_t(3 * 127 + 1)].lineText(0).trimmed(), QStringLiteral("TEMPERATURA"));
    EXPECT_EQ(dsp->CurrentList(), TMmiApi::ListR);
    QTest::keyClicks(memo, QStringLiteral("MOTOR LIGADO"));
    dsp->action(QStringLiteral("AcNext"))->trigger();
    QTest::keyClicks(memo, QStringLiteral("BOMBA LIGADA"));
    dsp->action(QStringLiteral("AcSelM"))->trigger();
    QTest::keyClicks(memo, QStringLiteral("NIVEL"));
    dsp->action(QStringLiteral("AcSelE"))->trigger();
    TMmiApi api(&program->Mmi());
    EXPECT_EQ(api.EntryLineText(1, 0, 0), QStringLiteral("MOTOR LIGADO    "));
    EXPECT_EQ(api.EntryLineText(1, 1, 0), QStringLiteral("BOMBA LIGADA    "));
    EXPECT_EQ(api.EntryLineText(2, 0, 0), QStringLiteral("NIVEL           "));
    // A message gets its default field on the operand of its index.
    EXPECT_EQ(api.Entry(1, 1).fieldCount, 1);
    EXPECT_EQ(api.Entry(1, 1).fields[0].operand, 1);
    EXPECT_EQ(api.Entry(1, 1).fields[0].dataType, 1);
    EXPECT_EQ(dsp->CurrentIndex(), 0);
    EXPECT_EQ(memo->Model().Row(1), QStringLiteral("DATA:           "));

    // A date field of integer memory M100 at column 12 of line 1: moved to column 8.
    memo->Model().SetCaret({1, 12});
    dsp->UpdateEditorMenu();
    EXPECT_TRUE(dsp->action(QStringLiteral("AcNewTag"))->isVisible());
    shown = false;
    whenModal<TFmMmiProg>([&](TFmMmiProg *d) {
        shown = true;
        EXPECT_EQ(d->CbType->currentIndex(), 0);
        EXPECT_EQ(d->EdCol->text(), QStringLiteral("12"));
        EXPECT_EQ(d->EdLen->text(), QStringLiteral("4"));
        pick(d->CbType, rowOf(d->CbType, QStringLiteral("Memória inteira direta")));
        pick(d->CbFormat, rowOf(d->CbFormat, QStringLiteral("[dd/mm/aa] - Data")));
        EXPECT_EQ(d->EdCol->text(), QStringLiteral("8"));
        EXPECT_EQ(d->EdLen->text(), QStringLiteral("8"));
        d->EdId->setText(QStringLiteral("100"));
        shot(d, QStringLiteral("TFmMmiProg_date_field"));
        d->accept();
    });
    dsp->action(QStringLiteral("AcNewTag"))->trigger();
    ASSERT_TRUE(shown);
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("posição 8"))) << presenter.texts[0].toStdString();
    presenter.texts.clear();
    const MmiFieldRecord &field = api.Entry(4, 0).fields[0];
    EXPECT_EQ(api.Entry(4, 0).fieldCount, 1);
    EXPECT_EQ(field.dataType, 2);
    EXPECT_EQ(field.operand, 100);
    EXPECT_EQ(field.column, 8);
    EXPECT_EQ(field.line, 1);
    EXPECT_EQ(field.length, 8);
    EXPECT_EQ(field.flags, 8);
    EXPECT_TRUE(dsp->TagMode());
    EXPECT_EQ(memo->Model().Row(1), QStringLiteral("DATA:   M100____"));
    EXPECT_EQ(dsp->StatusPanels[3]->text(), QStringLiteral("Modo: Tag"));
    shot(dsp, QStringLiteral("TFmMmiDisplay_tag_mode"));
    // The field under the caret, in tag mode, can be edited; no new tag over it.
    memo->Model().SetCaret({1, 10});
    dsp->UpdateEditorMenu();
    EXPECT_EQ(dsp->FieldUnderCaret(), 0);
    EXPECT_TRUE(dsp->action(QStringLiteral("AcEditTag"))->isEnabled());
    EXPECT_FALSE(dsp->action(QStringLiteral("AcNewTag"))->isVisible());
    dsp->action(QStringLiteral("AcMaskMode"))->trigger();
    EXPECT_FALSE(dsp->TagMode());
    EXPECT_EQ(memo->Model().Row(1), QStringLiteral("DATA:           "));

    // Key 0 turns contact R12 on.
    shown = false;
    whenModal<TFmKeybd>([&](TFmKeybd *k) {
        shown = true;
        ASSERT_NE(k->CurrentKey(), nullptr);
        EXPECT_EQ(k->CurrentKey()->KeyCode(), 33);
        EXPECT_EQ(k->width(), 10 + 44 * 6);
        pick(k->CbKeyTp, rowOf(k->CbKeyTp, QStringLiteral("Ativação de R")));
        k->EdId->setText(QStringLiteral("12"));
        shot(k, QStringLiteral("TFmKeybd_fyd420"));
        k->accept();
    });
    dsp->action(QStringLiteral("AcOpenKeyboard"))->trigger();
    ASSERT_TRUE(shown);
    EXPECT_EQ(program->Mmi().functionKeys[0].function, 4);
    EXPECT_EQ(program->Mmi().functionKeys[0].operand, 12);
    EXPECT_TRUE(dsp->windowFlags() & Qt::WindowStaysOnTopHint);

    // The ladder editor's cursor on a contact R1 shows message R001.
    action("AcLadder")->trigger();
    auto *editor = qobject_cast<TFmEditor *>(GetAppContext().LadderEditorWindow);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    editor->activateWindow();
    TLadderEditor *ed = editor->Editor();
    ed->FocusGrid();
    const EditorKeys keys{ed};
    ed->SelectCell(0, 0);
    keys.key(Qt::Key_A);
    keys.operand(QStringLiteral("1"));
    ed->SelectCell(0, 1);
    ed->SelectCell(0, 0);
    flush();
    EXPECT_EQ(dsp->CurrentList(), TMmiApi::ListR);
    EXPECT_EQ(dsp->CurrentIndex(), 1);
    EXPECT_EQ(memo->Model().Row(0), QStringLiteral("BOMBA LIGADA    "));
    // Find and replace renumbered a memory M0: the list panel selects it.
    dsp->action(QStringLiteral("AcList"))->trigger();
    platform::postMessage(dsp, TFmMmiDisplay::MsgRenumbered, 0, OperandTypeBit::M);
    flush();
    EXPECT_EQ(dsp->CurrentList(), TMmiApi::ListM);
    EXPECT_EQ(dsp->SgList->currentRow(), 0);
    EXPECT_EQ(dsp->SgList->item(0, 0)->text(), QStringLiteral("M000"));
    shot(dsp, QStringLiteral("TFmMmiDisplay_list_panel"));
    // A label operand (kind 5) is not the display's.
    platform::postMessage(dsp, TFmMmiDisplay::MsgShowEntry, 3, 5);
    flush();
    EXPECT_EQ(dsp->CurrentList(), TMmiApi::ListM);
    editor->close();
    flush();

    // Closing through the action frees it; saved and reopened, the block is the same.
    action("AcDisplay")->trigger();
    flush();
    EXPECT_EQ(GetAppContext().TerminalDisplayWindow, nullptr);
    const QString path = projects + QStringLiteral("ihm.PJW");
    chooseFile(path);
    action("AcSave")->trigger();
    flush();
    ASSERT_TRUE(QFileInfo::exists(path)) << presenter.texts.join(QLatin1Char('|')).toStdString();
    // The block as saved (the save clears its modified byte).
    EXPECT_EQ(program->Mmi().modified, 0);
    const QByteArray before = program->Mmi().toBytes();
    EXPECT_EQ(program->Mmi().functionKeys[0].operand, 12);
    action("AcClose")->trigger();
    flush();
    ASSERT_FALSE(program->IsProjectOpen());
    ASSERT_EQ(window->OpenProjectFile(path), 0);
    QTRY_VERIFY_WITH_TIMEOUT(program->IsProjectOpen(), 10000);
    EXPECT_TRUE(program->Mmi().toBytes() == before);

    // The debugger's display command on a cell of M0 opens the display through the main
    // window and shows that message.
    ASSERT_EQ(display(), nullptr);
    LadderCell cell;
    cell.word[0] = 1;
    cell.word[2] = uint16_t(OperandTypeBit::M);
    cell.word[3] = 0;
    TerminalDisplayLink::OpenFor(window.get(), &GetAppContext(), &cell);
    flush();
    ASSERT_NE(display(), nullptr);
    EXPECT_EQ(display()->CurrentList(), TMmiApi::ListM);
    EXPECT_EQ(display()->CurrentIndex(), 0);
    EXPECT_EQ(display()->Memo->Model().Row(0), QStringLiteral("NIVEL           "));
    shot(display(), QStringLiteral("TFmMmiDisplay_from_debugger"));
    display()->close();
    flush();
    EXPECT_EQ(GetAppContext().TerminalDisplayWindow, nullptr);
}
