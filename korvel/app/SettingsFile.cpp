/*
 * Moves settings between an INI file and the environment, preferences and main window records. At
 * the start, StartSettingsFile picks the file and the place it is written back to;
 * ReadSettingsFile then loads the window and link values and hands the same database to
 * ReadSettings for the rest. WriteSettingsFile goes the other way: it loads the existing file,
 * replaces known keys, partly through WriteSettings, and saves. The environment needs its language
 * and program folder beforehand, because file names and fallback folders are built from them.
 */
#include "korvel/app/SettingsFile.h"

#include "comm/ScpSettingsKeys.h"
#include "comm/SerialDeviceMap.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/PreferenceRules.h"
#include "korvel/project/PreferencesFile.h"
#include "korvel/app/TGlobEnv.h"
#include "platform/FilePaths.h"
#include "support/TIniDataBase.h"
#include "support/Texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

// An entry's position is its index in MainWindowSettings::ReportOptions, so reordering this table
// changes which option each stored key reaches. A new entry also needs its index in
// ReportOptionWriteOrder, because reading and writing both loop over that list.
const std::array<ReportOptionKey, ReportOptionCount> ReportOptionKeys = {{
    {"RC_PROSTO", true},  {"RC_MODCFG", true}, {"RC_DESCR", true},   {"RC_DESCM", true},
    {"RC_DESCD", true},   {"RC_DESCL", true},  {"RC_DESCX", true},   {"RC_IDR", true},
    {"RC_IDM", true},     {"RC_IDD", true},    {"RC_EVENT", true},   {"RC_TABK", true},
    {"RC_TABY", true},    {"RC_TABQ", true},   {"RC_TABW", true},    {"RC_NVRAM", true},
    {"RC_LADDER", true},  {"RC_LDBW", true},   {"RC_LDSTAG", true},  {"RC_LDSDOC", true},
    {"RC_DIS_LNUMB", false}, {"RC_ESPEC", true}, {"RC_CXREF", false},
}};

// RC_PROSTO, RC_MODCFG, RC_IDR, RC_IDM, RC_IDD, RC_EVENT, RC_DESCR ... RC_DESCX, RC_TABK,
// RC_TABY, RC_TABQ, RC_TABW, RC_NVRAM, RC_LADDER, RC_ESPEC, RC_LDBW, RC_LDSTAG, RC_LDSDOC,
// RC_DIS_LNUMB, RC_CXREF.
const std::array<int, ReportOptionCount> ReportOptionWriteOrder = {
    0, 1, 7, 8, 9, 10, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16, 21, 17, 18, 19, 20, 22,
};

// Gives a record that was never read from a file the same report option defaults that ReadSettings
// falls back to.
MainWindowSettings::MainWindowSettings()
{
    for (int i = 0; i < ReportOptionCount; ++i)
        ReportOptions[size_t(i)] = ReportOptionKeys[size_t(i)].defaultValue;
}

namespace {

const QString kMain = QLatin1String(SettingsFile::MainSection);
const QString kApp = QLatin1String(SettingsFile::AppSection);

// Converts the stored form first and cuts afterwards, so the limit applies to the converted path.
// The length stays one below the size given: a size of 260 keeps at most 259 characters.
QString pathValue(const IniDocument &ini, const QString &key, int size = TGlobEnv::PathBufferSize)
{
    return platform::FilePaths::fromStored(ini.ReadString(kApp, key)).left(size - 1);
}

// An empty notice means there is nothing to tell, so callers can pass a result on without testing
// it.
void addNotice(MainWindowSettings &window, const QString &notice)
{
    if (!notice.isEmpty())
        window.StartNotices << notice;
}

// A relative folder is looked up under the base when one is given, otherwise under the process's
// current directory. An empty name counts as absent.
bool folderExists(const QString &folder, const QString &base = {})
{
    if (folder.isEmpty())
        return false;
    const QString path = QDir::isRelativePath(folder) && !base.isEmpty() ? QDir(base).filePath(folder) : folder;
    return QFileInfo(path).isDir();
}

// Serves both as the company of new projects and as the start of the default first MMI line.
QString defaultCompany()
{
    return LoadText(29958);
}

// The responsible of new projects when the settings name none, in the session's language.
QString defaultResponsible()
{
    return LoadText(29959);
}

} // namespace

// The name is appended directly, so ConfigFolder has to end with a separator.
QString GlobalPreferencesFile()
{
    return TGlobEnv::ConfigFolder() + QStringLiteral("KORVEL.PFC");
}

namespace {

// Looks at the ending only, not at whether the file exists: "my.HSF" qualifies, an empty argument
// does not.
bool isSettingsArgument(const QString &argument)
{
    return argument.endsWith(QStringLiteral(".hsf"), Qt::CaseInsensitive);
}

// The id is padded to four hex digits: 1033 gives "KORVEL0409.hsf".
QString settingsName(const TGlobEnv &env)
{
    return QString::asprintf("KORVEL%04X.hsf", unsigned(env.LanguageId));
}

} // namespace

// Does no load check of its own, unlike StartSettingsFile; a file that cannot be parsed shows up
// only when it is read.
QString ChooseSettingsFile(const QString &firstArgument, TGlobEnv &env)
{
    if (isSettingsArgument(firstArgument)) {
        env.SettingsFile = firstArgument;
        return firstArgument;
    }
    // The user's copy; the delivered defaults (or an older copy beside the program) seed
    // it at the first start.
    const QString chosen = platform::FilePaths::seededUserFile(TGlobEnv::ConfigFolder(), settingsName(env), env.ProgramFolder());
    env.SettingsFile = chosen;
    return chosen;
}

const std::vector<SettingsChoice> &UserChoices()
{
    // Built once, so the returned reference stays valid. The entry with a null key names a section
    // without a single key, since the key names there depend on the COM numbers in use.
    static const std::vector<SettingsChoice> choices = {
        {SettingsFile::SerialSection, nullptr}, {SettingsFile::MainSection, "M_STATION"},
        // The link: the file of its settings and whether it opens and reopens by itself.
        {SettingsFile::MainSection, "M_SCP_CONFIG_FILE"}, {SettingsFile::MainSection, "M_COM_AUTO_OPEN"},
        {SettingsFile::MainSection, "M_COM_AUTO_REOPEN"}, {SettingsFile::MainSection, "LFILE1"},
        {SettingsFile::MainSection, "LFILE2"},       {SettingsFile::MainSection, "LFILE3"},
        {SettingsFile::MainSection, "LFILE4"},       {SettingsFile::AppSection, "LAST_PROJECT"},
        {SettingsFile::AppSection, "M_PRJ_DIR"},     {SettingsFile::AppSection, "DEF_FIRM_DIR"},
        {SettingsFile::AppSection, "DEF_BLC_DIR"},   {SettingsFile::AppSection, "DEF_MAC_DIR"},
    };
    return choices;
}

UserSettingsStart StartSettingsFile(const QString &firstArgument, TGlobEnv &env)
{
    // A file counts as sound when TIniDataBase loads it with status 0; the named file and the
    // user's copy are held to the same test.
    const auto check = [](const QString &path) { return TIniDataBase(path).LoadStatus(); };
    const UserSettingsStart start = isSettingsArgument(firstArgument)
        ? CheckNamedSettings(firstArgument, check)
        : StartUserSettings(TGlobEnv::ConfigFolder(), settingsName(env), env.ProgramFolder(), check);
    // The delivered default may be read; only the user's own file is written back.
    env.SettingsFile = isSettingsArgument(firstArgument) ? start.file : start.keptFile;
    // The user's own choices made last in the other language carry over to this one.
    if (!isSettingsArgument(firstArgument) && start.status == 0 && !env.SettingsFile.isEmpty()) {
        // Lists the settings files of the languages other than the session's: one entry when the
        // session runs in Portuguese or English, two for any other id. This has to happen before
        // the settings are read, or the session would start with the older choices.
        QStringList others;
        for (const int language : {TGlobEnv::LanguagePortuguese, TGlobEnv::LanguageEnglish})
            if (language != env.LanguageId)
                others << platform::FilePaths::resolveNoCase(
                    TGlobEnv::ConfigFolder() + QString::asprintf("KORVEL%04X.hsf", unsigned(language)));
        CarryOverChoices(env.SettingsFile, others, UserChoices(), start.seeded);
    }
    return start;
}

namespace {

void readSerialDevices(const IniDocument &ini)
{
    const QString section = QLatin1String(SettingsFile::SerialSection);
    QMap<QString, QString> keys;
    for (const QString &key : ini.ReadSection(section))
        keys.insert(key, ini.ReadString(section, key));
    const QMap<int, QString> chosen = SerialDeviceMap::fromKeys(keys);
    // The numbers named in the file are set first; the machine's own ports then go in underneath
    // as defaults. SerialDeviceMap is shared by the whole process, so this affects every user of
    // the map.
    for (auto it = chosen.constBegin(); it != chosen.constEnd(); ++it)
        SerialDeviceMap::setDevicePath(it.key(), it.value());
    SerialDeviceMap::setDefaults(SerialDeviceMap::systemDefault());
}

void writeSerialDevices(IniDocument &ini)
{
    const QString section = QLatin1String(SettingsFile::SerialSection);
    // Erasing first keeps a number that is no longer set from surviving in the file; the section
    // is then rebuilt from the map alone.
    ini.EraseSection(section);
    const QMap<QString, QString> keys = SerialDeviceMap::toKeys(SerialDeviceMap::entries());
    for (auto it = keys.constBegin(); it != keys.constEnd(); ++it)
        ini.WriteString(section, it.key(), it.value());
}

} // namespace

int ReadSettingsFile(const QString &fileName, TGlobEnv &env, AppContext &app, MainWindowSettings &window)
{
    TIniDataBase db(platform::FilePaths::resolveNoCase(fileName));
    if (db.LoadStatus() != 0)
        return db.LoadStatus();
    const IniDocument &ini = db.Ini();

    window.Left = ini.ReadInteger(kMain, QStringLiteral("M_WIN_LEFT"), 50);
    window.Top = ini.ReadInteger(kMain, QStringLiteral("M_WIN_TOP"), 50);
    window.Width = ini.ReadInteger(kMain, QStringLiteral("M_WIN_WIDTH"), 500);
    window.Height = ini.ReadInteger(kMain, QStringLiteral("M_WIN_HEIGHT"), 300);
    env.Station = ini.ReadInteger(kMain, QStringLiteral("M_STATION"), -1);
    // The communication settings are written back: the user's copy, seeded from the
    // delivered file of that name.
    // A damaged one (empty, cut, not a settings file, a folder) is set aside and seeded
    // again, as the settings file is.
    const QString scpConfig = platform::FilePaths::fromStored(ini.ReadString(kMain, QStringLiteral("M_SCP_CONFIG_FILE")));
    if (scpConfig.isEmpty() || QDir::isAbsolutePath(scpConfig)) {
        env.ScpConfigFile = env.ProgramFolder() + scpConfig;
    } else {
        const UserSettingsStart comm =
            StartUserSettings(TGlobEnv::DataFolder(), scpConfig, env.ProgramFolder(), &ScpSettingsKeys::CheckSettingsFile);
        // When no user's copy could be kept, the path still points into the data folder and not at
        // the delivered file, so later writes do not go to the program folder.
        env.ScpConfigFile = comm.keptFile.isEmpty() ? QDir(TGlobEnv::DataFolder()).filePath(scpConfig) : comm.keptFile;
        // Without a readable default nothing is said here: the link names its own failure.
        if (comm.status == 0)
            addNotice(window, comm.message());
    }
    env.AutoOpenPort = ini.ReadBool(kMain, QStringLiteral("M_COM_AUTO_OPEN"), true) ? 1 : 0;
    env.AutoReopenPort = ini.ReadBool(kMain, QStringLiteral("M_COM_AUTO_REOPEN"), false) ? 1 : 0;
    readSerialDevices(ini);

    // The database already loaded is passed on, so both halves come from the same state of the
    // file.
    return ReadSettings(db, env, app, window);
}

int ReadSettings(TIniDataBase &db, TGlobEnv &env, AppContext &app, MainWindowSettings &window)
{
    // Checked before anything is assigned, so a return of -1 means this function has changed
    // nothing.
    if (!app.Preferences || !app.Project || !app.DebuggerList)
        return -1;
    const IniDocument &ini = db.Ini();
    AppPreferences &prefs = *app.Preferences;
    const QString program = env.ProgramFolder();

    // A stored folder that no longer exists is dropped, and the empty path is what WriteSettings
    // later receives.
    env.ProjectsDir = pathValue(ini, QStringLiteral("M_PRJ_DIR"));
    if (!folderExists(env.ProjectsDir))
        env.ProjectsDir.clear();
    env.OpenLastProject = ini.ReadBool(kApp, QStringLiteral("OPEN_LAST"), true) ? 1 : 0;
    prefs.DefaultResponsible = AppPreferences::fit(
        ini.ReadString(kApp, QStringLiteral("DEF_RESP"), defaultResponsible()),
        AppPreferences::ResponsibleSize);
    prefs.DefaultCompany =
        AppPreferences::fit(ini.ReadString(kApp, QStringLiteral("DEF_COMPANY"), defaultCompany()), AppPreferences::CompanySize);
    prefs.DocEditor = AppPreferences::fit(ini.ReadString(kApp, QStringLiteral("DEF_DBASE_EDITOR"), QStringLiteral("notepad.exe")),
                                          AppPreferences::DocEditorSize);
    // The firmware folder is not tested for existence; only an empty value falls back to the
    // folder under the program.
    prefs.FirmwareDir = pathValue(ini, QStringLiteral("DEF_FIRM_DIR"), AppPreferences::FirmwareDirSize);
    if (prefs.FirmwareDir.isEmpty())
        prefs.FirmwareDir = AppPreferences::fit(program + QStringLiteral("FIRMWARE/"), AppPreferences::FirmwareDirSize);
    prefs.CompiledDir = pathValue(ini, QStringLiteral("DEF_BLC_DIR"), AppPreferences::CompiledDirSize);
    prefs.ValueFileDir = pathValue(ini, QStringLiteral("DEF_MAC_DIR"), AppPreferences::ValueFileDirSize);
    // TemplateDir is replaced only when the stored folder exists. Otherwise it keeps its earlier
    // value, and the fallback further down is tried only if that is empty.
    const QString templateDir = pathValue(ini, QStringLiteral("DEF_TEMPLATE"));
    if (folderExists(templateDir))
        env.TemplateDir = WithSeparator(templateDir).left(TGlobEnv::PathBufferSize - 1);

    // Kept as read; the access gates take them into account only in developer mode.
    env.ShowProtectionPassword = ini.ReadBool(kApp, QStringLiteral("SHOW_PROTECTION_PASSW"), false) ? 1 : 0;
    env.DisableProtection = ini.ReadBool(kApp, QStringLiteral("DISABLE_PROTECTION"), false) ? 1 : 0;

    if (env.TemplateDir.isEmpty()) {
        // The fallback lies under the current directory, not the program folder: a
        // TemplateLanguageId of 1046 gives "Template0416" there. It is used only if it exists.
        const QString fallback =
            QDir::currentPath() + QStringLiteral("/Template") + QString::asprintf("%04X", unsigned(env.TemplateLanguageId));
        if (folderExists(fallback))
            env.TemplateDir = WithSeparator(fallback).left(TGlobEnv::PathBufferSize - 1);
    }

    // A name that is too long is ignored as a whole, because a cut file name would point to a
    // different file; ControllerImage then keeps its earlier value.
    const QString image = ini.ReadString(kApp, QStringLiteral("APP_IMAGE"), QStringLiteral("KORVEL.JPG"));
    if (image.size() < TGlobEnv::ControllerImageSize)
        env.ControllerImage = image;
    // A relative image folder is tested under the program folder, but the text itself stays
    // relative in ImagesDir.
    QString images = pathValue(ini, QStringLiteral("IMG_DIR"));
    if (!folderExists(images, program))
        images = QStringLiteral("IMG/");
    env.ImagesDir = WithSeparator(images).left(TGlobEnv::PathBufferSize - 1);
    env.WebSite = ini.ReadString(kApp, QStringLiteral("WEBSITE"));
    env.EMail = ini.ReadString(kApp, QStringLiteral("EMAIL"));
    // The company is read again without the default company text, so that text is not presented as
    // a contact when the key is missing.
    env.ContactText = LoadText(29963) + ini.ReadString(kApp, QStringLiteral("DEF_COMPANY"));
    // Padding with a full width of blanks and then cutting gives exactly MmiLine1Width characters.
    // At a width of 20, a text of 5 characters gains 15 blanks and one of 30 loses 10. The stored
    // text gets the same treatment.
    const QString line1Default = (defaultCompany() + QString(TGlobEnv::MmiLine1Width, QLatin1Char(' '))).left(TGlobEnv::MmiLine1Width);
    env.MmiLine1Message = (ini.ReadString(kApp, QStringLiteral("MMI_L1MSG"), line1Default)
                           + QString(TGlobEnv::MmiLine1Width, QLatin1Char(' ')))
                              .left(TGlobEnv::MmiLine1Width);
    if (env.OpenLastProject)
        env.LastProject = pathValue(ini, QStringLiteral("LAST_PROJECT"));

    // The first empty key ends the list: with MKT_PIC01, MKT_PIC02 and MKT_PIC04 set, the fourth
    // is not read. ImagesDir must be set before this loop, since each path starts with it.
    for (int n = 1; n <= TGlobEnv::SlidePictureCount; ++n) {
        const QString picture = platform::FilePaths::fromStored(ini.ReadString(kApp, QString::asprintf("MKT_PIC%02d", n)));
        if (picture.isEmpty())
            break;
        env.SlidePictures[size_t(n - 1)] = (env.ImagesDir + picture).left(TGlobEnv::PathBufferSize - 1);
    }

    for (int i = 0; i < PreferenceColourCount; ++i) {
        const PreferenceColourKey &k = PreferenceColourKeys[size_t(i)];
        // Colours are stored as signed integers; the casts keep all 32 bits, so 0xFFFFFFFF is
        // written as -1 and comes back unchanged.
        prefs.Colours[size_t(i)] = uint32_t(ini.ReadInteger(kApp, QLatin1String(k.key), int(k.defaultValue)));
    }
    prefs.StoredFlags = uint32_t(ini.ReadInteger(kApp, QStringLiteral("FLAGS"), 0));
    prefs.DeveloperCodeHash =
        ini.ReadString(kApp, QStringLiteral("DEV_ACCESS_CODE"), PreferenceRules::DefaultDeveloperCodeHash());
    // The session starts with both flag sets equal. Only StoredFlags is written back, so a later
    // change to EffectiveFlags alone does not reach the file.
    prefs.EffectiveFlags = prefs.StoredFlags;
    window.EnableLoaderTab = ini.ReadBool(kApp, QStringLiteral("ENABLE_LOADER_TAB"), false);
    for (int i : ReportOptionWriteOrder) {
        const ReportOptionKey &k = ReportOptionKeys[size_t(i)];
        window.ReportOptions[size_t(i)] = ini.ReadBool(kApp, QLatin1String(k.key), k.defaultValue);
    }

    // Preferences that cannot be read are set aside and written again from the defaults;
    // a file that cannot be written is named with its cause, and the start goes on.
    const QString pfc = GlobalPreferencesFile();
    // Runs after the INI values are in place, because a renewed file is written from app as it
    // stands here. A missing file is passed on as 0, since there is nothing to set aside; another
    // status has the unreadable file moved away first.
    if (const int read = ReadPreferencesFile(pfc, env.FileHeaderTexts, app); read != 0) {
        const bool missing = read == PreferencesFile::MissingFile;
        addNotice(window, RenewUserFile(pfc, missing ? 0 : read, [&](const QString &path) {
                      return WritePreferencesFile(path, env.FileHeaderTexts, app);
                  }));
    }

    // -1 stands for no stored seed. A number from 0 to 65535 is then drawn, and once WriteSettings
    // has stored it, later starts read the same one.
    env.ProgramSeed = ini.ReadInteger(kApp, QStringLiteral("PROGRAM_SEED"), -1);
    if (env.ProgramSeed == -1)
        env.ProgramSeed = int32_t(QRandomGenerator::global()->bounded(65536));
    env.PanelModelFile = platform::FilePaths::fromStored(ini.ReadString(kApp, QStringLiteral("KYV170_OMBREL_MODEL")));
    return 0;
}

int WriteSettingsFile(const QString &fileName, const TGlobEnv &env, const AppPreferences &prefs,
                      const MainWindowSettings &window, int *systemError)
{
    // Cleared before the first return, so a caller does not find an old errno after a load that
    // failed.
    if (systemError)
        *systemError = 0;
    const QString file = platform::FilePaths::resolveNoCase(fileName);
    // The existing file has to load before it is rewritten: if it is missing or damaged, its load
    // status is returned and nothing is saved.
    TIniDataBase db(file);
    if (db.LoadStatus() != 0)
        return db.LoadStatus();
    IniDocument &ini = db.Ini();
    // M_STATION is not among the keys written here; the loaded value stays, and
    // WriteStationSetting changes it.
    ini.WriteInteger(kApp, QStringLiteral("LANGUAGE"), env.TextLanguage);
    ini.WriteInteger(kMain, QStringLiteral("M_WIN_LEFT"), window.Left);
    ini.WriteInteger(kMain, QStringLiteral("M_WIN_TOP"), window.Top);
    ini.WriteInteger(kMain, QStringLiteral("M_WIN_WIDTH"), window.Width);
    ini.WriteInteger(kMain, QStringLiteral("M_WIN_HEIGHT"), window.Height);
    ini.WriteBool(kMain, QStringLiteral("M_COM_AUTO_OPEN"), env.AutoOpenPort != 0);
    writeSerialDevices(ini);
    // WriteSettings changes the loaded document only; nothing reaches the disk until the Save
    // below.
    int status = WriteSettings(db, env, prefs, window);
    if (status == 0)
        status = db.Save(file, systemError);
    return status;
}

int WriteSerialDevicesFile(const QString &fileName)
{
    // Loads the file afresh, so other settings changed in memory during the session are not saved
    // along with the devices.
    const QString file = platform::FilePaths::resolveNoCase(fileName);
    TIniDataBase db(file);
    if (db.LoadStatus() != 0)
        return db.LoadStatus();
    writeSerialDevices(db.Ini());
    return db.Save(file);
}

int WriteStationSetting(const QString &fileName, int station)
{
    const QString file = platform::FilePaths::resolveNoCase(fileName);
    TIniDataBase db(file);
    if (db.LoadStatus() != 0)
        return db.LoadStatus();
    // The station is stored without a range check. The reader takes -1 when the key is missing.
    db.Ini().WriteInteger(kMain, QStringLiteral("M_STATION"), station);
    return db.Save(file);
}

// Changes only the document in memory; the caller has to save it. Keys that ReadSettings reads but
// this function leaves out, such as WEBSITE and IMG_DIR, keep the text they had in the file.
int WriteSettings(TIniDataBase &db, const TGlobEnv &env, const AppPreferences &prefs, const MainWindowSettings &window)
{
    IniDocument &ini = db.Ini();
    // Paths go through toStored, the counterpart of the fromStored call in pathValue; writing one
    // directly would skip the conversion the reader expects.
    auto writePath = [&ini](const char *key, const QString &path) {
        ini.WriteString(kApp, QLatin1String(key), platform::FilePaths::toStored(path));
    };

    ini.WriteBool(kApp, QStringLiteral("OPEN_LAST"), env.OpenLastProject != 0);
    writePath("M_PRJ_DIR", env.ProjectsDir);
    ini.WriteString(kApp, QStringLiteral("DEF_RESP"), prefs.DefaultResponsible);
    ini.WriteString(kApp, QStringLiteral("DEF_COMPANY"), prefs.DefaultCompany);
    ini.WriteString(kApp, QStringLiteral("DEF_DBASE_EDITOR"), prefs.DocEditor);
    writePath("DEF_FIRM_DIR", prefs.FirmwareDir);
    writePath("DEF_BLC_DIR", prefs.CompiledDir);
    writePath("DEF_MAC_DIR", prefs.ValueFileDir);
    writePath("DEF_TEMPLATE", env.TemplateDir);
    for (int i = 0; i < PreferenceColourCount; ++i)
        ini.WriteInteger(kApp, QLatin1String(PreferenceColourKeys[size_t(i)].key), int(prefs.Colours[size_t(i)]));
    ini.WriteInteger(kApp, QStringLiteral("FLAGS"), int(prefs.StoredFlags));
    ini.WriteInteger(kApp, QStringLiteral("PROGRAM_SEED"), env.ProgramSeed);
    // The same index picks both the key and the value, so this list may be reordered without
    // mixing up options.
    for (int i : ReportOptionWriteOrder)
        ini.WriteBool(kApp, QLatin1String(ReportOptionKeys[size_t(i)].key), window.ReportOptions[size_t(i)]);
    return 0;
}
