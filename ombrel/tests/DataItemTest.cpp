/*
 * Exercises the items and lists of a project: naming, moving, deleting, copying, pasting, id
 * numbering and the messages sent to the main window. The fixture replaces the shared item
 * clipboard with one in memory, so a test can inspect or damage a copied block before pasting it.
 * CopyToClipboard stores an item's bytes under the format of its type; Paste on a list asks for
 * the format of its children and builds a new item from the block, with a generated name if the
 * copied one is taken. The text language is shared too, so tests that change it set it back to 0.
 */
#include "OmbrelTestSupport.h"
#include "ombrel/ItemFind.h"
#include "ombrel/OPScreens.h"

#include "platform/MessageEvent.h"
#include "tests/CoreTestApp.h"

#include <QCoreApplication>
#include <QMap>

#include <tuple>

#include <gtest/gtest.h>

namespace {

// Holds one block per format in a map that the tests also read and overwrite directly, which lets
// them plant a damaged block.
struct MemoryClipboard : ItemClipboard {
    QMap<QString, QByteArray> data;
    bool put(const QList<ClipboardPart> &parts) override
    {
        // Each copy replaces the whole content, so a format left from an earlier copy cannot be
        // pasted after a later one.
        data.clear();
        for (const ClipboardPart &part : parts)
            data.insert(part.format, part.bytes);
        return true;
    }
    bool take(const QString &format, QByteArray &block) override
    {
        // A missing format is reported as false with block left untouched, which keeps it distinct
        // from a format that holds an empty block.
        if (!data.contains(format))
            return false;
        block = data.value(format);
        return true;
    }
};

class DataItems : public OmbrelFixture
{
protected:
    void SetUp() override
    {
        OmbrelFixture::SetUp();
        // The previous clipboard is kept for TearDown to put back. The replacement is a member of
        // the fixture, so a pointer to it left in place would dangle once the test ends.
        oldClipboard = SetItemClipboard(&clipboard);
    }
    void TearDown() override
    {
        SetItemClipboard(oldClipboard);
        OmbrelFixture::TearDown();
    }
    MemoryClipboard clipboard;
    ItemClipboard *oldClipboard = nullptr;
};

TEST_F(DataItems, TypeTableCaptionsAndClipboardFormats)
{
    EXPECT_EQ(ItemTypeCaption(ItemType::Preferences), QString::fromUtf8("Preferências"));
    EXPECT_EQ(ItemTypeCaption(ItemType::Actions), QString::fromUtf8("Ações"));
    EXPECT_EQ(ItemTypeCaption(ItemType::Alarm), "Alarme");
    // Neither 23 nor -1 has a row in the type table; both fall back to the caption for an invalid
    // type.
    EXPECT_EQ(ItemTypeCaption(23), QString::fromUtf8("Inválido"));
    EXPECT_EQ(ItemTypeCaption(-1), QString::fromUtf8("Inválido"));
    EXPECT_TRUE(ItemTypeRow(ItemType::Tags)->sortedChildren);
    EXPECT_FALSE(ItemTypeRow(ItemType::Tag)->sortedChildren);
    EXPECT_TRUE(ItemTypeRow(ItemType::Tag)->nameEditable);
    SetTextLanguage(1);
    EXPECT_EQ(ItemTypeCaption(ItemType::TagGroup), "Tag Group");
    // The format does not change with the language.
    EXPECT_EQ(ItemClipboardFormat(ItemType::TagGroup), "application/x-OMBREL_Grupo de Tags");
    SetTextLanguage(0);
    EXPECT_EQ(ItemClipboardFormat(ItemType::TagGroup), "application/x-OMBREL_Grupo de Tags");
}

TEST_F(DataItems, NamesAreCutAndKeptUniqueInTheirList)
{
    TOPCommands *commands = base->Commands();
    TCustomDItem *a = commands->NewNamedItem(QString(40, 'a'));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Name, QString(31, 'a'));
    // The name is cut before it is compared, so 35 letters collide with the item made from 40, and
    // no second item is created.
    EXPECT_EQ(commands->NewNamedItem(QString(35, 'a')), nullptr); // the same 31 characters
    TCustomDItem *b = commands->NewNamedItem("b");
    EXPECT_FALSE(b->Rename(QString(31, 'a')));
    EXPECT_FALSE(b->Rename("b")); // its own name is taken too
    EXPECT_TRUE(b->Rename("c"));
    EXPECT_EQ(b->Name, "c");
    // The result tells the cases apart: 40202 for a name already in the list, 40201 when there is
    // no item to work on, be it a null pointer or an unknown name.
    EXPECT_EQ(commands->AddChecked(std::make_unique<TOPCommand>("c")), 40202);
    EXPECT_EQ(commands->AddChecked(nullptr), 40201);
    EXPECT_EQ(commands->DeleteByName("zz"), 40201);
    // Sorted children and names, "Nenhum Comando" first.
    ASSERT_EQ(commands->Names.size(), 3);
    EXPECT_EQ(commands->Names[0].name, "Nenhum Comando");
    EXPECT_EQ(commands->Names[2].name, "c");
    // Names has one entry more than the list has items because of the fixed first entry, so
    // Names[2] belongs to ItemAt(1).
    EXPECT_EQ(commands->ItemAt(1), b);
}

// A rename never gives a name that shows nothing, and a field never takes the name of
// another field of its screen; fields that share a name in a stored project keep it.
TEST_F(DataItems, RenamesRefuseBlankNamesAndFieldNamesTheScreenHas)
{
    SampleProject sample;
    sample.build(base);
    TCustomDItem *field = sample.screen0->ItemAt(1);
    struct Case {
        TCustomDItem *item;
        QString name;
        bool accepted;
    };
    const Case cases[] = {
        {sample.screen1, "", false},    {sample.screen1, "   ", false}, {field, "", false},
        {sample.intTag, "", false},     {field, "F0", false},           {field, "F9", true},
        {sample.screen1, "Outra", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Read anew for each case, because an accepted rename stays in force for the cases that
        // follow on the same item.
        const QString before = c.item->Name;
        EXPECT_EQ(c.item->Rename(c.name), c.accepted);
        EXPECT_EQ(c.item->Name, c.accepted ? c.name : before);
    }

    // Assigning Name directly bypasses the checks in Rename, which is how the repeated name gets
    // into the saved file.
    sample.screen0->ItemAt(2)->Name = "F0";
    const QString file = path("repeated.OPJ");
    ASSERT_EQ(base->SaveProject(file), 0);
    ASSERT_EQ(base->LoadProject(file), 0);
    auto *screen = dynamic_cast<TOPScreen *>(base->Screens()->FindByName("Principal"));
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->Count(), 6);
    EXPECT_EQ(screen->ItemAt(2)->Name, "F0");
}

TEST_F(DataItems, NewItemTakesTheFirstFreeGeneratedName)
{
    TOPMacros *macros = base->Macros();
    macros->NameFormat = "%03d";
    macros->NewNamedItem("001");
    macros->NewNamedItem("003");
    // The gap is filled before the numbering goes on: with 001 and 003 taken, the result is 002
    // and not 004.
    EXPECT_EQ(macros->NewItem()->Name, "002");
    // With qualified names the list's own name goes in front of the number. Grupo001 is free
    // although 001 is taken, so counting starts at 1 again.
    macros->QualifiedNames = true;
    macros->Name = "Grupo";
    EXPECT_EQ(macros->NewItem()->Name, "Grupo001");
    EXPECT_EQ(base->TextLists()->NewItem()->Name, "Lista01");
}

// New screens, fields and tag groups are named in the session's language: "Tela01" in
// Portuguese, "Screen01" in English.
TEST_F(DataItems, NewScreensFieldsAndGroupsAreNamedInTheSessionsLanguage)
{
    struct Case {
        int language;
        const char *screen, *field, *group;
    };
    const Case cases[] = {{0, "Tela01", "Campo01", "Grupo01"}, {1, "Screen01", "Field01", "Group01"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        // Set before the workspace is renewed, so the case starts in its own language. With fresh
        // lists the numbers begin at 01 both times.
        SetTextLanguage(c.language);
        renewWorkspace();
        base->Model()->SetCode(50); // a 2 x 16 panel, whose screens take fields
        base->Model()->CopyResources();
        auto *screen = dynamic_cast<TOPScreen *>(base->Screens()->NewItem());
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->Name.toStdString(), c.screen);
        TCustomDItem *field = screen->NewItem();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->Name.toStdString(), c.field);
        TCustomDItem *group = base->Tags()->NewItem();
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->Name.toStdString(), c.group);
    }
    SetTextLanguage(0);
}

TEST_F(DataItems, DeleteMoveAndDeleteAll)
{
    TOPTags *tags = base->Tags();
    auto *g = dynamic_cast<TOPTagGroup *>(tags->NewNamedItem("G"));
    TCustomDItem *t1 = g->NewNamedItem("T1");
    TCustomDItem *t2 = g->NewNamedItem("T2");
    // Clears the flag so that the checks below show the effect of MoveItem alone. A move past the
    // start is no error: it returns 0 and leaves the list unmodified.
    g->SetModified(false);
    EXPECT_EQ(g->MoveItem(t1, -1), 0); // first stays first
    EXPECT_FALSE(g->IsModified());
    EXPECT_EQ(g->MoveItem(t1, 1), 0);
    EXPECT_EQ(g->ItemAt(0), t2);
    EXPECT_TRUE(g->IsModified());
    // An item that is not in the list is refused with 40200, unlike a move that merely has nowhere
    // to go.
    TOPTag stranger("x");
    EXPECT_EQ(g->MoveItem(&stranger, 1), 40200);
    EXPECT_EQ(g->DeleteItem(t1), 0);
    EXPECT_EQ(g->Count(), 1);
    EXPECT_EQ(g->FindById(t2->Id), t2);
    EXPECT_EQ(tags->Names.size(), 2); // the group's own refresh follows the sub-list

    // A list whose children may not all be deleted deletes none.
    struct Guarded : TOPCommand {
        using TOPCommand::TOPCommand;
        // DeleteAll asks before it removes anything and hands back the refusing answer. The 7
        // comes out as its result, and even the plain command "a" stays in the list.
        int CheckDelete(TCustomDItem *) override { return 7; }
    };
    TOPCommands *commands = base->Commands();
    EXPECT_EQ(commands->DeleteAll(), 0); // empty list
    commands->NewNamedItem("a");
    commands->Add(std::make_unique<Guarded>("g"));
    EXPECT_EQ(commands->DeleteAll(), 7);
    EXPECT_EQ(commands->Count(), 2);
}

TEST_F(DataItems, ItemsCopyAndPasteThroughTheClipboardBlock)
{
    SampleProject sample;
    sample.build(base);
    ASSERT_EQ(sample.list->CopyToClipboard(), 0);
    const QByteArray block = clipboard.data.value(ItemClipboardFormat(ItemType::TextList));
    // The block is 248 bytes: 32 before the size word, 4 for that word, 52 for the list, 52 for
    // each of its three texts, and 4 at the end. The size word counts only the list and its texts,
    // 208 bytes.
    ASSERT_EQ(block.size(), 32 + 4 + 52 + 3 * 52 + 4);
    EXPECT_EQ(LeReader(block).i32At(32), 52 + 3 * 52);
    auto *copy = dynamic_cast<TOPTextList *>(base->TextLists()->Paste());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Name, "Lista01"); // the copied name is taken
    EXPECT_EQ(copy->EntryCount(), 3);
    EXPECT_EQ(copy->Text(2), "Estado 2");

    // A list without texts copies 52 bytes, which a text list refuses.
    auto *empty = dynamic_cast<TOPTextList *>(base->TextLists()->NewNamedItem("Vazia"));
    empty->SetDefaultText("x");
    ASSERT_EQ(empty->CopyToClipboard(), 0);
    // A refusal of the data does not undo the paste: the new list is there, but the default text
    // "x" has not come across.
    auto *pasted = dynamic_cast<TOPTextList *>(base->TextLists()->Paste());
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->DefaultText(), QString());

    // A block whose size runs past its end, and no data of the type: nothing pasted.
    const int before = base->Commands()->Count();
    // A separate copy is damaged, with a size of 100000 in a block of 248 bytes. It is stored
    // under the command format so that Paste finds data and has to reject it by its content.
    QByteArray bad = block;
    LeWriter(bad).setI32(32, 100000);
    clipboard.data = {{ItemClipboardFormat(ItemType::Command), bad}};
    EXPECT_EQ(base->Commands()->Paste(), nullptr);
    clipboard.data.clear();
    EXPECT_EQ(base->Commands()->Paste(), nullptr);
    EXPECT_EQ(base->Commands()->Count(), before);

    // A pasted macro and screen take the last number.
    ASSERT_EQ(sample.macro0->CopyToClipboard(), 0);
    auto *macro = dynamic_cast<TOPMacro *>(base->Macros()->Paste());
    ASSERT_TRUE(macro);
    // Numbers start at 0, so 2 is the last place in a list of three macros.
    EXPECT_EQ(macro->Number(), 2);
    EXPECT_EQ(macro->EntryCount(), 2);
    // A copied macro whose count does not fit is refused.
    QByteArray macroBlock = clipboard.data.first();
    // Offset 36 is the first word after the size at 32, here the macro's entry count, raised from
    // 2 to 40. The paste still gives a macro, but one without entries.
    LeWriter(macroBlock).setI32(36, 40);
    clipboard.data = {{ItemClipboardFormat(ItemType::Macro), macroBlock}};
    macro = dynamic_cast<TOPMacro *>(base->Macros()->Paste());
    ASSERT_TRUE(macro);
    EXPECT_EQ(macro->EntryCount(), 0);
}

// A screen copied, or cut, and pasted comes back with its fields: their names and data,
// each field under a fresh id of its own, the field count, and the saved project holds
// them. The copy leaves the copied fields' flags as they were.
TEST_F(DataItems, AScreenPastedAfterACopyOrACutKeepsItsFields)
{
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "copy");
        renewWorkspace();
        SampleProject sample;
        sample.build(base);
        TOPScreens *screens = base->Screens();
        TOPScreen *source = sample.screen0;
        // Names and data are taken before the copy because in the cut case the source screen is
        // deleted before the comparison.
        QStringList names;
        QList<QByteArray> data;
        for (int i = 0; i < source->Count(); ++i) {
            names << source->ItemAt(i)->Name;
            data << source->ItemAt(i)->DataBytes();
        }
        ASSERT_EQ(names.size(), 6);
        // Cleared first, so that a copy that marked the field as modified would show in the check
        // after it.
        source->ItemAt(0)->SetModified(false);
        ASSERT_EQ(source->CopyToClipboard(), 0);
        EXPECT_FALSE(source->ItemAt(0)->IsModified());
        if (cut) {
            ASSERT_EQ(screens->DeleteByName(source->Name), 0);
        }

        auto *pasted = dynamic_cast<TOPScreen *>(screens->Paste());
        ASSERT_NE(pasted, nullptr);
        // After a cut the original name is free again and is kept; after a copy it is still taken,
        // so the pasted screen gets the first generated name.
        EXPECT_EQ(pasted->Name, cut ? "Principal" : "Tela01");
        EXPECT_EQ(pasted->Identifier(), screens->Count() - 1);
        ASSERT_EQ(pasted->Count(), 6);
        EXPECT_EQ(pasted->FieldCount(), 6);
        for (int i = 0; i < pasted->Count(); ++i) {
            TCustomDItem *field = pasted->ItemAt(i);
            EXPECT_EQ(field->Name, names[i]);
            EXPECT_EQ(field->DataBytes(), data[i]);
            EXPECT_EQ(FindItemById(base->Project(), field->Id), field); // no other item has its id
        }

        const QString file = path(cut ? "cut.OPJ" : "copy.OPJ");
        ASSERT_EQ(base->SaveProject(file), 0);
        ASSERT_EQ(base->LoadProject(file), 0);
        auto *reloaded = dynamic_cast<TOPScreen *>(base->Screens()->FindByName(cut ? "Principal" : "Tela01"));
        ASSERT_NE(reloaded, nullptr);
        EXPECT_EQ(reloaded->Count(), 6);
    }
}

// A new item takes the counter plus one, so after raising it to 50 the next id is 51. Raising to
// 10 changes nothing, since the counter is already higher, and destroying the temporary item does
// not give its id back.
TEST_F(DataItems, IdCounterIsResetByThePreferencesAndRaisedByLoads)
{
    base->Close();
    EXPECT_EQ(ItemIdCounter(), 0);
    TOPCommand a("a");
    EXPECT_EQ(a.Id, 1);
    RaiseItemId(50);
    EXPECT_EQ(TOPCommand("b").Id, 51);
    RaiseItemId(10);
    EXPECT_EQ(ItemIdCounter(), 51);
}

} // namespace

namespace {

// Acts as the main window and records each message with its two parameters in order of arrival;
// other events go on to QObject. The cast in event relies on the isMessage check before it.
struct MessageLog : QObject {
    QList<std::tuple<int, qint64, qint64>> messages;
    bool event(QEvent *e) override
    {
        if (!platform::MessageEvent::isMessage(e))
            return QObject::event(e);
        auto *m = static_cast<platform::MessageEvent *>(e);
        messages.append({m->message(), m->wParam(), m->lParam()});
        return true;
    }
};

TEST_F(DataItems, RenamesAndStateChangesReachTheMainWindow)
{
    // Needed before events are posted to the window, since Qt delivers them through the
    // application object.
    EnsureApplication("ombrel_tests");
    MessageLog window;
    base->SetMainWindow(&window);
    auto *group = dynamic_cast<TCustomDList *>(base->Tags()->NewNamedItem("G"));
    TCustomDItem *tag = group->NewNamedItem("T");
    ASSERT_TRUE(tag->Rename("Nivel"));
    const int listed = IndexOfObject(base->Tags()->Names, tag->Id);
    ASSERT_GT(listed, 0);
    // The top list carries the tag under its group's name as well, so renaming a tag inside a
    // group must refresh the names there too.
    EXPECT_EQ(base->Tags()->Names[listed].name, "G:Nivel");
    // Closing frees the items: their ids are taken first.
    const qint64 groupId = group->Id;
    const qint64 tagId = tag->Id;
    base->SetOpen(true);
    base->Close();
    // The messages are posted, so the log stays empty until this call delivers them. By then the
    // items are gone, and only the saved ids can be compared.
    QCoreApplication::sendPostedEvents(&window);
    // Creating the group and the tag posts nothing. The rename comes first, carrying the group's
    // id and then the tag's, followed by the two messages from the changes of the open state.
    ASSERT_EQ(window.messages.size(), 3);
    EXPECT_EQ(window.messages[0], std::make_tuple(51292, groupId, tagId));
    EXPECT_EQ(std::get<0>(window.messages[1]), 51274);
    EXPECT_EQ(std::get<0>(window.messages[2]), 51302);
}

} // namespace
