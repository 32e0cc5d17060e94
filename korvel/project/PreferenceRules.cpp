/*
 * Converts between stored preference values and dialog list items, checks folder lengths and the
 * developer code, and formats the FIFO base as text. Each function works on its arguments and
 * returns a result or changes the placement it is given, so no order of calls is needed between
 * them. The index functions and the value functions are inverses over the valid items; a stored 0
 * stands for a default item.
 */
#include "korvel/project/PreferenceRules.h"

#include "comm/ControllerBases.h"
#include "korvel/project/AppPreferences.h"
#include "korvel/project/ProjectPreferences.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"

#include <QCryptographicHash>

namespace PreferenceRules {

const std::array<FlagBox, 11> FlagBoxes = {{
    {"CbAskRun", OptionFlags::AskRun},
    {"CbAskStop", OptionFlags::AskStop},
    {"CbModelAl", OptionFlags::ModeAlert},
    {"CbENoCmdH", OptionFlags::EditorCmdHints},
    {"CbENoElmH", OptionFlags::EditorElemHints},
    {"CbDNoCmdH", OptionFlags::DebuggerCmdHints},
    {"CbDisComp", OptionFlags::DisableCompile},
    {"CbDateIgnore", OptionFlags::DateIgnore},
    {"CbODub", OptionFlags::NoDupOutput},
    {"CbRDub", OptionFlags::NoDupContact},
    {"CbECK", OptionFlags::NoBlockCheck},
}};

const std::array<ColourBox, 17> ColourBoxes = {{
    {"Col8", PcMaBack},       {"Col9", PcMaLine},        {"ShCol0", PcEdBack},      {"ShCol1", PcEdSelBack},
    {"ShCol2", PcEdLine},     {"ShCol3", PcCsColor},     {"ShCol4", PcTxColor},     {"ShCol5", PcOpColor},
    {"ShCol6", PcOpBack},     {"ShCol7", PcOpChar},      {"ShCol8", PcDcBack},      {"ShCol9", PcDcColor},
    {"ShCol10", PcAcLine},    {"ShCol11", PcDspBack},    {"ShCol12", PcDspChar},    {"ShCol13", PcDspTagBack},
    {"ShCol14", PcDspTagChar},
}};

// A stored 0 selects item 3, which is 2000 ms. Other values must match an item exactly: 1000 gives
// item 1, while 1250 gives -1 and leaves the list without selection.
int RefreshIndex(int32_t storedMs)
{
    if (storedMs == 0)
        return 3;
    for (int i = 0; i < RefreshItems; ++i)
        if (RefreshValue(i) == storedMs)
            return i;
    return -1;
}

// The stored value is the item number plus one, which leaves 0 free to mean the default, item 3 or
// "0.000". So 1 gives item 0, 7 gives item 6 and 8 gives -1.
int LowFloatIndex(int32_t stored)
{
    if (stored == 0)
        return 3;
    return stored >= 1 && stored <= LowFloatItems ? stored - 1 : -1;
}

// Same scheme with six items, but 0 selects item 1, "0.0".
int HighFloatIndex(int32_t stored)
{
    if (stored == 0)
        return 1;
    return stored >= 1 && stored <= HighFloatItems ? stored - 1 : -1;
}

int32_t RefreshValue(int index)
{
    return 500 * (index + 1);
}

int32_t FloatValue(int index)
{
    return index + 1;
}

void StoreDebuggerOptions(int refreshIndex, int lowIndex, int highIndex, DebuggerPlacement &placement)
{
    // An index of -1 keeps a stored value that matches no item. A default stored as 0 becomes
    // explicit once saved: 0 shows item 3, which is written back as 2000.
    if (refreshIndex >= 0)
        placement.RefreshMs = RefreshValue(refreshIndex);
    if (lowIndex >= 0)
        placement.SmallRealFormat = FloatValue(lowIndex);
    if (highIndex >= 0)
        placement.LargeRealFormat = FloatValue(highIndex);
}

int CheckTemplateFolder(const QString &folder)
{
    return folder.size() > TemplateFolderLimit ? ErrTemplateFolder : 0;
}

int CheckProjectsFolder(const QString &folder)
{
    return folder.size() > ProjectsFolderLimit ? ErrProjectsFolder : 0;
}

// The flags must already hold the new state of the box just changed. Checking one box clears the
// other; unchecking it, or changing some other box, returns the flags unchanged.
uint32_t ExclusiveCompileFlags(uint32_t flags, uint32_t justChecked)
{
    if (justChecked == OptionFlags::DateIgnore && (flags & OptionFlags::DateIgnore))
        flags &= ~OptionFlags::DisableCompile;
    else if (justChecked == OptionFlags::DisableCompile && (flags & OptionFlags::DisableCompile))
        flags &= ~OptionFlags::DateIgnore;
    return flags;
}

QString DeveloperCodeHash(const QString &code, const QByteArray &salt)
{
    // The salt bytes come before the UTF-8 code. Changing this order or the text format would make
    // hashes already stored fail the check.
    const QByteArray digest = QCryptographicHash::hash(salt + code.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("sha256:%1:%2").arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(digest.toHex()));
}

QString DefaultDeveloperCodeHash()
{
    // The delivered code under a fixed salt; a site changes it in the settings file.
    static const QString hash = DeveloperCodeHash(QStringLiteral("QM7TRV"), QByteArrayLiteral("korvel-dev-1"));
    return hash;
}

bool CheckDeveloperCode(const QString &code, const QString &storedHash)
{
    const QStringList parts = storedHash.split(QLatin1Char(':'));
    if (parts.size() != 3 || parts[0] != QLatin1String("sha256"))
        return false;
    // Rebuilds the whole text with the stored salt, so the salt part is compared as well as the
    // digest.
    const QString expected = DeveloperCodeHash(code, QByteArray::fromHex(parts[1].toLatin1()));
    // Compared without an early exit.
    if (expected.size() != storedHash.size())
        return false;
    // Collects the differences of all characters. The stored side is lowered because toHex gives
    // lower-case digits, so upper-case hex is accepted; the length test above keeps the index
    // within both texts.
    int diff = 0;
    for (qsizetype i = 0; i < expected.size(); ++i)
        diff |= expected[i].unicode() ^ storedHash[i].toLower().unicode();
    return diff == 0;
}

QStringList FifoBaseListing(int readStatus, const QByteArray &wire)
{
    QStringList lines = {QStringLiteral("Base de configuração das FIFOs"), QString()};
    if (readStatus != 0) {
        QString text = LoadText(readStatus);
        StripMessageKind(text);
        lines << text;
        return lines;
    }
    QByteArray record;
    const int decoded = DecodeFifoBase(wire, record);
    // A positive result is a message number and ends the listing. A negative one adds a warning
    // line, and the record is still listed.
    if (decoded > 0) {
        QString text = LoadText(decoded);
        StripMessageKind(text);
        lines << text;
        return lines;
    }
    if (decoded != 0)
        lines << QStringLiteral("Base da Fifo inválida...");
    const LeReader in(record);
    auto u8 = [&in](qsizetype at) { return int(in.u8At(at)); };
    auto u16 = [&in](qsizetype at) { return int(in.u16At(at)); };
    lines << QString::asprintf("Revision: %d, UsedFifos: %d", u8(FifoBase::Revision), u8(FifoBase::InUse));
    // Lists every FIFO and field of the record, whatever the in-use counts say. A field is read as
    // two single bytes followed by a 16-bit quantity at offset 2.
    for (int f = 0; f < FifoBase::Fifos; ++f) {
        lines << QString::asprintf("Fifo %d: Pages: %d, FNameInx: %02Xh, UsedFields: %d", f, u16(FifoBase::pageCount(f)),
                                   u8(FifoBase::nameIndex(f)), u8(FifoBase::fieldsInUse(f)));
        for (int i = 0; i < FifoBase::Fields; ++i) {
            const qsizetype at = FifoBase::field(f, i);
            lines << QString::asprintf("Field %d: Basic: %02Xh, Derived: %02Xh, Qnty: %d", i, u8(at), u8(at + 1),
                                       u16(at + 2));
        }
    }
    return lines;
}

} // namespace PreferenceRules
