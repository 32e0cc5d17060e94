/*
 * Converts between QDateTime and the two clock forms of the controllers, a byte packet and a
 * PlcClock. Both reading functions end in build, which refuses impossible values before it writes
 * `out`.
 */
#include "devsetup/ControllerClockData.h"

#include "comm/TController.h"

namespace ControllerClockData {

int DayOfWeek(const QDate &date)
{
    // The remainder turns Qt's Sunday 7 into 0, so Sunday becomes 1, Monday 2 and Saturday 7.
    return date.dayOfWeek() % 7 + 1; // Qt: Monday 1 .. Sunday 7
}

QByteArray FirstGenSetPacket(const QDateTime &when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    QByteArray p(8, '\0');
    p[0] = 7;
    p[1] = char(t.second());
    p[2] = char(t.minute());
    p[3] = char(t.hour());
    p[4] = char(DayOfWeek(d));
    p[5] = char(d.day());
    p[6] = char(d.month());
    // Adding 58 modulo 256 equals subtracting 1990: 2024 has the low byte 232, and 232 + 58 = 290
    // is stored as 34.
    p[7] = char(uint8_t((d.year() & 0xFF) + 58));
    return p;
}

namespace {

int build(int year, int month, int day, int hours, int minutes, int seconds, QDateTime &out)
{
    const QDate date(year, month, day);
    if (!date.isValid() || !QTime::isValid(hours, minutes, seconds, 0))
        return ImpossibleClock;
    out = QDateTime(date, QTime(hours, minutes, seconds));
    return 0;
}

} // namespace

int FirstGenFromReply(const QByteArray &reply, QDateTime &out)
{
    if (reply.size() < 7)
        return ImpossibleClock;
    const auto b = [&reply](int i) { return int(uint8_t(reply.at(i))); };
    // Byte 3, the day of the week, is skipped because the date already determines it.
    return build(1990 + b(6), b(5), b(4), b(2), b(1), b(0), out);
}

PlcClock LaterGenClock(const QDateTime &when)
{
    PlcClock c;
    c.seconds = when.time().second();
    c.minutes = when.time().minute();
    c.hours = when.time().hour();
    c.day = when.date().day();
    c.month = when.date().month();
    c.year = when.date().year();
    c.dayOfWeek = 0;
    return c;
}

int FromLaterGenClock(const PlcClock &clock, QDateTime &out)
{
    return build(clock.year, clock.month, clock.day, clock.hours, clock.minutes, clock.seconds, out);
}

} // namespace ControllerClockData
