/*
 * Checks typed operand ranges, turns their raw bytes into text lines and stores those lines in a
 * file. CheckRanges works on the texts alone, and CheckText words its result; Lines and Write do
 * not call either, so the caller runs the check first. Start and count are parsed again from the
 * text at each use, and nothing is kept between calls.
 */
#include "korvel/online/VariableLog.h"

#include "platform/Cp1252.h"
#include "platform/FilePaths.h"
#include "platform/SaveFile.h"
#include "support/Texts.h"

#include <QFile>

namespace VariableLog {

namespace {

// Blank, non-numeric and overflowing text all give -1, so a negative result covers every unusable
// entry.
int toInt(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : -1;
}

// First of four consecutive ids; CheckRanges adds 0 to 3 for the failed test.
int firstId(Kind kind)
{
    switch (kind) {
    case Kind::R: return 19803;
    case Kind::M: return 19807;
    default: return 19811; // D, and L with the D texts
    }
}

} // namespace

int Range::start() const
{
    return toInt(startText);
}

int Range::count() const
{
    return toInt(countText);
}

Check CheckRanges(const Ranges &ranges, const Highest &highest, const QList<Kind> &order, const QString &file)
{
    for (Kind k : order) {
        const Range &r = ranges[size_t(k)];
        if (!r.selected)
            continue;
        const int base = firstId(k);
        const int start = r.start();
        const int count = r.count();
        if (start < 0)
            return {base, -1};
        if (count < 0)
            return {base + 1, -1};
        if (count == 0)
            return {base + 2, -1};
        // Start 10 with count 5 ends at 14. The sum is made in 64 bits because two large ints
        // would overflow, and a highest index of -1 refuses every range that gets this far.
        if (qint64(start) + count - 1 > highest[size_t(k)])
            return {base + 3, highest[size_t(k)]};
    }
    if (file.isEmpty())
        return {MsgFileMissing, -1};
    return {};
}

QString CheckText(const Check &check)
{
    QString text = LoadText(check.id);
    text.replace(QLatin1String("%d"), QString::number(check.highest));
    return text;
}

QStringList Lines(const Ranges &ranges, const Values &values, const Options &o)
{
    QStringList lines;
    const bool window = o.form == Form::LogWindow;
    const QString invalid = LoadText(MsgInvalid);
    for (Kind k : {Kind::R, Kind::M, Kind::D, Kind::L}) {
        const Range &r = ranges[size_t(k)];
        if (!r.selected)
            continue;
        const int size = OperandValues::ValueSize(k);
        const QByteArray &v = values[size_t(k)];
        OperandValues::TextStyle style;
        style.precision = o.precision;
        style.invalid = invalid;
        style.hex = k == Kind::M ? o.hexM : k == Kind::D ? o.hexD : k == Kind::L ? o.hexL : false;
        const int start = r.start();
        // Stops at the bytes present: 7 bytes at 2 per value give 3 lines, whatever larger count
        // was typed.
        for (int i = 0; i < r.count() && (i + 1) * size <= v.size(); ++i) {
            QString value = OperandValues::ValueText(k, reinterpret_cast<const uint8_t *>(v.constData()) + i * size,
                                                     style);
            if (window && k == Kind::D && !style.hex && !o.decimalSeparator.isEmpty()
                && o.decimalSeparator.at(0) != QLatin1Char('.'))
                value.replace(QLatin1Char('.'), o.decimalSeparator.at(0));
            // Pads to at least four digits: 7 becomes 0007, while 12345 stays whole.
            QString line = QString(OperandValues::Letter(k)) + QStringLiteral("%1").arg(start + i, 4, 10, QLatin1Char('0'))
                + o.separator;
            if (window)
                line += QLatin1Char(' ');
            lines << line + value;
        }
    }
    return lines;
}

int Write(const QString &path, bool append, const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &l : lines)
        bytes += platform::Cp1252::encode(l) + '\n';
    if (!append) {
        platform::SaveFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return MsgFileAccess;
        if (f.write(bytes) != bytes.size()) {
            f.cancelWriting();
            return MsgWriteFailed;
        }
        return platform::FilePaths::commitSave(f) ? 0 : MsgWriteFailed;
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return MsgFileAccess;
    // The flush brings out errors that write() can miss while the bytes are still in QFile's
    // buffer.
    if (f.write(bytes) != bytes.size() || !f.flush())
        return MsgWriteFailed;
    f.close();
    return f.error() == QFileDevice::NoError ? 0 : MsgWriteFailed;
}

} // namespace VariableLog
