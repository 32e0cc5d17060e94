// What the user types and chooses in the real main window is what is stored and shown:
// a name being typed reaches the file by every road of saving, a lone Ctrl on a row in a
// group leaves the keyboard on that row, the filter row follows the mask and the shift,
// and each row of a command carries its own caption.

#include "OmbrelWindowSupport.h"

#include "ombrel/CommandTable.h"
#include "ombrel/OPActions.h"
#include "ombrel/OPField.h"
#include "ombrel/OPScreens.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <functional>

namespace {

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmOmbrelMain::SetChannelName(QStringLiteral("ombrel-typed-test-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

class OmbrelTypedValuesTest : public OmbrelWindowFixture
{
protected:
    // A new VOJ930 project in `file` with one screen, saved; the window active.
    void newProjectWithAScreen(const QString &file)
    {
        ASSERT_NO_FATAL_FAILURE(newProjectFor(file));
        select(ItemType::Screens);
        trigger("acAddScreen");
        trigger("AcSave");
        ASSERT_FALSE(base()->IsModified());
        ASSERT_NO_FATAL_FAILURE(activate());
    }
    TOPBase *base() const { return window->Workspace(); }
    TOPScreen *screen() const { return static_cast<TOPScreen *>(base()->Screens()->ItemAt(0)); }
    // The entry of the Project menu opened with Alt+P and reached with the arrows.
    void menuByKeyboard(const char *action)
    {
        QTest::keyClick(focused(), Qt::Key_P, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }, 10000));
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QAction *wanted = window->Action(QLatin1String(action));
        for (int i = 0; i < 20 && menu->activeAction() != wanted; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        ASSERT_EQ(menu->activeAction(), wanted) << action;
        QTest::keyClick(menu, Qt::Key_Return);
        settle();
    }
    // The name of the first screen in the file.
    static QString storedName(const QString &file)
    {
        TOPBase reread(ombrel::GetGlobEnv());
        EXPECT_EQ(reread.LoadProject(file), 0);
        return reread.Screens()->Count() > 0 ? reread.Screens()->ItemAt(0)->Name : QString();
    }
    void shot(const QString &name)
    {
        const QString folder = QStringLiteral(KORVEL_BINARY_DIR "/screenshots");
        QDir().mkpath(folder);
        EXPECT_TRUE(window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
};

} // namespace

// A screen's new name typed in the grid's name row (or in the tree's label) and not
// confirmed with Enter is written by each road of saving: Ctrl+S in Portuguese and
// English, the tool bar's Save, the menu's Save, Save As and Close reached by the
// keyboard. The file holds the name the tree and the grid show, and nothing is left
// modified.
TEST_F(OmbrelTypedValuesTest, ANameBeingTypedIsWrittenByEveryRoadOfSaving)
{
    struct Road {
        const char *what;
        int language;
        bool inTree;
        std::function<void(const QString &saveAs)> save;
        bool closes = false;
    };
    const Road roads[] = {
        {"ctrl_s", 1046, false, [](const QString &) {
             QTest::keyClick(focused(), Qt::Key_S, Qt::ControlModifier);
         }},
        {"ctrl_s_english", 1033, false, [](const QString &) {
             QTest::keyClick(focused(), Qt::Key_S, Qt::ControlModifier);
         }},
        {"ctrl_s_tree_label", 1046, true, [](const QString &) {
             QTest::keyClick(focused(), Qt::Key_S, Qt::ControlModifier);
         }},
        {"tool_bar", 1046, false, [this](const QString &) {
             auto *bar = window->findChild<QToolBar *>(QStringLiteral("ToolBar1"));
             ASSERT_NE(bar, nullptr);
             auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(window->Action(QStringLiteral("AcSave"))));
             ASSERT_NE(button, nullptr);
             QTest::mouseClick(button, Qt::LeftButton);
         }},
        {"menu", 1046, false, [this](const QString &) { menuByKeyboard("AcSave"); }},
        {"save_as", 1046, false, [this](const QString &saveAs) {
             chooseFile(saveAs);
             menuByKeyboard("AcSaveAs");
         }},
        {"close", 1046, false, [this](const QString &) { menuByKeyboard("acClose"); }, true},
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.what);
        languageId = road.language;
        open();
        const QString name = QString::fromLatin1(road.what);
        const QString file = path(name + QStringLiteral(".OPJ"));
        const QString saveAs = path(name + QStringLiteral("_COPIA.OPJ"));
        ASSERT_NO_FATAL_FAILURE(newProjectWithAScreen(file));
        const QString old = screen()->Name;
        QTreeWidgetItem *node = select(ItemType::Screen, old);
        ASSERT_NO_FATAL_FAILURE(activate());
        if (road.inTree) {
            window->Tree()->setFocus();
            window->Tree()->editItem(node, 0);
            ASSERT_TRUE(QTest::qWaitFor([] { return qobject_cast<QLineEdit *>(QApplication::focusWidget()); }, 5000));
            auto *label = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            label->selectAll();
            QTest::keyClicks(label, QStringLiteral("Entrada"));
        } else {
            ASSERT_TRUE(editor()->SelectField(0)); // the name
            ASSERT_TRUE(editor()->Edit()->hasFocus());
            QTest::keyClicks(focused(), QStringLiteral("Entrada"));
        }
        presenter.texts.clear();
        ASSERT_NO_FATAL_FAILURE(road.save(saveAs));
        settle();
        EXPECT_EQ(storedName(road.what == QLatin1String("save_as") ? saveAs : file), QStringLiteral("Entrada"));
        if (road.closes) {
            EXPECT_FALSE(base()->IsOpen());
            EXPECT_EQ(presenter.texts.size(), 1) << "the question of the modified project";
        } else {
            EXPECT_TRUE(base()->IsOpen());
            EXPECT_FALSE(base()->IsModified());
            EXPECT_EQ(screen()->Name, QStringLiteral("Entrada"));
            const QTreeWidgetItem *node = window->Tree()->FindNode(window->Tree()->ProjectNode(), ItemType::Screen, screen());
            ASSERT_NE(node, nullptr);
            EXPECT_TRUE(node->text(0).contains(QStringLiteral("Entrada"))) << node->text(0).toStdString();
            EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join('|').toStdString();
        }
        shot(QStringLiteral("OmbrelTyped_name_saved_by_%1").arg(name));
        close();
    }
}

// A lone Ctrl on an action row inside a group (a screen's actions, a key's group)
// switches the row and leaves the group open, the row in sight and the keyboard on it.
TEST_F(OmbrelTypedValuesTest, ALoneCtrlInAGroupKeepsTheRowInSightWithTheKeyboard)
{
    open();
    ASSERT_NO_FATAL_FAILURE(newProjectWithAScreen(path(QStringLiteral("GRUPOS.OPJ"))));
    struct Row {
        const char *what;
        int type;
        QString node;
        int group, row;
    };
    const Row rows[] = {{"screen_actions", ItemType::Screen, screen()->Name, 5, 6},
                        {"key_group", ItemType::Keyboard, {}, 0, 2}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        select(r.type, r.node);
        ASSERT_NO_FATAL_FAILURE(activate());
        TOPEditor *e = editor();
        ASSERT_EQ(e->SetGroupExpanded(r.group, true), 0);
        ASSERT_TRUE(e->SelectField(r.row));
        const QString before = e->Field(r.row)->ListEntry(0);
        QTest::keyClick(focused(), Qt::Key_Control);
        settle();
        EXPECT_NE(e->Field(r.row)->ListEntry(0), before) << "switched to the other list";
        EXPECT_TRUE(e->Field(r.group)->IsExpanded());
        EXPECT_GE(e->RowOfField(e->Field(r.row)), 1);
        EXPECT_EQ(e->CurrentRowId(), r.row);
        EXPECT_TRUE(e->ComboBox()->isVisible());
        EXPECT_TRUE(e->ComboBox()->hasFocus());
        shot(QStringLiteral("OmbrelTyped_lone_ctrl_in_%1").arg(QLatin1String(r.what)));
    }
}

// The field's "Filtro" row says what the mask and the shift make of the value: a shift
// or a mask typed into the open group turns it on, their neutral values off, and
// choosing "Sim" opens the group to type them, the row saying "Não" until one is typed.
TEST_F(OmbrelTypedValuesTest, TheFilterRowShowsWhatTheMaskAndTheShiftMake)
{
    open();
    ASSERT_NO_FATAL_FAILURE(newProjectWithAScreen(path(QStringLiteral("FILTRO.OPJ"))));
    select(ItemType::Screen, screen()->Name);
    trigger("acAddField");
    auto *field = static_cast<TOPField *>(screen()->ItemAt(0));
    select(ItemType::Field, field->Name);
    constexpr int Filter = 13, Mask = 14, Shift = 15;
    const QString no = LoadText(55017), yes = LoadText(55016); // "Não", "Sim"
    ASSERT_EQ(editor()->Field(Filter)->DisplayText(), no);
    editor()->SetGroupExpanded(Filter, true);
    struct Step {
        int row;
        const char *typed;
        QString shown;
    };
    for (const Step &s : {Step{Shift, "3", yes}, Step{Shift, "0", no}, Step{Mask, "FF", yes}, Step{Mask, "FFFF", no}}) {
        SCOPED_TRACE(s.typed);
        type(s.row, QString::fromLatin1(s.typed));
        EXPECT_EQ(editor()->Field(Filter)->DisplayText(), s.shown);
    }
    // "Sim" opens the group; until a mask or a shift is typed the field has no filter, and
    // the row says so, as it does when the field is selected again.
    choose(Filter, 1);
    EXPECT_EQ(editor()->Field(Filter)->DisplayText(), no);
    EXPECT_TRUE(editor()->Field(Filter)->IsExpanded());
    EXPECT_GE(editor()->RowOfField(editor()->Field(Shift)), 1);
    shot(QStringLiteral("OmbrelTyped_filter_row"));
    select(ItemType::Screen, screen()->Name);
    select(ItemType::Field, field->Name);
    EXPECT_EQ(editor()->Field(Filter)->DisplayText(), no);
    editor()->SetGroupExpanded(Filter, true);
    type(Shift, QStringLiteral("2"));
    EXPECT_EQ(editor()->Field(Filter)->DisplayText(), yes);
    select(ItemType::Screen, screen()->Name);
    select(ItemType::Field, field->Name);
    EXPECT_EQ(editor()->Field(Filter)->DisplayText(), yes);
}

// The rows of a conditional call or jump ([048], [049]) carry the captions of what they
// edit: the test tag, then the true and the false action.
TEST_F(OmbrelTypedValuesTest, TheTestTagRowOfACallOrJumpHasItsOwnCaption)
{
    open();
    ASSERT_NO_FATAL_FAILURE(newProjectWithAScreen(path(QStringLiteral("ACAO.OPJ"))));
    select(ItemType::Commands);
    trigger("acAddCommand");
    const QString command = base()->Commands()->ItemAt(0)->Name;
    for (int code : {48, 49}) {
        SCOPED_TRACE(code);
        select(ItemType::Command, command);
        choose(1, CommandTypes::PositionOf(base()->Model()->Code(), code));
        const QStringList captions = CommandTypes::ParamCaptions(code);
        ASSERT_EQ(captions.size(), 3);
        EXPECT_EQ(editor()->Field(2)->CaptionText(), captions[0]);
        EXPECT_EQ(editor()->Field(3)->CaptionText(), captions[1]);
        EXPECT_EQ(editor()->Field(4)->CaptionText(), captions[2]);
    }
    shot(QStringLiteral("OmbrelTyped_call_action_captions"));
}

namespace {

// The screen's "Ações" band opens a group: it shows its +/- box where a click opens or
// closes it, in the band's white, and the box follows the group's state; a rename of the
// screen leaves the band open.
TEST_F(OmbrelTypedValuesTest, TheActionsBandShowsItsBoxAndARenameLeavesItOpen)
{
    open();
    ASSERT_NO_FATAL_FAILURE(newProjectWithAScreen(path(QStringLiteral("BANDA.OPJ"))));
    select(ItemType::Screen, screen()->Name);
    TOPEditor *e = editor();
    TPropEditorField *band = nullptr;
    for (int i = 0; i < e->FieldCount() && !band; ++i)
        if (e->Field(i)->Kind == PropKind::Caption && e->Field(i)->IsGroup())
            band = e->Field(i);
    ASSERT_NE(band, nullptr);
    const int index = e->RowId(band);
    const auto boxPixels = [&] {
        settle();
        const QImage image = e->viewport()->grab().toImage();
        const int top = e->RowOfField(band) * (e->RowHeight() + 1); // rows count from 1, below the header
        // The box's left side, and the middle of its vertical stroke (the "+" only).
        return std::pair{QColor(image.pixel(2, top + 12)), QColor(image.pixel(8, top + 9))};
    };
    for (bool expanded : {false, true}) {
        SCOPED_TRACE(expanded);
        e->SetGroupExpanded(index, expanded);
        const auto [side, stroke] = boxPixels();
        EXPECT_EQ(side, QColor(Qt::white));
        EXPECT_EQ(stroke == QColor(Qt::white), !expanded);
        shot(QStringLiteral("OmbrelTyped_actions_band_%1").arg(expanded ? "open" : "closed"));
    }
    // A rename lays the rows out again: the open band stays open, the other groups as they were.
    type(0, QStringLiteral("Entrada"));
    ASSERT_EQ(screen()->Name, QStringLiteral("Entrada"));
    settle();
    EXPECT_TRUE(editor()->Field(index)->IsExpanded());
    EXPECT_GE(editor()->RowOfField(editor()->Field(index + 1)), 1);
    shot(QStringLiteral("OmbrelTyped_actions_band_after_rename"));
}

} // namespace
