// The panel compiler: golden images laid out by hand, the program file, and the
// refusals (firmware range, model, numbering gaps, macro 63, size).

#include "OmbrelTestSupport.h"

#include "comm/TCodeGeneration.h"
#include "ombrel/OPCompiler.h"

namespace {

// Blanks only part the fields for the reader. Values of more than one byte are written as they lie
// in the image, low byte first: 1d00 is 29.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// NOT of the 16-bit sum of header bytes 2..28, low byte first.
QByteArray checksumOf(const QByteArray &image)
{
    // Bytes 0 and 1 hold the checksum itself and stay out of the sum. The cast to uint8_t keeps
    // FFh from counting as -1 where char is signed.
    unsigned sum = 0;
    for (int i = 2; i < 29; ++i)
        sum += uint8_t(image.at(i));
    // A sum of 0234h gives FDCBh, stored as CB FD; the mask drops the upper bits that the
    // complement sets in a wider unsigned.
    const unsigned v = ~sum & 0xFFFF;
    return QByteArray(1, char(v & 0xFF)) + char(v >> 8);
}

// SetUp leaves a project without items for model 50 and a matching panel. A test changes either,
// then calls build(), which reads the panel identity afresh through a new compiler.
class CompilerTest : public OmbrelFixture
{
protected:
    void SetUp() override
    {
        OmbrelFixture::SetUp();
        TOPModel *m = base->Model();
        m->SetCode(50); // VOJ930: 2 x 16 display, 16 programmable keys, firmware 2500..2699
        m->CopyResources();
        base->Project()->SetProjectName("VAZIO");
        base->Project()->SetProgramNumber(0x0102);
        panel.generation = 2;
        panel.modelCode = 50;
        panel.firmwareType = 31;
        panel.firmwareVersion = 2600;
        panel.idA = 7;
        panel.idB = 3;
    }
    std::unique_ptr<TOPCompiler> compiler()
    {
        auto c = std::make_unique<TOPCompiler>(panel, *base);
        // The header carries the build time, so a fixed clock makes images comparable byte by
        // byte: 13.12.2026 07:45:30 shows up as 0d 0c ea07 07 2d 1e.
        c->Clock = [] { return QDateTime(QDate(2026, 12, 13), QTime(7, 45, 30)); };
        return c;
    }
    // The image pointer is not kept past this call, where the compiler ends; the caller gets a
    // copy, or an empty array when the build was refused.
    QByteArray build(int &status)
    {
        auto c = compiler();
        int length = 0;
        const QByteArray *image = c->BuildImage(status, length);
        if (image) {
            EXPECT_EQ(length, c->ImageSize());
        }
        return image ? *image : QByteArray();
    }
    // 29 header bytes with the checksum left 0.
    static QByteArray header(const char *configSize)
    {
        // The name VAZIO is filled with zeros to eight bytes, and the last two bytes take
        // configSize, the distance from byte 29 to the first item behind the keyboard: 5000 is 80,
        // from 29 to 109.
        return hex("0000 1d00 02 06 00 01 09 0a 0d 0c ea07 07 2d 1e 0201 56415a494f000000") + hex(configSize);
    }
    PanelIdentity panel;
};

TEST_F(CompilerTest, ProjectWithoutItemsIs61Plus3KBytes)
{
    ASSERT_EQ(base->Screens()->Count() + base->Macros()->Count() + base->TextLists()->Count()
                  + base->Commands()->Count() + base->Tags()->Count(),
              0);
    int status = -1;
    const QByteArray image = build(status);
    ASSERT_EQ(status, 0);
    QByteArray expected = header("5000");
    // Protocol 4 x 16 + mode 1 x 8, '?', no initial action, no clock, logout minutes,
    // no tags (offset 0), no commands (at 109), macro table 58, lists 59, keyboard 60.
    expected += hex("48 3f ff ffff 0200 0500 0f00 3c00 0000 0000 00 6d00 3a00 3b00 3c00 02 10 00");
    // One count byte each at 58, 59 and 60: no macros, no lists, 16 keys. The keys take three
    // bytes each, which ends the image at 61 + 48 = 109.
    expected += hex("00 00 10");
    for (int k = 0; k < 16; ++k)
        expected += hex("00 ff ff");
    expected.replace(0, 2, checksumOf(expected));
    EXPECT_EQ(image.size(), 61 + 3 * 16);
    EXPECT_EQ(image.toHex(' '), expected.toHex(' '));
    EXPECT_EQ(base->Project()->Record().i32(TOPProject::CompiledVersionOffset), 1910);
}

TEST_F(CompilerTest, OneItemOfEveryKindLaidOutByHand)
{
    auto *group = addNamed<TOPTagGroup>(base->Tags(), "G");
    auto *tag = addNamed<TOPTag>(group, "Nivel");
    tag->SetAddress(3);
    tag->SetTagType(1);
    tag->SetVariable(0x1234);
    // As floats, low byte first, 4000 (457A0000h) becomes 00 00 7a 45 and 100 (42C80000h) becomes
    // 00 00 c8 42.
    tag->SetScale(true, 0, 4000, 0, 100);
    base->Tags()->RenumberTags();

    auto *list = addNamed<TOPTextList>(base->TextLists(), "Estado");
    // The new entry goes behind the given position, so -1 makes it entry 0.
    int at = -1;
    list->InsertEntry(at);
    list->SetEntry(0, 7, "Ligado");
    list->SetDefaultText("???");

    auto *screen = addNamed<TOPScreen>(base->Screens(), "Tela");
    screen->SetText(QByteArray("Nivel:").leftJustified(32, ' '));
    // Kept in milliseconds here; the image counts in steps of 100 ms, so 500 becomes 05.
    screen->Record().setI32(TOPScreen::RefreshOffset, 500);
    screen->Record().setI32(TOPScreen::AccessOffset, 2);
    auto *field = addNamed<TOPField>(screen, "F");
    const std::pair<int, int> values[] = {
        {TOPField::LineOffset, 1}, {TOPField::ColumnOffset, 6}, {TOPField::WidthOffset, 5},
        {TOPField::TypeOffset, FieldTypes::Integer}, {TOPField::WriteLevelOffset, 2}, {TOPField::EditOffset, 1},
        {TOPField::RefreshOffset, 1}, {TOPField::AutoEditOffset, 1}, {TOPField::ZerosOffset, 1},
        {TOPField::MaskOffset, 0xFFFF}, {TOPField::ShiftOffset, 0}, {TOPField::TagOffset, tag->Id},
        {TOPField::ChangeActionOffset, ActionRef::NoCommand}};
    for (const auto &[offset, value] : values)
        field->Set(offset, value);

    auto *open = addNamed<TOPCommand>(base->Commands(), "A_open");
    open->SetCode(16);
    open->SetParam(0, screen->Id);
    open->SetParam(1, 1);
    auto *add = addNamed<TOPCommand>(base->Commands(), "B_add");
    add->SetCode(37);
    add->SetParam(0, tag->Id);
    add->SetParam(1, 5);
    add->SetFlags(1, TOPCommand::DirectFlag);
    add->SetParam(2, tag->Id);

    // Numbers 0, 1, 2 in the order added; the names sort the other way round.
    auto *m0 = addNamed<TOPMacro>(base->Macros(), "Zeta");
    auto *m1 = addNamed<TOPMacro>(base->Macros(), "Mu");
    auto *m2 = addNamed<TOPMacro>(base->Macros(), "Alfa");
    ASSERT_EQ(m0->Number() * 100 + m1->Number() * 10 + m2->Number(), 12);
    m0->InsertEntry(-1);
    m0->SetEntry(0, add->Id);
    m2->InsertEntry(-1);
    m2->SetEntry(0, open->Id);
    m2->InsertEntry(0);
    m2->SetEntry(1, add->Id);

    // In an action byte a macro is C0h plus its number and a command its plain index, FFh being
    // none: this gives c2, the open action below c1 and the close action 01.
    base->Model()->SetInitialAction(m2->Id);
    screen->SetActionAt(TOPScreen::OpenAction, m1->Id);
    screen->SetActionAt(TOPScreen::CloseAction, ActionRef::Command(add->Id));
    base->Keyboard()->SetKey(0, 1, ActionRef::Command(open->Id), ActionRef::NoCommand);

    int status = -1;
    const QByteArray image = build(status);
    ASSERT_EQ(status, 0);

    // 97 bytes from 29 to the tag at 126. One screen adds its two-byte address to the
    // configuration, which moves the macro table from 58 to 60.
    QByteArray expected = header("6100");
    // Configuration: initial action macro 2 (C2h); 1 tag at 126; 2 commands at 210;
    // macro table 60, text-list table 67, keyboard 77; 1 screen at 148.
    expected += hex("48 3f c2 ffff 0200 0500 0f00 3c00 0100 7e00 02 d200 3c00 4300 4d00 02 10 01 9400");
    expected += hex("03 e400 e600 e700");                // macros 0, 1, 2 at 228, 230, 231
    expected += hex("01 4600");                          // one text list, its record at 70
    expected += hex("01 0700 ea00 f100");                // value 7, text at 234, default at 241
    // The leading 10h at 77 is the key count; 16 keys of three bytes then reach from 78 to the tag
    // at 126.
    expected += hex("10 01 00 ff");                      // key 0: level 1, command 0, none
    for (int k = 1; k < 16; ++k)
        expected += hex("00 ff ff");
    // Tag: address 3, type 1, variable 1234h, quantity 1, scaled 0..4000 -> 0..100.
    expected += hex("03 01 3412 01 01 00000000 00007a45 00000000 0000c842");
    // Screen: 32 characters and a zero, 500 ms, level 2, refresh none, open macro 1,
    // close command 1, previous and next none, one field.
    expected += QByteArray("Nivel:").leftJustified(32, ' ') + hex("00");
    expected += hex("05 02 ff c1 01 ff ff 01");
    // Field: line 1, column 6, length 5, integer + level 2 x 8 + edit + auto refresh,
    // auto edit, mask, shift, no action, tag 0, "%05d".
    expected += hex("01 06 05 d0 80 ffff 00 ff 0000") + QByteArray("%05d") + QByteArray(6, '\0');
    // Both commands take nine bytes: they start at 210 and 219 and end at the macros at 228.
    expected += hex("10 00 00 000000000000");            // OpenScreen 0, P1 - 1 = 0
    expected += hex("69 0000 0500 0000 0000");           // Add with P1 direct -> 105
    expected += hex("01 01") + hex("00") + hex("02 00 01"); // macros 0, 1, 2
    expected += QByteArray("Ligado") + hex("00") + QByteArray("???") + hex("00");
    expected.replace(0, 2, checksumOf(expected));
    // Guards the hand-made layout itself: the last text starts at 241 and takes four bytes with
    // its zero.
    ASSERT_EQ(expected.size(), 245);
    EXPECT_EQ(image.toHex(' '), expected.toHex(' '));
}

TEST_F(CompilerTest, SampleProjectBuildsToItsComputedSize)
{
    SampleProject sample;
    sample.build(base);
    // The sample project is for model 49; with the fixture's 50 the build would be refused with
    // 40407.
    panel.modelCode = 49;
    int status = -1;
    const QByteArray image = build(status);
    ASSERT_EQ(status, 0);
    // The screen with identifier 0 comes first, whatever its place in the list.
    const int firstScreen = LeReader(image).u16At(58);
    // Byte 58 is where the 29 fixed configuration bytes behind the header end and the screen
    // addresses begin.
    EXPECT_EQ(image.mid(firstScreen, 20), sample.screen0->Text().left(20));
}

TEST_F(CompilerTest, FirmwareRangeAndModelChecks)
{
    struct Case {
        int model, version, status;
    } cases[] = {
        {50, 2500, 0}, {50, 2699, 0}, {50, 2499, 40402}, {50, 2700, 40403},
        {49, 2600, 40407}, {49, 2700, 40407}, // the model test comes last and wins
    };
    for (const Case &c : cases) {
        panel.modelCode = c.model;
        panel.firmwareVersion = c.version;
        int status = -1;
        const QByteArray image = build(status);
        EXPECT_EQ(status, c.status) << c.model << " " << c.version;
        EXPECT_EQ(image.isEmpty(), c.status != 0);
    }
}

TEST_F(CompilerTest, GapsMacro63AndBadItemsAreRefused)
{
    auto *screen = addNamed<TOPScreen>(base->Screens(), "Tela");
    int status = -1;
    build(status);
    ASSERT_EQ(status, 0);

    screen->SetIdentifier(4); // one screen, but no identifier 0
    build(status);
    EXPECT_EQ(status, 40201);
    screen->SetIdentifier(0);

    auto *macro = addNamed<TOPMacro>(base->Macros(), "M");
    macro->SetNumber(3);
    build(status);
    EXPECT_EQ(status, 40201);
    base->Macros()->DeleteItem(macro);

    // Macro 63's byte (FFh) would read as "no action".
    for (int n = 0; n < 64; ++n)
        addNamed<TOPMacro>(base->Macros(), QString::asprintf("M%02d", n));
    ASSERT_EQ(base->Macros()->Count(), 64);
    build(status);
    EXPECT_EQ(status, 0);
    // Macro 63 does no harm while no action names it; as an action its byte would be C0h + 63 =
    // FFh.
    base->Model()->SetInitialAction(base->Macros()->MacroOfNumber(63)->Id);
    build(status);
    EXPECT_EQ(status, 40364);
    base->Model()->SetInitialAction(ActionRef::NoCommand);

    auto *bad = addNamed<TOPCommand>(base->Commands(), "Bad");
    bad->SetCode(200);
    build(status);
    EXPECT_EQ(status, 40362);
    // A code the compiler accepts, so the build gets as far as the field whose tag 777 does not
    // exist.
    bad->SetCode(18);

    auto *field = addNamed<TOPField>(screen, "Data");
    field->Set(TOPField::TypeOffset, FieldTypes::DateTime);
    field->Set(TOPField::TagOffset, 777);
    build(status);
    EXPECT_EQ(status, 40201);
}

TEST_F(CompilerTest, ImagesOf64KOrMoreAreRefused)
{
    for (int l = 0; l < TOPTextLists::MaxLists; ++l) {
        auto *list = addNamed<TOPTextList>(base->TextLists(), QString::asprintf("L%02d", l));
        for (int k = 0; k < TOPTextList::MaxEntries; ++k) {
            int at = k - 1;
            list->InsertEntry(at);
            list->SetEntry(k, k, QString(40, QLatin1Char('a' + k % 26)));
        }
    }
    auto c = compiler();
    // Addresses in the image are two bytes wide and end at FFFFh; the size is an int and can be
    // computed beyond that.
    EXPECT_GT(c->ImageSize(), 0xFFFF);
    int status = 0, length = 0;
    EXPECT_EQ(c->BuildImage(status, length), nullptr);
    EXPECT_EQ(status, 40360);
    // The writer never runs past the buffer it is given.
    QByteArray small(100, '\0');
    EXPECT_EQ(c->FillImage(&small, length), 40360);
    EXPECT_EQ(small.size(), 100);
    EXPECT_EQ(c->FillImage(nullptr, length), 40361);
}

TEST_F(CompilerTest, DisplaySizesOfADamagedModelAreRefused)
{
    addNamed<TOPScreen>(base->Screens(), "Tela");
    // A screen stores one character per display cell, so the screen added above brings the size
    // into play. 1000 x 16 and 17 x 20 make 16000 and 340 characters, well under 64K: the
    // dimensions themselves are refused.
    for (const auto &[lines, columns] : {std::pair{1000, 16}, std::pair{-2, 16}, std::pair{17, 20}}) {
        base->Model()->Record().setI32(TOPModel::LinesOffset, lines);
        base->Model()->Record().setI32(TOPModel::ColumnsOffset, columns);
        int status = 0;
        EXPECT_TRUE(build(status).isEmpty());
        EXPECT_EQ(status, 40360) << lines << "x" << columns;
    }
}

TEST_F(CompilerTest, EmptyImageAndProgramFile)
{
    auto c = compiler();
    int status = -1, length = 0;
    const QByteArray *empty = c->BuildEmptyImage(status, length);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(*empty, QByteArray(1, char(0xFE)) + QByteArray(28, char(0xFF)));

    const QByteArray image = build(status);
    ASSERT_EQ(status, 0);
    const QString file = path("VAZIO.EDF");
    ASSERT_EQ(c->WriteProgramFile(file, image, 0x20000, int(image.size())), 0);
    const QByteArray bytes = readBytes(file);
    ASSERT_EQ(bytes.size(), 272 + 248 + image.size());
    const LeReader h(bytes);
    EXPECT_EQ(h.i32At(188), 0); // common header: file type 0
    EXPECT_TRUE(bytes.mid(144, 32).contains("Data/Code Binary File"));
    const QByteArray header = bytes.mid(272, 248);
    const LeReader code(header);
    // Offsets within the 248-byte code header: 12 to 28 repeat the panel's identity, 60 and 64 the
    // address and size passed above.
    const int expected[][2] = {{0, 1100}, {4, 2}, {8, 1910}, {12, 50}, {16, 31}, {20, 2600}, {24, 7},
                               {28, 3},   {56, 1}, {60, 0x20000}, {64, int(image.size())}, {68, 10}};
    for (const auto &[offset, value] : expected)
        EXPECT_EQ(code.i32At(offset), value) << offset;
    // 272 + 248 = 520 bytes of headers come before the image.
    EXPECT_EQ(bytes.mid(520), image);
}

} // namespace
