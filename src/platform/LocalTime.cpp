#include "platform/LocalTime.h"

#include "core/DateTimeValue.h"

#include <cerrno>
#include <ctime>

namespace zelk::platform {

double fileTimeToDate(qint64 seconds, long nanoseconds)
{
    const time_t t = time_t(seconds);
    struct tm local {};
    if (!localtime_r(&t, &local))
        return 0;
    // One second less a nanosecond is still that second.
    const int msec = nanoseconds > 0 ? int(nanoseconds / 1000000) : 0;
    return encodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                          local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec, msec);
}

bool localToFileTime(int year, int month, int day, int hour, int minute, int second, int msec,
                     qint64 &seconds, long &nanoseconds)
{
    struct tm local {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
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
