#pragma once

#include <QtGlobal>

namespace zelk::platform {

// A file time (seconds and nanoseconds since 1970 UTC) as a local date-time
// value, converted with the time-zone rules in force at that date, so dates on
// the other side of a daylight-saving change keep their own offset.
// Milliseconds are truncated. Thread-safe.
double fileTimeToDate(qint64 seconds, long nanoseconds);

} // namespace zelk::platform
