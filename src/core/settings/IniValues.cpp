/*
 * Converts typed values to and from the text that an IniStore entry holds. Most reads fetch the
 * entry from FIniFile, parse its text and return the caller's default when it is missing or does
 * not parse, while ReadHex throws on bad digits. Most writes build the text, hand it to storeValue
 * and then call AfterWrite; hex values and list items go through ReadFenced and WriteFenced.
 * Floats, dates and times use the default QLocale of the moment, so text written under one locale
 * may not read back under another.
 */
#include "core/settings/IniStore.h"

#include "core/settings/IniDocument.h"
#include "core/settings/IniEncoding.h"

#include <QIODevice>
#include <QLocale>

#include <algorithm>
#include <climits>
#include <optional>

namespace zelk {

using ini::Document;
using ini::hexDigit;

namespace {

// -------------------------------------------------------- number forms ------

QString hex8(int value)
{
    // The unsigned cast keeps negative numbers to eight digits: -1 gives FFFFFFFF, and 255 gives
    // 000000FF.
    return QString::number(quint32(value), 16).toUpper().rightJustified(8, u'0');
}

// 1 or more hexadecimal digits whose value fits in 32 bits, as that bit pattern.
std::optional<int> parseHex(QStringView s)
{
    if (s.isEmpty())
        return std::nullopt;
    quint64 v = 0;
    for (QChar c : s) {
        const int d = hexDigit(c);
        if (d < 0)
            return std::nullopt;
        v = v * 16 + quint64(d);
        // Checking after each digit keeps v within 32 bits before the next multiplication, so the
        // 64-bit sum cannot wrap however long the text is. Leading zeros do no harm.
        if (v > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return int(quint32(v));
}

// Takes one optional sign and then ASCII digits only; a space, a lone sign or a value outside int
// gives nullopt.
std::optional<int> parseDecimal(QStringView s)
{
    bool negative = false;
    if (!s.isEmpty() && (s.front() == u'-' || s.front() == u'+')) {
        negative = s.front() == u'-';
        s = s.sliced(1);
    }
    if (s.isEmpty())
        return std::nullopt;
    qint64 v = 0;
    for (QChar c : s) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c.unicode() - '0');
        // The sign is not applied yet, so the limit is one above INT_MAX: 2147483648 has to pass
        // here for "-2147483648" to be read. Without the minus, the range check after the loop
        // rejects it.
        if (v > qint64(INT_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > INT_MAX || v < INT_MIN)
        return std::nullopt;
    return int(v);
}

// The integer forms the file may hold: decimal, "$" + hex, "0x" + hex.
std::optional<int> parseInteger(QStringView s)
{
    // A bare "0x" is too short for this branch and fails in parseDecimal at the "x". A sign is
    // accepted only before decimal digits, so "-$5" gives nullopt.
    if (s.size() > 2 && s.startsWith(u"0x", Qt::CaseInsensitive))
        return parseHex(s.sliced(2));
    if (s.startsWith(u'$'))
        return parseHex(s.sliced(1));
    return parseDecimal(s);
}

// -------------------------------------------------------- locale forms ------

QLocale numberLocale()
{
    QLocale locale;
    // Keeps 1234.5 from being stored with a thousands separator, as in "1,234.5".
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

// Applies `edit` to each unquoted run of one format letter.
template<typename Edit>
QString editFormat(const QString &format, Edit edit)
{
    QString out;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        if (c == u'\'') {
            const qsizetype end = format.indexOf(u'\'', i + 1);
            // Quoted text is copied with its quotes, so letters inside it are not mistaken for
            // fields. An unclosed quote runs to the end of the format.
            const qsizetype stop = end < 0 ? format.size() : end + 1;
            out += QStringView(format).sliced(i, stop - i);
            i = stop;
            continue;
        }
        qsizetype j = i;
        while (j < format.size() && format[j] == c)
            ++j;
        // Punctuation and spaces arrive here as runs too, so `edit` must hand back unchanged
        // whatever it does not mean to alter. For dateFormat, "M/d/yy" is passed as M, /, d, / and
        // yy, and becomes "M/d/yyyy".
        out += edit(c, j - i);
        i = j;
    }
    return out;
}

// The locale's short date, but always with four-digit years: a two-digit year
// would come back in the wrong century.
QString dateFormat(const QLocale &locale)
{
    return editFormat(locale.dateFormat(QLocale::ShortFormat),
                      [](QChar c, qsizetype n) { return c == u'y' ? QStringLiteral("yyyy") : QString(n, c); });
}

// The locale's long time, without the time-zone name, which does not read back.
QString timeFormat(const QLocale &locale)
{
    QString format = editFormat(locale.timeFormat(QLocale::LongFormat),
                                [](QChar c, qsizetype n) { return c == u't' ? QString() : QString(n, c); });
    // Dropping the zone letters from "H:mm:ss (t)" leaves "H:mm:ss ()"; this removes the brackets,
    // and the trim below takes the space left behind.
    format.remove(QStringLiteral("()"));
    return format.trimmed();
}

QString dateTimeFormat(const QLocale &locale)
{
    return dateFormat(locale) + u' ' + timeFormat(locale);
}

} // namespace

// ------------------------------------------------------------ numbers -------

int IniStore::ReadInteger(const QString &Section, const QString &Ident, int Default) const
{
    const Document::Entry *e = FIniFile->entry(Section, Ident);
    if (!e)
        return Default;
    // An entry that is present but empty or malformed also yields Default.
    return parseInteger(e->value).value_or(Default);
}

void IniStore::WriteInteger(const QString &Section, const QString &Ident, int Value)
{
    storeValue(Section, Ident, QString::number(Value));
    AfterWrite();
}

bool IniStore::ReadBool(const QString &Section, const QString &Ident, bool Default) const
{
    // Any nonzero integer is true, so "2" and "$FF" both count. Words such as "true" do not parse
    // and give Default.
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void IniStore::WriteBool(const QString &Section, const QString &Ident, bool Value)
{
    storeValue(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
    AfterWrite();
}

int IniStore::ReadHex(const QString &Section, const QString &Item, int Default) const
{
    // The default travels as text through the same parse as a stored value: 10 becomes
    // "0x0000000A", loses its prefix and is read back as 10.
    const QString v = ReadFenced(Section, Item, TFence::fcNone, QStringLiteral("0x") + hex8(Default));
    // The first two characters are the prefix, whatever they hold.
    const QString digits = v.mid(2, 8);
    // With at most eight characters left, the value cannot exceed 32 bits; parsing fails only when
    // there are no digits or one is not hexadecimal.
    const std::optional<int> value = parseHex(digits);
    if (!value) {
        throw IniConvertError(QStringLiteral("'$%1' is not a valid hexadecimal value ([%2] %3)")
                                  .arg(digits, Section, Item)
                                  .toStdString());
    }
    return *value;
}

void IniStore::WriteHex(const QString &Section, const QString &Item, int Value)
{
    // The prefix must stay two characters long, because ReadHex drops that many without looking at
    // them.
    WriteFenced(Section, Item, TFence::fcNone, QStringLiteral("0x") + hex8(Value));
}

double IniStore::ReadFloat(const QString &Section, const QString &Name, double Default) const
{
    const Document::Entry *e = FIniFile->entry(Section, Name);
    if (!e || e->value.isEmpty())
        return Default;
    bool ok = false;
    const double v = numberLocale().toDouble(e->value, &ok);
    return ok ? v : Default;
}

void IniStore::WriteFloat(const QString &Section, const QString &Name, double Value)
{
    // The shortest form still reads back as the same double, so 0.1 is stored with one decimal.
    // ReadFloat must use the same locale, since the decimal point may be a comma.
    storeValue(Section, Name, numberLocale().toString(Value, 'g', QLocale::FloatingPointShortest));
    AfterWrite();
}

QDate IniStore::ReadDate(const QString &Section, const QString &Name, const QDate &Default) const
{
    const Document::Entry *e = FIniFile->entry(Section, Name);
    if (!e || e->value.isEmpty())
        return Default;
    const QLocale locale;
    // The format must be the one WriteDate uses; text that does not match it gives an invalid date
    // and so Default.
    const QDate v = locale.toDate(e->value, dateFormat(locale));
    return v.isValid() ? v : Default;
}

void IniStore::WriteDate(const QString &Section, const QString &Name, const QDate &Value)
{
    const QLocale locale;
    storeValue(Section, Name, locale.toString(Value, dateFormat(locale)));
    AfterWrite();
}

QTime IniStore::ReadTime(const QString &Section, const QString &Name, const QTime &Default) const
{
    const Document::Entry *e = FIniFile->entry(Section, Name);
    if (!e || e->value.isEmpty())
        return Default;
    const QLocale locale;
    const QTime v = locale.toTime(e->value, timeFormat(locale));
    return v.isValid() ? v : Default;
}

void IniStore::WriteTime(const QString &Section, const QString &Name, const QTime &Value)
{
    const QLocale locale;
    // Parts that the locale's long format does not show, such as milliseconds, are not stored.
    storeValue(Section, Name, locale.toString(Value, timeFormat(locale)));
    AfterWrite();
}

QDateTime IniStore::ReadDateTime(const QString &Section, const QString &Name, const QDateTime &Default) const
{
    const Document::Entry *e = FIniFile->entry(Section, Name);
    if (!e || e->value.isEmpty())
        return Default;
    const QLocale locale;
    QDateTime v = locale.toDateTime(e->value, dateTimeFormat(locale));
    if (!v.isValid()) {
        // A date alone is that day at midnight.
        const QDate date = locale.toDate(e->value, dateFormat(locale));
        // startOfDay gives the first moment that exists on that day, which matters where a clock
        // change skips midnight.
        if (date.isValid())
            v = date.startOfDay();
    }
    return v.isValid() ? v : Default;
}

void IniStore::WriteDateTime(const QString &Section, const QString &Name, const QDateTime &Value)
{
    const QLocale locale;
    // The text carries no zone, so ReadDateTime takes it as local time.
    storeValue(Section, Name, locale.toString(Value, dateTimeFormat(locale)));
    AfterWrite();
}

int IniStore::ReadBinaryStream(const QString &Section, const QString &Name, QIODevice &Value) const
{
    const Document::Entry *e = FIniFile->entry(Section, Name);
    if (!e || e->value.isEmpty())
        return 0;
    // Decoding stops at the first pair that is not two hexadecimal digits.
    const QString &text = e->value;
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    // A last unpaired digit is ignored: "4A6" yields the single byte 0x4A.
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const int hi = hexDigit(text[i]);
        const int lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            break;
        bytes += char(hi << 4 | lo);
    }
    // Taken before the write, which moves the position.
    const qint64 start = Value.pos();
    Value.write(bytes);
    // A sequential device has no usable size or position, so the decoded byte count is returned
    // instead. Otherwise the result spans from the starting position to the end of the device.
    if (Value.isSequential())
        return int(bytes.size());
    return int(Value.size() - start);
}

void IniStore::WriteBinaryStream(const QString &Section, const QString &Name, QIODevice &Value)
{
    // Reads from the current position of `Value` to its end, and stores two digits for each byte.
    storeValue(Section, Name, QString::fromLatin1(Value.readAll().toHex().toUpper()));
    AfterWrite();
}

// ----------------------------------------------------- compound values ------

void IniStore::ReadList(const QString &Section, const QString &Item, QStringList &List) const
{
    // The incoming List supplies the defaults, both for a missing count and for missing items. The
    // cap bounds the loop whatever number the file holds, and a negative count gives an empty
    // list.
    const int count =
        std::min(ReadInteger(Section, Item + QStringLiteral(".Count"), int(List.size())), kMaxIniListCount);
    QStringList read;
    read.reserve(std::max(count, 0));
    for (int n = 0; n < count; ++n) {
        const QString fallback = n < List.size() ? List[n] : QString();
        read << ReadFenced(Section, Item + u'.' + QString::number(n), TFence::fcNone, fallback);
    }
    // Assigned only now, because the loop still reads the old items as fallbacks.
    List = read;
}

void IniStore::WriteList(const QString &Section, const QString &Item, const QStringList &Value)
{
    // Items are numbered from 0. Nothing here removes higher-numbered items of an earlier, longer
    // list; ReadList stops at the count and does not look at them.
    WriteInteger(Section, Item + QStringLiteral(".Count"), int(Value.size()));
    for (qsizetype n = 0; n < Value.size(); ++n)
        WriteFenced(Section, Item + u'.' + QString::number(n), TFence::fcNone, Value[n]);
}

} // namespace zelk
