/*
 * Exercises the items of a workspace: how entries and children are inserted, removed and
 * renumbered, where lists stop growing, what the model, tag and command tables answer, and how a
 * field turns its settings into a mask and a sample text. Most tests work on the workspace that
 * the fixture provides as base, and some also on items built on the stack. Text lists and macros
 * share their result codes: 40320 for a full list, 40321 for a position out of range and 40322 for
 * removing from an empty one.
 */
#include "OmbrelTestSupport.h"

#include "comm/DeviceModelCatalogue.h"
#include "ombrel/PanelModelTable.h"

#include <gtest/gtest.h>

namespace {

using Items = OmbrelFixture;

TEST_F(Items, TextListEntriesInsertAndRemove)
{
    TOPTextList list("L");
    // InsertEntry takes the position by reference, inserts after it and writes back where the
    // entry landed, so 5 on an empty list comes back as 0.
    int at = 5; // beyond the entries: appended
    EXPECT_EQ(list.RemoveEntry(0), 40322);
    ASSERT_EQ(list.InsertEntry(at), 0);
    EXPECT_EQ(at, 0);
    list.SetEntry(0, 1, "um");
    at = -1; // before the first
    ASSERT_EQ(list.InsertEntry(at), 0);
    EXPECT_EQ(at, 0);
    // Text looks up by the entry's value, not by its position: "um" has value 1 and is still found
    // after moving to position 1.
    EXPECT_EQ(list.Text(1), "um");
    EXPECT_EQ(list.Text(0), QString());
    EXPECT_EQ(list.RemoveEntry(2), 40321);
    EXPECT_EQ(list.RemoveEntry(0), 0);
    EXPECT_EQ(list.EntryCount(), 1);
    EXPECT_EQ(list.Text(0), "um");
    // One entry is left, so 127 more fill the list to 128. Passing i - 1, the last position,
    // appends each time.
    for (int i = 1; i < 128; ++i) {
        at = i - 1;
        ASSERT_EQ(list.InsertEntry(at), 0);
    }
    at = 0;
    EXPECT_EQ(list.InsertEntry(at), 40320);
    EXPECT_EQ(list.EntryCount(), 128);
    EXPECT_FALSE(list.GetBlock(128));
    EXPECT_TRUE(list.GetBlock(127));
}

TEST_F(Items, MacroEntriesInsertAndDelete)
{
    TOPMacro macro("M");
    EXPECT_EQ(macro.DeleteEntry(0), 40322);
    // Unlike a text list, a macro refuses a position that is too high instead of appending. The
    // new entry goes to position + 1, so -1 inserts at the front and count - 1 appends.
    EXPECT_EQ(macro.InsertEntry(0), 40321); // position + 1 above the count
    ASSERT_EQ(macro.InsertEntry(-1), 0);
    macro.SetEntry(0, 11);
    ASSERT_EQ(macro.InsertEntry(-1), 0);
    EXPECT_EQ(macro.Entry(0), 0);
    EXPECT_EQ(macro.Entry(1), 11);
    EXPECT_EQ(macro.DeleteEntry(2), 40321);
    ASSERT_EQ(macro.DeleteEntry(0), 0);
    EXPECT_EQ(macro.Entry(0), 11);
    EXPECT_EQ(macro.Entry(1), 0);
    for (int i = 1; i < 32; ++i)
        ASSERT_EQ(macro.InsertEntry(i - 1), 0);
    EXPECT_EQ(macro.InsertEntry(0), 40320);
    // One byte short of 212 is already refused.
    EXPECT_EQ(macro.SetData(QByteArray(211, '\0')), -1);
    EXPECT_EQ(macro.SetData(QByteArray(212, '\0')), 0);
}

TEST_F(Items, ScreenIdentifiersAndMacroNumbersStayDense)
{
    TOPScreens *screens = base->Screens();
    for (int i = 0; i < 6; ++i)
        screens->NewNamedItem(QString("S%1").arg(i));
    // The last screen fills the gap: S5 goes from identifier 5 to 3, leaving 0 to 4 in use, and
    // the next new screen gets 5. Code that keeps an identifier across a deletion may therefore
    // reach another screen; the Id is a separate value.
    ASSERT_EQ(screens->DeleteByName("S3"), 0);
    EXPECT_EQ(dynamic_cast<TOPScreen *>(screens->FindByName("S5"))->Identifier(), 3);
    EXPECT_EQ(screens->GetList(3)->Name, "S5");
    EXPECT_EQ(screens->GetList(5), nullptr);
    auto *fresh = dynamic_cast<TOPScreen *>(screens->NewNamedItem("S9"));
    EXPECT_EQ(fresh->Identifier(), 5);
    EXPECT_EQ(screens->IndexOfId(fresh->Id), 5);

    TOPMacros *macros = base->Macros();
    TCustomDItem *m0 = macros->NewNamedItem("A");
    macros->NewNamedItem("B");
    auto *m2 = dynamic_cast<TOPMacro *>(macros->NewNamedItem("C"));
    // Action indexes put macros after the 192 possible commands: macro number 2 gives 192 + 2 =
    // 0xC2. An Id that belongs to no action gives -1.
    EXPECT_EQ(base->ActionIndex(m2->Id), 0xC2);
    EXPECT_EQ(base->ActionIndex(999), -1);
    ASSERT_EQ(macros->DeleteByName("B"), 0);
    EXPECT_EQ(m2->Number(), 1);
    EXPECT_EQ(macros->MacroOfNumber(1), m2);
    EXPECT_EQ(macros->IndexOfId(m0->Id), 0);
}

TEST_F(Items, ListsRefuseChildrenBeyondTheirLimits)
{
    // The field limit depends on the model, so the model is chosen before the screen is filled.
    base->Model()->SetCode(17);
    base->Model()->CopyResources();
    TOPTags *tags = base->Tags();
    tags->Loading = true; // no name refresh per added group
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(tags->NewItem()) << i;
    EXPECT_EQ(tags->NewItem(), nullptr);
    auto *group = dynamic_cast<TOPTagGroup *>(tags->ItemAt(0));
    // Each list has its own Loading flag; the one set on the tag list does not cover the groups
    // inside it.
    group->Loading = true;
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(group->NewNamedItem(QString::number(i)));
    EXPECT_EQ(group->NewNamedItem("x"), nullptr);
    tags->Loading = group->Loading = false;
    auto *screen = dynamic_cast<TOPScreen *>(base->Screens()->NewItem());
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(screen->NewItem());
    EXPECT_EQ(screen->NewItem(), nullptr); // KYV170: 8 fields per screen
    EXPECT_EQ(screen->FieldCount(), 8);
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(base->TextLists()->NewItem());
    EXPECT_EQ(base->TextLists()->NewItem(), nullptr);
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(base->Macros()->NewItem());
    EXPECT_EQ(base->Macros()->NewItem(), nullptr);
}

TEST_F(Items, ModelTableReadersAndKeyNames)
{
    EXPECT_EQ(PanelModels::Of(49).functionKeys, 22);
    EXPECT_EQ(PanelModels::Of(77).lines, 0); // absent codes read as row 0
    EXPECT_EQ(PanelModels::DefaultAddress(77), 1);
    EXPECT_EQ(PanelModels::DefaultAddress(22), 255);
    EXPECT_EQ(PanelModels::RowOf(52), 8);
    EXPECT_EQ(PanelModels::CodeAt(9), 0);
    // Key indexes count from 0 but the label shows index + 1, so index 15 reads [16]. LED labels
    // below show the index itself: 11 reads [11]. An index past the model's keys gives an empty
    // name.
    EXPECT_EQ(PanelModels::KeyName(50, 15), "[16]:Tecla F6");
    EXPECT_EQ(PanelModels::KeyName(50, 16), QString());
    EXPECT_EQ(PanelModels::KeyName(49, 21), "[22]:Tecla F12");
    EXPECT_EQ(PanelModels::KeyName(17, 9), "[10]:Tecla 9");
    EXPECT_EQ(PanelModels::LedName(49, 11), "[11]: Led da Tecla F12");
    EXPECT_EQ(PanelModels::LedName(50, 0), QString());
    EXPECT_EQ(PanelModels::Description(21), "Display 4x20 - 15 teclas");
}

TEST_F(Items, TagTypeAndCommandTables)
{
    // The arguments are model, protocol and position. The protocol's own types come first and the
    // local ones follow: with four types at positions 0 to 3, local type 32 lands at position 4.
    // Positions and type codes are different numbers, as model 17 shows, where position 3 is type
    // 37.
    EXPECT_EQ(TagTypes::NthAllowed(49, 4, 3), 3);   // SCP on VOJ440: Logic, Integer16, Real32, String48
    EXPECT_EQ(TagTypes::NthAllowed(49, 8, 3), 5);   // MODBUS: AnalogInput16
    EXPECT_EQ(TagTypes::NthAllowed(17, 8, 0), 32);  // KYV170: local types only
    EXPECT_EQ(TagTypes::NthAllowed(17, 8, 3), 37);
    EXPECT_EQ(TagTypes::NthAllowed(0, 4, 0), 37);
    EXPECT_EQ(TagTypes::PositionOfAllowed(49, 4, 32), 4);
    EXPECT_FALSE(TagTypes::IsValid(5));
    EXPECT_TRUE(TagTypes::IsValid(33));
    EXPECT_FALSE(TagTypes::IsNumeric(35));
    // The order of the two types matters: 1 with 5 is allowed, 5 with 1 is not.
    EXPECT_TRUE(TagTypes::AssignmentAllowed(1, 5));
    EXPECT_FALSE(TagTypes::AssignmentAllowed(5, 1));
    EXPECT_TRUE(TagTypes::AssignmentAllowed(3, 35));
    EXPECT_EQ(TagTypes::Name(99), "Indefinido");

    // IsAvailable takes the command first and the model second, while NthAvailable and PositionOf
    // take the model first. Both are plain integers, so swapped arguments still compile.
    EXPECT_FALSE(CommandTypes::IsAvailable(82, 22));
    EXPECT_TRUE(CommandTypes::IsAvailable(82, 21));
    for (int code : {80, 84, 85, 86, 87})
        EXPECT_FALSE(CommandTypes::IsAvailable(code, 50)) << code;
    EXPECT_EQ(CommandTypes::NthAvailable(0, 0), 101);
    EXPECT_EQ(CommandTypes::NthAvailable(49, 1), 16);
    EXPECT_EQ(CommandTypes::PositionOf(50, 88), 24);
    EXPECT_EQ(CommandTypes::PositionOf(50, 80), -1);
    EXPECT_EQ(CommandTypes::Name(48), "[048]: CallAction");
    EXPECT_EQ(CommandTypes::ParamCaptions(36).value(2), "B Tag/Constante");
    EXPECT_EQ(CommandTypes::ParamCount(77), 0);
    EXPECT_EQ(CommandTypes::DirectVariant(43), 111);
    EXPECT_EQ(CommandTypes::DirectVariant(87), 104);
    EXPECT_EQ(CommandTypes::DirectVariant(44), -1);
    EXPECT_EQ(Comparisons::Text(6), QString::fromUtf8("AND Lógico"));
    EXPECT_EQ(Comparisons::Text(7), QString::fromUtf8("Inválido"));
}

TEST_F(Items, FieldCellsAreasAndFormats)
{
    SampleProject sample;
    sample.build(base);
    TOPField f("f", base); // formats with the workspace's sample values and text lists
    f.Set(TOPField::ColumnOffset, 10);
    f.Set(TOPField::LineOffset, 1);
    f.Set(TOPField::WidthOffset, 4);
    // Column 10 with width 4 covers columns 10 to 13. Areas are given as left, top, right, bottom
    // with both ends included, so one ending at column 10 still touches the field and one starting
    // at 14 does not.
    EXPECT_TRUE(f.ContainsCell(13, 1));
    EXPECT_FALSE(f.ContainsCell(14, 1));
    EXPECT_FALSE(f.ContainsCell(10, 2));
    EXPECT_TRUE(f.IntersectsArea(0, 0, 10, 1));
    EXPECT_FALSE(f.IntersectsArea(14, 0, 19, 3));

    // The integer sample is 123456, which is 1E240 in hexadecimal. The width in a mask is only a
    // minimum, so samples longer than the field's 4 cells are not cut.
    struct Case {
        int type, base, zeros, align, decimals, source;
        const char *mask;
        const char *sample;
    } cases[] = {
        {FieldTypes::Integer, 1, 0, 1, 0, 0, "%4X", "1E240"},
        {FieldTypes::Integer, 0, 1, 1, 0, 0, "%04d", "123456"},
        {FieldTypes::Integer, 0, 0, 0, 0, 0, "%-4d", "123456"},
        {FieldTypes::Real, 0, 0, 1, 2, 0, "%4.2f", "12.35"},
        {FieldTypes::String48, 0, 0, 0, 0, 0, "%s", "Text"},
        {FieldTypes::Hidden, 0, 0, 0, 0, 0, "", ""},
    };
    // The same field serves all cases, so every setting that shapes the mask is written again each
    // time; otherwise one case would leak into the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mask);
        f.Set(TOPField::TypeOffset, c.type);
        f.Set(TOPField::BaseOffset, c.base);
        f.Set(TOPField::ZerosOffset, c.zeros);
        f.Set(TOPField::AlignOffset, c.align);
        f.Set(TOPField::DecimalsOffset, c.decimals);
        QByteArray mask;
        QString text;
        ASSERT_EQ(f.Format(mask, text), 0);
        // The mask is always a block of 10 bytes; the comparison below reads only up to its first
        // zero byte.
        ASSERT_EQ(mask.size(), 10);
        EXPECT_EQ(QByteArray(mask.constData()), QByteArray(c.mask));
        EXPECT_EQ(text, c.sample);
    }
    f.Set(TOPField::TypeOffset, FieldTypes::DateTime);
    f.Set(TOPField::SourceOffset, 3);
    QByteArray mask;
    QString text;
    f.Format(mask, text);
    // Here the mask is no printf format: its first two bytes hold the source number, low byte
    // first.
    EXPECT_EQ(LeReader(mask).u16At(0), 3);
    EXPECT_EQ(text, "22/10/1986");
    // An integer shown through a text list: the list's position and its default text.
    f.Set(TOPField::TypeOffset, FieldTypes::Integer);
    f.Set(TOPField::SourceOffset, 1);
    f.Set(TOPField::TextListOffset, sample.list->Id);
    f.Format(mask, text);
    EXPECT_EQ(LeReader(mask).u16At(0), 0);
    EXPECT_EQ(text, "???");
    // Huge widths from a file give no sample rather than a huge one.
    f.Set(TOPField::SourceOffset, 0);
    f.Set(TOPField::WidthOffset, 2000000000);
    f.Format(mask, text);
    EXPECT_TRUE(text.isEmpty());
}

TEST_F(Items, EnvironmentPreferencesAddressZeroLoadsAs254)
{
    // Station counts from 1 and DeviceAddress from 0, so station 1 is stored as 0. SetDefaults
    // takes the address from the station, which must be set before it. After saving and loading, 0
    // comes back as 253, the index of address 254.
    ombrel::GetGlobEnv()->Station = 1; // index 0
    base->Preferences()->SetDefaults();
    EXPECT_EQ(base->Preferences()->DeviceAddress(), 0);
    ASSERT_EQ(base->SaveProject(path("p.opj")), 0);
    ASSERT_EQ(base->LoadProject(path("p.opj")), 0);
    EXPECT_EQ(base->Preferences()->DeviceAddress(), 253);
}

} // namespace

// Compares with the catalogue rather than fixed strings, so the two sources of model names cannot
// drift apart.
TEST(PanelModelNames, ComeFromTheDeviceCatalogue)
{
    EXPECT_EQ(PanelModels::Name(0), DeviceModelName(0));
    EXPECT_EQ(PanelModels::Name(49), DeviceModelName(49));
    EXPECT_NE(PanelModels::Name(49), PanelModels::Name(50));
}
