#pragma once

#include <QString>
#include <QStringList>

// The panel's command set: names, parameter captions and availability per panel model,
// and the comparison types of the compare command.
namespace CommandTypes {
constexpr int EndCode = 101;
// The name text of a code ("[016]: OpenScreen"); the row-0 name for a code not in the table.
QString Name(int code);
// The n-th command available on a model, from 0 in table order; 101 when none.
int NthAvailable(int model, int n);
// The position of a code among those available on a model; -1 when not in the table or
// not available.
int PositionOf(int model, int code);
int ParamCount(int code);
QStringList ParamCaptions(int code);
bool IsAvailable(int code, int model);
bool InTable(int code);
// The direct-value variant of a code (37 -> 105 ... 43 -> 111, 87 -> 104); -1 otherwise.
int DirectVariant(int code);
} // namespace CommandTypes

namespace Comparisons {
constexpr int Count = 7;
QString Text(int type);
// The type at a position 0..6; -1 outside.
int At(int position);
} // namespace Comparisons
