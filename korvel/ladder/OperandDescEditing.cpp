/*
 * Converts typed table cells into stored operand descriptions and constants, and stored constants
 * back into text. CommitCell parses a value with ParseValue before it touches the description
 * table, then updates, creates or removes the entry. The marks ParseValue returns are stored with
 * the value, and ValueText reads them to show it in the notation it was typed in. IconIndex works
 * apart from these, on flags its caller supplies.
 */
#include "korvel/ladder/OperandDescEditing.h"

#include "korvel/ladder/LadderCell.h"
#include "korvel/ladder/LadderStatus.h"
#include "korvel/ladder/TOperandDescription.h"
#include "support/AddressText.h"
#include "support/NumberText.h"

#include <QStringList>

namespace OperandDescEditing {

namespace {

// Every "h" is removed wherever it stands, so "1Fh" is read as 1F, which is 31. Eight digits are
// the most that fit in 32 bits.
bool parseHex(QString t, uint32_t &value)
{
    t.remove(QLatin1Char('h'), Qt::CaseInsensitive);
    t = t.trimmed();
    if (t.isEmpty() || t.size() > 8)
        return false;
    bool ok = false;
    value = t.toUInt(&ok, 16);
    return ok;
}

bool parseDecimal(const QString &t, qint64 &value)
{
    bool ok = false;
    value = t.trimmed().toLongLong(&ok, 10);
    return ok;
}

// a.b.c.d, four octets of 0..255 and nothing else.
bool parseDotted(const QString &t, uint32_t &value)
{
    const QStringList parts = t.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    value = 0;
    for (const QString &p : parts) {
        // Three digits at most keep the conversion from overflowing, and the digit test refuses
        // signs and spaces that toUInt would accept.
        if (p.isEmpty() || p.size() > 3)
            return false;
        for (QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        const uint32_t octet = p.toUInt();
        if (octet > 255)
            return false;
        // The first octet ends up in the highest byte: octets 1, 2, 3 and 4 give 0x01020304.
        value = (value << 8) | octet;
    }
    return true;
}

} // namespace

QString ValueText(const TOperandDescription &d, int type, int number)
{
    QString text;
    int flags = 0;
    int32_t value = 0;
    if (d.GetConstant(type, number, text, flags, value) != 0)
        return QString();
    switch (type) {
    case OperandTypeBit::K:
        // The cast shows the low 16 bits, so 31 becomes 001Fh and -1 becomes FFFFh. Upper-casing
        // also raises the suffix, which is then put back to a small h.
        if (flags & OperandDescEntry::HexMark)
            return QStringLiteral("%1h").arg(uint16_t(value), 4, 16, QLatin1Char('0')).toUpper().replace(QLatin1Char('H'), QLatin1Char('h'));
        return QString::number(value);
    case OperandTypeBit::Q:
        return QString::number(double(TOperandDescription::RealOfValue(value)), 'f', 6);
    case OperandTypeBit::W:
        return text;
    case OperandTypeBit::Y:
        if (flags & OperandDescEntry::HexMark)
            return QStringLiteral("%1h").arg(uint32_t(value), 8, 16, QLatin1Char('0')).toUpper().replace(QLatin1Char('H'), QLatin1Char('h'));
        if (flags & OperandDescEntry::AddressMark)
            return IpToText(uint32_t(value));
        return QString::number(value);
    default:
        return QString();
    }
}

int ParseValue(int type, const QString &input, int32_t &value, int &marks, QString &textValue)
{
    const QString t = input.trimmed();
    marks = 0;
    switch (type) {
    case OperandTypeBit::K: {
        if (t.contains(QLatin1Char('h'), Qt::CaseInsensitive)) {
            uint32_t v = 0;
            // Hexadecimal input covers the unsigned 16-bit range and decimal input the signed one:
            // 9C40h is accepted and stored as 40000, while a typed 40000 is refused.
            if (!parseHex(t, v) || v > 65535)
                return LadderStatus::BadIntegerConstant;
            value = int32_t(v);
            marks = OperandDescEntry::HexMark;
            return 0;
        }
        qint64 v = 0;
        if (!parseDecimal(t, v) || v < -32768 || v > 32767)
            return LadderStatus::BadIntegerConstant;
        value = int32_t(v);
        return 0;
    }
    case OperandTypeBit::Q: {
        QString s = t;
        try {
            const float f = ParseFloatText(s);
            // The value carries the bit pattern of the float, not a rounded number. Infinity and
            // NaN are refused here even when the text converts without an exception.
            if (!IsFiniteFloat(uint32_t(TOperandDescription::ValueOfReal(f))))
                return LadderStatus::BadRealConstant;
            value = TOperandDescription::ValueOfReal(f);
        } catch (const EConvertError &) {
            return LadderStatus::BadRealConstant;
        }
        return 0;
    }
    case OperandTypeBit::Y: {
        // A hexadecimal or dotted value keeps the mark it is shown with.
        const auto marked = [&](auto parse, int mark) {
            uint32_t v = 0;
            if (!parse(t, v))
                return int(LadderStatus::BadLongConstant);
            // Values above 7FFFFFFFh become negative in the signed field, FFFFFFFFh being -1;
            // ValueText casts back to unsigned before showing them.
            value = int32_t(v);
            marks = mark;
            return 0;
        };
        // The "h" test comes first, so a text with both an "h" and dots is treated as hexadecimal
        // and refused.
        if (t.contains(QLatin1Char('h'), Qt::CaseInsensitive))
            return marked(parseHex, OperandDescEntry::HexMark);
        if (t.contains(QLatin1Char('.')))
            return marked(parseDotted, OperandDescEntry::AddressMark);
        qint64 v = 0;
        if (!parseDecimal(t, v) || v < INT32_MIN || v > INT32_MAX)
            return LadderStatus::BadLongConstant;
        value = int32_t(v);
        return 0;
    }
    case OperandTypeBit::W:
        textValue = input;
        return 0;
    default:
        return LadderStatus::InvalidOperandType;
    }
}

int CommitCell(TOperandDescription &d, int type, int number, int column, const QString &input)
{
    const QString text = input.trimmed();
    int32_t value = 0;
    int marks = 0;
    QString textValue;
    // Parsing comes before any change to the table, so a bad value leaves the entry as it was. An
    // empty text is not parsed, because it means clearing the value.
    if (column == ValueColumn && !text.isEmpty())
        if (const int status = ParseValue(type, text, value, marks, textValue))
            return status;

    if (OperandDescEntry *entry = d.FindEntry(type, number)) {
        int status = 0;
        if (column == TagColumn) {
            // An unchanged tag skips both the check and the store, so leaving a cell without
            // editing it cannot be refused.
            if (text != entry->Tag) {
                if ((status = d.CheckTag(text)))
                    return status;
                status = d.SetDescription(type, number, std::nullopt, text);
            }
        } else if (column == DescriptionColumn) {
            if (text != entry->Description)
                status = d.SetDescription(type, number, text, std::nullopt);
        } else if (text.isEmpty()) {
            status = d.ClearConstant(type, number);
        } else {
            status = d.SetConstant(type, number, textValue, marks, value);
        }
        if (status)
            return status;
        // The entry is looked up again because the pointer dates from before the calls that change
        // the table.
        entry = d.FindEntry(type, number);
        // Emptying a cell removes the entry once no tag, description or value remains; while one
        // of them is left, the entry stays.
        if (text.isEmpty() && entry && entry->Tag.isEmpty() && entry->Description.isEmpty()
            && !(entry->Flags & OperandDescEntry::ValueSet))
            d.DeleteEntry(type, number);
        return 0;
    }
    // Clearing a cell of an operand without an entry must not create an empty one.
    if (text.isEmpty())
        return 0;
    if (column == TagColumn) {
        // A lone question mark typed as the tag of an operand without an entry is accepted but
        // stores nothing.
        if (text == QLatin1String("?"))
            return 0;
        if (const int status = d.CheckTag(text))
            return status;
        return d.SetDescription(type, number, std::nullopt, text);
    }
    if (column == DescriptionColumn)
        return d.SetDescription(type, number, text, std::nullopt);
    return d.SetConstant(type, number, textValue, marks, value);
}

int IconIndex(bool used, bool hasDescription, bool hasValue, bool constantType, bool retentive, bool missingChannel)
{
    bool described = hasDescription;
    // A used constant counts as described only with both a description and a value, an unused one
    // with either. With a description alone, the icon is 2 when used and 1 when unused.
    if (constantType)
        described = used ? (hasDescription && hasValue) : (hasDescription || hasValue);
    int icon = (used ? 2 : 0) + (described ? 1 : 0);
    if (retentive)
        icon += 4;
    // A missing channel replaces the whole sum, which otherwise reaches at most 7 (used, described
    // and retentive).
    if (missingChannel)
        icon = 8;
    return icon;
}

} // namespace OperandDescEditing
