#include "LadderPicture.h"
#include "LadderUiSupport.h"

#include "korvel/compiler/TSintaxCheck.h"
#include "korvel/ladder/LadderClipboardBlock.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/ladder/ui/TDescGrid.h"
#include "korvel/ladder/ui/TFmAvail.h"
#include "korvel/ladder/ui/TFmEditor.h"
#include "korvel/ladder/ui/TFmFind.h"
#include "korvel/ladder/ui/TFmOpDesc.h"
#include "korvel/ladder/ui/TFmPidProp.h"
#include "korvel/ladder/ui/TLadderEditBox.h"
#include "korvel/ladder/LadderDocumentation.h"
#include "korvel/ladder/ui/TLadderEditor.h"
#include "korvel/ladder/ui/TViewerScrollBar.h"
#include "korvel/ladder/ui/ViewerMessages.h"

#include "korvel/ladder/LadderStatus.h"
#include "support/CodePageText.h"
#include "tests/LanguageCheck.h"

#include <QCheckBox>
#include <QFile>
#include <QClipboard>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace OperandTypeBit;

static ::testing::Environment *const uiEnvironment = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

namespace {

// Runs `f` on the modal dialog of type D as soon as it is shown.
template <class D>
void onModal(std::function<void(D *)> f)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, f] {
        if (auto *d = qobject_cast<D *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            f(d);
        }
    });
    timer->start();
}

// The widget a key goes to. A dialog just closed may keep the focus until the window
// system's activation of the editor arrives (late under a slow build): a key sent to its
// hidden widget would be lost, where a user's key reaches the shown window.
QWidget *focused(QWidget *fallback)
{
    QWidget *w = QApplication::focusWidget();
    return w && w->isVisible() ? w : fallback;
}

// A program with every element kind: nine elements per group of four lines.
void drawEverySymbol(TBaseLadderProg &p)
{
    QStringList rows(24, QString());
    std::vector<QStringList> cells(24, QStringList(10, QStringLiteral(".")));
    int slot = 0;
    for (int i = 0; i < LadderTables::InstructionCount; ++i) {
        const LadInstruction &ins = LadderTables::Instructions[i];
        if (ins.code <= 1 || ins.code == LadderCode::EndRow)
            continue;
        const int line = (slot / 9) * 4, column = slot % 9;
        if (line + ins.height > 24)
            break;
        cells[size_t(line)][column] = QLatin1String(ins.mnemonic);
        for (int r = 1; r < ins.height; ++r)
            cells[size_t(line + r)][column] = QStringLiteral(":");
        ++slot;
    }
    for (int l = 0; l < 24; ++l)
        rows[l] = cells[size_t(l)].join(QLatin1Char(' '));
    LadderPicture::draw(p, 0, rows);
}

} // namespace

class LadderWindow : public LadderProjectFixture
{
protected:
    // The editor window shown and active, its grid taking the keys, as a user has it.
    static void showActive(TFmEditor &window)
    {
        ASSERT_EQ(window.Status(), 0);
        window.resize(780, 560);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        window.Editor()->RefreshView();
        window.Editor()->FocusGrid();
    }
    // A key pressed in the editor's grid.
    static void key(TFmEditor &window, Qt::Key k)
    {
        QTest::keyClick(focused(window.Editor()->ScrollBar()), k);
        QCoreApplication::processEvents();
    }
};

TEST_F(LadderWindow, EverySymbolAndTheFourRowCursor)
{
    TLadderDocument doc;
    drawEverySymbol(doc);
    LadderPicture::draw(doc, 100, {"MXX - - - - - - - - RLY=R1", ": . . . . . . . . .", ": . . . . . . . . .",
                                   ": . . . . . . . . ."});
    doc.SetDocumentation(100, QStringLiteral("Movimenta a tabela\r\nde receitas"));
    QWidget owner;
    EditorContext ctx;
    ctx.Viewer.Program = &doc;
    ctx.Viewer.Project = project.get();
    TLadderEditor editor(&owner, ctx);
    owner.resize(700, 1700);
    editor.setGeometry(0, 0, 700, 1700);
    editor.RefreshView();
    EXPECT_EQ(editor.Geometry().visibleRows, 25);
    saveScreenshot(&editor, QStringLiteral("ladder_every_symbol"));
    const QImage shot = editor.grab().toImage();
    int symbolPixels = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            if (shot.pixelColor(x, y) == QColor(0, 255, 0))
                ++symbolPixels;
    EXPECT_GT(symbolPixels, 500); // symbol lines in the ED_LINE colour

    // The cursor on the second row of a four-row element frames all four rows.
    owner.resize(700, 600);
    editor.setGeometry(0, 0, 700, 600);
    editor.SelectCell(100, 0);
    editor.SelectCell(101, 0);
    EXPECT_EQ(editor.TopLine(), 100);
    EXPECT_EQ(editor.FrameFirstRow(), 0);
    EXPECT_EQ(editor.FrameRows(), 4);
    EXPECT_EQ(editor.StatusText(1, 0), QStringLiteral("L: 0101"));
    saveScreenshot(&editor, QStringLiteral("ladder_cursor_four_rows"));
}

// A rung comment longer than what its block prints says so in the editor's status bar,
// with how much of it prints by the printing's measure; a block high enough for it says
// nothing, and neither does an editor without printing. The comment counts what was typed:
// read back from its file (which gives every line a blank more) it counts the same.
TEST_F(LadderWindow, ACommentLongerThanWhatPrintsSaysSo)
{
    TLadderDocument doc;
    LadderPicture::draw(doc, 5, {"NOC=R5 . . . . . . . . ."});
    QStringList words;
    for (int i = 1; i <= 41; ++i)
        words << QStringLiteral("trecho%1").arg(i, 2, 10, QLatin1Char('0'));
    const QString comment = words.join(QLatin1Char(' '));
    ASSERT_EQ(comment.size(), 368);
    doc.SetDocumentation(5, comment);
    doc.SetDocumentation(9, QStringLiteral("curto"));
    // Two lines written and read back as a file.
    LadderDocumentation file;
    file.NewDocumentation(12, 1, words.mid(0, 20).join(QLatin1Char(' ')) + QStringLiteral("\r\n") + words.mid(20).join(QLatin1Char(' ')));
    LadderDocumentation reread;
    ASSERT_EQ(reread.ReadDocumentationBytes(file.DocumentationBytes()), 0);
    ASSERT_NE(reread.FindDocumentation(12)->Text, file.FindDocumentation(12)->Text);
    doc.SetDocumentation(12, reread.FindDocumentation(12)->Text);
    QWidget owner;
    EditorContext ctx;
    ctx.Viewer.Program = &doc;
    ctx.Viewer.Project = project.get();
    TLadderEditor editor(&owner, ctx);
    // The program's share of the editor window at its first placement on a 1024 x 768
    // screen (the palettes beside it take about 150).
    owner.resize(800, 600);
    editor.setGeometry(0, 0, 800, 600);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    editor.RefreshView();

    editor.SelectCell(5, 0);
    EXPECT_TRUE(editor.StatusText(1, 5).isEmpty()) << "no printing, no hint";
    // A printing that prints 100 characters a row.
    const auto restore = qScopeGuard([] { TLadderEditor::SetPrintedCommentMeasure({}); });
    TLadderEditor::SetPrintedCommentMeasure(
        [](const QString &text, int rows) { return std::min(100 * rows, DocumentationCharacters(text)); });
    editor.SelectCell(9, 0);
    editor.SelectCell(5, 0);
    EXPECT_EQ(editor.StatusText(1, 5), LoadText(63900).arg(100).arg(368));
    // The panel shows it whole at that width; the tip says what gives more.
    auto *bar = editor.findChild<QWidget *>(QStringLiteral("StatusBar1"));
    ASSERT_TRUE(bar);
    const QList<QLabel *> panels = bar->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(panels.size(), 6);
    EXPECT_EQ(panels[5]->toolTip(), LoadText(60102).arg(100).arg(368));
    bar->layout()->activate();
    EXPECT_LE(panels[5]->fontMetrics().horizontalAdvance(panels[5]->text()), panels[5]->contentsRect().width())
        << panels[5]->contentsRect().width();
    editor.SelectCell(12, 0);
    EXPECT_EQ(editor.StatusText(1, 5), LoadText(63900).arg(100).arg(367));
    editor.SelectCell(9, 0);
    EXPECT_TRUE(editor.StatusText(1, 5).isEmpty());
    // Four rows hold it all.
    doc.FindDocumentation(5)->Height = 4;
    editor.SelectCell(5, 0);
    EXPECT_TRUE(editor.StatusText(1, 5).isEmpty()) << editor.StatusText(1, 5).toStdString();
}

// With the hint preferences off (the delivered settings) the picture-only buttons still
// say what they do and their key.
TEST_F(LadderWindow, PictureButtonsSayWhatTheyDoAndTheirKey)
{
    GetAppPreferences().EffectiveFlags = 0;
    StandInMainWindow main;
    TFmEditor window(&main, GetAppContext(), GetMainWindowState());
    ASSERT_EQ(window.Status(), 0);
    EXPECT_EQ(window.Button(QStringLiteral("TbCmd"), 0)->toolTip(), QStringLiteral("Procura Operando [F3]"));
    EXPECT_FALSE(window.Button(QStringLiteral("TbEspec"), 1)->toolTip().isEmpty());
}

TEST_F(LadderWindow, PalettesFollowTheController)
{
    GetAppPreferences().EffectiveFlags = 0x30000;
    *GetAppContext().Editor = EditorPlacement{-200, 5000, 600, 400, 0, 0, 0};
    StandInMainWindow main;
    TFmEditor window(&main, GetAppContext(), GetMainWindowState());
    ASSERT_EQ(window.Status(), 0);
    EXPECT_EQ(GetAppContext().LadderEditorWindow, &window);
    // Placed back inside the screen.
    EXPECT_GE(window.geometry().left(), 0);
    EXPECT_LE(window.geometry().bottom(), QGuiApplication::primaryScreen()->availableGeometry().height());
    QToolButton *pid = window.Button(QStringLiteral("TbEspec"), 0);
    ASSERT_NE(pid, nullptr);
    EXPECT_EQ(pid->property("command").toInt(), 27);
    EXPECT_FALSE(pid->isEnabled());
    EXPECT_TRUE(pid->toolTip().isEmpty());
    QToolButton *rtc = window.Button(QStringLiteral("TbEspec"), 1);
    EXPECT_TRUE(rtc->isEnabled());
    EXPECT_FALSE(rtc->toolTip().isEmpty());
    EXPECT_EQ(window.Button(QStringLiteral("TbCmd"), 0)->toolTip(), QStringLiteral("Procura Operando [F3]"));
    EXPECT_EQ(window.RunCommand(224), 30012);

    // The window's own messages: select a cell, copy/cut/paste availability.
    platform::sendMessage(&window, ViewerMessage::SelectCell, 5, 3);
    EXPECT_EQ(window.Editor()->CursorLine(), 5);
    EXPECT_EQ(window.Editor()->CursorColumn(), 3);
    platform::sendMessage(&window, ViewerMessage::BlockState, 0x5, 0);
    EXPECT_TRUE(window.Button(QStringLiteral("TbCmd"), 4)->isEnabled());
    EXPECT_FALSE(window.Button(QStringLiteral("TbCmd"), 5)->isEnabled());
    EXPECT_TRUE(window.Button(QStringLiteral("TbCmd"), 6)->isEnabled());
    EXPECT_TRUE(waitFor([&] { return main.received(ViewerMessage::ProjectParts, 0); }));
}

// A grey command button says what it does, its key and why it is grey; enabled again it
// says what it does and its key only.
TEST_F(LadderWindow, GreyCommandButtonsSayWhyTheyAreGrey)
{
    StandInMainWindow main;
    TFmEditor window(&main, GetAppContext(), GetMainWindowState());
    ASSERT_EQ(window.Status(), 0);
    const auto tip = [&](int button) { return window.Button(QStringLiteral("TbCmd"), button)->toolTip(); };
    platform::sendMessage(&window, ViewerMessage::BlockState, 0, 0);
    EXPECT_EQ(tip(4), QStringLiteral("Copia bloco [CTRL-C]\nIndisponível: nenhum bloco marcado"));
    EXPECT_EQ(tip(5), QStringLiteral("Corta bloco [CTRL-X]\nIndisponível: nenhum bloco marcado"));
    EXPECT_EQ(tip(6), QStringLiteral("Cola bloco [CTRL-V]\nIndisponível: nenhum bloco copiado ou cortado para colar"));
    platform::sendMessage(&window, ViewerMessage::BlockState, 0x7, 0);
    EXPECT_EQ(tip(4), QStringLiteral("Copia bloco [CTRL-C]"));
    EXPECT_EQ(tip(6), QStringLiteral("Cola bloco [CTRL-V]"));
    // Nothing changed yet: neither save nor discard.
    GetMainWindowState().UnflushedMask = 0;
    GetMainWindowState().UnsavedMask = 0;
    platform::sendMessage(&window, ViewerMessage::ProjectParts, 0, 0);
    EXPECT_FALSE(window.Button(QStringLiteral("TbCmd"), 16)->isEnabled());
    EXPECT_EQ(tip(16), QStringLiteral("Salva programa corrente em disco [CTRL-S]\nIndisponível: o programa não tem alterações a salvar"));
    EXPECT_TRUE(tip(15).endsWith(QStringLiteral("Indisponível: o editor não tem alterações a abandonar")));
    // No debugger open: its button says how it opens.
    GetAppContext().DebuggerWindow = nullptr;
    QEvent activation(QEvent::ActivationChange);
    QCoreApplication::sendEvent(&window, &activation);
    EXPECT_TRUE(tip(17).contains(QStringLiteral("[CTRL-Z]"))) << tip(17).toStdString();
}

TEST(LadderWindowKeys, KeypadPlusIsAddTheMainPlusIsNot)
{
    const QKeyEvent keypad(QEvent::KeyPress, Qt::Key_Plus, Qt::KeypadModifier, QStringLiteral("+"));
    const QKeyEvent main(QEvent::KeyPress, Qt::Key_Plus, Qt::ShiftModifier, QStringLiteral("+"));
    const QKeyEvent ctrlDel(QEvent::KeyPress, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(TFmEditor::KeyValue(&keypad), EditorCommands::Vk::Add);
    EXPECT_NE(TFmEditor::KeyValue(&main) & 0xFFFF, EditorCommands::Vk::Add);
    EXPECT_EQ(TFmEditor::KeyValue(&ctrlDel), EditorCommands::Ctrl | EditorCommands::Vk::Delete);
    const auto table = EditorCommands::Table();
    std::vector<int> ids;
    EditorCommands::ForEachRowOfKey(table, EditorCommands::Vk::Add, [&](const auto &r) { ids.push_back(r.id); });
    EXPECT_EQ(ids, std::vector<int>{12});

    const QSize screen(800, 600);
    EXPECT_EQ(TFmEditor::FitToScreen(QRect(700, 500, 300, 200), screen), QRect(500, 400, 300, 200));
    EXPECT_EQ(TFmEditor::FitToScreen(QRect(-50, 10, 2000, 900), screen), QRect(0, 0, 800, 600));

    // Never placed by the user: below the main window's tool bar, as large as fits.
    const struct {
        int mainLeft, mainTop;
        QRect screen, expected;
    } first[] = {
        {50, 130, QRect(0, 0, 1366, 768), QRect(50, 140, 1100, 617)}, // a laptop screen
        {50, 130, QRect(0, 0, 1920, 1080), QRect(50, 140, 1100, 760)},
        {1200, 700, QRect(0, 0, 1366, 768), QRect(865, 467, 500, 300)}, // main window low and right
        {50, 130, QRect(0, 27, 1366, 741), QRect(50, 140, 1100, 617)},  // a top panel
    };
    for (const auto &c : first)
        EXPECT_EQ(TFmEditor::FirstPlacement(c.mainLeft, c.mainTop, c.screen), c.expected) << c.mainLeft << "," << c.mainTop;
}

// An edit repaints only what it changed: after each, the screen (the window's backing
// store) shows what a whole repaint of the grid draws.
TEST_F(LadderWindow, AnEditLeavesTheScreenAsAWholeRepaintDrawsIt)
{
    QApplication::setCursorFlashTime(0);
    StandInMainWindow main;
    TFmEditor window(&main, GetAppContext(), GetMainWindowState());
    showActive(window);
    TLadderEditor *ed = window.Editor();
    TLadderDocument *prog = window.Program();
    drawEverySymbol(*prog);
    LadderPicture::draw(*prog, 25, {"NOC=R5 . . . . . . . . ."});
    prog->SetDocumentation(8, QStringLiteral("Rung 8\r\nsegunda linha"));
    ed->RefreshView();
    const auto settle = [] {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    };
    // The grid beside its scroll bar (a widget of its own, which repaints itself).
    const auto onScreen = [&] {
        settle();
        const QImage all = window.screen()->grabWindow(window.winId()).toImage();
        return all.copy(QRect(ed->mapTo(&window, QPoint(0, 0)), ed->size() - QSize(ed->ScrollBar()->width(), 0)));
    };
    const auto press = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(focused(ed->ScrollBar()), k, m);
        settle();
    };
    // Types each operand the entry asks for, ending each with Enter.
    const auto operands = [&](QStringList values) {
        for (const QString &v : values) {
            ASSERT_TRUE(waitFor([&] { return ed->EditBox()->IsEditing() && ed->EditBox()->isVisible(); }));
            QTest::keyClicks(ed->EditBox(), v);
            QTest::keyClick(ed->EditBox(), Qt::Key_Return);
            settle();
        }
        ASSERT_TRUE(waitFor([&] { return !ed->IsEditing(); }));
    };
    const struct {
        const char *name;
        std::function<void()> edit;
    } edits[] = {
        {"operand typed", [&] { ed->SelectCell(0, 0); press(Qt::Key_F6); operands({QStringLiteral("7")}); }},
        {"contact placed", [&] { ed->SelectCell(24, 1); press(Qt::Key_A); operands({QStringLiteral("3")}); }},
        {"timer placed over a line it pushes down",
         [&] { ed->SelectCell(24, 0); press(Qt::Key_T); operands({QStringLiteral("20"), QStringLiteral("21")}); }},
        {"line inserted", [&] { ed->SelectCell(2, 0); window.RunCommand(208); }},
        {"element deleted", [&] { ed->SelectCell(0, 1); window.RunCommand(217); }},
        {"contact toggled", [&] { ed->SelectCell(25, 1); press(Qt::Key_N, Qt::ControlModifier); }},
        {"block marked", [&] { ed->SelectCell(4, 0); press(Qt::Key_I, Qt::ControlModifier); ed->SelectCell(7, 0); press(Qt::Key_F, Qt::ControlModifier); }},
        {"block cut and pasted", [&] { press(Qt::Key_X, Qt::ControlModifier); ed->SelectCell(20, 0); press(Qt::Key_V, Qt::ControlModifier); }},
    };
    for (const auto &e : edits) {
        const QImage before = onScreen();
        e.edit();
        if (HasFatalFailure())
            return;
        const QImage shown = onScreen();
        EXPECT_NE(shown, before) << e.name << ": the edit changed nothing on the screen";
        ed->update();
        EXPECT_TRUE(shown == onScreen()) << e.name;
    }
}

// A tag is taken in capitals where the file's code page has the capital: "µ" (whose
// capital is Greek) is kept as typed, through the editor as through the grid, and nothing
// is refused; "ÿ" becomes "Ÿ", which the code page has.
TEST_F(LadderWindow, TagsKeepLettersWhoseCapitalTheFileCannotHold)
{
    EXPECT_EQ(CodePageText::UpperCase(QStringLiteral("tempo_\u00B5s \u00DF \u00E7 \u00FF")), QStringLiteral("TEMPO_\u00B5S \u00DF \u00C7 \u0178"));
    TOperandDescription descriptions;
    OperandDescParams params;
    params.Descriptions = &descriptions;
    params.OperandType = M;
    TFmOpDesc d(nullptr, params, nullptr, project.get());
    d.show();
    answers->texts.clear();
    d.Grid()->item(3, 1)->setText(QStringLiteral("tempo_\u00B5s"));
    EXPECT_TRUE(answers->texts.isEmpty()) << answers->texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(descriptions.GetTag(M, 3), QStringLiteral("TEMPO_\u00B5S"));
    // Typed into the grid's editor, the tag shows in capitals as it is typed.
    d.Grid()->setCurrentCell(4, 1);
    d.Grid()->editItem(d.Grid()->item(4, 1));
    auto *edit = d.Grid()->findChild<QLineEdit *>();
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, QStringLiteral("v_\u00B5"));
    EXPECT_EQ(edit->text(), QStringLiteral("V_\u00B5"));
    d.accept();
}

// The operator-message element takes its number among the messages of the project's
// terminal: without one, the refusal says what the element needs and how to get it, by
// the project's controller.
TEST_F(LadderWindow, AnOperatorMessageWithoutTerminalSaysWhatItNeeds)
{
    const QString db = programFile(QStringLiteral("KORVELDB0416.hsf"));
    ASSERT_EQ(writeScript(db, {QStringLiteral("[CTRLSPEC]"), QStringLiteral("001_CT_CODE=500"), QStringLiteral("001_CT_NAME=KT500"),
                               QStringLiteral("001_CT_FEAT27=0"), QStringLiteral("002_CT_CODE=902"),
                               QStringLiteral("002_CT_NAME=KYV19X"), QStringLiteral("002_CT_INTEG_MMI=1")}),
              0);
    plcDb = std::make_unique<TPlcDb>(db);
    env->PlcDb = plcDb.get();
    const struct {
        int model;
        QString says;
    } cases[] = {
        {500, QStringLiteral("o projeto não tem terminal (IHM remota): escolha o modelo do terminal em Programa > IHM...")},
        {902, QStringLiteral("o controlador KYV19X não tem um terminal escolhido no projeto")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.model);
        project->Descriptor().ctrl.modelCode = c.model;
        StandInMainWindow main;
        TFmEditor window(&main, GetAppContext(), GetMainWindowState());
        ASSERT_NO_FATAL_FAILURE(showActive(window));
        TLadderEditor *ed = window.Editor();
        LadderPicture::draw(*window.Program(), 0, {"EVE=T1"});
        ed->RefreshView();
        ed->FocusGrid();
        ed->SelectCell(0, 0);
        answers->texts.clear();
        QTest::keyClick(focused(ed->ScrollBar()), Qt::Key_F6);
        ASSERT_TRUE(waitFor([&] { return ed->EditBox()->IsEditing(); }));
        QTest::keyClicks(ed->EditBox(), QStringLiteral("T0"));
        QTest::keyClick(ed->EditBox(), Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return !answers->texts.isEmpty(); }));
        EXPECT_TRUE(answers->texts.last().contains(c.says)) << answers->texts.last().toStdString();
        EXPECT_FALSE(answers->texts.last().contains(LoadText(60101))) << answers->texts.last().toStdString();
        QTest::keyClick(ed->EditBox(), Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return !ed->IsEditing(); }));
    }
}

// A description keeps what its file can hold: a character outside the file's code page is
// not taken and the box names it; accents, º, «», € and — are kept through a save.
TEST_F(LadderWindow, DescriptionsRefuseCharactersTheirFileCannotHold)
{
    TOperandDescription descriptions;
    OperandDescParams params;
    params.Descriptions = &descriptions;
    params.OperandType = R;
    TFmOpDesc d(nullptr, params, nullptr, project.get());
    d.show();
    answers->texts.clear();
    d.Grid()->item(3, 2)->setText(QStringLiteral("Seta \u2192 \u03A9 fim"));
    d.Grid()->item(4, 2)->setText(QStringLiteral("Temp \u2265 50 \u00B0C \u2713"));
    d.Grid()->item(5, 2)->setText(QStringLiteral("N\u00EDvel \u00BA \u00ABok\u00BB \u20AC \u2014 fim"));
    ASSERT_EQ(answers->texts.size(), 2) << answers->texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(answers->texts[0], SelectLanguageText(CodePageText::RefusalText(QStringLiteral("R0003"), QStringLiteral("\u2192\u03A9"))));
    EXPECT_TRUE(answers->texts[1].startsWith(QStringLiteral("R0004: os caracteres \"\u2265\" \"\u2713\" n\u00E3o existem")))
        << answers->texts[1].toStdString();
    saveScreenshot(&d, QStringLiteral("ladder_descriptions_refused_characters"));
    // A comma would end the tag in the file: refused, naming the tag and why.
    d.Grid()->item(3, 1)->setText(QStringLiteral("X,Y=Z"));
    ASSERT_EQ(answers->texts.size(), 3);
    EXPECT_TRUE(answers->texts[2].startsWith(QStringLiteral("O TAG \"X,Y=Z\" de R0003 n\u00E3o foi aceito: um TAG n\u00E3o pode ter v\u00EDrgula")))
        << answers->texts[2].toStdString();
    EXPECT_EQ(descriptions.GetTag(R, 3), QString());
    d.accept();

    const QString path = dataFile(QStringLiteral("CODEPAGE.ODF"));
    ASSERT_EQ(descriptions.Save(path), 0);
    TOperandDescription read;
    ASSERT_EQ(read.Load(path), 0);
    EXPECT_EQ(read.DescriptionText(R, 3), QStringLiteral("Seta   fim"));
    EXPECT_EQ(read.DescriptionText(R, 4), QStringLiteral("Temp  50 \u00B0C"));
    EXPECT_EQ(read.DescriptionText(R, 5), QStringLiteral("N\u00EDvel \u00BA \u00ABok\u00BB \u20AC \u2014 fim"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains('?'));
}

TEST_F(LadderWindow, PidPropertiesCheckTheirInput)
{
    TBaseLadderProg prog;
    const TPidRecord before = *prog.PidRecord(2);
    TFmPidProp dialog(nullptr, 2, &prog);
    dialog.Edit("EdOvMin")->setText(QStringLiteral("10"));
    dialog.Edit("EdOvMax")->setText(QStringLiteral("90"));
    dialog.Edit("EdOvIni")->setText(QStringLiteral("5"));
    EXPECT_EQ(dialog.ReadControls(), 30740);
    dialog.Edit("EdOvIni")->setText(QStringLiteral("12.5"));
    EXPECT_EQ(dialog.ReadControls(), 30739);
    EXPECT_EQ(*prog.PidRecord(2), before);
    EXPECT_EQ(dialog.Edit("EdOvMax")->text(), QStringLiteral("90"));
    TFmPidProp fresh(nullptr, 2, &prog);
    EXPECT_EQ(fresh.Edit("EdOvMax")->text(), QStringLiteral("100"));
}

TEST_F(LadderWindow, UserWritesAProgramFromScratch)
{
    StandInMainWindow main;
    auto window = std::make_unique<TFmEditor>(&main, GetAppContext(), GetMainWindowState());
    ASSERT_EQ(window->Status(), 0);
    window->resize(780, 560);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    TLadderEditor *ed = window->Editor();
    TLadderDocument *prog = window->Program();
    ed->FocusGrid();
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(focused(ed->ScrollBar()), k, m);
        QCoreApplication::processEvents();
    };
    const auto type = [&](const QString &text) {
        ASSERT_TRUE(ed->EditBox()->IsEditing());
        QTest::keyClicks(ed->EditBox(), text);
    };
    const auto enter = [&] {
        QTest::keyClick(ed->EditBox(), Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return !ed->EditBox()->IsEditing() || ed->EditBox()->isVisible(); }));
        QCoreApplication::processEvents();
    };
    // The entry ends at once; it is applied when its end message arrives.
    const auto settled = [&] {
        const bool done = waitFor([&] { return !ed->IsEditing(); });
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return done;
    };

    // A contact by its key, with its operand typed in place.
    key(Qt::Key_A);
    type(QStringLiteral("1"));
    enter();
    ASSERT_TRUE(settled());
    // A timer: both of its rows ask for their operand, top to bottom.
    key(Qt::Key_Right);
    key(Qt::Key_T);
    type(QStringLiteral("20"));
    QTest::keyClick(ed->EditBox(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return ed->EditBox()->IsEditing() && ed->CursorLine() == 1; }));
    type(QStringLiteral("21"));
    enter();
    ASSERT_TRUE(settled());
    // A coil typed at column 2 goes to the last column.
    ed->SelectCell(0, 2);
    key(Qt::Key_B);
    EXPECT_EQ(ed->CursorColumn(), 9);
    type(QStringLiteral("100"));
    enter();
    ASSERT_TRUE(settled());
    // Links from the timer to the coil.
    for (int c = 2; c < 9; ++c) {
        ed->SelectCell(0, c);
        if (TBaseLadElement::ElementCode(*prog->CellAt(0, c)) != LadderCode::HorizontalLink)
            key(Qt::Key_H);
    }
    // The end of the program, from its palette button.
    ed->SelectCell(2, 0);
    QTest::mouseClick(window->Button(QStringLiteral("TbFlux"), 5), Qt::LeftButton);
    ASSERT_TRUE(settled());
    EXPECT_EQ(LadderPicture::picture(*prog, 0, 3),
              (QStringList{"NOC=R1 TMR=M20 - - - - - - - RLY=R100", "- :=M21 . . . . . . . .",
                           "- - - - - - - - - ENP"}));

    // A tag for the contact: F6 opens the entry, Ctrl switches to the tag, Yes binds it.
    ed->SelectCell(0, 0);
    key(Qt::Key_F6);
    ASSERT_TRUE(ed->EditBox()->IsEditing());
    EXPECT_EQ(ed->EditBox()->text(), QStringLiteral("R1"));
    QTest::keyClick(ed->EditBox(), Qt::Key_Control);
    ASSERT_TRUE(ed->EditBox()->State().IsTagMode());
    type(QStringLiteral("partida"));
    enter();
    ASSERT_TRUE(settled());
    EXPECT_EQ(ed->Descriptions()->GetTag(R, 1), QStringLiteral("PARTIDA"));
    EXPECT_EQ(ed->CellOperandText(0, 0, 0), QStringLiteral("PARTIDA"));

    // An entry cancelled with Esc changes nothing and says nothing.
    const int shownBefore = answers->texts.size();
    ed->SelectCell(0, 9);
    key(Qt::Key_F6);
    type(QStringLiteral("5"));
    QTest::keyClick(ed->EditBox(), Qt::Key_Escape);
    ASSERT_TRUE(settled());
    EXPECT_EQ(TBaseLadElement::OperandNumber(*prog->CellAt(0, 9)), 100);
    EXPECT_EQ(answers->texts.size(), shownBefore);

    // Toggle the contact and back.
    ed->SelectCell(0, 0);
    key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(TBaseLadElement::ElementCode(*prog->CellAt(0, 0)), 3);
    key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(TBaseLadElement::ElementCode(*prog->CellAt(0, 0)), 2);

    // Documentation of the rung, typed into its row.
    key(Qt::Key_F5);
    ASSERT_TRUE(ed->IsDocumentationActive());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Partida do motor"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !ed->IsDocumentationActive(); }));
    EXPECT_TRUE(prog->DocumentationText(0).startsWith(QStringLiteral("Partida do motor")));
    saveScreenshot(window.get(), QStringLiteral("ladder_editor_program"));

    // The operand descriptions: describe the contact in its table.
    onModal<TFmOpDesc>([](TFmOpDesc *d) {
        saveScreenshot(d, QStringLiteral("ladder_operand_descriptions"));
        d->Grid()->item(1, 2)->setText(QStringLiteral("Botão de partida"));
        d->accept();
    });
    key(Qt::Key_F7);
    EXPECT_EQ(ed->Descriptions()->DescriptionText(R, 1), QStringLiteral("Botão de partida"));

    // Copy the rung into a second editor.
    ed->SelectCell(0, 0);
    key(Qt::Key_I, Qt::ControlModifier);
    ed->SelectCell(1, 0);
    key(Qt::Key_F, Qt::ControlModifier);
    key(Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(QLatin1String(LadderClipboardBlock::MimeType)));
    {
        TLadderDocument other;
        QWidget owner;
        EditorContext ctx;
        ctx.Viewer.Program = &other;
        TLadderEditor second(&owner, ctx);
        second.resize(600, 400);
        EXPECT_EQ(second.ClipboardCommand(16), 0);
        EXPECT_EQ(LadderPicture::picture(other, 0, 2), LadderPicture::picture(*prog, 0, 2));
        EXPECT_EQ(other.DocumentationText(0), prog->DocumentationText(0));
        EXPECT_EQ(second.Descriptions()->GetTag(R, 1), QStringLiteral("PARTIDA"));
    }
    key(Qt::Key_R, Qt::ControlModifier);

    // Find and replace: the timer's operands M20..M21 become M30..M31; then find M31.
    onModal<TFmFind>([](TFmFind *d) {
        d->FindEdit()->setText(QStringLiteral("M20"));
        d->ReplaceEdit()->setText(QStringLiteral("M30"));
        d->QuantityEdit()->setText(QStringLiteral("2"));
        d->AdvancedBox()->setChecked(true);
        d->ReplaceClicked();
        saveScreenshot(d, QStringLiteral("ladder_find_dialog"));
        d->FindEdit()->setText(QStringLiteral("m31"));
        d->FindClicked();
    });
    key(Qt::Key_F3);
    EXPECT_EQ(ed->CursorLine(), 1);
    EXPECT_EQ(ed->CursorColumn(), 1);
    EXPECT_EQ(LadderPicture::picture(*prog, 0, 2),
              (QStringList{"NOC=R1 TMR=M30 - - - - - - - RLY=R100", "- :=M31 . . . . . . . ."}));

    // The dialog is kept for the next find, which shows it as a dialog made anew for the
    // request would: the cursor's operand, no replacement, a quantity of 1.
    bool reopened = false;
    onModal<TFmFind>([ed, &reopened](TFmFind *d) {
        reopened = true;
        TFmFind fresh(nullptr, ed->Request());
        const auto current = [](TFmFind *f, const char *grid) {
            return f->findChild<QTableView *>(QLatin1String(grid))->currentIndex().row();
        };
        EXPECT_EQ(d->FindEdit()->text(), QStringLiteral("M0031"));
        EXPECT_EQ(d->FindEdit()->text(), fresh.FindEdit()->text());
        EXPECT_EQ(d->ReplaceEdit()->text(), fresh.ReplaceEdit()->text());
        EXPECT_EQ(d->QuantityEdit()->text(), QStringLiteral("1"));
        EXPECT_EQ(d->AdvancedBox()->isChecked(), fresh.AdvancedBox()->isChecked());
        EXPECT_EQ(current(d, "SgSrc"), 31);
        EXPECT_EQ(current(d, "SgDst"), current(&fresh, "SgDst"));
        d->reject();
    });
    key(Qt::Key_F3);
    EXPECT_TRUE(reopened);
    EXPECT_EQ(ed->CursorLine(), 1);
    // An operand past its type's range is refused with the range, once, and the dialog
    // stays for the next search.
    answers->texts.clear();
    bool stayed = false;
    onModal<TFmFind>([&stayed](TFmFind *d) {
        d->FindEdit()->setText(QStringLiteral("M99999"));
        d->FindClicked();
        stayed = d->isVisible();
        d->reject();
    });
    key(Qt::Key_F3);
    ASSERT_EQ(answers->texts.size(), 1) << qPrintable(answers->texts.join(QLatin1Char('|')));
    EXPECT_TRUE(answers->texts.first().contains(QStringLiteral("M0000..M8191"))) << qPrintable(answers->texts.first());
    EXPECT_TRUE(stayed);
    EXPECT_EQ(ed->CursorLine(), 1);

    // Save the work copies and read them back.
    GetMainWindowState().UnflushedMask = 0x13;
    bool saved = false;
    ASSERT_EQ(window->SaveIfModified(saved), 0);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(main.received(ProjectPartMessage::Number, ProjectPartMessage::LadderProgram));
    const QStringList expected = LadderPicture::picture(*prog, 0, 3);
    window->close();
    EXPECT_TRUE(waitFor([&] { return main.received(ViewerMessage::EditorClosed, 1); }));
    window.reset();
    EXPECT_EQ(GetAppContext().LadderEditorWindow, nullptr);

    TLadderDocument reread;
    ASSERT_EQ(reread.LoadFromFile(project->GetWorkFilePath(QStringLiteral("LBF"))), 0);
    EXPECT_EQ(LadderPicture::picture(reread, 0, 3), expected);
    EXPECT_TRUE(reread.DocumentationText(0).startsWith(QStringLiteral("Partida do motor")));
    TOperandDescription odf;
    ASSERT_EQ(odf.Load(project->GetWorkFilePath(QStringLiteral("ODF"))), 0);
    EXPECT_EQ(odf.GetTag(R, 1), QStringLiteral("PARTIDA"));

    SintaxCheckOptions options;
    options.Descriptor = &project->Descriptor();
    options.Terminal = &project->Mmi();
    TSintaxCheck check(*project->Env(), options);
    int line = -1, column = -1;
    EXPECT_EQ(check.Check(line, column), 0) << line << "," << column;
}

TEST_F(LadderWindow, SaveAbandonAndUnknownController)
{
    StandInMainWindow main;
    {
        TFmEditor window(&main, GetAppContext(), GetMainWindowState());
        ASSERT_EQ(window.Status(), 0);
        // Ctrl+S with only the unsaved mask set does nothing; with nothing modified it asks.
        GetMainWindowState().UnsavedMask = 0x2;
        answers->texts.clear();
        EXPECT_EQ(window.RunCommand(220), 0);
        EXPECT_TRUE(answers->texts.isEmpty());
        GetMainWindowState().UnsavedMask = 0;
        answers->answers = {MbAnswer::Yes};
        EXPECT_EQ(window.RunCommand(220), 0);
        EXPECT_EQ(answers->texts.size(), 1);
        EXPECT_TRUE(main.received(ViewerMessage::SaveProject, 0));
        // Abandon answered No leaves the window open.
        window.show();
        answers->answers = {MbAnswer::No};
        EXPECT_EQ(window.RunCommand(219), 0);
        EXPECT_TRUE(window.isVisible());
        // Compile, load and debug is the main window's.
        EXPECT_EQ(window.RunCommand(214), 0);
        EXPECT_TRUE(waitFor([&] { return main.received(ViewerMessage::EditorClosed, 3); }));
    }
    EXPECT_EQ(GetAppContext().LadderEditorWindow, nullptr);

    project->Descriptor().ctrl.modelCode = 777;
    answers->texts.clear();
    TFmEditor unknown(&main, GetAppContext(), GetMainWindowState());
    EXPECT_EQ(unknown.Status(), LadderStatus::ControllerNotRecognised);
    EXPECT_TRUE(waitFor([&] { return answers->texts.size() == 1; }));
}

// Operands typed in place at and past each kind's limit (I and O 0..15, E and S 0..1,
// four X texts): one that fits is written whole; one outside what the controller and
// its modules offer is refused with its message and the field keeps the typed text.
TEST_F(LadderWindow, TypedOperandsAreTakenWholeOrRefused)
{
    project->Descriptor().ctrl.textCount = 4;
    StandInMainWindow main;
    TFmEditor window(&main, GetAppContext(), GetMainWindowState());
    ASSERT_EQ(window.Status(), 0);
    window.resize(780, 560);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    TLadderEditor *ed = window.Editor();
    TLadderDocument *prog = window.Program();
    // MOV's rows take RMDIOEKQXWLY and RMDOSXL; FIL's second row takes T.
    LadderPicture::draw(*prog, 0, {"MOV=M1", ":=M2", ". ", "FIL=M1", ":=T1", ":=M3"});
    for (int type : {K, Q, W, Y})
        ASSERT_EQ(ed->Descriptions()->SetConstant(type, 499, QStringLiteral("1"), 0, 1), 0);
    ed->RefreshView();

    const QString channel = QStringLiteral("Canal não disponível neste controlador");
    const QString range = QStringLiteral("Variável especificada fora da faixa disponível");
    // A refused operand's message ends with what the configuration offers for its type.
    struct Case {
        int line;
        const char *typed;
        const char *offered; // null: taken
    };
    const char *const r = "R0000..R8191", *const m = "M0000..M8191", *const d = "D0000..D8191",
                      *const l = "L0000..L8191", *const k = "K0000..K0499", *const q = "Q0000..Q0499",
                      *const w = "W0000..W0499", *const y = "Y0000..Y0499", *const x = "X0000..X0003",
                      *const i = "I0000..I0015", *const o = "O0000..O0015", *const e = "E0000..E0001",
                      *const sOut = "S0000..S0001", *const t = "T0000..T32767";
    const Case cases[] = {
        {0, "R8191", nullptr}, {0, "R8192", r},     {0, "M8191", nullptr}, {0, "M8192", m},
        {0, "D8191", nullptr}, {0, "D8192", d},     {0, "L8191", nullptr}, {0, "L8192", l},
        {0, "K499", nullptr},  {0, "K500", k},      {0, "Q499", nullptr},  {0, "Q500", q},
        {0, "W499", nullptr},  {0, "W500", w},      {0, "Y499", nullptr},  {0, "Y500", y},
        {0, "X3", nullptr},    {0, "X4", x},        {0, "I15", nullptr},   {0, "I16", i},
        {0, "I99", i},         {0, "O15", nullptr}, {0, "O30", o},         {0, "O999", o},
        {0, "E1", nullptr},    {0, "E2", e},        {1, "S1", nullptr},    {1, "S2", sOut},
        {4, "T32767", nullptr}, {4, "T32768", t},   {0, "R-1", r},
    };
    ed->FocusGrid();
    for (const Case &c : cases) {
        const QString typed = QString::fromLatin1(c.typed);
        SCOPED_TRACE(typed.toStdString());
        const LadderCell before = *prog->CellAt(c.line, 0);
        const int shown = answers->texts.size();
        ed->SelectCell(c.line, 0);
        QTest::keyClick(focused(ed->ScrollBar()), Qt::Key_F6);
        ASSERT_TRUE(waitFor([&] { return ed->EditBox()->IsEditing(); }));
        QTest::keyClicks(ed->EditBox(), typed);
        EXPECT_EQ(ed->EditBox()->text(), typed);
        QTest::keyClick(ed->EditBox(), Qt::Key_Return);
        if (!c.offered) {
            ASSERT_TRUE(waitFor([&] { return !ed->IsEditing() && !(*prog->CellAt(c.line, 0) == before); }));
            const LadderCell &cell = *prog->CellAt(c.line, 0);
            EXPECT_EQ(TBaseLadElement::OperandLetter(TBaseLadElement::OperandType(cell)), typed.at(0));
            EXPECT_EQ(TBaseLadElement::OperandNumber(cell), typed.mid(1).toInt());
            EXPECT_EQ(answers->texts.size(), shown);
            continue;
        }
        // Refused: the message, then the field again with the user's text; the cell as it was.
        ASSERT_TRUE(waitFor([&] { return answers->texts.size() > shown && ed->EditBox()->isVisible(); }));
        const bool io = QStringLiteral("IOES").contains(typed.at(0));
        EXPECT_TRUE(answers->texts.last().contains(io ? channel : range)) << answers->texts.last().toStdString();
        EXPECT_TRUE(answers->texts.last().endsWith(QStringLiteral("Faixa válida: ") + QLatin1String(c.offered)))
            << answers->texts.last().toStdString();
        EXPECT_TRUE(ed->EditBox()->IsEditing());
        EXPECT_EQ(ed->EditBox()->text(), typed);
        EXPECT_EQ(*prog->CellAt(c.line, 0), before);
        if (typed == QLatin1String("O999"))
            saveScreenshot(&window, QStringLiteral("ladder_operand_refused"));
        QTest::keyClick(ed->EditBox(), Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return !ed->IsEditing(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(*prog->CellAt(c.line, 0), before);
    }
}

// Ctrl+A in the operand field, as a keyboard sends it (Ctrl down, A, Ctrl up), selects
// what typing replaces: the operand typed after it is taken, on a new contact ("R ?") and
// on one that has its operand. Ctrl alone still switches to the tag.
TEST_F(LadderWindow, SelectAllThenTypingReplacesTheOperand)
{
    StandInMainWindow main;
    TFmEditor window(&main, GetAppContext(), GetMainWindowState());
    ASSERT_EQ(window.Status(), 0);
    window.resize(780, 560);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    TLadderEditor *ed = window.Editor();
    TLadderDocument *prog = window.Program();
    LadderPicture::draw(*prog, 0, {"NOC=R1"});
    ed->RefreshView();
    ed->FocusGrid();
    const auto selectAll = [&] {
        QTest::keyPress(ed->EditBox(), Qt::Key_Control, Qt::ControlModifier);
        QTest::keyClick(ed->EditBox(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyRelease(ed->EditBox(), Qt::Key_Control, Qt::NoModifier);
    };
    const struct {
        int line;
        Qt::Key opens; // A: a new contact; F6: the contact's operand
        const char *typed;
    } cases[] = {{1, Qt::Key_A, "I1"}, {0, Qt::Key_F6, "O5"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        const int shown = answers->texts.size();
        ed->SelectCell(c.line, 0);
        QTest::keyClick(focused(ed->ScrollBar()), c.opens);
        ASSERT_TRUE(waitFor([&] { return ed->EditBox()->IsEditing(); }));
        selectAll();
        EXPECT_FALSE(ed->EditBox()->State().IsTagMode());
        QTest::keyClicks(ed->EditBox(), QString::fromLatin1(c.typed));
        EXPECT_EQ(ed->EditBox()->text(), QString::fromLatin1(c.typed));
        saveScreenshot(&window, QStringLiteral("ladder_select_all_%1").arg(QLatin1String(c.typed)));
        QTest::keyClick(ed->EditBox(), Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return !ed->IsEditing(); })) << answers->texts.join('|').toStdString();
        QCoreApplication::sendPostedEvents();
        const LadderCell &cell = *prog->CellAt(c.line, 0);
        EXPECT_EQ(TBaseLadElement::OperandLetter(TBaseLadElement::OperandType(cell)), QLatin1Char(c.typed[0]));
        EXPECT_EQ(TBaseLadElement::OperandNumber(cell), QString::fromLatin1(c.typed + 1).toInt());
        EXPECT_EQ(answers->texts.size(), shown) << answers->texts.join('|').toStdString();
    }

    // Ctrl pressed and released alone switches to the tag.
    ed->SelectCell(0, 0);
    QTest::keyClick(focused(ed->ScrollBar()), Qt::Key_F6);
    ASSERT_TRUE(waitFor([&] { return ed->EditBox()->IsEditing(); }));
    QTest::keyPress(ed->EditBox(), Qt::Key_Control, Qt::ControlModifier);
    QTest::keyRelease(ed->EditBox(), Qt::Key_Control, Qt::NoModifier);
    EXPECT_TRUE(ed->EditBox()->State().IsTagMode());
    QTest::keyClick(ed->EditBox(), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return !ed->IsEditing(); }));
}

// The H key lays a link as the palette's link button does; deleting a contact leaves a
// link in its place, so the rung stays closed.
TEST_F(LadderWindow, LinkKeyAndContactDeletionKeepTheRungClosed)
{
    StandInMainWindow main;
    TFmEditor window(&main, GetAppContext(), GetMainWindowState());
    TLadderEditor *ed = window.Editor();
    TLadderDocument *prog = window.Program();
    LadderPicture::draw(*prog, 0, {"NOC=R1 NOC=R2 . . . . . . . RLY=R3", "NOC=R4 . . . . . . . . RLY=R5"});
    ASSERT_NO_FATAL_FAILURE(showActive(window));
    ed->SelectCell(0, 2);
    key(window, Qt::Key_H);
    ed->SelectCell(1, 1);
    QTest::mouseClick(window.Button(QStringLiteral("TbBasic"), 0), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(LadderPicture::picture(*prog, 0, 2),
              (QStringList{"NOC=R1 NOC=R2 - - - - - - - RLY=R3", "NOC=R4 - - - - - - - - RLY=R5"}));
    ed->SelectCell(0, 1);
    key(window, Qt::Key_Delete);
    ed->SelectCell(1, 0);
    key(window, Qt::Key_Delete);
    EXPECT_EQ(LadderPicture::picture(*prog, 0, 2),
              (QStringList{"NOC=R1 - - - - - - - - RLY=R3", "- - - - - - - - - RLY=R5"}));
    saveScreenshot(&window, QStringLiteral("ladder_link_key_and_deletion"));
}

// A contact put on an empty line draws its links to the left rail and to the line's
// end; deleted, it leaves the line visibly open there, never a bare link from rail to
// end (which the compiler refuses as a short circuit). Deleted from a line with a coil,
// it leaves the coil on a closed rung.
TEST_F(LadderWindow, DeletingALoneContactLeavesItsLineOpen)
{
    StandInMainWindow main;
    TFmEditor window(&main, GetAppContext(), GetMainWindowState());
    TLadderEditor *ed = window.Editor();
    TLadderDocument *prog = window.Program();
    LadderPicture::draw(*prog, 1, {". . . . . . . . . RLY=R5"});
    ASSERT_NO_FATAL_FAILURE(showActive(window));
    // A contact typed at (line, 3) with its operand.
    const auto contactAt = [&](int line) {
        ed->SelectCell(line, 3);
        key(window, Qt::Key_A);
        ASSERT_TRUE(ed->EditBox()->IsEditing());
        QTest::keyClicks(ed->EditBox(), QStringLiteral("1"));
        QTest::keyClick(ed->EditBox(), Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return !ed->IsEditing(); }));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    };
    for (int line : {0, 1}) {
        ASSERT_NO_FATAL_FAILURE(contactAt(line));
        const QStringList drawn = LadderPicture::picture(*prog, line, 1).front().split(QLatin1Char(' '));
        EXPECT_EQ(drawn.mid(0, 3), (QStringList{"-", "-", "-"})) << line;
        EXPECT_TRUE(drawn[3].startsWith(QLatin1String("NOC"))) << drawn.join(QLatin1Char(' ')).toStdString();
        ed->SelectCell(line, 3);
        key(window, Qt::Key_Delete);
    }
    EXPECT_EQ(LadderPicture::picture(*prog, 0, 2),
              (QStringList{"- - - . - - - - - -", "- - - - - - - - - RLY=R5"}));
    saveScreenshot(&window, QStringLiteral("ladder_lone_contact_deleted"));
}

// The editor and the windows it opens show every text in the program's language: the
// editor's palettes, find and replace, the available operands, the operand descriptions
// and the PID properties.
TEST_F(LadderWindow, EditorWindowsShowTheProgramsLanguage)
{
    StandInMainWindow main;
    TLadderDocument doc;
    LadderPicture::draw(doc, 0, {"NOC=M20 - - - - - - - - RLY=M40"});
    TOperandDescription descriptions;
    FindRequest request;
    request.Program = &doc;
    request.Descriptions = &descriptions;
    request.ReplaceAllowed = true;
    request.Advanced = true;
    request.App = &GetAppContext();
    OperandDescParams params;
    params.Program = &doc;
    params.Descriptions = &descriptions;
    using Make = std::function<std::unique_ptr<QWidget>()>;
    const struct {
        const char *name;
        Make make;
    } windows[] = {
        {"editor", [&] { return std::make_unique<TFmEditor>(&main, GetAppContext(), GetMainWindowState()); }},
        {"find", [&] { return std::make_unique<TFmFind>(nullptr, request); }},
        {"available", [&] { return std::make_unique<TFmAvail>(nullptr, &doc, project.get(), nullptr); }},
        {"descriptions", [&] { return std::make_unique<TFmOpDesc>(nullptr, params, nullptr, project.get()); }},
        {"pid", [&] { return std::make_unique<TFmPidProp>(nullptr, 2, &doc); }},
    };
    for (const language_check::Language *lang : {&language_check::kEnglish, &language_check::kPortuguese}) {
        SetTextLanguage(lang->text);
        for (const auto &w : windows) {
            SCOPED_TRACE(std::string(w.name) + " in " + lang->name);
            std::unique_ptr<QWidget> window = w.make();
            window->show();
            const QStringList foreign = language_check::foreignTexts(window.get(), *lang);
            EXPECT_TRUE(foreign.isEmpty()) << foreign.join(QStringLiteral(" | ")).toStdString();
            if (lang == &language_check::kEnglish)
                saveScreenshot(window.get(), QStringLiteral("ladder_%1_english").arg(QLatin1String(w.name)));
        }
    }
    SetTextLanguage(0);
}
