/*
 * Converts between file times and local calendar dates. fileTimeToDate asks the system for each
 * time, while LocalDates asks once for an hour, keeps the offset in a slot and computes the fields
 * itself with civilOf. It falls back to fileTimeToDate wherever that arithmetic was not proved
 * equal to the system's answer, so both ways give the same value. localToFileTime goes back
 * through mktime.
 */
#include "core/platform/LocalTime.h"

#include "core/base/DateTimeValue.h"

#include <cerrno>
#include <ctime>

namespace zelk::platform {

double fileTimeToDate(qint64 seconds, long nanoseconds)
{
    const time_t t = time_t(seconds);
    struct tm local = {};
    if (!localtime_r(&t, &local))
        return 0;
    // One second less a nanosecond is still that second.
    const int msec = nanoseconds > 0 ? int(nanoseconds / 1000000) : 0;
    // A leap second, 60 in tm_sec, is given as 59.
    return encodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec > 59 ? 59 : local.tm_sec, msec);
}

namespace {

qint64 floorDiv(qint64 a, qint64 b)
{
    // Division in C++ rounds towards zero, but times before 1970 need rounding down: -1 / 3600
    // must be hour -1, not 0.
    const qint64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

struct Civil
{
    int year, month, day, hour, minute, second;
    bool operator==(const Civil &) const = default;
};

// The calendar fields of a count of seconds since 1970 (proleptic
// Gregorian, days from the civil calendar algorithm of H. Hinnant).
Civil civilOf(qint64 seconds)
{
    const qint64 days = floorDiv(seconds, 86400);
    const qint64 inDay = seconds - days * 86400;
    // Years are counted from 1 March, which puts the leap day last. For second 0, z is 719468, era
    // 4, yoe 369, doy 306 and mp 10: day 1, month 1, and year 369 + 1600 + 1 = 1970.
    const qint64 z = days + 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const int year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day, int(inDay / 3600), int(inDay / 60 % 60), int(inDay % 60)};
}

Civil civilOf(const struct tm &tm)
{
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

} // namespace

double LocalDates::dateOf(qint64 seconds, long nanoseconds)
{
    const qint64 hour = floorDiv(seconds, 3600);
    // Any 64 hours in a row have slots of their own; hour 64 takes the slot of hour 0 and replaces
    // it.
    Slot &slot = m_slots[size_t(hour & 63)];
    if (slot.hour != hour) {
        slot.hour = hour;
        // Cleared before the test, so that an hour that fails it is remembered as such and not
        // tested again.
        slot.plain = false;
        const time_t first = time_t(hour * 3600), last = time_t(hour * 3600 + 3599);
        struct tm a
        {
        }, b{};
        // Both ends of the hour must have the same offset and give the same fields by arithmetic
        // as from the system.
        if (qint64(first) == hour * 3600 && localtime_r(&first, &a) && localtime_r(&last, &b)
            && a.tm_gmtoff == b.tm_gmtoff && civilOf(qint64(first) + a.tm_gmtoff) == civilOf(a)
            && civilOf(qint64(last) + b.tm_gmtoff) == civilOf(b)) {
            slot.offset = a.tm_gmtoff;
            slot.plain = true;
        }
    }
    if (!slot.plain)
        return fileTimeToDate(seconds, nanoseconds);
    // The offset is added first, so UTC arithmetic yields local fields: second 0 at offset 3600 is
    // 01:00:00.
    const Civil c = civilOf(seconds + slot.offset);
    const int msec = nanoseconds > 0 ? int(nanoseconds / 1000000) : 0;
    return encodeDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second, msec);
}

bool localToFileTime(int year, int month, int day, int hour, int minute, int second, int msec, qint64 &seconds,
                     long &nanoseconds)
{
    struct tm local = {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    // mktime brings fields beyond their range back into it: 31 April becomes 1 May.
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1; // the rules of that date decide
    errno = 0;
    const time_t t = mktime(&local);
    // -1 is also one second before 1970; only errno tells them apart.
    if (t == time_t(-1) && errno != 0)
        return false;
    seconds = qint64(t);
    nanoseconds = long(msec) * 1000000L;
    return true;
}

} // namespace zelk::platform
