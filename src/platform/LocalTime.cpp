#include "platform/LocalTime.h"

#include "core/DateTimeValue.h"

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

} // namespace zelk::platform
