/*
 * Drives the profile setup window through its tree, its add and delete actions and its property
 * grid, and checks what ends up in the profile block. Each test fills a ProfileConfigStruct first
 * and then builds a TfmProfile on it, because the items are made from the block during
 * construction. Edits live in the items until the window closes, which writes them back into the
 * same block, so the final checks come after close(). Tree rebuilds are deferred, so tests let
 * them finish before selecting nodes. Messages go to a queueing presenter, where the tests read
 * them.
 */
#include "korvel/app/tests/WindowTestSupport.h"
#include "korvel/online/ProfileItems.h"
#include "korvel/online/TFmPerfilFile.h"
#include "korvel/online/ui/TfmProfile.h"
#include "support/Texts.h"
#include "support/ui/TDynamicPViewEditor.h"
#include "support/ui/TProjectInterface.h"
#include "support/ui/TTreePanel.h"
#include "tests/GuiTestApp.h"

#include <QAction>
#include <QPointer>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

namespace {

// Fixture that installs process-wide hooks (text language, item types, item factory, message
// presenter) around each test. GoogleTest builds a new object per test, so the profile and the
// message queue start afresh.
class ProfileSetup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTestApplication("online_tests");
        // Tests compare literal captions and messages, so the language is set before any window is
        // built.
        SetTextLanguage(0);
        RegisterProfileItemTypes();
        SetXItemFactory(CreateProfileItem);
        // The presenter is a member of this fixture, so the one it replaces is kept and put back
        // in TearDown; otherwise the global would point at a destroyed object.
        previous = SetMessagePresenter(&presenter);
        TFmPerfilFile::ResetProfile(profile);
    }
    void TearDown() override
    {
        SetXItemFactory({});
        RegisterItemTypes(nullptr, nullptr);
        SetMessagePresenter(previous);
    }
    // Selects the n-th tree item of a type, as a click would.
    static void select(TfmProfile &w, int type, int nth = 0)
    {
        // Reads the tree as it stands, so a pending rebuild must be settled first.
        TTreeviewPanel *tree = w.Interface()->TreeView();
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            const TreeNodeRecord *r = tree->RecordOf(*it);
            // The type test short-circuits, so nth counts down on matching nodes only. With nth =
            // 1 the first match compares 1 and leaves 0, and the second match is selected.
            if (r && r->type == type && nth-- == 0) {
                tree->setCurrentItem(*it);
                return;
            }
        }
        ADD_FAILURE() << "no item of type " << type;
    }
    static QStringList childNames(const TCustomXItem *panel)
    {
        QStringList names;
        for (const TCustomXItem *c : panel->Children())
            names << c->Name();
        return names;
    }
    // Runs the event loop until the deferred rebuild is done; false means it was still pending
    // after 10 seconds.
    static bool settle(TfmProfile &w)
    {
        return QTest::qWaitFor([&w] { return !w.Interface()->TreeView()->RebuildPending(); }, 10000);
    }

    ProfileConfigStruct profile;
    QueuePresenter presenter;
    MessagePresenter *previous = nullptr;
};

} // namespace

TEST_F(ProfileSetup, EmptyProfileGivesFourPanelsAndCloseChangesNothing)
{
    TfmProfile w(nullptr, profile, QString());
    ASSERT_EQ(w.BuildResult(), 0);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Configuração dos Paineis [Sem arquivo associado]"));
    ASSERT_EQ(w.Interface()->RootIds().size(), 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(w.PanelItem(k)->ChildCount(), 0);
    // Copied after construction, so the comparison below covers closing alone.
    const ProfileConfigStruct before = profile;
    w.close();
    EXPECT_EQ(profile, before);

    // No selection: the add action names it.
    TfmProfile again(nullptr, profile, QStringLiteral("/x/y/PERFIL.PFL"));
    EXPECT_EQ(again.windowTitle(), QStringLiteral("Configuração dos Paineis [PERFIL.PFL]"));
    again.Interface()->TreeView()->setCurrentItem(nullptr);
    // Called directly, not through the action, so the action's visibility plays no part.
    again.acAddExecute();
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("Nenhuma lista selecionada")));
}

// Three channels come in as slots 0-2 with suffixed names; the middle one is deleted and
// a new one added; closing writes the block back in tree order with zeros behind.
TEST_F(ProfileSetup, DeleteAndAddChannelsThenWriteBack)
{
    profile.Ai.Count = 3;
    for (int s = 0; s < 3; ++s) {
        profile.Ai.Channels[size_t(s)].Src = 1;
        profile.Ai.Channels[size_t(s)].Id = 100 + s;
    }
    // Slot 3 lies beyond Count, so no item shows it; the write-back must still clear it.
    profile.Ai.Channels[3].Id = 777; // left behind in the slot a new channel takes
    profile.Di.Count = 1;
    profile.Di.Channels[0] = {1, 5, 0, QStringLiteral("botão")};
    TfmProfile w(nullptr, profile, QStringLiteral("P.PFL"));
    ASSERT_EQ(w.BuildResult(), 0);
    w.show();
    ASSERT_TRUE(settle(w));
    TCustomXItem *ai = w.PanelItem(2);
    EXPECT_EQ(childNames(ai), (QStringList{QStringLiteral("Supervisão Analógica_00"),
                                           QStringLiteral("Supervisão Analógica_01"),
                                           QStringLiteral("Supervisão Analógica_02")}));
    EXPECT_EQ(dynamic_cast<TAnaRead *>(ai->GetChild(2))->Record().Id, 102);
    EXPECT_EQ(w.Interface()->TreeView()->GetSelectedType(), 601);

    // Index 1 is the middle channel, Id 101, which leaves the items with Ids 100 and 102.
    select(w, 605, 1);
    // The context popup decides which actions are visible for the selected node: delete on a
    // channel, add on its panel.
    w.Panel1ContextPopup();
    EXPECT_TRUE(w.acDel->isVisible());
    EXPECT_FALSE(w.acAdd->isVisible());
    w.acDel->trigger();
    // The block is marked as modified at once, although its channels are rewritten only at close.
    EXPECT_EQ(profile.Modified, 1);
    ASSERT_TRUE(settle(w));
    select(w, 604);
    w.Panel1ContextPopup();
    EXPECT_TRUE(w.acAdd->isVisible());
    w.acAdd->trigger();
    ASSERT_EQ(ai->ChildCount(), 3);
    // The new item goes last but takes suffix 01, the one the deletion freed, since 00 and 02 are
    // still in use.
    EXPECT_EQ(ai->GetChild(2)->Name(), QStringLiteral("Supervisão Analógica_01"));
    EXPECT_EQ(dynamic_cast<TAnaRead *>(ai->GetChild(2))->Record().Id, 102) << "slot 2 as the tree was built";
    ASSERT_TRUE(settle(w));
    select(w, 605, 0);
    shot(&w, QStringLiteral("ProfileSetup_tree_and_grid"));

    // Items now hold Ids 100, 102 and 102, written to slots 0 to 2 in that order; slot 3 loses its
    // 777.
    w.close();
    EXPECT_EQ(profile.Ai.Count, 3);
    EXPECT_EQ(profile.Ai.Channels[0].Id, 100);
    EXPECT_EQ(profile.Ai.Channels[1].Id, 102);
    EXPECT_EQ(profile.Ai.Channels[2].Id, 102);
    EXPECT_EQ(profile.Ai.Channels[3], AnaInChannelStruct());
    EXPECT_EQ(profile.Di.Channels[0].Desc, QStringLiteral("botão")) << "renamed, written back unchanged";
}

TEST_F(ProfileSetup, FullPanelRefusesAnotherChannel)
{
    // Fills every slot, giving 24 children with suffixes 00 to 23 and no room for another.
    profile.Do.Count = kDigChannels;
    for (auto &c : profile.Do.Channels)
        c.Src = 1;
    TfmProfile w(nullptr, profile, QString());
    ASSERT_EQ(w.BuildResult(), 0);
    EXPECT_EQ(w.PanelItem(1)->ChildCount(), 24);
    EXPECT_EQ(w.PanelItem(1)->GetChild(23)->Name(), QStringLiteral("Atuação Digital_23"));
    w.show();
    ASSERT_TRUE(settle(w));
    select(w, 602);
    w.acAddExecute();
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("Sem mais itens")));
    EXPECT_EQ(w.PanelItem(1)->ChildCount(), 24);
}

// The channel grids open with the panel's caption width.
TEST_F(ProfileSetup, GridsTakeThePanelsCaptionWidth)
{
    profile.Di.Count = 1;
    profile.Di.Channels[0].Src = 2;
    profile.Ao.Count = 1;
    profile.Ao.Channels[0].Src = 1;
    TfmProfile w(nullptr, profile, QString());
    QList<int> widths;
    // The window's own handler is kept and called first, so the recording adds to its work instead
    // of replacing it. It is hooked up before show() to catch the first grid too.
    auto previousHook = w.Interface()->OnEditorCreated;
    w.Interface()->OnEditorCreated = [&](TDynamicPViewEditor *e, int id) {
        previousHook(e, id);
        widths << e->CaptionWidth();
    };
    w.show();
    ASSERT_TRUE(settle(w));
    select(w, 607);
    // 120 comes from the grid opened for the initial selection, 220 from the one for the type 607
    // channel.
    EXPECT_EQ(widths, (QList<int>{120, 220}));
}

// What the setup grid refuses is said where typed, with the row and its range, and the
// channel keeps its value: an identifier outside 0..10000 or no number, and a read or
// presentation scale whose ends would be equal (it converts no value).
TEST_F(ProfileSetup, RefusedEntriesAreSaidWithTheirRowAndRange)
{
    profile.Ao.Count = 1;
    profile.Ao.Channels[0].Src = 1;
    profile.Ao.Channels[0].Id = 12;
    profile.Ai.Count = 1;
    profile.Ai.Channels[0].Src = 1;
    TfmProfile w(nullptr, profile, QString());
    // A QPointer turns null when its editor is destroyed, so a grid replaced on a change of
    // selection is not used afterwards.
    QPointer<TDynamicPViewEditor> editor;
    auto previousHook = w.Interface()->OnEditorCreated;
    w.Interface()->OnEditorCreated = [&](TDynamicPViewEditor *e, int id) {
        previousHook(e, id);
        editor = e;
    };
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(settle(w));
    struct Case {
        int channelType, row;
        const char *typed;
        const char *said; // a part of what is said
    };
    // Order matters for the scale rows: the refused 0 must leave IrMax at 4095, or typing 4095
    // into IrMin in the next case would not make the ends equal.
    const Case cases[] = {
        {607, ProfileRow::AoId, "99999", "Identificador: \"99999\" não foi aceito; use um número de 0 a 10000."},
        {607, ProfileRow::AoId, "abc", "Identificador: \"abc\" não foi aceito; use um número de 0 a 10000."},
        {607, ProfileRow::AoIrMax, "0", "Valor de leitura máximo = 0 é igual a Valor de leitura mínimo"},
        {607, ProfileRow::AoIrMin, "4095", "Valor de leitura mínimo = 4095 é igual a Valor de leitura máximo"},
        {607, ProfileRow::AoUeMax, "0", "Valor de apresentação máximo = 0 é igual a Valor de apresentação mínimo"},
        {605, ProfileRow::AiIrMax, "0", "Valor de leitura máximo = 0 é igual a Valor de leitura mínimo"},
        {605, ProfileRow::AiId, "99999", "Identificador: \"99999\" não foi aceito; use um número de 0 a 10000."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " in row " + std::to_string(c.row));
        select(w, c.channelType);
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor && editor->isVisible(); }, 10000));
        // Emptied before typing, so the wait below cannot be met by a message from an earlier
        // case.
        presenter.texts.clear();
        ASSERT_TRUE(editor->SelectField(c.row));
        // The old text is removed first; otherwise the typed characters could join it, as 12 and
        // 99999 would.
        editor->Edit()->selectAll();
        QTest::keyClick(editor->Edit(), Qt::Key_Backspace);
        QTest::keyClicks(editor->Edit(), QString::fromUtf8(c.typed));
        QTest::keyClick(editor->Edit(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter.texts.isEmpty(); }, 10000)) << "nothing said";
        EXPECT_TRUE(presenter.texts.join('|').contains(QString::fromUtf8(c.said))) << presenter.texts.join('|').toStdString();
    }
    // Nothing refused reached the channels.
    ASSERT_TRUE(editor);
    // Closing copies the items into the profile, so a refused value that had reached an item would
    // show up in the checks below.
    w.close();
    EXPECT_EQ(profile.Ao.Channels[0].Id, 12);
    EXPECT_EQ(profile.Ao.Channels[0].IrMin, 0);
    EXPECT_EQ(profile.Ao.Channels[0].IrMax, 4095);
    EXPECT_EQ(profile.Ao.Channels[0].UeMax, 100);
    EXPECT_EQ(profile.Ai.Channels[0].Id, 0);
    EXPECT_EQ(profile.Ai.Channels[0].IrMax, 4095);
}
