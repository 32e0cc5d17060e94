// Keys and clipboard roads of the real main window: Ctrl on an action row, the Ctrl
// shortcuts over it, a value typed and saved by a shortcut, a screen cut and pasted,
// and a project whose screen has no name.

#include "OmbrelWindowSupport.h"

#include "ombrel/ActionRef.h"
#include "ombrel/OPActions.h"
#include "ombrel/OPField.h"
#include "ombrel/OPKeyboard.h"
#include "ombrel/OPModel.h"
#include "ombrel/OPScreens.h"
#include "ombrel/PanelModelTable.h"
#include "ombrel/ui/DisplayWindow.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QSet>

#include <functional>
#include <limits>

namespace {

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmOmbrelMain::SetChannelName(QStringLiteral("ombrel-keys-test-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

class OmbrelKeysTest : public OmbrelWindowFixture
{
protected:
    void newProject(const QString &file) { newProjectFor(file); }
    // A new project with `count` items that `add` puts under `list`, saved and closed.
    void savedProjectWith(const QString &file, int list, const char *add, int count)
    {
        ASSERT_NO_FATAL_FAILURE(newProject(file));
        for (int i = 0; i < count; ++i) {
            select(list);
            trigger(add);
        }
        trigger("AcSave");
        trigger("acClose");
    }
    // Opens `file` through the window, as a user does; nothing is to be said.
    void openSaying(const QString &file)
    {
        presenter.texts.clear();
        chooseFile(file);
        trigger("AcOpen");
        EXPECT_TRUE(presenter.texts.isEmpty()) << joined().toStdString();
        ASSERT_TRUE(base()->IsOpen());
    }
    // The main window, with its display where it stands, into build/screenshots/<name>.png.
    void shot(const QString &name)
    {
        QPixmap picture = window->grab();
        if (QWidget *display = window->DisplayWindow(); display && display->isVisible()) {
            QPainter painter(&picture);
            painter.drawPixmap(display->geometry().topLeft() - window->geometry().topLeft(), display->grab());
        }
        const QString dir = QStringLiteral(KORVEL_BINARY_DIR "/screenshots");
        QDir().mkpath(dir);
        EXPECT_TRUE(picture.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
    TOPBase *base() const { return window->Workspace(); }
    QString joined() const { return presenter.texts.join(QLatin1Char('|')); }
};

} // namespace

// Each kind of action row (the model's start action, a screen's open action, a field's
// change action, a key's press action) set to a command: Ctrl+C and Ctrl+S leave it and
// the save writes it; a lone Ctrl switches the row to the macros with no macro chosen.
TEST_F(OmbrelKeysTest, CtrlShortcutsLeaveAnActionRowAndALoneCtrlSwitchesIt)
{
    open();
    ASSERT_NO_FATAL_FAILURE(activate());
    const QString file = path(QStringLiteral("ACOES.OPJ"));
    ASSERT_NO_FATAL_FAILURE(newProject(file));
    select(ItemType::Commands);
    trigger("acAddCommand");
    ASSERT_EQ(base()->Commands()->Count(), 1);
    TCustomDItem *command = base()->Commands()->ItemAt(0);
    const int32_t chosen = int32_t(ActionRef::CommandBit | uint32_t(command->Id));
    select(ItemType::Screens);
    trigger("acAddScreen");
    auto *screen = static_cast<TOPScreen *>(base()->Screens()->ItemAt(0));
    select(ItemType::Screen, screen->Name);
    trigger("acAddField");
    auto *field = static_cast<TOPField *>(screen->ItemAt(0));
    TOPModel *model = base()->Model();
    TOPKeyboard *keys = base()->Keyboard();

    struct Row {
        const char *what;
        int type;
        QString node;
        int group, row;
        std::function<int32_t()> get;
        std::function<void(int32_t)> set;
    };
    const Row rows[] = {
        {"model", ItemType::Model, {}, -1, 4, [&] { return model->InitialAction(); },
         [&](int32_t r) { model->SetInitialAction(r); }},
        {"screen", ItemType::Screen, screen->Name, 5, 6, [&] { return screen->ActionAt(0); },
         [&](int32_t r) { screen->SetActionAt(0, r); }},
        {"field", ItemType::Field, field->Name, -1, 11, [&] { return field->Get(TOPField::ChangeActionOffset); },
         [&](int32_t r) { field->Set(TOPField::ChangeActionOffset, r); }},
        {"key", ItemType::Keyboard, {}, 0, 1, [&] { return keys->PressAction(0); },
         [&](int32_t r) { keys->SetKey(0, keys->Level(0), r, keys->ReleaseAction(0)); }},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        r.set(int32_t(ActionRef::CommandBit)); // the command list, nothing chosen
        select(r.type, r.node);
        TOPEditor *e = editor();
        ASSERT_NE(e, nullptr);
        if (r.group >= 0)
            e->SetGroupExpanded(r.group, true);
        ASSERT_NO_FATAL_FAILURE(choose(r.row, indexOf(r.row, command->Name)));
        ASSERT_EQ(r.get(), chosen);
        // The row current with the keyboard in its box, in the main window (a screen's
        // display window opened beside it).
        ASSERT_NO_FATAL_FAILURE(activate());
        ASSERT_TRUE(editor()->SelectField(r.row));
        ASSERT_TRUE(editor()->ComboBox()->hasFocus());

        QTest::keyClick(focused(), Qt::Key_C, Qt::ControlModifier);
        settle();
        QTest::keyClick(focused(), Qt::Key_S, Qt::ControlModifier);
        settle();
        EXPECT_EQ(r.get(), chosen);
        EXPECT_EQ(editor()->Field(r.row)->DisplayText(), command->Name);
        EXPECT_FALSE(base()->IsModified()) << "Ctrl+S saved";
        shot(QStringLiteral("OmbrelKeys_ctrl_s_keeps_%1").arg(QString::fromLatin1(r.what).replace(QLatin1Char(' '), QLatin1Char('_'))));

        QTest::keyClick(focused(), Qt::Key_Control);
        settle();
        EXPECT_EQ(r.get(), 0) << "a lone Ctrl gives the macros, none chosen";
        EXPECT_EQ(editor()->Field(r.row)->DisplayText(), editor()->Field(r.row)->ListEntry(0));
        EXPECT_TRUE(base()->IsModified());
        r.set(chosen);
    }
    trigger("AcSave");
    TOPBase reread(ombrel::GetGlobEnv());
    ASSERT_EQ(reread.LoadProject(file), 0);
    EXPECT_EQ(reread.Model()->InitialAction(), chosen);
    EXPECT_TRUE(presenter.texts.isEmpty()) << joined().toStdString();
}

// A description typed into its row and saved with Ctrl+S before Enter is written: the
// save stores the value being edited first.
TEST_F(OmbrelKeysTest, CtrlSStoresTheValueBeingTyped)
{
    open();
    ASSERT_NO_FATAL_FAILURE(activate());
    const QString file = path(QStringLiteral("DESCR.OPJ"));
    ASSERT_NO_FATAL_FAILURE(newProject(file));
    select(ItemType::Screens);
    trigger("acAddScreen");
    trigger("AcSave");
    auto *screen = static_cast<TOPScreen *>(base()->Screens()->ItemAt(0));
    select(ItemType::Screen, screen->Name);
    ASSERT_NO_FATAL_FAILURE(activate());
    TOPEditor *e = editor();
    ASSERT_TRUE(e->SelectField(1)); // "Descrição"
    TPropInPlaceEdit *edit = e->Edit();
    ASSERT_TRUE(edit->hasFocus());
    QTest::keyClicks(edit, QStringLiteral("Entrada"));
    QTest::keyClick(focused(), Qt::Key_S, Qt::ControlModifier);
    settle();
    EXPECT_EQ(screen->Description(), QStringLiteral("Entrada"));
    EXPECT_FALSE(base()->IsModified());
    TOPBase reread(ombrel::GetGlobEnv());
    ASSERT_EQ(reread.LoadProject(file), 0);
    EXPECT_EQ(static_cast<TOPScreen *>(reread.Screens()->ItemAt(0))->Description(), QStringLiteral("Entrada"));
}

// A project saved with its first screen's name empty (an earlier build could write one)
// opens with both screens, and the check names the screen without a name.
TEST_F(OmbrelKeysTest, AProjectWithAScreenWithoutANameOpensAndTheCheckNamesIt)
{
    open();
    const QString file = path(QStringLiteral("SEMNOME.OPJ"));
    ASSERT_NO_FATAL_FAILURE(savedProjectWith(file, ItemType::Screens, "acAddScreen", 2));
    {
        TOPBase saved(ombrel::GetGlobEnv());
        ASSERT_EQ(saved.LoadProject(file), 0);
        ASSERT_EQ(saved.Screens()->Count(), 2);
        saved.Screens()->ItemAt(0)->Name.clear();
        saved.Screens()->ItemAt(0)->SetModified(true);
        ASSERT_EQ(saved.SaveProject(file), 0);
    }
    ASSERT_NO_FATAL_FAILURE(openSaying(file));
    ASSERT_EQ(base()->Screens()->Count(), 2);
    EXPECT_TRUE(base()->Screens()->ItemAt(0)->Name.isEmpty());
    trigger("acSintaxCheck");
    EXPECT_TRUE(window->StatusMemo()->toPlainText().contains(QStringLiteral(":Telas - E:Tela nº 1 sem nome")))
        << window->StatusMemo()->toPlainText().toStdString();
}

// Comando01 opens Tela01. Tela01 cut and pasted is the same screen: the command still
// opens it and the check finds nothing wrong. A copy pasted beside it is another screen.
TEST_F(OmbrelKeysTest, AScreenCutAndPastedKeepsWhatPointsAtIt)
{
    open();
    ASSERT_NO_FATAL_FAILURE(newProject(path(QStringLiteral("MOVER.OPJ"))));
    select(ItemType::Screens);
    trigger("acAddScreen");
    select(ItemType::Commands);
    trigger("acAddCommand");
    auto *screen = static_cast<TOPScreen *>(base()->Screens()->ItemAt(0));
    const QString name = screen->Name;
    const int32_t id = screen->Id;
    select(ItemType::Screen, name);
    trigger("acAddField");
    const int32_t fieldId = screen->ItemAt(0)->Id;
    auto *command = static_cast<TOPCommand *>(base()->Commands()->ItemAt(0));
    command->SetCode(16); // open the screen
    command->SetParam(0, id);
    base()->Model()->SetInitialAction(ActionRef::Command(command->Id));

    select(ItemType::Screen, name);
    presenter.answers = {MbAnswer::Yes};
    trigger("acCut");
    ASSERT_EQ(base()->Screens()->Count(), 0);
    select(ItemType::Screens);
    trigger("acPaste");
    auto *moved = static_cast<TOPScreen *>(base()->Screens()->FindByName(name));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->Id, id);
    EXPECT_EQ(moved->ItemAt(0)->Id, fieldId);
    EXPECT_EQ(base()->CheckReference(ItemType::Screen, command->Param(0)), 1);
    window->StatusMemo()->clear();
    trigger("acSintaxCheck");
    const QString report = window->StatusMemo()->toPlainText();
    QString invalid = LoadText(55267);
    StripMessageKind(invalid);
    EXPECT_FALSE(report.contains(invalid.section(QLatin1Char(':'), -1))) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral(":Comandos:"))) << report.toStdString();
    select(ItemType::Command, command->Name);
    shot(QStringLiteral("OmbrelKeys_moved_screen_still_opened"));

    select(ItemType::Screen, name);
    trigger("acCopy");
    select(ItemType::Screens);
    trigger("acPaste");
    ASSERT_EQ(base()->Screens()->Count(), 2);
    EXPECT_NE(base()->Screens()->ItemAt(1)->Id, id);
    EXPECT_EQ(command->Param(0), id);
}

// A screen copied in one project and pasted into another: its open action and its
// field's change action take the command of the same name there; its field's tag, which
// has no namesake there, is left unbound and named in a message.
TEST_F(OmbrelKeysTest, AScreenPastedIntoAnotherProjectBindsByName)
{
    open();
    ASSERT_NO_FATAL_FAILURE(newProject(path(QStringLiteral("ORIGEM.OPJ"))));
    select(ItemType::Tags);
    trigger("acAddTagGroup");
    trigger("acAddTag");
    auto *group = static_cast<TCustomDList *>(base()->Tags()->ItemAt(0));
    const int32_t tagId = group->ItemAt(0)->Id;
    const QString tagName = base()->Tags()->Names.value(IndexOfObject(base()->Tags()->Names, tagId)).name;
    ASSERT_FALSE(tagName.isEmpty());
    select(ItemType::Commands);
    trigger("acAddCommand");
    TCustomDItem *sourceCommand = base()->Commands()->ItemAt(0);
    select(ItemType::Screens);
    trigger("acAddScreen");
    auto *screen = static_cast<TOPScreen *>(base()->Screens()->ItemAt(0));
    select(ItemType::Screen, screen->Name);
    trigger("acAddField");
    auto *field = static_cast<TOPField *>(screen->ItemAt(0));
    screen->SetActionAt(TOPScreen::OpenAction, ActionRef::Command(sourceCommand->Id));
    field->Set(TOPField::TagOffset, tagId);
    field->Set(TOPField::ChangeActionOffset, ActionRef::Command(sourceCommand->Id));
    select(ItemType::Screen, screen->Name);
    trigger("acCopy");
    const QString screenName = screen->Name, fieldName = field->Name, commandName = sourceCommand->Name;
    trigger("AcSave");

    ASSERT_NO_FATAL_FAILURE(newProject(path(QStringLiteral("DESTINO.OPJ"))));
    select(ItemType::Commands);
    trigger("acAddCommand");
    trigger("acAddCommand");
    TCustomDItem *namesake = base()->Commands()->FindByName(commandName);
    ASSERT_NE(namesake, nullptr);
    presenter.texts.clear();
    select(ItemType::Screens);
    trigger("acPaste");
    auto *pasted = static_cast<TOPScreen *>(base()->Screens()->FindByName(screenName));
    ASSERT_NE(pasted, nullptr);
    ASSERT_EQ(pasted->Count(), 1);
    auto *pastedField = static_cast<TOPField *>(pasted->ItemAt(0));
    EXPECT_EQ(pasted->ActionAt(TOPScreen::OpenAction), ActionRef::Command(namesake->Id));
    EXPECT_EQ(pastedField->Get(TOPField::ChangeActionOffset), ActionRef::Command(namesake->Id));
    EXPECT_EQ(pastedField->Get(TOPField::TagOffset), 0);
    ASSERT_EQ(presenter.texts.size(), 1) << joined().toStdString();
    EXPECT_TRUE(presenter.texts[0].contains(screenName + QLatin1Char(':') + fieldName + QStringLiteral(": ") + tagName))
        << presenter.texts[0].toStdString();
}

// The node whose record shows `item` itself, selected as a user's click does: of two
// items of one name, the one the user means.
static QTreeWidgetItem *selectItemNode(TFmOmbrelMain *window, const TCustomDItem *item)
{
    ombrel::TTreePanel *tree = window->Tree();
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (const ombrel::NodeRecord *r = tree->RecordOf(*it); r && r->item == item) {
            tree->setCurrentItem(*it);
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
            return *it;
        }
    ADD_FAILURE() << "no node of " << item->Name.toStdString();
    return nullptr;
}

// The items the tree shows under `list`'s node, in order: what the project holds there.
static QList<const TCustomDItem *> itemsShownUnder(TFmOmbrelMain *window, const TCustomDList *list)
{
    QList<const TCustomDItem *> shown;
    ombrel::TTreePanel *tree = window->Tree();
    QTreeWidgetItem *node = tree->FindNode(tree->ProjectNode(), list->Type, list);
    for (int i = 0; node && i < node->childCount(); ++i)
        shown << tree->RecordOf(node->child(i))->item;
    return shown;
}

static QList<const TCustomDItem *> childrenOf(const TCustomDList *list)
{
    QList<const TCustomDItem *> items;
    for (int i = 0; i < list->Count(); ++i)
        items << list->ItemAt(i);
    return items;
}

// A project saved with two screens named "Tela01", two commands without a name and two
// fields "Campo01" in the first screen (earlier builds could write such files); the
// first of each is what the model's start action, the first command and the screen's
// open action point at. The second of each chosen in the tree: a field added to or
// pasted on the second screen goes there, and Ctrl+X or "Elimina" removes the second,
// in the project and in the tree alike; the first stays with what points at it.
TEST_F(OmbrelKeysTest, ACommandOnAnItemActsOnTheItemChosenNotOnANamesake)
{
    open();
    const QString file = path(QStringLiteral("XARAS.OPJ"));
    ASSERT_NO_FATAL_FAILURE(newProject(file));
    for (int i = 0; i < 2; ++i) {
        select(ItemType::Commands);
        trigger("acAddCommand");
        select(ItemType::Screens);
        trigger("acAddScreen");
    }
    auto *firstScreen = static_cast<TOPScreen *>(base()->Screens()->ItemAt(0));
    for (int i = 0; i < 2; ++i) {
        selectItemNode(window.get(), firstScreen);
        trigger("acAddField");
    }
    trigger("AcSave");
    trigger("acClose");
    {
        TOPBase saved(ombrel::GetGlobEnv());
        ASSERT_EQ(saved.LoadProject(file), 0);
        auto *screen = static_cast<TOPScreen *>(saved.Screens()->ItemAt(0));
        saved.Screens()->ItemAt(1)->Name = screen->Name;
        screen->ItemAt(1)->Name = screen->ItemAt(0)->Name;
        for (int i = 0; i < 2; ++i)
            saved.Commands()->ItemAt(i)->Name.clear();
        auto *command = static_cast<TOPCommand *>(saved.Commands()->ItemAt(0));
        command->SetCode(16); // opens the first screen
        command->SetParam(0, screen->Id);
        screen->SetActionAt(TOPScreen::OpenAction, ActionRef::Command(command->Id));
        saved.Model()->SetInitialAction(ActionRef::Command(command->Id));
        saved.Project()->SetModified(true);
        ASSERT_EQ(saved.SaveProject(file), 0);
    }
    ASSERT_NO_FATAL_FAILURE(openSaying(file));
    TOPScreens *screens = base()->Screens();
    TOPCommands *commands = base()->Commands();
    ASSERT_EQ(screens->Count(), 2);
    ASSERT_EQ(screens->ItemAt(0)->Name, screens->ItemAt(1)->Name);
    auto *screen = static_cast<TOPScreen *>(screens->ItemAt(0));
    auto *namesake = static_cast<TOPScreen *>(screens->ItemAt(1));
    auto *command = static_cast<TOPCommand *>(commands->ItemAt(0));
    ASSERT_EQ(command->Param(0), screen->Id);

    // Added to and pasted on the second screen: there, in the project and in the tree.
    selectItemNode(window.get(), namesake);
    trigger("acAddField");
    ASSERT_EQ(namesake->Count(), 1);
    selectItemNode(window.get(), screen->ItemAt(0));
    trigger("acCopy");
    selectItemNode(window.get(), namesake);
    trigger("acPaste");
    EXPECT_EQ(screen->Count(), 2);
    EXPECT_EQ(namesake->Count(), 2);
    EXPECT_EQ(itemsShownUnder(window.get(), namesake), childrenOf(namesake));
    EXPECT_EQ(itemsShownUnder(window.get(), screen), childrenOf(screen));

    struct Case {
        const char *what;
        TCustomDList *list;
        TCustomDItem *kept, *chosen;
        const char *action; // null: Ctrl+X
    };
    const Case cases[] = {
        {"second field Campo01 deleted", screen, screen->ItemAt(0), screen->ItemAt(1), "acDelField"},
        {"second unnamed command cut", commands, command, commands->ItemAt(1), nullptr},
        {"second screen Tela01 cut", screens, screen, namesake, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t keptId = c.kept->Id;
        const int before = c.list->Count();
        // An unnamed item is named in the confirmation by its kind and place, as the check names it.
        const QString byPlace = IsBlankItemName(c.chosen->Name)
                                    ? QStringLiteral("%1 nº %2 ?").arg(ItemTypeCaption(c.chosen->Type)).arg(c.list->IndexOfItem(c.chosen) + 1)
                                    : QString();
        presenter.texts.clear();
        ASSERT_NE(selectItemNode(window.get(), c.chosen), nullptr);
        if (c.action) {
            trigger(c.action);
        } else {
            ASSERT_NO_FATAL_FAILURE(activate());
            window->Tree()->setFocus();
            QTest::keyClick(focused(), Qt::Key_X, Qt::ControlModifier);
            settle();
        }
        ASSERT_EQ(presenter.texts.size(), 1) << joined().toStdString(); // the confirmation
        if (!byPlace.isEmpty()) {
            EXPECT_TRUE(presenter.texts[0].contains(byPlace)) << presenter.texts[0].toStdString();
        }
        ASSERT_EQ(c.list->Count(), before - 1);
        EXPECT_TRUE(childrenOf(c.list).contains(c.kept));
        EXPECT_EQ(c.kept->Id, keptId);
        EXPECT_EQ(itemsShownUnder(window.get(), c.list), childrenOf(c.list));
    }
    EXPECT_EQ(base()->CheckReference(ItemType::Screen, command->Param(0)), 1);
    EXPECT_EQ(base()->CheckReference(ItemType::Command, base()->Model()->InitialAction()), 1);
    EXPECT_EQ(screen->ActionAt(TOPScreen::OpenAction), ActionRef::Command(command->Id));
    shot(QStringLiteral("OmbrelKeys_namesakes_the_chosen_one_goes"));
    window->StatusMemo()->clear();
    trigger("acSintaxCheck");
    const QString report = window->StatusMemo()->toPlainText();
    EXPECT_FALSE(report.contains(QStringLiteral("Ação inicial"))) << report.toStdString();
    QString invalidScreen = LoadText(55267);
    StripMessageKind(invalidScreen);
    EXPECT_FALSE(report.contains(invalidScreen.section(QLatin1Char(':'), -1))) << report.toStdString();
}

// Comando01 opens Tela01, whose open action is Comando01. Tela01 cut, the project saved,
// closed and opened again: a screen added then does not take Tela01's id, and Tela01
// pasted back is Tela01 again: the command opens it, its own action stays, nothing is
// said and the check finds nothing wrong.
TEST_F(OmbrelKeysTest, AScreenCutAndPastedAfterTheProjectWasOpenedAgainKeepsWhatPointsAtIt)
{
    open();
    const QString file = path(QStringLiteral("REABRIR.OPJ"));
    ASSERT_NO_FATAL_FAILURE(newProject(file));
    select(ItemType::Commands);
    trigger("acAddCommand");
    select(ItemType::Screens);
    trigger("acAddScreen");
    auto *screen = static_cast<TOPScreen *>(base()->Screens()->ItemAt(0));
    const int32_t id = screen->Id;
    selectItemNode(window.get(), screen);
    trigger("acAddField");
    auto *command = static_cast<TOPCommand *>(base()->Commands()->ItemAt(0));
    const int32_t commandId = command->Id;
    command->SetCode(16);
    command->SetParam(0, id);
    screen->SetActionAt(TOPScreen::OpenAction, ActionRef::Command(commandId));
    base()->Model()->SetInitialAction(ActionRef::Command(commandId));
    base()->Commands()->SetModified(true);
    trigger("AcSave");

    selectItemNode(window.get(), screen);
    ASSERT_NO_FATAL_FAILURE(activate());
    window->Tree()->setFocus();
    QTest::keyClick(focused(), Qt::Key_X, Qt::ControlModifier);
    settle();
    ASSERT_EQ(base()->Screens()->Count(), 0);
    trigger("AcSave");
    trigger("acClose");
    ASSERT_NO_FATAL_FAILURE(openSaying(file));
    select(ItemType::Screens);
    trigger("acAddScreen");
    ASSERT_EQ(base()->Screens()->Count(), 1);
    const TCustomDItem *added = base()->Screens()->ItemAt(0);
    EXPECT_NE(added->Id, id);
    select(ItemType::Screens);
    trigger("acPaste");
    EXPECT_TRUE(presenter.texts.isEmpty()) << joined().toStdString();
    ASSERT_EQ(base()->Screens()->Count(), 2);
    auto *back = static_cast<TOPScreen *>(base()->Screens()->ItemAt(base()->Screens()->ItemAt(0) == added ? 1 : 0));
    EXPECT_EQ(back->Id, id);
    EXPECT_EQ(back->Count(), 1);
    command = static_cast<TOPCommand *>(base()->Commands()->ItemAt(0));
    EXPECT_EQ(base()->Screens()->FindById(command->Param(0)), back);
    EXPECT_EQ(back->ActionAt(TOPScreen::OpenAction), ActionRef::Command(commandId));
    selectItemNode(window.get(), command);
    shot(QStringLiteral("OmbrelKeys_screen_pasted_after_reopening_still_opened"));
    window->StatusMemo()->clear();
    trigger("acSintaxCheck");
    const QString report = window->StatusMemo()->toPlainText();
    EXPECT_TRUE(report.contains(LoadText(40415) + LoadText(40551))) << report.toStdString();
    EXPECT_FALSE(report.contains(LoadText(55470).section(QLatin1String(" - "), 1))) << report.toStdString();
}

// A screen whose open and close actions and whose field's change action are a command
// pasted into a project without a command of that name: the message lists the three and
// so does the check, before and after the project is saved and opened again (a command
// added then is none of them).
TEST_F(OmbrelKeysTest, ActionsAPasteLeftUnboundAreNamedByTheCheck)
{
    open();
    ASSERT_NO_FATAL_FAILURE(newProject(path(QStringLiteral("ORIGEM.OPJ"))));
    select(ItemType::Commands);
    trigger("acAddCommand");
    TCustomDItem *command = base()->Commands()->ItemAt(0);
    const QString commandName = command->Name;
    select(ItemType::Screens);
    trigger("acAddScreen");
    auto *screen = static_cast<TOPScreen *>(base()->Screens()->ItemAt(0));
    selectItemNode(window.get(), screen);
    trigger("acAddField");
    auto *field = static_cast<TOPField *>(screen->ItemAt(0));
    for (int which : {int(TOPScreen::OpenAction), int(TOPScreen::CloseAction)})
        screen->SetActionAt(which, ActionRef::Command(command->Id));
    field->Set(TOPField::ChangeActionOffset, ActionRef::Command(command->Id));
    const QString screenName = screen->Name, fieldName = field->Name;
    selectItemNode(window.get(), screen);
    trigger("acCopy");
    trigger("AcSave");

    const QString target = path(QStringLiteral("DESTINO.OPJ"));
    ASSERT_NO_FATAL_FAILURE(newProject(target));
    presenter.texts.clear();
    select(ItemType::Screens);
    trigger("acPaste");
    ASSERT_EQ(presenter.texts.size(), 1) << joined().toStdString();
    EXPECT_EQ(presenter.texts[0].count(QStringLiteral(": %1").arg(commandName)), 3) << presenter.texts[0].toStdString();
    // "E:…" of the open action's, the close action's and the field's change action's line.
    QString line[3];
    for (int i = 0; const int id : {55470, 55471, 62475})
        line[i++] = LoadText(id).section(QLatin1String(" - "), 1);
    const auto checkNamesThem = [&] {
        window->StatusMemo()->clear();
        trigger("acSintaxCheck");
        const QString report = window->StatusMemo()->toPlainText();
        EXPECT_TRUE(report.contains(QStringLiteral(":%1 - %2").arg(screenName, line[0]))) << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral(":%1 - %2").arg(screenName, line[1]))) << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral(":%1:%2 - %3").arg(screenName, fieldName, line[2])))
            << report.toStdString();
    };
    checkNamesThem();
    selectItemNode(window.get(), base()->Screens()->ItemAt(0));
    shot(QStringLiteral("OmbrelKeys_unbound_actions_named_by_the_check"));

    trigger("AcSave");
    trigger("acClose");
    ASSERT_NO_FATAL_FAILURE(openSaying(target));
    for (int i = 0; i < 3; ++i) {
        select(ItemType::Commands);
        trigger("acAddCommand");
    }
    checkNamesThem();
}

// The filter's shift takes 0 to 15 (the bits a 16-bit value can be shifted by): more, or
// a negative value, is refused where typed naming the range; a shift out of range that a
// file brings is named by the check.
TEST_F(OmbrelKeysTest, TheFiltersShiftTakesWhatThePanelCanShift)
{
    open();
    ASSERT_NO_FATAL_FAILURE(newProject(path(QStringLiteral("FILTRO.OPJ"))));
    select(ItemType::Screens);
    trigger("acAddScreen");
    auto *screen = static_cast<TOPScreen *>(base()->Screens()->ItemAt(0));
    select(ItemType::Screen, screen->Name);
    trigger("acAddField");
    auto *field = static_cast<TOPField *>(screen->ItemAt(0));
    select(ItemType::Field, field->Name);
    ASSERT_NO_FATAL_FAILURE(choose(13, 1)); // "Filtro": Sim
    editor()->SetGroupExpanded(13, true);
    for (const char *typed : {"-2147483648", "-1", "16"}) {
        SCOPED_TRACE(typed);
        presenter.texts.clear();
        type(15, QString::fromLatin1(typed));
        EXPECT_EQ(field->Get(TOPField::ShiftOffset), 0);
        ASSERT_EQ(presenter.texts.size(), 1) << joined().toStdString();
        EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("15"))) << presenter.texts[0].toStdString();
    }
    presenter.texts.clear();
    type(15, QStringLiteral("15"));
    EXPECT_EQ(field->Get(TOPField::ShiftOffset), 15);
    EXPECT_TRUE(presenter.texts.isEmpty()) << joined().toStdString();

    field->Set(TOPField::ShiftOffset, std::numeric_limits<int32_t>::min());
    trigger("acSintaxCheck");
    EXPECT_TRUE(window->StatusMemo()->toPlainText().contains(
        QStringLiteral(":%1:%2 - E:Deslocamento do filtro -2147483648 fora da faixa de 0 a 15").arg(screen->Name, field->Name)))
        << window->StatusMemo()->toPlainText().toStdString();
}

// A field's column or width typed in the grid shows on the open display at once, not at
// the next edit.
TEST_F(OmbrelKeysTest, TheDisplayShowsAFieldsNewPlaceAndWidthAtOnce)
{
    open();
    ASSERT_NO_FATAL_FAILURE(newProject(path(QStringLiteral("VISOR.OPJ"))));
    select(ItemType::Screens);
    trigger("acAddScreen");
    auto *screen = static_cast<TOPScreen *>(base()->Screens()->ItemAt(0));
    select(ItemType::Screen, screen->Name);
    trigger("acAddField");
    auto *field = static_cast<TOPField *>(screen->ItemAt(0));
    select(ItemType::Field, field->Name);
    TfmDisplay *display = window->DisplayWindow();
    ASSERT_NE(display, nullptr);
    const DisplayModel &shown = display->Display()->Model();
    const int line = field->Line();
    ASSERT_EQ(field->Column(), 0);
    ASSERT_NE(shown.Cell(1, line, 0), ' ');
    editor()->SetGroupExpanded(5, true);
    type(6, QStringLiteral("5")); // "Coluna"
    ASSERT_EQ(field->Column(), 5);
    EXPECT_EQ(shown.Cell(1, line, 0), ' ');
    EXPECT_NE(shown.Cell(1, line, 5), ' ');
    type(8, QStringLiteral("3")); // "Largura"
    ASSERT_EQ(field->Width(), 3);
    EXPECT_NE(shown.Cell(1, line, 7), ' ');
    EXPECT_EQ(shown.Cell(1, line, 8), ' ');
    shot(QStringLiteral("OmbrelKeys_display_follows_the_grid"));
}

// A project saved with two commands of one name (an earlier build could write one)
// opens with both, and the check names the repeated name once.
TEST_F(OmbrelKeysTest, AProjectWithARepeatedNameOpensWholeAndTheCheckNamesIt)
{
    open();
    const QString file = path(QStringLiteral("REPETIDO.OPJ"));
    ASSERT_NO_FATAL_FAILURE(savedProjectWith(file, ItemType::Commands, "acAddCommand", 3));
    QString name;
    {
        TOPBase saved(ombrel::GetGlobEnv());
        ASSERT_EQ(saved.LoadProject(file), 0);
        ASSERT_EQ(saved.Commands()->Count(), 3);
        name = saved.Commands()->ItemAt(0)->Name;
        saved.Commands()->ItemAt(1)->Name = name;
        saved.Commands()->ItemAt(2)->Name = name;
        saved.Commands()->ItemAt(1)->SetModified(true);
        ASSERT_EQ(saved.SaveProject(file), 0);
    }
    ASSERT_NO_FATAL_FAILURE(openSaying(file));
    ASSERT_EQ(base()->Commands()->Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(base()->Commands()->ItemAt(i)->Name, name);
    trigger("acSintaxCheck");
    const QString report = window->StatusMemo()->toPlainText();
    EXPECT_EQ(report.count(QStringLiteral("W:Comando %1 com nome repetido na lista").arg(name)), 1) << report.toStdString();
}

// Commands and a macro copied in one project and pasted into another, made from a save
// of the first where the screens and a command were renamed (so that the ids the copies
// hold name other items there) and items of the old names added with new ids: what they
// point at is bound by its name there, or left unbound and named in a message and by the
// check; never to the item that has the same id.
TEST_F(OmbrelKeysTest, CommandsAndMacrosPastedIntoAnotherProjectBindByName)
{
    open();
    const QString source = path(QStringLiteral("ORIGEM.OPJ")), target = path(QStringLiteral("DESTINO.OPJ"));
    ASSERT_NO_FATAL_FAILURE(newProject(source));
    for (int i = 0; i < 2; ++i) {
        select(ItemType::Screens);
        trigger("acAddScreen");
        select(ItemType::Commands);
        trigger("acAddCommand");
    }
    select(ItemType::Macros);
    trigger("acAddMacro");
    ASSERT_EQ(base()->Screens()->Count(), 2);
    ASSERT_EQ(base()->Commands()->Count(), 2);
    ASSERT_EQ(base()->Macros()->Count(), 1);
    QString screenNames[2], commandNames[2];
    for (int i = 0; i < 2; ++i) {
        auto *command = static_cast<TOPCommand *>(base()->Commands()->ItemAt(i));
        command->SetCode(16); // opens screen i
        command->SetParam(0, base()->Screens()->ItemAt(i)->Id);
        command->SetParam(1, 1);
        screenNames[i] = base()->Screens()->ItemAt(i)->Name;
        commandNames[i] = command->Name;
    }
    auto *macro = static_cast<TOPMacro *>(base()->Macros()->ItemAt(0));
    macro->SetEntryCount(2);
    for (int i = 0; i < 2; ++i)
        macro->SetEntry(i, base()->Commands()->ItemAt(i)->Id);
    const QString macroName = macro->Name;
    base()->Commands()->SetModified(true);
    trigger("AcSave");

    // The other project: the first save with its screens and commands renamed, a
    // screen named as the first one was and a command named as the first one was added.
    int32_t screenThere = 0, commandThere = 0;
    {
        TOPBase other(ombrel::GetGlobEnv());
        ASSERT_EQ(other.LoadProject(source), 0);
        other.Screens()->ItemAt(0)->Rename(QStringLiteral("Outra1"));
        other.Screens()->ItemAt(1)->Rename(QStringLiteral("Outra2"));
        other.Commands()->ItemAt(0)->Rename(QStringLiteral("Velho1"));
        other.Commands()->ItemAt(1)->Rename(QStringLiteral("Velho2"));
        other.Macros()->DeleteByName(macroName);
        TCustomDItem *screen = other.Screens()->NewNamedItem(screenNames[0]);
        TCustomDItem *command = other.Commands()->NewNamedItem(commandNames[0]);
        ASSERT_TRUE(screen && command);
        screenThere = screen->Id;
        commandThere = command->Id;
        ASSERT_EQ(other.SaveProject(target), 0);
    }

    struct Case {
        int type, listType;
        QString name;
    };
    const Case cases[] = {
        {ItemType::Macro, ItemType::Macros, macroName},
        {ItemType::Command, ItemType::Commands, commandNames[0]},
        {ItemType::Command, ItemType::Commands, commandNames[1]},
    };
    QList<int32_t> pasted; // the ids of the items the pastes made
    QStringList messages;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        chooseFile(source);
        trigger("AcOpen");
        ASSERT_NE(select(c.type, c.name), nullptr);
        trigger("acCopy");
        chooseFile(target);
        trigger("AcOpen");
        ASSERT_TRUE(base()->IsOpen());
        presenter.texts.clear();
        auto *list = c.type == ItemType::Macro ? static_cast<TCustomDList *>(base()->Macros())
                                               : static_cast<TCustomDList *>(base()->Commands());
        QSet<int32_t> before;
        for (int i = 0; i < list->Count(); ++i)
            before.insert(list->ItemAt(i)->Id);
        select(c.listType);
        trigger("acPaste");
        ASSERT_EQ(list->Count(), before.size() + 1);
        for (int i = 0; i < list->Count(); ++i)
            if (!before.contains(list->ItemAt(i)->Id))
                pasted << list->ItemAt(i)->Id;
        messages << joined();
        trigger("AcSave");
    }
    ASSERT_EQ(pasted.size(), 3);
    // The macro's first command is the one named so there; its second has no namesake:
    // none, and named.
    auto *pastedMacro = static_cast<TOPMacro *>(base()->Macros()->FindById(pasted[0]));
    ASSERT_NE(pastedMacro, nullptr);
    ASSERT_EQ(pastedMacro->EntryCount(), 2);
    EXPECT_EQ(pastedMacro->Entry(0), commandThere);
    EXPECT_EQ(pastedMacro->Entry(1), 0);
    EXPECT_TRUE(messages[0].contains(QStringLiteral(": %1").arg(commandNames[1]))) << messages[0].toStdString();
    EXPECT_FALSE(messages[0].contains(QStringLiteral(": %1").arg(commandNames[0]))) << messages[0].toStdString();
    // The first command opens the screen named as its own there; the second's screen
    // has no namesake.
    const auto command = [&](int i) { return static_cast<TOPCommand *>(base()->Commands()->FindById(pasted[1 + i])); };
    ASSERT_TRUE(command(0) && command(1));
    EXPECT_EQ(command(0)->Param(0), screenThere);
    EXPECT_EQ(messages[1], QString());
    EXPECT_EQ(command(1)->Param(0), 0);
    EXPECT_TRUE(messages[2].contains(QStringLiteral(": %1").arg(screenNames[1]))) << messages[2].toStdString();

    window->StatusMemo()->clear();
    trigger("acSintaxCheck");
    const QString report = window->StatusMemo()->toPlainText();
    const auto line = [](int id) {
        QString text = LoadText(id);
        StripMessageKind(text);
        return text.section(QLatin1Char(':'), -1);
    };
    EXPECT_TRUE(report.contains(QStringLiteral(":%1 - E:").arg(command(1)->Name) + line(55267).trimmed()))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral(":%1 - ").arg(pastedMacro->Name))) << report.toStdString();
}
