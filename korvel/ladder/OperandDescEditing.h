#pragma once

#include <QString>

#include <cstdint>

class TOperandDescription;

// The rules of the operand-description table: how a typed cell is committed, how a
// constant's value is shown and which icon a row carries.
namespace OperandDescEditing {

enum Column { TagColumn = 0, DescriptionColumn = 1, ValueColumn = 2 };

// The value column's text of an operand ("" without a value).
QString ValueText(const TOperandDescription &descriptions, int type, int number);

// A typed constant value: 0 with the value and its marks (bit 1 hex, bit 2 address),
// or 30632 (K), 30631 (Q), 30641 (Y). W takes any text.
int ParseValue(int type, const QString &text, int32_t &value, int &marks, QString &textValue);

// Commits the (trimmed) text of one cell: 0, or the refusal (nothing is stored then).
int CommitCell(TOperandDescription &descriptions, int type, int number, int column, const QString &text);

// The row icon: 0 unused without description, 1 unused described, 2 used without
// description, 3 used and described; +4 retentive; 8 for a missing I/O channel.
int IconIndex(bool used, bool hasDescription, bool hasValue, bool constantType, bool retentive, bool missingChannel);

} // namespace OperandDescEditing
