#include "korvel/online/TFmPerfilFile.h"

#include "platform/Cp1252.h"
#include "platform/FilePaths.h"
#include "support/IniDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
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

void readDigital(const IniDocument &ini, const QString &section, const DigitalKeys &keys, DigPanelStruct &p)
{
    p.Active = ini.ReadInteger(section, QStringLiteral("ACTIVE"), 0) != 0 ? 1 : 0;
    p.Left = ini.ReadInteger(section, QStringLiteral("LEFT"), 0);
    p.Top = ini.ReadInteger(section, QStringLiteral("TOP"), 0);
    p.Count = 0;
    for (int n = 0; n < kDigChannels; ++n) {
        p.Channels[size_t(n)] = DigChannelStruct();
        const int src = ini.ReadInteger(section, keys.src[n], 0);
        if (src == 0)
            continue;
        DigChannelStruct &c = p.Channels[size_t(p.Count)];
        c.Src = src;
        c.Id = ini.ReadInteger(section, keys.id[n], -1);
        c.Bit = ini.ReadInteger(section, keys.bit[n], -1);
        c.Desc = cut(ini.ReadString(section, keys.desc[n]), kProfileDescLength);
        ++p.Count;
    }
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

void writeDigital(SectionLines &out, const DigitalKeys &keys, const DigPanelStruct &p)
{
    out.add(QStringLiteral("ACTIVE"), p.Active);
    out.add(QStringLiteral("LEFT"), p.Left);
    out.add(QStringLiteral("TOP"), p.Top);
    int k = 0;
    for (const DigChannelStruct &c : p.Channels) {
        if (c.Src == 0)
            continue;
        out.add(keys.src[k], c.Src);
        out.add(keys.id[k], c.Id);
        out.add(keys.bit[k], c.Bit);
        out.add(keys.desc[k], c.Desc);
        ++k;
    }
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
    ai.Active = ini.ReadInteger(aiSection, QStringLiteral("ACTIVE"), 0) != 0 ? 1 : 0;
    ai.Left = ini.ReadInteger(aiSection, QStringLiteral("LEFT"), 0);
    ai.Top = ini.ReadInteger(aiSection, QStringLiteral("TOP"), 0);
    ai.Width = ini.ReadInteger(aiSection, QStringLiteral("WIDTH"), 0);
    ai.Height = ini.ReadInteger(aiSection, QStringLiteral("HEIGHT"), 0);
    ai.Interval = ini.ReadInteger(aiSection, QStringLiteral("AI_INTERVAL"), 3);
    ai.SrcPoints = ini.ReadInteger(aiSection, QStringLiteral("AI_SRC_POINTS"), 100);
    ai.XyGraf = ini.ReadInteger(aiSection, QStringLiteral("AI_XY_GRAF"), 0) != 0 ? 1 : 0;
    ai.Count = 0;
    for (int n = 0; n < kAnaChannels; ++n) {
        ai.Channels[size_t(n)] = AnaInChannelStruct();
        const int src = ini.ReadInteger(aiSection, kAiKeys.src[n], 0);
        if (src == 0)
            continue;
        AnaInChannelStruct &c = ai.Channels[size_t(ai.Count)];
        c.Src = src;
        c.Id = ini.ReadInteger(aiSection, kAiKeys.id[n], -1);
        c.Color = ini.ReadInteger(aiSection, kAiKeys.color[n], 0);
        c.IrMin = ini.ReadFloat(aiSection, kAiKeys.irMin[n], 0);
        c.IrMax = ini.ReadFloat(aiSection, kAiKeys.irMax[n], 4095);
        c.UeMin = ini.ReadFloat(aiSection, kAiKeys.ueMin[n], 0);
        c.UeMax = ini.ReadFloat(aiSection, kAiKeys.ueMax[n], 100);
        c.Unit = cut(ini.ReadString(aiSection, kAiKeys.unit[n], QStringLiteral("?")), kProfileUnitLength);
        c.Desc = cut(ini.ReadString(aiSection, kAiKeys.desc[n]), kProfileDescLength);
        c.AquEn = ini.ReadInteger(aiSection, kAiKeys.aquEn[n], 0) != 0 ? 1 : 0;
        ++ai.Count;
    }

    AnaOutPanelStruct &ao = profile.Ao;
    const QString &aoSection = kAoLookup;
    ao.Active = ini.ReadInteger(aoSection, QStringLiteral("ACTIVE"), 0) != 0 ? 1 : 0;
    ao.Left = ini.ReadInteger(aoSection, QStringLiteral("LEFT"), 0);
    ao.Top = ini.ReadInteger(aoSection, QStringLiteral("TOP"), 0);
    ao.Count = 0;
    for (int n = 0; n < kAnaChannels; ++n) {
        ao.Channels[size_t(n)] = AnaOutChannelStruct();
        const int src = ini.ReadInteger(aoSection, kAoKeys.src[n], 0);
        if (src == 0)
            continue;
        AnaOutChannelStruct &c = ao.Channels[size_t(ao.Count)];
        c.Src = src;
        c.Id = ini.ReadInteger(aoSection, kAoKeys.id[n], -1);
        c.IrMin = ini.ReadFloat(aoSection, kAoKeys.irMin[n], 0);
        c.IrMax = ini.ReadFloat(aoSection, kAoKeys.irMax[n], 4095);
        c.UeMin = ini.ReadFloat(aoSection, kAoKeys.ueMin[n], 0);
        c.UeMax = ini.ReadFloat(aoSection, kAoKeys.ueMax[n], 100);
        c.Unit = cut(ini.ReadString(aoSection, kAoKeys.unit[n], QStringLiteral("?")), kProfileUnitLength);
        c.Desc = cut(ini.ReadString(aoSection, kAoKeys.desc[n]), kProfileDescLength);
        ++ao.Count;
    }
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
    aiLines.add(QStringLiteral("ACTIVE"), ai.Active);
    aiLines.add(QStringLiteral("LEFT"), ai.Left);
    aiLines.add(QStringLiteral("TOP"), ai.Top);
    aiLines.add(QStringLiteral("WIDTH"), ai.Width);
    aiLines.add(QStringLiteral("HEIGHT"), ai.Height);
    aiLines.add(QStringLiteral("AI_SRC_POINTS"), ai.SrcPoints);
    aiLines.add(QStringLiteral("AI_INTERVAL"), ai.Interval);
    aiLines.addBool(QStringLiteral("AI_XY_GRAF"), ai.XyGraf != 0);
    int k = 0;
    for (const AnaInChannelStruct &c : ai.Channels) {
        if (c.Src == 0)
            continue;
        aiLines.add(kAiKeys.src[k], c.Src);
        aiLines.add(kAiKeys.id[k], c.Id);
        aiLines.add(kAiKeys.color[k], c.Color);
        aiLines.add(kAiKeys.irMin[k], number(c.IrMin));
        aiLines.add(kAiKeys.irMax[k], number(c.IrMax));
        aiLines.add(kAiKeys.ueMin[k], number(c.UeMin));
        aiLines.add(kAiKeys.ueMax[k], number(c.UeMax));
        aiLines.add(kAiKeys.unit[k], c.Unit);
        aiLines.add(kAiKeys.desc[k], c.Desc);
        aiLines.addBool(kAiKeys.aquEn[k], c.AquEn != 0);
        ++k;
    }

    const AnaOutPanelStruct &ao = profile.Ao;
    aoLines.add(QStringLiteral("ACTIVE"), ao.Active);
    aoLines.add(QStringLiteral("LEFT"), ao.Left);
    aoLines.add(QStringLiteral("TOP"), ao.Top);
    k = 0;
    for (const AnaOutChannelStruct &c : ao.Channels) {
        if (c.Src == 0)
            continue;
        aoLines.add(kAoKeys.src[k], c.Src);
        aoLines.add(kAoKeys.id[k], c.Id);
        aoLines.add(kAoKeys.irMin[k], number(c.IrMin));
        aoLines.add(kAoKeys.irMax[k], number(c.IrMax));
        aoLines.add(kAoKeys.ueMin[k], number(c.UeMin));
        aoLines.add(kAoKeys.ueMax[k], number(c.UeMax));
        aoLines.add(kAoKeys.unit[k], c.Unit);
        aoLines.add(kAoKeys.desc[k], c.Desc);
        ++k;
    }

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

int TFmPerfilFile::Save(const QString &fileName, ProfileConfigStruct &profile)
{
    if (fileName.isEmpty())
        return -1;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    const QByteArray bytes = WriteText(profile, QLocale().decimalPoint().at(0));
    if (file.write(bytes) != bytes.size() || !platform::FilePaths::commitSave(file))
        return -1;
    if (!QFileInfo(fileName).isFile())
        return FileNotFound;
    profile.Modified = 0;
    return 0;
}
