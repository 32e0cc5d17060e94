// The terminal windows on a project's block, offscreen: the display's list operations,
// messages and entry rules, the field dialog's formats and the keyboard's refusals, and
// the model dialog's refusals and picture.

#include "korvel/app/tests/AppTestSupport.h"
#include "korvel/app/tests/WindowTestSupport.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/MmiModelSpecs.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/terminal/ui/TDspMemo.h"
#include "korvel/terminal/ui/TFmKeybd.h"
#include "korvel/terminal/ui/TFmMmi.h"
#include "korvel/terminal/ui/TFmMmiDisplay.h"
#include "korvel/terminal/ui/TFmMmiProg.h"
#include "support/CodePageText.h"
#include "platform/MessageEvent.h"
#include "tests/GuiTestApp.h"

#include <QAction>
#include <QClipboard>
#include <QKeyEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const auto *const g_env = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("terminal_tests"));

class TerminalWindows : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        platform::FilePaths::setProgramDirOverride(QStringLiteral(KORVEL_BINARY_DIR "/bin"));
        SetTextLanguage(0x0416);
        previous = SetMessagePresenter(&presenter);
        LoadMmiModelSpecs(*GetProjectEnv());
        ASSERT_TRUE(QDir().mkpath(data.filePath(QStringLiteral("Projetos"))));
        program = std::make_unique<TAppProgram>(*env, GetAppContext());
        ASSERT_EQ(program->NewProject(data.filePath(QStringLiteral("Projetos")) + QLatin1Char('/'), QStringLiteral("T"), QString()), 0);
        program->Descriptor().ctrl.modelCode = 200;
    }
    void TearDown() override
    {
        program.reset();
        SetMessagePresenter(previous);
        AppFixture::TearDown();
    }
    // A project whose terminal is the model `id`.
    TMmiApi &terminal(int id)
    {
        api = std::make_unique<TMmiApi>(&program->Mmi());
        api->SetModel(id);
        return *api;
    }
    void flush()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
    }
    static void pick(QComboBox *combo, int row)
    {
        ASSERT_GE(row, 0);
        combo->setCurrentIndex(row);
        emit combo->activated(row);
    }
    void message(TMmiApi &a, int list, int index, const char *text)
    {
        a.SetEntryLine(list, index, QString::fromLatin1(text), 0);
        a.InitEntry(list, index, index);
    }

    QueuePresenter presenter;
    MessagePresenter *previous = nullptr;
    std::unique_ptr<TAppProgram> program;
    std::unique_ptr<TMmiApi> api;
};

} // namespace

TEST_F(TerminalWindows, ListPanelInsertAsksBeforeLosingTheLastEntryAndDeleteMovesOperands)
{
    TMmiApi &a = terminal(2);
    const int last = a.ScreenCount() - 1;
    message(a, 1, 0, "PRIMEIRA");
    message(a, 1, 1, "SEGUNDA");
    message(a, 1, last, "ULTIMA");
    TFmMmiDisplay w(nullptr, program.get(), GetAppContext());
    w.show();
    w.action(QStringLiteral("AcSelR"))->trigger();
    // Shift+Del without the panel does nothing (the row of a panel never shown).
    w.action(QStringLiteral("AcDelMsg"))->trigger();
    EXPECT_EQ(a.EntryLineText(1, 0, 0).trimmed(), QStringLiteral("PRIMEIRA"));
    w.action(QStringLiteral("AcList"))->trigger();
    ASSERT_TRUE(w.SgList->isVisible());
    EXPECT_EQ(w.SgList->item(1, 1)->text().trimmed(), QStringLiteral("SEGUNDA"));

    // Insert at row 0 would push ULTIMA out: asked, No keeps the list.
    w.SelectRow(0);
    presenter.answers = {MbAnswer::No};
    w.action(QStringLiteral("AcInsMsg"))->trigger();
    EXPECT_EQ(presenter.texts.value(0), LoadText(TFmMmiDisplay::AskInsertText));
    EXPECT_EQ(a.EntryLineText(1, 0, 0).trimmed(), QStringLiteral("PRIMEIRA"));
    EXPECT_EQ(a.EntryLineText(1, last, 0).trimmed(), QStringLiteral("ULTIMA"));

    // Delete the first message: every message moves to the preceding operand.
    w.SelectRow(0);
    w.action(QStringLiteral("AcDelMsg"))->trigger();
    EXPECT_EQ(a.EntryLineText(1, 0, 0).trimmed(), QStringLiteral("SEGUNDA"));
    EXPECT_EQ(a.EntryLineText(1, last - 1, 0).trimmed(), QStringLiteral("ULTIMA"));
    EXPECT_TRUE(a.IsEntryFree(1, last));
    // The last one free: insert asks nothing and frees the selected row.
    presenter.texts.clear();
    w.SelectRow(0);
    w.action(QStringLiteral("AcInsMsg"))->trigger();
    EXPECT_TRUE(presenter.texts.isEmpty());
    EXPECT_TRUE(a.IsEntryFree(1, 0));
    EXPECT_EQ(a.EntryLineText(1, 1, 0).trimmed(), QStringLiteral("SEGUNDA"));
    shot(&w, QStringLiteral("TFmMmiDisplay_list_operations"));

    // The "Prg" cell switches the programming flag of a message with text.
    w.SelectRow(1);
    QTest::mouseClick(w.SgList->viewport(), Qt::LeftButton, {}, w.SgList->visualItemRect(w.SgList->item(1, 2)).center());
    EXPECT_TRUE(a.Entry(1, 1).fields[0].flags & 0x8000);
    EXPECT_EQ(w.SgList->item(1, 2)->text(), QStringLiteral(" X"));
}

TEST_F(TerminalWindows, EntriesFollowTheDisplayAndBlankScreensAreFreed)
{
    TMmiApi &a = terminal(2);
    TFmMmiDisplay w(nullptr, program.get(), GetAppContext());
    w.show();
    // The first navigation stores what was typed as screen 0.
    QTest::keyClicks(w.Memo, QStringLiteral("LINHA UM"));
    w.action(QStringLiteral("AcNext"))->trigger();
    EXPECT_EQ(a.EntryLineText(4, 0, 0), QStringLiteral("LINHA UM        "));
    EXPECT_EQ(w.StatusPanels[2]->text(), QStringLiteral("T: 001"));
    EXPECT_EQ(w.Memo->Model().Rows(), 2);
    w.action(QStringLiteral("AcSelR"))->trigger();
    EXPECT_EQ(w.Memo->Model().Rows(), 1); // a message has one line less
    EXPECT_FALSE(w.action(QStringLiteral("AcPrev"))->isEnabled());

    // Back on screen 0, a field, then every row blanked: the screen and its field go.
    w.action(QStringLiteral("AcSelE"))->trigger();
    w.action(QStringLiteral("AcPrev"))->trigger();
    ASSERT_EQ(w.CurrentIndex(), 0);
    a.Entry(4, 0).fieldCount = 1;
    a.Entry(4, 0).fields[0] = MmiFieldRecord{2, 0, 4, 0, 2, 7, 0};
    w.Memo->Model().SetCaret({0, 16});
    for (int i = 0; i < 16; ++i)
        QTest::keyClick(w.Memo, Qt::Key_Backspace);
    w.action(QStringLiteral("AcNext"))->trigger();
    EXPECT_TRUE(a.IsEntryFree(4, 0));
    EXPECT_EQ(a.Entry(4, 0).fieldCount, 0);

    // The start screen (index -1) shows "T: S" and offers no new field.
    w.action(QStringLiteral("AcPrev"))->trigger();
    w.action(QStringLiteral("AcPrev"))->trigger();
    EXPECT_EQ(w.CurrentIndex(), -1);
    EXPECT_EQ(w.StatusPanels[2]->text(), QStringLiteral("T: S"));
    EXPECT_TRUE(w.Memo->Model().Row(1).startsWith(QStringLiteral(" KORVEL V")));
    w.UpdateEditorMenu();
    EXPECT_FALSE(w.action(QStringLiteral("AcNewTag"))->isVisible());
    // Nor on a message list, where the tag actions are hidden.
    w.action(QStringLiteral("AcSelD"))->trigger();
    w.UpdateEditorMenu();
    EXPECT_FALSE(w.action(QStringLiteral("AcNewTag"))->isVisible());
    EXPECT_FALSE(w.action(QStringLiteral("AcMaskMode"))->isVisible());

    // Positions the model does not offer are refused silently.
    platform::postMessage(&w, TFmMmiDisplay::MsgShowEntry, 126, 1);
    platform::postMessage(&w, TFmMmiDisplay::MsgShowEntry, 5, 7);
    flush();
    EXPECT_EQ(w.CurrentList(), 3);
    platform::postMessage(&w, TFmMmiDisplay::MsgShowEntry, 9, 0); // 0: the current list
    platform::postMessage(&w, TFmMmiDisplay::MsgCaret, 3, 1);
    flush();
    EXPECT_EQ(w.CurrentList(), 3);
    EXPECT_EQ(w.CurrentIndex(), 9);
    EXPECT_EQ(w.StatusPanels[0]->text(), QStringLiteral("C:3"));
    EXPECT_TRUE(presenter.texts.isEmpty());
}

TEST_F(TerminalWindows, ClosingStoresTheEntryAndAsksTheMainWindowToFreeIt)
{
    TMmiApi &a = terminal(1);
    // Stands for the main window: records the requests it is posted.
    struct Owner : QWidget {
        QList<qint64> requests;
        bool event(QEvent *e) override
        {
            if (!platform::MessageEvent::isMessage(e, TFmMmiDisplay::MsgToolRequest))
                return QWidget::event(e);
            requests.append(static_cast<platform::MessageEvent *>(e)->wParam());
            return true;
        }
    } owner;
    auto *w = new TFmMmiDisplay(&owner, program.get(), GetAppContext());
    w->show();
    QTest::keyClicks(w->Memo, QStringLiteral("FIM"));
    w->close();
    flush();
    EXPECT_EQ(owner.requests, QList<qint64>{1});
    EXPECT_EQ(a.EntryLineText(4, 0, 0).trimmed(), QStringLiteral("FIM"));
    EXPECT_TRUE(a.IsModified());
}

TEST_F(TerminalWindows, FieldDialogFormatsAndRemovalOfAnUnsetField)
{
    TMmiApi &a = terminal(2);
    a.InitEntry(4, 3, 3);
    MmiEntryRecord &e = a.Entry(4, 3);
    e.fieldCount = 1;
    e.fields[0] = MmiFieldRecord{4, 1, 5, 0, 5, 33, uint16_t(0x8000 | 9)};
    {
        TFmMmiProg d(nullptr, 0, 3, 4, &a);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Tela 3, Var: 0"));
        EXPECT_EQ(d.CbType->currentText(), QStringLiteral("Memória inteira indireta"));
        EXPECT_EQ(d.CbFormat->currentText(), QStringLiteral("[hh:mm] - Hora"));
        EXPECT_TRUE(d.RbProgramming->isChecked());
        EXPECT_FALSE(d.RgMode->isEnabled());
        shot(&d, QStringLiteral("TFmMmiProg_time_field"));
        d.accept();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(e.fields[0].flags, 0x8000 | 9);
    }
    {
        // A real memory: decimal places are refused back to the standard format.
        TFmMmiProg d(nullptr, 0, 3, 4, &a);
        pick(d.CbType, d.CbType->findText(QStringLiteral("Memória real direta")));
        pick(d.CbFormat, d.CbFormat->findText(QStringLiteral("[0.00] - 2 casas decimais")));
        EXPECT_EQ(presenter.texts.value(0), LoadText(40541));
        EXPECT_EQ(d.CbFormat->currentIndex(), 0);
        // A column past the display is refused, naming the box and its range.
        d.EdCol->setText(QStringLiteral("16"));
        d.accept();
        EXPECT_EQ(presenter.texts.value(1), QStringLiteral("O valor \"16\" em \"Coluna\" não é aceito: \"Coluna\" vai de 0 a 15."));
        EXPECT_NE(d.result(), QDialog::Accepted);
        d.reject();
    }
    // The display editor removes a field set to "Sem dado associado".
    e.fieldCount = 2;
    e.fields[1] = MmiFieldRecord{0, 0, 3, 0, 1, 4, 0};
    TFmMmiDisplay w(nullptr, program.get(), GetAppContext());
    w.show();
    platform::postMessage(&w, TFmMmiDisplay::MsgShowEntry, 3, 4);
    flush();
    whenModal<TFmMmiProg>([](TFmMmiProg *d) {
        d->CbType->setCurrentIndex(0);
        d->accept();
    });
    w.EditField(0);
    EXPECT_EQ(e.fieldCount, 1);
    EXPECT_EQ(e.fields[0].dataType, 1);
    EXPECT_EQ(e.fields[0].operand, 4);
    EXPECT_EQ(e.fields[1].dataType, 0);
}

TEST_F(TerminalWindows, KeyboardRefusesABadOperandAndListsTheModelsFunctions)
{
    TMmiApi &a = terminal(1); // attributes 0x0F: no indirect functions, no control
    TFmKeybd k(nullptr, &a);
    ASSERT_EQ(k.OpenStatus(), 0);
    EXPECT_EQ(k.CbKeyTp->count(), 7);
    EXPECT_EQ(k.windowTitle(), QStringLiteral("IHM Local QOT16 - Teclado"));
    EXPECT_EQ(k.PnKeybd->width(), 10 + 44 * 4);
    // The function list shows every name whole, the window widened for it if need be.
    for (int row = 0; row < k.CbKeyTp->count(); ++row)
        EXPECT_LE(k.CbKeyTp->fontMetrics().horizontalAdvance(k.CbKeyTp->itemText(row)) + 20, k.CbKeyTp->width())
            << k.CbKeyTp->itemText(row).toStdString();
    EXPECT_GE(k.width(), k.CbKeyTp->width() + k.EdId->width());
    ASSERT_NE(k.CurrentKey(), nullptr);
    EXPECT_EQ(k.CurrentKey()->KeyCode(), 33);
    TMmiKey *other = nullptr;
    for (TMmiKey *key : k.Keys())
        if (key->Programmable() && key->KeyCode() == 34)
            other = key;
    ASSERT_NE(other, nullptr);
    k.CbKeyTp->setCurrentIndex(4);
    k.EdId->setText(QStringLiteral("x"));
    other->click();
    EXPECT_TRUE(presenter.texts.value(0).startsWith(QStringLiteral("O operando \"x\" da tecla não é aceito"))) << presenter.texts.value(0).toStdString();
    EXPECT_EQ(a.FunctionKey(0).function, 0);
    EXPECT_EQ(k.CurrentKey(), other);
    k.CbKeyTp->setCurrentIndex(5);
    k.EdId->setText(QStringLiteral("7"));
    k.accept();
    EXPECT_EQ(a.FunctionKey(1).function, 5);
    EXPECT_EQ(a.FunctionKey(1).operand, 7);
    EXPECT_EQ(other->toolTip(), QStringLiteral("Desliga contato R0007"));

    TMmiApi &b = terminal(3); // a 5 x 3 matrix, every function
    TFmKeybd k3(nullptr, &b);
    EXPECT_EQ(k3.PnKeybd->width(), 230);
    EXPECT_GE(k3.width(), 230);
    EXPECT_EQ(k3.CbKeyTp->count(), 11);

    // A block written by the Portuguese program names its model in the English one's words.
    ASSERT_EQ(b.ModelName(), QStringLiteral("IHM Local KYV550"));
    const uint16_t language = env->LanguageId;
    const int texts = TextLanguage();
    SetTextLanguage(1); // English
    env->LanguageId = 0x0409;
    LoadMmiModelSpecs(*GetProjectEnv());
    TFmKeybd english(nullptr, &b);
    english.CbKeyTp->setCurrentIndex(8); // "Integer memory indirect access", the longest name
    shot(&english, QStringLiteral("TFmKeybd_english"));
    EXPECT_EQ(english.windowTitle(), QStringLiteral("KYV550 local MMI - Keyboard"));
    EXPECT_EQ(b.ModelName(), QStringLiteral("IHM Local KYV550")); // the block is unchanged
    for (int row = 0; row < english.CbKeyTp->count(); ++row)
        EXPECT_LE(english.CbKeyTp->fontMetrics().horizontalAdvance(english.CbKeyTp->itemText(row)) + 20, english.CbKeyTp->width())
            << english.CbKeyTp->itemText(row).toStdString();
    SetTextLanguage(texts);
    env->LanguageId = language;
    LoadMmiModelSpecs(*GetProjectEnv());
}

TEST_F(TerminalWindows, ModelDialogRefusesUnsupportedModelsAndDrawsAMissingPicture)
{
    program->Descriptor().ctrl.modelCode = 202; // supports terminals 2 and 4..7
    TFmMmi d(nullptr, program.get(), env);
    EXPECT_TRUE(presenter.texts.isEmpty());
    EXPECT_FALSE(d.ImMmi->pixmap().isNull());
    auto rowOf = [&](int id) {
        for (int r = 0; r < d.CbMmi->count(); ++r)
            if (d.RowModel(r) == id)
                return r;
        return -1;
    };
    pick(d.CbMmi, rowOf(1));
    EXPECT_EQ(presenter.texts.value(0), LoadText(30912));
    EXPECT_EQ(d.CbMmi->currentIndex(), rowOf(0));
    EXPECT_EQ(d.WorkingCopy().modelId, 0);

    // No picture file is delivered: the drawing stands in and the change still counts.
    pick(d.CbMmi, rowOf(2));
    EXPECT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(d.IsModified());
    EXPECT_FALSE(d.ImMmi->pixmap().isNull());
    // Changing again asks 40490; No reverts.
    presenter.answers = {MbAnswer::No};
    pick(d.CbMmi, rowOf(5));
    EXPECT_EQ(presenter.texts.value(1), LoadText(40490));
    EXPECT_EQ(d.WorkingCopy().modelId, 2);
    EXPECT_EQ(d.CbMmi->currentIndex(), rowOf(2));
    // Options stay off until the model is in the project; Cancel leaves it untouched.
    EXPECT_FALSE(d.BtOption->isEnabled());
    d.reject();
    EXPECT_EQ(program->Mmi().modelId, 0);
    shot(&d, QStringLiteral("TFmMmi_refused"));
}

TEST_F(TerminalWindows, CountsOfACorruptBlockAreClampedBeforeTheWindowsUseThem)
{
    TMmiApi &a = terminal(2);
    MmiConfigStruct &b = program->Mmi();
    b.screenCount = 500;
    b.tagCount = 99;
    b.displayLines = 9;
    b.displayColumns = 80;
    a.InitEntry(4, 0, 0);
    a.Entry(4, 0).fieldCount = 99;
    a.Entry(4, 0).fields[15] = MmiFieldRecord{30, 3, 40, 0, 2, 1, 0};
    TFmMmiDisplay w(nullptr, program.get(), GetAppContext());
    w.show();
    EXPECT_EQ(w.Memo->Model().Rows(), 4);
    EXPECT_EQ(w.Memo->Model().Columns(), 40);
    w.action(QStringLiteral("AcList"))->trigger();
    EXPECT_EQ(w.SgList->rowCount(), 126);
    w.action(QStringLiteral("AcMaskMode"))->trigger();
    EXPECT_TRUE(w.TagMode());
    w.Memo->Model().SetCaret({3, 35});
    EXPECT_EQ(w.FieldUnderCaret(), 15);
    platform::postMessage(&w, TFmMmiDisplay::MsgShowEntry, 125, 4);
    flush();
    EXPECT_EQ(w.CurrentIndex(), 125);
    TFmKeybd k(nullptr, &a);
    EXPECT_EQ(k.OpenStatus(), 0);
}

// The display opens on screen 0 with its text: one key typed over it changes that
// character only, and the saved terminal file holds both lines.
TEST_F(TerminalWindows, DisplayOpensOnTheFirstScreenAndOverwritesOnlyTheTypedCharacter)
{
    TMmiApi &a = terminal(2);
    a.SetEntryLine(4, 0, QStringLiteral("LINHA1 teste"), 0);
    a.SetEntryLine(4, 0, QStringLiteral("LINHA2 @R0002"), 1);
    a.InitEntry(4, 0, 0);
    auto *w = new TFmMmiDisplay(nullptr, program.get(), GetAppContext());
    w->show();
    EXPECT_EQ(w->StatusPanels[2]->text(), QStringLiteral("T: 000"));
    EXPECT_EQ(w->CurrentList(), TMmiApi::ListScreens);
    EXPECT_EQ(w->Memo->Model().Row(1).trimmed(), QStringLiteral("LINHA2 @R0002"));
    QTest::keyClicks(w->Memo, QStringLiteral("Q"));
    EXPECT_EQ(w->StatusPanels[3]->text(), QStringLiteral("Modo: Sob"));
    shot(w, QStringLiteral("TFmMmiDisplay_opened_on_screen_0"));
    w->close();
    delete w;
    EXPECT_EQ(a.EntryLineText(4, 0, 0), QStringLiteral("QINHA1 teste    "));
    EXPECT_EQ(a.EntryLineText(4, 0, 1), QStringLiteral("LINHA2 @R0002   "));

    // Written and read back.
    const QString path = data.filePath(QStringLiteral("T.MMI"));
    ASSERT_EQ(program->WriteMmiFile(path), 0);
    a.ClearEntry(4, 0);
    ASSERT_EQ(program->ReadMmiFile(path), 0);
    TMmiApi read(&program->Mmi());
    EXPECT_EQ(read.EntryLineText(4, 0, 0), QStringLiteral("QINHA1 teste    "));
    EXPECT_EQ(read.EntryLineText(4, 0, 1), QStringLiteral("LINHA2 @R0002   "));
}

// A screen reopened with its lines padded to the display's width: Backspace at the start
// of the second line is refused and said in the status line, the text kept; Ctrl+S in the
// display stores the entry and runs the main window's Save.
TEST_F(TerminalWindows, DisplayKeepsALineThatAJoinWouldPushOutAndSavesOnCtrlS)
{
    TMmiApi &a = terminal(2);
    a.SetEntryLine(4, 0, QStringLiteral("LINHA1 teste    "), 0);
    a.SetEntryLine(4, 0, QStringLiteral("ZLINHA2W@R0002  "), 1);
    a.InitEntry(4, 0, 0);
    // Stands for the main window: its Save, enabled, counts its runs.
    QWidget owner;
    auto *save = new QAction(&owner);
    save->setObjectName(QStringLiteral("AcSave"));
    int saves = 0;
    QObject::connect(save, &QAction::triggered, [&saves] { ++saves; });
    TFmMmiDisplay w(&owner, program.get(), GetAppContext());
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.Memo->setFocus();
    QTest::keyClick(w.Memo, Qt::Key_Down);
    QTest::keyClick(w.Memo, Qt::Key_Home);
    QTest::keyClick(w.Memo, Qt::Key_Backspace);
    EXPECT_EQ(w.Memo->Model().Row(1), QStringLiteral("ZLINHA2W@R0002  "));
    // Said whole in the line's tip; the line shows what fits the window.
    EXPECT_TRUE(w.statusBar()->toolTip().contains(QStringLiteral("16 colunas"))) << w.statusBar()->toolTip().toStdString();
    EXPECT_TRUE(w.statusBar()->currentMessage().startsWith(QStringLiteral("As linhas não foram unidas")))
        << w.statusBar()->currentMessage().toStdString();
    EXPECT_LE(w.statusBar()->fontMetrics().horizontalAdvance(w.statusBar()->currentMessage()), w.statusBar()->width());
    EXPECT_TRUE(presenter.texts.isEmpty());

    QTest::keyClicks(w.Memo, QStringLiteral("Y"));
    QTest::keyClick(w.Memo, Qt::Key_S, Qt::ControlModifier);
    flush();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(a.EntryLineText(4, 0, 1), QStringLiteral("YLINHA2W@R0002  "));
    EXPECT_EQ(a.EntryLineText(4, 0, 0), QStringLiteral("LINHA1 teste    "));
}

// A character the terminal file cannot hold is refused where it is typed or pasted, and
// the box names it; the rest of the text is kept.
TEST_F(TerminalWindows, DisplayRefusesCharactersTheTerminalFileCannotHold)
{
    TMmiApi &a = terminal(2);
    TFmMmiDisplay w(nullptr, program.get(), GetAppContext());
    w.show();
    // Typed as a keyboard gives them: each character in its key event's text.
    for (QChar c : QStringLiteral("N\u00EDvel\u2192ok")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w.Memo, &press);
    }
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_EQ(presenter.texts[0], SelectLanguageText(CodePageText::RefusalText(QStringLiteral("T000"), QStringLiteral("\u2192"))));
    EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("\"\u2192\""))) << presenter.texts[0].toStdString();
    QGuiApplication::clipboard()->setText(QStringLiteral(" \u03A9\u00BA"));
    w.action(QStringLiteral("AcPaste"))->trigger();
    EXPECT_EQ(presenter.texts.value(1), SelectLanguageText(CodePageText::RefusalText(QStringLiteral("T000"), QStringLiteral("\u03A9"))));
    w.action(QStringLiteral("AcNext"))->trigger();
    EXPECT_EQ(a.EntryLineText(4, 0, 0), QStringLiteral("N\u00EDvelok \u00BA       "));
}

// The field dialog names the box whose value it refuses and its range, and asks before a
// field is cut to its line or placed over the screen's text.
TEST_F(TerminalWindows, FieldDialogNamesTheRefusedBoxAndAsksBeforeCuttingOrCoveringText)
{
    TMmiApi &a = terminal(2); // 2 lines of 16 columns
    a.SetEntryLine(4, 1, QStringLiteral("TEMP      graus"), 0);
    a.InitEntry(4, 1, 1);
    MmiEntryRecord &e = a.Entry(4, 1);
    e.fieldCount = 1;
    e.fields[0] = MmiFieldRecord{5, 0, 11, 0, 0, 0, 0}; // a new field from column 5 to the end
    TFmMmiProg d(nullptr, 0, 1, 4, &a);
    pick(d.CbType, d.CbType->findText(QStringLiteral("Memória inteira direta")));

    struct Case {
        const char *box, *value, *text;
    };
    const Case refused[] = {
        {"EdId", "99999", "O valor \"99999\" em \"Id.\" não é aceito: \"Id.\" vai de -32768 a 32767."},
        // The controller's operands end at M8191, as the ladder editor takes them.
        {"EdId", "8192", "O valor \"8192\" em \"Id.\" não é aceito: \"Memória inteira direta\" usa os operandos M0000..M8191, "
                         "os mesmos que o editor ladder aceita."},
        {"EdId", "9000", "O valor \"9000\" em \"Id.\" não é aceito: \"Memória inteira direta\" usa os operandos M0000..M8191, "
                         "os mesmos que o editor ladder aceita."},
        {"EdLine", "2", "O valor \"2\" em \"Linha\" não é aceito: \"Linha\" vai de 0 a 1."},
        {"EdCol", "-1", "O valor \"-1\" em \"Coluna\" não é aceito: \"Coluna\" vai de 0 a 15."},
        {"EdLen", "300", "O valor \"300\" em \"Campo\" não é aceito: \"Campo\" vai de 1 a 11."},
    };
    for (const Case &c : refused) {
        auto *box = d.findChild<QLineEdit *>(QString::fromLatin1(c.box));
        const QString kept = box->text();
        box->setText(QString::fromLatin1(c.value));
        presenter.texts.clear();
        d.accept();
        EXPECT_EQ(presenter.texts.value(0), QString::fromUtf8(c.text)) << c.box;
        EXPECT_NE(d.result(), QDialog::Accepted) << c.box;
        box->setText(kept);
    }
    d.EdId->setText(QStringLiteral("7"));

    // 20 characters from column 5 pass the line's end: No keeps the dialog open.
    d.EdLen->setText(QStringLiteral("20"));
    presenter.texts.clear();
    presenter.answers = {MbAnswer::No};
    d.accept();
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("no máximo 11 caracteres"))) << presenter.texts[0].toStdString();
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(e.fields[0].dataType, 0);

    // Cut to 11, it would cover "graus": No keeps the dialog open, the field unset.
    presenter.texts.clear();
    presenter.answers = {MbAnswer::Yes, MbAnswer::No};
    d.accept();
    ASSERT_EQ(presenter.texts.size(), 2);
    EXPECT_TRUE(presenter.texts[1].contains(QStringLiteral("\"graus\" da linha 0 (colunas 5 a 15)"))) << presenter.texts[1].toStdString();
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.EdLen->text(), QStringLiteral("11"));
    EXPECT_EQ(e.fields[0].dataType, 0);

    // Between the words the field takes no text: no question, only the first-line note.
    d.EdLen->setText(QStringLiteral("5"));
    presenter.texts.clear();
    d.accept();
    EXPECT_EQ(presenter.texts, QStringList{LoadText(30915)});
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(e.fields[0].dataType, 2);
    EXPECT_EQ(e.fields[0].operand, 7);
    EXPECT_EQ(e.fields[0].column, 5);
    EXPECT_EQ(e.fields[0].length, 5);
}

// An operand the key cannot take is named on Return and the key keeps its programming;
// what is typed reaches the block before the window closes (a save meanwhile holds it).
TEST_F(TerminalWindows, KeyboardStoresWhatIsTypedAtOnceAndRefusesABadOperandOnReturn)
{
    TMmiApi &a = terminal(1);
    TFmKeybd k(nullptr, &a);
    ASSERT_EQ(k.CurrentKey()->KeyCode(), 33);
    pick(k.CbKeyTp, 4); // Ativação de R
    k.EdId->selectAll();
    QTest::keyClicks(k.EdId, QStringLiteral("12"));
    EXPECT_EQ(a.FunctionKey(0).function, 4);
    EXPECT_EQ(a.FunctionKey(0).operand, 12);
    EXPECT_TRUE(presenter.texts.isEmpty());

    QTest::keyClick(k.EdId, Qt::Key_Return); // confirmed
    EXPECT_TRUE(presenter.texts.isEmpty());

    // 9, 99 and 999 reach the block on the way; 9999 is past the controller's contacts and
    // 99999 puts back the confirmed key.
    k.EdId->selectAll();
    QTest::keyClicks(k.EdId, QStringLiteral("99999"));
    EXPECT_EQ(a.FunctionKey(0).operand, 12);
    EXPECT_TRUE(presenter.texts.isEmpty());
    QTest::keyClick(k.EdId, Qt::Key_Return);
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_EQ(presenter.texts[0], QStringLiteral("O operando \"99999\" da tecla não é aceito: \"Ativação de R\" usa os operandos "
                                                 "R0000..R8191, os mesmos que o editor ladder aceita. A programação anterior da "
                                                 "tecla foi mantida."));
    EXPECT_EQ(a.FunctionKey(0).function, 4);
    EXPECT_EQ(a.FunctionKey(0).operand, 12);
    EXPECT_EQ(k.CurrentKey()->toolTip(), QStringLiteral("Liga contato R0012"));
    EXPECT_EQ(k.EdId->text(), QStringLiteral("12"));

    // A key never confirmed: the function picked and a refused operand leave the key as it
    // was, and the window shows it so.
    TMmiKey *other = nullptr;
    for (TMmiKey *key : k.Keys())
        if (key->Programmable() && key->KeyCode() == 34)
            other = key;
    ASSERT_NE(other, nullptr);
    other->click();
    presenter.texts.clear();
    pick(k.CbKeyTp, 5); // Desativação de R
    k.EdId->selectAll();
    QTest::keyClicks(k.EdId, QStringLiteral("99999"));
    QTest::keyClick(k.EdId, Qt::Key_Return);
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_EQ(a.FunctionKey(1).function, 0);
    EXPECT_EQ(k.CbKeyTp->currentIndex(), 0);
    EXPECT_EQ(k.CbKeyTp->currentText(), LoadText(40001));
    EXPECT_EQ(k.EdId->text(), QStringLiteral("0"));
}
