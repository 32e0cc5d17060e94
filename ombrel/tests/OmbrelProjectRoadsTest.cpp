// The roads that give up or change the open project, walked through the real main
// window: a save that fails on the way, a file that cannot be read, a paste, a number
// out of range, a model chosen, and a project saved in the other language.

#include "OmbrelWindowSupport.h"

#include "ombrel/OPModel.h"
#include "ombrel/OPPreferences.h"
#include "ombrel/OPProject.h"
#include "ombrel/OPScreens.h"
#include "ombrel/OPTags.h"
#include "ombrel/PanelModelTable.h"
#include "platform/FilePaths.h"
#include "platform/MessageEvent.h"
#include "tests/ClauseCheck.h"
#include "tests/FullDisk.h"
#include "ombrel/ui/DisplayWindow.h"
#include "ombrel/ui/ItemEditors.h"

#include <QFileDialog>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

namespace {

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmOmbrelMain::SetChannelName(QStringLiteral("ombrel-roads-test-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

// Counts and cancels every file dialog while it lives: a road that should stop before
// its dialog must show none.
class DialogGuard
{
public:
    DialogGuard()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                ++shown;
                d->reject();
            }
        });
        m_timer.start();
    }
    int shown = 0;

private:
    QTimer m_timer;
};

// A message's text as its box shows it, without its kind.
QString shown(int id)
{
    QString text = LoadText(id);
    StripMessageKind(text);
    return text;
}

class OmbrelProjectRoadsTest : public OmbrelWindowFixture
{
protected:
    void newProject(const QString &file, const char *model = "VOJ930") { newProjectFor(file, model); }
    TOPBase *base() const { return window->Workspace(); }
    QString joined() const { return presenter.texts.join(QLatin1Char('|')); }
};

} // namespace

// The project file made read-only, then each road that offers to save: Yes, the save
// fails and says so with the file's cause; nothing closes, nothing else opens, and the
// project stays open and modified, ready for "Salvar como".
TEST_F(OmbrelProjectRoadsTest, ASaveThatFailsOnTheWayKeepsTheProjectOpenAndModified)
{
    open();
    const QString file = path(QStringLiteral("SOLEITURA.OPJ"));
    ASSERT_NO_FATAL_FAILURE(newProject(file));
    select(ItemType::Screens);
    trigger("acAddScreen");
    ASSERT_TRUE(base()->IsModified());
    const QByteArray kept = readBytes(file);
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup));

    const char *roads[] = {"acClose", "AcOpen", "acImport", "AcNew", "quit", "AcSave"};
    for (const char *road : roads) {
        SCOPED_TRACE(road);
        presenter.texts.clear();
        presenter.answers = {MbAnswer::Yes};
        DialogGuard dialogs;
        if (QLatin1String(road) == QLatin1String("quit"))
            EXPECT_FALSE(window->close());
        else
            trigger(road);
        settle();
        EXPECT_EQ(dialogs.shown, 0);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(base()->IsOpen());
        EXPECT_TRUE(base()->IsModified());
        EXPECT_EQ(ombrel::GetGlobEnv()->ProjectPath, file);
        EXPECT_EQ(base()->Screens()->Count(), 1);
        const QString failure = presenter.texts.value(presenter.texts.size() - 1);
        EXPECT_TRUE(failure.contains(QStringLiteral("o arquivo é somente de leitura"))) << joined().toStdString();
        // The roads that would have given the project up say that nothing was closed.
        EXPECT_EQ(failure.endsWith(LoadText(TFmOmbrelMain::TxProjectKeptOpen)), QLatin1String(road) != QLatin1String("AcSave"))
            << failure.toStdString();
    }
    EXPECT_EQ(readBytes(file), kept);
    presenter.answers.clear();

    // Saved elsewhere, the work is kept and the project is no longer modified.
    const QString elsewhere = path(QStringLiteral("OUTRO.OPJ"));
    chooseFile(elsewhere);
    trigger("AcSaveAs");
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
    EXPECT_EQ(ombrel::GetGlobEnv()->ProjectPath, elsewhere);
    EXPECT_FALSE(base()->IsModified());
    EXPECT_EQ(base()->Screens()->Count(), 1);
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

// The disk full while a road that offers to save writes the project: the failure names
// the file and the cause, and nothing closes.
TEST_F(OmbrelProjectRoadsTest, AFullDiskIsNamedWithTheFileAndItsCause)
{
    open();
    const QString file = path(QStringLiteral("CHEIO.OPJ"));
    ASSERT_NO_FATAL_FAILURE(newProject(file));
    select(ItemType::Screens);
    trigger("acAddScreen");
    const QByteArray kept = readBytes(file);
    const QString cause = QDir::toNativeSeparators(file) + QStringLiteral(": não há espaço no disco");
    for (const char *road : {"acClose", "AcSave", "quit"}) {
        SCOPED_TRACE(road);
        presenter.texts.clear();
        presenter.answers = {MbAnswer::Yes};
        {
            FullDiskGuard full;
            ASSERT_TRUE(full.active());
            if (QLatin1String(road) == QLatin1String("quit"))
                EXPECT_FALSE(window->close());
            else
                trigger(road);
            settle();
        }
        EXPECT_TRUE(base()->IsOpen());
        EXPECT_TRUE(base()->IsModified());
        const QString failure = presenter.texts.value(presenter.texts.size() - 1);
        EXPECT_TRUE(failure.contains(cause)) << joined().toStdString();
    }
    EXPECT_EQ(readBytes(file), kept);
}

// The display window opens where the last one closed, each time; a place kept above the
// editor pages' tabs or the grid's first rows (the default) opens below them, so neither
// the menu bar, the Status tab nor the item's name row is covered.
TEST_F(OmbrelProjectRoadsTest, EachDisplayOpensWhereTheLastClosedAndBelowThePagesTabs)
{
    open();
    ASSERT_NO_FATAL_FAILURE(newProject(path(QStringLiteral("VISOR.OPJ"))));
    select(ItemType::Screens);
    trigger("acAddScreen");
    TOPProjPref *prefs = base()->ProjPref();
    QTabWidget *pages = window->Pages();
    const int tabsBottom = pages->tabBar()->geometry().bottom() + 1;
    int rowsBottom = 0;
    const auto shownAt = [&] {
        select(ItemType::Screen);
        TfmDisplay *display = window->DisplayWindow();
        EXPECT_NE(display, nullptr);
        // The header, the name row and the one below it stay in sight.
        TOPEditor *e = editor();
        rowsBottom = e->mapTo(pages, QPoint(0, (e->RowHeight() + 1) * 3)).y();
        const QPoint at = display ? pages->mapFromGlobal(display->geometry().topLeft()) : QPoint();
        if (display) {
            EXPECT_GE(pages->mapFromGlobal(display->frameGeometry().topLeft()).y(), rowsBottom);
        }
        select(ItemType::Screens); // closes the display, which keeps its place
        EXPECT_EQ(window->DisplayWindow(), nullptr);
        return at;
    };
    select(ItemType::Screens); // the new screen's display closes
    ASSERT_EQ(window->DisplayWindow(), nullptr);
    shownAt();
    ASSERT_GT(rowsBottom, tabsBottom);
    prefs->SetDisplayPosition(30, rowsBottom + 60);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shownAt(), QPoint(30, rowsBottom + 60));
        EXPECT_EQ(QPoint(prefs->DisplayLeft(), prefs->DisplayTop()), QPoint(30, rowsBottom + 60));
    }
    // Below them by a title bar: the main window's tells its height.
    const int titleBar = window->geometry().top() - window->frameGeometry().top();
    for (const QPoint stored : {QPoint(-5, -40), QPoint(20, 20)}) {
        prefs->SetDisplayPosition(stored.x(), stored.y());
        EXPECT_EQ(shownAt(), QPoint(std::max(stored.x(), 0), rowsBottom + titleBar));
    }
}

// A long line on the Status page (a failed load with its cause and what the panel holds)
// is read whole, from its start, without scrolling sideways.
TEST_F(OmbrelProjectRoadsTest, TheStatusPageShowsALongLineWhole)
{
    open();
    window->Pages()->setCurrentIndex(0);
    settle();
    QPlainTextEdit *memo = window->StatusMemo();
    ASSERT_TRUE(memo->isVisible());
    window->AppendStatusLine(QStringLiteral("A carga do programa falhou: ") + QString(400, QLatin1Char('x')));
    settle();
    EXPECT_EQ(memo->horizontalScrollBar()->maximum(), 0);
}

// Ctrl+S of a modified project while its rows show: the "Saved" row shows the date the
// save wrote.
TEST_F(OmbrelProjectRoadsTest, TheSavedDateRowFollowsASave)
{
    open();
    ASSERT_NO_FATAL_FAILURE(newProject(path(QStringLiteral("DATA.OPJ"))));
    TOPProject *project = base()->Project();
    project->Record().setF64(TOPProject::SavedOffset, 1.0); // a save long ago
    select(ItemType::Project);
    type(6, QStringLiteral("Oficina")); // "Empresa": the project is modified
    ASSERT_TRUE(base()->IsModified());
    const QString before = editor()->Field(3)->DisplayText();
    trigger("AcSave");
    ASSERT_FALSE(base()->IsModified());
    EXPECT_GT(project->LastSaved(), 1.0);
    EXPECT_NE(editor()->Field(3)->DisplayText(), before);
}

// A field copied and pasted into its own screen gets a free name; pasted into a screen
// without that name it keeps its own. A tag pasted into its group likewise.
TEST_F(OmbrelProjectRoadsTest, APastedItemNeverRepeatsANameOfItsList)
{
    open();
    ASSERT_NO_FATAL_FAILURE(newProject(path(QStringLiteral("COLA.OPJ"))));
    select(ItemType::Screens);
    trigger("acAddScreen");
    select(ItemType::Screens);
    trigger("acAddScreen");
    auto *first = static_cast<TCustomDList *>(base()->Screens()->ItemAt(0));
    auto *second = static_cast<TCustomDList *>(base()->Screens()->ItemAt(1));
    select(ItemType::Screen, first->Name);
    trigger("acAddField");
    ASSERT_EQ(first->Count(), 1);
    const QString name = first->ItemAt(0)->Name;
    EXPECT_EQ(name, QStringLiteral("Campo01"));
    select(ItemType::Field, name);
    trigger("acCopy");

    select(ItemType::Screen, first->Name);
    trigger("acPaste");
    ASSERT_EQ(first->Count(), 2);
    EXPECT_EQ(first->ItemAt(1)->Name, QStringLiteral("Campo02"));
    select(ItemType::Screen, second->Name);
    trigger("acPaste");
    ASSERT_EQ(second->Count(), 1);
    EXPECT_EQ(second->ItemAt(0)->Name, name);

    select(ItemType::Tags);
    trigger("acAddTagGroup");
    trigger("acAddTag");
    auto *group = static_cast<TCustomDList *>(base()->Tags()->ItemAt(0));
    select(ItemType::Tag, group->ItemAt(0)->Name);
    trigger("acCopy");
    select(ItemType::TagGroup);
    trigger("acPaste");
    ASSERT_EQ(group->Count(), 2);
    EXPECT_NE(group->ItemAt(0)->Name, group->ItemAt(1)->Name);
    EXPECT_TRUE(presenter.texts.isEmpty()) << joined().toStdString();
}

// A screen with three fields cut (answered Yes) and pasted on the screens, or copied and
// pasted, comes back with its fields in the tree and its field count, and the save
// writes them.
TEST_F(OmbrelProjectRoadsTest, AScreenCutOrCopiedAndPastedKeepsItsFields)
{
    open();
    const QString file = path(QStringLiteral("TELAS.OPJ"));
    ASSERT_NO_FATAL_FAILURE(newProject(file));
    select(ItemType::Screens);
    trigger("acAddScreen");
    auto *screen = static_cast<TOPScreen *>(base()->Screens()->ItemAt(0));
    const QString name = screen->Name;
    for (int i = 0; i < 3; ++i) {
        select(ItemType::Screen, name);
        trigger("acAddField");
    }
    ASSERT_EQ(screen->Count(), 3);
    const struct {
        const char *road, *pastedName;
    } roads[] = {{"acCut", "Tela01"}, {"acCopy", "Tela02"}};
    for (const auto &r : roads) {
        SCOPED_TRACE(r.road);
        presenter.texts.clear();
        select(ItemType::Screen, name);
        presenter.answers = {MbAnswer::Yes};
        trigger(r.road);
        select(ItemType::Screens);
        trigger("acPaste");
        presenter.answers.clear();
        EXPECT_EQ(presenter.texts.size(), QLatin1String(r.road) == QLatin1String("acCut") ? 1 : 0) << joined().toStdString();
        auto *pasted = static_cast<TOPScreen *>(base()->Screens()->FindByName(QLatin1String(r.pastedName)));
        ASSERT_NE(pasted, nullptr);
        EXPECT_EQ(pasted->Count(), 3);
        QTreeWidgetItem *node = select(ItemType::Screen, pasted->Name);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->childCount(), 3);
        EXPECT_EQ(editor()->Field(11)->DisplayText(), QStringLiteral("3")); // "Número de Campos"
    }
    trigger("AcSave");
    TOPBase reread(ombrel::GetGlobEnv());
    ASSERT_EQ(reread.LoadProject(file), 0);
    ASSERT_EQ(reread.Screens()->Count(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(static_cast<TCustomDList *>(reread.Screens()->ItemAt(i))->Count(), 3);
}

// A screen or field renamed to a name that shows nothing, or a field renamed to the name
// of another field of its screen, is refused where it is typed (the tree's label or the
// name row) and says why; the item keeps its name.
TEST_F(OmbrelProjectRoadsTest, BlankNamesAndNamesOfAnotherFieldAreRefusedWhereTyped)
{
    open();
    ASSERT_NO_FATAL_FAILURE(newProject(path(QStringLiteral("NOMES.OPJ"))));
    select(ItemType::Screens);
    trigger("acAddScreen");
    auto *screen = static_cast<TOPScreen *>(base()->Screens()->ItemAt(0));
    for (int i = 0; i < 2; ++i) {
        select(ItemType::Screen, screen->Name);
        trigger("acAddField");
    }
    TCustomDItem *field = screen->ItemAt(1);
    const struct {
        TCustomDItem *item;
        int type;
        const char *typed;
        bool inTree;
        bool blank;
    } cases[] = {
        {screen, ItemType::Screen, "", false, true},   {screen, ItemType::Screen, "", true, true},
        {screen, ItemType::Screen, "  ", false, true}, {field, ItemType::Field, "", false, true},
        {field, ItemType::Field, "Campo01", false, false}, {field, ItemType::Field, "Campo01", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.inTree ? " tree" : " grid"));
        const QString before = c.item->Name;
        presenter.texts.clear();
        QTreeWidgetItem *node = select(c.type, before);
        ASSERT_NE(node, nullptr);
        if (c.inTree) {
            node->setText(0, QLatin1String(c.typed));
            settle();
        } else {
            type(0, QLatin1String(c.typed));
        }
        EXPECT_EQ(c.item->Name, before);
        EXPECT_EQ(node->text(0), before);
        ASSERT_EQ(presenter.texts.size(), 1) << joined().toStdString();
        EXPECT_EQ(presenter.texts[0], c.blank ? shown(TFmOmbrelMain::TxBlankName).arg(before) : shown(40550));
    }
}

// A tag's variable address outside 0..65535 is refused with the range named, and the
// address held stays; one inside it is taken. Numbers beyond 32 bits and texts that are
// no number are said too, with the range.
TEST_F(OmbrelProjectRoadsTest, ATagAddressOutOfRangeIsRefusedWithTheRange)
{
    open();
    ASSERT_NO_FATAL_FAILURE(newProject(path(QStringLiteral("TAGS.OPJ"))));
    select(ItemType::Tags);
    trigger("acAddTagGroup");
    trigger("acAddTag");
    auto *group = static_cast<TCustomDList *>(base()->Tags()->ItemAt(0));
    auto *tag = static_cast<TOPTag *>(group->ItemAt(0));
    select(ItemType::Tag, tag->Name);
    type(4, QStringLiteral("500"));
    ASSERT_EQ(tag->Variable(), 500);
    ASSERT_TRUE(presenter.texts.isEmpty()) << joined().toStdString();
    const QString refusal = shown(TOPEditor::TxOutOfRange)
                                .arg(LoadText(55004), QStringLiteral("0"), QStringLiteral("65535"));
    const struct {
        const char *typed;
        bool number;
    } cases[] = {{"99999", true},      {"70000", true},      {"-1", true},
                 {"2147483647", true}, {"2147483648", true}, {"4294967296", true},
                 {"99999999999999", true}, {"abc", false},   {"12a", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        presenter.texts.clear();
        type(4, QLatin1String(c.typed));
        EXPECT_EQ(tag->Variable(), 500);
        ASSERT_EQ(presenter.texts.size(), 1) << joined().toStdString();
        EXPECT_EQ(presenter.texts[0], c.number ? refusal
                                               : shown(TOPEditor::TxNotANumber)
                                                     .arg(LoadText(55004), QStringLiteral("0"), QStringLiteral("65535"),
                                                          QLatin1String(c.typed)));
        EXPECT_EQ(editor()->Edit()->text(), QStringLiteral("500"));
    }
    presenter.texts.clear();
    type(4, QStringLiteral("65535"));
    EXPECT_EQ(tag->Variable(), 65535);
    EXPECT_TRUE(presenter.texts.isEmpty()) << joined().toStdString();
}

// A damaged script or project file is read before the open project is given up: it is
// named with its cause and the modified project stays open. Without a project open the
// truncated project file is named too.
TEST_F(OmbrelProjectRoadsTest, AFileThatCannotBeReadIsNamedAndTheOpenProjectStays)
{
    open();
    const QString current = path(QStringLiteral("CORRENTE.OPJ"));
    ASSERT_NO_FATAL_FAILURE(newProject(current));
    trigger("AcSave");
    QByteArray bytes = readBytes(current);
    const QString truncated = path(QStringLiteral("CORTADO.OPJ"));
    ASSERT_TRUE(writeBytes(truncated, bytes.left(bytes.size() / 2)));
    const QString damaged = path(QStringLiteral("DANIFICADO.OSF"));
    ASSERT_TRUE(writeBytes(damaged, QByteArray(600, '\x5A')));
    select(ItemType::Screens);
    trigger("acAddScreen");
    ASSERT_TRUE(base()->IsModified());

    const struct {
        const char *action;
        QString file;
        int text;
    } cases[] = {{"acImport", damaged, TFmOmbrelMain::TxScriptNotImportedKept},
                 {"AcOpen", truncated, TFmOmbrelMain::TxProjectNotOpenedKept}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        presenter.texts.clear();
        presenter.answers = {MbAnswer::No};
        chooseFile(c.file);
        trigger(c.action);
        settle();
        ASSERT_EQ(presenter.texts.size(), 2) << joined().toStdString();
        EXPECT_EQ(presenter.texts[0], shown(40396));
        const QString head = shown(c.text).section(QStringLiteral("%1"), 0, 0);
        EXPECT_TRUE(presenter.texts[1].startsWith(head + QDir::toNativeSeparators(c.file))) << presenter.texts[1].toStdString();
        EXPECT_TRUE(presenter.texts[1].endsWith(LoadText(c.text).section(QLatin1Char('\n'), -1)))
            << presenter.texts[1].toStdString();
        EXPECT_TRUE(base()->IsOpen());
        EXPECT_TRUE(base()->IsModified());
        EXPECT_EQ(ombrel::GetGlobEnv()->ProjectPath, current);
        EXPECT_EQ(base()->Screens()->Count(), 1);
        EXPECT_GT(window->Tree()->topLevelItemCount(), 1);
    }

    // Nothing open: the truncated file is named, and nothing opens.
    presenter.texts.clear();
    presenter.answers = {MbAnswer::No};
    trigger("acClose");
    ASSERT_FALSE(base()->IsOpen());
    presenter.texts.clear();
    chooseFile(truncated);
    trigger("AcOpen");
    ASSERT_EQ(presenter.texts.size(), 1) << joined().toStdString();
    const QString head = shown(TFmOmbrelMain::TxProjectNotOpened).section(QStringLiteral("%1"), 0, 0);
    EXPECT_TRUE(presenter.texts[0].startsWith(head + QDir::toNativeSeparators(truncated))) << presenter.texts[0].toStdString();
    EXPECT_FALSE(base()->IsOpen());
}

// A file that cannot be read, opened or imported, in both languages: the message sets the
// reader's cause after its colon as a clause (no capital, no kind prefix).
TEST_F(OmbrelProjectRoadsTest, TheCauseAfterAColonReadsAsAClause)
{
    const QString damaged = path(QStringLiteral("DANIFICADO.OSF"));
    ASSERT_TRUE(writeBytes(damaged, QByteArray(600, '\x5A')));
    const QString fake = path(QStringLiteral("FALSO.OPJ"));
    ASSERT_TRUE(writeBytes(fake, QByteArray("apenas texto\n")));
    const struct {
        const char *action;
        QString file;
        int language;
    } cases[] = {{"acImport", damaged, 0x0416}, {"AcOpen", fake, 0x0416}, {"AcOpen", fake, 0x0409}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + std::to_string(c.language));
        languageId = c.language;
        open();
        presenter.texts.clear();
        chooseFile(c.file);
        trigger(c.action);
        settle();
        ASSERT_EQ(presenter.texts.size(), 1) << joined().toStdString();
        const QString &text = presenter.texts[0];
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(c.file))) << text.toStdString();
        EXPECT_TRUE(CapitalsAfterColons(text).isEmpty()) << text.toStdString();
        close();
    }
}

// A project saved in English and opened in Portuguese (and back) is not modified: the
// fixed items take this language's names, the user's texts stay as typed.
TEST_F(OmbrelProjectRoadsTest, OpeningInTheOtherLanguageChangesNothing)
{
    const QString file = path(QStringLiteral("IDIOMA.OPJ"));
    languageId = 0x0409;
    open();
    ASSERT_NO_FATAL_FAILURE(newProject(file));
    base()->Project()->SetProjectName(QStringLiteral("Projeto"));
    base()->Project()->SetCompany(QStringLiteral("Preferences Ltda"));
    base()->Project()->SetModified(true);
    trigger("AcSave");
    ASSERT_FALSE(base()->IsModified());
    close();

    for (int language : {0x0416, 0x0409, 0x0416}) {
        SCOPED_TRACE(language);
        languageId = language;
        presenter.texts.clear();
        open({file});
        ASSERT_TRUE(base()->IsOpen()) << joined().toStdString();
        EXPECT_FALSE(base()->IsModified());
        EXPECT_EQ(base()->Preferences()->Name, ItemTypeCaption(ItemType::Preferences));
        EXPECT_EQ(base()->Project()->Name, ItemTypeCaption(ItemType::Project));
        EXPECT_EQ(base()->Model()->Name, ItemTypeCaption(ItemType::Model));
        EXPECT_EQ(base()->Project()->ProjectName(), QStringLiteral("Projeto"));
        EXPECT_EQ(base()->Project()->Company(), QStringLiteral("Preferences Ltda"));
        EXPECT_TRUE(presenter.texts.isEmpty()) << joined().toStdString();
        // Saved in this language, the next opening in the other one is unchanged too.
        base()->Project()->SetModified(true);
        trigger("AcSave");
        close();
    }
}

// Choosing the model of a new project puts the model's link address in place of the
// user's, as the model says; the user is told which address was replaced and where it
// is set back.
TEST_F(OmbrelProjectRoadsTest, AModelThatBringsItsLinkAddressSaysSo)
{
    open();
    window->Workspace()->Preferences()->SetDeviceAddress(0); // 001
    platform::postMessage(window.get(), TFmOmbrelMain::MsgPrefsChanged);
    settle();
    ASSERT_EQ(window->Station(), 1);
    presenter.texts.clear();
    chooseFile(path(QStringLiteral("MODELO.OPJ")));
    trigger("AcNew");
    ASSERT_EQ(window->Station(), 1);
    ASSERT_EQ(base()->Preferences()->DeviceAddress(), 0);
    select(ItemType::Model);
    choose(0, 2); // VOJ930
    settle();
    EXPECT_EQ(window->Station(), 254);
    const QString told = shown(TModelEditor::AddressTaken)
                             .arg(QStringLiteral("VOJ930"), QStringLiteral("254"), QStringLiteral("001"));
    EXPECT_TRUE(presenter.texts.contains(told)) << joined().toStdString();

    // Another model with another address: the address in use is named.
    window->Workspace()->Preferences()->SetDeviceAddress(9); // 010
    platform::postMessage(window.get(), TFmOmbrelMain::MsgPrefsChanged);
    settle();
    presenter.texts.clear();
    select(ItemType::Model);
    choose(0, 3); // KYV19X: 255
    EXPECT_EQ(window->Station(), 255);
    EXPECT_EQ(presenter.texts.filter(QStringLiteral("010")).size(), 1) << joined().toStdString();
}
