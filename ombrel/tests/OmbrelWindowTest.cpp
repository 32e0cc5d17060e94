#include "OmbrelWindowSupport.h"

#include "comm/ScpStatus.h"
#include "ombrel/CommandTable.h"
#include "ombrel/OPBase.h"
#include "ombrel/OPModel.h"
#include "ombrel/OPPreferences.h"
#include "ombrel/PanelModelTable.h"
#include "ombrel/ui/DisplayWindow.h"
#include "ombrel/ui/OmbrelStart.h"
#include "platform/FilePaths.h"
#include "platform/MessageChannel.h"
#include "platform/MessageEvent.h"
#include "support/TFNameList.h"
#include "support/TIniDataBase.h"
#include "support/ui/HelpWindow.h"
#include "support/ui/TTrafficLight.h"
#include "tests/DamagedFile.h"
#include "tests/FolderContent.h"
#include "tests/HelpPageControls.h"

#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QLocalSocket>
#include <QMessageBox>
#include <QProcess>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>

namespace {

// Windows of this test process listen on a channel of their own.
[[maybe_unused]] const bool g_ownChannel = [] {
    TFmOmbrelMain::SetChannelName(QStringLiteral("ombrel-test-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

const auto *const g_gui = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("ombrel_tests"));

class OmbrelWindowTest : public OmbrelWindowFixture
{
protected:
    // New project through the dialog.
    void newProject(const QString &file)
    {
        chooseFile(file);
        trigger("AcNew");
        ASSERT_TRUE(QFileInfo::exists(file));
    }
    void chooseModel(const char *name)
    {
        select(ItemType::Model);
        int row = -1;
        for (int r = 1; r < 8; ++r)
            if (PanelModels::Name(PanelModels::CodeAt(r)) == QLatin1String(name))
                row = r;
        ASSERT_GT(row, 0);
        choose(0, row);
    }
    QPoint cellCentre(TOPDisplay *d, int line, int column)
    {
        const QSize g = d->GlyphSize();
        return {TCustomDisplayViewer::Border + column * g.width() + g.width() / 2,
                TCustomDisplayViewer::Border + line * g.height() + g.height() / 2};
    }
    void drag(TOPDisplay *d, int line0, int col0, int line1, int col1)
    {
        QTest::mousePress(d, Qt::LeftButton, {}, cellCentre(d, line0, col0));
        QMouseEvent move(QEvent::MouseMove, cellCentre(d, line1, col1), d->mapToGlobal(cellCentre(d, line1, col1)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(d, &move);
        QTest::mouseRelease(d, Qt::LeftButton, {}, cellCentre(d, line1, col1));
        settle();
    }
};

} // namespace

TEST_F(OmbrelWindowTest, StartsWithItsMenusToolBarAndStatusBar)
{
    open();
    shot(window.get(), QStringLiteral("OmbrelMainWindow"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("OMBREL"));
    QStringList menus;
    for (QAction *a : window->menuBar()->actions())
        menus << a->menu()->objectName();
    EXPECT_EQ(menus, QStringList({"MNProject", "MNProgram", "MNDevice", "MNTools", "MNSupport"}));
    QStringList tools;
    for (QAction *a : window->findChild<QToolBar *>(QStringLiteral("ToolBar1"))->actions())
        tools << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
    EXPECT_EQ(tools.join(' '), QStringLiteral("AcNew AcOpen AcSave acClose | acSintaxCheck acCompileAndLoad acPassword "
                                              "acDelProg acReinitProgram | acConnect acComTest acCfgPc acCfgCtrl | AcEnd"));
    EXPECT_EQ(window->Action("AcNew")->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
    EXPECT_EQ(window->Action("acSintaxCheck")->shortcut(), QKeySequence(Qt::Key_F8));
    EXPECT_TRUE(window->Action("acImport")->isVisible());
    EXPECT_FALSE(window->Action("AcSave")->isEnabled());
    EXPECT_TRUE(window->Action("acConnect")->isEnabled());
    // No project: only the preferences node; the station defaults to 254.
    EXPECT_EQ(treeCaptions(), QStringList({LoadText(41420)}));
    EXPECT_EQ(window->Station(), 254);
    EXPECT_EQ(window->StatusPanel(1)->text(), QStringLiteral("ADD:254"));
    EXPECT_EQ(window->StatusPanel(3)->text(), QStringLiteral("SCP-VELM"));
    EXPECT_EQ(window->PortLight()->trafficLight(), st1Cinza);
    // Editor pages exist for every item type, hidden.
    EXPECT_EQ(window->Editors().size(), 12);
    EXPECT_EQ(window->Pages()->tabBar()->count(), 13);
}

// A disabled action carries its first unmet condition as its status tip, and hovering its
// menu item shows it in the footer; opening a project moves the reasons on.
TEST_F(OmbrelWindowTest, DisabledActionsSayWhyInTheFooter)
{
    open();
    auto tip = [&](const char *name) { return window->Action(QLatin1String(name))->statusTip(); };
    // No station is linked: the link's reason is the station light's own hint, whichever
    // state the port's attempts have reached (undefined, failed or disconnected).
    auto link = [&] { return window->StationLight()->toolTip(); };
    const QStringList unlinked = {LoadText(54007), LoadText(54003), LoadText(54004)};
    enum Reason { Enabled, NoProject, Link };
    struct Case {
        const char *action;
        Reason before, after; // without a project, then with one
    };
    const Case cases[] = {
        {"AcSave", NoProject, Enabled},    {"acClose", NoProject, Enabled},
        {"acSintaxCheck", NoProject, Enabled}, {"acCompile", NoProject, Link},
        {"acCompileAndLoad", NoProject, Link}, {"acLoadProg", Link, Link},
        {"acLoadFirmware", Link, Link},    {"acComTest", Link, Link},
    };
    auto check = [&](bool projectOpen) {
        // A station state reported last is shown once its refresh has run.
        EXPECT_TRUE(WaitFor([&] { settle(); return tip("acLoadProg") == link(); }, 30000));
        ASSERT_TRUE(unlinked.contains(link())) << link().toStdString();
        for (const Case &c : cases) {
            const Reason r = projectOpen ? c.after : c.before;
            EXPECT_EQ(window->Action(QLatin1String(c.action))->isEnabled(), r == Enabled) << c.action;
            const QString expected = r == Enabled ? QString() : r == NoProject ? LoadText(58760) : link();
            EXPECT_EQ(tip(c.action), expected) << c.action;
        }
    };
    check(false);
    EXPECT_EQ(tip("acCompile"), QStringLiteral("Nenhum projeto aberto"));
    EXPECT_TRUE(window->Action("acConnect")->isEnabled());
    EXPECT_TRUE(tip("acConnect").isEmpty());

    // Hovering a disabled item shows its reason in the footer; closing the menu clears it.
    QStatusBar *footer = window->statusBar();
    auto hover = [&](const char *menuName, const char *name) {
        auto *menu = window->findChild<QMenu *>(QLatin1String(menuName));
        QAction *a = window->Action(QLatin1String(name));
        const QString reason = a->statusTip();
        ASSERT_FALSE(reason.isEmpty()) << name;
        menu->popup(window->mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QTest::mouseMove(menu, menu->actionGeometry(a).center());
        EXPECT_TRUE(WaitFor([&] { return footer->currentMessage() == reason; }, 30000))
            << name << ": " << footer->currentMessage().toStdString();
        shot(window.get(), QStringLiteral("OmbrelDisabledReason"));
        menu->hide();
        EXPECT_TRUE(WaitFor([&] { return footer->currentMessage().isEmpty(); }, 30000)) << name;
    };
    hover("MNProgram", "acCompile");
    // A submenu's item says why too.
    hover("MNConfiguration", "acCfgCtrl");

    newProject(path(QStringLiteral("WHY.OPJ")));
    check(true);
    hover("MNProgram", "acCompile");
}

TEST_F(OmbrelWindowTest, UserCreatesEditsChecksSavesAndReopensAProject)
{
    open();
    const QString file = path(QStringLiteral("DEMO.OPJ"));
    newProject(file);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("OMBREL - [%1]").arg(file));
    ASSERT_NE(dynamic_cast<TModelEditor *>(editor()), nullptr);
    chooseModel("VOJ930");
    TOPBase *base = window->Workspace();
    ASSERT_NE(base->Model()->Code(), 0);
    choose(3, 1); // master: the panel asks the controller
    shot(window.get(), QStringLiteral("OmbrelModelEditor"));

    select(ItemType::Project);
    type(0, QStringLiteral("DEMO"));
    shot(window.get(), QStringLiteral("OmbrelProjectEditor"));

    // A tag group with two tags.
    select(ItemType::Tags);
    trigger("acAddTagGroup");
    ASSERT_EQ(base->Tags()->Count(), 1);
    shot(window.get(), QStringLiteral("OmbrelTagGroupEditor"));
    trigger("acAddTag");
    select(ItemType::TagGroup);
    trigger("acAddTag");
    auto *group = static_cast<TCustomDList *>(base->Tags()->ItemAt(0));
    ASSERT_EQ(group->Count(), 2);
    ASSERT_NE(dynamic_cast<TTagEditor *>(editor()), nullptr);
    type(4, QStringLiteral("100"));
    shot(window.get(), QStringLiteral("OmbrelTagEditor"));

    // A screen typed on the display window.
    select(ItemType::Screens);
    trigger("acAddScreen");
    ASSERT_EQ(base->Screens()->Count(), 1);
    TfmDisplay *display = window->DisplayWindow();
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(display->isVisible());
    TOPDisplay *d = display->Display();
    d->setFocus();
    QTest::keyClicks(d, QStringLiteral("TEMPERATURA"));
    settle();

    // A field made by selecting cells and "Cria Campo", dragged and edited.
    drag(d, 1, 2, 1, 9);
    ASSERT_TRUE(display->CreateFieldAction()->isEnabled());
    display->CreateFieldAction()->trigger();
    settle();
    auto *screen = static_cast<TOPScreen *>(base->Screens()->ItemAt(0));
    ASSERT_EQ(screen->Count(), 1);
    auto *field = static_cast<TOPField *>(screen->ItemAt(0));
    EXPECT_EQ(field->Column(), 2);
    EXPECT_EQ(field->Line(), 1);
    EXPECT_EQ(field->Width(), 8);
    ASSERT_NE(dynamic_cast<TFieldEditor *>(editor()), nullptr);
    drag(d, 1, 3, 1, 5);
    EXPECT_EQ(field->Column(), 4);
    EXPECT_EQ(editor()->Item(), field);
    // The position group shows where the field went.
    EXPECT_EQ(editor()->Field(5)->DisplayText(), QStringLiteral("Col. 4, Lin. 1, 8 x 1"));
    choose(10, 1); // the first tag
    EXPECT_NE(field->Get(TOPField::TagOffset), 0);
    EXPECT_EQ(screen->Text().left(11), "TEMPERATURA");
    shot(display, QStringLiteral("OmbrelDisplayWindow"));
    shot(window.get(), QStringLiteral("OmbrelFieldEditor"));
    select(ItemType::Screen);
    shot(window.get(), QStringLiteral("OmbrelScreenEditor"));

    // A text list with one text.
    select(ItemType::TextLists);
    trigger("acAddTList");
    ASSERT_EQ(base->TextLists()->Count(), 1);
    trigger("acAddText");
    type(3, QStringLiteral("LIGADO"));
    EXPECT_EQ(static_cast<TOPTextList *>(base->TextLists()->ItemAt(0))->Text(0), QStringLiteral("LIGADO"));
    shot(window.get(), QStringLiteral("OmbrelTextListEditor"));

    // A command that opens the screen, a macro that runs it, a key and the start action.
    select(ItemType::Commands);
    trigger("acAddCommand");
    ASSERT_NE(dynamic_cast<TCommandEditor *>(editor()), nullptr);
    choose(1, CommandTypes::PositionOf(base->Model()->Code(), 16));
    auto *command = static_cast<TOPCommand *>(base->Commands()->ItemAt(0));
    EXPECT_EQ(command->Code(), 16);
    choose(2, indexOf(2, screen->Name));
    EXPECT_EQ(command->Param(0), screen->Id);
    shot(window.get(), QStringLiteral("OmbrelCommandEditor"));

    select(ItemType::Macros);
    trigger("acAddMacro");
    ASSERT_NE(dynamic_cast<TMacroEditor *>(editor()), nullptr);
    trigger("acAddMacroCmd");
    auto *macro = static_cast<TOPMacro *>(base->Macros()->ItemAt(0));
    ASSERT_EQ(macro->EntryCount(), 1);
    choose(3, indexOf(3, command->Name));
    EXPECT_EQ(macro->Entry(0), command->Id);
    shot(window.get(), QStringLiteral("OmbrelMacroEditor"));

    select(ItemType::Keyboard);
    ASSERT_NE(dynamic_cast<TKeyboardEditor *>(editor()), nullptr);
    EXPECT_EQ(editor()->Field(0)->Caption, QStringLiteral("[01]:Tecla 0: Nível de acesso"));
    shot(window.get(), QStringLiteral("OmbrelKeyboardEditor"));

    // Ctrl pressed and released on the start action switches it from the commands to
    // the macros.
    select(ItemType::Model);
    ASSERT_TRUE(editor()->SelectField(4));
    QTest::keyClick(editor(), Qt::Key_Control);
    settle();
    EXPECT_EQ(editor()->Field(4)->ListEntry(0), LoadText(55243));
    choose(4, indexOf(4, macro->Name));
    EXPECT_EQ(base->Model()->InitialAction(), macro->Id);

    select(ItemType::ProjPref);
    shot(window.get(), QStringLiteral("OmbrelProjPrefEditor"));
    select(ItemType::Preferences);
    shot(window.get(), QStringLiteral("OmbrelPrefEditor"));

    // The check succeeds and shows the status page.
    trigger("acSintaxCheck");
    EXPECT_EQ(window->Pages()->currentIndex(), 0);
    EXPECT_EQ(lastStatusLine(), QStringLiteral("Processo concluído com sucesso..."))
        << window->StatusMemo()->toPlainText().toStdString();
    EXPECT_TRUE(window->StatusMemo()->toPlainText().contains(QStringLiteral("Validando Modelo... OK")));
    shot(window.get(), QStringLiteral("OmbrelStatusPage"));

    // Save, close, reopen from the recent list: the same tree and file but the save date.
    trigger("AcSave");
    EXPECT_FALSE(base->IsModified());
    const QStringList tree = treeCaptions();
    const QByteArray saved = readBytes(file);
    trigger("acClose");
    EXPECT_FALSE(base->IsOpen());
    EXPECT_EQ(window->RecentList()->Entry(0), file);
    ASSERT_TRUE(window->RecentActions().at(0)->isVisible());
    window->RecentActions().at(0)->trigger();
    settle();
    ASSERT_TRUE(base->IsOpen());
    EXPECT_EQ(treeCaptions(), tree);
    // Checking the reopened project changes nothing in it.
    trigger("acSintaxCheck");
    EXPECT_FALSE(base->IsModified());
    ASSERT_TRUE(base->SaveProject(path(QStringLiteral("AGAIN.OPJ"))) == 0);
    const QByteArray again = readBytes(path(QStringLiteral("AGAIN.OPJ")));
    ASSERT_EQ(again.size(), saved.size());
    int differing = 0;
    for (qsizetype i = 0; i < saved.size(); ++i)
        differing += saved[i] != again[i];
    EXPECT_LE(differing, 16); // the save time stamps only
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join('\n').toStdString();
}

TEST_F(OmbrelWindowTest, CommandLineOpensSavesUnderTheNextProgramNumberAndOpens)
{
    open();
    const QString a = path(QStringLiteral("A.OPJ")), b = path(QStringLiteral("B.OPJ"));
    newProject(a);
    const int numberA = window->Workspace()->Project()->ProgramNumber();
    close();

    open({QStringLiteral("-o"), a, QStringLiteral("-a"), b});
    EXPECT_EQ(ombrel::GetGlobEnv()->ProjectPath, b);
    EXPECT_TRUE(QFileInfo::exists(b));
    EXPECT_EQ(window->Workspace()->Project()->ProgramNumber(), uint16_t(numberA + 1));
    EXPECT_EQ(window->RecentList()->Entry(0), a);
    close();

    // -n on an existing file does nothing and LAST_PROJ (B) opens.
    open({QStringLiteral("-n"), a});
    EXPECT_EQ(ombrel::GetGlobEnv()->ProjectPath, b);
    close();

    // A first argument naming a project replaces LAST_PROJ, in any case of the suffix.
    const QString lower = path(QStringLiteral("lower.opj"));
    QFile::copy(a, lower);
    open({lower});
    EXPECT_EQ(ombrel::GetGlobEnv()->ProjectPath, lower);
}

// The panel project Korvel has made for a controller with its own terminal ("-m 22 -n")
// has that terminal as its model, with its resources, protocol and station, kept in the
// file; without -m it has none, as before.
TEST_F(OmbrelWindowTest, CommandLineCreatesTheNewProjectForTheNamedPanelModel)
{
    const QString made = path(QStringLiteral("KYV19X.OPJ"));
    open({QStringLiteral("-m"), QStringLiteral("22"), QStringLiteral("-n"), made});
    ASSERT_TRUE(QFileInfo::exists(made));
    EXPECT_EQ(ombrel::GetGlobEnv()->ProjectPath, made);
    const auto expectKyv19x = [&] {
        TOPModel *m = window->Workspace()->Model();
        EXPECT_EQ(m->Code(), 22);
        EXPECT_EQ(m->Lines(), 2);
        EXPECT_EQ(m->Columns(), 16);
        EXPECT_EQ(m->Protocol(), 4);
        EXPECT_EQ(window->Workspace()->Preferences()->DeviceAddress(), PanelModels::DefaultAddress(22) - 1);
    };
    expectKyv19x();
    close();
    open({made});
    expectKyv19x();
    close();

    const QString bare = path(QStringLiteral("NENHUM.OPJ"));
    open({QStringLiteral("-n"), bare});
    EXPECT_EQ(window->Workspace()->Model()->Code(), 0);
}

TEST_F(OmbrelWindowTest, MissingLastProjectAndUnreadableSettings)
{
    open();
    newProject(path(QStringLiteral("GONE.OPJ")));
    close();
    QFile::remove(path(QStringLiteral("GONE.OPJ")));
    presenter.texts.clear();
    open();
    EXPECT_EQ(presenter.texts.value(0), LoadText(40553));
    EXPECT_TRUE(ombrel::GetGlobEnv()->ProjectPath.isEmpty());
    EXPECT_FALSE(window->Workspace()->IsOpen());
    window.reset();

    // A named settings file that cannot be read ends the start and writes nothing.
    const QString settings = path(QStringLiteral("missing.hsf"));
    presenter.texts.clear();
    window = std::make_unique<TFmOmbrelMain>(ombrel::GetGlobEnv(), QStringList{QStringLiteral("ombrel"), settings});
    EXPECT_TRUE(window->Terminating());
    EXPECT_NE(window->SettingsStatus(), 0);
    EXPECT_EQ(presenter.texts.size(), 1);
    window.reset();
    EXPECT_FALSE(QFileInfo::exists(settings));
}

// A new project or "Salvar como" into a folder that does not exist (typed in the save
// window) names the file and the missing folder, and makes neither.
TEST_F(OmbrelWindowTest, AFolderThatDoesNotExistIsNamed)
{
    open();
    const QString missing = path(QStringLiteral("falta"));
    const QString file = missing + QStringLiteral("/PAINEL.OPJ");
    presenter.texts.clear();
    chooseFile(file);
    trigger("AcNew");
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("\n%1\n").arg(file))) << presenter.texts[0].toStdString();
    EXPECT_TRUE(presenter.texts[0].endsWith(QStringLiteral("\n%1: a pasta não existe").arg(missing)))
        << presenter.texts[0].toStdString();

    newProject(path(QStringLiteral("PAINEL.OPJ")));
    presenter.texts.clear();
    chooseFile(file);
    trigger("AcSaveAs");
    settle();
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts[0].endsWith(QStringLiteral("\n%1: a pasta não existe").arg(missing)))
        << presenter.texts[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// A save refused by the file itself (read-only, also for root) names the file and its
// cause, and leaves the file as it was.
TEST_F(OmbrelWindowTest, ASaveRefusedByTheFileNamesTheFileAndItsCause)
{
    open();
    const QString readOnly = path(QStringLiteral("SOLEITURA.OPJ"));
    newProject(readOnly);
    const QByteArray kept = readBytes(readOnly);
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    presenter.texts.clear();
    chooseFile(readOnly);
    trigger("AcSaveAs");
    settle();
    // The question whether to replace it, then the failure.
    ASSERT_EQ(presenter.texts.size(), 2) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(presenter.texts[1].endsWith(QStringLiteral("\n%1: o arquivo é somente de leitura").arg(readOnly)))
        << presenter.texts[1].toStdString();
    EXPECT_EQ(readBytes(readOnly), kept);
}

// User's folders that can take no file (a read-only ~/.config; here, as root may write
// anywhere, a file where the folders should be), on an installed program folder Ombrel
// could write: it starts from the delivered settings, names the folder and its cause, and
// leaves the program folder as it was after its close.
TEST_F(OmbrelWindowTest, UserFoldersThatTakeNoFileLeaveTheProgramFolderAsItWas)
{
    QTemporaryDir installed;
    ASSERT_TRUE(installed.isValid());
    ASSERT_TRUE(copyDeliveredFiles(QStringLiteral(KORVEL_BINARY_DIR "/bin"), installed.path()));
    platform::FilePaths::setProgramDirOverride(installed.path());
    const QString blocked = path(QStringLiteral("config"));
    ASSERT_TRUE(writeBytes(blocked, "a file, not a folder"));
    platform::FilePaths::setDataRootOverride(blocked + QStringLiteral("/Ombrel"));
    const QMap<QString, QByteArray> before = folderContent(installed.path());
    presenter.texts.clear();
    open();
    ASSERT_FALSE(window->Terminating()) << presenter.texts.join('|').toStdString();
    const QStringList told = presenter.texts.filter(QStringLiteral("não pôde ser criado em ") + blocked + QStringLiteral(": "));
    ASSERT_EQ(told.size(), 1) << presenter.texts.join('|').toStdString();
    window->move(window->pos() + QPoint(40, 30));
    close();
    EXPECT_EQ(folderContent(installed.path()), before);
}

// A damaged settings file of the user's is named and set aside as "<name>.damaged"; the
// window starts from the delivered defaults and says so.
TEST_F(OmbrelWindowTest, ADamagedSettingsFileIsSetAsideAndTheDeliveredOneTakesOver)
{
    const QString user = path(QStringLiteral("OMBREL0416.hsf"));
    const QString aside = user + QStringLiteral(".damaged");
    QFile f(QStringLiteral(KORVEL_BINARY_DIR "/bin/OMBREL0416.hsf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray delivered = f.readAll();
    for (const DamageKind &kind : kDamageKinds) {
        SCOPED_TRACE(kind.name);
        removeFileOrFolder(aside);
        ASSERT_TRUE(makeDamagedFile(user, delivered, kind.damage));
        presenter.texts.clear();
        open();
        EXPECT_FALSE(window->Terminating());
        EXPECT_EQ(window->SettingsStatus(), 0);
        EXPECT_EQ(ombrel::GetGlobEnv()->SettingsFile, user);
        const QStringList told = presenter.texts.filter(QStringLiteral("arquivo de configurações"));
        ASSERT_EQ(told.size(), 1) << presenter.texts.join('|').toStdString();
        EXPECT_TRUE(told[0].contains(user + QStringLiteral(" não pôde ser lido (")) && told[0].contains(aside))
            << told[0].toStdString();
        close();
        EXPECT_EQ(QFileInfo(aside).isDir(), kind.damage == Damage::Folder);
        EXPECT_TRUE(QFileInfo(user).isFile());
        // What the closed window wrote back reads again at the next start, without a word.
        presenter.texts.clear();
        open();
        EXPECT_TRUE(presenter.texts.filter(QStringLiteral("arquivo de configurações")).isEmpty());
        close();
    }
}

TEST_F(OmbrelWindowTest, ModifiedProjectQuestions)
{
    open();
    const QString file = path(QStringLiteral("Q.OPJ"));
    newProject(file);
    chooseModel("VOJ930");
    ASSERT_TRUE(window->Workspace()->IsModified());

    // Open, then Cancel: no dialog, nothing changes.
    presenter.answers = {MbAnswer::Cancel};
    trigger("AcOpen");
    EXPECT_TRUE(window->Workspace()->IsModified());
    EXPECT_EQ(ombrel::GetGlobEnv()->ProjectPath, file);

    // New asks before the modified project is dropped; Cancel keeps it.
    presenter.answers = {MbAnswer::Cancel};
    trigger("AcNew");
    EXPECT_EQ(presenter.texts.last(), LoadText(40396));
    EXPECT_TRUE(window->Workspace()->IsModified());

    // Closing the window: Cancel keeps it open.
    presenter.answers = {MbAnswer::Cancel};
    EXPECT_FALSE(window->close());
    settle();
    EXPECT_TRUE(window->isVisible());

    // Save As onto an existing file answered No writes nothing.
    const QByteArray before = readBytes(file);
    presenter.answers = {MbAnswer::No};
    chooseFile(file);
    trigger("AcSaveAs");
    EXPECT_EQ(readBytes(file), before);
}

TEST_F(OmbrelWindowTest, TreeLabelsRenameThroughTheWindow)
{
    open();
    newProject(path(QStringLiteral("T.OPJ")));
    chooseModel("VOJ930");
    select(ItemType::Tags);
    trigger("acAddTagGroup");
    trigger("acAddTag");
    select(ItemType::TagGroup);
    trigger("acAddTag");
    auto *group = static_cast<TCustomDList *>(window->Workspace()->Tags()->ItemAt(0));
    TCustomDItem *first = group->ItemAt(0);
    TCustomDItem *second = group->ItemAt(1);
    ombrel::TTreePanel *tree = window->Tree();
    QTreeWidgetItem *node = tree->FindNode(tree->ProjectNode(), ItemType::Tag, second);
    ASSERT_NE(node, nullptr);

    // The name of another tag of the group is refused and the label keeps the old name.
    node->setText(0, first->Name);
    settle();
    EXPECT_EQ(presenter.texts.value(0), LoadText(40550));
    EXPECT_EQ(node->text(0), second->Name);

    // The same name does nothing; a long one is cut to 31 characters.
    presenter.texts.clear();
    node->setText(0, second->Name);
    settle();
    EXPECT_TRUE(presenter.texts.isEmpty());
    node->setText(0, QString(40, QLatin1Char('N')));
    settle();
    EXPECT_EQ(second->Name, QString(31, QLatin1Char('N')));
    EXPECT_EQ(node->text(0), second->Name);

    // The editor's name row asks the window too.
    tree->setCurrentItem(node);
    settle();
    type(0, QStringLiteral("Nivel"));
    EXPECT_EQ(second->Name, QStringLiteral("Nivel"));
    EXPECT_EQ(node->text(0), QStringLiteral("Nivel"));
    EXPECT_EQ(editor()->Field(0)->GetValueText(), QStringLiteral("Nivel"));
}

TEST_F(OmbrelWindowTest, TheWindowsSessionHoldsThePortItsOperationsUse)
{
    open();
    const ControllerSession &session = window->Session();
    ASSERT_TRUE(session.HasPort());
    EXPECT_EQ(session.Supervisor()->Port(), session.Port());
    ASSERT_NE(window->DeviceOps(), nullptr);
    EXPECT_EQ(window->DeviceOps()->Port(), session.Port());
    EXPECT_EQ(window->DeviceOps()->Interface(), window->PanelInterface());
    EXPECT_EQ(window->StatusPanel(3)->text(), QStringLiteral("SCP-VELM"));
    // Closing frees the port with everything that used it; opening again builds a new link.
    window->CloseCommunication();
    EXPECT_FALSE(session.HasPort());
    EXPECT_EQ(window->DeviceOps(), nullptr);
    EXPECT_EQ(window->PanelInterface(), nullptr);
    EXPECT_EQ(window->Controller(), nullptr);
    settle();
    EXPECT_EQ(window->StatusPanel(3)->text(), LoadText(40382));
    window->OpenCommunication();
    ASSERT_TRUE(session.HasPort());
    EXPECT_EQ(window->DeviceOps()->Port(), session.Port());
    EXPECT_EQ(window->PanelInterface(), window->DeviceOps()->Interface());
    close();
}

TEST_F(OmbrelWindowTest, SecondStartEndsAtOnceAndTheChannelRaises)
{
    open();
    ASSERT_TRUE(OmbrelStart::IsAlreadyRunning());
    EXPECT_EQ(OmbrelStart::Run({QStringLiteral("ombrel")}, 0), 0);
    window->showMinimized();
    EXPECT_TRUE(platform::MessageChannel::send(TFmOmbrelMain::ChannelName(), platform::MessageChannel::kRaiseWindow));
    ASSERT_TRUE(WaitFor([&] { return !window->isMinimized(); }, 10000));

    // A second start naming a panel project hands it over: the window comes out of a
    // minimised state and opens it.
    const QString project = path(QStringLiteral("ENTREGUE.OPJ"));
    newProject(project);
    newProject(path(QStringLiteral("OUTRO.OPJ")));
    window->showMinimized();
    // Run enters the program's event loop when it finds no Ombrel running: never here.
    ASSERT_TRUE(OmbrelStart::IsAlreadyRunning());
    EXPECT_EQ(OmbrelStart::Run({QStringLiteral("ombrel"), project}, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return ombrel::GetGlobEnv()->ProjectPath == project; }, 10000));
    EXPECT_FALSE(window->isMinimized());
    // With the port component alive the first close only closes the port; the window
    // closes when that is done.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    settle();
    EXPECT_FALSE(window->Session().HasPort());
    EXPECT_FALSE(window->isVisible());
    close();
    EXPECT_FALSE(OmbrelStart::IsAlreadyRunning());
}

// A panel project handed over by another program (a second start, "open with") while the
// project in the window has unsaved changes: the question comes once the channel has
// delivered the message, not inside its handler; the other program ends and its
// connection is freed while the question waits; each answer does what it says.
TEST_F(OmbrelWindowTest, AProjectHandedOverWhileTheOpenOneIsModified)
{
    open();
    const QString handed = path(QStringLiteral("ENTREGUE.OPJ")), current = path(QStringLiteral("CORRENTE.OPJ"));
    newProject(handed);
    auto *channel = window->findChild<platform::MessageChannel *>();
    ASSERT_NE(channel, nullptr);
    // Connected after the window's own handler: it runs once that one has returned.
    int delivered = 0;
    QObject::connect(channel, &platform::MessageChannel::messageReceived, [&] { ++delivered; });

    const struct {
        QMessageBox::StandardButton button;
        const char *name;
    } answers[] = {{QMessageBox::Yes, "sim"}, {QMessageBox::No, "nao"}, {QMessageBox::Cancel, "cancelar"}};
    for (const auto &a : answers) {
        SCOPED_TRACE(a.name);
        newProject(current);
        chooseModel("VOJ930");
        select(ItemType::Screens);
        trigger("acAddScreen");
        ASSERT_TRUE(window->Workspace()->IsModified());
        const QByteArray saved = readBytes(current);

        QProcess peer;
        const int before = delivered;
        int deliveredWhenAsked = -1;
        bool peerGone = false;
        presenter.texts.clear();
        RealBoxOnce box(presenter, [&](QMessageBox *b) {
            deliveredWhenAsked = delivered - before;
            // The other program has ended and the channel has seen its connection close.
            peerGone = WaitFor([&] {
                if (peer.state() != QProcess::NotRunning)
                    return false;
                for (const QLocalSocket *s : channel->findChildren<QLocalSocket *>())
                    if (s->state() != QLocalSocket::UnconnectedState)
                        return false;
                return true;
            });
            shot(b, QStringLiteral("ombrel_handed_project_%1").arg(QLatin1String(a.name)));
            if (a.button == QMessageBox::Cancel)
                QTest::keyClick(b, Qt::Key_Escape);
            else
                b->button(a.button)->click();
        });
        SetMessagePresenter(&box);
        peer.start(QStringLiteral(KORVEL_BINARY_DIR "/platform/channel_peer"),
                   {TFmOmbrelMain::ChannelName(), QString::number(platform::MessageChannel::kOpenFile),
                    QStringLiteral("0"), QStringLiteral("0"), handed});
        // The channel's handler has returned: the question was answered and what the answer
        // asks for is done (starting the other program and opening a project take their
        // time on a busy machine).
        ASSERT_TRUE(WaitFor([&] { return delivered > before; }, 120000)) << "the handed project was not delivered";
        EXPECT_TRUE(box.shown());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        SetMessagePresenter(&presenter);
        settle();
        EXPECT_EQ(presenter.texts.value(0), LoadText(40396));
        EXPECT_EQ(deliveredWhenAsked, 1) << "the question was asked inside the channel's handler";
        EXPECT_TRUE(peerGone);
        EXPECT_EQ(peer.exitCode(), 0);
        if (a.button == QMessageBox::Cancel) {
            EXPECT_EQ(ombrel::GetGlobEnv()->ProjectPath, current);
            EXPECT_TRUE(window->Workspace()->IsModified());
            EXPECT_EQ(readBytes(current), saved);
        } else {
            ASSERT_TRUE(WaitFor([&] { return ombrel::GetGlobEnv()->ProjectPath == handed; }));
            EXPECT_FALSE(window->Workspace()->IsModified());
            if (a.button == QMessageBox::Yes)
                EXPECT_NE(readBytes(current), saved);
            else
                EXPECT_EQ(readBytes(current), saved);
        }
    }
    // The window still takes what the channel brings.
    EXPECT_TRUE(OmbrelStart::HandOver({QStringLiteral("ombrel"), handed}));
    EXPECT_TRUE(WaitFor([&] { return delivered == 4; }));
    close();
}

// The link's settings file the user named in the other language's settings, written last,
// is the one a start in this language links through, not the delivered default's.
TEST_F(OmbrelWindowTest, AStartInTheOtherLanguageKeepsTheLinksSettingsFile)
{
    open();
    const QString settings = ombrel::GetGlobEnv()->SettingsFile;
    close();
    const QString other = QFileInfo(settings).dir().filePath(
        QString(QFileInfo(settings).fileName()).replace(QStringLiteral("0416"), QStringLiteral("0409")));
    ASSERT_NE(other, settings);
    QFile::remove(other);
    ASSERT_TRUE(QFile::copy(settings, other));
    {
        TIniDataBase db(other);
        ASSERT_EQ(db.LoadStatus(), 0);
        db.Ini().WriteString(QStringLiteral("MAIN_SESSION"), QStringLiteral("M_MPL_CONFIG_FILE"), QStringLiteral("LINK.PSF"));
        ASSERT_EQ(db.Save(other), 0);
    }
    {
        QFile f(settings);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    }
    open();
    close();
    EXPECT_EQ(TIniDataBase(settings).Ini().ReadString(QStringLiteral("MAIN_SESSION"), QStringLiteral("M_MPL_CONFIG_FILE")),
              QStringLiteral("LINK.PSF"));
}

TEST_F(OmbrelWindowTest, SettingsOutOfRangeAreClampedAndTheArgumentsWrittenBack)
{
    open();
    const QString settings = ombrel::GetGlobEnv()->SettingsFile;
    close();
    {
        TIniDataBase db(settings);
        ASSERT_EQ(db.LoadStatus(), 0);
        db.Ini().WriteInteger(QStringLiteral("MAIN_SESSION"), QStringLiteral("M_WIN_WIDTH"), 5);
        db.Ini().WriteInteger(QStringLiteral("MAIN_SESSION"), QStringLiteral("M_WIN_LEFT"), -90000);
        db.Ini().WriteInteger(QStringLiteral("MAIN_SESSION"), QStringLiteral("M_STATION"), 999);
        db.Ini().WriteInteger(QStringLiteral("APPLICATION_SESSION"), QStringLiteral("edTagsField"), -5);
        ASSERT_EQ(db.Save(settings), 0);
    }
    // open() resizes the window itself: look at what the settings gave first.
    window = std::make_unique<TFmOmbrelMain>(ombrel::GetGlobEnv(), QStringList{QStringLiteral("ombrel"), QStringLiteral("-c"), settings});
    EXPECT_GE(window->width(), 400);
    EXPECT_GE(window->x(), 0);
    EXPECT_EQ(window->Station(), 254);
    TOPBase *base = window->Workspace();
    EXPECT_EQ(base->Preferences()->Record().i32(876), 20); // the narrowest caption column
    window.reset();

    TIniDataBase db(settings);
    EXPECT_EQ(db.Ini().ReadString(QStringLiteral("APPLICATION_SESSION"), QStringLiteral("P0")), QStringLiteral("ombrel"));
    EXPECT_EQ(db.Ini().ReadString(QStringLiteral("APPLICATION_SESSION"), QStringLiteral("P2")), settings);
    EXPECT_EQ(db.Ini().ReadString(QStringLiteral("APPLICATION_SESSION"), QStringLiteral("P3")), QStringLiteral("none"));
    EXPECT_FALSE(db.Ini().ValueExists(QStringLiteral("APPLICATION_SESSION"), QStringLiteral("PROGRAM_SEED")) &&
                 db.Ini().ReadInteger(QStringLiteral("APPLICATION_SESSION"), QStringLiteral("PROGRAM_SEED"), -1) == -1);
}

// F1 opens the page of the control in use: the model editor's page from its grid, the
// tree's page from the tree, the main window's from elsewhere.
TEST_F(OmbrelWindowTest, F1OpensThePageOfTheEditorOrTreeInUse)
{
    open();
    newProject(path(QStringLiteral("HELP.OPJ")));
    ASSERT_NE(dynamic_cast<TModelEditor *>(editor()), nullptr);

    const auto pressF1On = [&](QWidget *target, const char *page) {
        // The main window is the active one and stays so before the key is pressed.
        int steady = 0;
        if (!WaitFor([&] {
                if (!window->isActiveWindow()) {
                    window->activateWindow();
                    steady = 0;
                    return false;
                }
                return ++steady > 20;
            }, 10000))
            return false;
        target->setFocus();
        settle();
        QTest::keyClick(target, Qt::Key_F1);
        const QString wanted = QStringLiteral("/help/0416/") + QLatin1String(page);
        return WaitFor([&] {
            HelpWindow *w = HelpWindow::instance();
            return w->isVisible() && w->browser()->source().toLocalFile().endsWith(wanted);
        }, 20000);
    };
    // The page shown names only controls the main window shows.
    const auto namesOnlyWindowControls = [&] {
        QFile page(HelpWindow::instance()->browser()->source().toLocalFile());
        ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << qPrintable(page.fileName());
        const QString html = QString::fromUtf8(page.readAll());
        EXPECT_FALSE(helpcheck::pageControls(html).isEmpty());
        EXPECT_EQ(helpcheck::controlsMissing(window.get(), html).join(QStringLiteral(" | ")).toStdString(), "")
            << "named by " << qPrintable(page.fileName()) << " and not shown by the window";
    };
    EXPECT_TRUE(pressF1On(editor(), "35410.htm"));
    EXPECT_EQ(HelpWindow::instance()->windowTitle(), QStringLiteral("Modelo do painel"));
    namesOnlyWindowControls();
    HelpWindow::instance()->close();
    settle();
    EXPECT_TRUE(pressF1On(window->Tree(), "35480.htm"));
    namesOnlyWindowControls();
    shot(HelpWindow::instance(), QStringLiteral("OmbrelHelpTree"));
    HelpWindow::instance()->close();
}

// A saved project opened, checked (F8) and closed: nothing was changed, so nothing is
// asked; the title and the application's title name no project once it is closed.
TEST_F(OmbrelWindowTest, CheckingChangesNothingAndClosingForgetsTheProjectsName)
{
    open();
    const QString file = path(QStringLiteral("VISTO.OPJ"));
    newProject(file);
    chooseModel("VOJ930");
    select(ItemType::Screens);
    trigger("acAddScreen");
    presenter.texts.clear();
    trigger("AcSave");
    ASSERT_FALSE(window->Workspace()->IsModified()) << presenter.texts.join('|').toStdString();
    close();

    open({file});
    ASSERT_EQ(ombrel::GetGlobEnv()->ProjectPath, file);
    // A screen of another size than the one the project was saved on: the editors lay
    // their columns out anew.
    window->resize(1300, 820);
    settle();
    presenter.texts.clear();
    EXPECT_EQ(window->Action(QStringLiteral("acSintaxCheck"))->shortcut(), QKeySequence(Qt::Key_F8));
    trigger("acSintaxCheck");
    EXPECT_FALSE(lastStatusLine().isEmpty());
    EXPECT_FALSE(window->Workspace()->IsModified());
    // Quitting: the port is closed first, then the window, with no question.
    const auto quitAsksNothing = [&] {
        presenter.texts.clear();
        window->Action(QStringLiteral("AcEnd"))->trigger();
        EXPECT_TRUE(WaitFor([&] {
            settle();
            return !window->isVisible();
        }, 20000));
        EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join('|').toStdString();
        window.reset();
    };
    quitAsksNothing();

    // A panel project made by Korvel (created empty by the command line), opened later
    // and checked: nothing asked either.
    const QString made = path(QStringLiteral("FEITO.OPJ"));
    open({QStringLiteral("-n"), made});
    ASSERT_TRUE(QFileInfo::exists(made));
    close();
    open({made});
    trigger("acSintaxCheck");
    quitAsksNothing();

    open({file});
    // The message boxes' caption names the project; nothing is given to the desktop to
    // append to the title of every window.
    EXPECT_EQ(MessageCaption(), QStringLiteral("OMBREL - [VISTO]"));
    EXPECT_TRUE(QGuiApplication::applicationDisplayName().isEmpty()
                || QGuiApplication::applicationDisplayName() == QCoreApplication::applicationName());
    trigger("acClose");
    EXPECT_EQ(window->windowTitle(), LoadText(50005));
    EXPECT_EQ(MessageCaption(), LoadText(50005));
    EXPECT_EQ(window->windowHandle()->title(), LoadText(50005));
}

// "Encerrar" with the help window open ends the program: the help window does not keep
// it alive.
TEST_F(OmbrelWindowTest, EndingWithTheHelpWindowOpenEndsTheProgram)
{
    open();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != window.get() && w->isVisible())
            GTEST_SKIP() << "another window of this process is on screen: " << w->metaObject()->className();
    trigger("AcHelp");
    ASSERT_TRUE(WaitFor([] { return HelpWindow::instance()->isVisible(); }, 20000));
    // The event loop of the program: ending the main window must end it.
    bool ended = false;
    QTimer::singleShot(0, window.get(), [this] { window->Action(QStringLiteral("AcEnd"))->trigger(); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(30000);
    ended = QApplication::exec() == 0;
    guard.stop();
    EXPECT_TRUE(ended) << "the program kept running with the help window open";
    EXPECT_FALSE(window->isVisible());
    if (HelpWindow *help = HelpWindow::instance(); help->isVisible())
        help->close();
}

// The project holds its panel model's description in the language it was made in; the
// model's page shows the description in the program's language.
TEST_F(OmbrelWindowTest, ModelDescriptionFollowsTheProgramsLanguage)
{
    open();
    newProject(path(QStringLiteral("DESC.OPJ")));
    chooseModel("VOJ930");
    TOPModel *model = window->Workspace()->Model();
    ASSERT_TRUE(model->Description().contains(QStringLiteral("teclas"))) << model->Description().toStdString();
    SetTextLanguage(1);
    select(ItemType::Project);
    select(ItemType::Model);
    const QString shown = editor()->Field(1)->DisplayText();
    SetTextLanguage(0);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Display ")) && shown.endsWith(QStringLiteral(" keys")))
        << shown.toStdString();
    EXPECT_TRUE(model->Description().contains(QStringLiteral("teclas"))) << "the project keeps what it holds";
}

// The display window opens right of the tree, not over it, and the tree widens so that a
// long label shows whole.
TEST_F(OmbrelWindowTest, TheDisplayLeavesTheTreeFreeAndTheTreeShowsItsLabelsWhole)
{
    open();
    window->resize(1024, 700);
    newProject(path(QStringLiteral("T.OPJ")));
    chooseModel("VOJ930");
    select(ItemType::Tags);
    trigger("acAddTagGroup");
    trigger("acAddTag");
    ombrel::TTreePanel *tree = window->Tree();
    auto *group = window->Workspace()->Tags()->ItemAt(0);
    QTreeWidgetItem *node = tree->FindNode(tree->ProjectNode(), ItemType::TagGroup, group);
    ASSERT_NE(node, nullptr);
    node->setText(0, QStringLiteral("TemperaturasDoFornoPrincipal"));
    settle();
    ASSERT_EQ(group->Name, QStringLiteral("TemperaturasDoFornoPrincipal"));
    select(ItemType::Screens);
    trigger("acAddScreen");
    tree->expandAll();
    settle();
    TfmDisplay *display = window->DisplayWindow();
    ASSERT_TRUE(display && display->isVisible());

    // The column holds every label with its indentation: it fits the tree's viewport.
    EXPECT_LE(tree->columnWidth(0), tree->viewport()->width());
    const QRect treeOnScreen(tree->mapToGlobal(QPoint(0, 0)), tree->size());
    EXPECT_FALSE(display->frameGeometry().intersects(treeOnScreen))
        << "display " << display->frameGeometry().x() << "," << display->frameGeometry().y() << " tree right "
        << treeOnScreen.right();

    // The picture of the main window with the display where it stands on the screen.
    QPixmap picture = window->grab();
    {
        QPainter painter(&picture);
        painter.drawPixmap(display->geometry().topLeft() - window->geometry().topLeft(), display->grab());
    }
    const QString dir = QStringLiteral(KORVEL_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(picture.save(dir + QStringLiteral("/OmbrelDisplayBesideTheTree.png")));

    // Closed and opened again, the display comes back where it was.
    const QPoint place = display->pos();
    select(ItemType::Tags);
    ASSERT_FALSE(window->DisplayWindow());
    select(ItemType::Screen);
    settle();
    ASSERT_TRUE(window->DisplayWindow());
    EXPECT_EQ(window->DisplayWindow()->pos(), place);
}

// The link address chosen in Preferences is one setting: the next start in the other
// language links to the same station. A station no channel serves is named in the
// message, with where it is linked or changed, in each language.
TEST_F(OmbrelWindowTest, TheLinkAddressIsOneSettingAndTheMessagesNameIt)
{
    struct Case {
        int languageId;
        const char *station, *place;
    };
    const Case cases[] = {
        {0x0416, "(estação 10)", "Preferências > End. de Comunicação"},
        {0x0409, "(station 10)", "Preferences > Link address"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.languageId);
        languageId = c.languageId;
        open();
        if (c.languageId == 0x0416) {
            window->Workspace()->Preferences()->SetDeviceAddress(9); // the list's tenth entry: 010
            platform::postMessage(window.get(), TFmOmbrelMain::MsgPrefsChanged);
            settle();
        }
        EXPECT_EQ(window->Station(), 10);
        presenter.texts.clear();
        window->ShowStatus(ScpStatus::NoChannelForStation);
        ASSERT_EQ(presenter.texts.size(), 1);
        EXPECT_TRUE(presenter.texts[0].contains(QString::fromUtf8(c.station))) << presenter.texts[0].toStdString();
        EXPECT_TRUE(presenter.texts[0].contains(QString::fromUtf8(c.place))) << presenter.texts[0].toStdString();
        close();
    }
}

// A file handed over that Ombrel cannot open as a panel project (a text file named .OPJ,
// a file that is not there, a file of another kind) is named with what is wrong, before
// the open project is touched: no save question, the project and its change stay. A first
// start naming a file that is not there names it too.
TEST_F(OmbrelWindowTest, AHandedFileThatIsNoPanelProjectIsNamedAndTheOpenOneStays)
{
    open();
    const QString current = path(QStringLiteral("CORRENTE.OPJ"));
    newProject(current);
    chooseModel("VOJ930");
    select(ItemType::Screens);
    trigger("acAddScreen");
    ASSERT_TRUE(window->Workspace()->IsModified());
    const QString fake = path(QStringLiteral("FAKE.OPJ")), notes = path(QStringLiteral("NOTAS.TXT")),
                  missing = path(QStringLiteral("FALTA.OPJ"));
    for (const QString &file : {fake, notes})
        ASSERT_TRUE(platform::FilePaths::writeWhole(file, QByteArray("apenas texto\n")));
    const struct {
        QString file;
        int text;
    } cases[] = {{fake, 59883}, {missing, 59881}, {notes, 59882}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        presenter.texts.clear();
        ASSERT_TRUE(OmbrelStart::HandOver({QStringLiteral("ombrel"), c.file}));
        ASSERT_TRUE(WaitFor([&] { return !presenter.texts.isEmpty(); }, 20000));
        settle();
        ASSERT_EQ(presenter.texts.size(), 1) << presenter.texts.join('|').toStdString();
        const QString head = LoadText(c.text).section(QStringLiteral("%1"), 0, 0);
        EXPECT_TRUE(presenter.texts[0].startsWith(head)) << presenter.texts[0].toStdString();
        EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("\"%1\"").arg(c.file))) << presenter.texts[0].toStdString();
        EXPECT_EQ(ombrel::GetGlobEnv()->ProjectPath, current);
        EXPECT_TRUE(window->Workspace()->IsOpen());
        EXPECT_TRUE(window->Workspace()->IsModified());
    }
    shot(window.get(), QStringLiteral("ombrel_handed_not_a_project"));
    close();

    presenter.texts.clear();
    open({missing});
    EXPECT_EQ(presenter.texts.value(0), LoadText(59881).arg(missing));
    EXPECT_FALSE(window->Workspace()->IsOpen());
    close();
}

// The main window's page names only what the main window shows, in each language: its
// menus, the project tree and the item's editor.
TEST_F(OmbrelWindowTest, TheMainWindowsPageNamesOnlyWhatItShows)
{
    helpcheck::CheckedPages pages{30000};
    for (int language : {1046, 1033}) {
        languageId = language;
        open();
        SCOPED_TRACE(helpcheck::CheckedPages::folder());
        newProject(path(QStringLiteral("PAGINA%1.OPJ").arg(language)));
        EXPECT_EQ(pages.missing(30000, {window.get()}), "") << "named by the page and not shown by the window";
        close();
    }
    languageId = 1046;
    ombrel::SelectLanguageFor(*ombrel::GetGlobEnv(), QString(), languageId);
}
