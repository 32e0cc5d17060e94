#pragma once

#include "korvel/online/OperandValues.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

// The variable log: a snapshot of chosen R, M, D and L ranges written to a text file,
// one line per operand, no header and no time stamp. Two line forms exist: the data
// log tab of the supervision window ("R0000<sep>value") and the variable log window
// ("R0000<list separator> value", D with the chosen decimal separator).
namespace VariableLog {

using OperandValues::Kind;

// Message ids.
constexpr int MsgStartMissingR = 19803; // R 19803..19806, M 19807..19810, D (and L) 19811..19814
constexpr int MsgFileMissing = 19815;
constexpr int MsgOpenFailed = 19818;
constexpr int MsgFileAccess = 19820;
constexpr int MsgWriteFailed = 19821;
constexpr int MsgDone = 19822;
constexpr int MsgInvalid = 19802;

struct Range {
    bool selected = false;
    QString startText;
    QString countText;
    int start() const;
    int count() const;
};

// Indexed by Kind (R, M, D, L).
using Ranges = std::array<Range, 4>;
// The highest index of each kind; -1 when not available or not probed.
using Highest = std::array<int, 4>;

struct Check {
    int id = 0;         // 0: the ranges pass
    int highest = -1;   // the number the range messages are formatted with
};
// Checks the selected ranges in `order` (start, quantity below 0, quantity 0, end past
// the highest index), then that a file was chosen.
Check CheckRanges(const Ranges &ranges, const Highest &highest, const QList<OperandValues::Kind> &order, const QString &file);
// The message text of a check, with its number filled in.
QString CheckText(const Check &check);

enum class Form { DataLogTab, LogWindow };

struct Options {
    Form form = Form::DataLogTab;
    bool hexM = false;
    bool hexD = false;
    bool hexL = false;
    int precision = 2;
    // DataLogTab: the text between name and value. LogWindow: the list separator (a
    // blank follows it).
    QString separator;
    // LogWindow: the first character replaces the point of D values; empty keeps ".".
    QString decimalSeparator;
};

// Values of a range as read, ValueSize bytes per operand.
using Values = std::array<QByteArray, 4>;

// The lines of one snapshot: R, M, D, then L.
QStringList Lines(const Ranges &ranges, const Values &values, const Options &options);

// Writes the lines (each ended by a line break) into a new file or appended to an
// existing one: 0, MsgFileAccess or MsgWriteFailed. A new file replaces the old one only
// when complete.
int Write(const QString &path, bool append, const QStringList &lines);

} // namespace VariableLog
