/*
 * Checks how the controller catalogue is read from a packed text database and how its static
 * lookup tables convert codes. The database tests write a small script into the program folder,
 * then build a TPlcDb from the project environment, whose language picks the file name. The file
 * must therefore exist before the TPlcDb is built. Families, controllers and racks are looked up
 * in what the object holds, while modules, channels and allowed modules are read by key into a
 * caller's variable. The table tests need neither a file nor the fixture.
 */
#include "AppTestSupport.h"

#include "korvel/project/MmiModelSpecs.h"
#include "korvel/project/TPlcDb.h"

#include <QFile>
#include <QSet>

namespace {

// Builds on AppFixture for the program folder and the environment that TPlcDb takes its language
// from.
class PlcDbTest : public AppFixture
{
protected:
    // The name is fixed to 0416, so the file is found only while the environment's language is
    // Portuguese. The write is checked with EXPECT because GoogleTest's fatal ASSERT macros work
    // only in functions returning void.
    QString makeDb(const QStringList &lines)
    {
        const QString path = programFile(QStringLiteral("KORVELDB0416.hsf"));
        EXPECT_EQ(writeScript(path, lines), 0);
        return path;
    }
};

// Each key starts with a three-digit record number counted from 001 within its section. Keys left
// out, gaps, overlong texts and bad numbers are deliberate, since the tests below check the
// default or cut each one leads to. Changing a line here can break several tests at once.
const QStringList kSmallDb = {
    QStringLiteral("[FAMILYSPEC]"),
    QStringLiteral("001_FS_FCODE=1"),
    QStringLiteral("001_FS_NAME=Familia"),
    QStringLiteral("[CTRLSPEC]"),
    QStringLiteral("001_CT_CODE=200"),
    QStringLiteral("001_CT_NAME=QOT16"),
    QStringLiteral("001_CT_MAXIO=352"),
    QStringLiteral("001_CT_FEAT05=0"),
    QStringLiteral("001_S00_MOD_CODE=102209000"),
    QStringLiteral("001_S01_MOD_CODE=-1"),
    QStringLiteral("001_S02_MOD_CODE=0"),
    QStringLiteral("001_S03_MOD_CODE=7"),
    QStringLiteral("002_CT_CODE=900"),
    QStringLiteral("002_CT_MODEL=9001"),
    QStringLiteral("002_S00_MOD_CODE=0"),
    QStringLiteral("002_S01_MOD_CODE=5"),
    QStringLiteral("004_CT_CODE=700"), // after a gap: never read
    QStringLiteral("[RACKSPEC]"),
    QStringLiteral("001_RK_CODE=200"),
    QStringLiteral("001_RK_MAXMOD=8"),
    QStringLiteral("[MODULOS]"),
    QStringLiteral("001_CODE=107400000"),
    QStringLiteral("001_TYPE=DIGINP"),
    QStringLiteral("001_NAME=KEJ360"),
    QStringLiteral("001_CHAN=2"),
    QStringLiteral("001_UNAVAIL=1F"),
    QStringLiteral("001_TCH00=EDGT"),
    QStringLiteral("001_TCH01=EDSN_TOO_LONG"),
    QStringLiteral("002_CODE=107450000"),
    QStringLiteral("003_CODE=107470000"),
    QStringLiteral("003_CHAN=40"),
    QStringLiteral("003_UNAVAIL=zz"),
    QStringLiteral("003_SLOT_AVA=0x3"),
    QStringLiteral("[CANAIS]"),
    QStringLiteral("001_TP=NOCH"),
    QStringLiteral("002_TP=EDGT"),
    QStringLiteral("002_NA=Entrada digital com um texto longo demais"),
    QStringLiteral("[EQUIPAM]"),
    QStringLiteral("001_CTL_CODE=200"),
    QStringLiteral("001_MOD_CODE=107400000"),
    QStringLiteral("002_CTL_CODE=700"),
    QStringLiteral("002_MOD_CODE=107450000"),
    QStringLiteral("003_CTL_CODE=200"),
};

} // namespace

// Controllers are found by model, not by code, and the two differ only when the record has a
// CT_MODEL key. Both a gap in the record numbers and a zero slot end a list early, so later
// entries stay unread.
TEST_F(PlcDbTest, ReadsFamiliesControllersAndRacks)
{
    makeDb(kSmallDb);
    TPlcDb db(*GetProjectEnv());
    ASSERT_EQ(db.Status(), 0);
    EXPECT_TRUE(db.FileName().endsWith(QStringLiteral("/KORVELDB0416.hsf")));
    ASSERT_EQ(db.Families().size(), 1u);
    EXPECT_EQ(db.FindFamily(1)->Name, QStringLiteral("Familia"));
    EXPECT_EQ(db.FindFamily(2), nullptr);

    ASSERT_EQ(db.Controllers().size(), 2u); // the walk stops at the missing 003
    const TControllerSpec *c = db.FindControllerByModel(200);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Code, 200); // no model key: the model is the code
    EXPECT_EQ(c->MaxIo, QStringLiteral("352"));
    EXPECT_EQ(c->IntegratedMmi, -1);
    // A feature without a key counts as 1. Only CT_FEAT05=0 is in the script, so index 5 reads 0
    // while its neighbour 4 and the last one checked, 127, read 1. The key number is the array
    // index, with no shift by one.
    EXPECT_EQ(c->Features[4], 1);
    EXPECT_EQ(c->Features[5], 0);
    EXPECT_EQ(c->Features[127], 1);
    // -1 (slot not present) goes on; the first 0 ends the slot list.
    EXPECT_EQ(c->SlotModules[0], 102209000);
    EXPECT_EQ(c->SlotModules[1], -1);
    EXPECT_EQ(c->SlotModules[2], 0);
    // S03 holds 7 in the script, but the 0 in S02 has already ended the list, so the entry keeps
    // 0.
    EXPECT_EQ(c->SlotModules[3], 0);

    // 900 is this controller's code; its model key says 9001, and the lookup does not fall back to
    // the code.
    EXPECT_EQ(db.FindControllerByModel(900), nullptr);
    const TControllerSpec *e = db.FindControllerByModel(9001);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Code, 900);
    EXPECT_EQ(e->SlotModules[0], 0);
    // S00 is 0, which ends the list at its first entry, so the 5 in S01 is not taken.
    EXPECT_EQ(e->SlotModules[1], 0);

    ASSERT_NE(db.FindRack(200), nullptr);
    EXPECT_EQ(db.FindRack(200)->MaxModules, 8);
    EXPECT_EQ(db.FindRack(201), nullptr);
}

// One struct is reused for all the reads, so each read must also reset what the previous module
// left behind. Texts missing from the record come back as "?", and numbers have defaults of their
// own.
TEST_F(PlcDbTest, ReadsModules)
{
    makeDb(kSmallDb);
    const TPlcDb db(*GetProjectEnv());
    ModuleSpecStruct m;
    ASSERT_EQ(db.ReadModuleSpec(107400000, m), 0);
    EXPECT_EQ(m.Kind, QStringLiteral("DIGINP"));
    EXPECT_EQ(m.Description, QStringLiteral("?"));
    EXPECT_EQ(m.Revision, -1);
    EXPECT_EQ(m.ChannelCount, 2);
    EXPECT_EQ(m.ChannelKinds[0], QStringLiteral("EDGT"));
    EXPECT_EQ(m.ChannelKinds[1], QStringLiteral("EDSN_TOO")); // cut to 8
    // Masks are hexadecimal text: 1F is 31, which sets bits 0 to 4.
    EXPECT_EQ(m.UnavailableMask, 31u);
    EXPECT_EQ(m.SlotMask, 0xFFFFFFFFu);
    EXPECT_EQ(m.Status, 0);

    // Without CHAN and UNAVAIL: no channels, every channel unavailable.
    ASSERT_EQ(db.ReadModuleSpec(107450000, m), 0);
    EXPECT_EQ(m.ChannelCount, -1);
    // The previous read left EDGT here, so an empty text shows that the channel kinds are cleared
    // between reads.
    EXPECT_TRUE(m.ChannelKinds[0].isEmpty());
    EXPECT_EQ(m.UnavailableMask, 0xFFFFFFFFu);
    EXPECT_EQ(m.Name, QStringLiteral("?"));

    // A channel count above 32 reads 32 names; an unreadable mask stays all set.
    ASSERT_EQ(db.ReadModuleSpec(107470000, m), 0);
    EXPECT_EQ(m.ChannelCount, 32);
    EXPECT_EQ(m.ChannelKinds[31], QStringLiteral("?"));
    EXPECT_EQ(m.UnavailableMask, 0xFFFFFFFFu);
    // SLOT_AVA is written as 0x3, so the prefix is accepted; without the key, as in the first
    // module, all 32 bits are set.
    EXPECT_EQ(m.SlotMask, 3u);

    EXPECT_EQ(db.ReadModuleSpec(5, m), TPlcDb::ErrModuleNotFound);
    // The struct still held the module read before; a code that is not found resets it rather than
    // leaving old data.
    EXPECT_EQ(m.Code, 0);
}

// Channel kinds are matched with case, so "edgt" does not find EDGT.
TEST_F(PlcDbTest, ReadsChannelsAndAllowedModules)
{
    makeDb(kSmallDb);
    const TPlcDb db(*GetProjectEnv());
    ChannelSpecStruct ch;
    ASSERT_EQ(db.ReadChannelSpec(QStringLiteral("EDGT"), ch), 0);
    EXPECT_EQ(ch.ShortText, QStringLiteral("Entrada digital com um text")); // 27 characters
    EXPECT_EQ(ch.Description, QStringLiteral("?"));
    EXPECT_EQ(db.ReadChannelSpec(QStringLiteral("edgt"), ch), TPlcDb::ErrChannelNotFound);
    EXPECT_EQ(db.ReadChannelSpec(QStringLiteral("SANL"), ch), TPlcDb::ErrChannelNotFound);

    QStringList list{QStringLiteral("kept")};
    ASSERT_EQ(db.ReadAllowedModules(200, list), 0);
    // The read appends to the list, so "kept" stays first. Record 002 belongs to controller 700
    // and is passed over; record 003 matches 200 but has no MOD_CODE, which gives "0".
    EXPECT_EQ(list, (QStringList{QStringLiteral("kept"), QStringLiteral("107400000"), QStringLiteral("0")}));
}

// Goes through three states in order: no file at all, a file only for another language, and a
// damaged file. The language set for the second state also decides which file name the third one
// must use.
TEST_F(PlcDbTest, MissingFile)
{
    TPlcDb db(*GetProjectEnv());
    EXPECT_EQ(db.Status(), 15202);
    EXPECT_TRUE(db.Controllers().empty());
    ModuleSpecStruct m;
    m.Code = 9;
    EXPECT_EQ(db.ReadModuleSpec(107400000, m), TPlcDb::ErrModuleTableAccess);
    EXPECT_EQ(m.Code, 0); // cleared even on failure
    ChannelSpecStruct ch;
    EXPECT_EQ(db.ReadChannelSpec(QStringLiteral("EDGT"), ch), TPlcDb::ErrChannelTableAccess);
    QStringList list{QStringLiteral("x")};
    EXPECT_EQ(db.ReadAllowedModules(200, list), TPlcDb::ErrAllowedModulesAccess);
    // A failed read adds nothing and removes nothing, so only the "x" remains.
    EXPECT_EQ(list.size(), 1);

    // The English interface reads the 0409 file.
    env->LanguageId = TGlobEnv::LanguageEnglish;
    makeDb(kSmallDb); // only the Portuguese file exists
    // There is no fallback to another language: the status is the same as with no file at all.
    EXPECT_EQ(TPlcDb(*GetProjectEnv()).Status(), 15202);
    // 1033 is 0x0409, and the file name carries the language as four hexadecimal digits.
    EXPECT_TRUE(TPlcDb::FileNameFor(program.path(), 1033).endsWith(QStringLiteral("KORVELDB0409.hsf")));

    // A corrupt database: the container's status, empty collections.
    QFile f(program.filePath(QStringLiteral("KORVELDB0409.hsf")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(100, 'x'));
    f.close();
    const TPlcDb corrupt(*GetProjectEnv());
    EXPECT_EQ(corrupt.Status(), 15216); // shorter than a header
    EXPECT_TRUE(corrupt.Families().empty());
    EXPECT_EQ(corrupt.ReadModuleSpec(107400000, m), TPlcDb::ErrModuleTableAccess);
}

// Several kind names may share one code, as EDSN and EDGT both give 4001, so a code cannot be
// turned back into a single name. Names are matched with case, and an unknown one returns an error
// status, 30728 for channels and 30729 for modules.
TEST(PlcDbTables, KindCodes)
{
    int32_t code = 0;
    EXPECT_EQ(TPlcDb::ChannelKindCode(QStringLiteral("EDSN"), code), 0);
    EXPECT_EQ(code, 4001);
    EXPECT_EQ(TPlcDb::ChannelKindCode(QStringLiteral("EDGT"), code), 0);
    EXPECT_EQ(code, 4001);
    EXPECT_EQ(TPlcDb::ChannelKindCode(QStringLiteral("PT100"), code), 0);
    EXPECT_EQ(code, 4016);
    EXPECT_EQ(TPlcDb::ChannelKindCode(QStringLiteral("edgt"), code), 30728);
    EXPECT_EQ(TPlcDb::ChannelKinds().size(), 20u);

    EXPECT_EQ(TPlcDb::ModuleKindCode(QStringLiteral("FQGEN"), code), 0);
    EXPECT_EQ(code, 5014);
    EXPECT_EQ(TPlcDb::ModuleKindCode(QStringLiteral("PANEL"), code), 0);
    EXPECT_EQ(code, 5013);
    EXPECT_EQ(TPlcDb::ModuleKindCode(QStringLiteral("NETWORK"), code), 0);
    EXPECT_EQ(code, 5016);
    EXPECT_EQ(TPlcDb::ModuleKindCode(QStringLiteral("?"), code), 30729);
    EXPECT_EQ(TPlcDb::ModuleKinds().size(), 17u);
}

// Digits are grouped in threes from the left, not from the right as in a thousands separator, and
// both dots are written even when groups are empty. So 12345 gives "123.45." and 1285003 gives
// "128.500.3". A prefix goes in front unchanged.
TEST(PlcDbTables, PartNumbers)
{
    EXPECT_EQ(TPlcDb::FormatPartNumber(107600001, QString()), QStringLiteral("107.600.001"));
    EXPECT_EQ(TPlcDb::FormatPartNumber(107300000, QStringLiteral("301.")), QStringLiteral("301.107.300.000"));
    EXPECT_EQ(TPlcDb::FormatPartNumber(123, QString()), QStringLiteral("123.."));
    EXPECT_EQ(TPlcDb::FormatPartNumber(12345, QString()), QStringLiteral("123.45."));
    EXPECT_EQ(TPlcDb::FormatPartNumber(1285003, QString()), QStringLiteral("128.500.3"));
}

// A code that is already current, such as 102209000, converts to itself, so converting twice does
// no harm. Zero is accepted and stays zero.
TEST(PlcDbTables, OldModuleCodes)
{
    struct Case {
        int32_t oldCode;
        int status;
        int32_t current;
    };
    const Case cases[] = {
        {1285003, 0, 102285100}, {1285004, 0, 102285110}, {0, 0, 0},
        {102209000, 0, 102209000}, {102285010, 0, 102285010}, {7310001, 0, 103310000},
        {9510001, 0, 105510000}, {9510004, 0, 105510010}, {9530001, 0, 105530000},
        {12610001, 0, 106610000}, {12620001, 0, 106620000}, {5, 30114, 0}, {-1, 30114, 0},
    };
    for (const Case &c : cases) {
        // Starting at 77 proves that the output is written in every case, including the refused
        // codes 5 and -1, which set it to 0.
        int32_t current = 77;
        EXPECT_EQ(TPlcDb::ConvertOldModuleCode(c.oldCode, current), c.status) << c.oldCode;
        EXPECT_EQ(current, c.current) << c.oldCode;
    }
}

// The new codes follow no single step: 1285001 and 1285002 give 102285000 and 102285010, yet
// 1285003 in the test above gives 102285100.
TEST(PlcDbTables, LegacyCatalogueCodesConvert)
{
    const std::pair<int32_t, int32_t> pairs[] = {
        {1209001, 102209000}, {1213001, 102213000}, {1217001, 102217000}, {1230001, 102230000},
        {1240001, 102240000}, {1260001, 102260000}, {1280001, 102280000}, {1283001, 102283000},
        {1285001, 102285000}, {1285002, 102285010},
    };
    for (const auto &[oldCode, expected] : pairs) {
        int32_t current = 0;
        EXPECT_EQ(TPlcDb::ConvertOldModuleCode(oldCode, current), 0) << oldCode;
        EXPECT_EQ(current, expected) << oldCode;
    }
    int32_t current = 77;
    // 1285004 is known but its successor is not, so a code close to known ones is refused rather
    // than extrapolated.
    EXPECT_EQ(TPlcDb::ConvertOldModuleCode(1285005, current), 30114);
}

// Leading space, a 0x prefix and a minus sign are all accepted; -1 wraps to all bits set.
TEST(PlcDbTables, HexText)
{
    uint32_t v = 5;
    EXPECT_TRUE(ParseHexText(QStringLiteral("1F"), v));
    EXPECT_EQ(v, 31u);
    EXPECT_TRUE(ParseHexText(QStringLiteral(" 0xff"), v));
    EXPECT_EQ(v, 255u);
    EXPECT_TRUE(ParseHexText(QStringLiteral("-1"), v));
    EXPECT_EQ(v, 0xFFFFFFFFu);
    EXPECT_TRUE(ParseHexText(QStringLiteral("FFFFFFFF"), v));
    EXPECT_EQ(v, 0xFFFFFFFFu);
    // Set again because the successful calls changed it; both failures, bad digits and empty text,
    // must leave the 5 untouched.
    v = 5;
    EXPECT_FALSE(ParseHexText(QStringLiteral("xyz"), v));
    EXPECT_FALSE(ParseHexText(QString(), v));
    EXPECT_EQ(v, 5u);
}
