#include "korvel/online/TFmPerfilFile.h"

#include "platform/Cp1252.h"
#include "platform/FilePaths.h"
#include "support/IniDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

namespace {

const QString kGlobal = QStringLiteral("GLOBAL_SESSION");
const QString kDi = QStringLiteral("DI_CFG_SESSION");
const QString kDo = QStringLiteral("DO_CFG_SESSION");
const QString kAi = QStringLiteral("AI_CFG_SESSION");
const QString kAo = QStringLiteral("AO_CFG_SESSION");

QString key(const char *name, int k)
{
    return QString::fromLatin1(name) + QString::number(k);
}

QString cut(const QString &text, int length)
{
    return text.left(length);
}

void readDigital(const IniDocument &ini, const QString &section, const QString &prefix, DigPanelStruct &p)
{
    p.Active = ini.ReadInteger(section, QStringLiteral("ACTIVE"), 0) != 0 ? 1 : 0;
    p.Left = ini.ReadInteger(section, QStringLiteral("LEFT"), 0);
    p.Top = ini.ReadInteger(section, QStringLiteral("TOP"), 0);
    p.Count = 0;
    for (int n = 0; n < kDigChannels; ++n) {
        p.Channels[size_t(n)] = DigChannelStruct();
        const int src = ini.ReadInteger(section, prefix + QStringLiteral("SRC") + QString::number(n), 0);
        if (src == 0)
            continue;
        DigChannelStruct &c = p.Channels[size_t(p.Count)];
        c.Src = src;
        c.Id = ini.ReadInteger(section, prefix + QStringLiteral("_ID") + QString::number(n), -1);
        c.Bit = ini.ReadInteger(section, prefix + QStringLiteral("BIT") + QString::number(n), -1);
        c.Desc = cut(ini.ReadString(section, prefix + QStringLiteral("DESC") + QString::number(n)), kProfileDescLength);
        ++p.Count;
    }
}

void writeDigital(IniDocument &ini, const QString &section, const QString &prefix, const DigPanelStruct &p)
{
    ini.WriteInteger(section, QStringLiteral("ACTIVE"), p.Active);
    ini.WriteInteger(section, QStringLiteral("LEFT"), p.Left);
    ini.WriteInteger(section, QStringLiteral("TOP"), p.Top);
    int k = 0;
    for (const DigChannelStruct &c : p.Channels) {
        if (c.Src == 0)
            continue;
        const QString n = QString::number(k++);
        ini.WriteInteger(section, prefix + QStringLiteral("SRC") + n, c.Src);
        ini.WriteInteger(section, prefix + QStringLiteral("_ID") + n, c.Id);
        ini.WriteInteger(section, prefix + QStringLiteral("BIT") + n, c.Bit);
        ini.WriteString(section, prefix + QStringLiteral("DESC") + n, c.Desc);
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
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    IniDocument ini;
    ini.setLines(platform::Cp1252::decode(bytes).split(lineEnd));
    readDigital(ini, kDi, QStringLiteral("DI"), profile.Di);
    readDigital(ini, kDo, QStringLiteral("DO"), profile.Do);

    AnaInPanelStruct &ai = profile.Ai;
    ai.Active = ini.ReadInteger(kAi, QStringLiteral("ACTIVE"), 0) != 0 ? 1 : 0;
    ai.Left = ini.ReadInteger(kAi, QStringLiteral("LEFT"), 0);
    ai.Top = ini.ReadInteger(kAi, QStringLiteral("TOP"), 0);
    ai.Width = ini.ReadInteger(kAi, QStringLiteral("WIDTH"), 0);
    ai.Height = ini.ReadInteger(kAi, QStringLiteral("HEIGHT"), 0);
    ai.Interval = ini.ReadInteger(kAi, QStringLiteral("AI_INTERVAL"), 3);
    ai.SrcPoints = ini.ReadInteger(kAi, QStringLiteral("AI_SRC_POINTS"), 100);
    ai.XyGraf = ini.ReadInteger(kAi, QStringLiteral("AI_XY_GRAF"), 0) != 0 ? 1 : 0;
    ai.Count = 0;
    for (int n = 0; n < kAnaChannels; ++n) {
        ai.Channels[size_t(n)] = AnaInChannelStruct();
        const int src = ini.ReadInteger(kAi, key("AISRC", n), 0);
        if (src == 0)
            continue;
        AnaInChannelStruct &c = ai.Channels[size_t(ai.Count)];
        c.Src = src;
        c.Id = ini.ReadInteger(kAi, key("AI_ID", n), -1);
        c.Color = ini.ReadInteger(kAi, key("AICOLOR", n), 0);
        c.IrMin = ini.ReadFloat(kAi, key("AIIRMIN", n), 0);
        c.IrMax = ini.ReadFloat(kAi, key("AIIRMAX", n), 4095);
        c.UeMin = ini.ReadFloat(kAi, key("AIUEMIN", n), 0);
        c.UeMax = ini.ReadFloat(kAi, key("AIUEMAX", n), 100);
        c.Unit = cut(ini.ReadString(kAi, key("AIUNIT", n), QStringLiteral("?")), kProfileUnitLength);
        c.Desc = cut(ini.ReadString(kAi, key("AIDESC", n)), kProfileDescLength);
        c.AquEn = ini.ReadInteger(kAi, key("AIAQUEN", n), 0) != 0 ? 1 : 0;
        ++ai.Count;
    }

    AnaOutPanelStruct &ao = profile.Ao;
    ao.Active = ini.ReadInteger(kAo, QStringLiteral("ACTIVE"), 0) != 0 ? 1 : 0;
    ao.Left = ini.ReadInteger(kAo, QStringLiteral("LEFT"), 0);
    ao.Top = ini.ReadInteger(kAo, QStringLiteral("TOP"), 0);
    ao.Count = 0;
    for (int n = 0; n < kAnaChannels; ++n) {
        ao.Channels[size_t(n)] = AnaOutChannelStruct();
        const int src = ini.ReadInteger(kAo, key("AOSRC", n), 0);
        if (src == 0)
            continue;
        AnaOutChannelStruct &c = ao.Channels[size_t(ao.Count)];
        c.Src = src;
        c.Id = ini.ReadInteger(kAo, key("AO_ID", n), -1);
        c.IrMin = ini.ReadFloat(kAo, key("AOIRMIN", n), 0);
        c.IrMax = ini.ReadFloat(kAo, key("AOIRMAX", n), 4095);
        c.UeMin = ini.ReadFloat(kAo, key("AOUEMIN", n), 0);
        c.UeMax = ini.ReadFloat(kAo, key("AOUEMAX", n), 100);
        c.Unit = cut(ini.ReadString(kAo, key("AOUNIT", n), QStringLiteral("?")), kProfileUnitLength);
        c.Desc = cut(ini.ReadString(kAo, key("AODESC", n)), kProfileDescLength);
        ++ao.Count;
    }
    profile.Modified = 0;
}

int TFmPerfilFile::Load(const QString &fileName, ProfileConfigStruct &profile)
{
    QFile file(fileName);
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        return FileNotFound;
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
    IniDocument ini;
    // The sections in their order, each present even when it holds no key.
    ini.setLines({QLatin1Char('[') + kGlobal + QLatin1Char(']'), QLatin1Char('[') + kDi + QLatin1Char(']'),
                  QLatin1Char('[') + kDo + QLatin1Char(']'), QLatin1Char('[') + kAi + QLatin1Char(']'),
                  QLatin1Char('[') + kAo + QLatin1Char(']')});
    writeDigital(ini, kDi, QStringLiteral("DI"), profile.Di);
    writeDigital(ini, kDo, QStringLiteral("DO"), profile.Do);
    const auto number = [decimalPoint](double v) { return FormatNumber(v, decimalPoint); };

    const AnaInPanelStruct &ai = profile.Ai;
    ini.WriteInteger(kAi, QStringLiteral("ACTIVE"), ai.Active);
    ini.WriteInteger(kAi, QStringLiteral("LEFT"), ai.Left);
    ini.WriteInteger(kAi, QStringLiteral("TOP"), ai.Top);
    ini.WriteInteger(kAi, QStringLiteral("WIDTH"), ai.Width);
    ini.WriteInteger(kAi, QStringLiteral("HEIGHT"), ai.Height);
    ini.WriteInteger(kAi, QStringLiteral("AI_SRC_POINTS"), ai.SrcPoints);
    ini.WriteInteger(kAi, QStringLiteral("AI_INTERVAL"), ai.Interval);
    ini.WriteBool(kAi, QStringLiteral("AI_XY_GRAF"), ai.XyGraf != 0);
    int k = 0;
    for (const AnaInChannelStruct &c : ai.Channels) {
        if (c.Src == 0)
            continue;
        ini.WriteInteger(kAi, key("AISRC", k), c.Src);
        ini.WriteInteger(kAi, key("AI_ID", k), c.Id);
        ini.WriteInteger(kAi, key("AICOLOR", k), c.Color);
        ini.WriteString(kAi, key("AIIRMIN", k), number(c.IrMin));
        ini.WriteString(kAi, key("AIIRMAX", k), number(c.IrMax));
        ini.WriteString(kAi, key("AIUEMIN", k), number(c.UeMin));
        ini.WriteString(kAi, key("AIUEMAX", k), number(c.UeMax));
        ini.WriteString(kAi, key("AIUNIT", k), c.Unit);
        ini.WriteString(kAi, key("AIDESC", k), c.Desc);
        ini.WriteBool(kAi, key("AIAQUEN", k), c.AquEn != 0);
        ++k;
    }

    const AnaOutPanelStruct &ao = profile.Ao;
    ini.WriteInteger(kAo, QStringLiteral("ACTIVE"), ao.Active);
    ini.WriteInteger(kAo, QStringLiteral("LEFT"), ao.Left);
    ini.WriteInteger(kAo, QStringLiteral("TOP"), ao.Top);
    k = 0;
    for (const AnaOutChannelStruct &c : ao.Channels) {
        if (c.Src == 0)
            continue;
        ini.WriteInteger(kAo, key("AOSRC", k), c.Src);
        ini.WriteInteger(kAo, key("AO_ID", k), c.Id);
        ini.WriteString(kAo, key("AOIRMIN", k), number(c.IrMin));
        ini.WriteString(kAo, key("AOIRMAX", k), number(c.IrMax));
        ini.WriteString(kAo, key("AOUEMIN", k), number(c.UeMin));
        ini.WriteString(kAo, key("AOUEMAX", k), number(c.UeMax));
        ini.WriteString(kAo, key("AOUNIT", k), c.Unit);
        ini.WriteString(kAo, key("AODESC", k), c.Desc);
        ++k;
    }

    // The two header lines and an empty line, then each section header followed by an
    // empty line and the section's keys.
    QStringList lines = {QStringLiteral("Velm Rizadiruro - Indústria e Comércio LTDA"),
                         QStringLiteral("Versão: %1").arg(FormatVersion), QString()};
    for (const QString &section : {kGlobal, kDi, kDo, kAi, kAo}) {
        lines << QLatin1Char('[') + section + QLatin1Char(']');
        lines << ini.ReadSectionValues(section);
        lines << QString();
    }
    QByteArray out;
    for (const QString &line : std::as_const(lines)) {
        // A text value cannot break its line.
        QString l = line;
        l.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        out += platform::Cp1252::encode(l);
        out += "\r\n";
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
