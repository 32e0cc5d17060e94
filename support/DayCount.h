#pragma once

#include <QDateTime>

// Date fields of the records: days since 30 December 1899 in local wall-clock time,
// the fraction the time of day.
double DayCountOf(const QDateTime &when);
// No date (invalid) for a count beyond year 9999 either way or not a number.
QDateTime DateOfDayCount(double days);
double DayCountNow();
