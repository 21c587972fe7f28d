#pragma once

#include <QtGlobal>

#include <array>
#include <limits>

namespace zelk::platform {

// A file time (seconds and nanoseconds since 1970 UTC) as a local date-time
// value, converted with the time-zone rules in force at that date, so dates on
// the other side of a daylight-saving change keep their own offset.
// Milliseconds are truncated. Thread-safe.
double fileTimeToDate(qint64 seconds, long nanoseconds);

// fileTimeToDate for many file times in a row, as a listing converts them:
// the offset from UTC of each hour met is asked of the system once (with
// its lock), the rest is arithmetic. An hour in which the offset changes, or
// whose clock the arithmetic does not reproduce (a zone that counts leap
// seconds), goes to the system for every time. One object per thread, for
// one run of work: it does not notice a change of the time zone.
class LocalDates
{
public:
    double dateOf(qint64 seconds, long nanoseconds);

private:
    struct Slot
    {
        qint64 hour = std::numeric_limits<qint64>::min();
        long offset = 0;
        bool plain = false; // one offset all hour long, reproduced by arithmetic
    };
    std::array<Slot, 64> m_slots{};
};

// The other way: a local date and time of day as a file time, by the
// time-zone rules in force at that date (a summer date gets the summer
// offset whatever the season now). A time that the clock skips at a change
// is taken as the system's conversion gives it. False when the date cannot
// be represented.
bool localToFileTime(int year, int month, int day, int hour, int minute, int second, int msec, qint64 &seconds,
                     long &nanoseconds);

} // namespace zelk::platform
