#pragma once

#include <QDateTime>

namespace zelk {

// Date-times are kept as the classic OLE/Delphi TDateTime: a double counting
// days since 1899-12-30 00:00, with the time of day as the fraction. The date
// column's patterns follow Delphi's FormatDateTime, and keeping Delphi's value
// too means its rounding and day boundaries come out the same.
//
// Before 1899-12-30 the value is negative, but the fraction still counts
// forward as the time of day: -1.25 is 1899-12-29 06:00, not 1899-12-28 18:00.

struct DateTimeParts
{
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
    int dayOfWeek = 6; // 1 = Monday .. 7 = Sunday, as QDate
};

// Proleptic Gregorian calendar. Fields outside their usual range carry over
// into the next larger unit (month 13 is January of the next year, day 0 the
// last day of the previous month, hour 24 the next day), so arithmetic on the
// fields never needs a validity check first.
double encodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);

// Rounds to the nearest millisecond, so every millisecond survives an
// encode/decode round trip even though the fraction is binary. Values that are
// not finite or fall outside 0001-01-01 .. 9999-12-31 23:59:59.999 are clamped
// to that range (NaN counts as 0), because a corrupt timestamp should still
// show up as some date in the file list rather than break it.
DateTimeParts decodeDateTime(double value);

// The decoded fields as a local time. Meant for display helpers that want
// Qt's own formatting; a wall-clock time that a daylight saving change skips
// is moved by Qt as usual.
QDateTime dateTimeFromValue(double value);

} // namespace zelk
