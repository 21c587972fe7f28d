#include "core/text/DateFormat.h"

#include "core/base/DateTimeValue.h"

#include <QDate>
#include <QStringView>
#include <QTime>

#include <algorithm>
#include <optional>

namespace zelk {

namespace {

// Pattern letters are ASCII only; a 年 or 時 in a pattern is literal text and,
// like punctuation, does not stop "hh時mm" from reading mm as minutes.
bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

char16_t asciiUpper(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') ? static_cast<char16_t>(u - (u'a' - u'A')) : u;
}

bool startsWithNoCase(QStringView text, QStringView prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

QString zeroPadded(int number, int digits)
{
    return QStringLiteral("%1").arg(number, digits, 10, QLatin1Char('0'));
}

// QLocale has a date and a time format but no separator characters, which the
// "/" and ":" elements need. The separator is whatever stands between the
// first two neighbouring fields of the short format ("yy. M. d." gives ".",
// "AP h:mm" gives ":"). A format whose fields are only divided by spaces or
// quoted words ("d MMM yyyy" of the C locale) has no separator of that kind;
// Delphi's invariant "/" and ":" are used then.
QString separatorIn(const QString &qtFormat, QStringView fieldLetters, const QString &fallback)
{
    const qsizetype n = qtFormat.size();
    qsizetype i = 0;
    bool afterField = false;
    QString between;
    while (i < n) {
        const QChar c = qtFormat.at(i);
        if (c == QLatin1Char('\'')) {
            const qsizetype close = qtFormat.indexOf(QLatin1Char('\''), i + 1);
            i = close < 0 ? n : close + 1;
            afterField = false;
            between.clear();
            continue;
        }
        if (isAsciiLetter(c)) {
            const bool isField = fieldLetters.contains(c);
            if (isField && afterField) {
                const QString trimmed = between.trimmed();
                if (!trimmed.isEmpty())
                    return trimmed;
            }
            afterField = isField;
            between.clear();
            while (i < n && qtFormat.at(i) == c)
                ++i;
            continue;
        }
        if (afterField)
            between += c;
        ++i;
    }
    return fallback;
}

QChar closingBracketFor(QChar open)
{
    switch (open.unicode()) {
    case u'(': return QLatin1Char(')');
    case u'[': return QLatin1Char(']');
    case u'{': return QLatin1Char('}');
    default: return QChar();
    }
}

// Chops trailing white space and says whether there was any.
bool chopTrailingSpace(QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    const bool had = end < text.size();
    text.truncate(end);
    return had;
}

bool skipSpace(const QString &text, qsizetype &i)
{
    const qsizetype start = i;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return i > start;
}

// QLocale's long time format ends in the zone name ("h:mm:ss AP t",
// "H:mm:ss (t)", "t HH:mm:ss"), which a file date taken from a local
// timestamp should not claim. Delphi's long time format is the time with
// seconds, so the zone token goes, along with the spaces and brackets that
// only framed it.
QString longTimeFormatWithoutZone(const QString &qtFormat)
{
    const qsizetype n = qtFormat.size();
    QString result;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = qtFormat.at(i);
        if (c == QLatin1Char('\'')) {
            const qsizetype close = qtFormat.indexOf(QLatin1Char('\''), i + 1);
            const qsizetype end = close < 0 ? n : close + 1;
            result += QStringView(qtFormat).mid(i, end - i);
            i = end;
            continue;
        }
        if (c != QLatin1Char('t')) {
            result += c;
            ++i;
            continue;
        }
        while (i < n && qtFormat.at(i) == QLatin1Char('t'))
            ++i;
        bool spaceBefore = chopTrailingSpace(result);
        bool spaceAfter = skipSpace(qtFormat, i);
        if (!result.isEmpty() && i < n) {
            const QChar close = closingBracketFor(result.back());
            if (!close.isNull() && qtFormat.at(i) == close) {
                result.chop(1);
                ++i;
                spaceBefore = chopTrailingSpace(result);
                spaceAfter = skipSpace(qtFormat, i);
            }
        }
        if (spaceBefore && spaceAfter && !result.isEmpty() && i < n)
            result += QLatin1Char(' ');
    }
    result = result.trimmed();
    return result.isEmpty() ? QStringLiteral("HH:mm:ss") : result;
}

// QLocale knows no era names. Every locale here uses the Gregorian calendar,
// so "g" names the common era; Japanese gets 西暦, the word its own calendar
// settings use for it, rather than a 令和-style imperial era, which would also
// need a matching era year from "e".
QString eraName(const QLocale &locale)
{
    if (locale.language() == QLocale::Japanese)
        return QStringLiteral("西暦");
    return QStringLiteral("AD");
}

class DateTextWriter
{
public:
    DateTextWriter(double value, const QLocale &locale)
        : m_locale(locale),
          m_parts(decodeDateTime(value)),
          m_date(m_parts.year, m_parts.month, m_parts.day),
          m_time(m_parts.hour, m_parts.minute, m_parts.second, m_parts.msec)
    {}

    QString write(const QString &pattern)
    {
        m_pattern = QStringView(pattern);
        m_out.clear();
        char16_t lastLetter = u' ';
        qsizetype i = 0;
        const qsizetype n = m_pattern.size();
        while (i < n) {
            const QChar starter = m_pattern.at(i);
            if (!isAsciiLetter(starter)) {
                i = writeNonLetter(i);
                continue;
            }

            char16_t token = asciiUpper(starter);
            if (token == u'M' && lastLetter == u'H')
                token = u'N';
            lastLetter = token;

            if (token == u'A') {
                i = writeA(i);
                continue;
            }

            qsizetype end = i + 1;
            while (end < n && asciiUpper(m_pattern.at(end)) == asciiUpper(starter))
                ++end;
            const int count = static_cast<int>(std::min<qsizetype>(end - i, 16));
            writeElement(token, count, m_pattern.mid(i, end - i), end);
            i = end;
        }
        return m_out;
    }

private:
    qsizetype writeNonLetter(qsizetype i)
    {
        const QChar c = m_pattern.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // An unclosed quote runs to the end of the pattern.
            qsizetype close = m_pattern.indexOf(c, i + 1);
            if (close < 0)
                close = m_pattern.size();
            m_out += m_pattern.mid(i + 1, close - i - 1);
            return std::min(close + 1, m_pattern.size());
        }
        if (c == QLatin1Char('/'))
            m_out += dateSeparator();
        else if (c == QLatin1Char(':'))
            m_out += timeSeparator();
        else
            m_out += c;
        return i + 1;
    }

    // Markers are tried first; only an "aaa" or "aaaa" that starts none of
    // them is a day name, and a shorter "a" that is no marker is plain text.
    qsizetype writeA(qsizetype i)
    {
        const QStringView rest = m_pattern.mid(i);
        const bool afternoon = m_parts.hour >= 12;
        if (startsWithNoCase(rest, u"am/pm")) {
            // The marker keeps the letter case the pattern wrote it in.
            m_out += rest.mid(afternoon ? 3 : 0, 2);
            return i + 5;
        }
        if (startsWithNoCase(rest, u"a/p")) {
            m_out += rest.mid(afternoon ? 2 : 0, 1);
            return i + 3;
        }
        if (startsWithNoCase(rest, u"ampm")) {
            m_out += afternoon ? m_locale.pmText() : m_locale.amText();
            return i + 4;
        }
        if (startsWithNoCase(rest, u"aaaa")) {
            m_out += m_locale.dayName(m_parts.dayOfWeek, QLocale::LongFormat);
            return i + 4;
        }
        if (startsWithNoCase(rest, u"aaa")) {
            m_out += m_locale.dayName(m_parts.dayOfWeek, QLocale::ShortFormat);
            return i + 3;
        }
        m_out += rest.front();
        return i + 1;
    }

    void writeElement(char16_t token, int count, QStringView letters, qsizetype next)
    {
        switch (token) {
        case u'Y': m_out += count <= 2 ? zeroPadded(m_parts.year % 100, 2) : zeroPadded(m_parts.year, 4); break;
        case u'M':
            if (count <= 2)
                m_out += zeroPadded(m_parts.month, count);
            else
                m_out += m_locale.monthName(m_parts.month, count == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            break;
        case u'D':
            switch (count) {
            case 1:
            case 2: m_out += zeroPadded(m_parts.day, count); break;
            case 3: m_out += m_locale.dayName(m_parts.dayOfWeek, QLocale::ShortFormat); break;
            case 4: m_out += m_locale.dayName(m_parts.dayOfWeek, QLocale::LongFormat); break;
            case 5: m_out += m_locale.toString(m_date, QLocale::ShortFormat); break;
            default: m_out += m_locale.toString(m_date, QLocale::LongFormat); break;
            }
            break;
        case u'H': {
            int hour = m_parts.hour;
            if (twelveHourClockFrom(next)) {
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            m_out += zeroPadded(hour, std::min(count, 2));
            break;
        }
        case u'N': m_out += zeroPadded(m_parts.minute, std::min(count, 2)); break;
        case u'S': m_out += zeroPadded(m_parts.second, std::min(count, 2)); break;
        case u'Z': m_out += zeroPadded(m_parts.msec, std::min(count, 3)); break;
        case u'T': m_out += count == 1 ? m_locale.toString(m_time, QLocale::ShortFormat) : longTime(); break;
        case u'C':
            m_out += m_locale.toString(m_date, QLocale::ShortFormat);
            // Delphi leaves the time out when it would read 0:00:00; the
            // milliseconds do not count, as the long time never shows them.
            if (m_parts.hour != 0 || m_parts.minute != 0 || m_parts.second != 0) {
                m_out += QLatin1Char(' ');
                m_out += longTime();
            }
            break;
        case u'E': m_out += zeroPadded(m_parts.year, std::min(count, 2)); break;
        case u'G': m_out += eraName(m_locale); break;
        default: m_out += letters; break;
        }
    }

    // An hour is on the 12-hour clock when the first unquoted "a" after it,
    // before any further hour, starts a marker. Anything else there (a day
    // name "aaa", a lone "a") leaves it on the 24-hour clock. Each hour
    // decides for itself: a marker written before it ("ampm h:nn") does not
    // count, so that pattern shows "午後 14:07"; "h:nn ampm" shows "2:07 午後".
    bool twelveHourClockFrom(qsizetype i) const
    {
        const qsizetype n = m_pattern.size();
        while (i < n) {
            const QChar c = m_pattern.at(i);
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                const qsizetype close = m_pattern.indexOf(c, i + 1);
                if (close < 0)
                    return false;
                i = close + 1;
                continue;
            }
            const char16_t u = asciiUpper(c);
            if (u == u'H')
                return false;
            if (u == u'A') {
                const QStringView rest = m_pattern.mid(i);
                return startsWithNoCase(rest, u"am/pm") || startsWithNoCase(rest, u"a/p")
                    || startsWithNoCase(rest, u"ampm");
            }
            ++i;
        }
        return false;
    }

    const QString &dateSeparator()
    {
        if (!m_dateSeparator)
            m_dateSeparator = separatorIn(m_locale.dateFormat(QLocale::ShortFormat), u"dMy", QStringLiteral("/"));
        return *m_dateSeparator;
    }

    const QString &timeSeparator()
    {
        if (!m_timeSeparator)
            m_timeSeparator = separatorIn(m_locale.timeFormat(QLocale::ShortFormat), u"hHms", QStringLiteral(":"));
        return *m_timeSeparator;
    }

    QString longTime() const
    {
        return m_locale.toString(m_time, longTimeFormatWithoutZone(m_locale.timeFormat(QLocale::LongFormat)));
    }

    const QLocale &m_locale;
    const DateTimeParts m_parts;
    const QDate m_date;
    const QTime m_time;
    QStringView m_pattern;
    QString m_out;
    std::optional<QString> m_dateSeparator;
    std::optional<QString> m_timeSeparator;
};

} // namespace

QString formatDateText(const QString &pattern, double value, const QLocale &locale)
{
    DateTextWriter writer(value, locale);
    return writer.write(pattern.isEmpty() ? QStringLiteral("c") : pattern);
}

} // namespace zelk
