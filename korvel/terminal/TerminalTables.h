#pragma once

#include <QString>

#include <array>

struct MmiConfigStruct;
struct MmiFieldRecord;
struct MmiFunctionKey;
class TMmiApi;

// Fixed tables and small rules of the operator-terminal editors: the limits that every
// loop over the block's counts takes, key codes and their function records, the names
// of key functions, data types and formats, and the field masks of the display.
namespace TerminalTables {

// Counts of the block, clamped to what its arrays hold (a .MMI or the database may
// carry anything): entries per list 0..126, fields per screen 0..16, display lines
// 0..4, columns 0..40.
struct Limits {
    int screenCount = 0;
    int tagsPerScreen = 0;
    int lines = 0;
    int columns = 0;
};
Limits LimitsOf(const MmiConfigStruct &block);

// The key codes whose position is the function-key record index: digits 0..9, F1..F6,
// decimal point, sign.
constexpr std::array<int, 18> FunctionKeyCodes = {33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 1, 2, 3, 4, 5, 6, 49, 50};
// The record index of a key code, -1 when it has none.
int RecordIndexOfKey(int keyCode);
// The short name of the key of a function-key record, as its keycap reads: "0" to "9",
// "F1" to "F6", "." and "+/-"; "#<record>" for a record that no key programs.
QString FunctionKeyLabel(int record);

constexpr int KeyFunctionCount = 11;
constexpr int KeyFunctionNameText = 40001;   // + function: short name
constexpr int KeyFunctionDescText = 40546;   // + function: description with "%04d"
constexpr int KeyNameText = 40012;           // + key code 0..54: the key's name
constexpr int DataTypeCount = 7;
constexpr int DataTypeNameText = 40508;      // + data type
constexpr int FormatCount = 11;
constexpr int FormatNameText = 40520;        // + format

// The key's hint: the description of the record's function with its operand.
QString KeyDescription(const MmiFunctionKey &key);

// The key at row `row` and column `column` of the matrix, in the keyboard panel.
constexpr int KeyLeft(int column) { return 10 + 44 * column; }
constexpr int KeyTop(int row) { return 6 + 36 * row; }
constexpr int KeyboardWidth(int columns) { return 10 + 44 * columns; }
constexpr int KeyboardHeight(int rows) { return 6 + 36 * rows; }

// The field's mask on the display: type letter, operand and underscores, cut to the
// field's length ("M7____" for type 2, operand 7, length 6).
QString FieldMask(const MmiFieldRecord &field);
// The row with the mask put in at the field's column (the row padded to reach it).
QString RowWithMask(const QString &row, const MmiFieldRecord &field);

// Lists of the display window: 1 R, 2 M, 3 D, 4 screens.
QChar ListLetter(int list);
// The list a find-and-replace renumbering concerns: operand type bit 1 R, 2 M, 4 D to
// lists 1..3; 0 for any other.
int ListOfOperandType(int typeBit);

} // namespace TerminalTables
