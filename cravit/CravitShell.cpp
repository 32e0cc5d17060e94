/*
 * Turns the converter's command line, its settings file and a window width into plain values, and
 * tests whether an existing program file blocks the output. Settings go through an INI document
 * decoded from Windows-1252, and writing encodes them the same way. Reading and writing share the
 * section and key names, so a key changed in one must change in the other. Failures come back as
 * return codes, with no message shown here.
 */
#include "cravit/CravitShell.h"

#include "platform/Cp1252.h"
#include "platform/FilePaths.h"
#include "support/ByteBuffer.h"
#include "support/IniDocument.h"

#include <QFile>
#include <QFileInfo>

namespace {
const QString kSection = QStringLiteral("MAIN_SESSION");
const QString kDefaultPtx = QStringLiteral("SCPVELM.PTX");
} // namespace

// Only the second character picks the option, so "-Input" counts as "-I". The argument after an
// option is its value even when it starts with a dash: "-I -O x" gives the input "-O" and stops at
// "x".
CravitCommandLine CravitCommandLine::Parse(const QStringList &arguments)
{
    CravitCommandLine cl;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString option = arguments.at(i).toUpper();
        if (option.size() < 2 || option.at(0) != QLatin1Char('-'))
            break;
        const QChar letter = option.at(1);
        if (letter != QLatin1Char('I') && letter != QLatin1Char('O') && letter != QLatin1Char('W'))
            break;
        const QString value = i + 1 < arguments.size() ? arguments.at(i + 1) : QString();
        ++i;
        if (letter == QLatin1Char('I'))
            cl.input = value;
        else if (letter == QLatin1Char('O'))
            cl.output = value;
        else
            cl.caller = value;
    }
    return cl;
}

int CravitSettings::Read(const QString &path, const QString &programFolder)
{
    QFile file(path);
    if (!QFileInfo::exists(path) || !file.open(QIODevice::ReadOnly))
        return ErrMissing;
    IniDocument ini;
    ini.setLines(platform::Cp1252::decode(file.readAll()).split(QLatin1Char('\n')));
    bounds = QRect(ini.ReadInteger(kSection, QStringLiteral("M_WIN_LEFT"), 50),
                   ini.ReadInteger(kSection, QStringLiteral("M_WIN_TOP"), 50),
                   ini.ReadInteger(kSection, QStringLiteral("M_WIN_WIDTH"), 500),
                   ini.ReadInteger(kSection, QStringLiteral("M_WIN_HEIGHT"), 300));
    station = ini.ReadInteger(kSection, QStringLiteral("M_STATION"), 1);
    QString ptx = ini.ReadString(kSection, QStringLiteral("M_PTX_FILE"), kDefaultPtx);
    if (ptx.isEmpty())
        ptx = kDefaultPtx;
    // Joined without a separator, so programFolder must end with one.
    ptxFile = programFolder + ptx;
    ddeSupport = ini.ReadInteger(kSection, QStringLiteral("M_DDE_SUPORT"), 0);
    ddeServer = ini.ReadString(kSection, QStringLiteral("M_DDE_SERVER"));
    return 0;
}

int CravitSettings::Check(const QString &path)
{
    QFile file(path);
    if (!QFileInfo::exists(path))
        return ErrMissing;
    if (!file.open(QIODevice::ReadOnly))
        return ErrAccess;
    const QByteArray bytes = file.readAll();
    // A read that fails midway still returns bytes, which could pass as text without this test.
    if (file.error() != QFileDevice::NoError)
        return ErrAccess;
    return bytes.contains('\0') ? ErrNotText : 0;
}

int CravitSettings::Write(const QString &path) const
{
    IniDocument ini;
    QFile file(path);
    // The present lines are loaded first so that entries not set below, such as M_DDE_SERVER, are
    // kept.
    if (file.open(QIODevice::ReadOnly))
        ini.setLines(platform::Cp1252::decode(file.readAll()).split(QLatin1Char('\n')));
    file.close();
    ini.WriteInteger(kSection, QStringLiteral("M_WIN_LEFT"), bounds.left());
    ini.WriteInteger(kSection, QStringLiteral("M_WIN_TOP"), bounds.top());
    ini.WriteInteger(kSection, QStringLiteral("M_WIN_WIDTH"), bounds.width());
    ini.WriteInteger(kSection, QStringLiteral("M_WIN_HEIGHT"), bounds.height());
    ini.WriteInteger(kSection, QStringLiteral("M_STATION"), station);
    // Only the file name is stored, because Read puts the program folder in front of it again.
    ini.WriteString(kSection, QStringLiteral("M_PTX_FILE"), QFileInfo(ptxFile).fileName());
    const QByteArray text = platform::Cp1252::encode(ini.lines().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    return platform::FilePaths::writeWhole(path, text) ? 0 : -1;
}

FooterPanels FormResize(int w)
{
    FooterPanels p;
    const int a = w - 20;
    // The first panel takes what the others leave, so the four add up to w - 20 once w exceeds 33.
    // Width 500 gives 197, 140, 130 and 13; width 200 drops the second panel and gives 37, 0, 130
    // and 13.
    p.widths[0] = a > 283 ? w - 303 : a >= 144 ? w - 163 : a > 13 ? w - 33 : 0;
    p.widths[1] = a > 283 ? 140 : 0;
    p.widths[2] = a >= 144 ? 130 : 0;
    p.widths[3] = 13;
    return p;
}

int ForeignLadderType(const QString &outputProject)
{
    constexpr int LadderType = 103;
    constexpr int TypeOffset = 188;
    const QFileInfo info(outputProject);
    const QString program = platform::FilePaths::resolveNoCase(
        info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".LBF"));
    QFile file(program);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray header = file.read(TypeOffset + 4);
    // The type takes four bytes at offset 188, so a file under 192 bytes has none to read and
    // counts as no obstacle.
    if (header.size() < TypeOffset + 4)
        return 0;
    const int type = int(LeReader(header).u32At(TypeOffset));
    return type == 0 || type == LadderType ? 0 : type;
}
