#pragma once

#include <QByteArray>
#include <QDateTime>

#include <cstdint>

struct PlcClock;

// The controller clock as the clock window exchanges it: the first generation through
// the service command (read 16, set 17), the later ones through the access object.
namespace ControllerClockData {

constexpr int ReadSubFunction = 16;
constexpr int SetSubFunction = 17;
// Reported for a clock reply that holds no real date or time.
constexpr int ImpossibleClock = 19826;

// 1 Sunday .. 7 Saturday.
int DayOfWeek(const QDate &date);
// The service-command packet of a set: count 7, seconds, minutes, hours, day of the
// week, day, month, year - 1990 (low byte of the year plus 58).
QByteArray FirstGenSetPacket(const QDateTime &when);
// The date and time of a first-generation read reply (seconds, minutes, hours, day of
// the week, day, month, year - 1990); 0, or ImpossibleClock for a short reply or values
// that make no date or time (`out` untouched).
int FirstGenFromReply(const QByteArray &reply, QDateTime &out);
// The clock values of a later-generation set (year in full, seventh value 0).
PlcClock LaterGenClock(const QDateTime &when);
// 0 with `out` filled, or ImpossibleClock.
int FromLaterGenClock(const PlcClock &clock, QDateTime &out);

} // namespace ControllerClockData
