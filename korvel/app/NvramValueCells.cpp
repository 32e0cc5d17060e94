/*
 * Brings operand allocations from three controller layouts and from the project into one
 * structure, so that they can be compared field by field. The rest converts single cells between
 * text and value. Project cells hold a float and a hexadecimal flag, controller cells raw
 * little-endian bytes in an array indexed by row. CheckProjectValue returns a message id on
 * refusal, which RefusalText turns into the message with the same operand and typed text.
 */
#include "korvel/app/NvramValueCells.h"

#include "korvel/project/TDbRamFlash.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"

#include <QStringList>

#include <algorithm>

#include <cmath>
#include <cstring>

namespace NvramValueCells {

bool FromHeaderGI(const std::array<uint16_t, 3> &nvCounts, const std::array<uint16_t, 6> &flashLayout, Allocation *out)
{
    Allocation a;
    for (int l = 0; l < 3; ++l) {
        a.nvCounts[size_t(l)] = nvCounts[size_t(l)];
        // The odd entries of the layout are byte sizes, so they are divided down to operands: 8
        // bytes of D are 2 operands.
        a.flashCounts[size_t(l)] = flashLayout[size_t(2 * l + 1)] / ElementSize[l];
    }
    *out = a;
    return true;
}

namespace {

// Reads one record whose field positions the caller supplies. On a short record it returns false
// before writing, so *out keeps its former content.
bool fromBase(const QByteArray &record, int offsets, int counts, int flashGroups, int extraWords, Allocation *out)
{
    // The Flash part is three groups of 6 bytes with the operand count in the last word of each;
    // with groups at 48 the record needs at least 66 bytes.
    const int end = flashGroups + 6 * 3;
    if (record.size() < std::max(end, counts + 2 * (3 + extraWords)))
        return false;
    const LeReader r(record);
    Allocation a;
    for (int l = 0; l < 3; ++l) {
        a.nvOffsets[size_t(l)] = r.u16At(offsets + 2 * l);
        a.nvCounts[size_t(l)] = r.u16At(counts + 2 * l);
        a.flashCounts[size_t(l)] = r.u16At(flashGroups + 6 * l + 4);
    }
    *out = a;
    return true;
}

} // namespace

bool FromProgramBaseGII(const QByteArray &record, Allocation *out)
{
    return fromBase(record, 32, 40, 48, 1, out);
}

bool FromProgramBaseGIII(const QByteArray &record, Allocation *out)
{
    return fromBase(record, 38, 48, 58, 2, out);
}

Allocation FromProject(const TAppProgram::NvRamAllocation &nv, const TAppProgram::FlashAllocation &flash)
{
    Allocation a;
    a.nvOffsets = {nv.rOffset, nv.mOffset, nv.dOffset};
    a.nvCounts = {nv.rCount, nv.mCount, nv.dCount};
    a.flashCounts = {flash.rCount, flash.mCount, flash.dCount};
    return a;
}

bool Equal(const Allocation &p, const Allocation &c)
{
    return p.nvOffsets == c.nvOffsets && p.nvCounts == c.nvCounts && p.flashCounts == c.flashCounts;
}

QString ProjectText(int list, float value, bool hex)
{
    switch (list) {
    case R:
        return QString::number(qint64(value));
    case M:
        // The cast passes through int32_t because converting a negative float straight to an
        // unsigned type is undefined; -1 thus shows as FFFFh, as does 65535.
        if (hex)
            return QString::asprintf("%04Xh", unsigned(uint16_t(int32_t(value))));
        return QString::number(qint64(value));
    default:
        return QString::number(double(value), 'g', 5);
    }
}

QString ControllerText(int list, const QByteArray &bytes, int row, bool *invalid)
{
    *invalid = false;
    const int size = ElementSize[std::clamp(list, 0, 2)];
    // A row that does not fit whole in the bytes gives an empty text without the invalid flag,
    // which marks only a bad R byte.
    if (row < 0 || (row + 1) * size > bytes.size())
        return QString();
    const LeReader in(bytes);
    switch (list) {
    case R: {
        const uint8_t b = in.u8At(row);
        if (b != 0 && b != 0xFF) {
            *invalid = true;
            return QString();
        }
        return b ? QStringLiteral("1") : QStringLiteral("0");
    }
    case M:
        // The word is read as signed, so FE FF in the bytes shows as -2.
        return QString::number(int16_t(in.u16At(2 * row)));
    default: {
        const uint32_t bits = in.u32At(4 * row);
        float f = 0;
        std::memcpy(&f, &bits, 4);
        return QString::number(double(f), 'g', 5);
    }
    }
}

// A row outside the bytes changes nothing. For a row inside, a refused text still overwrites the
// cell with 0, so the caller must look at the result and not at the bytes.
bool ParseControllerCell(int list, const QString &text, QByteArray &bytes, int row, QChar localeSeparator,
                         QString *rewritten)
{
    const int size = ElementSize[std::clamp(list, 0, 2)];
    if (row < 0 || (row + 1) * size > bytes.size())
        return false;
    auto store = [&](uint32_t v) {
        // Writes the low byte first, as ControllerText reads it back; "00FFh" in an M cell becomes
        // FF 00.
        for (int b = 0; b < size; ++b)
            bytes[row * size + b] = char((v >> (8 * b)) & 0xFF);
    };
    const QString t = text.trimmed();
    bool ok = false;
    switch (list) {
    case R: {
        const int v = t.toInt(&ok);
        ok = ok && (v == 0 || v == 1);
        store(ok && v ? 0xFF : 0);
        return ok;
    }
    case M: {
        // A hexadecimal value (as the project pane shows one, "00FFh") is the word's bits.
        if (t.endsWith(QLatin1Char('h'), Qt::CaseInsensitive)) {
            const QString digits = t.chopped(1);
            const uint v = digits.toUInt(&ok, 16);
            // toUInt accepts a leading plus sign, which is refused here.
            ok = ok && !digits.isEmpty() && !digits.startsWith(QLatin1Char('+')) && v <= 0xFFFF;
            store(ok ? v : 0);
            return ok;
        }
        const int v = t.toInt(&ok);
        ok = ok && v >= -32768 && v <= 32767;
        store(ok ? uint16_t(int16_t(v)) : 0);
        return ok;
    }
    default: {
        // "." or "," is the separator whatever the locale; NaN and infinity are refused.
        QString c = t;
        // A point takes precedence over a comma, so "1,5" is read as 1.5, but in "1,234.5" the
        // comma stays and the conversion fails.
        int at = c.indexOf(QLatin1Char('.'));
        if (at < 0)
            at = c.indexOf(QLatin1Char(','));
        if (at >= 0)
            c[at] = QLatin1Char('.');
        const double v = c.toDouble(&ok);
        // The bound is the largest 32-bit float; testing it while still a double keeps the
        // narrowing below within range.
        ok = ok && std::isfinite(v) && std::fabs(v) <= 3.402823466e38;
        const float f = ok ? float(v) : 0.0f;
        uint32_t bits = 0;
        std::memcpy(&bits, &f, 4);
        store(bits);
        if (ok && rewritten) {
            QString shown = t;
            // The position found in the copy holds for the trimmed text too, since the replacement
            // kept its length.
            if (at >= 0)
                shown[at] = localeSeparator;
            *rewritten = shown;
        }
        return ok;
    }
    }
}

QString ClearedText(bool flash)
{
    return flash ? QStringLiteral("255") : QStringLiteral("0");
}

namespace {
constexpr int RefusedContact = 64101;
constexpr int RefusedInteger = 64102;
constexpr int RefusedReal = 64103;
constexpr int RefusedRealRange = 65400;
constexpr int RefusedRealDecimals = 65401;
int refusalOf(int list) { return list == R ? RefusedContact : list == M ? RefusedInteger : RefusedReal; }
} // namespace

// Checks in stages: the parser first, then what the parser lets through but the operand cannot
// keep. *hex and *value are written only on success, so a refusal leaves the caller's values
// alone.
int CheckProjectValue(int list, const QString &text, bool *hex, float *value)
{
    list = std::clamp(list, 0, 2);
    const QString t = text.trimmed();
    bool isHex = false;
    float v = 0;
    if (TDbRamFlash::ParseValue(list, t, &isHex, &v) != 0) {
        // A real beyond what 32 bits hold is a number all the same: its refusal names the
        // range.
        QString c = t;
        c.replace(QLatin1Char(','), QLatin1Char('.'));
        bool real = false;
        const double d = c.toDouble(&real);
        if (list == D && real && std::isfinite(d))
            return RefusedRealRange;
        return refusalOf(list);
    }
    // The file reads a hexadecimal value up to its h: what follows it would be dropped.
    if (list == M && isHex && t.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive) != t.size() - 1)
        return RefusedInteger;
    if (list == D) {
        // The file keeps six decimal places: a real it would keep as another number (or a
        // non-zero one too small for 32 bits) is refused, not stored changed.
        QString c = t;
        const qsizetype at = c.contains(QLatin1Char('.')) ? -1 : c.indexOf(QLatin1Char(','));
        if (at >= 0)
            c[at] = QLatin1Char('.');
        const double typed = c.toDouble();
        // The second test catches a text such as 1e-50, which becomes 0 as a float and would pass
        // the first one.
        if (TDbRamFlash::FileValue(TDbRamFlash::RamD, v) != v || (v == 0 && typed != 0))
            return RefusedRealDecimals;
    }
    // The base reads any non-zero contact as 1 and any whole number as an M value; what
    // the file and the controller keep is one bit or one 16-bit word.
    if (list == R) {
        // The typed text is converted again because the parsed value no longer shows whether it
        // was 0 or 1; "5" is refused here.
        bool ok = false;
        const int n = t.toInt(&ok);
        if (!ok || (n != 0 && n != 1))
            return RefusedContact;
    } else if (list == M) {
        // The permitted range depends on the notation: FFFFh passes as a bit pattern, while 65535
        // in decimal is refused.
        if (isHex ? (v < 0 || v > 0xFFFF) : (v < -32768 || v > 32767))
            return RefusedInteger;
    }
    *hex = isHex;
    *value = v;
    return 0;
}

QString RefusedText(int list, const QString &operand, const QString &typed)
{
    // Both texts go into one arg call, so a "%2" inside the typed text is not itself replaced.
    return FormatMessageId(refusalOf(std::clamp(list, 0, 2))).arg(typed.trimmed(), operand);
}

QString RefusalText(int id, const QString &operand, const QString &typed)
{
    if (id == RefusedRealDecimals) {
        // What the file would keep, as its line writes it.
        bool hex = false;
        float v = 0;
        TDbRamFlash::ParseValue(TDbRamFlash::RamD, typed.trimmed(), &hex, &v);
        // "%f" writes six decimals: for a typed 0.1234567 the message shows 0.123457.
        return FormatMessageId(id).arg(typed.trimmed(), operand, QString::asprintf("%f", double(v)));
    }
    return FormatMessageId(id).arg(typed.trimmed(), operand);
}

// Expects ascending numbers. Only a step of exactly one extends a range, so a duplicate starts a
// new part: 3, 4, 4 gives R0003–R0004, R0004.
QString OperandRanges(char letter, const QList<int> &numbers)
{
    QStringList parts;
    for (qsizetype i = 0; i < numbers.size();) {
        qsizetype j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            ++j;
        QString part = QString::asprintf("%c%04d", letter, numbers[i]);
        if (j > i)
            part += QChar(0x2013) + QString::asprintf("%c%04d", letter, numbers[j]);
        parts << part;
        i = j + 1;
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace NvramValueCells
