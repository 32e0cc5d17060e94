/*
 * Turns counts, key codes and field records of the terminal block into bounded values and display
 * text. Key records get their labels through the position of a code in FunctionKeyCodes, and
 * RowWithMask places what FieldMask builds. The functions keep no state, and a key code, type or
 * list number outside their tables gives a fallback value instead of an index.
 */
#include "korvel/terminal/TerminalTables.h"

#include "korvel/project/MmiConfigStruct.h"
#include "korvel/project/TMmiApi.h"
#include "support/Texts.h"

#include <algorithm>

namespace TerminalTables {

Limits LimitsOf(const MmiConfigStruct &block)
{
    Limits l;
    l.screenCount = std::clamp<int>(block.screenCount, 0, MmiConfigStruct::EntriesPerList - 1);
    l.tagsPerScreen = std::clamp<int>(block.tagCount, 0, MmiEntryRecord::MaxFields);
    l.lines = std::clamp<int>(block.displayLines, 0, MmiEntryRecord::Lines);
    l.columns = std::clamp<int>(block.displayColumns, 0, MmiConfigStruct::MaxDisplayColumns);
    return l;
}

int RecordIndexOfKey(int keyCode)
{
    const auto it = std::find(FunctionKeyCodes.begin(), FunctionKeyCodes.end(), keyCode);
    return it == FunctionKeyCodes.end() ? -1 : int(it - FunctionKeyCodes.begin());
}

QString FunctionKeyLabel(int record)
{
    if (record < 0 || record >= int(FunctionKeyCodes.size()))
        return QStringLiteral("#%1").arg(record);
    const int code = FunctionKeyCodes[size_t(record)];
    // Code 35 reads "2" and code 3 reads "F3"; the two codes left over, 49 and 50, are told apart
    // on the last line.
    if (code >= 33 && code <= 42)
        return QString::number(code - 33);
    if (code >= 1 && code <= 20)
        return QStringLiteral("F%1").arg(code);
    return code == 49 ? QStringLiteral(".") : QStringLiteral("+/-");
}

QString KeyDescription(const MmiFunctionKey &key)
{
    // An unknown function falls back to 0, which keeps the text number within the block of
    // descriptions.
    const int function = key.function >= 0 && key.function < KeyFunctionCount ? key.function : 0;
    QString text = LoadText(KeyFunctionDescText + function);
    StripMessageKind(text);
    if (text.contains(QLatin1String("%04d")))
        text.replace(QLatin1String("%04d"), QString::asprintf("%04d", int(key.operand)));
    return text;
}

QString FieldMask(const MmiFieldRecord &field)
{
    static const char letters[] = "?RMDrmd";
    const QChar letter = field.dataType >= 0 && field.dataType < DataTypeCount ? QChar::fromLatin1(letters[field.dataType])
                                                                               : QLatin1Char('?');
    QString mask = QStringLiteral("%1%2").arg(letter).arg(int(field.operand));
    const int length = field.length;
    // Type 2, operand 123 and length 3 give "M123", which needs no underscores and is then cut to
    // "M12".
    if (mask.size() < length)
        mask += QString(length - mask.size(), QLatin1Char('_'));
    return mask.left(length);
}

QString RowWithMask(const QString &row, const MmiFieldRecord &field)
{
    QString out = row;
    const int column = field.column;
    if (out.size() < column)
        out += QString(column - out.size(), QLatin1Char(' '));
    // Removing the field's cells before inserting the mask keeps the text behind it in its column:
    // "P=0000 bar" with column 2 and length 4 becomes "P=M7__ bar".
    out.remove(column, field.length);
    out.insert(column, FieldMask(field));
    return out;
}

QChar ListLetter(int list)
{
    static const char letters[] = "?RMDT";
    return list >= 1 && list <= 4 ? QChar::fromLatin1(letters[list]) : QLatin1Char('?');
}

int ListOfOperandType(int typeBit)
{
    switch (typeBit) {
    case 1: return TMmiApi::ListR;
    case 2: return TMmiApi::ListM;
    case 4: return TMmiApi::ListD;
    default: return 0;
    }
}

} // namespace TerminalTables
