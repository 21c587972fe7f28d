/*
 * Checks the conversion between calendar fields and a double that counts days from 1899-12-30 with
 * the time of day as its fraction, and the text made from such a value by a pattern and a locale.
 * Tables of named cases feed parameterised tests for encoding, decoding and formatting. The round
 * trips join the first two and compare them with QDate and QTime, which count independently. Most
 * formatting cases build their values with encodeDateTime, so an error there shows up in their
 * results too.
 */
#include "core/text/DateFormat.h"
#include "core/base/DateTimeValue.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <random>

using namespace zelk;

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();

// Day 0 of the count. The round trips measure from it with QDate::daysTo to get the whole days
// without the code under test.
QDate epochDate()
{
    return QDate(1899, 12, 30);
}

// ---------------------------------------------------------------------------
// encodeDateTime

struct EncodeCase
{
    // Becomes part of the test's name through INSTANTIATE_TEST_SUITE_P, so it has to be unique in
    // its table and made of letters, digits or underscores.
    const char *name;
    int year, month, day, hour, minute, second, msec;
    double expected;
};

// GoogleTest finds this by the argument's type and prints the name for a failing case in place of
// the raw bytes of the struct.
void PrintTo(const EncodeCase &c, std::ostream *os)
{
    *os << c.name;
}

class EncodeDateTimeTest : public ::testing::TestWithParam<EncodeCase>
{};

TEST_P(EncodeDateTimeTest, GivesTheDayCountWithTimeAsFraction)
{
    const EncodeCase &c = GetParam();
    // The comparison allows four units in the last place, since fractions such as one millisecond,
    // 1/86400000, have no exact binary form.
    EXPECT_DOUBLE_EQ(encodeDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second, c.msec), c.expected);
}

// Before the epoch the whole part is negative and the time still adds to its size: 6:00 on
// 1899-12-29 is -1 - 0.25 = -1.25. Fields out of range carry: month 15 of 2023 is March 2024,
// month 0 of 2025 is December 2024, February 34 in a leap year is March 5, hour 36 is noon of the
// next day, and -60 seconds turn 12:01 into 12:00.
const EncodeCase encodeCases[] = {
    {"Epoch", 1899, 12, 30, 0, 0, 0, 0, 0.0},
    {"DayAfterEpoch", 1899, 12, 31, 0, 0, 0, 0, 1.0},
    {"NewYear1900", 1900, 1, 1, 0, 0, 0, 0, 2.0},
    {"NoonMarch2024", 2024, 3, 5, 12, 0, 0, 0, 45356.5},
    {"UnixEpoch", 1970, 1, 1, 0, 0, 0, 0, 25569.0},
    // 1900 is not a leap year in the Gregorian calendar (unlike Excel's).
    {"March1900", 1900, 3, 1, 0, 0, 0, 0, 61.0},
    {"LeapDay2000", 2000, 2, 29, 18, 0, 0, 0, 36585.75},
    {"BeforeEpochTimeCountsForward", 1899, 12, 29, 6, 0, 0, 0, -1.25},
    {"BeforeEpochMidnight", 1899, 12, 29, 0, 0, 0, 0, -1.0},
    {"EpochDayMorning", 1899, 12, 30, 6, 0, 0, 0, 0.25},
    {"FirstYear", 1, 1, 1, 0, 0, 0, 0, -693593.0},
    {"LastDay", 9999, 12, 31, 0, 0, 0, 0, 2958465.0},
    {"OneMillisecond", 1899, 12, 30, 0, 0, 0, 1, 1.0 / 86400000.0},
    {"MonthThirteenCarries", 2023, 15, 5, 12, 0, 0, 0, 45356.5},
    {"MonthZeroCarriesBack", 2025, 0, 5, 0, 0, 0, 0, 45631.0},
    {"DayOverflowCarries", 2024, 2, 34, 12, 0, 0, 0, 45356.5},
    {"HourOverflowCarries", 2024, 3, 4, 36, 0, 0, 0, 45356.5},
    {"NegativeMinutesBorrow", 2024, 3, 5, 12, 1, -60, 0, 45356.5},
};

INSTANTIATE_TEST_SUITE_P(Cases, EncodeDateTimeTest, ::testing::ValuesIn(encodeCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// decodeDateTime

struct DecodeCase
{
    const char *name;
    double value;
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, as in QDate.
    int year, month, day, hour, minute, second, msec, dayOfWeek;
};

void PrintTo(const DecodeCase &c, std::ostream *os)
{
    *os << c.name;
}

class DecodeDateTimeTest : public ::testing::TestWithParam<DecodeCase>
{};

TEST_P(DecodeDateTimeTest, GivesTheFields)
{
    const DecodeCase &c = GetParam();
    const DateTimeParts p = decodeDateTime(c.value);
    EXPECT_EQ(p.year, c.year);
    EXPECT_EQ(p.month, c.month);
    EXPECT_EQ(p.day, c.day);
    EXPECT_EQ(p.hour, c.hour);
    EXPECT_EQ(p.minute, c.minute);
    EXPECT_EQ(p.second, c.second);
    EXPECT_EQ(p.msec, c.msec);
    EXPECT_EQ(p.dayOfWeek, c.dayOfWeek);
}

// The sign belongs to the day alone: -0.25 and 0.25 both mean 6:00 on the epoch day. Rounding to a
// millisecond can carry into the date: -2 plus 0.4 ms is day -1 just before midnight and becomes
// day 0. Past the last day no carry is possible, so 2958465.999999999 stays at 23:59:59.999 of
// 9999-12-31. Values outside the years 1 to 9999, infinities included, go to the nearer end, and
// NaN gives the epoch.
const DecodeCase decodeCases[] = {
    {"Epoch", 0.0, 1899, 12, 30, 0, 0, 0, 0, 6},
    {"NoonMarch2024", 45356.5, 2024, 3, 5, 12, 0, 0, 0, 2},
    {"NewYear1900IsMonday", 2.0, 1900, 1, 1, 0, 0, 0, 0, 1},
    {"SundayAfterEpoch", 1.0, 1899, 12, 31, 0, 0, 0, 0, 7},
    {"NegativeFractionIsTimeOfDay", -1.25, 1899, 12, 29, 6, 0, 0, 0, 5},
    {"NegativeBelowOneDayIsEpochDay", -0.25, 1899, 12, 30, 6, 0, 0, 0, 6},
    // 0.4 ms before midnight is nearer to midnight than to 23:59:59.999.
    {"RoundsUpToNextMidnight", 45357.0 - 0.4 / 86400000.0, 2024, 3, 6, 0, 0, 0, 0, 3},
    {"NegativeRoundsUpToNextDay", -2.0 + 0.4 / 86400000.0, 1899, 12, 30, 0, 0, 0, 0, 6},
    // 1e-8 of a day is 0.864 ms, so this one is still the last millisecond.
    {"EightNinesIsLastMillisecond", 45356.99999999, 2024, 3, 5, 23, 59, 59, 999, 2},
    {"KeepsLastMillisecond", 45356.0 + 86399999.0 / 86400000.0, 2024, 3, 5, 23, 59, 59, 999, 2},
    {"RoundsToNearestMillisecond", 45356.0 + 1234.4 / 86400000.0, 2024, 3, 5, 0, 0, 1, 234, 2},
    {"RoundsUpFromJustOverHalf", 45356.0 + 1234.6 / 86400000.0, 2024, 3, 5, 0, 0, 1, 235, 2},
    {"FirstDay", -693593.0, 1, 1, 1, 0, 0, 0, 0, 1},
    {"FirstDayNoon", -693593.5, 1, 1, 1, 12, 0, 0, 0, 1},
    {"LastMillisecond", 2958465.0 + 86399999.0 / 86400000.0, 9999, 12, 31, 23, 59, 59, 999, 5},
    {"RoundingPastLastDayClamps", 2958465.999999999, 9999, 12, 31, 23, 59, 59, 999, 5},
    {"HugeClampsToLast", 1e300, 9999, 12, 31, 23, 59, 59, 999, 5},
    {"InfinityClampsToLast", Inf, 9999, 12, 31, 23, 59, 59, 999, 5},
    {"HugeNegativeClampsToFirst", -1e300, 1, 1, 1, 0, 0, 0, 0, 1},
    {"NegativeInfinityClampsToFirst", -Inf, 1, 1, 1, 0, 0, 0, 0, 1},
    {"NaNIsEpoch", std::numeric_limits<double>::quiet_NaN(), 1899, 12, 30, 0, 0, 0, 0, 6},
};

INSTANTIATE_TEST_SUITE_P(Cases, DecodeDateTimeTest, ::testing::ValuesIn(decodeCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Encodes the fields of `date` at `msOfDay` and checks that decoding gives them
// all back, and that the whole days agree with QDate's own day count.
void expectRoundTrip(const QDate &date, int msOfDay)
{
    const QTime time = QTime::fromMSecsSinceStartOfDay(msOfDay);
    const double value =
        encodeDateTime(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(), time.msec());
    // trunc cuts toward zero and so drops the time on both sides of the epoch: -1.25 gives day -1,
    // where floor would give -2.
    ASSERT_EQ(static_cast<qint64>(std::trunc(value)), epochDate().daysTo(date))
        << qPrintable(date.toString(Qt::ISODate));

    const DateTimeParts p = decodeDateTime(value);
    const QString where = date.toString(Qt::ISODate) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss.zzz"));
    ASSERT_EQ(QDate(p.year, p.month, p.day), date) << qPrintable(where);
    ASSERT_EQ(QTime(p.hour, p.minute, p.second, p.msec), time) << qPrintable(where);
    ASSERT_EQ(p.dayOfWeek, date.dayOfWeek()) << qPrintable(where);
}

TEST(DateTimeValueRoundTrip, RandomMillisecondsFrom1601To9999)
{
    // A fixed seed repeats the same samples on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937_64 random(20240305);
    const QDate first(1601, 1, 1);
    // daysTo leaves out the last day, hence the + 1; the bounds of the distribution are inclusive,
    // hence the - 1 below.
    const qint64 dayCount = first.daysTo(QDate(9999, 12, 31)) + 1;
    std::uniform_int_distribution<qint64> anyDay(0, dayCount - 1);
    std::uniform_int_distribution<int> anyMillisecond(0, 86'399'999);
    // A failed ASSERT in expectRoundTrip only returns from that function; ASSERT_NO_FATAL_FAILURE
    // carries the stop on to this loop, which otherwise could report thousands of samples.
    for (int i = 0; i < 50'000; ++i)
        ASSERT_NO_FATAL_FAILURE(expectRoundTrip(first.addDays(anyDay(random)), anyMillisecond(random)));
}

// The fraction is coarsest far from the epoch, and the first and last second
// of a day are where a rounding slip would move the date.
TEST(DateTimeValueRoundTrip, EveryMillisecondAtDayEdges)
{
    // The first and last days the decoder can return, the start of the random range, and the three
    // days around the epoch, where the value changes sign and the time starts to count away from
    // zero the other way.
    const QDate days[] = {QDate(1, 1, 1),      QDate(1601, 1, 1),   QDate(1899, 12, 29),
                          QDate(1899, 12, 30), QDate(1899, 12, 31), QDate(9999, 12, 31)};
    for (const QDate &date : days) {
        for (int ms = 0; ms < 1000; ++ms) {
            ASSERT_NO_FATAL_FAILURE(expectRoundTrip(date, ms));
            // 86,399,000 ms is 23:59:59, so this covers the last second of the day; 999 more is
            // the last millisecond, which must not round up into the next day.
            ASSERT_NO_FATAL_FAILURE(expectRoundTrip(date, 86'399'000 + ms));
        }
    }
}

TEST(DateTimeValueQDateTime, HasTheDecodedFieldsInLocalTime)
{
    struct Case
    {
        double value;
        QDate date;
        QTime time;
    };
    const Case cases[] = {
        {45356.5, QDate(2024, 3, 5), QTime(12, 0)},
        {encodeDateTime(2024, 3, 5, 14, 7, 9, 45), QDate(2024, 3, 5), QTime(14, 7, 9, 45)},
        {-1.25, QDate(1899, 12, 29), QTime(6, 0)},
        {45357.0 - 0.4 / 86400000.0, QDate(2024, 3, 6), QTime(0, 0)},
    };
    for (const Case &c : cases) {
        const QDateTime dt = dateTimeFromValue(c.value);
        // Same instant as the wall-clock fields read in local time.
        EXPECT_EQ(dt.toMSecsSinceEpoch(), QDateTime(c.date, c.time, Qt::LocalTime).toMSecsSinceEpoch()) << c.value;
        // The instant alone is not enough: a QDateTime in UTC could name the same one with another
        // date and time.
        EXPECT_EQ(dt.date(), c.date) << c.value;
        EXPECT_EQ(dt.time(), c.time) << c.value;
    }
}

// ---------------------------------------------------------------------------
// formatDateText

QLocale localeNamed(const char *name)
{
    return QString::fromLatin1(name) == QLatin1String("C") ? QLocale::c() : QLocale(QString::fromLatin1(name));
}

// Newer CLDR data puts a narrow no-break space before AM/PM; comparing the
// spaces as plain ones keeps the expectations about the pattern, not the
// locale data's choice of space.
QString plainSpaces(QString text)
{
    text.replace(QChar(0x202F), QLatin1Char(' '));
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    return text;
}

struct FormatCase
{
    const char *name;
    // A / or : in a pattern stands for the locale's own separator: yyyy/mm/dd gives 2024.03.05 in
    // ko_KR and hh:nn gives 14.07 in fi_FI. Inside quotes both are plain characters.
    const char *locale;
    // The length of a run of one letter selects the form. Runs of y, m, d, h, n and z that are
    // longer than the longest form take that form: yyyyy is 2024, hhh is 14. Runs of a differ:
    // aaaaa is the long day name followed by a single a. YYYY and HH:MM work like their lower-case
    // forms.
    const char *pattern; // UTF-8
    double value;
    // Long times come out without a time-zone name, wherever the locale puts it, and digits follow
    // the locale, as in fa_IR.
    const char *expected; // UTF-8
};

// Adds locale and pattern, without which a failed case could not be judged from the output alone.
void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << c.name << " [" << c.locale << "] \"" << c.pattern << '"';
}

class FormatDateTextTest : public ::testing::TestWithParam<FormatCase>
{};

// An empty pattern counts as c: the short date, then the long time if hour, minute or second is
// not zero. So 00:00:00.500 gives the date only, and 00:00:01 gives both.
TEST_P(FormatDateTextTest, WritesTheExpectedText)
{
    const FormatCase &c = GetParam();
    const QString text = formatDateText(QString::fromUtf8(c.pattern), c.value, localeNamed(c.locale));
    EXPECT_EQ(plainSpaces(text).toStdString(), plainSpaces(QString::fromUtf8(c.expected)).toStdString());
}

// Called while the file-level constants are set up, before main runs, so encodeDateTime must not
// rely on objects of other source files that are initialised then. Time fields default to zero:
// at(2024, 3, 5) is midnight.
double at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return encodeDateTime(y, mo, d, h, mi, s, ms);
}

// Tuesday 2024-03-05 14:07:09.045 unless a case says otherwise.
const double T = at(2024, 3, 5, 14, 7, 9, 45);
// mm is the month here because it follows the year and not an hour; nn means minutes in any place.
// aaa is the short day name in the locale's language.
const char *const DefaultPattern = "yyyy/mm/dd hh:nn (aaa)";

// m means minutes when the last field before it is an hour: separators, quoted text and kanji
// between them do not matter, but another letter, seconds or a marker does, so "hh x mm" gives 14
// x 03. An hour is on the 12-hour clock only if a marker follows before the next hour: "h h am/pm"
// gives 14 2 pm. The search passes over minutes, seconds and quoted text, yet stops at a day name
// written with aaa: "h aaa am/pm" gives 14 Tue pm.
const FormatCase formatCases[] = {
    // The date column's default pattern.
    {"DefaultPatternJapanese", "ja_JP", DefaultPattern, at(2024, 3, 5, 14, 7), "2024/03/05 14:07 (火)"},
    {"DefaultPatternAtZero", "ja_JP", DefaultPattern, 0.0, "1899/12/30 00:00 (土)"},
    {"DefaultPatternAtZeroC", "C", DefaultPattern, 0.0, "1899/12/30 00:00 (Sat)"},
    {"DefaultPatternEnglish", "en_US", DefaultPattern, T, "2024/03/05 14:07 (Tue)"},
    {"DefaultPatternBeforeEpoch", "C", DefaultPattern, -1.25, "1899/12/29 06:00 (Fri)"},
    {"DefaultPatternNaN", "C", DefaultPattern, std::numeric_limits<double>::quiet_NaN(), "1899/12/30 00:00 (Sat)"},
    {"DefaultPatternInfinity", "C", DefaultPattern, Inf, "9999/12/31 23:59 (Fri)"},
    {"RoundsToNextMidnight", "C", "yyyy/mm/dd hh:nn:ss.zzz", 45357.0 - 0.4 / 86400000.0, "2024/03/06 00:00:00.000"},

    // Years.
    {"YearOneLetter", "C", "y", T, "24"},
    {"YearTwoLetters", "C", "yy", T, "24"},
    {"YearThreeLetters", "C", "yyy", T, "2024"},
    {"YearFourLetters", "C", "yyyy", T, "2024"},
    {"YearFiveLetters", "C", "yyyyy", T, "2024"},
    {"YearTwoDigitsPadded", "C", "yy", at(2005, 1, 1), "05"},
    {"YearFourDigitsPadded", "C", "yyyy", at(987, 6, 1), "0987"},
    {"YearUpperCase", "C", "YYYY", T, "2024"},

    // Months and the "m after h" rule.
    {"MonthNumber", "C", "m", T, "3"},
    {"MonthTwoDigits", "C", "mm/dd", T, "03/05"},
    {"MonthTwoDigitsDecember", "C", "mm", at(2024, 12, 1), "12"},
    {"MonthShortName", "en_US", "mmm", T, "Mar"},
    {"MonthLongName", "en_US", "mmmm", T, "March"},
    {"MonthFiveLettersIsLongName", "en_US", "mmmmm", T, "March"},
    {"MonthLongNameJapanese", "ja_JP", "mmmm", T, "3月"},
    {"MinutesAfterHour", "C", "hh:mm", T, "14:07"},
    {"MinutesUnpadded", "C", "h:m", at(2024, 3, 5, 9, 5), "9:5"},
    {"MinutesUpperCase", "C", "HH:MM", T, "14:07"},
    {"MinutesDirectlyAfterHour", "C", "hhmm", T, "1407"},
    {"MinutesAfterQuotedText", "C", "hh'h'mm", T, "14h07"},
    {"MinutesAfterKanji", "ja_JP", "hh時mm分", T, "14時07分"},
    {"MinutesThreeLettersAreTwoDigits", "C", "hh:mmm", T, "14:07"},
    {"MonthAfterOtherLetter", "C", "hh x mm", T, "14 x 03"},
    {"MonthAfterSeconds", "C", "hh:ss:mm", T, "14:09:03"},
    {"MonthAfterMarker", "C", "hh a/p mm", T, "02 p 03"},

    // Days.
    {"DayNumber", "C", "d", T, "5"},
    {"DayTwoDigits", "C", "dd", T, "05"},
    {"DayShortName", "en_US", "ddd", T, "Tue"},
    {"DayLongName", "en_US", "dddd", T, "Tuesday"},
    {"DayLongNameJapanese", "ja_JP", "dddd", T, "火曜日"},
    {"ShortDateEnglish", "en_US", "ddddd", T, "3/5/24"},
    {"LongDateEnglish", "en_US", "dddddd", T, "Tuesday, March 5, 2024"},
    {"LongDateSevenLetters", "en_US", "ddddddd", T, "Tuesday, March 5, 2024"},
    {"ShortDateJapanese", "ja_JP", "ddddd", T, "2024/03/05"},
    {"LongDateJapanese", "ja_JP", "dddddd", T, "2024年3月5日火曜日"},

    // "a" runs: markers first, then day names, else the letters themselves.
    {"DayNameShortByA", "en_US", "aaa", T, "Tue"},
    {"DayNameLongByA", "ja_JP", "aaaa", T, "火曜日"},
    {"FiveAsIsLongNameAndA", "en_US", "aaaaa", T, "Tuesdaya"},
    {"LoneA", "C", "a", T, "a"},
    {"DoubleA", "C", "aa", T, "aa"},
    {"LoneUpperA", "C", "A", T, "A"},

    // Hours and the 12-hour clock.
    {"HourUnpadded", "C", "h", at(2024, 3, 5, 9), "9"},
    {"HourTwoDigits", "C", "hh", at(2024, 3, 5, 9), "09"},
    {"HourThreeLettersAreTwoDigits", "C", "hhh", T, "14"},
    {"AmPmAfternoon", "C", "h am/pm", at(2024, 3, 5, 14), "2 pm"},
    {"AmPmUpperAtMidnight", "C", "h AM/PM", at(2024, 3, 5, 0, 30), "12 AM"},
    {"AmPmMixedCase", "C", "h Am/Pm", at(2024, 3, 5, 14), "2 Pm"},
    {"AmPmOddCaseKept", "C", "h aM/pM", at(2024, 3, 5, 14), "2 pM"},
    {"AmPmMorning", "C", "hh:nn am/pm", at(2024, 3, 5, 11, 59), "11:59 am"},
    {"AmPmBeforeMidnight", "C", "hh:nn am/pm", at(2024, 3, 5, 23, 59), "11:59 pm"},
    {"APMorning", "C", "hh a/p", at(2024, 3, 5, 9), "09 a"},
    {"APNoon", "C", "hh:nn A/P", at(2024, 3, 5, 12), "12:00 P"},
    {"APMidnight", "C", "h:nn a/p", at(2024, 3, 5, 0), "12:00 a"},
    {"LocaleMarkerEnglish", "en_US", "h ampm", at(2024, 3, 5, 14), "2 PM"},
    {"LocaleMarkerJapaneseMorning", "ja_JP", "ampm h:nn", at(2024, 3, 5, 9, 5), "午前 9:05"},
    {"LocaleMarkerJapaneseAfternoon", "ja_JP", "h時nn分 AMPM", at(2024, 3, 5, 14, 7), "2時07分 午後"},
    // A marker written before an hour leaves that hour on the 24-hour clock:
    // each hour looks only at the first marker after it.
    {"MarkerFirstKeeps24HoursJapanese", "ja_JP", "AMPM h時nn分", at(2024, 3, 5, 14, 7), "午後 14時07分"},
    {"MarkerAfterOtherFields", "C", "h nn ss am/pm", T, "2 07 09 pm"},
    {"DayNameBeforeMarkerKeeps24Hours", "en_US", "h aaa am/pm", T, "14 Tue pm"},
    {"QuotedMarkerKeeps24Hours", "C", "h 'am/pm'", T, "14 am/pm"},
    {"QuotedAIsSkipped", "C", "h \"a\" am/pm", T, "2 a pm"},
    {"EachHourDecidesAlone", "C", "h am/pm h", T, "2 pm 14"},
    {"TwoHoursTwoMarkers", "C", "h am/pm hh a/p", T, "2 pm 02 p"},
    {"MarkerBeforeHourKeeps24Hours", "C", "am/pm h:nn", T, "pm 14:07"},
    {"APBeforeHourKeeps24Hours", "C", "a/p hh", at(2024, 3, 5, 0, 30), "a 00"},
    {"NextHourStopsTheSearch", "C", "h h am/pm", T, "14 2 pm"},

    // Minutes, seconds, milliseconds.
    {"MinutesN", "C", "n", at(2024, 3, 5, 9, 5), "5"},
    {"MinutesNN", "C", "nn", at(2024, 3, 5, 9, 5), "05"},
    {"MinutesNNN", "C", "nnn", at(2024, 3, 5, 9, 5), "05"},
    {"Seconds", "C", "s", T, "9"},
    {"SecondsTwoDigits", "C", "ss", T, "09"},
    {"TimeWithMilliseconds", "C", "hh:nn:ss.zzz", T, "14:07:09.045"},
    {"MillisecondsUnpadded", "C", "z", at(2024, 3, 5, 0, 0, 0, 5), "5"},
    {"MillisecondsTwoDigits", "C", "zz", at(2024, 3, 5, 0, 0, 0, 5), "05"},
    {"MillisecondsThreeDigits", "C", "zzz", at(2024, 3, 5, 0, 0, 0, 5), "005"},
    {"MillisecondsFourLetters", "C", "zzzz", at(2024, 3, 5, 0, 0, 0, 5), "005"},
    {"MillisecondsWide", "C", "z", at(2024, 3, 5, 0, 0, 0, 999), "999"},

    // Whole times and dates in the locale's formats.
    {"ShortTimeEnglish", "en_US", "t", T, "2:07 PM"},
    {"LongTimeEnglish", "en_US", "tt", T, "2:07:09 PM"},
    {"LongTimeC", "C", "tt", T, "14:07:09"},
    {"ShortTimeJapanese", "ja_JP", "t", T, "14:07"},
    {"LongTimeJapanese", "ja_JP", "tt", T, "14時07分09秒"},
    {"LongTimeZoneInFront", "zh_CN", "tt", T, "14:07:09"},
    {"LongTimeZoneInBrackets", "fa_IR", "tt", T, "۱۴:۰۷:۰۹"},
    {"LongTimeGerman", "de_DE", "tt", T, "14:07:09"},
    {"DateAndTimeJapanese", "ja_JP", "c", T, "2024/03/05 14時07分09秒"},
    {"DateAndTimeEnglish", "en_US", "c", T, "3/5/24 2:07:09 PM"},
    {"DateOnlyAtMidnight", "ja_JP", "c", at(2024, 3, 5), "2024/03/05"},
    {"MillisecondsDoNotShowTime", "ja_JP", "c", at(2024, 3, 5, 0, 0, 0, 500), "2024/03/05"},
    {"OneSecondShowsTime", "C", "c", at(2024, 3, 5, 0, 0, 1), "5 Mar 2024 00:00:01"},
    {"EmptyPatternIsC", "ja_JP", "", T, "2024/03/05 14時07分09秒"},
    {"EmptyPatternAtMidnight", "en_US", "", at(2024, 3, 5), "3/5/24"},

    // Era.
    {"EraYear", "C", "e", T, "2024"},
    {"EraYearPadded", "C", "ee", at(5, 1, 1), "05"},
    {"EraName", "en_US", "g e", T, "AD 2024"},
    {"EraNameJapanese", "ja_JP", "gge年", T, "西暦2024年"},

    // Separators come from the locale.
    {"DateSeparatorGerman", "de_DE", "d/m/yy", T, "5.3.24"},
    {"DateSeparatorEnglish", "en_US", "m/d/yyyy", T, "3/5/2024"},
    {"DateSeparatorKorean", "ko_KR", "yyyy/mm/dd", T, "2024.03.05"},
    {"DateSeparatorFallbackC", "C", "yyyy/mm/dd", T, "2024/03/05"},
    {"TimeSeparatorFinnish", "fi_FI", "hh:nn", T, "14.07"},
    {"TimeSeparatorKorean", "ko_KR", "hh:nn", T, "14:07"},
    {"QuotedSeparatorsAreLiteral", "de_DE", "d'/'m\":\"yy", T, "5/3:24"},

    // Quoted text and other characters.
    {"SingleQuotedLetters", "C", "'yyyy'", T, "yyyy"},
    {"DoubleQuotedLetters", "C", "\"hh\"", T, "hh"},
    {"OtherQuoteInsideQuotes", "C", "'a\"b' \"c'd\"", T, "a\"b c'd"},
    {"AdjacentQuotesJoin", "C", "'it''s'", T, "its"},
    {"UnclosedQuoteRunsToEnd", "C", "hh 'abc", T, "14 abc"},
    {"Brackets", "C", "[yyyy]", T, "[2024]"},
    {"IsoDate", "C", "yyyy-mm-dd", T, "2024-03-05"},
    {"OtherLettersAsThemselves", "C", "x b", T, "x b"},
    {"KanjiAroundFields", "ja_JP", "yyyy年m月d日", T, "2024年3月5日"},
};

// Without this function the tests would be numbered by index; with it each ends in the case's own
// name, which also lets --gtest_filter pick one.
INSTANTIATE_TEST_SUITE_P(Cases, FormatDateTextTest, ::testing::ValuesIn(formatCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
