// Converts between plain INI text and the script-file form of the programs' databases.
//
//   scriptfile encode <source.ini> <output>   UTF-8 INI text -> script file
//   scriptfile decode <script> <output.ini>   script file -> UTF-8 INI text (review)
//   scriptfile text <source.txt> <output>     UTF-8 text -> Windows-1252 text, CR LF lines
//
// Encoding keeps the source lines as they stand (comments included); leading
// "USER<i>=" / "PASSW<i>=" pairs become the file's user list when it is read. Decoding
// writes the user list first in that form, so decode(encode(x)) gives x back. A line
// that cannot be stored (over 1000 characters, a control character such as a tab, a
// character outside Windows-1252, or one that would scramble to the record separator)
// is reported with its line number and nothing is written.
#include "platform/Cp1252.h"
#include "platform/FilePaths.h"
#include "support/TScriptFile.h"

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "scriptfile: %s\n", qPrintable(message));
    return 1;
}

// The UTF-8 source with its line ends as plain LF; false when it cannot be read.
bool readSource(const QString &source, QString &text)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    text = QString::fromUtf8(in.readAll());
    text.remove(QLatin1Char('\r'));
    return true;
}

int encode(const QString &source, const QString &output)
{
    QString text;
    if (!readSource(source, text))
        return fail(QStringLiteral("cannot read %1").arg(source));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    TScriptFile script;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        for (QChar c : line)
            if (!platform::Cp1252::canEncode(c.unicode()))
                return fail(QStringLiteral("%1:%2: character U+%3 is not in Windows-1252")
                                .arg(source)
                                .arg(i + 1)
                                .arg(c.unicode(), 4, 16, QLatin1Char('0')));
        if (!TScriptFile::IsStorableLine(platform::Cp1252::encode(line)))
            return fail(QStringLiteral("%1:%2: line cannot be stored (over %3 characters, a control "
                                       "character, or it scrambles to the record separator)")
                            .arg(source)
                            .arg(i + 1)
                            .arg(TScriptFile::MaxLine));
        script << line;
    }
    const int st = script.Save(output);
    if (st != 0)
        return fail(QStringLiteral("cannot write %1 (status %2)").arg(output).arg(st));
    return 0;
}

int decode(const QString &source, const QString &output)
{
    TScriptFile script;
    const int st = script.Load(source);
    if (st != 0)
        return fail(QStringLiteral("cannot read %1 (status %2)").arg(source).arg(st));
    QStringList lines;
    TScriptFile::BuildUserLines(lines, script.Users());
    lines += script;
    QSaveFile out(output);
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write %1").arg(output));
    for (const QString &line : lines)
        out.write(line.toUtf8() + '\n');
    if (!platform::FilePaths::commitSave(out))
        return fail(QStringLiteral("cannot write %1").arg(output));
    return 0;
}

// A delivered plain text (a documentation template): the program reads 8-bit texts as
// Windows-1252 with CR LF line ends.
int text(const QString &source, const QString &output)
{
    QString body;
    if (!readSource(source, body))
        return fail(QStringLiteral("cannot read %1").arg(source));
    for (QChar c : body)
        if (c != QLatin1Char('\n') && !platform::Cp1252::canEncode(c.unicode()))
            return fail(QStringLiteral("%1: character U+%2 is not in Windows-1252")
                            .arg(source)
                            .arg(c.unicode(), 4, 16, QLatin1Char('0')));
    body.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    QSaveFile out(output);
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write %1").arg(output));
    out.write(platform::Cp1252::encode(body));
    if (!platform::FilePaths::commitSave(out))
        return fail(QStringLiteral("cannot write %1").arg(output));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
        return fail(QStringLiteral("usage: scriptfile encode|decode|text <input> <output>"));
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString input = QString::fromLocal8Bit(argv[2]);
    const QString output = QString::fromLocal8Bit(argv[3]);
    if (mode == QLatin1String("encode"))
        return encode(input, output);
    if (mode == QLatin1String("decode"))
        return decode(input, output);
    if (mode == QLatin1String("text"))
        return text(input, output);
    return fail(QStringLiteral("unknown mode %1").arg(mode));
}
