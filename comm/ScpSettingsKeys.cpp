/*
 * Moves communication settings between an INI document and the settings records, driven by two
 * tables that bind a key name to a record field through a member pointer. One table covers the
 * three fixed sections, the other the keys of a channel section, whose name the caller gives.
 * Reading, writing and setting defaults all walk these tables, so a new setting needs a field and
 * one table entry. A load goes from LoadIni to ReadSection and ReadChannel; a save goes from
 * WriteSection and WriteChannel to SaveIni. Both ends of the file handling use code page 1252, the
 * encoding in which text widths are measured.
 */
#include "comm/ScpSettingsKeys.h"

#include "comm/ScpStatus.h"
#include "platform/Cp1252.h"
#include "platform/FilePaths.h"
#include "support/IniDocument.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <vector>

namespace ScpSettingsKeys {

// The key table stores the addresses of these three strings, but ReadSection and WriteSection
// compare the text, so a caller may pass any string with the same content.
const QString PortSection = QStringLiteral("PC_PORT_SESSION");
const QString ServerSection = QStringLiteral("PC_SERVER_SESSION");
const QString WebSection = QStringLiteral("WEB_SERVER_SESSION");

namespace {

// What a text longer than its field does on reading.
enum class TextRule {
    Strict,   // the field stays empty and the read fails with 19015
    Lenient,  // the field stays empty, no error
    ReadOnly, // lenient, and never written
};

// One key of the file, bound to a field of Record. Exactly one of integer, flag and text must be
// set: the functions below test integer, then flag, and take whatever is left as a text, so an
// entry with none of them would go through a null member pointer.
template <class Record>
struct Key {
    const QString *section; // none: the channel sections
    const char *name;
    int32_t Record::*integer = nullptr;
    bool Record::*flag = nullptr;
    QString Record::*text = nullptr;
    int32_t defaultValue = 0;
    const char *defaultText = "";
    // Counts one byte more than the longest text accepted: a width of 16 takes up to 15 bytes.
    int width = 0;
    TextRule rule = TextRule::Strict;
    // Used by ControlCharacterField alone; a text that is too long gives TextOverflow whatever
    // stands here.
    int code = ScpStatus::TextOverflow; // status of a text holding a control character
};

using K = Key<ScpCommSettings>;
using S = ScpCommSettings;

K integer(const QString *sec, const char *name, int32_t S::*f, int32_t def)
{
    K k {sec, name};
    k.integer = f;
    k.defaultValue = def;
    return k;
}

K flag(const QString *sec, const char *name, bool S::*f)
{
    K k {sec, name};
    k.flag = f;
    return k;
}

// The default is kept as a bare pointer, so it must outlive the table, as a string literal does.
K text(const QString *sec, const char *name, QString S::*f, int width, TextRule rule, int code,
       const char *def = "")
{
    K k {sec, name};
    k.text = f;
    k.width = width;
    k.rule = rule;
    k.code = code;
    k.defaultText = def;
    return k;
}

// In the order the file is written.
const std::vector<K> &keys()
{
    using namespace ScpStatus;
    // Built once, on the first call. The order also decides which field ControlCharacterField
    // reports when several hold a control character.
    static const std::vector<K> table = {
        flag(&WebSection, "M_USE_WEB_SERVER", &S::M_USE_WEB_SERVER),
        integer(&WebSection, "M_WEB_SERVER_PORT", &S::M_WEB_SERVER_PORT, 5000),
        text(&WebSection, "M_WEB_SERVER_NAME", &S::M_WEB_SERVER_NAME, S::WebServerNameWidth, TextRule::Lenient,
             TextOverflow, kDefaultWebServerName),
        text(&WebSection, "M_WEB_LINK_NAME", &S::M_WEB_LINK_NAME, S::WebLinkWidth, TextRule::Lenient, TextOverflow),
        text(&WebSection, "M_WEB_USER_NAME", &S::M_WEB_USER_NAME, S::WebUserWidth, TextRule::Lenient, TextOverflow),

        flag(&ServerSection, "M_USE_SCP_SERVER", &S::M_USE_SCP_SERVER),
        text(&ServerSection, "M_SCP_SERVER_CLASS", &S::M_SCP_SERVER_CLASS, S::ServerClassWidth, TextRule::Strict,
             ServerClassMissing),
        text(&ServerSection, "M_SCP_SERVER_NAME", &S::M_SCP_SERVER_NAME, S::ServerNameWidth, TextRule::Strict,
             ServerNameMissing),
        text(&ServerSection, "M_SCP_SERVER_FILE", &S::M_SCP_SERVER_FILE, S::ServerFileWidth, TextRule::ReadOnly,
             ServerNameMissing),
        text(&ServerSection, "M_SERVER_HOST_NAME", &S::M_SERVER_HOST_NAME, S::ServerHostWidth, TextRule::Strict,
             ServerHostMissing),
        text(&ServerSection, "M_SERVER_IPADD", &S::M_SERVER_IPADD, S::ServerIpWidth, TextRule::Strict,
             ServerHostMissing),
        integer(&ServerSection, "M_SERVER_PORT", &S::M_SERVER_PORT, 2000),
        integer(&ServerSection, "M_SERVER_TMO", &S::M_SERVER_TMO, 5000),

        flag(&PortSection, "pcpsTCP", &S::pcpsTCP),
        integer(&PortSection, "pcpsPort", &S::pcpsPort, 1),
        integer(&PortSection, "pcpsBaud", &S::pcpsBaud, 9600),
        integer(&PortSection, "pcpsParity", &S::pcpsParity, 0),
        integer(&PortSection, "pcpsStopBits", &S::pcpsStopBits, 1),
        integer(&PortSection, "pcpsDataBits", &S::pcpsDataBits, 8),
        integer(&PortSection, "pcpsRespThreadTmo", &S::pcpsRespThreadTmo, 3000),
        integer(&PortSection, "MAX_DATA_FRAME_LEN", &S::MAX_DATA_FRAME_LEN, 249),
        integer(&PortSection, "pcpsDlyStartTransmition", &S::pcpsDlyStartTransmition, 5),
        integer(&PortSection, "pcpsFailFramesToReset", &S::pcpsFailFramesToReset, 20),
        integer(&PortSection, "pcpsScpRespTmo", &S::pcpsScpRespTmo, 800),
        integer(&PortSection, "pcpsScpConexTmo", &S::pcpsScpConexTmo, 350),
        integer(&PortSection, "pcpsScpComRetry", &S::pcpsScpComRetry, 3),
        integer(&PortSection, "pcpsScpConnectionRetry", &S::pcpsScpConnectionRetry, 1),
        integer(&PortSection, "pcpsScpInterCharTmo", &S::pcpsScpInterCharTmo, 200),
        integer(&PortSection, "pcpsShortModemTmo", &S::pcpsShortModemTmo, 500),
        integer(&PortSection, "pcpsModemFastResponse", &S::pcpsModemFastResponse, 2000),
        integer(&PortSection, "pcpsModemConnectTmo", &S::pcpsModemConnectTmo, 45000),
        integer(&PortSection, "pcpsModemDiscTmo", &S::pcpsModemDiscTmo, 5000),
        flag(&PortSection, "pcpsAutoConnect", &S::pcpsAutoConnect),
        flag(&PortSection, "pcpsRS485Suport", &S::pcpsRS485Suport),
        integer(&PortSection, "pcpsRS485ExtraBytes", &S::pcpsRS485ExtraBytes, 1),
        integer(&PortSection, "pcpsRS485RemRtsOffTime", &S::pcpsRS485RemRtsOffTime, 0),
        integer(&PortSection, "pcpsRS485RTSExtTime", &S::pcpsRS485RTSExtTime, 0),
        // An integer, not a flag: the value read is the value written back.
        integer(&PortSection, "pcpsDataRadioSuport", &S::pcpsDataRadioSuport, 0),
        integer(&PortSection, "pcpsRadioExtraBytes", &S::pcpsRadioExtraBytes, 0),
        integer(&PortSection, "pcpsRadioRemCarrierOffTime", &S::pcpsRadioRemCarrierOffTime, 20),
        integer(&PortSection, "pcpsRadioRTSExtTime", &S::pcpsRadioRTSExtTime, 20),
        flag(&PortSection, "pcpsModemSuport", &S::pcpsModemSuport),
        integer(&PortSection, "pcpsModemPort", &S::pcpsModemPort, 0),
        text(&PortSection, "pcpsPhone", &S::pcpsPhone, S::PhoneWidth, TextRule::Strict, NoPhone),
        text(&PortSection, "pcpsModemCheckString", &S::pcpsModemCheckString, S::ModemStringWidth, TextRule::Strict,
             ModemStringMissing, "AT"),
        text(&PortSection, "pcpsModemResetString", &S::pcpsModemResetString, S::ModemStringWidth, TextRule::Strict,
             ModemStringMissing, "ATZ"),
        text(&PortSection, "pcpsModemInitString", &S::pcpsModemInitString, S::ModemInitWidth, TextRule::Strict,
             ModemStringMissing, "ATV0 E0 F1 H0r"),
        text(&PortSection, "pcpsModemDialString", &S::pcpsModemDialString, S::ModemStringWidth, TextRule::Strict,
             ModemStringMissing, "ATD"),
        text(&PortSection, "pcpsModemExitString", &S::pcpsModemExitString, S::ModemStringWidth, TextRule::Strict,
             ModemStringMissing, "+++"),
        text(&PortSection, "pcpsModemHangupString", &S::pcpsModemHangupString, S::ModemStringWidth,
             TextRule::Strict, ModemStringMissing, "ATH0"),
        text(&PortSection, "pcpsModemAnswerString", &S::pcpsModemAnswerString, S::ModemStringWidth,
             TextRule::Strict, ModemStringMissing, "ATA"),
    };
    return table;
}

template <class F>
void forEachKey(F &&f)
{
    for (const K &k : keys())
        f(k);
}

using C = ScpChannelSettings;
using CK = Key<C>;

// The keys of one channel section. Their section pointer is null, so they must not be passed to
// code that dereferences it, as ReadSection and WriteSection do; the channel functions take the
// section name as an argument instead.
const std::array<CK, 8> &channelKeys()
{
    static const std::array<CK, 8> table = [] {
        std::array<CK, 8> t {};
        t[0] = CK {nullptr, "IP"};
        // Rule and code keep their initial values: an address that is too long is an error, and
        // the default is an empty text.
        t[0].text = &C::ip;
        t[0].width = C::IpWidth;
        // Filled by position: section, name, integer, flag, text, default value. Reordering the
        // members of Key would shift these entries.
        t[1] = CK {nullptr, "PORT", &C::port, nullptr, nullptr, 1001};
        t[2] = CK {nullptr, "UDP", nullptr, &C::udp};
        t[3] = CK {nullptr, "BROADCAST", nullptr, &C::broadcast};
        t[4] = CK {nullptr, "pcpsFailFramesToReset", &C::failFramesToReset, nullptr, nullptr, 20};
        t[5] = CK {nullptr, "pcpsScpRespTmo", &C::respTmo, nullptr, nullptr, 800};
        t[6] = CK {nullptr, "pcpsScpConexTmo", &C::conexTmo, nullptr, nullptr, 350};
        t[7] = CK {nullptr, "pcpsScpTransmitTimeout", &C::transmitTmo, nullptr, nullptr, 300};
        return t;
    }();
    return table;
}

// A flag has no default of its own in the table and becomes false, which matches the fallback in
// readKey.
template <class R>
void setDefault(const Key<R> &k, R &r)
{
    if (k.integer)
        r.*k.integer = k.defaultValue;
    else if (k.flag)
        r.*k.flag = false;
    else
        r.*k.text = QString::fromLatin1(k.defaultText);
}

// Sets error on a strict text that does not fit but never clears it, so one variable can collect
// the outcome of several sections; the caller must start it at 0. Integers are stored as read,
// with no range check here.
template <class R>
void readKey(const IniDocument &ini, const QString &section, const Key<R> &k, R &r, int &error)
{
    const QString name = QString::fromLatin1(k.name);
    if (k.integer) {
        r.*k.integer = ini.ReadInteger(section, name, k.defaultValue);
    } else if (k.flag) {
        r.*k.flag = ini.ReadBool(section, name, false);
    } else {
        const QString v = ini.ReadString(section, name, QString::fromLatin1(k.defaultText));
        // The length is taken in encoded bytes, not in QString characters. With a width of 16, 15
        // bytes are kept and 16 are refused; the text is dropped whole rather than cut, so no
        // shortened name or number is used by mistake.
        if (platform::Cp1252::encode(v).size() > k.width - 1) {
            if (k.rule == TextRule::Strict)
                error = ScpStatus::TextOverflow;
            r.*k.text = QString();
        } else {
            r.*k.text = v;
        }
    }
}

// Writes a value even when it equals its default. A read-only text falls through every branch, so
// the document is not touched for it.
template <class R>
void writeKey(IniDocument &ini, const QString &section, const Key<R> &k, const R &r)
{
    const QString name = QString::fromLatin1(k.name);
    if (k.integer)
        ini.WriteInteger(section, name, r.*k.integer);
    else if (k.flag)
        ini.WriteBool(section, name, r.*k.flag);
    else if (k.rule != TextRule::ReadOnly)
        ini.WriteString(section, name, r.*k.text);
}

// Tab, carriage return and line feed count too. A line feed matters most: LoadIni cuts the file at
// each one, so a value holding it would come back as two lines.
bool hasControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20; });
}

} // namespace

QString ResolvePath(const QString &fileName)
{
    if (fileName.isEmpty())
        return QString();
    // A relative name is first made absolute against the current directory, then matched without
    // regard to case.
    return platform::FilePaths::resolveNoCase(QFileInfo(fileName).absoluteFilePath());
}

bool LoadIni(const QString &path, IniDocument &ini)
{
    // The isFile test turns away a folder as well as a missing path. On each false return the
    // document is left unchanged.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The file is opened without text mode, so the carriage return of a CRLF line is still at its
    // end when the lines are handed over. A file ending in a line feed gives an empty last line.
    const QString text = platform::Cp1252::decode(f.readAll());
    ini.setLines(text.split(QLatin1Char('\n')));
    return true;
}

// Looks only for the port section; no key is read, so a file with bad values still gives 0.
int CheckSettingsFile(const QString &path)
{
    IniDocument ini;
    if (!LoadIni(path, ini))
        return ScpStatus::SettingsFileAccess;
    return ini.SectionExists(PortSection) ? 0 : ScpStatus::BadSettingsFile;
}

bool SaveIni(const QString &path, const IniDocument &ini)
{
    // The separator goes between lines, not after the last: two lines a and b become a, CR, LF, b.
    // A final line break needs an empty last line in the document.
    return platform::FilePaths::writeWhole(path, platform::Cp1252::encode(ini.lines().join(QLatin1String("\r\n"))));
}

// The channel list and its count have no key in this table and keep their values; each channel is
// reset through the other overload.
void SetDefaults(ScpCommSettings &record)
{
    forEachKey([&](const K &k) { setDefault(k, record); });
}

void SetDefaults(ScpChannelSettings &channel)
{
    for (const CK &k : channelKeys())
        setDefault(k, channel);
}

// A section name that matches none of the three reads nothing and raises no error.
void ReadSection(const IniDocument &ini, const QString &section, ScpCommSettings &record, int &error)
{
    forEachKey([&](const K &k) {
        if (*k.section == section)
            readKey(ini, section, k, record, error);
    });
}

void ReadChannel(const IniDocument &ini, const QString &section, ScpChannelSettings &channel, int &error)
{
    for (const CK &k : channelKeys())
        readKey(ini, section, k, channel, error);
}

// Changes only the keys of the table that belong to this section.
void WriteSection(IniDocument &ini, const QString &section, const ScpCommSettings &record)
{
    forEachKey([&](const K &k) {
        if (*k.section == section)
            writeKey(ini, section, k, record);
    });
}

void WriteChannel(IniDocument &ini, const QString &section, const ScpChannelSettings &channel)
{
    for (const CK &k : channelKeys())
        writeKey(ini, section, k, channel);
}

// The walk cannot stop early, so the test on code keeps the first hit. With control characters in
// both M_WEB_USER_NAME and pcpsPhone the result is 19015, as the web section comes first in the
// table; in pcpsPhone alone it is 19081. Channel addresses are looked at last.
int ControlCharacterField(const ScpCommSettings &record)
{
    int code = 0;
    forEachKey([&](const K &k) {
        if (code == 0 && k.text && hasControlCharacter(record.*k.text))
            code = k.code;
    });
    // The count comes from the record and may be out of range: -3 becomes 0, and a value above
    // MaxChannels is cut to it, which keeps the index inside the array.
    const int count = std::clamp(int(record.channelCount), 0, ScpCommSettings::MaxChannels);
    for (int i = 0; i < count && code == 0; ++i)
        if (hasControlCharacter(record.channels[size_t(i)].ip))
            code = ScpStatus::TextOverflow;
    return code;
}

} // namespace ScpSettingsKeys
