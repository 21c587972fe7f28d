#include "core/base/DateTimeValue.h"

#include <cmath>
#include <cstdint>

namespace zelk {

namespace {

constexpr std::int64_t MSecsPerDay = 86'400'000;

// Day numbers below are counted from 1970-01-01 (Howard Hinnant's civil
// calendar algorithms); the TDateTime epoch 1899-12-30 is this many days
// earlier.
constexpr std::int64_t EpochOffset = 25'569;

// 0001-01-01 and 9999-12-31 as day numbers of the value, the range Delphi
// accepts; beyond it QDate and the four-digit year element stop making sense.
constexpr std::int64_t FirstDay = -693'593;
constexpr std::int64_t LastDay = 2'958'465;

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

std::int64_t floorMod(std::int64_t a, std::int64_t b)
{
    return a - floorDiv(a, b) * b;
}

std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d)
{
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146'097 + doe - 719'468;
}

void civilFromDays(std::int64_t z, int &year, int &month, int &day)
{
    z += 719'468;
    const std::int64_t era = floorDiv(z, 146'097);
    const std::int64_t doe = z - era * 146'097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    month = static_cast<int>(m);
    day = static_cast<int>(d);
}

DateTimeParts partsOf(std::int64_t dayNumber, std::int64_t msOfDay)
{
    DateTimeParts parts;
    civilFromDays(dayNumber - EpochOffset, parts.year, parts.month, parts.day);
    parts.hour = static_cast<int>(msOfDay / 3'600'000);
    parts.minute = static_cast<int>(msOfDay / 60'000 % 60);
    parts.second = static_cast<int>(msOfDay / 1000 % 60);
    parts.msec = static_cast<int>(msOfDay % 1000);
    // 1899-12-30, day 0, was a Saturday.
    parts.dayOfWeek = static_cast<int>(floorMod(dayNumber + 5, 7)) + 1;
    return parts;
}

} // namespace

double encodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    const std::int64_t monthIndex = static_cast<std::int64_t>(month) - 1;
    const std::int64_t y = year + floorDiv(monthIndex, 12);
    const std::int64_t m = floorMod(monthIndex, 12) + 1;
    std::int64_t days = daysFromCivil(y, m, 1) + EpochOffset + (static_cast<std::int64_t>(day) - 1);

    const std::int64_t ms = ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + msec;
    days += floorDiv(ms, MSecsPerDay);
    const double fraction = static_cast<double>(floorMod(ms, MSecsPerDay)) / static_cast<double>(MSecsPerDay);
    const double whole = static_cast<double>(days);
    // The fraction is the time of day on both sides of the epoch, so it moves
    // away from zero for earlier dates.
    return days < 0 ? whole - fraction : whole + fraction;
}

DateTimeParts decodeDateTime(double value)
{
    if (std::isnan(value))
        value = 0.0;
    if (value >= static_cast<double>(LastDay + 1))
        return partsOf(LastDay, MSecsPerDay - 1);
    if (value <= static_cast<double>(FirstDay - 1))
        return partsOf(FirstDay, 0);

    // Splitting off the whole days first keeps the rounding to the fraction;
    // multiplying the whole value by the day length would spend the double's
    // precision on the date, and subtracting an integral double is exact.
    const double whole = std::trunc(value);
    std::int64_t dayNumber = static_cast<std::int64_t>(whole);
    std::int64_t ms = std::llround(std::fabs(value - whole) * static_cast<double>(MSecsPerDay));
    if (ms >= MSecsPerDay) {
        // Less than half a millisecond before midnight is midnight of the
        // next day on the time line, which for a negative value is the day
        // number one closer to zero.
        ++dayNumber;
        ms -= MSecsPerDay;
    }
    if (dayNumber > LastDay)
        return partsOf(LastDay, MSecsPerDay - 1);
    return partsOf(dayNumber, ms);
}

QDateTime dateTimeFromValue(double value)
{
    const DateTimeParts p = decodeDateTime(value);
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second, p.msec), Qt::LocalTime);
}

} // namespace zelk
