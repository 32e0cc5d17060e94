/*
 * Loads a controller catalogue from an INI file and answers lookups in it. Each section is a table
 * whose keys begin with a three-digit row number counted from 1, and the first row without its
 * leading key ends the table, so a gap in the numbering hides the rows behind it. The constructors
 * read families, controllers and racks into vectors through load(), and the Find methods search
 * those vectors. The Read methods reopen the file by the stored name and scan one section per
 * call. The remaining static methods use fixed tables or plain text formatting and need no file.
 */
#include "korvel/project/TPlcDb.h"

#include "korvel/project/ProjectEnv.h"
#include "platform/FilePaths.h"
#include "support/TIniDataBase.h"

#include <QDir>

namespace {

const QString kFamilies = QStringLiteral("FAMILYSPEC");
const QString kControllers = QStringLiteral("CTRLSPEC");
const QString kRacks = QStringLiteral("RACKSPEC");
const QString kModules = QStringLiteral("MODULOS");
const QString kChannels = QStringLiteral("CANAIS");
const QString kEquipment = QStringLiteral("EQUIPAM");

// `format` must take exactly one int. With "%03d_RK_CODE" row 7 gives "007_RK_CODE"; numbers above
// 999 simply become wider.
QString key(const char *format, int n)
{
    return QString::asprintf(format, n);
}

QString key2(const char *format, int n, int m)
{
    return QString::asprintf(format, n, m);
}

// Old module codes and their current codes, searched in order.
struct OldCode {
    int32_t oldCode;
    int32_t current;
};
// Codes that are already current map to themselves near the top, so converting one of them again
// changes nothing, and 0 converts to 0. The -1 pair ends the search; new rows must go before it.
const OldCode kOldCodes[] = {
    {0, 0},
    {102209000, 102209000},
    {102213000, 102213000},
    {102217000, 102217000},
    {102230000, 102230000},
    {102240000, 102240000},
    {102260000, 102260000},
    {102280000, 102280000},
    {102283000, 102283000},
    {102285000, 102285000},
    {102285010, 102285010},
    {1285003, 102285100},
    {1285004, 102285110},
    {7310001, 103310000},
    {9510001, 105510000},
    {9510004, 105510010},
    {9530001, 105530000},
    {12610001, 106610000},
    {12620001, 106620000},
    // Legacy catalogue codes that converted projects and old descriptors carry: old
    // 12XX001 is current 1022XX000, the variants of 1285 follow the rows above.
    {1209001, 102209000},
    {1213001, 102213000},
    {1217001, 102217000},
    {1230001, 102230000},
    {1240001, 102240000},
    {1260001, 102260000},
    {1280001, 102280000},
    {1283001, 102283000},
    {1285001, 102285000},
    {1285002, 102285010},
    {-1, -1},
};

// Gives -1 for anything but an ASCII hexadecimal digit, so callers test the sign before they shift
// the result in.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

// `value` is left as it was when the result is false; ReadModuleSpec presets its masks and relies
// on this.
bool ParseHexText(const QString &text, uint32_t &value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // The prefix is skipped only when a hexadecimal digit follows it. A bare "0x" therefore parses
    // as the digit 0 and stops at the "x".
    if (i + 2 < n && text.at(i) == QLatin1Char('0') && (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))
        && hexDigit(text.at(i + 2)) >= 0)
        i += 2;
    uint32_t v = 0;
    bool any = false;
    for (; i < n && hexDigit(text.at(i)) >= 0; ++i) {
        // Each step pushes the top four bits out, so only the last eight digits count: "123456789"
        // gives 0x23456789.
        v = (v << 4) | uint32_t(hexDigit(text.at(i)));
        any = true;
    }
    if (!any)
        return false;
    // Negation is done in unsigned arithmetic, which wraps: "-1" gives 0xFFFFFFFF.
    value = negative ? uint32_t(0u - v) : v;
    return true;
}

// Only the file name is derived from `env`; no reference to it is kept. The name must be set
// before load() runs, since load() reads it.
TPlcDb::TPlcDb(const ProjectEnv &env)
    : m_fileName(FileNameFor(env.ProgramFolder(), env.LanguageId))
{
    load();
}

TPlcDb::TPlcDb(const QString &fileName)
    : m_fileName(fileName)
{
    load();
}

QString TPlcDb::FileNameFor(const QString &folder, int languageId)
{
    // Language id 1046 is 0x416, which gives "KORVELDB0416.hsf". The id is cast because %X takes
    // an unsigned argument.
    return QDir(folder).filePath(QString::asprintf("KORVELDB%04X.hsf", unsigned(languageId)));
}

// Appends to the vectors without clearing them, so a second call on the same object would double
// the rows. When the file fails to load it returns before the first append and Status() tells why.
void TPlcDb::load()
{
    m_status = 0;
    TIniDataBase db(platform::FilePaths::resolveNoCase(m_fileName));
    if (db.LoadStatus() != 0) {
        m_status = db.LoadStatus();
        return;
    }
    const IniDocument &ini = db.Ini();

    for (int n = 1;; ++n) {
        // -1 is the default for a missing key and also the end mark, so a row that stores -1 ends
        // the table too.
        const int code = ini.ReadInteger(kFamilies, key("%03d_FS_FCODE", n), -1);
        if (code == -1)
            break;
        TDeviceFamilySpec f;
        f.FamilyCode = code;
        f.PartNumber = ini.ReadString(kFamilies, key("%03d_FS_PART_NUMBER", n));
        f.Name = ini.ReadString(kFamilies, key("%03d_FS_NAME", n));
        m_families.push_back(f);
    }

    for (int n = 1;; ++n) {
        const int code = ini.ReadInteger(kControllers, key("%03d_CT_CODE", n), -1);
        if (code == -1)
            break;
        TControllerSpec c;
        c.Code = code;
        c.Model = ini.ReadInteger(kControllers, key("%03d_CT_MODEL", n), -1);
        // A controller without a model number of its own uses its code, so FindControllerByModel
        // can still find it by that.
        if (c.Model == -1)
            c.Model = code;
        c.PartNumber = ini.ReadString(kControllers, key("%03d_CT_PART_NUMBER", n));
        c.Name = ini.ReadString(kControllers, key("%03d_CT_NAME", n));
        c.Description = ini.ReadString(kControllers, key("%03d_CT_DESC", n));
        c.Power = ini.ReadString(kControllers, key("%03d_CT_POWER", n));
        c.MaxIo = QString::number(ini.ReadInteger(kControllers, key("%03d_CT_MAXIO", n), 0));
        c.Environment = ini.ReadString(kControllers, key("%03d_CT_ENV", n));
        c.MaxSlots = ini.ReadInteger(kControllers, key("%03d_CT_MAXSLOTS", n), 0);
        // The default here is -1 rather than 0, which keeps a missing key distinct from a stored
        // 0.
        c.IntegratedMmi = ini.ReadInteger(kControllers, key("%03d_CT_INTEG_MMI", n), -1);
        c.ExpansionRacks = ini.ReadInteger(kControllers, key("%03d_CT_EXP_RACKS", n), 0);
        // Rack keys count from 1 but the array from 0: for row 7, r = 0 reads "007_CT_RACK_CODE1".
        for (int r = 0; r < 3; ++r)
            c.RackCodes[size_t(r)] = ini.ReadInteger(kControllers, key2("%03d_CT_RACK_CODE%d", n, r + 1), 0);
        c.ProductionStatus = ini.ReadInteger(kControllers, key("%03d_CT_PROD_STAT", n), 0);
        c.G3Compatible = ini.ReadInteger(kControllers, key("%03d_CT_G3_COMPATIBLE", n), 0);
        // A feature whose key is missing counts as present, so the file needs to list only those a
        // controller lacks. These keys count from 00.
        for (int f = 0; f < TControllerSpec::FeatureCount; ++f)
            c.Features[size_t(f)] = ini.ReadBool(kControllers, key2("%03d_CT_FEAT%02d", n, f), true) ? 1 : 0;
        // Slots are read up to the first one that is empty or missing. That 0 is stored, and the
        // slots after it keep the record's initial values even if the file has keys for them.
        for (int s = 0; s < TControllerSpec::SlotCount; ++s) {
            const int module = ini.ReadInteger(kControllers, key2("%03d_S%02d_MOD_CODE", n, s), 0);
            c.SlotModules[size_t(s)] = module;
            if (module == 0)
                break;
        }
        m_controllers.push_back(c);
    }

    for (int n = 1;; ++n) {
        const int code = ini.ReadInteger(kRacks, key("%03d_RK_CODE", n), -1);
        if (code == -1)
            break;
        TCtrlRackSpec r;
        r.Code = code;
        r.PartNumber = ini.ReadString(kRacks, key("%03d_RK_PART_NUMBER", n));
        r.Name = ini.ReadString(kRacks, key("%03d_RK_NAME", n));
        r.Description = ini.ReadString(kRacks, key("%03d_RK_DESC", n));
        r.Dimensions = ini.ReadString(kRacks, key("%03d_RK_DIMEN", n));
        r.MaxModules = ini.ReadInteger(kRacks, key("%03d_RK_MAXMOD", n), 0);
        r.ProductionStatus = ini.ReadInteger(kRacks, key("%03d_RK_PROD_STAT", n), 0);
        m_racks.push_back(r);
    }
}

// The first row with the code wins. The end mark is tested before the code is compared, so asking
// for -1 gives ErrModuleNotFound.
int TPlcDb::ReadModuleSpec(int32_t code, ModuleSpecStruct &spec) const
{
    spec = ModuleSpecStruct{};
    TIniDataBase db(platform::FilePaths::resolveNoCase(m_fileName));
    if (db.LoadStatus() != 0)
        return ErrModuleTableAccess;
    const IniDocument &ini = db.Ini();
    const QString unknown = QStringLiteral("?");

    for (int n = 1;; ++n) {
        const int found = ini.ReadInteger(kModules, key("%03d_CODE", n), -1);
        if (found == -1)
            return ErrModuleNotFound;
        if (found != code)
            continue;
        spec.Code = found;
        // A missing text becomes "?", and each text is cut to one character less than the size
        // constant of its field.
        spec.Kind = ini.ReadString(kModules, key("%03d_TYPE", n), unknown).left(ModuleSpecStruct::KindSize - 1);
        spec.Name = ini.ReadString(kModules, key("%03d_NAME", n), unknown).left(ModuleSpecStruct::NameSize - 1);
        spec.Description =
            ini.ReadString(kModules, key("%03d_DESC", n), unknown).left(ModuleSpecStruct::DescriptionSize - 1);
        spec.Revision = ini.ReadInteger(kModules, key("%03d_REV", n), -1);
        spec.IdCode = ini.ReadInteger(kModules, key("%03d_ID_CODE", n), -1);
        const int channels = ini.ReadInteger(kModules, key("%03d_CHAN", n), -1);
        // The record has room for 32 channel kinds; a larger count is cut to that.
        spec.ChannelCount = channels > ModuleSpecStruct::MaxChannels ? ModuleSpecStruct::MaxChannels : channels;
        // The preset stays when the text holds no hexadecimal digit. A missing key gives the same
        // all-ones mask, because the default "-1" parses to 0xFFFFFFFF.
        spec.UnavailableMask = 0xFFFFFFFFu;
        ParseHexText(ini.ReadString(kModules, key("%03d_UNAVAIL", n), QStringLiteral("-1")), spec.UnavailableMask);
        spec.SlotMask = 0xFFFFFFFFu;
        ParseHexText(ini.ReadString(kModules, key("%03d_SLOT_AVA", n), QStringLiteral("FFFFFFFF")), spec.SlotMask);
        spec.Status = ini.ReadInteger(kModules, key("%03d_STAT", n), 0);
        // A missing channel count is -1, so the loop does not run and the kinds keep their cleared
        // values.
        for (int i = 0; i < spec.ChannelCount; ++i)
            spec.ChannelKinds[size_t(i)] =
                ini.ReadString(kModules, key2("%03d_TCH%02d", n, i), unknown).left(ModuleSpecStruct::ChannelNameSize - 1);
        return 0;
    }
}

// Unlike ReadModuleSpec, this writes to `spec` only on a match, so after an error the caller still
// has its earlier contents.
int TPlcDb::ReadChannelSpec(const QString &name, ChannelSpecStruct &spec) const
{
    TIniDataBase db(platform::FilePaths::resolveNoCase(m_fileName));
    if (db.LoadStatus() != 0)
        return ErrChannelTableAccess;
    const IniDocument &ini = db.Ini();
    const QString unknown = QStringLiteral("?");

    for (int n = 1;; ++n) {
        // The name is cut before it is compared, so a requested name longer than NameSize - 1
        // characters cannot match. An empty or missing name ends the table.
        const QString kind = ini.ReadString(kChannels, key("%03d_TP", n)).left(ChannelSpecStruct::NameSize - 1);
        if (kind.isEmpty())
            return ErrChannelNotFound;
        if (kind != name)
            continue;
        spec.Name = kind;
        spec.ShortText = ini.ReadString(kChannels, key("%03d_NA", n), unknown).left(ChannelSpecStruct::ShortTextSize - 1);
        spec.Description =
            ini.ReadString(kChannels, key("%03d_DE", n), unknown).left(ChannelSpecStruct::DescriptionSize - 1);
        return 0;
    }
}

// A code may own several rows, so the scan goes on after a match and ends only at a row without an
// owner. A matching row that lacks its module code adds "0".
int TPlcDb::ReadAllowedModules(int32_t code, QStringList &list) const
{
    TIniDataBase db(platform::FilePaths::resolveNoCase(m_fileName));
    if (db.LoadStatus() != 0)
        return ErrAllowedModulesAccess;
    const IniDocument &ini = db.Ini();
    for (int n = 1;; ++n) {
        const int owner = ini.ReadInteger(kEquipment, key("%03d_CTL_CODE", n), -1);
        if (owner == code)
            list.append(ini.ReadString(kEquipment, key("%03d_MOD_CODE", n), QStringLiteral("0")));
        if (owner == -1)
            return 0;
    }
}

// The result points into m_families and belongs to this object; it must not outlive it. Null when
// no family has the code.
const TDeviceFamilySpec *TPlcDb::FindFamily(int32_t code) const
{
    for (const TDeviceFamilySpec &f : m_families)
        if (f.FamilyCode == code)
            return &f;
    return nullptr;
}

// Compares Model, not Code. If several controllers share a model number, the first in file order
// is returned.
const TControllerSpec *TPlcDb::FindControllerByModel(int32_t model) const
{
    for (const TControllerSpec &c : m_controllers)
        if (c.Model == model)
            return &c;
    return nullptr;
}

const TCtrlRackSpec *TPlcDb::FindRack(int32_t code) const
{
    for (const TCtrlRackSpec &r : m_racks)
        if (r.Code == code)
            return &r;
    return nullptr;
}

// Some names share a code, such as EDGT and EDSN with 4001, so a code does not lead back to a
// single name. The table is built on the first call and lives until the program ends.
const std::vector<TPlcDb::NamedCode> &TPlcDb::ChannelKinds()
{
    static const std::vector<NamedCode> table = {
        {"NOCH", 4000}, {"EDGT", 4001}, {"EDSN", 4001}, {"SDGT", 4002}, {"SDLE", 4002},
        {"EANL", 4003}, {"SANL", 4004}, {"FQGE", 4005}, {"FSCT", 4006}, {"FQCT", 4007},
        {"STMC", 4008}, {"SVMC", 4009}, {"R232", 4010}, {"R485", 4011}, {"R235", 4012},
        {"R242", 4013}, {"R422", 4014}, {"ETHN", 4015}, {"PT100", 4016}, {"CBUS", 4017},
    };
    return table;
}

// The rows are not in code order (FQGEN 5014 stands before PANEL 5013), so neither index a row by
// its code nor search by halves.
const std::vector<TPlcDb::NamedCode> &TPlcDb::ModuleKinds()
{
    static const std::vector<NamedCode> table = {
        {"NOTDEF", 5000}, {"PROCES", 5001}, {"PROCIO", 5002}, {"DIGINP", 5003}, {"DIGOUT", 5004},
        {"ANAINP", 5005}, {"ANAOUT", 5006}, {"DIGIOM", 5007}, {"ANAIOM", 5008}, {"FASTCT", 5009},
        {"QUADCT", 5010}, {"STEPCT", 5011}, {"SERVCT", 5012}, {"FQGEN", 5014},  {"PANEL", 5013},
        {"HIBRID", 5015}, {"NETWORK", 5016},
    };
    return table;
}

// The code of a name in a table of them; `missing` when none has the name.
static int codeOfName(const std::vector<TPlcDb::NamedCode> &table, const QString &name, int32_t &code, int missing)
{
    // On a miss `code` keeps the caller's value; only the returned status tells.
    for (const TPlcDb::NamedCode &row : table)
        if (name == QLatin1String(row.name)) {
            code = row.code;
            return 0;
        }
    return missing;
}

int TPlcDb::ChannelKindCode(const QString &name, int32_t &code)
{
    return codeOfName(ChannelKinds(), name, code, ErrChannelKind);
}

int TPlcDb::ModuleKindCode(const QString &name, int32_t &code)
{
    return codeOfName(ModuleKinds(), name, code, ErrModuleKind);
}

QString TPlcDb::FormatPartNumber(int32_t code, const QString &prefix)
{
    QString text = QString::number(code);
    // The later point goes in first, so that it does not shift the place of the earlier one:
    // 102209000 becomes "102209.000" and then "102.209.000". qMin holds the position within a
    // short text, which insert() would otherwise pad with blanks.
    text.insert(qMin<qsizetype>(6, text.size()), QLatin1Char('.'));
    text.insert(qMin<qsizetype>(3, text.size()), QLatin1Char('.'));
    return prefix + text;
}

int TPlcDb::ConvertOldModuleCode(int32_t oldCode, int32_t &current)
{
    current = 0;
    for (const OldCode &row : kOldCodes) {
        // Tested before the comparison, so an `oldCode` of -1 fails instead of matching the end
        // row.
        if (row.oldCode == -1 && row.current == -1)
            break;
        if (row.oldCode == oldCode) {
            current = row.current;
            return 0;
        }
    }
    return ErrOldModuleCode;
}
