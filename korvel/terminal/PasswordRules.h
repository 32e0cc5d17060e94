#pragma once

#include "korvel/project/MmiConfigStruct.h"

#include <QString>

// The operator password levels of the terminal block as the options dialog edits them.
namespace PasswordRules {

constexpr int NotDefinedText = 40501; // "ndef"

// A level is defined when its password reads as an integer 1..32767.
bool IsDefined(const QString &password);
// What a bound cell shows: the number, or "ndef" above 125, for the operator below 0
// and for the supervisor at -1.
QString BoundText(int bound, bool operatorRow);
// A bound typed into a cell: the integer, -1 for text that is no number.
int ParseBound(const QString &text);

// Writes the edited level into `record` when it may be kept: an undefined level gets an
// empty password and bounds of -1 (the supervisor all eight words); a defined one needs
// at most 9 characters and every "to" at or above its "from". False (record untouched)
// when the dialog must stay open.
bool Commit(const QString &password, const std::array<int32_t, 6> &bounds, bool operatorRow, MmiPasswordRecord &record);

// The password's text as stored (up to the zero byte, Windows-1252).
QString PasswordText(const MmiPasswordRecord &record);

} // namespace PasswordRules
