/*
 * Checks how a profile record becomes text and comes back, and how its values and channels are
 * used once loaded, with no window and no link. Most cases start from a record brought to its
 * reset state, pass it through the writer or the reader, and compare whole records or exact bytes.
 * The later cases cover scaling and bit state, the table of operands to read, and the factory that
 * builds panel and channel items from a record. The text language is process-wide state, so the
 * item tests set it before they build anything.
 */
#include "korvel/online/ProfileItems.h"
#include "korvel/online/ProfileReadTable.h"
#include "korvel/online/TFmPerfilFile.h"
#include "platform/Cp1252.h"
#include "support/Texts.h"
#include "tests/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives an empty array, the same result as an empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A short write counts as failure. The QFile destructor closes the file on return, so the bytes
// are flushed before the caller reads the path.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Expects bare LF in the text: each one becomes CR LF, so a CR LF already there would turn into CR
// CR LF.
QByteArray crlf(const char *text)
{
    return QByteArray(text).replace("\n", "\r\n");
}

// ResetProfile is what puts the analog defaults into the record, such as IrMax 4095, UeMax 100 and
// Unit "?".
ProfileConfigStruct reset()
{
    ProfileConfigStruct p;
    TFmPerfilFile::ResetProfile(p);
    return p;
}

// Keep the text ASCII. Its bytes reach ReadText as they stand in the source, and ReadText decodes
// Windows-1252, so an accented letter held as UTF-8 would come out as two characters.
ProfileConfigStruct fromText(const char *text)
{
    ProfileConfigStruct p = reset();
    TFmPerfilFile::ReadText(crlf(text), p);
    return p;
}

} // namespace

TEST(ProfileFile, ResetGivesEmptyPanelsAndAnalogDefaults)
{
    ProfileConfigStruct p;
    // The record is made dirty first, with a description in slot 5 as well as a count, so the
    // comparisons show that reset clears the slots and not only the counts.
    p.Modified = 1;
    p.Di.Count = 3;
    p.Do.Channels[5].Desc = QStringLiteral("x");
    TFmPerfilFile::ResetProfile(p);
    EXPECT_EQ(p.Modified, 0);
    EXPECT_EQ(p.Di, DigPanelStruct());
    EXPECT_EQ(p.Do, DigPanelStruct());
    EXPECT_EQ(p.Ai.Interval, 3);
    EXPECT_EQ(p.Ai.SrcPoints, 100);
    // The defaults go into all the slots although the panel has no channels, so a channel enabled
    // later starts with a usable range.
    for (const auto &c : p.Ai.Channels) {
        EXPECT_EQ(c.Src, 0);
        EXPECT_EQ(c.IrMax, 4095.0);
        EXPECT_EQ(c.UeMax, 100.0);
        EXPECT_EQ(c.Unit, QStringLiteral("?"));
    }
    EXPECT_EQ(p.Ao.Channels[15].IrMax, 4095.0);
    EXPECT_EQ(p.Ao.Channels[15].Unit, QStringLiteral("?"));
}

// The whole file of a small profile, byte for byte: header, section order, key order,
// compacted suffixes (slot 0 unused), numbers in their shortest form, Windows-1252.
TEST(ProfileFile, WritesTheDocumentedText)
{
    ProfileConfigStruct p = reset();
    p.Di.Active = 1;
    p.Di.Left = 600;
    p.Di.Count = 2;
    // Only slot 1 is filled, so this channel is written with suffix 0, as DISRC0=2. The Ao block
    // below does the same with its slot 1.
    p.Di.Channels[1] = {2, 100, 5, QStringLiteral("Motor ligado")};
    p.Ai.Count = 1;
    p.Ai.Channels[0].Src = 2;
    p.Ai.Channels[0].Id = 7;
    p.Ai.Channels[0].Color = 255;
    p.Ai.Channels[0].IrMax = 12.5;
    p.Ai.Channels[0].UeMin = -1.25;
    p.Ai.Channels[0].Unit = QStringLiteral("°C");
    p.Ai.Channels[0].AquEn = 1;
    p.Ao.Count = 2;
    p.Ao.Channels[1].Src = 1;
    p.Ao.Channels[1].Id = 3;
    p.Ao.Channels[1].IrMax = 4095;
    p.Ao.Channels[1].UeMax = 100;
    p.Ao.Channels[1].Unit = QStringLiteral("%");
    // The literal is UTF-8 in the source, so it is decoded and then encoded again to make "ú" and
    // "°" one byte each, as in the file. The Do block has no channel and still writes its panel
    // keys.
    const QByteArray expected = platform::Cp1252::encode(QString::fromUtf8(crlf(
        "Velm Rizadiruro - Indústria e Comércio LTDA\n"
        "Versão: 2903\n"
        "\n"
        "[GLOBAL_SESSION]\n\n"
        "[DI_CFG_SESSION]\nACTIVE=1\nLEFT=600\nTOP=0\nDISRC0=2\nDI_ID0=100\nDIBIT0=5\nDIDESC0=Motor ligado\n\n"
        "[DO_CFG_SESSION]\nACTIVE=0\nLEFT=0\nTOP=0\n\n"
        "[AI_CFG_SESSION]\nACTIVE=0\nLEFT=0\nTOP=0\nWIDTH=0\nHEIGHT=0\nAI_SRC_POINTS=100\nAI_INTERVAL=3\n"
        "AI_XY_GRAF=0\nAISRC0=2\nAI_ID0=7\nAICOLOR0=255\nAIIRMIN0=0\nAIIRMAX0=12.5\nAIUEMIN0=-1.25\n"
        "AIUEMAX0=100\nAIUNIT0=°C\nAIDESC0=\nAIAQUEN0=1\n\n"
        "[AO_CFG_SESSION]\nACTIVE=0\nLEFT=0\nTOP=0\nAOSRC0=1\nAO_ID0=3\nAOIRMIN0=0\nAOIRMAX0=4095\nAOUEMIN0=0\n"
        "AOUEMAX0=100\nAOUNIT0=%\nAODESC0=\n\n")));
    EXPECT_EQ(TFmPerfilFile::WriteText(p, QLatin1Char('.')), expected);
    // The decimal separator is the caller's choice, so the same 12.5 is written as 12,5 here.
    EXPECT_TRUE(TFmPerfilFile::WriteText(p, QLatin1Char(',')).contains("AIIRMAX0=12,5\r\n"));
    // As a double, 0.1 + 0.2 is 0.30000000000000004. Getting 0.3 shows that the writer rounds to
    // fewer digits than a double needs, so not every value comes back bit for bit.
    EXPECT_EQ(TFmPerfilFile::FormatNumber(0.1 + 0.2, QLatin1Char('.')), QStringLiteral("0.3"));
    EXPECT_EQ(TFmPerfilFile::FormatNumber(1e20, QLatin1Char('.')), QStringLiteral("1e+20"));
}

TEST(ProfileFile, SaveAndLoadGiveTheSameRecordWithChannelsClosedUp)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("P.PFL"));
    ProfileConfigStruct p = reset();
    p.Modified = 1;
    p.Do.Count = 2;
    // Slot 0 stays empty below a Count of 2, which leaves a gap for the file to close.
    p.Do.Channels[1] = {2, 9, 15, QStringLiteral("Válvula")};
    p.Ai.Left = 10;
    p.Ai.Width = 700;
    p.Ai.XyGraf = 1;
    p.Ai.Interval = 11;
    p.Ai.Count = 1;
    // The values are positional and follow the order in which the struct declares its fields, so
    // moving or inserting a field there changes what this line sets.
    p.Ai.Channels[0] = {1, 4, 0x00FF00, 0, 12.5, -12.5, 12.5, QStringLiteral("bar"), QStringLiteral("Pressão"), 1};
    p.Ao.Count = 1;
    p.Ao.Channels[0] = {2, 10000, 0.001, 12.5, 0, 1e6, QStringLiteral("m"), QString()};
    ASSERT_EQ(TFmPerfilFile::Save(file, p), 0);
    EXPECT_EQ(p.Modified, 0);

    ProfileConfigStruct back = reset();
    // The flag starts at 1, against the 0 that the save left in p and that expected copies.
    back.Modified = 1;
    ASSERT_EQ(TFmPerfilFile::Load(file, back), 0);
    ProfileConfigStruct expected = p;
    // The empty slot was never written, so the reader finds one channel, puts it in slot 0 and
    // leaves slot 1 blank.
    expected.Do.Count = 1;
    expected.Do.Channels[0] = p.Do.Channels[1];
    expected.Do.Channels[1] = DigChannelStruct();
    // Slots past Count are zero after a read, not the reset defaults.
    for (int s = 1; s < kAnaChannels; ++s) {
        expected.Ai.Channels[size_t(s)] = AnaInChannelStruct();
        expected.Ao.Channels[size_t(s)] = AnaOutChannelStruct();
    }
    EXPECT_EQ(back, expected);

    // Saving again rebuilds the file: keys of channels gone are not kept.
    p.Do.Channels[1] = DigChannelStruct();
    // Do.Count was set to 2 but both slots now have Src 0, so channel keys would appear here if
    // the writer went by the count alone.
    ASSERT_EQ(TFmPerfilFile::Save(file, p), 0);
    EXPECT_FALSE(readAll(file).contains("DOSRC"));
}

TEST(ProfileFile, ReadsChannelsBySuffixWithDefaults)
{
    // Suffix 5 lands in slot 1, because channels are packed in suffix order. DISRC3=0 marks an
    // unused channel, so its identifier is dropped, and suffixes 24 and -1 lie outside the digital
    // range 0 to 23.
    const ProfileConfigStruct p = fromText("junk before any section\n"
                                           "[DI_CFG_SESSION]\nACTIVE=7\nDISRC0=1\nDI_ID0=3\nDISRC5=2\nDIBIT5=4\n"
                                           "DISRC3=0\nDI_ID3=99\nDISRC24=1\nDISRC-1=1\n"
                                           "[AI_CFG_SESSION]\nAISRC15=1\nAIIRMAX15=12,5\nAIUEMAX15=abc\n"
                                           "AISRC16=2\nAIUNIT15=0123456789ABCDEFGH\nAIAQUEN15=5\n");
    // ACTIVE=7 is read as a plain yes or no, so it becomes 1; AIAQUEN15=5 does the same below.
    EXPECT_EQ(p.Di.Active, 1);
    ASSERT_EQ(p.Di.Count, 2);
    EXPECT_EQ(p.Di.Channels[0], (DigChannelStruct{1, 3, -1, QString()}));
    // A key missing from a used channel gives -1 for the identifier or the bit, which keeps it
    // apart from a real 0.
    EXPECT_EQ(p.Di.Channels[1], (DigChannelStruct{2, -1, 4, QString()}));
    EXPECT_EQ(p.Di.Channels[2], DigChannelStruct());
    ASSERT_EQ(p.Ai.Count, 1);
    const AnaInChannelStruct &a = p.Ai.Channels[0];
    // A decimal comma is accepted on reading. Text that is no number, the "abc" below, leaves the
    // default of 100.
    EXPECT_EQ(a.IrMax, 12.5);
    EXPECT_EQ(a.UeMax, 100.0);
    // The 18 characters in the file are cut to 15.
    EXPECT_EQ(a.Unit, QStringLiteral("0123456789ABCDE"));
    EXPECT_EQ(a.AquEn, 1);
    EXPECT_EQ(a.Id, -1);
    EXPECT_EQ(p.Ai.Interval, 3);
    EXPECT_EQ(p.Ai.SrcPoints, 100);
    EXPECT_EQ(p.Ao.Count, 0);
}

// Lines end at CR LF, LF or CR alone, mixed in one file; section names and keys are
// read without regard to case.
TEST(ProfileFile, AnyLineEndAndCaseReadTheSameRecord)
{
    // The byte e9 is "é" in Windows-1252. The character after a hex escape must not be a hex
    // digit, or it would be taken into the escape.
    const QByteArray text = "[DI_CFG_SESSION]\nDISRC0=1\nDIDESC0=Motor \xe9\n[ai_cfg_session]\naisrc2=2\nAIUNIT2=bar\n";
    ProfileConfigStruct expected = reset();
    TFmPerfilFile::ReadText(text, expected);
    // The reference record comes from the reader itself, so its contents are checked by hand
    // before the other line ends are compared with it.
    ASSERT_EQ(expected.Di.Count, 1);
    EXPECT_EQ(expected.Di.Channels[0].Desc, QStringLiteral("Motor é"));
    ASSERT_EQ(expected.Ai.Count, 1);
    EXPECT_EQ(expected.Ai.Channels[0].Src, 2);
    EXPECT_EQ(expected.Ai.Channels[0].Unit, QStringLiteral("bar"));
    QByteArray mixed = text;
    // Gives one file with all three line ends: CR LF before DISRC0, a lone CR before the second
    // section, and LF elsewhere.
    mixed.replace("\nDISRC0", "\r\nDISRC0").replace("\n[ai", "\r[ai");
    for (const QByteArray &bytes : {QByteArray(text).replace("\n", "\r\n"), QByteArray(text).replace('\n', '\r'), mixed}) {
        ProfileConfigStruct p = reset();
        TFmPerfilFile::ReadText(bytes, p);
        EXPECT_EQ(p, expected) << bytes.toStdString();
    }
}

TEST(ProfileFile, HostileFilesLoadWithinTheSlots)
{
    // A 100000-character description, a repeated key and, from the loop, suffixes up to 39 press
    // on the text length and the slot count at once.
    QByteArray longLine = "[DO_CFG_SESSION]\r\nDODESC0=" + QByteArray(100000, 'x') + "\r\nDOSRC0=1\r\nDOSRC0=2\r\n";
    for (int k = 0; k < 40; ++k)
        longLine += "DOSRC" + QByteArray::number(k) + "=1\r\n";
    // The length 6 is given because the data starts with a NUL, which would otherwise end it at
    // once. The cut at 33 bytes falls seven characters into the description, leaving a last line
    // with no line end.
    const QByteArray cases[] = {QByteArray(), QByteArray("\0\xff\r[\n=", 6), longLine, longLine.left(33)};
    for (const QByteArray &bytes : cases) {
        ProfileConfigStruct p = reset();
        TFmPerfilFile::ReadText(bytes, p);
        EXPECT_LE(p.Do.Count, kDigChannels);
        EXPECT_LE(p.Do.Channels[0].Desc.size(), kProfileDescLength);
    }
    ProfileConfigStruct p = reset();
    TFmPerfilFile::ReadText(longLine, p);
    // Of the 40 suffixes, just 0 to 23 have a slot.
    EXPECT_EQ(p.Do.Count, 24);
    EXPECT_EQ(p.Do.Channels[0].Src, 1) << "the first of equal keys counts";
}

// A missing file leaves the record alone; a save that cannot write keeps the old file.
TEST(ProfileFile, FailuresKeepRecordAndOldFile)
{
    QTemporaryDir dir;
    ProfileConfigStruct p = reset();
    // The record is made to differ from a reset one, so a failed load that cleared it would show.
    p.Di.Count = 1;
    p.Di.Channels[0].Src = 1;
    p.Modified = 1;
    const ProfileConfigStruct before = p;
    EXPECT_EQ(TFmPerfilFile::Load(dir.filePath(QStringLiteral("none.pfl")), p), 30028);
    // A folder in place of a file gives the same code as a missing file.
    EXPECT_EQ(TFmPerfilFile::Load(dir.path(), p), 30028);
    EXPECT_EQ(p, before);

    const QString file = dir.filePath(QStringLiteral("P.PFL"));
    ASSERT_TRUE(writeAll(file, "old profile"));
    expectFullDiskSaveFails(file, [&p](const QString &path) { return TFmPerfilFile::Save(path, p); });
    // A failed save must leave the flag set, or the edit would pass for saved and a later save
    // that goes by the flag would skip it.
    EXPECT_EQ(p.Modified, 1);
    // Save creates no missing folders; it returns -1.
    EXPECT_EQ(TFmPerfilFile::Save(dir.filePath(QStringLiteral("no/such/folder.PFL")), p), -1);
}

// A file far beyond any real profile is refused (40722) with the record untouched.
TEST(ProfileFile, FilesBeyondTheBoundAreRefused)
{
    QTemporaryDir dir;
    ProfileConfigStruct p = reset();
    p.Di.Count = 3;
    const QString file = dir.filePath(QStringLiteral("P.PFL"));
    ASSERT_TRUE(TFmPerfilFile::Save(file, p) == 0);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::Append));
    // The padding is blank lines, and it alone is as long as the limit, so together with the
    // profile's own text the file is over it.
    ASSERT_TRUE(f.write(QByteArray(TFmPerfilFile::MaxFileSize, '\n')) > 0);
    // Closing flushes the appended bytes; Load opens the path on its own and must see the full
    // size.
    f.close();
    ProfileConfigStruct loaded = reset();
    const ProfileConfigStruct before = loaded;
    EXPECT_EQ(TFmPerfilFile::Load(file, loaded), TFmPerfilFile::TooLarge);
    EXPECT_EQ(loaded, before);
}

TEST(ProfileOperands, ScaleStateAndToggle)
{
    // The first rows turn a raw value into a shown one: 2048 / 4095 * 100 is 50.0122. Input
    // outside the range is clamped, so 5000 gives 100 and -3 gives 0, and the empty range 5 to 5
    // gives 0 instead of dividing by zero. The rows from 0..100 to 0..4095 go the other way, and
    // 2047.5 shows that nothing is rounded.
    const struct {
        float raw, irMin, irMax, ueMin, ueMax, shown;
    } scales[] = {
        {2048, 0, 4095, 0, 100, 50.012211f}, {5000, 0, 4095, 0, 100, 100}, {-3, 0, 4095, 0, 100, 0},
        {7, 5, 5, 0, 100, 0},                 {50, 0, 100, 0, 4095, 2047.5f}, {150, 0, 100, 0, 4095, 4095},
        {-20, 0, 100, 0, 4095, 0},            {3, 0, 100, 7, 7, 7},
    };
    for (const auto &s : scales)
        EXPECT_FLOAT_EQ(ProfileScale(s.raw, s.irMin, s.irMax, s.ueMin, s.ueMax), s.shown) << s.raw;

    ReadRequest r;
    r.Type = ProfileOperand::R;
    // State 1 is on and 2 is off. For R the whole byte counts, not bit 0: 128 has bit 0 clear and
    // is still on.
    for (const auto &[value, state] : {std::pair{0, 2}, {1, 1}, {255, 1}, {128, 1}}) {
        r.R = uint8_t(value);
        EXPECT_EQ(DigitalChannelState(r, 0), state);
    }
    r.Type = ProfileOperand::M;
    // 0x8021 has bits 0, 5 and 15 set. Bit 15 is the sign bit of the int16_t, so it is tested
    // apart, and a bit number outside 0 to 15 reads as off.
    r.M = int16_t(0x8021);
    EXPECT_EQ(DigitalChannelState(r, 0), 1);
    EXPECT_EQ(DigitalChannelState(r, 1), 2);
    EXPECT_EQ(DigitalChannelState(r, 5), 1);
    EXPECT_EQ(DigitalChannelState(r, 15), 1);
    EXPECT_EQ(DigitalChannelState(r, 16), 2);
    EXPECT_EQ(DigitalChannelState(r, -1), 2);
    EXPECT_EQ(ToggleBit(0, 15), int16_t(0x8000));
    // 0x21 is bits 0 and 5, so toggling bit 5 leaves 0x01. A bit number outside 0 to 15 changes
    // nothing.
    EXPECT_EQ(ToggleBit(0x21, 5), 0x01);
    EXPECT_EQ(ToggleBit(0x21, 16), 0x21);
    EXPECT_EQ(ToggleBit(0x21, -1), 0x21);

    // With room for three entries, Add returns the entry's index. A repeated operand gets its old
    // index back, M 100 and R 100 are separate entries, and a new operand in a full table gives
    // -1.
    ProfileReadTable table(3);
    EXPECT_EQ(table.Add(ProfileOperand::M, 100), 0);
    EXPECT_EQ(table.Add(ProfileOperand::R, 100), 1);
    EXPECT_EQ(table.Add(ProfileOperand::M, 100), 0);
    EXPECT_EQ(table.Add(ProfileOperand::D, 1), 2);
    EXPECT_EQ(table.Add(ProfileOperand::D, 2), -1);
    // An identifier outside 0..10000 is never sent.
    ReadRequest bad;
    bad.Type = ProfileOperand::M;
    bad.Index = 10001;
    // The link is null, so the identifier has to be refused before the link is used.
    EXPECT_EQ(ProfileReadTable::Read(nullptr, 1, bad), ProfileOperand::InvalidId);
    EXPECT_EQ(ProfileReadTable::WriteM(nullptr, 1, -1, 0), ProfileOperand::InvalidId);
}

// Channels copy the profile slot given by their position under the last panel of their
// kind; full panels, orphan channels and other types give nothing.
TEST(ProfileItemFactory, ChannelsTakeTheirSlots)
{
    SetTextLanguage(0);
    RegisterProfileItemTypes();
    ProfileConfigStruct p = reset();
    for (int s = 0; s < 3; ++s) {
        p.Ai.Channels[size_t(s)].Src = 1;
        p.Ai.Channels[size_t(s)].Id = 10 + s;
    }
    p.Di.Channels[0] = {2, 100, 3, QStringLiteral("d")};
    EXPECT_EQ(CreateProfileItemFor(p, 599, QStringLiteral("x"), 0), nullptr);
    EXPECT_EQ(CreateProfileItemFor(p, 608, QStringLiteral("x"), 0), nullptr);

    std::unique_ptr<TCustomXItem> ai(CreateProfileItemFor(p, 604, QStringLiteral("AI"), 0));
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(ai->Level(), 3);
    EXPECT_EQ(static_cast<ProfilePanelSettings *>(ai->GetData(0))->GridCaptionWidth, 220);
    for (int s = 0; s < 3; ++s) {
        auto *c = dynamic_cast<TAnaRead *>(CreateProfileItemFor(p, 605, QStringLiteral("c"), 3));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Record().Id, 10 + s);
        // Each channel must be added before the next is created, because its position picks the
        // slot: the identifiers come out as 10, 11 and 12.
        ai->AddChild(c);
    }
    // An analog panel is open at this point, which shows that the last panel is remembered for
    // each kind separately.
    EXPECT_EQ(CreateProfileItemFor(p, 601, QStringLiteral("c"), 3), nullptr) << "no digital panel yet";
    std::unique_ptr<TCustomXItem> di(CreateProfileItemFor(p, 600, QStringLiteral("DI"), 0));
    EXPECT_EQ(static_cast<ProfilePanelSettings *>(di->GetData(0))->GridCaptionWidth, 120);
    for (int s = 0; s < kDigChannels; ++s) {
        TCustomXItem *c = CreateProfileItemFor(p, 601, QStringLiteral("c"), 3);
        ASSERT_NE(c, nullptr) << s;
        di->AddChild(c);
    }
    EXPECT_EQ(dynamic_cast<TDigRead *>(di->GetChild(0))->Record(), p.Di.Channels[0]);
    EXPECT_EQ(CreateProfileItemFor(p, 601, QStringLiteral("c"), 3), nullptr) << "25th channel";
    // Destroying the panel must also make the factory forget it, or the next channel would be
    // looked up through a dangling panel.
    di.reset();
    EXPECT_EQ(CreateProfileItemFor(p, 601, QStringLiteral("c"), 3), nullptr) << "its panel is gone";
}

namespace {
// Stands in for the property grid and keeps the last visibility reported for each row. A row never
// reported reads as false from the map, so a true proves that the item asked for it.
struct Rows : PropertyRowView {
    QMap<int, bool> visible;
    int SetFieldVisible(int id, bool v) override
    {
        visible[id] = v;
        return 0;
    }
    void ExpandGroup(int, bool) override {}
    void RefreshRows() override {}
};
// Gives -1 when the row does not exist. That value has all bits set, so a missing row tests as
// hidden and fails a check that it is visible.
int flagsOf(const TPropertyXItem &item, int id)
{
    const PropertyEntry *e = item.FindProperty(id);
    return e ? e->Flags : -1;
}
} // namespace

TEST(ProfileItemFactory, TagTypeShowsAndHidesRows)
{
    SetTextLanguage(1);
    TDigWrite d(QStringLiteral("d"), 3, DigChannelStruct{2, 100, 7, QString()});
    d.BuildFields();
    ASSERT_EQ(d.PropertyCount(), 4);
    EXPECT_EQ(flagsOf(d, 47013) & PropFlag::Hidden, 0);
    EXPECT_EQ(*d.GetProperties()[1].List,
              (QStringList{QStringLiteral("None"), QStringLiteral("Contact"), QStringLiteral("Integer Memory [M]")}));
    EXPECT_EQ(d.GetProperties()[3].List->at(15), QStringLiteral("Bit_15"));
    Rows rows;
    int actions = 0;
    // The record is changed first and FieldChanged called after it, as the item works out the rows
    // from the new Src. Going from 2 to 1 clears the bit from 7 to 0 and hides its row.
    d.Record().Src = 1;
    d.FieldChanged(47011, actions, &rows);
    EXPECT_EQ(d.Record().Bit, 0);
    EXPECT_TRUE(rows.visible[47012]);
    EXPECT_FALSE(rows.visible[47013]);
    d.Record().Src = 0;
    d.FieldChanged(47011, actions, &rows);
    EXPECT_FALSE(rows.visible[47012]);
    EXPECT_EQ(d.Record().Id, 100) << "switching back finds the identifier again";

    TAnaRead a(QStringLiteral("a"), 3, AnaInChannelStruct{});
    a.BuildFields();
    EXPECT_EQ(a.PropertyCount(), 10);
    EXPECT_NE(flagsOf(a, 47059) & PropFlag::Hidden, 0);
    // With Src 0 the detail rows start hidden; choosing a source has to show all six listed below.
    a.Record().Src = 2;
    a.FieldChanged(47051, actions, &rows);
    for (int id : {47052, 47059, 47053, 47039, 47055, 47058})
        EXPECT_TRUE(rows.visible[id]) << id;
    TAnaWrite w(QStringLiteral("w"), 3, AnaOutChannelStruct{1, 2, 0, 1, 0, 1, {}, {}});
    w.BuildFields();
    EXPECT_EQ(w.PropertyCount(), 8);
    EXPECT_EQ(w.FindProperty(47053), nullptr) << "no unit row";
    // Puts the shared language back for tests that run later in the same process.
    SetTextLanguage(0);
}
