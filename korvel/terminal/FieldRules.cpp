#include "korvel/terminal/FieldRules.h"

#include <limits>

namespace FieldRules {

namespace {

bool toInt(const QString &text, int *value)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    *value = int(v);
    return true;
}

} // namespace

int FormatLength(int format)
{
    switch (format) {
    case 8: return 8;
    case 9: return 5;
    case 10: return 14;
    default: return 0;
    }
}

int FittedColumn(const QString &columnText, int needed, int columns, bool *moved)
{
    int column = 100;
    if (!toInt(columnText, &column))
        column = 100;
    *moved = columns < column + needed;
    return *moved ? columns - needed : column;
}

FieldResult Apply(const FieldInput &in, const MmiFieldRecord &original, int displayColumns, int displayLines)
{
    FieldResult r;
    r.field = original;
    r.field.dataType = in.dataType;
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
    int operand = 0;
    if (!toInt(in.operandText, &operand) || operand < std::numeric_limits<int16_t>::min()
        || operand > std::numeric_limits<int16_t>::max()) {
        r.status = ErrInvalidParameters;
        return r;
    }
    int length = 0;
    if (!toInt(in.lengthText, &length))
        length = 0;
    int column = 0, line = 0;
    if (!toInt(in.columnText, &column) || !toInt(in.lineText, &line)) {
        r.status = ErrInvalidParameters;
        return r;
    }
    // The field must lie on the display: a column or line past it, or a length that a
    // byte cannot hold, would be stored cut to a byte and land elsewhere.
    if (column < 0 || column >= displayColumns || line < 0 || line >= displayLines || length > 255) {
        r.status = ErrInvalidParameters;
        return r;
    }
    if (column + length > displayColumns)
        length = displayColumns - column;
    if (length <= 0) {
        r.status = ErrZeroLength;
        return r;
    }
    r.field.operand = int16_t(operand);
    r.field.flags = uint16_t((in.format & 0xFF) | (in.programming ? 0x8000 : 0));
    r.field.length = uint8_t(length);
    r.field.column = uint8_t(column);
    r.field.line = uint8_t(line);
    r.warnFirstLine = line == 0;
    return r;
}

int ParseKeyOperand(const QString &text, int *value)
{
    int v = 0;
    if (!toInt(text, &v) || v == -1 || v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max())
        return ErrKeyOperand;
    *value = v;
    return 0;
}

} // namespace FieldRules
