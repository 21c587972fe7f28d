#pragma once

#include <QLocale>
#include <QString>

namespace zelk {

// Formats `value` (see DateTimeValue.h) with a Delphi FormatDateTime pattern,
// the pattern language of the file list's date column. Its quirks are kept so
// that a pattern written for a Delphi program shows the same text here: "m"
// right after an "h" element is minutes, "aaa" is a day name unless it starts
// "am/pm", "a/p" or "ampm", an hour is on the 12-hour clock when such a marker
// follows it or has come earlier in the pattern, and an empty pattern means "c".
//
// All locale data (day and month names, date and time separators, the short
// and long date and time formats, the AM/PM markers) comes from `locale`.
// Numbers written by single elements (yyyy, mm, hh, ...) always use ASCII
// digits, as Delphi does; the whole-date and whole-time elements (c, t, tt,
// ddddd, dddddd) are QLocale's own rendering and use the locale's digits.
QString formatDateText(const QString &pattern, double value, const QLocale &locale);

} // namespace zelk
