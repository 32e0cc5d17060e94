#include "korvel/online/TFmPerfilFile.h"

#include "platform/Cp1252.h"
#include "platform/FilePaths.h"
#include "platform/SaveFile.h"
#include "support/IniDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace {

const QString kGlobal = QStringLiteral("GLOBAL_SESSION");
const QString kDi = QStringLiteral("DI_CFG_SESSION");
const QString kDo = QStringLiteral("DO_CFG_SESSION");
const QString kAi = QStringLiteral("AI_CFG_SESSION");
const QString kAo = QStringLiteral("AO_CFG_SESSION");
// The document looks sections up by their case-folded names: a name given folded
// folds without a copy.
const QString kDiLookup = kDi.toCaseFolded();
const QString kDoLookup = kDo.toCaseFolded();
const QString kAiLookup = kAi.toCaseFolded();
const QString kAoLookup = kAo.toCaseFolded();

// The keys "<name>0" .. "<name>23" of one channel field, made once: a read looks up
// some two hundred channel keys.
class Keys
{
public:
    explicit Keys(const char *name)
    {
        for (int n = 0; n < kDigChannels; ++n)
            m_keys[size_t(n)] = QString::fromLatin1(name) + QString::number(n);
    }
    const QString &operator[](int n) const { return m_keys[size_t(n)]; }

private:
    static_assert(kDigChannels >= kAnaChannels);
    std::array<QString, kDigChannels> m_keys;
};

struct DigitalKeys {
    Keys src, id, bit, desc;
};
const DigitalKeys kDiKeys{Keys("DISRC"), Keys("DI_ID"), Keys("DIBIT"), Keys("DIDESC")};
const DigitalKeys kDoKeys{Keys("DOSRC"), Keys("DO_ID"), Keys("DOBIT"), Keys("DODESC")};

struct AnalogInKeys {
    Keys src, id, color, irMin, irMax, ueMin, ueMax, unit, desc, aquEn;
};
const AnalogInKeys kAiKeys{Keys("AISRC"),   Keys("AI_ID"),   Keys("AICOLOR"), Keys("AIIRMIN"), Keys("AIIRMAX"),
                           Keys("AIUEMIN"), Keys("AIUEMAX"), Keys("AIUNIT"),  Keys("AIDESC"),  Keys("AIAQUEN")};

struct AnalogOutKeys {
    Keys src, id, irMin, irMax, ueMin, ueMax, unit, desc;
};
const AnalogOutKeys kAoKeys{Keys("AOSRC"),   Keys("AO_ID"),   Keys("AOIRMIN"), Keys("AOIRMAX"),
                            Keys("AOUEMIN"), Keys("AOUEMAX"), Keys("AOUNIT"),  Keys("AODESC")};

QString cut(const QString &text, int length)
{
    return text.left(length);
}

// The lines of a file's bytes, cut at CR LF, CR or LF (an empty piece after the last
// break included), each decoded on its own.
QStringList textLines(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();
    QStringList lines;
    lines.reserve(1 + std::count_if(data, data + size, [](char c) { return c == '\r' || c == '\n'; }));
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] != '\r' && data[i] != '\n')
            continue;
        lines << platform::Cp1252::decode(data + start, i - start);
        if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    lines << platform::Cp1252::decode(data + start, size - start);
    return lines;
}

// The keys every panel's section opens with: shown, and where.
template <typename Panel>
void readPlacement(const IniDocument &ini, const QString &section, Panel &p)
{
    p.Active = ini.ReadInteger(section, QStringLiteral("ACTIVE"), 0) != 0 ? 1 : 0;
    p.Left = ini.ReadInteger(section, QStringLiteral("LEFT"), 0);
    p.Top = ini.ReadInteger(section, QStringLiteral("TOP"), 0);
}

// A panel's channels: each of the `count` stored ones with a tag type (key src), packed
// from the first; readRest(channel, stored index) reads its other keys.
template <typename Panel, typename ReadRest>
void readChannels(const IniDocument &ini, const QString &section, const Keys &src, int count, Panel &p,
                  const ReadRest &readRest)
{
    p.Count = 0;
    for (int n = 0; n < count; ++n) {
        p.Channels[size_t(n)] = {};
        const int type = ini.ReadInteger(section, src[n], 0);
        if (type == 0)
            continue;
        auto &c = p.Channels[size_t(p.Count)];
        c.Src = type;
        readRest(c, n);
        ++p.Count;
    }
}

void readDigital(const IniDocument &ini, const QString &section, const DigitalKeys &keys, DigPanelStruct &p)
{
    readPlacement(ini, section, p);
    readChannels(ini, section, keys.src, kDigChannels, p, [&](DigChannelStruct &c, int n) {
        c.Id = ini.ReadInteger(section, keys.id[n], -1);
        c.Bit = ini.ReadInteger(section, keys.bit[n], -1);
        c.Desc = cut(ini.ReadString(section, keys.desc[n]), kProfileDescLength);
    });
}

// The channels of an analog panel (input or output: the input's colour and acquisition
// keys besides), each stored one with a tag type packed from the first.
template <typename Panel, typename KeySet>
void readAnalog(const IniDocument &ini, const QString &section, const KeySet &keys, Panel &p)
{
    readChannels(ini, section, keys.src, kAnaChannels, p, [&](auto &c, int n) {
        c.Id = ini.ReadInteger(section, keys.id[n], -1);
        if constexpr (requires { keys.color; })
            c.Color = ini.ReadInteger(section, keys.color[n], 0);
        c.IrMin = ini.ReadFloat(section, keys.irMin[n], 0);
        c.IrMax = ini.ReadFloat(section, keys.irMax[n], 4095);
        c.UeMin = ini.ReadFloat(section, keys.ueMin[n], 0);
        c.UeMax = ini.ReadFloat(section, keys.ueMax[n], 100);
        c.Unit = cut(ini.ReadString(section, keys.unit[n], QStringLiteral("?")), kProfileUnitLength);
        c.Desc = cut(ini.ReadString(section, keys.desc[n]), kProfileDescLength);
        if constexpr (requires { keys.aquEn; })
            c.AquEn = ini.ReadInteger(section, keys.aquEn[n], 0) != 0 ? 1 : 0;
    });
}

// Appends a line's text as written: Windows-1252, and a CR or LF in a text value as a
// blank, so that the value cannot break its line.
void appendText(QByteArray &out, QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        out += char(u == u'\r' || u == u'\n' ? ' ' : platform::Cp1252::fromUnicode(u));
    }
}

void appendLine(QByteArray &out, QStringView text)
{
    appendText(out, text);
    out += "\r\n";
}

// The "key=value" lines of one section in the file's bytes, in the order written. Every
// key a profile writes is distinct, so the lines are those an INI document would give.
class SectionLines
{
public:
    void add(const QString &key, QStringView value)
    {
        appendText(m_bytes, key);
        m_bytes += '=';
        appendLine(m_bytes, value);
    }
    void add(const QString &key, int value)
    {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        add(key, QLatin1StringView(digits, end - digits));
    }
    void add(const QString &key, QLatin1StringView value)
    {
        appendText(m_bytes, key);
        m_bytes += '=';
        m_bytes += QByteArrayView(value.data(), value.size());
        m_bytes += "\r\n";
    }
    void addBool(const QString &key, bool value) { add(key, value ? QLatin1StringView("1") : QLatin1StringView("0")); }
    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

template <typename Panel>
void writePlacement(SectionLines &out, const Panel &p)
{
    out.add(QStringLiteral("ACTIVE"), p.Active);
    out.add(QStringLiteral("LEFT"), p.Left);
    out.add(QStringLiteral("TOP"), p.Top);
}

// A panel's channels with a tag type, numbered from 0 in their order: the tag type and
// identifier, then what writeRest(channel, number) writes.
template <typename Panel, typename KeySet, typename WriteRest>
void writeChannels(SectionLines &out, const KeySet &keys, const Panel &p, const WriteRest &writeRest)
{
    int k = 0;
    for (const auto &c : p.Channels) {
        if (c.Src == 0)
            continue;
        out.add(keys.src[k], c.Src);
        out.add(keys.id[k], c.Id);
        writeRest(c, k);
        ++k;
    }
}

void writeDigital(SectionLines &out, const DigitalKeys &keys, const DigPanelStruct &p)
{
    writePlacement(out, p);
    writeChannels(out, keys, p, [&](const DigChannelStruct &c, int k) {
        out.add(keys.bit[k], c.Bit);
        out.add(keys.desc[k], c.Desc);
    });
}

// The channels of an analog panel in the order the file keeps their keys.
template <typename Panel, typename KeySet, typename Number>
void writeAnalog(SectionLines &out, const KeySet &keys, const Panel &p, const Number &number)
{
    writeChannels(out, keys, p, [&](const auto &c, int k) {
        if constexpr (requires { keys.color; })
            out.add(keys.color[k], c.Color);
        out.add(keys.irMin[k], number(c.IrMin));
        out.add(keys.irMax[k], number(c.IrMax));
        out.add(keys.ueMin[k], number(c.UeMin));
        out.add(keys.ueMax[k], number(c.UeMax));
        out.add(keys.unit[k], c.Unit);
        out.add(keys.desc[k], c.Desc);
        if constexpr (requires { keys.aquEn; })
            out.addBool(keys.aquEn[k], c.AquEn != 0);
    });
}

} // namespace

void TFmPerfilFile::ResetProfile(ProfileConfigStruct &profile)
{
    profile = ProfileConfigStruct();
    profile.Ai.Interval = 3;
    profile.Ai.SrcPoints = 100;
    for (AnaInChannelStruct &c : profile.Ai.Channels) {
        c.IrMax = 4095.0;
        c.UeMax = 100.0;
        c.Unit = QStringLiteral("?");
    }
    for (AnaOutChannelStruct &c : profile.Ao.Channels) {
        c.IrMax = 4095.0;
        c.UeMax = 100.0;
        c.Unit = QStringLiteral("?");
    }
}

void TFmPerfilFile::ReadText(const QByteArray &bytes, ProfileConfigStruct &profile)
{
    IniDocument ini;
    ini.setLines(textLines(bytes));
    readDigital(ini, kDiLookup, kDiKeys, profile.Di);
    readDigital(ini, kDoLookup, kDoKeys, profile.Do);

    AnaInPanelStruct &ai = profile.Ai;
    const QString &aiSection = kAiLookup;
    readPlacement(ini, aiSection, ai);
    ai.Width = ini.ReadInteger(aiSection, QStringLiteral("WIDTH"), 0);
    ai.Height = ini.ReadInteger(aiSection, QStringLiteral("HEIGHT"), 0);
    ai.Interval = ini.ReadInteger(aiSection, QStringLiteral("AI_INTERVAL"), 3);
    ai.SrcPoints = ini.ReadInteger(aiSection, QStringLiteral("AI_SRC_POINTS"), 100);
    ai.XyGraf = ini.ReadInteger(aiSection, QStringLiteral("AI_XY_GRAF"), 0) != 0 ? 1 : 0;
    readAnalog(ini, aiSection, kAiKeys, ai);

    readPlacement(ini, kAoLookup, profile.Ao);
    readAnalog(ini, kAoLookup, kAoKeys, profile.Ao);
    profile.Modified = 0;
}

int TFmPerfilFile::Load(const QString &fileName, ProfileConfigStruct &profile)
{
    QFile file(fileName);
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        return FileNotFound;
    // A file far beyond any real profile is refused before its text is read.
    if (file.size() > MaxFileSize)
        return TooLarge;
    ReadText(file.readAll(), profile);
    return 0;
}

QString TFmPerfilFile::FormatNumber(double value, QChar decimalPoint)
{
    QString text = QString::number(value, 'g', 15);
    if (decimalPoint != QLatin1Char('.'))
        text.replace(QLatin1Char('.'), decimalPoint);
    return text;
}

QByteArray TFmPerfilFile::WriteText(const ProfileConfigStruct &profile, QChar decimalPoint)
{
    // Every section is present, in its order, even when it holds no key.
    SectionLines global, di, dout, aiLines, aoLines;
    writeDigital(di, kDiKeys, profile.Di);
    writeDigital(dout, kDoKeys, profile.Do);
    const auto number = [decimalPoint](double v) { return FormatNumber(v, decimalPoint); };

    const AnaInPanelStruct &ai = profile.Ai;
    writePlacement(aiLines, ai);
    aiLines.add(QStringLiteral("WIDTH"), ai.Width);
    aiLines.add(QStringLiteral("HEIGHT"), ai.Height);
    aiLines.add(QStringLiteral("AI_SRC_POINTS"), ai.SrcPoints);
    aiLines.add(QStringLiteral("AI_INTERVAL"), ai.Interval);
    aiLines.addBool(QStringLiteral("AI_XY_GRAF"), ai.XyGraf != 0);
    writeAnalog(aiLines, kAiKeys, ai, number);

    writePlacement(aoLines, profile.Ao);
    writeAnalog(aoLines, kAoKeys, profile.Ao, number);

    // The two header lines and an empty line, then each section header followed by an
    // empty line and the section's keys.
    QByteArray out;
    out.reserve(1024 + di.bytes().size() + dout.bytes().size() + aiLines.bytes().size() + aoLines.bytes().size());
    appendLine(out, u"Velm Rizadiruro - Indústria e Comércio LTDA");
    appendLine(out, QStringLiteral("Versão: %1").arg(FormatVersion));
    appendLine(out, {});
    const std::pair<const QString &, const SectionLines &> sections[] = {
        {kGlobal, global}, {kDi, di}, {kDo, dout}, {kAi, aiLines}, {kAo, aoLines}};
    for (const auto &[name, keys] : sections) {
        appendLine(out, QString(QLatin1Char('[') + name + QLatin1Char(']')));
        out += keys.bytes();
        appendLine(out, {});
    }
    return out;
}

int TFmPerfilFile::Save(const QString &fileName, ProfileConfigStruct &profile, int *systemError)
{
    if (systemError)
        *systemError = 0;
    if (fileName.isEmpty())
        return -1;
    platform::SaveFile file(fileName);
    const auto failed = [&file, systemError] {
        if (systemError)
            *systemError = file.systemError();
        return -1;
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed();
    const QByteArray bytes = WriteText(profile, QLocale().decimalPoint().at(0));
    if (file.write(bytes) != bytes.size() || !platform::FilePaths::commitSave(file))
        return failed();
    if (!QFileInfo(fileName).isFile())
        return FileNotFound;
    profile.Modified = 0;
    return 0;
}
