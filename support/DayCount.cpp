/*
 * Converts between date-times and day counts by treating the local clock reading as if it were
 * UTC, so that a change to summer time does not shift the fraction.
 */
#include "support/DayCount.h"

#include <QTimeZone>

#include <cmath>

namespace {

const QDateTime &dayZero()
{
    static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0), QTimeZone::utc());
    return zero;
}

} // namespace

double DayCountOf(const QDateTime &when)
{
    const QDateTime local = when.toLocalTime();
    const QDateTime wall(local.date(), local.time(), QTimeZone::utc());
    return double(dayZero().msecsTo(wall)) / 86400000.0;
}

QDateTime DateOfDayCount(double days)
{
    // Checked before the cast below, which is undefined for NaN or a value beyond qint64.
    if (!std::isfinite(days) || std::fabs(days) > 3000000.0)
        return {};
    // 1.25 days are 108000000 ms, which gives 31 December 1899, 06:00.
    const QDateTime wall = dayZero().addMSecs(qint64(std::round(days * 86400000.0)));
    return QDateTime(wall.date(), wall.time());
}

double DayCountNow()
{
    return DayCountOf(QDateTime::currentDateTime());
}
