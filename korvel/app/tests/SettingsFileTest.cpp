/*
 * Takes the settings file through its life on real files: choosing it, reading it, changing what
 * was read and writing it back. Scripted lines are stored with writeScript and loaded by
 * ReadSettingsFile into the environment, the preferences and the window settings; results are
 * checked there or by opening the file again through TIniDataBase. The environment, the
 * preferences and the serial device map are shared by the process, so they outlast a single call.
 * The last two tests go through StartSettingsFile, which also brings over the user's choices from
 * the other language's file before the settings are read.
 */
#include "AppTestSupport.h"

#include "comm/SerialDeviceMap.h"
#include "korvel/project/PreferencesFile.h"
#include "korvel/app/SettingsFile.h"
#include "platform/FilePaths.h"
#include "support/TIniDataBase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The helpers work on one fixed file name in the data folder. The two readers open the file anew
// on each call, so they report what is on disk and not what the environment holds in memory.
class SettingsFileTest : public AppFixture
{
protected:
    QString settings(const QStringList &lines)
    {
        const QString path = dataFile(QStringLiteral("KORVEL0416.hsf"));
        // EXPECT is used because ASSERT needs a function that returns void; after a failed write
        // the path is still returned, and the test goes on to its own checks.
        EXPECT_EQ(writeScript(path, lines), 0);
        return path;
    }
    QString app(const QString &key) const
    {
        TIniDataBase db(dataFile(QStringLiteral("KORVEL0416.hsf")));
        return db.Ini().ReadString(QLatin1String(SettingsFile::AppSection), key, QStringLiteral("<none>"));
    }
    QString mainValue(const QString &key) const
    {
        TIniDataBase db(dataFile(QStringLiteral("KORVEL0416.hsf")));
        return db.Ini().ReadString(QLatin1String(SettingsFile::MainSection), key, QStringLiteral("<none>"));
    }
};

} // namespace

TEST_F(SettingsFileTest, MissingFile)
{
    MainWindowSettings window;
    // No file has been written yet, which has a status of its own, distinct from that of a damaged
    // one.
    EXPECT_EQ(ReadSettingsFile(dataFile(QStringLiteral("KORVEL0416.hsf")), *GetGlobEnv(), GetAppContext(), window), 15202);

    // A corrupt file gives the container's status and nothing is taken from it.
    QFile f(dataFile(QStringLiteral("KORVEL0416.hsf")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(300, 'x'));
    f.close();
    // 3 is neither in the file nor the default of 50, so a change would show whether a failed read
    // had applied values or defaults.
    window.Left = 3;
    EXPECT_EQ(ReadSettingsFile(f.fileName(), *GetGlobEnv(), GetAppContext(), window), 15208); // header checksum
    EXPECT_EQ(window.Left, 3);
    // Writing keeps keys it does not know, so it has to load the existing file first and fails
    // with the same status when that is damaged.
    EXPECT_EQ(WriteSettingsFile(f.fileName(), *GetGlobEnv(), GetAppPreferences(), window), 15208);
}

TEST_F(SettingsFileTest, DefaultsOfAnEmptyFile)
{
    // Both sections are present but hold no keys, so the values below are the defaults for missing
    // keys.
    const QString path = settings({QStringLiteral("[MAIN_SESSION]"), QStringLiteral("[APPLICATION_SESSION]")});
    MainWindowSettings window;
    window.Left = 3;
    ASSERT_EQ(ReadSettingsFile(path, *GetGlobEnv(), GetAppContext(), window), 0);
    // The 3 set beforehand is replaced: a successful read puts the default in place of a missing
    // key instead of leaving the old value.
    EXPECT_EQ(window.Left, 50);
    EXPECT_EQ(window.Height, 300);
    EXPECT_EQ(env->Station, -1);
    EXPECT_EQ(env->AutoOpenPort, 1);
    EXPECT_EQ(env->AutoReopenPort, 0);
    EXPECT_EQ(env->OpenLastProject, 1);
    EXPECT_TRUE(env->ProjectsDir.isEmpty());
    EXPECT_EQ(env->ControllerImage, QStringLiteral("KORVEL.JPG"));
    EXPECT_EQ(env->ImagesDir, QStringLiteral("IMG/"));
    // The line message is held at a fixed width of 16 characters; the default has 15 and gets one
    // space.
    EXPECT_EQ(env->MmiLine1Message, QStringLiteral("Velm Rizadiruro "));
    // The contact text ends with the company key as the file has it. The key is missing here, so
    // nothing follows the prefix, although the preferences below do get a default company.
    EXPECT_EQ(env->ContactText, QStringLiteral("Contate a "));
    // Without a stored seed one is drawn, so only its range can be checked, not its value.
    EXPECT_GE(env->ProgramSeed, 0);
    EXPECT_LE(env->ProgramSeed, 65535);

    const AppPreferences &p = GetAppPreferences();
    EXPECT_EQ(p.DefaultResponsible, QStringLiteral("Responsável indefinido"));
    EXPECT_EQ(p.DefaultCompany, QStringLiteral("Velm Rizadiruro"));
    EXPECT_EQ(p.DocEditor, QStringLiteral("notepad.exe"));
    // The firmware folder is made absolute from the program folder, unlike the images folder
    // above, which stays relative.
    EXPECT_EQ(p.FirmwareDir, env->ProgramFolder() + QStringLiteral("FIRMWARE/"));
    EXPECT_EQ(p.Colours[PcEdSelBack], 8421504u);
    EXPECT_EQ(p.Colours[PcScrMode], 1u);
    EXPECT_EQ(p.Colours[PcDspTagBack], 16777215u);
    // A missing report option is not simply off: each has its own default, on for option 0 and off
    // for options 20 and 22.
    EXPECT_TRUE(window.ReportOptions[0]);
    EXPECT_FALSE(window.ReportOptions[20]);
    EXPECT_FALSE(window.ReportOptions[22]);

    // The global preference file did not exist: it is written from the preferences.
    EXPECT_TRUE(QFile::exists(dataFile(QStringLiteral("KORVEL.PFC"))));
}

TEST_F(SettingsFileTest, ReadsValuesByTheirRules)
{
    // The projects folder has to exist for its key to be accepted; DEF_TEMPLATE below names one
    // that does not exist and is read as empty.
    QDir(data.path()).mkpath(QStringLiteral("projetos"));
    QDir(program.path()).mkpath(QStringLiteral("FOTOS"));
    // The script stores paths with backslashes, while the values expected after reading have
    // forward slashes.
    const QString path = settings({
        QStringLiteral("[MAIN_SESSION]"),
        QStringLiteral("M_WIN_LEFT=11"),
        QStringLiteral("M_STATION=12"),
        QStringLiteral("M_SCP_CONFIG_FILE=COM\\KORVEL.PSF"),
        QStringLiteral("M_COM_AUTO_OPEN=0"),
        QStringLiteral("[APPLICATION_SESSION]"),
        QStringLiteral("M_PRJ_DIR=") + QDir::toNativeSeparators(data.path()).replace(QLatin1Char('/'), QLatin1Char('\\'))
            + QStringLiteral("\\projetos"),
        QStringLiteral("DEF_TEMPLATE=/no/such/folder"),
        QStringLiteral("APP_IMAGE=ABCDEFGHIJKLMNOP.JPG"), // 20 characters: ignored
        QStringLiteral("IMG_DIR=FOTOS\\"),
        QStringLiteral("DEF_COMPANY=ACME"),
        QStringLiteral("MMI_L1MSG=abc"),
        QStringLiteral("OPEN_LAST=1"),
        QStringLiteral("LAST_PROJECT=\\x\\A.PJW"),
        QStringLiteral("MKT_PIC01=a.jpg"),
        QStringLiteral("MKT_PIC03=c.jpg"),
        QStringLiteral("ED_BACK=123"),
        QStringLiteral("FLAGS=65536"),
        QStringLiteral("ENABLE_LOADER_TAB=1"),
        QStringLiteral("RC_CXREF=1"),
        QStringLiteral("RC_PROSTO=0"),
        QStringLiteral("PROGRAM_SEED=4321"),
        QStringLiteral("DISABLE_PROTECTION=1"),
        QStringLiteral("KYV170_OMBREL_MODEL=MODELO\\K.OPJ"),
    });
    MainWindowSettings window;
    ASSERT_EQ(ReadSettingsFile(path, *GetGlobEnv(), GetAppContext(), window), 0);
    EXPECT_EQ(window.Left, 11);
    EXPECT_EQ(env->Station, 12);
    // The port settings are written back: the user's copy (nothing delivered to seed it here).
    EXPECT_EQ(env->ScpConfigFile, TGlobEnv::DataFolder() + QStringLiteral("COM/KORVEL.PSF"));
    // This and the report options further down are set to the opposite of their defaults, so a key
    // that was not read would fail the test.
    EXPECT_EQ(env->AutoOpenPort, 0);
    EXPECT_EQ(env->ProjectsDir, data.path() + QStringLiteral("/projetos"));
    EXPECT_TRUE(env->TemplateDir.isEmpty());
    // A name that is too long gives an empty value, not the default picture that a missing key
    // would give.
    EXPECT_TRUE(env->ControllerImage.isEmpty());
    EXPECT_EQ(env->ImagesDir, QStringLiteral("FOTOS/"));
    EXPECT_EQ(env->ContactText, QStringLiteral("Contate a ACME"));
    // "abc" is filled with 13 spaces to reach the 16 characters.
    EXPECT_EQ(env->MmiLine1Message, QStringLiteral("abc             "));
    EXPECT_EQ(env->LastProject, QStringLiteral("/x/A.PJW"));
    // Slide pictures get the images folder in front, so the value of IMG_DIR decides their path:
    // FOTOS/ plus a.jpg.
    EXPECT_EQ(env->SlidePictures[0], QStringLiteral("FOTOS/a.jpg"));
    EXPECT_TRUE(env->SlidePictures[1].isEmpty());
    EXPECT_TRUE(env->SlidePictures[2].isEmpty()); // the empty second key ends the list
    EXPECT_EQ(GetAppPreferences().Colours[PcEdBack], 123u);
    // Reading fills both flag values from the one key. They can part later, when the effective
    // flags are changed and the stored ones are not.
    EXPECT_EQ(GetAppPreferences().StoredFlags, 65536u);
    EXPECT_EQ(GetAppPreferences().EffectiveFlags, 65536u);
    EXPECT_TRUE(window.EnableLoaderTab);
    // RC_CXREF sets option 22 and RC_PROSTO clears option 0, each against its default.
    EXPECT_TRUE(window.ReportOptions[22]);
    EXPECT_FALSE(window.ReportOptions[0]);
    EXPECT_EQ(env->ProgramSeed, 4321);
    EXPECT_EQ(env->DisableProtection, 1);
    EXPECT_EQ(env->PanelModelFile, QStringLiteral("MODELO/K.OPJ"));
}

TEST_F(SettingsFileTest, LineMessageIsCutTo16)
{
    // Twenty characters go in and the first sixteen remain; the read itself still succeeds.
    const QString path = settings({QStringLiteral("[APPLICATION_SESSION]"), QStringLiteral("MMI_L1MSG=12345678901234567890")});
    MainWindowSettings window;
    ASSERT_EQ(ReadSettingsFile(path, *GetGlobEnv(), GetAppContext(), window), 0);
    EXPECT_EQ(env->MmiLine1Message, QStringLiteral("1234567890123456"));
}

TEST_F(SettingsFileTest, WriteKeepsUnknownAndUnwrittenKeys)
{
    // The script mixes keys that are read but not written back, a key and a section the program
    // does not know, and FLAGS, whose stored value must outlive a change of the effective flags.
    const QString path = settings({
        QStringLiteral("[MAIN_SESSION]"),
        QStringLiteral("M_STATION=33"),
        QStringLiteral("M_COM_AUTO_REOPEN=1"),
        QStringLiteral("LFILE1=\\p\\A.PJW"),
        QStringLiteral("[APPLICATION_SESSION]"),
        QStringLiteral("FLAGS=4"),
        QStringLiteral("MY_OWN_KEY=kept"),
        QStringLiteral("[PRINT_SESSION]"),
        QStringLiteral("MARGIN=10"),
    });
    MainWindowSettings window;
    ASSERT_EQ(ReadSettingsFile(path, *GetGlobEnv(), GetAppContext(), window), 0);
    const int seed = env->ProgramSeed; // drawn: the file had none
    env->Station = 5;                   // never written back
    GetAppPreferences().EffectiveFlags = 0x300; // a project's flags: not stored
    window.Width = 640;
    window.ReportOptions[22] = true;
    env->TextLanguage = 1;
    ASSERT_EQ(WriteSettingsFile(path, *GetGlobEnv(), GetAppPreferences(), window), 0);

    // The file keeps 33 although the environment now holds 5.
    EXPECT_EQ(mainValue(QStringLiteral("M_STATION")), QStringLiteral("33"));
    EXPECT_EQ(mainValue(QStringLiteral("M_COM_AUTO_REOPEN")), QStringLiteral("1"));
    EXPECT_EQ(mainValue(QStringLiteral("LFILE1")), QStringLiteral("\\p\\A.PJW"));
    EXPECT_EQ(mainValue(QStringLiteral("M_WIN_WIDTH")), QStringLiteral("640"));
    EXPECT_EQ(app(QStringLiteral("MY_OWN_KEY")), QStringLiteral("kept"));
    // The 4 comes from the stored flags; 0x300 was put into the effective flags alone.
    EXPECT_EQ(app(QStringLiteral("FLAGS")), QStringLiteral("4"));
    EXPECT_EQ(app(QStringLiteral("LANGUAGE")), QStringLiteral("1"));
    EXPECT_EQ(app(QStringLiteral("RC_CXREF")), QStringLiteral("1"));
    // The drawn seed is written out, which is what makes it last from one start to the next.
    EXPECT_EQ(app(QStringLiteral("PROGRAM_SEED")), QString::number(seed));
    // A key the file lacked is not added when the writer leaves it out.
    EXPECT_EQ(app(QStringLiteral("SHOW_PROTECTION_PASSW")), QStringLiteral("<none>"));
    TIniDataBase db(path);
    EXPECT_EQ(db.Ini().ReadString(QStringLiteral("PRINT_SESSION"), QStringLiteral("MARGIN")), QStringLiteral("10"));

    // The next start reads the same seed.
    FreeGlobEnv();
    // The old pointer is no longer valid once the environment has been freed, so it is fetched
    // again. The new environment knows nothing of the seed, which can then come only from the
    // file.
    env = GetGlobEnv();
    ASSERT_EQ(ReadSettingsFile(path, *GetGlobEnv(), GetAppContext(), window), 0);
    EXPECT_EQ(env->ProgramSeed, seed);
    EXPECT_EQ(window.Width, 640);
}

// The serial device chosen per COM number lives in its own section: read into the map
// (over the machine's defaults), written back from what was set, nothing else.
TEST_F(SettingsFileTest, SerialDevicesPerComNumber)
{
    // The map belongs to the process, not to the fixture, so it is emptied here and again at the
    // end to keep the devices from reaching other tests.
    SerialDeviceMap::clear();
    const QString path = settings({
        QStringLiteral("[SERIAL_DEVICES]"),
        QStringLiteral("COM1=/dev/ttyUSB0"),
        QStringLiteral("COM4=/dev/ttyACM1"),
        QStringLiteral("NOT_A_PORT=/dev/null"),
    });
    MainWindowSettings window;
    ASSERT_EQ(ReadSettingsFile(path, *GetGlobEnv(), GetAppContext(), window), 0);
    EXPECT_EQ(SerialDeviceMap::devicePath(1), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(SerialDeviceMap::devicePath(4), QStringLiteral("/dev/ttyACM1"));
    // Entries from the file lie over the machine's defaults and do not alter them.
    EXPECT_EQ(SerialDeviceMap::defaults(), SerialDeviceMap::systemDefault());

    // An empty path removes the choice for that number, so COM4 must vanish from the file as well.
    SerialDeviceMap::setDevicePath(4, QString());
    SerialDeviceMap::setDevicePath(2, QStringLiteral("/dev/ttyUSB3"));
    ASSERT_EQ(WriteSettingsFile(path, *GetGlobEnv(), GetAppPreferences(), window), 0);
    TIniDataBase db(path);
    // The whole section is compared: COM1 stays, COM2 is new, and COM4 and the key that names no
    // port are gone. Unlike the other sections, this one does not keep unknown keys.
    EXPECT_EQ(db.Ini().ReadSectionValues(QStringLiteral("SERIAL_DEVICES")),
              QStringList({QStringLiteral("COM1=/dev/ttyUSB0"), QStringLiteral("COM2=/dev/ttyUSB3")}));
    SerialDeviceMap::clear();
}

TEST_F(SettingsFileTest, ChoosesFileAndCopiesDeliveredDefault)
{
    // An argument with the settings extension, here in upper case, is taken as it stands even
    // though no such file exists, and is remembered in the environment.
    EXPECT_EQ(ChooseSettingsFile(QStringLiteral("/x/Other.HSF"), *GetGlobEnv()), QStringLiteral("/x/Other.HSF"));
    EXPECT_EQ(env->SettingsFile, QStringLiteral("/x/Other.HSF"));

    // A fresh install: only the delivered default exists, in the program folder.
    ASSERT_EQ(writeScript(programFile(QStringLiteral("KORVEL0416.hsf")),
                          {QStringLiteral("[MAIN_SESSION]"), QStringLiteral("M_STATION=4"), QStringLiteral("[APPLICATION_SESSION]")}),
              0);
    // A project path is no settings file, so the choice falls back to the language's own file,
    // which is first copied from the program folder into the data folder.
    const QString chosen = ChooseSettingsFile(QStringLiteral("/x/P.PJW"), *GetGlobEnv());
    EXPECT_EQ(chosen, dataFile(QStringLiteral("KORVEL0416.hsf")));
    ASSERT_TRUE(QFile::exists(chosen));
    MainWindowSettings window;
    ASSERT_EQ(ReadSettingsFile(chosen, *GetGlobEnv(), GetAppContext(), window), 0);
    // The 4 can come only from the delivered file, which proves that its content was copied.
    EXPECT_EQ(env->Station, 4);
    // The user's copy has to accept writes.
    EXPECT_EQ(WriteSettingsFile(chosen, *GetGlobEnv(), GetAppPreferences(), window), 0);

    // Later starts use the user's copy.
    ASSERT_EQ(writeScript(programFile(QStringLiteral("KORVEL0416.hsf")), {QStringLiteral("[MAIN_SESSION]"), QStringLiteral("M_STATION=9")}), 0);
    ASSERT_EQ(ReadSettingsFile(ChooseSettingsFile(QString(), *GetGlobEnv()), *GetGlobEnv(), GetAppContext(), window), 0);
    // The delivered file now says 9, but it serves only to make a missing copy; an existing one
    // wins and still gives 4.
    EXPECT_EQ(env->Station, 4);

    env->LanguageId = TGlobEnv::LanguageEnglish;
    // The file name carries the language number in hexadecimal, 0409 for English and 0416 for
    // Portuguese.
    EXPECT_TRUE(ChooseSettingsFile(QString(), *GetGlobEnv()).endsWith(QStringLiteral("KORVEL0409.hsf")));
}

TEST_F(SettingsFileTest, AnUnreadablePreferenceFileNeverStopsTheStart)
{
    // The global preference file cannot be read (a folder of that name): it is set aside
    // and written again from the defaults.
    QDir(data.path()).mkpath(QStringLiteral("KORVEL.PFC"));
    const QString path = settings({QStringLiteral("[APPLICATION_SESSION]")});
    MainWindowSettings window;
    EXPECT_EQ(ReadSettingsFile(path, *GetGlobEnv(), GetAppContext(), window), 0);
    // The folder itself was renamed, so whatever stood under that name is kept and not deleted.
    EXPECT_TRUE(QFileInfo(dataFile(QStringLiteral("KORVEL.PFC.damaged"))).isDir());
    EXPECT_TRUE(QFileInfo(dataFile(QStringLiteral("KORVEL.PFC"))).isFile());
    // The start succeeds with status 0, so this notice is how the user learns of the replacement
    // and where the old one went.
    ASSERT_EQ(window.StartNotices.size(), 1);
    EXPECT_TRUE(window.StartNotices[0].contains(dataFile(QStringLiteral("KORVEL.PFC.damaged"))));

    // Nor does one that cannot be written: the file and the folder's cause are named.
    QFile::remove(dataFile(QStringLiteral("KORVEL.PFC")));
    // A regular file stands where a parent folder is needed. The data folder below it cannot be
    // created, whatever rights the test runs with.
    ASSERT_TRUE(platform::FilePaths::writeWhole(dataFile(QStringLiteral("blocked")), "a file"));
    platform::FilePaths::setDataRootOverride(dataFile(QStringLiteral("blocked/Korvel")));
    // Cleared so that the count below covers the second read alone.
    window.StartNotices.clear();
    // The settings path was fixed before the data root moved, so the settings still load and only
    // the preference file is affected.
    EXPECT_EQ(ReadSettingsFile(path, *GetGlobEnv(), GetAppContext(), window), 0);
    ASSERT_EQ(window.StartNotices.size(), 1);
    EXPECT_TRUE(window.StartNotices[0].contains(dataFile(QStringLiteral("blocked/Korvel/KORVEL.PFC")) + QStringLiteral(" não pôde ser gravado")))
        << window.StartNotices[0].toStdString();
}

namespace {

// The user's own choices (serial devices, station, recent projects, folders) made in one
// language are those the other language starts with; what is not a choice of the user's
// (the language's own texts) stays as each language's file has it.
TEST_F(SettingsFileTest, UserChoicesCarryOverBetweenLanguages)
{
    // Both languages are started below, so the delivered files have to be in place first.
    copyDeliveredData();
    // The language has to be set before the call, because it decides which file is chosen. The
    // path is returned for later comparison.
    const auto start = [&](int language) {
        env->LanguageId = language;
        EXPECT_EQ(StartSettingsFile(QString(), *env).status, 0);
        return env->SettingsFile;
    };
    // Starting once in each language creates both files, so the rounds below test carrying over
    // between existing files and not a first start.
    const QString en = start(TGlobEnv::LanguageEnglish);
    const QString pt = start(TGlobEnv::LanguagePortuguese);
    ASSERT_NE(en, pt);
    const auto value = [](const QString &file, const char *section, const char *key) {
        return TIniDataBase(file).Ini().ReadString(QLatin1String(section), QLatin1String(key), QStringLiteral("<none>"));
    };
    // Taken before any carrying over, as the measure for a text that belongs to the language and
    // must not travel.
    const QString englishCompany = value(en, SettingsFile::AppSection, "DEF_COMPANY");
    // Each start is a later write than the file of the language before it.
    const auto age = [](const QString &file, int seconds) {
        // Opened for reading and writing because WriteOnly alone would empty the file, and only
        // its date is to change.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-seconds), QFileDevice::FileModificationTime));
    };

    // Each direction is tried with its own values, so the second round cannot pass on what the
    // first one left behind.
    const struct {
        int from, to;
        const char *device, *station, *recent;
    } cases[] = {{TGlobEnv::LanguagePortuguese, TGlobEnv::LanguageEnglish, "/dev/ttyUSB7", "7", "/p/A.PJW"},
                 {TGlobEnv::LanguageEnglish, TGlobEnv::LanguagePortuguese, "/dev/ttyACM1", "12", "/p/B.PJW"}};
    for (const auto &c : cases) {
        const QString from = c.from == TGlobEnv::LanguagePortuguese ? pt : en;
        const QString to = c.from == TGlobEnv::LanguagePortuguese ? en : pt;
        {
            // The block ends the database's life before the start below opens the same files.
            TIniDataBase db(from);
            ASSERT_EQ(db.LoadStatus(), 0);
            // The section is emptied so that COM1 is the one device in it, whatever the delivered
            // file or the round before had put there.
            db.Ini().EraseSection(QLatin1String(SettingsFile::SerialSection));
            db.Ini().WriteString(QLatin1String(SettingsFile::SerialSection), QStringLiteral("COM1"), QLatin1String(c.device));
            db.Ini().WriteString(QLatin1String(SettingsFile::MainSection), QStringLiteral("M_STATION"), QLatin1String(c.station));
            db.Ini().WriteString(QLatin1String(SettingsFile::MainSection), QStringLiteral("LFILE1"), QLatin1String(c.recent));
            db.Ini().WriteString(QLatin1String(SettingsFile::AppSection), QStringLiteral("M_PRJ_DIR"), QStringLiteral("/p"));
            ASSERT_EQ(db.Save(from), 0);
        }
        // The target is dated a minute back while the source has just been saved, so their order
        // does not hang on the resolution of the file system's clock.
        age(to, 60);
        ASSERT_EQ(start(c.to), to);
        // The values are read from the target file itself, so they were carried over on disk and
        // not just in memory.
        EXPECT_EQ(value(to, SettingsFile::SerialSection, "COM1"), QLatin1String(c.device));
        EXPECT_EQ(value(to, SettingsFile::MainSection, "M_STATION"), QLatin1String(c.station));
        EXPECT_EQ(value(to, SettingsFile::MainSection, "LFILE1"), QLatin1String(c.recent));
        EXPECT_EQ(value(to, SettingsFile::AppSection, "M_PRJ_DIR"), QStringLiteral("/p"));
    }
    // The English file has been both target and source by now and still has its own company text.
    EXPECT_EQ(value(en, SettingsFile::AppSection, "DEF_COMPANY"), englishCompany);

    // An older file of the other language changes nothing.
    age(pt, 120);
    ASSERT_EQ(start(TGlobEnv::LanguageEnglish), en);
    EXPECT_EQ(value(en, SettingsFile::MainSection, "M_STATION"), QStringLiteral("12"));
}

// The first start in a language makes that language's file from the delivered default:
// newer than the other language's file, yet holding none of the user's choices, which
// it takes from the other language's file.
TEST_F(SettingsFileTest, TheFirstStartInAnotherLanguageTakesTheChoicesMadeSoFar)
{
    copyDeliveredData();
    const auto value = [](const QString &file, const char *section, const char *key) {
        return TIniDataBase(file).Ini().ReadString(QLatin1String(section), QLatin1String(key), QStringLiteral("<none>"));
    };
    // Both orders are run, so neither language is favoured as the one that holds the choices.
    for (const auto &[first, second] : {std::pair{TGlobEnv::LanguagePortuguese, TGlobEnv::LanguageEnglish},
                                        std::pair{TGlobEnv::LanguageEnglish, TGlobEnv::LanguagePortuguese}}) {
        // Both files are deleted at the top of each round; otherwise the second round would find
        // those of the first and would no longer be a first start.
        for (const int language : {first, second})
            QFile::remove(TGlobEnv::ConfigFolder() + QString::asprintf("KORVEL%04X.hsf", unsigned(language)));
        env->LanguageId = first;
        ASSERT_EQ(StartSettingsFile(QString(), *env).status, 0);
        // Kept as a copy, because the second start puts its own file into the environment.
        const QString chosenIn = env->SettingsFile;
        {
            TIniDataBase db(chosenIn);
            // Saving after a failed load would replace the file with little more than the keys
            // written here.
            ASSERT_EQ(db.LoadStatus(), 0);
            db.Ini().EraseSection(QLatin1String(SettingsFile::SerialSection));
            db.Ini().WriteString(QLatin1String(SettingsFile::SerialSection), QStringLiteral("COM1"), QStringLiteral("/dev/pts/9"));
            db.Ini().WriteString(QLatin1String(SettingsFile::MainSection), QStringLiteral("M_STATION"), QStringLiteral("3"));
            // The link's settings in a file of the user's naming, reopened by itself.
            db.Ini().WriteString(QLatin1String(SettingsFile::MainSection), QStringLiteral("M_SCP_CONFIG_FILE"),
                                 QStringLiteral("LINK.PSF"));
            db.Ini().WriteString(QLatin1String(SettingsFile::MainSection), QStringLiteral("M_COM_AUTO_REOPEN"),
                                 QStringLiteral("1"));
            ASSERT_EQ(db.Save(chosenIn), 0);
        }
        env->LanguageId = second;
        ASSERT_EQ(StartSettingsFile(QString(), *env).status, 0);
        // If both starts used the same file, the checks below would merely read back what was
        // written above.
        ASSERT_NE(env->SettingsFile, chosenIn);
        EXPECT_EQ(value(env->SettingsFile, SettingsFile::SerialSection, "COM1"), QStringLiteral("/dev/pts/9"));
        EXPECT_EQ(value(env->SettingsFile, SettingsFile::MainSection, "M_STATION"), QStringLiteral("3"));
        // The start in the new language links through the same file, not the delivered
        // default's serial port.
        MainWindowSettings window;
        // StartSettingsFile carries the choices from file to file; this read then brings them into
        // the environment, so the order matters.
        ASSERT_EQ(ReadSettingsFile(env->SettingsFile, *GetGlobEnv(), GetAppContext(), window), 0);
        // Only the file name is compared, since the folder in front of it depends on where the
        // name is resolved.
        EXPECT_EQ(QFileInfo(env->ScpConfigFile).fileName(), QStringLiteral("LINK.PSF")) << qPrintable(env->ScpConfigFile);
        // The default is 0, so the 1 must have come over from the first language's file.
        EXPECT_EQ(env->AutoReopenPort, 1);
    }
}

} // namespace
