/*
 * Turns the text of a value file into checked operand records, and records into the bytes a
 * controller takes. ReadFile limits and decodes the file and passes the text to Read, which walks
 * the sections numbered from 0 and stops at the first missing number or the first violation. The
 * numeric keys are scanned by ParseNumber, with the decimal separator handed down from the caller.
 * OperandBytes relies on the ranges that Read has checked, so it is meant for accepted records.
 */
#include "korvel/app/MacValueFile.h"

#include "platform/Cp1252.h"
#include "support/IniDocument.h"
#include "support/Texts.h"

#include <QFile>
#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <limits>

namespace MacValueFile {

namespace {

// A key's text; false when it is longer than the reader's buffer holds.
bool keyText(const IniDocument &ini, const QString &section, const char *key, const QString &def, QString *out)
{
    *out = ini.ReadString(section, QString::fromLatin1(key), def);
    // The text is stored either way; 79 characters pass and 80 fail.
    return out->size() <= MaxValueLength;
}

QString formatted(int id, const QString &section, int station = 0)
{
    // Every language variant of the stored text, with its kind, for the message box.
    QString text = FormatMessageId(id);
    text.replace(QLatin1String("%s"), section);
    text.replace(QLatin1String("%d"), QString::number(station));
    return text;
}

// An integer key: its number truncated toward zero, -1 when it is none or does not fit.
int integerOf(const QString &text, QChar separator)
{
    double v = 0;
    // The limits lie one beyond the int32 range because the fraction is cut afterwards:
    // 2147483647.9 passes and gives 2147483647, while 2147483648 gives -1. Callers refuse negative
    // results, so -1 ends as a violation.
    if (!ParseNumber(text, separator, &v) || v <= double(std::numeric_limits<int32_t>::min()) - 1
        || v >= double(std::numeric_limits<int32_t>::max()) + 1)
        return -1;
    return int(std::trunc(v));
}

} // namespace

bool ParseNumber(const QString &text, QChar decimalSeparator, double *value)
{
    QString t = text.toUpper();
    // Just the first separator is turned into a point. With a comma, "1,5" reads 1.5, and
    // "1,234,5" reads 1.234 because scanning stops at the second comma. A text already written
    // with a point is read as well.
    const int at = t.indexOf(decimalSeparator);
    if (at >= 0)
        t[at] = QLatin1Char('.');
    // Anchored at the start but not at the end: "12abc" gives 12. An exponent counts when digits
    // follow, so "1E" gives 1.
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)(E[+-]?\\d+)?"));
    const QRegularExpressionMatch m = number.match(t);
    if (!m.hasMatch())
        return false;
    bool ok = false;
    const double v = m.captured(0).trimmed().toDouble(&ok);
    // A number that matches the pattern can still be too large for a double, such as 1E999, and is
    // refused here.
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

ReadResult Read(const QString &text, QChar separator)
{
    IniDocument ini;
    ini.setLines(text.split(QRegularExpression(QStringLiteral("\r?\n"))));
    ReadResult result;
    // The numbering must have no gap: with sections 0, 1 and 3 the reading ends after 1. A text
    // without section 0 gives status 0 and no records.
    for (int n = 0;; ++n) {
        const QString section = QStringLiteral("OUTPUT_SESSION_%1").arg(n);
        if (!ini.SectionExists(section))
            return result;
        Record r;
        QString t;
        // Ends the reading but keeps the records accepted so far, so callers must look at status
        // before they use the list.
        auto fail = [&](int id, int station = 0) {
            result.status = id;
            result.message = formatted(id, section, station);
            return result;
        };
        const bool stationFits = keyText(ini, section, "CtrlId", QStringLiteral("255"), &t);
        // An overlong text becomes -1, which fails the range test below and appears as the station
        // in the message.
        r.ctrlId = stationFits ? integerOf(t, separator) : -1;
        if (r.ctrlId < 1 || r.ctrlId > 255)
            return fail(ErrStation, r.ctrlId);
        // The order within the condition matters: keyText fills t before integerOf reads it, and
        // the range is tested on the value just assigned.
        if (!keyText(ini, section, "VarType", QStringLiteral("-1"), &t) || (r.varType = integerOf(t, separator)) < 0
            || r.varType > 2)
            return fail(ErrType);
        if (!keyText(ini, section, "VarNumber", QStringLiteral("-1"), &t) || (r.varNumber = integerOf(t, separator)) < 0)
            return fail(ErrNumber);
        // The run of operands must end within the 16-bit operand numbers.
        if (!keyText(ini, section, "VarQuant", QStringLiteral("1"), &t) || (r.varQuant = integerOf(t, separator)) < 1
            || qint64(r.varNumber) + r.varQuant > 65536)
            return fail(ErrQuantity);
        double v[5] = {};
        const char *reals[] = {"UCMin", "UCMax", "UEMin", "UEMax"};
        for (int i = 0; i < 4; ++i) {
            const int id = i < 2 ? ErrController : ErrEngineering;
            if (!keyText(ini, section, reals[i], QStringLiteral("-1"), &t) || !ParseNumber(t, separator, &v[i])
                || std::fabs(v[i]) > std::numeric_limits<float>::max())
                return fail(id);
            // Tested once both ends of a pair are read, at index 1 and again at index 3. A limit
            // of -1 means not given and switches the comparison off.
            if (i == 1 && v[0] != -1 && v[1] != -1 && !(v[0] < v[1]))
                return fail(ErrController);
            if (i == 3 && v[2] != -1 && v[3] != -1 && !(v[2] < v[3]))
                return fail(ErrEngineering);
        }
        if (!keyText(ini, section, "SetValue", QStringLiteral("0"), &t) || !ParseNumber(t, separator, &v[4])
            || std::fabs(v[4]) > std::numeric_limits<float>::max())
            return fail(ErrEngineering);
        // Narrowing is defined here because each value was checked against the float range above.
        r.ucMin = float(v[0]);
        r.ucMax = float(v[1]);
        r.ueMin = float(v[2]);
        r.ueMax = float(v[3]);
        r.setValue = float(v[4]);
        if (r.ueMin != -1 && r.ueMax != -1 && (r.setValue < r.ueMin || r.setValue > r.ueMax))
            return fail(ErrOutOfScale);
        long double value = r.setValue;
        // Linear scaling from engineering to controller units when all four limits are given: with
        // UE 0 to 10, UC 0 to 1000 and a set value of 2.5 the result is 0 + 2.5 * 1000 / 10 = 250.
        // Otherwise the set value is sent as it stands.
        if (r.ucMin != -1 && r.ucMax != -1 && r.ueMin != -1 && r.ueMax != -1)
            value = (long double)r.ucMin
                    + ((long double)r.setValue - r.ueMin) * ((long double)r.ucMax - r.ucMin) / ((long double)r.ueMax - r.ueMin);
        // Also catches a zero divisor: two engineering limits that differ as doubles can become
        // equal as floats, and the quotient is then infinite or not a number.
        if (!std::isfinite(double(value)) || std::fabs(double(value)) > std::numeric_limits<float>::max())
            return fail(ErrOutOfScale);
        r.value = float(value);
        // An M operand holds 16 bits: a value it cannot hold is refused, not wrapped.
        if (r.varType == 1 && (std::trunc(r.value) < -32768 || std::trunc(r.value) > 32767))
            return fail(ErrOutOfScale);
        result.records.append(r);
    }
}

ReadResult ReadFile(const QString &path, QChar separator)
{
    QFile f(path);
    // A file far beyond any real value file is refused before its text is read.
    if (!f.open(QIODevice::ReadOnly) || f.size() > MaxFileSize) {
        // The -1 comes without a message and differs from the text ids of the violations, so the
        // caller has to supply its own wording.
        ReadResult r;
        r.status = -1;
        return r;
    }
    return Read(platform::Cp1252::decode(f.readAll()), separator);
}

QByteArray OperandBytes(const Record &r)
{
    QByteArray out;
    // A negative count gives no bytes, and so does an unknown type further down.
    const int n = std::max(0, r.varQuant);
    switch (r.varType) {
    case 0:
        out.fill(char(r.value != 0.0f ? 0xFF : 0), n);
        break;
    case 1: {
        // The conversion fits because Read refused M values outside 16 bits after truncation. A
        // value of 300.7 becomes 300 and is sent as 2C 01 for each operand.
        const int16_t v = int16_t(std::trunc(r.value));
        for (int i = 0; i < n; ++i) {
            out.append(char(v & 0xFF));
            out.append(char((uint16_t(v) >> 8) & 0xFF));
        }
        break;
    }
    case 2: {
        uint32_t bits = 0;
        // Copies the bit pattern, not the number. The shifts below then fix the byte order
        // whatever the host's is: 1.0 is 0x3F800000 and is sent as 00 00 80 3F.
        std::memcpy(&bits, &r.value, 4);
        for (int i = 0; i < n; ++i)
            for (int b = 0; b < 4; ++b)
                out.append(char((bits >> (8 * b)) & 0xFF));
        break;
    }
    default:
        break;
    }
    return out;
}

} // namespace MacValueFile
