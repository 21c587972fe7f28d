#pragma once

#include <QtGlobal>

namespace zelk::platform {

// A file time (seconds and nanoseconds since 1970 UTC) as a local date-time
// value, converted with the time-zone rules in force at that date, so dates on
// the other side of a daylight-saving change keep their own offset.
// Milliseconds are truncated. Thread-safe.
double fileTimeToDate(qint64 seconds, long nanoseconds);

// The other way: a local date and time of day as a file time, by the
// time-zone rules in force at that date (a summer date gets the summer
// offset whatever the season now). A time that the clock skips at a change
// is taken as the system's conversion gives it. False when the date cannot
// be represented.
bool localToFileTime(int year, int month, int day, int hour, int minute, int second, int msec,
                     qint64 &seconds, long &nanoseconds);

} // namespace zelk::platform
