/*
 * Turns the texts typed into the field dialog and the keyboard window into a checked field record
 * or key operand, and words the refusal of a value. A data type or key function is first mapped to
 * a ladder operand type, whose limits come from TBaseLadElement, so fields and keys are bounded by
 * the same numbers. Apply reports through a FieldResult, and RefusedValueText needs that result
 * together with the input that produced it. Nothing is kept between calls.
 */
#include "korvel/terminal/FieldRules.h"

#include "korvel/ladder/LadderCell.h"
#include "korvel/ladder/TBaseLadElement.h"
#include "korvel/terminal/TerminalTables.h"
#include "support/Texts.h"

#include <limits>

namespace FieldRules {

namespace {

// Writes `*value` only on success, so a caller's preset survives bad text. Parsing in 64 bits lets
// a number such as 3000000000 be refused instead of wrapping.
bool toInt(const QString &text, int *value)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    *value = int(v);
    return true;
}

// Type 0 has no number range, so it accepts every value and leaves only the caller's 16-bit check.
bool withinType(int type, int value)
{
    return type == 0 || (value >= TBaseLadElement::OperandMinNumber(type) && value <= TBaseLadElement::OperandMaxNumber(type));
}

} // namespace

int OperandTypeOfField(int dataType)
{
    switch (dataType) {
    case 1: return OperandTypeBit::R;
    case 2: case 4: case 5: case 6: return OperandTypeBit::M;
    case 3: return OperandTypeBit::D;
    default: return 0;
    }
}

int OperandTypeOfKeyFunction(int function)
{
    switch (function) {
    case 1: case 4: case 5: case 6: case 10: return OperandTypeBit::R;
    case 2: case 7: case 8: case 9: return OperandTypeBit::M;
    case 3: return OperandTypeBit::D;
    default: return 0;
    }
}

int FormatLength(int format)
{
    switch (format) {
    case 8: return 8;
    case 9: return 5;
    case 10: return 14;
    default: return 0;
    }
}

// With 16 columns and 8 characters needed, a typed 10 gives 16 < 18 and moves to 8, while a typed
// 8 stays. `needed` must not exceed `columns`, or the result is negative.
int FittedColumn(const QString &columnText, int needed, int columns, bool *moved)
{
    int column = 100;
    if (!toInt(columnText, &column))
        column = 100;
    *moved = columns < column + needed;
    return *moved ? columns - needed : column;
}

// The checks stop at the first failure, so one box at most is named. Until all have passed,
// `r.field` differs from `original` in its data type only.
FieldResult Apply(const FieldInput &in, const MmiFieldRecord &original, int displayColumns, int displayLines)
{
    FieldResult r;
    r.field = original;
    r.field.dataType = in.dataType;
    // Comes before the permission check, so a field can be cleared even when `typeAllowed` is
    // false.
    if (in.dataType == 0) {
        r.field.operand = 0;
        r.field.flags = 0;
        r.field.length = 0;
        r.field.column = 0;
        r.field.line = 0;
        return r;
    }
    if (!in.typeAllowed) {
        r.status = ErrTypeNotAllowed;
        return r;
    }
    const auto refuse = [&r](Box box, int low, int high) {
        r.status = ErrInvalidParameters;
        r.refused = box;
        r.low = low;
        r.high = high;
        return r;
    };
    int operand = 0;
    if (!toInt(in.operandText, &operand) || operand < std::numeric_limits<int16_t>::min()
        || operand > std::numeric_limits<int16_t>::max())
        return refuse(Box::Id, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max());
    // The operand must be one the controller has, as the ladder editor bounds it.
    if (const int type = OperandTypeOfField(in.dataType); !withinType(type, operand)) {
        // Set only for this refusal; it tells RefusedValueText to show the type's span instead of
        // the plain 16-bit range.
        r.operandType = type;
        return refuse(Box::Id, TBaseLadElement::OperandMinNumber(type), TBaseLadElement::OperandMaxNumber(type));
    }
    int length = 0;
    // Text that is no number ends as a zero length below, not as a refused box.
    if (!toInt(in.lengthText, &length))
        length = 0;
    // The field must lie on the display: a column or line past it, or a length that a
    // byte cannot hold, would be stored cut to a byte and land elsewhere.
    int column = 0, line = 0;
    if (!toInt(in.lineText, &line) || line < 0 || line >= displayLines)
        return refuse(Box::Line, 0, displayLines - 1);
    if (!toInt(in.columnText, &column) || column < 0 || column >= displayColumns)
        return refuse(Box::Column, 0, displayColumns - 1);
    // Tested before the cut: on 16 columns, 300 typed at column 10 is refused, while 20 is cut to
    // 6. The column is already valid here, so the upper bound offered is at least 1.
    if (length > 255)
        return refuse(Box::Length, 1, displayColumns - column);
    if (column + length > displayColumns) {
        r.typedLength = length;
        length = displayColumns - column;
    }
    // Only a typed zero, negative or unreadable length gets here, since the cut leaves at least
    // one character.
    if (length <= 0) {
        r.status = ErrZeroLength;
        return r;
    }
    r.field.operand = int16_t(operand);
    // The format takes the low byte and the programming permission the top bit, so neither can
    // disturb the other.
    r.field.flags = uint16_t((in.format & 0xFF) | (in.programming ? 0x8000 : 0));
    r.field.length = uint8_t(length);
    r.field.column = uint8_t(column);
    r.field.line = uint8_t(line);
    r.warnFirstLine = line == 0;
    return r;
}

QString RefusedValueText(const FieldResult &result, const FieldInput &in)
{
    QString name, typed;
    switch (result.refused) {
    case Box::Id: name = QStringLiteral("Id.||Id."), typed = in.operandText; break;
    case Box::Line: name = QStringLiteral("Linha||Line"), typed = in.lineText; break;
    case Box::Column: name = QStringLiteral("Coluna||Column"), typed = in.columnText; break;
    case Box::Length: name = QStringLiteral("Campo||Length"), typed = in.lengthText; break;
    // A status without a refused box, such as a zero length, has a complete text of its own.
    case Box::None: return LoadText(result.status);
    }
    if (result.refused == Box::Id && result.operandType)
        return FormatMessageId(RefusedFieldOperand)
            .arg(typed.trimmed(), LoadText(TerminalTables::DataTypeNameText + in.dataType),
                 TBaseLadElement::OperandSpanText(result.operandType, result.low, result.high));
    return FormatMessageId(RefusedValue)
        .arg(SelectLanguageText(name), typed.trimmed(), QString::number(result.low), QString::number(result.high));
}

QString CoveredText(const QString &row, const MmiFieldRecord &field)
{
    return row.mid(field.column, field.length).trimmed();
}

// -1 is refused by name because a function without operand type would otherwise let it through.
// `*value` is untouched on refusal.
int ParseKeyOperand(const QString &text, int function, int *value)
{
    int v = 0;
    if (!toInt(text, &v) || v == -1 || v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max()
        || !withinType(OperandTypeOfKeyFunction(function), v))
        return ErrKeyOperand;
    *value = v;
    return 0;
}

QString RefusedKeyOperandText(const QString &text, int function)
{
    const int type = OperandTypeOfKeyFunction(function);
    if (type == 0)
        return FormatMessageId(RefusedKeyOperand).arg(text.trimmed());
    return FormatMessageId(RefusedKeyOperandOfType)
        .arg(text.trimmed(), LoadText(TerminalTables::KeyFunctionNameText + function),
             TBaseLadElement::OperandSpanText(type, TBaseLadElement::OperandMinNumber(type), TBaseLadElement::OperandMaxNumber(type)));
}

} // namespace FieldRules
