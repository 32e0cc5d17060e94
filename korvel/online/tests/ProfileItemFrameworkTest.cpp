#include "korvel/online/ProfileItemTypes.h"
#include "support/TPropertyXItem.h"
#include "support/Texts.h"
#include "support/tests/ItemTestKit.h"
#include "support/ui/SystemItemClipboard.h"
#include "support/ui/TDynamicPViewEditor.h"
#include "support/ui/TProjectInterface.h"
#include "support/ui/TPropertyPanel.h"
#include "support/ui/TTreePanel.h"
#include "tests/GTestQt.h"
#include "tests/GuiTestApp.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPointer>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// GoogleTest takes ownership of the environment, so nothing here deletes it. Being a
// namespace-scope initialiser, it registers before main starts the tests.
const auto *const g_env = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("online_tests"));

// Raised by both item constructors and lowered by their destructors, so zero proves that a refused
// build or a clear has deleted its items.
int g_live = 0;

// Panels of the profile tree: names may repeat while the tree is built.
class TestPanel : public TCustomXItem
{
public:
    TestPanel(const QString &name, int type, int level) : TCustomXItem(name, type, level)
    {
        ++g_live;
        DuplicateNames = true;
        // Suffix for a child whose name is already taken: number 1 gives "_01", as the paste test
        // expects.
        ChildNameFormat = QStringLiteral("_%02d");
        Sorted = ItemTypeSortsChildren(type);
    }
    ~TestPanel() override { --g_live; }
    void SetDefaults(int) override {}
    int ReadPrivateData(xmlNodePtr, int) override { return 0; }
    int WritePrivateData(xmlNodePtr, int) override { return 0; }
};

// The property rows are given the addresses of these fields, so an accepted edit shows up here
// directly. The tests rely on the starting values: 7 is what the identifier row returns to after a
// refused entry.
struct ChannelRecord {
    QString desc;
    int src = 1;
    int id = 7;
    // Red is in the low byte and blue in the third, so 0x00FF00 is green and QColor(0x11, 0x22,
    // 0x33) is stored as 0x332211.
    int colour = 0x00FF00;
    int mask = 0x10;
    int fixed = 99;
};

// Mask and Fixed continue from Advanced, giving 17101 and 17102.
enum : int { Desc = 47020, Src = 47021, Ident = 47022, Colour = 47059, Band = 47039, Advanced = 17100, Mask, Fixed };

// A channel with one row of every kind the acceptance drives.
class TestChannel : public TPropertyXItem
{
public:
    TestChannel(const QString &name, int type, int level) : TPropertyXItem(name, type, level) { ++g_live; }
    ~TestChannel() override { --g_live; }
    ChannelRecord rec;
    QStringList sources{QStringLiteral("Nenhum"), QStringLiteral("Contato"), QStringLiteral("Memória Inteira [M]")};
    int advanced = 0;
    QList<int> changedRows;
    void *GetData(int) override { return &rec; }
    int ReadPrivateData(xmlNodePtr, int) override { return 0; }
    int WritePrivateData(xmlNodePtr, int) override { return 0; }
    // Row order matters to the keyboard and collapse checks: Band and Advanced lie between Colour
    // and Mask, and the two Member rows directly follow the group they belong to.
    void BuildFields() override
    {
        BeginProperties();
        AddTextProperty(Desc, 63, &rec.desc, 0, 0, QStringLiteral("Descritor"));
        AddListProperty(Src, &sources, &rec.src, 0, 0, QStringLiteral("Tipo de Tag"));
        AddIntegerProperty(Ident, 0, 10000, &rec.id, 0, 0, QStringLiteral("Identificador"));
        AddColorProperty(Colour, &rec.colour, 0, 0, QStringLiteral("Cor da linha do gráfico"));
        AddGroupRow(Band, 0, QStringLiteral("Escala de apresentação"));
        AddIntegerProperty(Advanced, 0, 0, &advanced, PropFlag::Group | PropFlag::Expanded | PropFlag::ReadOnly, 0,
                           QStringLiteral("Avançado"));
        // Typed text is read as hexadecimal, so "ff" stores 255. Limits of 0 and 0 do not restrict
        // the value here, unlike the 0 to 10000 of Ident.
        AddIntegerProperty(Mask, 0, 0, &rec.mask, PropFlag::Hex | PropFlag::Member, 0, QStringLiteral("Máscara"));
        AddIntegerProperty(Fixed, 0, 0, &rec.fixed, PropFlag::ReadOnly | PropFlag::Member, 0, QStringLiteral("Fixo"));
    }
    // Keeps the ids in the order the edits were accepted; a refused entry adds nothing.
    void FieldChanged(int id, int &, PropertyRowView *) override { changedRows << id; }
};

// Even types become panels and odd ones channels; a type outside 600 to 607, such as 699, yields
// nullptr. The cast gives both branches of the conditional a common pointer type.
TCustomXItem *testFactory(int type, const QString &name, int level)
{
    if (level == 0)
        level = 3;
    if (type >= 600 && type <= 607)
        return type % 2 == 0 ? static_cast<TCustomXItem *>(new TestPanel(name, type, level))
                             : new TestChannel(name, type, level);
    return nullptr;
}

// The main window stand-in: a tree host and a property host side by side; records
// the framework's messages.
class HostWindow : public QWidget
{
public:
    HostWindow()
    {
        auto *l = new QHBoxLayout(this);
        treeHost = new QWidget(this);
        propertyHost = new QWidget(this);
        l->addWidget(treeHost, 2);
        l->addWidget(propertyHost, 3);
        resize(720, 480);
    }
    // Returning true marks a framework message as handled. The cast is valid only after isMessage
    // has accepted the event; other events keep their normal widget handling.
    bool event(QEvent *e) override
    {
        if (platform::MessageEvent::isMessage(e)) {
            messages << static_cast<platform::MessageEvent *>(e)->message();
            return true;
        }
        return QWidget::event(e);
    }
    QWidget *treeHost;
    QWidget *propertyHost;
    QList<int> messages;
};

class ProfileItems : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetTextLanguage(0);
        RegisterProfileItemTypes();
        SetXItemFactory(testFactory);
        SetXItemReceiver(&host);
        SystemItemClipboard::install();
        // Starts from zero so that items left by a failed test do not upset the counts of the
        // next.
        g_live = 0;
    }
    // The host member is destroyed after this runs, so the receiver is detached while the window
    // still exists. The colour chooser is reset here too, because a failed assertion can leave a
    // test early.
    void TearDown() override
    {
        SetXItemClipboard(nullptr);
        SetXItemReceiver(nullptr);
        SetXItemFactory({});
        SetPropColorChooser({});
        RegisterItemTypes(nullptr, nullptr);
    }
    HostWindow host;
};

// Finds the nth node of a type in tree order, counting from 0, or nullptr if there are too few.
// The counter drops only on a type match: with nth 1, the first match lowers it to 0 and the
// second is returned.
QTreeWidgetItem *nodeOfType(TTreeviewPanel *tree, int type, int nth = 0)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const TreeNodeRecord *r = tree->RecordOf(*it);
        if (r && r->type == type && nth-- == 0)
            return *it;
    }
    return nullptr;
}

} // namespace

TEST_F(ProfileItems, KorvelTable)
{
    EXPECT_EQ(ItemTypeIndex(601), 2);
    EXPECT_EQ(ItemTypeIndex(kNoItemType), 9);
    EXPECT_TRUE(ItemTypeCanHaveChildren(600));
    EXPECT_FALSE(ItemTypeCanHaveChildren(601));
    // A panel takes the channel type one above its own: 602 accepts 603 but 600 refuses it. The
    // paste test depends on this rule.
    EXPECT_FALSE(ItemTypeAcceptsChild(600, 603));
    EXPECT_TRUE(ItemTypeAcceptsChild(602, 603));
    EXPECT_FALSE(ItemTypeAcceptsChild(601, 602));
    EXPECT_EQ(ItemTypeByTag(QStringLiteral("NoSuchTag")), kNoItemType);
    for (int type = 600; type <= 607; ++type) {
        SCOPED_TRACE(type);
        const bool channel = type % 2;
        EXPECT_TRUE(ItemTypeInTree(type));
        EXPECT_EQ(ItemTypeHasPropertyPage(type), channel);
        EXPECT_FALSE(ItemTypeEditableInTree(type));
        EXPECT_FALSE(ItemTypeSortsChildren(type));
        // Element names read back under either language.
        SetTextLanguage(0);
        const QString tag = ItemTypeTag(type);
        SetTextLanguage(1);
        EXPECT_EQ(ItemTypeTag(type), tag);
        EXPECT_EQ(ItemTypeByTag(tag), type);
    }
    // The language is still 1 from the last pass of the loop, hence the English name; this check
    // must come before the switch back to 0.
    EXPECT_EQ(ItemTypeName(604), QStringLiteral("Analog Superv. Panel"));
    SetTextLanguage(0);
    EXPECT_EQ(ItemTypeName(604), QStringLiteral("Painel Superv. Analógica"));
    EXPECT_EQ(ItemTypeImage(607), 7);
}

TEST_F(ProfileItems, BuildRefusesBadListsAndLeavesNothing)
{
    // In a list, a positive number is an item type, -1 opens the children of the item before it,
    // -2 closes them and -3 ends the list. In the last case 699 follows two valid types, so
    // anything made for those must be gone as well.
    const struct {
        const char *what;
        QList<int> list;
        int status;
    } cases[] = {
        {"starts with -1", {-1, 600, -3}, -1},
        {"starts with -2", {-2, -3}, -1},
        {"children of a channel", {600, -1, 601, -1, -3}, -1},
        {"unknown type", {600, -1, 601, -2, 699, -3}, 15444},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TProjectInterface pi(&host);
        EXPECT_EQ(pi.Build(c.list, host.treeHost, host.propertyHost), c.status);
        EXPECT_TRUE(pi.RootIds().isEmpty());
        EXPECT_EQ(pi.TreeView(), nullptr);
        // Checked while the interface is still alive, so Build itself must have cleaned up, not
        // the destructor.
        EXPECT_EQ(g_live, 0);
    }
    TProjectInterface pi(&host);
    EXPECT_EQ(pi.Build({600, -1, 601}, nullptr, nullptr), -1);
    EXPECT_EQ(pi.Build({600, -1, 601, 601}, host.treeHost, nullptr), 0); // no -3: the list's end stops
    EXPECT_EQ(g_live, 3);
    // A second Build is refused while the interface still holds its items.
    EXPECT_EQ(pi.Build({602, -3}, host.treeHost, nullptr), -1);
    // Build alone selects nothing; a selection comes with a rebuild of the tree.
    EXPECT_EQ(pi.TreeView()->GetSelectedType(), kNoItemType);
    EXPECT_EQ(pi.TreeView()->GetSelectedItemId(), -1);
    pi.ClearInterface();
    EXPECT_EQ(g_live, 0);
    EXPECT_EQ(pi.Refresh(600), -1);

    // An interface owned by its form goes with it, after the host panels.
    auto *form = new HostWindow;
    // Qt deletes children in the order they were added, so both hosts, and the views inside them,
    // go before the interface does.
    auto *owned = new TProjectInterface(form);
    ASSERT_EQ(owned->Build({600, -1, 601, -2, -3}, form->treeHost, form->propertyHost), 0);
    owned->TreeView()->RebuildTree(owned->RootIds(), 601);
    EXPECT_EQ(owned->PropertyPanel()->Records().size(), 1u);
    delete form;
    EXPECT_EQ(g_live, 0);
}

TEST_F(ProfileItems, UserEditsChannelsAndCopiesThemBetweenPanels)
{
    // A page's editor can disappear with its page, so a guarded pointer follows it and the
    // callback below replaces it for each new editor. It is declared before the interface so that
    // it outlives the callback that refers to it.
    QPointer<TDynamicPViewEditor> editor;
    TProjectInterface pi(&host);
    pi.OnEditorCreated = [&editor](TDynamicPViewEditor *e, int) { editor = e; };
    ASSERT_EQ(pi.Build({600, -1, 601, 601, -2, 602, -1, 603, -2, 604, -1, 605, -2, 606, -3}, host.treeHost,
                       host.propertyHost),
              0);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    TTreeviewPanel *tree = pi.TreeView();
    TPropertyPanel *panel = pi.PropertyPanel();

    // Two refreshes in a row: the second is refused while the first is pending.
    EXPECT_EQ(pi.Refresh(601), 0);
    EXPECT_EQ(pi.Refresh(601), 15430);
    ASSERT_TRUE(WaitFor([&] { return tree->topLevelItemCount() == 4; })) << tree->topLevelItemCount();
    EXPECT_FALSE(tree->RebuildPending());
    tree->expandAll();

    // The rebuild selected the first channel: one page, captioned with type and name.
    EXPECT_EQ(tree->GetSelectedType(), 601);
    ASSERT_EQ(panel->Records().size(), 1u);
    EXPECT_EQ(panel->Pages()->tabText(0), QStringLiteral("Supervisão Digital [ Supervisão Digital ]"));
    ASSERT_TRUE(editor);
    auto *channel = dynamic_cast<TestChannel *>(FindXItem(tree->GetSelectedItemId()));
    ASSERT_NE(channel, nullptr);
    saveScreenshot(&host, QStringLiteral("ProfileItems_tree_with_page"));

    // A panel has no property page.
    tree->setCurrentItem(nodeOfType(tree, 602));
    EXPECT_TRUE(panel->Records().empty());
    EXPECT_EQ(panel->Pages()->count(), 0);
    EXPECT_EQ(panel->ShowItemProperties(tree->GetSelectedItemId()), -1);
    EXPECT_EQ(panel->ShowItemProperties(channel->Id()), 0);
    EXPECT_TRUE(panel->HasPageForType(601));
    // The id must match the item the page shows; one that is off by one leaves the page in place.
    EXPECT_EQ(panel->RemovePage(601, channel->Id() + 1), -1);
    EXPECT_EQ(panel->RemovePage(601), 0);
    EXPECT_EQ(panel->ActivatePage(channel->Id()), -1);
    EXPECT_EQ(tree->GetSelectedItemId(), channel->Id()); // the page selected its item in the tree
    // The channel is already the current item, and choosing it again would signal no change. Going
    // by way of the panel makes the selection open a new page.
    tree->setCurrentItem(nodeOfType(tree, 602));
    tree->setCurrentItem(tree->NodeOf(channel->Id()));
    ASSERT_EQ(panel->Records().size(), 1u);
    ASSERT_TRUE(editor);
    host.messages.clear();

    // Clears the old text before typing, then commits with Return. A failed assertion leaves only
    // this lambda, not the test.
    const auto type = [&editor](int id, const QString &text) {
        ASSERT_TRUE(editor->SelectField(id));
        editor->Edit()->selectAll();
        QTest::keyClick(editor->Edit(), Qt::Key_Backspace);
        QTest::keyClicks(editor->Edit(), text);
        QTest::keyClick(editor->Edit(), Qt::Key_Return);
    };
    // 10001 is one past the limit, so the record keeps 7 and the editor shows it again; 10000 is
    // still accepted.
    type(Ident, QStringLiteral("10001"));
    EXPECT_EQ(channel->rec.id, 7);
    EXPECT_EQ(editor->Edit()->text(), QStringLiteral("7"));
    type(Ident, QStringLiteral("10000"));
    EXPECT_EQ(channel->rec.id, 10000);
    type(Mask, QStringLiteral("ff"));
    EXPECT_EQ(channel->rec.mask, 255);
    ASSERT_TRUE(editor->SelectField(Src));
    editor->ComboBox()->setCurrentIndex(2);
    EXPECT_EQ(channel->rec.src, 2);
    // Answers in place of a colour dialog, so the click below returns without waiting for a user.
    SetPropColorChooser([](const QColor &, QColor *c) {
        *c = QColor(0x11, 0x22, 0x33);
        return true;
    });
    ASSERT_TRUE(editor->SelectField(Colour));
    QTest::mouseClick(editor->Button(), Qt::LeftButton);
    EXPECT_EQ(channel->rec.colour, 0x332211);
    EXPECT_EQ(channel->changedRows, (QList<int>{Ident, Mask, Src, Colour}));
    EXPECT_TRUE(WaitFor([&] { return host.messages.count(XItemMsg::FieldChanged) >= 8; }));
    // The wait ends at eight or more, so this exact count catches extras. Four accepted edits give
    // eight change messages and four commits; the refused 10001 adds none.
    EXPECT_EQ(host.messages.count(XItemMsg::FieldChanged), 8);
    EXPECT_EQ(host.messages.count(XItemMsg::FieldCommitted), 4);
    EXPECT_TRUE(channel->IsModified());

    // Down and Up skip the caption band and the read-only group and member rows.
    ASSERT_TRUE(editor->SelectField(Colour));
    QTest::keyClick(editor->Button(), Qt::Key_Down);
    EXPECT_EQ(editor->CurrentField()->Id, Mask);
    QTest::keyClick(editor->Edit(), Qt::Key_Down);
    // The next row, Fixed, is read-only, so Down has nowhere to go and the selection stays.
    EXPECT_EQ(editor->CurrentField()->Id, Mask);
    QTest::keyClick(editor->Edit(), Qt::Key_Up);
    EXPECT_EQ(editor->CurrentField()->Id, Colour);

    // The group collapses and expands.
    const int rows = editor->RowCount();
    editor->ExpandGroup(Advanced, false);
    // Mask and Fixed are the two rows hidden; the group's own row remains.
    EXPECT_EQ(editor->RowCount(), rows - 2);
    saveScreenshot(&host, QStringLiteral("ProfileItems_group_collapsed"));
    editor->ExpandGroup(Advanced, true);
    EXPECT_EQ(editor->RowCount(), rows);

    // Copy a digital supervision and a digital control channel; paste both into the
    // digital control panel, which takes only the control channel, under a unique name.
    TCustomXItem *controlPanel = FindXItem(tree->RecordOf(nodeOfType(tree, 602))->itemId);
    TCustomXItem *supervisionPanel = FindXItem(tree->RecordOf(nodeOfType(tree, 600))->itemId);
    const int control = controlPanel->GetChild(0)->Id();
    ASSERT_EQ(TCustomXItem::CopyItemsToClipboard({channel->Id(), control}, 0), 0);
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime && mime->hasFormat(QStringLiteral("application/x-customxitem")));
    // Switched off only now, so that the pasted copies clash with the existing names and get a
    // suffix.
    controlPanel->DuplicateNames = false;
    supervisionPanel->DuplicateNames = false;
    EXPECT_EQ(controlPanel->PasteFromClipboard(0), 0);
    ASSERT_EQ(controlPanel->ChildCount(), 2);
    EXPECT_EQ(controlPanel->GetChild(1)->Name(), QStringLiteral("Atuação Digital_01"));
    EXPECT_EQ(controlPanel->GetChild(1)->TypeId(), 603);
    // Pasting does not use up the clipboard: the same two channels are offered again, and this
    // panel takes the supervision one, going from two children to three.
    EXPECT_EQ(supervisionPanel->PasteFromClipboard(0), 0);
    ASSERT_EQ(supervisionPanel->ChildCount(), 3);
    EXPECT_EQ(supervisionPanel->GetChild(2)->Name(), QStringLiteral("Supervisão Digital_01"));

    EXPECT_EQ(pi.Refresh(603), 0);
    // Index 1 asks for the second 603 node, the pasted one, so the old tree cannot satisfy the
    // wait.
    ASSERT_TRUE(WaitFor([&] { return tree->topLevelItemCount() && nodeOfType(tree, 603, 1) != nullptr; }));
    tree->expandAll();
    EXPECT_EQ(tree->GetSelectedType(), 603);
    saveScreenshot(&host, QStringLiteral("ProfileItems_after_paste"));
    pi.ClearInterface();
    EXPECT_EQ(g_live, 0);
}
