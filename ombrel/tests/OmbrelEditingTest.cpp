#include "OmbrelWindowSupport.h"

#include "ombrel/OPTags.h"
#include "ombrel/PanelModelTable.h"
#include "ombrel/ui/DisplayWindow.h"
#include "ombrel/ui/OmbrelClipboard.h"
#include "support/TFNameList.h"
#include "support/ui/TTrafficLight.h"

#include <QLabel>
#include <QMenu>

namespace {

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmOmbrelMain::SetChannelName(QStringLiteral("ombrel-test-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

class OmbrelEditingTest : public OmbrelWindowFixture
{
protected:
    // A project for VOJ930 with one tag group of two tags and one screen.
    void project(const QString &name)
    {
        open();
        chooseFile(path(name));
        trigger("AcNew");
        select(ItemType::Model);
        for (int r = 1; r < 8; ++r)
            if (PanelModels::Name(PanelModels::CodeAt(r)) == QLatin1String("VOJ930"))
                choose(0, r);
        base = window->Workspace();
        ASSERT_NE(base->Model()->Code(), 0);
        select(ItemType::Tags);
        trigger("acAddTagGroup");
        trigger("acAddTag");
        select(ItemType::TagGroup);
        trigger("acAddTag");
        select(ItemType::Screens);
        trigger("acAddScreen");
    }
    bool visible(const char *action) { return window->Action(QLatin1String(action))->isVisible(); }

    TOPBase *base = nullptr;
};

} // namespace

TEST_F(OmbrelEditingTest, CopyAndPasteOfferedOnlyWhereTheListTakesTheKind)
{
    project(QStringLiteral("C.OPJ"));
    auto *group = static_cast<TCustomDList *>(base->Tags()->ItemAt(0));
    select(ItemType::Tag);
    EXPECT_TRUE(visible("acCopy"));
    EXPECT_FALSE(visible("acPaste"));
    trigger("acCopy");
    select(ItemType::TagGroup);
    EXPECT_TRUE(visible("acPaste"));
    EXPECT_TRUE(visible("acAddTag"));
    EXPECT_FALSE(visible("acCopy"));
    trigger("acPaste");
    EXPECT_EQ(group->Count(), 3);
    EXPECT_EQ(window->Tree()->SelectedRecord()->item, group->ItemAt(2));

    // A screen copied and a screen selected: the screen takes fields, not screens.
    select(ItemType::Screen);
    trigger("acCopy");
    window->Tree()->setCurrentItem(nullptr);
    select(ItemType::Screen);
    EXPECT_FALSE(visible("acPaste"));
    select(ItemType::Screens);
    EXPECT_TRUE(visible("acPaste"));
    trigger("acPaste");
    EXPECT_EQ(base->Screens()->Count(), 2);
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join('\n').toStdString();

    // Deleting a group leaves no editor on one of its tags.
    select(ItemType::Tag);
    TOPEditor *tagEditor = editor();
    ASSERT_NE(tagEditor->Item(), nullptr);
    EXPECT_EQ(window->ConfirmDeleteItem(group), 0);
    EXPECT_EQ(base->Tags()->Count(), 0);
    EXPECT_EQ(tagEditor->Item(), nullptr);
    EXPECT_EQ(tagEditor->FieldCount(), 0);
}

// A tag pasted after the others shows its own identifier, the one its place gives it,
// from the moment its editor opens, not the identifier of the tag it was copied from.
TEST_F(OmbrelEditingTest, APastedTagShowsItsOwnIdentifier)
{
    project(QStringLiteral("T.OPJ"));
    auto *group = static_cast<TCustomDList *>(base->Tags()->ItemAt(0));
    select(ItemType::Tag);
    auto *original = dynamic_cast<TOPTag *>(window->Tree()->SelectedRecord()->item);
    ASSERT_NE(original, nullptr);
    trigger("acCopy");
    select(ItemType::TagGroup);
    trigger("acPaste");
    ASSERT_EQ(group->Count(), 3);
    auto *pasted = dynamic_cast<TOPTag *>(group->ItemAt(2));
    ASSERT_NE(pasted, nullptr);
    EXPECT_NE(pasted->Identifier(), original->Identifier());
    TOPEditor *editor = window->CurrentEditor();
    ASSERT_EQ(editor->Item(), pasted);
    constexpr int IdentifierRow = 11;
    EXPECT_EQ(editor->Field(IdentifierRow)->GetValueInt(), pasted->Identifier());
}

// A project never compiled says so where the compiled-in version is shown; once its
// program file is there, the version shows. The display of a screen without a name is
// titled by its kind and place, as the confirmations name it.
TEST_F(OmbrelEditingTest, ANeverCompiledProjectAndAnUnnamedScreenAreNamedAsTheyAre)
{
    project(QStringLiteral("T.OPJ"));
    constexpr int CompiledRow = 5;
    select(ItemType::Project);
    ASSERT_NE(window->CurrentEditor()->Field(CompiledRow)->TextVar, nullptr);
    EXPECT_EQ(*window->CurrentEditor()->Field(CompiledRow)->TextVar, LoadText(65602));
    QFile program(path(QStringLiteral("T.EDF")));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    select(ItemType::Model);
    select(ItemType::Project);
    EXPECT_EQ(*window->CurrentEditor()->Field(CompiledRow)->TextVar, QStringLiteral("1.9.10"));

    base->Screens()->ItemAt(0)->Name.clear();
    select(ItemType::Screen);
    ASSERT_NE(window->DisplayWindow(), nullptr);
    EXPECT_TRUE(window->DisplayWindow()->windowTitle().endsWith(QString::fromUtf8("] - Tela nº 1")))
        << window->DisplayWindow()->windowTitle().toStdString();
}

TEST_F(OmbrelEditingTest, FieldsMoveAndTheFirstDoesNotGoUp)
{
    project(QStringLiteral("F.OPJ"));
    select(ItemType::Screen);
    trigger("acAddField");
    select(ItemType::Screen);
    trigger("acAddField");
    auto *screen = static_cast<TCustomDList *>(base->Screens()->ItemAt(0));
    TCustomDItem *first = screen->ItemAt(0);
    select(ItemType::Field, first->Name);
    trigger("acUpField");
    EXPECT_EQ(screen->ItemAt(0), first);
    trigger("acDownField");
    EXPECT_EQ(screen->ItemAt(1), first);
    QTreeWidgetItem *node = window->Tree()->FindNode(window->Tree()->ProjectNode(), ItemType::Field, first);
    EXPECT_EQ(node->parent()->indexOfChild(node), 1);
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join('\n').toStdString();

    // Delete asks first; No keeps the field.
    presenter.answers = {MbAnswer::No};
    trigger("acDelField");
    EXPECT_EQ(screen->Count(), 2);
    trigger("acDelField");
    EXPECT_EQ(screen->Count(), 1);
}

TEST_F(OmbrelEditingTest, CaptionWidthsAreStoredWithTheProjectAndZeroReadsAsDefault)
{
    project(QStringLiteral("W.OPJ"));
    select(ItemType::Tag);
    TOPEditor *tagEditor = editor();
    tagEditor->SetCaptionWidth(200);
    tagEditor->FitValueColumn();
    EXPECT_EQ(base->ProjPref()->Record().i32(876), 200);
    trigger("AcSave");
    trigger("acClose");
    EXPECT_EQ(tagEditor->CaptionWidth(), 180); // the settings' width after a close
    window->RecentActions().at(0)->trigger();
    settle();
    EXPECT_EQ(tagEditor->CaptionWidth(), 200);

    // A slot never written (an imported project) gives the default width.
    base->ProjPref()->Record().setI32(684, 0);
    window->RefreshCaption();
    select(ItemType::Project);
    EXPECT_EQ(editor()->CaptionWidth(), TOPEditor::DefaultCaptionWidth);
}

TEST_F(OmbrelEditingTest, TextListAndMacroLinesNeedTheirEditor)
{
    project(QStringLiteral("L.OPJ"));
    select(ItemType::Tag);
    trigger("acAddText");
    EXPECT_EQ(presenter.texts.value(0), LoadText(40394));
    window->Pages()->setCurrentIndex(0);
    presenter.texts.clear();
    trigger("acAddMacroCmd"); // on the status page nothing happens
    EXPECT_TRUE(presenter.texts.isEmpty());

    select(ItemType::TextLists);
    trigger("acAddTList");
    trigger("acAddText");
    trigger("acAddText");
    auto *list = static_cast<TOPTextList *>(base->TextLists()->ItemAt(0));
    EXPECT_EQ(list->EntryCount(), 2);
    trigger("acDelText");
    EXPECT_EQ(list->EntryCount(), 1);
}

// A file that fails to load is read before the open project is given up: its code is
// shown with the file, and the open project stays.
TEST_F(OmbrelEditingTest, AFailedLoadShowsItsCodeAndKeepsTheOpenProject)
{
    project(QStringLiteral("G.OPJ"));
    trigger("AcSave");
    const QString bad = path(QStringLiteral("BAD.OPJ"));
    QByteArray bytes = readBytes(path(QStringLiteral("G.OPJ")));
    bytes.truncate(bytes.size() / 2);
    ASSERT_TRUE(writeBytes(bad, bytes));
    const QStringList tree = treeCaptions();
    presenter.texts.clear();
    chooseFile(bad);
    trigger("AcOpen");
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts[0].contains(bad)) << presenter.texts[0].toStdString();
    EXPECT_TRUE(base->IsOpen());
    EXPECT_EQ(treeCaptions(), tree);
    EXPECT_TRUE(window->Action("AcSave")->isEnabled());
}

TEST_F(OmbrelEditingTest, CommunicationStateInTheStatusBar)
{
    open();
    EXPECT_EQ(window->StatusPanel(1)->text(), QStringLiteral("ADD:254"));
    // Out of range stations change nothing.
    window->SelectStation(0);
    window->SelectStation(256);
    EXPECT_EQ(window->Station(), 254);
    window->SelectStation(7);
    settle();
    EXPECT_EQ(window->StatusPanel(1)->text(), QStringLiteral("ADD:7"));

    // A busy device operation freezes connect until it ends.
    window->SetBusy(1);
    settle();
    EXPECT_FALSE(window->Action("acConnect")->isEnabled());
    window->SetBusy(0);
    settle();
    EXPECT_TRUE(window->Action("acConnect")->isEnabled());

    // Narrowing the window drops panel 1 first.
    window->resize(450, 400);
    settle();
    EXPECT_GT(window->StatusPanel(4)->width(), 0);
    window->resize(346, 400);
    settle();
    ASSERT_EQ(window->width(), 346);
    EXPECT_FALSE(window->StatusPanel(1)->isVisible());
    EXPECT_TRUE(window->StatusPanel(2)->isVisible());
    shot(window.get(), QStringLiteral("OmbrelNarrowStatusBar"));
}

TEST_F(OmbrelEditingTest, ImportBuildsTheTreeWithoutARecentEntry)
{
    open();
    QFile f(QStringLiteral(KORVEL_SOURCE_DIR "/tests/fixtures/terminal_export_script.ini"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString script = path(QStringLiteral("MMICV_WP.OSF"));
    ASSERT_EQ(writeScript(script, QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))), 0);
    chooseFile(script);
    trigger("acImport");
    TOPBase *b = window->Workspace();
    ASSERT_TRUE(b->IsOpen()) << presenter.texts.join('\n').toStdString();
    EXPECT_GT(b->Tags()->Count(), 0);
    EXPECT_GT(window->Tree()->topLevelItemCount(), 1);
    EXPECT_TRUE(window->Action("AcSave")->isEnabled());
    for (int i = 0; i < TFmOmbrelMain::RecentCount; ++i)
        EXPECT_NE(window->RecentList()->Entry(i), script);
    shot(window.get(), QStringLiteral("OmbrelImportedProject"));
}
