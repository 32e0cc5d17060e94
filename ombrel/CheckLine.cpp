/*
 * Builds the lines of a check report and keeps its error and warning counters in step with them.
 * AddDenseNumberLines hands each bad number to AddCheckLine, which loads the text, lets
 * FormatCText fill it and picks the counter from the mark in the unfilled text. AddCheckError
 * takes a fixed frame instead and counts an error whatever the text says.
 */
#include "ombrel/CheckLine.h"

#include "support/Texts.h"

// A zero-padded negative number keeps its sign in front and within the width: "%03d" with -5 gives
// "-05". A lone "%" at the end is copied as it stands.
QString FormatCText(const QString &format, const QVariantList &args)
{
    QString out;
    int next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        if (format[i + 1] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        const bool zero = format[j] == QLatin1Char('0');
        int width = 0;
        while (j < format.size() && format[j].isDigit())
            width = width * 10 + format[j++].digitValue();
        // Only the "%" is copied and no argument is used up, so the digits and letters after it
        // follow as plain text.
        if (j >= format.size() || (format[j] != QLatin1Char('d') && format[j] != QLatin1Char('s')) ||
            next >= args.size()) {
            out += c;
            continue;
        }
        const QVariant &a = args[next++];
        if (format[j] == QLatin1Char('s'))
            out += a.toString().rightJustified(width, QLatin1Char(' '));
        else if (zero && a.toLongLong() < 0)
            out += QLatin1Char('-') + QString::number(-a.toLongLong()).rightJustified(width - 1, QLatin1Char('0'));
        else
            out += QString::number(a.toLongLong()).rightJustified(width, zero ? QLatin1Char('0') : QLatin1Char(' '));
        i = j;
    }
    return out;
}

void AddCheckLine(CheckReport &report, int id, const QString &path, const QVariantList &numbers)
{
    const QString format = LoadText(id);
    QVariantList args{path};
    args += numbers;
    report.lines.append(FormatCText(format, args));
    // The kind mark follows the path; every text carries one of these.
    if (format.contains(QLatin1String("- W:")) || format.contains(QLatin1String("-W:")))
        ++report.warnings;
    else
        ++report.errors;
}

void AddCheckError(CheckReport &report, const QString &path, int id)
{
    report.lines.append(FormatCText(LoadText(55265), {path, LoadText(id)}));
    ++report.errors;
}

void AddDenseNumberLines(CheckReport &report, int id, const QString &path,
                         const QList<std::pair<QString, int>> &numbered)
{
    // The range tests come first, so `seen` is indexed only within its size. For the numbers 0, 2,
    // 2 just the second 2 gets a line; the absent 1 gets none of its own.
    QList<int> seen(numbered.size(), 0);
    for (const auto &[name, number] : numbered)
        if (number < 0 || number >= numbered.size() || seen[number]++)
            AddCheckLine(report, id, path, {name, number});
}
