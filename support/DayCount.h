#pragma once

#include <QDateTime>

// Date values stored as day counts: days since 30 December 1899, the fraction the time
// of day. The counts are local wall-clock values, computed on a zone without offsets so
// that summer time and the local zone's history never shift them.
namespace DayCount {
double fromDateTime(const QDateTime &when);
// No date (invalid) for a count that is not finite or lies beyond year 9999 either way.
QDateTime toDateTime(double days);
double now();
} // namespace DayCount
