#pragma once

#include "korvel/project/MmiConfigStruct.h"

#include <QString>

// The rules of the display-field dialog and the keyboard window, apart from their
// controls.
namespace FieldRules {

constexpr int ErrInvalidParameters = 30907;  // "Parâmetro(s) inválido(s)"
constexpr int ErrTypeNotAllowed = 30909;
constexpr int ErrZeroLength = 30910;
constexpr int ErrKeyOperand = 30911;
constexpr int WarnFirstLine = 30915;
constexpr int ErrDecimalFormat = 40541;
constexpr int DateMovedText = 40542;         // + 0 date, 1 time, 2 date and time
constexpr int RefusedValue = 64110;          // a box's value outside its range
constexpr int AskCutLength = 64111;          // a length past the line's end
constexpr int AskCoverText = 64112;          // a field over the screen's text
constexpr int RefusedKeyOperand = 64113;     // a function key's operand, with its range
constexpr int RefusedFieldOperand = 65405;   // a field's operand outside its type's numbers
constexpr int RefusedKeyOperandOfType = 65406; // a key's operand outside its type's numbers

// The operand type (ladder type bit) a field's data type addresses: R, M or D directly, or
// the integer memory M that holds the number for the indirect types; 0 for type 0.
int OperandTypeOfField(int dataType);
// The operand type a key function drives (R, M or D; the M holding the number for the
// indirect functions); 0 for a key without function.
int OperandTypeOfKeyFunction(int function);

// Characters a date/time format needs (8, 5, 14 for formats 8, 9, 10), else 0.
int FormatLength(int format);

// Where a field of `needed` characters starting at the column typed (`columnText`, text
// that is no number counts as 100) must start to fit `columns`; `moved` tells whether it
// had to move.
int FittedColumn(const QString &columnText, int needed, int columns, bool *moved);

// What the dialog's controls hold when OK is pressed.
struct FieldInput {
    int dataType = 0;
    bool typeAllowed = true;
    QString operandText;
    QString lengthText;
    QString columnText;
    QString lineText;
    int format = 0;
    bool programming = false;
};

// The box of the dialog that holds a refused value.
enum class Box { None, Id, Line, Column, Length };

struct FieldResult {
    int status = 0;              // 0, 30907, 30909 or 30910
    bool warnFirstLine = false;  // 30915 to be shown, the field is accepted
    // With 30907: the box whose value was refused and the range it takes.
    Box refused = Box::None;
    int low = 0, high = 0;
    // The operand type whose numbers bound a refused Id., else 0.
    int operandType = 0;
    // The length typed when it passed the line's end and was cut to the field's length.
    int typedLength = 0;
    MmiFieldRecord field;
};

// Builds the field from the input over `original` (whose kept byte stays). Type 0 clears
// it. Column, line and length must fit the display and the operand the numbers its type
// has, as the ladder editor takes them (30907, naming the box and its range); a length
// past the line's end is cut to it.
FieldResult Apply(const FieldInput &in, const MmiFieldRecord &original, int displayColumns, int displayLines);

// The refusal of a box's value: the box's name, the value typed and the range it takes.
QString RefusedValueText(const FieldResult &result, const FieldInput &in);

// The text of the screen row `row` that the field covers, trimmed ("" when it covers
// only blanks).
QString CoveredText(const QString &row, const MmiFieldRecord &field);

// The operand typed for a function key: 0 and the value, or 30911 for text that is no
// integer, -1 or a value outside 16 bits, or outside the numbers of the operand type the
// key's function drives.
int ParseKeyOperand(const QString &text, int function, int *value);
// The refusal of the operand `text` typed for a key of `function`.
QString RefusedKeyOperandText(const QString &text, int function);

} // namespace FieldRules
