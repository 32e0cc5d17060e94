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

struct FieldResult {
    int status = 0;              // 0, 30907, 30909 or 30910
    bool warnFirstLine = false;  // 30915 to be shown, the field is accepted
    MmiFieldRecord field;
};

// Builds the field from the input over `original` (whose kept byte stays). Type 0 clears
// it. Column, line and length must fit the display and the operand its 16 bits (30907).
FieldResult Apply(const FieldInput &in, const MmiFieldRecord &original, int displayColumns, int displayLines);

// The operand typed for a function key: 0 and the value, or 30911 for text that is no
// integer, -1 or a value outside 16 bits.
int ParseKeyOperand(const QString &text, int *value);

} // namespace FieldRules
