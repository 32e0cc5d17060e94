/*
 * Exercises a tree of typed, named items: registry lookups, ids, renaming, ordering, clipboard and
 * XML transfer, and the tree panel that shows them. The fixture registers a small type table, a
 * nesting rule and a factory, all global, and withdraws them afterwards. Parents own their
 * children, and a live-object counter catches leaks and early deletions. Changes are announced to
 * a recording receiver, which tests empty with take() before the step they check. Clipboard tests
 * put raw XML in and check both the returned status and the children left behind.
 */
#include "platform/MessageEvent.h"
#include "support/ItemTypeRegistry.h"
#include "support/ItemXml.h"
#include "support/TCustomXItem.h"
#include "support/TextTable.h"
#include "support/Texts.h"
#include "support/tests/ItemTestKit.h"
#include "support/ui/TTreePanel.h"
#include "tests/GTestQt.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// A folder (10) holds leaves (11); a box (12) holds folders; 13 is registered but
// accepted nowhere.
const ItemTypeEntry kTable[] = {
    {0, 0, 0, 0, 0, {0, 0}, 0},
    {10, 16100, 16110, 0x20, 0x00, {0, 0}, 1},
    {11, 16101, 16111, 0x28, 0x00, {0, 0}, 2},
    {12, 16102, 16112, 0xA0, 0x01, {0, 0}, 3},
    {13, 16103, 16113, 0x00, 0x00, {0, 0}, 4},
    {kNoItemType, 0, 0, 0, 0, {0, 0}, 0},
};

// A folder cannot hold a folder, nor a box a leaf directly. Paste and load tests rely on both
// refusals.
bool acceptsChild(int parent, int child)
{
    return (parent == 10 && child == 11) || (parent == 12 && child == 10);
}

// Counts the TestItems alive. SetUp sets it back to 0, so no item may outlive its test.
int g_live = 0;

// The private data hooks do nothing and report success with 0, so XML round trips carry only name,
// type, id and children.
class TestItem : public TCustomXItem
{
public:
    TestItem(const QString &name, int type, int level) : TCustomXItem(name, type, level) { ++g_live; }
    ~TestItem() override { --g_live; }
    void SetDefaults(int) override {}
    int ReadPrivateData(xmlNodePtr, int) override { return 0; }
    int WritePrivateData(xmlNodePtr, int) override { return 0; }
};

class XItems : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Texts 16100 to 16103 are the display names and differ by language. Texts 16110 to 16113
        // are the XML element names, the same in each variant.
        TextTable::setOverlay({
            {16100, QStringLiteral("Pasta||Folder")},
            {16101, QStringLiteral("Folha||Leaf")},
            {16102, QStringLiteral("Caixa||Box")},
            {16103, QStringLiteral("Solto||Loose")},
            {16110, QStringLiteral("folder||folder||folder")},
            {16111, QStringLiteral("leaf||leaf||leaf")},
            {16112, QStringLiteral("box||box||box")},
            {16113, QStringLiteral("loose||loose||loose")},
        });
        SetTextLanguage(0);
        RegisterItemTypes(kTable, acceptsChild);
        // Returning null for any type outside 10 to 13 lets tests see how a failed creation is
        // reported. The items are made with new and pass to the parent that takes them.
        SetXItemFactory([](int type, const QString &name, int level) -> TCustomXItem * {
            return type >= 10 && type <= 13 ? new TestItem(name, type, level) : nullptr;
        });
        SetXItemReceiver(&receiver);
        // Null does not leave the items without a clipboard: CurrentXItemClipboard() still gives a
        // usable one afterwards.
        SetXItemClipboard(nullptr);
        g_live = 0;
    }
    void TearDown() override
    {
        // The receiver is a member of the fixture, so it must be withdrawn before it is destroyed.
        SetXItemReceiver(nullptr);
        SetXItemFactory({});
        RegisterItemTypes(nullptr, nullptr);
        TextTable::setOverlay({});
    }
    // A folder with leaves of the given names.
    std::unique_ptr<TestItem> folder(const QStringList &leaves, int level = 1)
    {
        // The folder owns the leaves once they are added, so the returned pointer is all a test
        // has to keep.
        auto f = std::make_unique<TestItem>(QStringLiteral("F"), 10, level);
        for (const QString &n : leaves)
            f->AddChild(new TestItem(n, 11, level));
        return f;
    }
    // Lists the direct children in their stored order. NameList() is tested apart, since it can
    // hold deeper, qualified names.
    static QStringList names(const TCustomXItem &item)
    {
        QStringList out;
        for (const TCustomXItem *c : item.Children())
            out << c->Name();
        return out;
    }
    static void putClipboard(const QByteArray &text) { PutClipboardText(text.constData(), int(text.size())); }

    MessageRecorder receiver;
};

} // namespace

TEST_F(XItems, RegistryLookupsAndAnswersWithoutTable)
{
    // The index is the row in the table, so type 11, in the third row, gives 2.
    EXPECT_EQ(ItemTypeIndex(11), 2);
    EXPECT_TRUE(ItemTypeCanHaveChildren(10));
    EXPECT_FALSE(ItemTypeCanHaveChildren(11));
    EXPECT_TRUE(ItemTypeAcceptsChild(12, 10));
    EXPECT_FALSE(ItemTypeAcceptsChild(12, 11));
    EXPECT_EQ(ItemTypeName(11), QStringLiteral("Folha"));
    EXPECT_EQ(ItemTypeByTag(QStringLiteral("box")), 12);
    // Element names are matched by case, as XML does, while item names are compared without it.
    EXPECT_EQ(ItemTypeByTag(QStringLiteral("Box")), kNoItemType);
    EXPECT_EQ(ItemTypeByTag(QString()), kNoItemType);
    EXPECT_TRUE(ItemTypeSortsChildren(12));
    EXPECT_TRUE(ItemTypeEditableInTree(12));
    EXPECT_TRUE(ItemTypeHasPropertyPage(11));
    EXPECT_FALSE(ItemTypeHasPropertyPage(10));
    EXPECT_TRUE(ItemTypeInTree(10));
    EXPECT_EQ(ItemTypeImage(13), 4);
    // Element names do not follow the user-interface language.
    SetTextLanguage(1);
    EXPECT_EQ(ItemTypeByTag(QStringLiteral("leaf")), 11);
    EXPECT_EQ(ItemTypeName(11), QStringLiteral("Leaf"));

    // A type whose tag has no text, or no valid element name, is never written.
    TextTable::setOverlay({{16110, QStringLiteral("not a name")}});
    // The new overlay replaces the whole old one, so 16111 has no text left, while the text of
    // 16110 has spaces and cannot name an element.
    EXPECT_TRUE(ItemTypeTag(11).isEmpty());
    TestItem folderItem(QStringLiteral("f"), 10, 1), leafItem(QStringLiteral("l"), 11, 1);
    EXPECT_EQ(folderItem.CopyToClipboard(0), XItemStatus::UndefinedType);
    EXPECT_EQ(leafItem.CopyToClipboard(0), XItemStatus::UndefinedType);

    // Without a table each lookup gives a neutral answer, such as false, an empty text, 0 or -1,
    // so callers need no check of their own.
    RegisterItemTypes(nullptr, nullptr);
    EXPECT_FALSE(ItemTypeCanHaveChildren(10));
    EXPECT_EQ(ItemTypeIndex(10), -1);
    EXPECT_TRUE(ItemTypeName(10).isEmpty());
    EXPECT_TRUE(ItemTypeTag(10).isEmpty());
    EXPECT_EQ(ItemTypeByTag(QStringLiteral("folder")), kNoItemType);
    EXPECT_FALSE(ItemTypeInTree(10));
    EXPECT_EQ(ItemTypeImage(10), 0);
}

TEST_F(XItems, LevelsIdsAndLifetime)
{
    // The level is shifted left by 26 bits in the id, which leaves six bits for it: 0 to 63. Both
    // 64 and -1 fall outside and become 0.
    TestItem high(QStringLiteral("a"), 10, 64), low(QStringLiteral("b"), 10, -1);
    EXPECT_EQ(high.Level(), 0);
    EXPECT_EQ(low.Level(), 0);

    TestItem first(QStringLiteral("c"), 10, 7); // no other test uses level 7
    // An id is the level in the high bits plus a number counted from 1: 7 << 26 is 469762048, so
    // the first id is 469762049. Counters are kept for each level and outlast a test, hence the
    // unused level.
    EXPECT_EQ(first.Id(), (7 << 26) + 1);
    EXPECT_EQ(FindXItem(first.Id()), &first);

    auto *parent = new TestItem(QStringLiteral("p"), 10, 2);
    auto *child = new TestItem(QStringLiteral("c"), 11, 2);
    parent->AddChild(child);
    // The ids are read first because both objects are gone after the delete.
    const int childId = child->Id(), parentId = parent->Id();
    delete parent;
    EXPECT_EQ(FindXItem(childId), nullptr);
    EXPECT_EQ(FindXItem(parentId), nullptr);
    // Only the three items on the stack remain, so the child was destroyed with its parent.
    EXPECT_EQ(g_live, 3);
}

TEST_F(XItems, RenameRulesAndMessages)
{
    auto f = folder({QStringLiteral("Abc"), QStringLiteral("Def")});
    TCustomXItem *abc = f->GetChild(0);
    // Drops what building the folder sent, so that later checks see only the renames.
    receiver.take();

    abc->SetName(QStringLiteral("Abc"));
    EXPECT_TRUE(receiver.take().isEmpty());

    abc->SetName(QStringLiteral("ABC")); // matches its own name without regard to case
    EXPECT_EQ(abc->Name(), QStringLiteral("Abc"));
    // A sibling called "Def" already exists, and names clash without regard to case. A refused
    // name is dropped silently, with no message.
    abc->SetName(QStringLiteral("def"));
    EXPECT_EQ(abc->Name(), QStringLiteral("Abc"));
    EXPECT_TRUE(receiver.take().isEmpty());

    // The callback can refuse a name that would otherwise be allowed.
    abc->OnRenaming = [](const QString &n, bool &accept) { accept = n != QStringLiteral("Veto"); };
    abc->SetName(QStringLiteral("Veto"));
    EXPECT_EQ(abc->Name(), QStringLiteral("Abc"));

    // Cleared first, so the check below proves that renaming a child marks its parent as changed.
    f->SetModified(false);
    abc->SetName(QStringLiteral("Xyz"));
    EXPECT_EQ(abc->Name(), QStringLiteral("Xyz"));
    EXPECT_TRUE(f->IsModified());
    // The parent's name list follows the rename and keeps the child's position.
    EXPECT_EQ(f->NameList(), (QStringList{QStringLiteral("Xyz"), QStringLiteral("Def")}));
    const auto msgs = receiver.take();
    ASSERT_EQ(msgs.size(), 1);
    EXPECT_EQ(msgs[0].message, XItemMsg::NameChanged);
    EXPECT_EQ(msgs[0].w, f->Id()); // the parent's id, not a reference
    EXPECT_EQ(msgs[0].l, abc->Id());
}

TEST_F(XItems, MovesDeletesAndNaming)
{
    auto f = folder({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    TCustomXItem *a = f->GetChild(0), *c = f->GetChild(2);
    receiver.take();
    // With three children the valid positions are 0 to 2. Either side of that, the call still
    // returns 0 but moves nothing and sends no message.
    EXPECT_EQ(f->MoveChild(a, -1), 0);
    EXPECT_EQ(f->MoveChild(a, 3), 0);
    EXPECT_EQ(names(*f), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(receiver.take().isEmpty());

    EXPECT_EQ(f->MoveChild(a, 2), 0); // a swap, not a shift
    EXPECT_EQ(names(*f), (QStringList{"c", "b", "a"}));
    // Moving to an end shifts the others along: c, b, a becomes b, a, c. A swap would have given
    // a, b, c.
    EXPECT_EQ(f->MoveChildLast(c), 0);
    EXPECT_EQ(names(*f), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(f->MoveChildFirst(c), 0);
    EXPECT_EQ(names(*f), (QStringList{"c", "b", "a"}));
    const auto msgs = receiver.take();
    ASSERT_EQ(msgs.size(), 3);
    // The message carries the distance moved, new position minus old: a went from 0 to 2, c from 0
    // to 2, and then c from 2 back to 0, which gives -2.
    EXPECT_EQ(msgs[0].w, 2);
    EXPECT_EQ(msgs[1].w, 2);
    EXPECT_EQ(msgs[2].w, -2);

    // It has the same type and level as the children but another parent, so it must be refused.
    TestItem stranger(QStringLiteral("s"), 11, 1);
    EXPECT_EQ(f->MoveChild(&stranger, 1), XItemStatus::InvalidField);
    EXPECT_EQ(f->MoveChildFirst(&stranger), XItemStatus::InvalidField);
    // Deleting by name matches case exactly, unlike the duplicate check below, where "C" clashes
    // with "c".
    EXPECT_EQ(f->DeleteChildByName(QStringLiteral("B")), XItemStatus::NotFound);
    EXPECT_EQ(f->DeleteChildByName(QStringLiteral("b")), 0);
    EXPECT_EQ(names(*f), (QStringList{"c", "a"}));
    EXPECT_EQ(f->AddChildChecked(nullptr), XItemStatus::NotFound);
    auto *dup = new TestItem(QStringLiteral("C"), 11, 1);
    EXPECT_EQ(f->AddChildChecked(dup), XItemStatus::DuplicateName);
    // A refused child is not taken over and stays with the caller to delete.
    delete dup;

    EXPECT_EQ(f->DeleteAllChildren(), 0);
    EXPECT_EQ(f->ChildCount(), 0);
    // The list itself stays, only empty, so an emptied parent differs from one that never had
    // children.
    EXPECT_TRUE(f->HasChildList());
    EXPECT_EQ(f->DeleteAllChildren(), 0);

    // The format is appended to the type's name, giving "Folha" and then "_01". The second call
    // finds that name in use and takes 02.
    f->ChildNameFormat = QStringLiteral("_%02d");
    EXPECT_EQ(f->CreateNamedChild(11, 1)->Name(), QStringLiteral("Folha_01"));
    EXPECT_EQ(f->CreateNamedChild(11, 1)->Name(), QStringLiteral("Folha_02"));
    // Both failures give null: the first name is taken when case is ignored, and no item can be
    // made for type 99.
    EXPECT_EQ(f->CreateChild(QStringLiteral("folha_01"), 11, 1), nullptr);
    EXPECT_EQ(f->CreateChild(QStringLiteral("x"), 99, 1), nullptr);
    // Formats are applied by the framework, never handed to printf.
    EXPECT_EQ(FormatItemNumber(QStringLiteral("%s-%5d%%"), 7), QStringLiteral("%s-    7%"));
}

TEST_F(XItems, SortedParentsAndQualifiedNameLists)
{
    TestItem box(QStringLiteral("B"), 12, 1);
    box.Sorted = true;
    // At depth 2 the list holds the grandchildren, each qualified by its parent and a colon.
    // "Alpha" has no children, so it adds nothing.
    box.NameDepth = 2;
    box.SetQualifiedNames(true);
    auto *f1 = new TestItem(QStringLiteral("zeta"), 10, 1);
    auto *f2 = new TestItem(QStringLiteral("Alpha"), 10, 1);
    f1->AddChild(new TestItem(QStringLiteral("x"), 11, 1));
    box.AddChild(f1);
    box.AddChild(f2);
    EXPECT_EQ(names(box), (QStringList{"Alpha", "zeta"}));
    EXPECT_EQ(box.NameList(), (QStringList{"zeta:x"}));

    TestItem other(QStringLiteral("O"), 12, 1);
    // The box has child folders that the other lacks, and -1 reports the difference. The
    // comparison starts from the caller's children, so swapping the two items can change the
    // result.
    EXPECT_EQ(box.CompareType(&other), -1);
    EXPECT_EQ(other.CompareType(&box), 0); // no child list: the other's children are not compared
}

TEST_F(XItems, ClipboardRoundTripKeepsNamesAndWritesZeroIds)
{
    auto f = folder({QStringLiteral("Ação"), QStringLiteral("b")});
    EXPECT_EQ(f->CopyToClipboard(0), 0);
    QByteArray text;
    ASSERT_TRUE(CurrentXItemClipboard()->get(&text));
    // The stored text includes its terminating zero byte.
    EXPECT_TRUE(text.endsWith('\0'));
    EXPECT_TRUE(text.contains("<clip_data item_version=\"1\">"));
    // Ids are written as 0, so a pasted item gets new ones and cannot collide with its source,
    // which is still alive.
    EXPECT_TRUE(text.contains("<leaf name=\"Ação\" type=\"11\" id=\"0\"/>"));
    EXPECT_FALSE(text.contains(QByteArray::number(f->Id())));

    TestItem box(QStringLiteral("B"), 12, 1);
    EXPECT_EQ(box.PasteFromClipboard(0), 0);
    ASSERT_EQ(box.ChildCount(), 1);
    const TCustomXItem *copy = box.GetChild(0);
    EXPECT_NE(copy->Id(), f->Id());
    EXPECT_EQ(names(*copy), names(*f));
    // Zero means the same structure of types; ids play no part in it.
    EXPECT_EQ(copy->CompareType(f.get()), 0);

    // Pasting again under unique names: the copy takes the type's name and a number.
    EXPECT_EQ(box.PasteFromClipboard(0), 0);
    // The name F is now taken, so the copy is named after its type in language 0, with the default
    // three-digit number.
    EXPECT_EQ(names(box), (QStringList{"F", "Pasta_001"}));

    // Latin-1 byte E3 becomes the two UTF-8 bytes C3 A3, and the next check turns them back.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(Latin1ToUtf8("a\xe3").get())), QByteArray("a\xc3\xa3"));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(Utf8ToLatin1("a\xc3\xa3").get())), QByteArray("a\xe3"));
    // This character, U+20AC, does not exist in Latin-1, so the whole conversion gives null. Empty
    // input gives null as well, so null alone does not prove an error.
    EXPECT_EQ(Utf8ToLatin1("\xe2\x82\xac"), nullptr);
    EXPECT_EQ(Latin1ToUtf8(""), nullptr);
}

TEST_F(XItems, PasteSkipsRefusedTypesAndChecksVersion)
{
    auto f = folder({});
    // For a folder, the first two elements are types it does not accept, and the leaf z has no
    // type. At the top level each is passed over and the paste goes on to y and w.
    putClipboard("<clip_data><folder name=\"x\" type=\"10\" id=\"0\"/><loose name=\"l\" type=\"13\"/>"
                 "<leaf name=\"y\" type=\"11\" id=\"0\"/><leaf name=\"z\"/><leaf name=\"w\" type=\"11\"/></clip_data>");
    EXPECT_EQ(f->PasteFromClipboard(0), 0); // no version: read as -1 and accepted
    EXPECT_EQ(names(*f), (QStringList{"y", "w"}));

    putClipboard("<clip_data item_version=\"2\"><leaf name=\"v\" type=\"11\"/></clip_data>");
    // Version 1 is what this code writes, so 2 is refused before any item is added.
    EXPECT_EQ(f->PasteFromClipboard(0), XItemStatus::NewerVersion);
    EXPECT_EQ(f->ChildCount(), 2);
}

TEST_F(XItems, BadClipboardTextAddsNothing)
{
    // This item would paste correctly by itself, so in the cases that use it the refusal comes
    // from what surrounds it.
    const QByteArray item = "<folder name=\"v\" type=\"10\"/>";
    // Nests two folders more than the limit. Folders in folders are refused by type too, so the
    // expected OverBounds shows that depth is checked first.
    QByteArray deep = "<clip_data>";
    for (int i = 0; i < kXItemMaxXmlDepth + 2; ++i)
        deep += "<folder name=\"d\" type=\"10\">";
    for (int i = 0; i < kXItemMaxXmlDepth + 2; ++i)
        deep += "</folder>";
    deep += "</clip_data>";
    // The padding alone fills the limit, so the tags push the text over it.
    const QByteArray huge = "<clip_data>" + item + QByteArray(kXItemMaxClipboardText, ' ') + "</clip_data>";
    // The root counts as an element too, which makes one more than the limit. The elements have an
    // unknown name, yet the bound is what gets reported.
    QByteArray manyItems = "<clip_data>";
    for (int i = 0; i < kXItemMaxXmlElements; ++i)
        manyItems += "<a/>";
    manyItems += "</clip_data>";
    // Name and type come on top of the limit. The added names are all different because XML
    // forbids repeated ones, and each value holds > and =, so counting must respect the quotes.
    QByteArray manyAttributes = "<clip_data><folder name=\"v\" type=\"10\"";
    for (int i = 0; i < kXItemMaxXmlAttributes; ++i)
        manyAttributes += " a" + QByteArray::number(i) + "='x>='";
    manyAttributes += "/></clip_data>";
    const struct {
        const char *what;
        QByteArray text;
        int status;
    } cases[] = {
        {"not XML", "hello", XItemStatus::ResourceFailure},
        {"empty", "", XItemStatus::ResourceFailure},
        {"truncated", "<clip_data item_version=\"1\"><folder name=\"v\" ty", XItemStatus::ResourceFailure},
        {"oversized", huge, XItemStatus::OverBounds},
        {"wrong root", "<other>" + item + "</other>", XItemStatus::ResourceFailure},
        {"entities", "<!DOCTYPE clip_data [<!ENTITY e \"v\">]><clip_data>" + item + "</clip_data>",
         XItemStatus::ResourceFailure},
        {"deep", deep, XItemStatus::OverBounds},
        {"too many elements", manyItems, XItemStatus::OverBounds},
        {"too many attributes", manyAttributes, XItemStatus::OverBounds},
        {"newer version", "<clip_data item_version=\"9\">" + item + "</clip_data>", XItemStatus::NewerVersion},
        {"no name", "<clip_data><folder type=\"10\"/></clip_data>", XItemStatus::CreateFailed},
        {"type contradicts tag", "<clip_data><leaf name=\"v\" type=\"10\"/></clip_data>", XItemStatus::UndefinedType},
        {"child without type",
         "<clip_data><folder name=\"v\" type=\"10\"><leaf name=\"w\" type=\"x\"/></folder></clip_data>",
         XItemStatus::UndefinedType},
        {"unknown child tag",
         "<clip_data><folder name=\"v\" type=\"10\"><what name=\"w\" type=\"11\"/></folder></clip_data>",
         XItemStatus::UndefinedType},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new box for each case, with one child that must survive the failed paste.
        TestItem box(QStringLiteral("B"), 12, 1);
        box.AddChild(new TestItem(QStringLiteral("keep"), 10, 1));
        // Taken after the box and its child exist, so any difference afterwards comes from the
        // paste.
        const int live = g_live;
        putClipboard(c.text);
        EXPECT_EQ(box.PasteFromClipboard(0), c.status);
        // Unlike a refused top-level item, which is skipped, a bad element inside an accepted one
        // fails the whole item.
        EXPECT_EQ(names(box), QStringList{QStringLiteral("keep")});
        EXPECT_EQ(g_live, live); // a failed item is destroyed, not leaked
    }
    SetXItemClipboard(nullptr);
}

// Thousands of pasted items of one name take the free numbers in turn, after the names
// already there; the name list and the sort are whole once the paste returns.
TEST_F(XItems, PastingManySameNamedItemsNumbersThemInOrder)
{
    // All pasted items are called "X", which clashes with "x", so each needs a number. 002 and 004
    // are taken, so they get 001, 003, 005 and so on.
    TestItem box(QStringLiteral("B"), 12, 1);
    box.Sorted = true;
    for (const char *n : {"x", "Pasta_002", "pasta_004"})
        box.AddChild(new TestItem(QString::fromLatin1(n), 10, 1));
    int added = 0;
    // Counts a child only if it is already linked to the box when the callback runs.
    box.OnChildAdded = [&](TCustomXItem *parent, TCustomXItem *child) {
        added += parent == &box && child->Parent() == &box;
    };
    constexpr int count = 3000;
    QByteArray text = "<clip_data item_version=\"1\">";
    for (int i = 0; i < count; ++i)
        text += "<folder name=\"X\" type=\"10\" id=\"0\"><leaf name=\"l\" type=\"11\"/></folder>";
    text += "</clip_data>";
    putClipboard(text);
    ASSERT_EQ(box.PasteFromClipboard(0), 0);
    ASSERT_EQ(box.ChildCount(), count + 3);
    EXPECT_EQ(added, count);
    EXPECT_TRUE(box.Modified());
    // Builds x and Pasta_001 to Pasta_3002, which makes 3003 names: the 3000 new ones and the
    // three already there. Three digits is a minimum width, so 1000 takes four.
    QStringList expected{QStringLiteral("x")};
    for (int n = 1; expected.size() < count + 3; ++n)
        expected << QStringLiteral("Pasta_%1").arg(n, 3, 10, QLatin1Char('0'));
    // With x at index 0, index 4 is number 004, which keeps the small letter it was added with.
    expected.replace(4, QStringLiteral("pasta_004"));
    // The order is by text, not by number, so Pasta_1000 comes before Pasta_101.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(names(box), expected);
    EXPECT_EQ(box.NameList().size(), count + 3);
    // The first item in order is the new Pasta_001, which must have brought its leaf along.
    EXPECT_EQ(box.GetChild(0)->ChildCount(), 1);
}

TEST_F(XItems, LoadFromXmlTakesIdsAndSkipsRefusedChildren)
{
    auto holder = folder({QStringLiteral("old")}, 4);
    // This leaf stays alive during the load, so its id cannot be given to another item.
    const int takenId = holder->GetChild(0)->Id();
    const int freeId = (4 << 26) + 5000;
    const QByteArray doc = "<clip_data><folder name=\"F\" type=\"10\" id=\"" + QByteArray::number(freeId)
                           + "\"><leaf name=\"a\" type=\"11\" id=\"" + QByteArray::number(takenId)
                           + "\"/><folder name=\"no\" type=\"10\"/><PrivateData/></folder></clip_data>";
    XmlDoc parsed(ParseItemDocument(doc));
    ASSERT_TRUE(parsed);
    // The document has no spaces between its tags, so the root's first child is the folder element
    // and not a text node. The node belongs to the parsed document, which must outlive it.
    xmlNodePtr element = xmlDocGetRootElement(parsed.get())->children;
    TestItem target(QStringLiteral("T"), 10, 4);
    receiver.take();
    EXPECT_EQ(target.LoadFromXml(element, 0), 0);
    EXPECT_EQ(target.Id(), freeId);
    EXPECT_EQ(FindXItem(freeId), &target);
    // The refused folder and the PrivateData element give no child and no error.
    ASSERT_EQ(names(target), QStringList{QStringLiteral("a")});
    const int fresh = target.GetChild(0)->Id();
    EXPECT_NE(fresh, takenId);
    const auto msgs = receiver.take();
    ASSERT_EQ(msgs.size(), 1);
    EXPECT_EQ(msgs[0].message, XItemMsg::IdReplaced);
    // The message pairs the id in the file with the new one, so that stored references can be
    // updated.
    EXPECT_EQ(msgs[0].w, takenId);
    EXPECT_EQ(msgs[0].l, fresh);
    // Loading adds children but does not count as a change by the user.
    EXPECT_FALSE(target.IsModified());

    // The element is of type 10 and this item of type 11, so nothing can be loaded into it.
    TestItem wrong(QStringLiteral("W"), 11, 4);
    EXPECT_EQ(wrong.LoadFromXml(element, 0), XItemStatus::InvalidItem);

    // Taking ids from XML never drives a level's counter below 0.
    TestItem t(QStringLiteral("T"), 10, 9); // no other test uses level 9
    // Both ids belong to level 4 while the item was made on level 9. The first load gives up its
    // number 1 there, and the second has none left to give back, so the next item on level 9 gets
    // 1 again.
    for (int id : {(4 << 26) + 7001, (4 << 26) + 7002}) {
        XmlDoc d(ParseItemDocument("<clip_data><folder name=\"F\" type=\"10\" id=\"" + QByteArray::number(id)
                                   + "\"/></clip_data>"));
        ASSERT_TRUE(d);
        EXPECT_EQ(t.LoadFromXml(xmlDocGetRootElement(d.get())->children, 0), 0);
        EXPECT_EQ(t.Id(), id);
    }
    TestItem next(QStringLiteral("N"), 10, 9);
    EXPECT_EQ(next.Id(), (9 << 26) + 1);
}

TEST_F(XItems, TreeShowsItemsAndRenamesInPlace)
{
    // Boxes (12) are editable in the tree and hold folders; loose items (13) stay out.
    TestItem box(QStringLiteral("Caixa"), 12, 1), loose(QStringLiteral("solto"), 13, 1);
    auto *f1 = new TestItem(QStringLiteral("um"), 10, 1), *f2 = new TestItem(QStringLiteral("dois"), 10, 1);
    box.AddChild(f1);
    box.AddChild(f2);
    f1->AddChild(new TestItem(QStringLiteral("folha"), 11, 1));
    TTreeviewPanel tree(&receiver, {});
    // An empty tree has no selection, which is reported by these two values and not by an error.
    EXPECT_EQ(tree.GetSelectedType(), kNoItemType);
    EXPECT_EQ(tree.GetSelectedItemId(), -1);
    QList<int> selected;
    tree.OnItemSelected = [&selected](int id) { selected << id; };
    receiver.take();

    // The loose item's type is not shown in the tree, and no item has the id 123. Both are passed
    // over and the call still returns 0. The second argument is the type to select, here the first
    // leaf.
    EXPECT_EQ(tree.RebuildTree({box.Id(), loose.Id(), 123}, 11), 0);
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(tree.topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(tree.GetSelectedType(), 11);
    EXPECT_EQ(selected, QList<int>{f1->GetChild(0)->Id()});
    const auto msgs = receiver.take();
    // A rebuild must announce one selection, not one for each node it adds.
    ASSERT_EQ(MessageRecorder::count(msgs, kTreeSelectionMessage), 1);
    EXPECT_EQ(msgs.last().l, f1->GetChild(0)->Id());

    // Only the box's node can be edited; a refused name leaves the node as it was.
    QTreeWidgetItem *boxNode = tree.NodeOf(box.Id()), *f2Node = tree.NodeOf(f2->Id());
    EXPECT_TRUE(boxNode->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(f2Node->flags() & Qt::ItemIsEditable);
    // Setting the node's text acts like an edit by the user: the name goes to the item, and the
    // node shows what the item accepted.
    boxNode->setText(0, QStringLiteral("Nova"));
    EXPECT_EQ(box.Name(), QStringLiteral("Nova"));
    EXPECT_EQ(boxNode->text(0), QStringLiteral("Nova"));
    // The folder's node is not editable, so its old text is put back.
    f2Node->setText(0, QStringLiteral("x"));
    EXPECT_EQ(f2->Name(), QStringLiteral("dois"));
    EXPECT_EQ(f2Node->text(0), QStringLiteral("dois"));

    // Takes effect at the next rebuild. The id follows the name as eight capital hex digits, so (1
    // << 26) + 5 would read 04000005.
    tree.ShowIds = true;
    tree.RebuildTree({box.Id()}, 0);
    // The node is looked up again because the rebuild made new ones and the earlier pointers no
    // longer hold.
    EXPECT_EQ(tree.NodeOf(box.Id())->text(0),
              QStringLiteral("Nova:") + QString::number(quint32(box.Id()), 16).rightJustified(8, QLatin1Char('0')).toUpper());
    tree.ClearTree();
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    // The box itself still exists; only its node is gone.
    EXPECT_EQ(tree.NodeOf(box.Id()), nullptr);
}
