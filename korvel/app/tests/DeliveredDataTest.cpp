// Checks the delivered controller databases and settings files as the build writes them.
#include "AppTestSupport.h"

#include "comm/DeviceModelCatalogue.h"
#include "korvel/project/MmiModelSpecs.h"
#include "comm/TAscModemDrv.h"
#include "korvel/app/SettingsFile.h"
#include "korvel/project/TPlcDb.h"
#include "support/TIniDataBase.h"
#include "support/Texts.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

namespace {

// Joins a bare file name to the build's bin folder, which is fixed at compile time through
// KORVEL_BINARY_DIR, so the result does not depend on the working directory. It only builds the
// path; a missing file shows up later, in the load status or open check of the test that uses it.
QString delivered(const QString &name)
{
    return QStringLiteral(KORVEL_BINARY_DIR "/bin/") + name;
}

// The parameter is the bare database file name. The fixture holds no state, so each instance opens
// its own database.
struct DeliveredDb : ::testing::TestWithParam<const char *> {
};

// The model codes the program's tables know, each with the generation rules.
const QSet<int> kModelCodes = {200, 202, 251, 300, 500, 501, 600, 700, 720, 900, 902, 910, 920, 921, 950};

} // namespace

// Follows the references from controllers to racks to modules. The controller loop also gathers
// the module codes the racks allow, and the loop after it checks each distinct code once, however
// many racks share it.
TEST_P(DeliveredDb, IsConsistent)
{
    const TPlcDb db(delivered(QString::fromLatin1(GetParam())));
    // Fatal, because the lookups below say nothing useful about a database that did not load.
    ASSERT_EQ(db.Status(), 0);
    ASSERT_GE(db.Families().size(), 1u);
    // Every device model a controller reports in its identification names its family.
    for (const DeviceModelRow &row : ModelTable()) {
        // Rows of other categories, and rows with code 0, are not required to have a family.
        if (row.categoryId == 15102 && row.code != 0) {
            EXPECT_NE(db.FindFamily(row.code), nullptr) << "device model " << row.code;
        }
    }

    // Sets drop duplicates, so the final comparison of codes shows which ones exist, not how
    // often; a repeated model number is caught separately by the lookup in the loop.
    QSet<int> codes;
    QSet<int> moduleCodes;
    for (const TControllerSpec &c : db.Controllers()) {
        codes.insert(c.Code);
        SCOPED_TRACE(c.Code);
        EXPECT_FALSE(c.Name.isEmpty());
        // Compares addresses, so c must stay a reference into the database's own list. If two
        // controllers shared a model number, the lookup could return only one of them and the
        // other would fail here.
        EXPECT_EQ(db.FindControllerByModel(c.Model), &c); // model numbers are unique
        // The first rack entry is mandatory. In the whole list, 0 stands for an unused entry and
        // is skipped by the loops below.
        const TCtrlRackSpec *main = db.FindRack(c.RackCodes[0]);
        ASSERT_NE(main, nullptr);
        EXPECT_GE(c.MaxSlots, 1);
        for (int32_t rack : c.RackCodes)
            if (rack != 0) {
                EXPECT_NE(db.FindRack(rack), nullptr) << rack;
            }
        // Checked in both directions: 720 and 902 must carry 1, and any other code must carry
        // exactly 0.
        EXPECT_EQ(c.G3Compatible, (c.Code == 720 || c.Code == 902) ? 1 : 0);

        // Fixed modules exist and the one in slot 0 is a processor.
        for (int s = 0; s < TControllerSpec::SlotCount && c.SlotModules[size_t(s)] != 0; ++s) {
            // A slot of -1 has no module record to read but does not end the list, while 0 does.
            // With slots 5, -1, 7, 0 the modules 5 and 7 are read.
            if (c.SlotModules[size_t(s)] == -1)
                continue;
            ModuleSpecStruct m;
            ASSERT_EQ(db.ReadModuleSpec(c.SlotModules[size_t(s)], m), 0) << c.SlotModules[size_t(s)];
            if (s == 0) {
                EXPECT_TRUE(m.Kind == QLatin1String("PROCES") || m.Kind == QLatin1String("PROCIO"));
            }
        }
        for (int32_t rack : c.RackCodes) {
            if (rack == 0)
                continue;
            QStringList allowed;
            ASSERT_EQ(db.ReadAllowedModules(rack, allowed), 0);
            EXPECT_FALSE(allowed.isEmpty()) << rack;
            // Text that is not a number becomes 0 here and is then looked up as module 0 in the
            // loop below.
            for (const QString &code : allowed)
                moduleCodes.insert(code.toInt());
        }
    }
    // Every module a rack accepts can be placed: known kinds, all channels available.
    for (int code : moduleCodes) {
        ModuleSpecStruct m;
        ASSERT_EQ(db.ReadModuleSpec(code, m), 0) << code;
        int32_t kind = 0;
        // Only the returned status matters; kind just receives the output and is reused for the
        // channels.
        EXPECT_EQ(TPlcDb::ModuleKindCode(m.Kind, kind), 0) << code;
        EXPECT_EQ(m.UnavailableMask, 0u) << code;
        ASSERT_GE(m.ChannelCount, 0) << code;
        for (int i = 0; i < m.ChannelCount; ++i)
            EXPECT_EQ(TPlcDb::ChannelKindCode(m.ChannelKinds[size_t(i)], kind), 0) << code << " " << i;
    }
    // Set equality fails on a missing code as well as on an extra one, so adding a controller to
    // the database means extending kModelCodes too.
    EXPECT_EQ(codes, kModelCodes);

    // Racks the conversion of old projects looks up by model code.
    for (int rack : {200, 201, 202, 300, 500, 501, 600})
        EXPECT_NE(db.FindRack(rack), nullptr) << rack;
    // Every module code of older projects converts to a module of the database.
    for (int old : {1285003, 1285004, 7310001, 9510001, 9510004, 9530001, 12610001, 12620001, 102209000, 102285010}) {
        int32_t current = 0;
        // The conversion succeeding is not enough: the code it yields is then read from this
        // database, which proves that the target module exists.
        ASSERT_EQ(TPlcDb::ConvertOldModuleCode(old, current), 0);
        ModuleSpecStruct m;
        EXPECT_EQ(db.ReadModuleSpec(current, m), 0) << old;
    }
    // So do the legacy catalogue codes that converted projects carry.
    for (int old : {1209001, 1213001, 1217001, 1230001, 1240001, 1260001, 1280001, 1283001, 1285001, 1285002}) {
        int32_t current = 0;
        ASSERT_EQ(TPlcDb::ConvertOldModuleCode(old, current), 0);
        ModuleSpecStruct m;
        EXPECT_EQ(db.ReadModuleSpec(current, m), 0) << old;
    }
    // Every channel kind name has its record.
    for (const TPlcDb::NamedCode &k : TPlcDb::ChannelKinds()) {
        ChannelSpecStruct ch;
        EXPECT_EQ(db.ReadChannelSpec(QLatin1String(k.name), ch), 0) << k.name;
        EXPECT_FALSE(ch.ShortText.isEmpty());
    }

    MmiModelTable table;
    LoadMmiModelSpecs(db.FileName(), table);
    // Fatal, since the rows are indexed up to this count and the last lookup relies on the ids
    // ending at 7.
    ASSERT_EQ(table.Count, 8);
    for (int i = 0; i < table.Count; ++i) {
        const MmiModelSpec &m = table.Rows[size_t(i)];
        EXPECT_EQ(m.MMIId, i);
        EXPECT_NE(m.MMIProdStatus, 2);
        EXPECT_FALSE(m.MMIName.isEmpty());
        if (m.MMIType == 1 || m.MMIType == 2) {
            int programmable = 0;
            // Counts the flagged keys of the grid to compare them with the stored totals. A grid
            // of 3 columns and 4 lines must give TotalKeys 12, with TotalFKeys equal to the number
            // of flagged keys among those 12.
            for (int k = 0; k < m.keysCols * m.keysLines; ++k)
                programmable += (m.Key[size_t(k)] & MmiModelSpec::KeyProgrammable) ? 1 : 0;
            EXPECT_EQ(m.TotalKeys, m.keysCols * m.keysLines);
            EXPECT_EQ(programmable, m.TotalFKeys);
            EXPECT_LE(programmable, 18); // the keys that can carry a function
        }
    }
    // The loaded ids run from 0 to 7, so 8 is the first without a row; the lookup must then give a
    // specification whose id is 9, not one of the loaded rows.
    EXPECT_EQ(FindMmiModelSpec(table, 8).MMIId, 9);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, DeliveredDb, ::testing::Values("KORVELDB0416.hsf", "KORVELDB0409.hsf"));

// Controllers are compared by position, so their order must agree as well as their contents. The
// size check comes first because both lists are indexed with the same i.
TEST(DeliveredDbLanguages, SameRecords)
{
    const TPlcDb pt(delivered(QStringLiteral("KORVELDB0416.hsf")));
    const TPlcDb en(delivered(QStringLiteral("KORVELDB0409.hsf")));
    ASSERT_EQ(pt.Controllers().size(), en.Controllers().size());
    for (size_t i = 0; i < pt.Controllers().size(); ++i) {
        EXPECT_EQ(pt.Controllers()[i].Model, en.Controllers()[i].Model);
        EXPECT_EQ(pt.Controllers()[i].SlotModules, en.Controllers()[i].SlotModules);
    }
    ASSERT_EQ(pt.Racks().size(), en.Racks().size());
    TIniDataBase a(pt.FileName());
    TIniDataBase b(en.FileName());
    for (const QString &section : {QStringLiteral("MODULOS"), QStringLiteral("EQUIPAM"), QStringLiteral("MMISPEC")})
        EXPECT_EQ(a.Ini().ReadSection(section), b.Ini().ReadSection(section)) << qPrintable(section);
    // The channel text has to differ; otherwise one language's file delivered under both names
    // would pass all the comparisons above.
    EXPECT_NE(a.Ini().ReadString(QStringLiteral("CANAIS"), QStringLiteral("002_NA")),
              b.Ini().ReadString(QStringLiteral("CANAIS"), QStringLiteral("002_NA")));
}

TEST(DeliveredSettings, BothLanguagesLoad)
{
    for (const char *name : {"KORVEL0416.hsf", "KORVEL0409.hsf"}) {
        TIniDataBase db(delivered(QString::fromLatin1(name)));
        ASSERT_EQ(db.LoadStatus(), 0) << name;
        EXPECT_TRUE(db.Ini().SectionExists(QLatin1String(SettingsFile::MainSection)));
        EXPECT_FALSE(db.Ini().ValueExists(QLatin1String(SettingsFile::AppSection), QStringLiteral("PROGRAM_SEED")));
        // The fallback -5 makes a missing key visible instead of letting it pass as the default
        // colour.
        for (const PreferenceColourKey &k : PreferenceColourKeys)
            EXPECT_EQ(db.Ini().ReadInteger(QLatin1String(SettingsFile::AppSection), QLatin1String(k.key), -5),
                      int(k.defaultValue))
                << k.key;
        // The fallback is the opposite of the expected value, so a missing key always fails: an
        // option whose default is true would read as false.
        for (const ReportOptionKey &k : ReportOptionKeys)
            EXPECT_EQ(db.Ini().ReadBool(QLatin1String(SettingsFile::AppSection), QLatin1String(k.key), !k.defaultValue),
                      k.defaultValue)
                << k.key;
        // The other values carry the documented defaults, in both languages.
        const struct {
            const char *section;
            const char *key;
            const char *value;
        } values[] = {
            {SettingsFile::MainSection, "M_WIN_LEFT", "50"},
            {SettingsFile::MainSection, "M_WIN_TOP", "50"},
            {SettingsFile::MainSection, "M_WIN_WIDTH", "500"},
            {SettingsFile::MainSection, "M_WIN_HEIGHT", "300"},
            {SettingsFile::MainSection, "M_STATION", "-1"},
            {SettingsFile::MainSection, "M_COM_AUTO_OPEN", "1"},
            {SettingsFile::MainSection, "M_COM_AUTO_REOPEN", "0"},
            {SettingsFile::AppSection, "OPEN_LAST", "1"},
            {SettingsFile::AppSection, "DEF_COMPANY", "Velm Rizadiruro"},
            {SettingsFile::AppSection, "APP_IMAGE", "KORVEL.JPG"},
            {SettingsFile::AppSection, "SHOW_PROTECTION_PASSW", "0"},
            {SettingsFile::AppSection, "DISABLE_PROTECTION", "0"},
            {SettingsFile::AppSection, "FLAGS", "0"},
            {SettingsFile::AppSection, "ENABLE_LOADER_TAB", "0"},
        };
        for (const auto &v : values)
            EXPECT_EQ(db.Ini().ReadString(QLatin1String(v.section), QLatin1String(v.key), QStringLiteral("<none>")),
                      QString::fromUtf8(v.value))
                << name << " " << v.key;
        // The default responsible of new projects speaks the file's language.
        EXPECT_EQ(db.Ini().ReadString(QLatin1String(SettingsFile::AppSection), QStringLiteral("DEF_RESP")),
                  QString::fromUtf8(QByteArray(name).contains("0416") ? "Responsável indefinido" : "Responsible not defined"))
            << name;
    }
}

// Start-up on a fresh machine: the program folder holds only the delivered files and
// the user's data folder is empty.
TEST(DeliveredData, FreshInstallStarts)
{
    // Both passes of the loop share this folder, so it is empty only for the first language; the
    // second starts with what the first one wrote.
    QTemporaryDir userData;
    platform::FilePaths::setProgramDirOverride(QStringLiteral(KORVEL_BINARY_DIR "/bin"));
    platform::FilePaths::setDataRootOverride(userData.path());
    for (int language : {0x0416, 0x0409}) {
        // Drops the environment of the previous pass or test, so the language and settings below
        // are applied to a new one.
        FreeGlobEnv();
        SelectLanguageFor(*GetGlobEnv(), language);
        const QString file = ChooseSettingsFile(QString(), *GetGlobEnv());
        // The chosen file must lie in the user's folder, not beside the delivered files, because
        // it is written back at the end of the pass.
        EXPECT_TRUE(file.startsWith(userData.path()));
        MainWindowSettings window;
        ASSERT_EQ(ReadSettingsFile(file, *GetGlobEnv(), GetAppContext(), window), 0);
        EXPECT_EQ(GetGlobEnv()->Station, -1);
        // The user's copy of the delivered port settings, taken at the first start.
        EXPECT_EQ(GetGlobEnv()->ScpConfigFile, userData.filePath(QStringLiteral("KORVEL.PSF")));
        // The port settings are delivered valid, so the settings window can edit and save them.
        TAscModemDrv drv;
        ScpCommSettings port;
        EXPECT_EQ(drv.ReadSettings(GetGlobEnv()->ScpConfigFile, port), 0);
        EXPECT_EQ(port.pcpsPort, 1);
        EXPECT_EQ(port.pcpsBaud, 9600);
        const TPlcDb db(*GetProjectEnv());
        EXPECT_EQ(db.Status(), 0);
        LoadMmiModelSpecs(*GetProjectEnv());
        EXPECT_EQ(MmiModelSpecs().Count, 8);
        EXPECT_EQ(WriteSettingsFile(file, *GetGlobEnv(), GetAppPreferences(), window), 0);
        EXPECT_TRUE(QFile::exists(userData.filePath(QStringLiteral("KORVEL.PFC"))));
    }
    // The language, environment and folder overrides outlive the test, so they are reset here,
    // before userData goes out of scope and deletes its folder.
    SetTextLanguage(0);
    FreeGlobEnv();
    platform::FilePaths::setProgramDirOverride(QString());
    platform::FilePaths::setDataRootOverride(QString());
}

// The documentation templates of a new project, one per language: Windows-1252 text with
// CR LF lines.
TEST(DeliveredDocumentationTemplate, BothLanguagesAsEightBitText)
{
    for (const char *name : {"DOCBASE0416.TXT", "DOCBASE0409.TXT"}) {
        QFile f(delivered(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        const QByteArray bytes = f.readAll();
        EXPECT_FALSE(bytes.isEmpty()) << name;
        // Equal counts mean that no line feed lacks its carriage return: a text with one CR LF and
        // one bare LF would count 2 against 1.
        EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n")) << name;
    }
    QFile pt(delivered(QStringLiteral("DOCBASE0416.TXT")));
    ASSERT_TRUE(pt.open(QIODevice::ReadOnly));
    // The bytes C7 and C3 are Ç and Ã in Windows-1252. In UTF-8 each letter would take two bytes,
    // so a file saved that way, or one with a byte order mark in front, fails here.
    EXPECT_TRUE(pt.readAll().startsWith("DOCUMENTA\xC7\xC3O DO PROJETO\r\n"));
}
