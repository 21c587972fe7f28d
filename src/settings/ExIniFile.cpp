/*
 * Keeps an INI file as a document in memory and offers typed reads and writes on it, from strings
 * and numbers to fonts and window placement. Setting the base folder or the file name works out
 * the path, discards the old document and loads the file found there: the bytes are decoded, their
 * encoding is remembered, and the text is parsed into sections and entries. Reads find a value
 * through indexes of folded section and key names. Writes change the document first and then, if
 * FAutoUpdate is set, save the whole of it in the remembered encoding. Changes not yet saved are
 * lost when the path is worked out again, and failures to load or save leave as exceptions.
 */
#include "settings/ExIniFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QIODevice>
#include <QLocale>
#include <QPalette>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QWidget>

#include <climits>
#include <optional>
#include <vector>

namespace zelk {

namespace {

// A stored count larger than this is taken as this many elements; beyond it a
// broken file would only make the program allocate itself to death.
constexpr int kMaxListCount = 100000;

// Both special values lie above 0xFFFFFF, so no plain colour made of three bytes can collide with
// them. An invalid QColor is stored as kClNone, and both values read back as an invalid QColor.
constexpr quint32 kClNone = 0x1FFFFFFF;
constexpr quint32 kClDefault = 0x20000000;

// ---------------------------------------------------------------- text ------

bool isBlank(QChar c)
{
    // Compares the code unit instead of calling QChar::isSpace(), which would also count U+00A0
    // and U+3000 as blanks.
    return c.unicode() <= 0x20;
}

// The result is a view into the caller's text, which must outlive it. A text of nothing but blanks
// gives an empty view.
QStringView trimmedLeft(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    return s.sliced(i);
}

QStringView trimmedRight(QStringView s)
{
    qsizetype n = s.size();
    while (n > 0 && isBlank(s[n - 1]))
        --n;
    return s.first(n);
}

// Blanks and control characters go from both ends; other white space (such as
// the ideographic space) is part of the text.
QStringView trimmed(QStringView s)
{
    return trimmedRight(trimmedLeft(s));
}

// A line break inside a name or value would split it into lines that read
// back as other entries; on disk it becomes a blank.
QString oneLine(QString s)
{
    // Replaced one for one, so the length stays the same: a CR LF pair becomes two blanks.
    for (QChar &c : s) {
        if (c == u'\r' || c == u'\n')
            c = u' ';
    }
    return s;
}

// The cast gives a negative number its 32-bit pattern: -1 becomes FFFFFFFF, and 255 becomes
// 000000FF.
QString hex8(int value)
{
    return QString::number(quint32(value), 16).toUpper().rightJustified(8, u'0');
}

// Accepts ASCII digits alone; full-width digits and everything else give -1, which the callers
// take as the end of valid input.
int hexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - '0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - 'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - 'A' + 10;
    return -1;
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
        // Tested after each digit, so v stays far below the 64-bit limit however long the text is.
        // Leading zeros do no harm: "0000000001" is 1.
        if (v > 0xFFFFFFFFu)
            return std::nullopt;
    }
    // The top bit becomes the sign: "FFFFFFFF" gives -1 and "80000000" gives INT_MIN.
    return int(quint32(v));
}

std::optional<int> parseDecimal(QStringView s)
{
    bool negative = false;
    if (!s.isEmpty() && (s.front() == u'-' || s.front() == u'+')) {
        negative = s.front() == u'-';
        s = s.sliced(1);
    }
    // Catches an empty text as well as a sign with nothing behind it.
    if (s.isEmpty())
        return std::nullopt;
    qint64 v = 0;
    for (QChar c : s) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c.unicode() - '0');
        // Lets 2147483648 through, one more than INT_MAX, because the sign is not applied yet:
        // "-2147483648" is a valid INT_MIN, while the same digits without the minus fail the range
        // test below. Stopping here also keeps v from overflowing on a long run of digits.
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
    // A bare "0x" falls through to parseDecimal, which refuses the letter. A sign cannot stand
    // before a prefix either: "-$1" ends up there too and fails.
    if (s.size() > 2 && s.startsWith(u"0x", Qt::CaseInsensitive))
        return parseHex(s.sliced(2));
    if (s.startsWith(u'$'))
        return parseHex(s.sliced(1));
    return parseDecimal(s);
}

// ----------------------------------------------------------- encodings ------

// Files from Japanese Windows are code page 932. Qt's converter for it is
// ICU's, whose table comes from IBM and trades the bytes 0x1A, 0x1C and 0x7F
// among three control codes, where Windows maps each to itself. Those bytes
// never occur inside a two-byte character, so they are carried around the
// converter unchanged.
const char kCp932[] = "windows-31j";

bool isSwappedControl(char16_t c)
{
    return c == 0x1A || c == 0x1C || c == 0x7F;
}

QString decodeCp932(QByteArrayView bytes, bool *ok)
{
    // Stateless makes each call stand alone: a run that ends in the middle of a two-byte character
    // counts as an error instead of waiting for the next run.
    QStringDecoder decoder(kCp932, QStringConverter::Flag::Stateless);
    if (!decoder.isValid()) {
        *ok = false;
        // Without the converter the bytes are still turned into some text, and *ok tells the
        // caller that it is not a true decoding.
        return QString::fromUtf8(bytes);
    }
    QString out;
    out.reserve(bytes.size());
    bool error = false;
    qsizetype start = 0;
    auto flush = [&](qsizetype end) {
        if (end > start) {
            out += decoder(bytes.sliced(start, end - start));
            error = error || decoder.hasError();
        }
    };
    // The bytes 41 1A 42 go through as three steps: the run 41 is converted, 1A is added as
    // U+001A, and the flush after the loop converts 42.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (isSwappedControl(c)) {
            flush(i);
            out += QChar(c);
            start = i + 1;
        }
    }
    flush(bytes.size());
    *ok = !error;
    return out;
}

// *ok is false when some character has no code in the code page (the bytes
// then hold substitutes).
QByteArray encodeCp932(QStringView text, bool *ok)
{
    QStringEncoder encoder(kCp932, QStringConverter::Flag::Stateless);
    // With no converter nothing counts as representable, and encodeFile then turns to UTF-8.
    if (!encoder.isValid()) {
        *ok = false;
        return {};
    }
    QByteArray out;
    // Two bytes for each UTF-16 unit is the most this code page needs.
    out.reserve(text.size() * 2);
    qsizetype start = 0;
    auto flush = [&](qsizetype end) {
        if (end > start)
            out += QByteArray(encoder(text.sliced(start, end - start)));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isSwappedControl(text[i].unicode())) {
            flush(i);
            out += char(text[i].unicode());
            start = i + 1;
        }
    }
    flush(text.size());
    // The converter quietly puts substitutes or near look-alikes (such as a
    // backslash for the yen sign) in place of what it cannot encode: only a
    // text that comes back unchanged is representable.
    bool back = false;
    *ok = !encoder.hasError() && decodeCp932(out, &back) == text && back;
    return out;
}

// Reports the encoding it settled on through `encoding`, so that a later save can keep the file's
// form. Byte-order marks are looked at first; without one, bytes that are valid UTF-8 are taken as
// UTF-8 and the rest as code page 932. A plain ASCII file and an empty one therefore count as
// Utf8.
QString decodeFile(const QByteArray &bytes, TIniEncoding &encoding)
{
    // A byte-order mark inside the text is text, not a mark: only ours is skipped.
    const auto flags = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
    auto decode = [&](QStringConverter::Encoding e, qsizetype skip) {
        QStringDecoder decoder(e, flags);
        return QString(decoder(QByteArrayView(bytes).sliced(skip)));
    };
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        encoding = TIniEncoding::Utf8Bom;
        return decode(QStringConverter::Utf8, 3);
    }
    if (bytes.startsWith("\xFF\xFE")) {
        encoding = TIniEncoding::Utf16LE;
        return decode(QStringConverter::Utf16LE, 2);
    }
    if (bytes.startsWith("\xFE\xFF")) {
        encoding = TIniEncoding::Utf16BE;
        return decode(QStringConverter::Utf16BE, 2);
    }
    // UTF-8 has to be tried before code page 932, because its strict byte patterns refuse most
    // Japanese text of the other kind. The bytes 82 A0, one hiragana letter in code page 932, fail
    // here at once: 82 cannot begin a UTF-8 character.
    QStringDecoder utf8(QStringConverter::Utf8, flags);
    QString text = utf8(bytes);
    if (!utf8.hasError()) {
        encoding = TIniEncoding::Utf8;
        return text;
    }
    encoding = TIniEncoding::ShiftJis;
    bool ok = false;
    return decodeCp932(bytes, &ok);
}

// Text in `encoding`, with its byte-order mark. A text that code page 932
// cannot hold is written as UTF-8 instead (and `encoding` says so), so that
// nothing a user stored turns into question marks; UTF-8 reads back by the
// same rules.
QByteArray encodeFile(const QString &text, TIniEncoding &encoding)
{
    // The encoder is not asked for a byte-order mark, so the cases below put it in front by hand.
    auto encode = [&](QStringConverter::Encoding e) {
        QStringEncoder encoder(e, QStringConverter::Flag::Stateless);
        return QByteArray(encoder(text));
    };
    switch (encoding) {
    case TIniEncoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + encode(QStringConverter::Utf8);
    case TIniEncoding::Utf16LE:
        return QByteArray("\xFF\xFE") + encode(QStringConverter::Utf16LE);
    case TIniEncoding::Utf16BE:
        return QByteArray("\xFE\xFF") + encode(QStringConverter::Utf16BE);
    case TIniEncoding::ShiftJis: {
        bool ok = false;
        QByteArray bytes = encodeCp932(text, &ok);
        if (ok)
            return bytes;
        // The caller's variable is changed as well, so that it matches the bytes returned from the
        // shared UTF-8 path at the end.
        encoding = TIniEncoding::Utf8;
        break;
    }
    case TIniEncoding::Utf8:
        break;
    }
    return encode(QStringConverter::Utf8);
}

// -------------------------------------------------------- locale forms ------

QLocale numberLocale()
{
    // The default locale sets the decimal sign, and leaving out group separators keeps the stored
    // text plain: 1234.5 is "1234,5" in German, not "1.234,5". ReadFloat and WriteFloat both take
    // their locale from here and so agree on the form.
    QLocale locale;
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
        // A quoted part is copied with its quotes and not edited, so letters inside it are not
        // mistaken for format letters. A quote that is not closed takes the rest of the format
        // with it.
        if (c == u'\'') {
            const qsizetype end = format.indexOf(u'\'', i + 1);
            const qsizetype stop = end < 0 ? format.size() : end + 1;
            out += QStringView(format).sliced(i, stop - i);
            i = stop;
            continue;
        }
        // Separators form runs too, so `edit` must hand back whatever it does not want to change.
        // "M/d/yy" arrives as M once, "/" once, d once, "/" once and y twice.
        qsizetype j = i;
        while (j < format.size() && format[j] == c)
            ++j;
        out += edit(c, j - i);
        i = j;
    }
    return out;
}

// The locale's short date, but always with four-digit years: a two-digit year
// would come back in the wrong century.
QString dateFormat(const QLocale &locale)
{
    // "M/d/yy" becomes "M/d/yyyy", and a single y grows to four as well.
    return editFormat(locale.dateFormat(QLocale::ShortFormat), [](QChar c, qsizetype n) {
        return c == u'y' ? QStringLiteral("yyyy") : QString(n, c);
    });
}

// The locale's long time, without the time-zone name, which does not read back.
QString timeFormat(const QLocale &locale)
{
    QString format = editFormat(locale.timeFormat(QLocale::LongFormat), [](QChar c, qsizetype n) {
        return c == u't' ? QString() : QString(n, c);
    });
    // Where a locale puts the zone in brackets, removing it leaves an empty pair: "HH:mm:ss (t)"
    // is "HH:mm:ss ()" at this point and "HH:mm:ss" at the end.
    format.remove(QStringLiteral("()"));
    return format.trimmed();
}

QString dateTimeFormat(const QLocale &locale)
{
    return dateFormat(locale) + u' ' + timeFormat(locale);
}

// ------------------------------------------------------------- fonts -------

int styleBits(const QFont &font)
{
    // These bits are the form in which a style is stored, and ReadFont tests the same ones: bold
    // and underlined is 1 + 4 = 5.
    return (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0)
        | (font.strikeOut() ? 8 : 0);
}

int pointSize(const QFont &font)
{
    // A font whose size was set in pixels reports a point size of -1. It is converted at 96 dots
    // per inch, so 16 pixels become 12 points; a font with neither size gets that of the default
    // font.
    if (font.pointSizeF() > 0)
        return qRound(font.pointSizeF());
    if (font.pixelSize() > 0)
        return qRound(font.pixelSize() * 72.0 / 96.0);
    return QFont().pointSize();
}

// Qt's own text for a failed save often names the wrong cause (a read-only
// folder comes out as "No such file or directory"); the usual causes are
// easy to tell apart, and the user can act on them.
QString saveFailureReason(const QString &path, const QString &qtReason)
{
    // Looks at the disk after the save has failed and goes from the folder to the file. The order
    // matters: a missing folder is not writable either, and would be reported as that if the
    // second test came first.
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir())
        return QStringLiteral("its folder does not exist");
    if (!folder.isWritable())
        return QStringLiteral("its folder is not writable");
    if (file.isDir())
        return QStringLiteral("a folder has that name");
    if (file.exists() && !file.isWritable())
        return QStringLiteral("the file is read-only");
    if (qtReason.isEmpty() || qtReason == QLatin1String("Unknown error"))
        return QStringLiteral("the new file could not take the place of the old one");
    return qtReason;
}

} // namespace

// ------------------------------------------------------------ document ------

struct TExIniFile::Document {
    // One line of a section. A bare entry is a line without "=": it is kept and written back, but
    // it has no place in the key index, so a lookup by key does not find it.
    struct Entry {
        QString key; // the whole line of a bare entry
        QString value;
        bool bare = false;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
        // Positions in `entries`. Appending leaves them valid; erasing an entry moves the ones
        // behind it, and reindex(Section &) has to follow.
        QHash<QString, qsizetype> keys; // folded key -> its first entry
    };

    // Kept in the order of the file, which is also the order in which they are saved.
    std::vector<Section> sections;
    // Holds positions, not pointers, because the vector may move its sections when it grows. After
    // a section is erased, reindex() has to run.
    QHash<QString, qsizetype> index; // folded name -> section
    // Decides how fold() forms the index keys, so a change leaves the indexes stale until
    // rebuild() has run.
    bool caseSensitive = false;
    // Set on loading and used again on saving. A document with no file behind it starts as UTF-8
    // without a mark.
    TIniEncoding encoding = TIniEncoding::Utf8;

    // Names have to pass through here before they touch an index. The stored spelling stays as it
    // was: "Main" and "MAIN" both fold to "main", but each is written back as it stands.
    QString fold(const QString &s) const { return caseSensitive ? s : s.toCaseFolded(); }

    // The pointer leads into the vector and holds until a section is added or erased.
    const Section *section(const QString &name) const
    {
        const auto it = index.constFind(fold(name));
        return it == index.cend() ? nullptr : &sections[size_t(*it)];
    }
    Section *section(const QString &name)
    {
        // Casting the const away is valid because this object is not const; only the shared lookup
        // made it look so.
        return const_cast<Section *>(std::as_const(*this).section(name));
    }

    // Null means that either the section or the key is missing; callers cannot tell which.
    const Entry *entry(const QString &sectionName, const QString &key) const
    {
        const Section *s = section(sectionName);
        if (!s)
            return nullptr;
        const auto it = s->keys.constFind(fold(key));
        return it == s->keys.cend() ? nullptr : &s->entries[size_t(*it)];
    }

    // The caller has to make sure that the name is new, since insert() would point the index at
    // the new section and hide the old one. The index entry is made first because the size before
    // push_back is the position the section will get. The reference holds until the next section
    // is added or erased.
    Section &addSection(const QString &name)
    {
        index.insert(fold(name), qsizetype(sections.size()));
        sections.push_back(Section{name, {}, {}});
        return sections.back();
    }

    void addEntry(Section &s, Entry e)
    {
        // Of two keys with one name the first answers; the second stays a
        // line of the file.
        if (!e.bare) {
            const QString key = fold(e.key);
            if (!s.keys.contains(key))
                s.keys.insert(key, qsizetype(s.entries.size()));
        }
        // Comes last because the index above took the size before this step as the entry's
        // position.
        s.entries.push_back(std::move(e));
    }

    // Builds the key index anew after the entries have moved or the case rule has changed. It
    // walks from the front and keeps the first of equal keys, by the same rule as addEntry.
    void reindex(Section &s)
    {
        s.keys.clear();
        for (qsizetype i = 0; i < qsizetype(s.entries.size()); ++i) {
            const Entry &e = s.entries[size_t(i)];
            if (!e.bare) {
                const QString key = fold(e.key);
                if (!s.keys.contains(key))
                    s.keys.insert(key, i);
            }
        }
    }

    // Needs no test for repeated names, since parseLine, rebuild and storeValue each check before
    // they add a section.
    void reindex()
    {
        index.clear();
        for (qsizetype i = 0; i < qsizetype(sections.size()); ++i)
            index.insert(fold(sections[size_t(i)].name), i);
    }

    // Lays the sections out again under the current case rule; sections that
    // now share a name give way to the first of them.
    void rebuild()
    {
        std::vector<Section> old;
        // The old sections are taken out first, so that addSection can fill the now empty vector
        // while their entries are moved across one by one.
        old.swap(sections);
        index.clear();
        for (Section &s : old) {
            // A skipped section goes together with its entries. Once case no longer counts, [Main]
            // followed by [MAIN] leaves just the contents of [Main].
            if (index.contains(fold(s.name)))
                continue;
            Section &fresh = addSection(s.name);
            fresh.entries = std::move(s.entries);
            reindex(fresh);
        }
    }

    // Splits the text at CR, LF or CR LF and passes each line on with the section it belongs to.
    // The entries hold copies, so the text need not outlive the call.
    void parse(QStringView text)
    {
        qsizetype current = -1;
        qsizetype i = 0;
        while (i < text.size()) {
            qsizetype end = i;
            while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
                ++end;
            current = parseLine(text.sliced(i, end - i), current);
            // Counts CR LF as one break. In "a", CR, LF, "b" the line ends at 1, `end` moves on to
            // 2, and the next line starts at 3.
            if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n')
                ++end;
            i = end + 1;
        }
    }

    // Returns the section the following lines belong to (-1: none).
    qsizetype parseLine(QStringView raw, qsizetype current)
    {
        const QStringView line = trimmed(raw);
        // Blank lines and comment lines are not stored, so the next save writes the file without
        // them.
        if (line.isEmpty() || line.front() == u';')
            return current;
        if (line.size() >= 2 && line.front() == u'[' && line.back() == u']') {
            // Blanks inside the brackets go too: "[ Main ]" is the section "Main", and "[]" is a
            // section with an empty name.
            const QString name = trimmed(line.sliced(1, line.size() - 2)).toString();
            // A name seen before: its first occurrence wins, this one is dropped.
            if (index.contains(fold(name)))
                return -1;
            addSection(name);
            return qsizetype(sections.size()) - 1;
        }
        // Lines before the first header, or below a repeated one, belong to no section and are
        // dropped until the next new header.
        if (current < 0)
            return current;
        Section &s = sections[size_t(current)];
        // The first "=" divides key and value, and later ones belong to the value: "a = b=c" gives
        // the key "a" and the value "b=c". A key itself therefore cannot hold the sign.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            addEntry(s, Entry{line.toString(), {}, true});
        else
            addEntry(s, Entry{trimmedRight(line.first(eq)).toString(), trimmedLeft(line.sliced(eq + 1)).toString(), false});
        return current;
    }

    // No blanks are put round the sign, so a line read as "a = b" is saved as "a=b".
    QString lineOf(const Entry &e) const { return e.bare ? e.key : e.key + u'=' + e.value; }

    // Writes CR LF whatever line breaks the file had, and an empty line after each section, which
    // parse() skips on the way back.
    QString serialize() const
    {
        QString out;
        for (const Section &s : sections) {
            out += oneLine(u'[' + s.name + u']') + QLatin1String("\r\n");
            for (const Entry &e : s.entries)
                out += oneLine(lineOf(e)) + QLatin1String("\r\n");
            out += QLatin1String("\r\n");
        }
        return out;
    }
};

// ---------------------------------------------------------- colours ---------

qint32 toTColor(const QColor &color)
{
    if (!color.isValid())
        return qint32(kClNone);
    const QColor rgb = color.toRgb();
    // Red is the lowest byte and blue the highest of the three, the reverse of the usual notation:
    // #FF8000 becomes 0x000080FF. The alpha value is not stored.
    return qint32(quint32(rgb.red()) | quint32(rgb.green()) << 8 | quint32(rgb.blue()) << 16);
}

QColor fromTColor(qint32 value)
{
    const auto v = quint32(value);
    if (v == kClNone || v == kClDefault)
        return {};
    // A top byte of FF marks a system colour, with its index in the lowest byte: 0xFF000005 is
    // COLOR_WINDOW and gives the palette's Base. The result is the colour of the moment, so
    // writing it back stores plain RGB and no longer the index.
    if ((v & 0xFF000000u) == 0xFF000000u) {
        // The palette of the application exists only in a GUI program; anywhere else a default
        // palette stands in.
        const QPalette palette = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
            ? QGuiApplication::palette()
            : QPalette();
        // The Windows system colour indices (COLOR_WINDOW = 5, ...).
        switch (v & 0xFFu) {
        case 4: return palette.color(QPalette::Window);
        case 5: return palette.color(QPalette::Base);
        case 6: return palette.color(QPalette::Shadow);
        case 7: return palette.color(QPalette::WindowText);
        case 8: return palette.color(QPalette::WindowText);
        case 13: return palette.color(QPalette::Highlight);
        case 14: return palette.color(QPalette::HighlightedText);
        case 15: return palette.color(QPalette::Button);
        case 16: return palette.color(QPalette::Dark);
        case 17: return palette.color(QPalette::Disabled, QPalette::Text);
        case 18: return palette.color(QPalette::ButtonText);
        case 20: return palette.color(QPalette::Light);
        case 21: return palette.color(QPalette::Shadow);
        case 22: return palette.color(QPalette::Midlight);
        case 23: return palette.color(QPalette::ToolTipText);
        case 24: return palette.color(QPalette::ToolTipBase);
        case 26: return palette.color(QPalette::Link);
        // An index without a counterpart in the palette gives an invalid colour, just as kClNone
        // does.
        default: return {};
        }
    }
    // The top byte plays no part in an ordinary colour: 0x02FF0000 is plain blue.
    return QColor(int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF));
}

// ---------------------------------------------------------- placement -------

TWindowPlacement windowPlacement(const QWidget &window)
{
    TWindowPlacement p;
    const Qt::WindowStates state = window.windowState();
    // A window can be minimised and maximised at once, which means that it returns to maximised
    // when restored. Minimised is therefore tested first, and flag 2 carries the other half to
    // setWindowPlacement.
    if (state & Qt::WindowMinimized) {
        p.showCmd = 2;
        if (state & Qt::WindowMaximized)
            p.flags = 2;
    } else if (state & Qt::WindowMaximized) {
        p.showCmd = 3;
    }
    if (state & Qt::WindowMaximized)
        p.maxPosition = window.pos();
    // normalGeometry() knows the normal rectangle of a maximised window; for
    // one that was never shown it may know nothing yet.
    p.normal = state & (Qt::WindowMaximized | Qt::WindowFullScreen) ? window.normalGeometry() : window.geometry();
    if (p.normal.isNull())
        p.normal = window.geometry();
    return p;
}

void setWindowPlacement(QWidget &window, const TWindowPlacement &placement)
{
    Qt::WindowStates state = Qt::WindowNoState;
    switch (placement.showCmd) {
    case 2:  // minimised
    case 6:  // minimise
    case 7:  // minimised, not active
    case 11: // forced minimise
        state = Qt::WindowMinimized;
        if (placement.flags & 2)
            state |= Qt::WindowMaximized;
        break;
    case 3:
        state = Qt::WindowMaximized;
        break;
    // Any other command, the normal one included, leaves the window in its normal state.
    default:
        break;
    }
    // The geometry of a maximised window is the screen's; the normal one is
    // set while the window is normal, and the state put back on top of it.
    window.setWindowState(Qt::WindowNoState);
    // setGeometry() takes the area without the window frame, which matches the geometry() that
    // windowPlacement records.
    window.setGeometry(placement.normal);
    if (state != Qt::WindowNoState)
        window.setWindowState(state);
}

// ---------------------------------------------------------- the store -------

TExIniFile::TExIniFile(QObject *owner) : QObject(owner), FIniFile(std::make_unique<Document>())
{
    // No file is read here: the name is still empty, so resolveFile() does no more than set up an
    // empty document. Loading waits for setFileName() or Loaded().
    setBaseDir(TBaseDir::bdApplication);
    FFence = TFence::fcNone;
    setCaseSensitive(false);
    FAutoUpdate = true;
}

// Defined in this file because the unique_ptr needs the complete Document type to delete it.
TExIniFile::~TExIniFile() = default;

void TExIniFile::Loaded()
{
    // A name that was set before wins, and without an application object there is no program file
    // to take a name from.
    if (!FFileName.isEmpty() || !QCoreApplication::instance())
        return;
    QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // A leading dot marks a hidden file, not an extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    // "viewer.bin" leads to "viewer.ini", while ".tool" keeps its dot and leads to ".tool.ini".
    if (dot > 0)
        name.truncate(dot);
    setFileName(name + QStringLiteral(".ini"));
}

// Loads the file again even when the value stays the same, which drops changes not yet saved. An
// IniReadError from loading passes through to the caller, with the new folder already set.
void TExIniFile::setBaseDir(TBaseDir value)
{
    FBaseDir = value;
    resolveFile();
}

void TExIniFile::setFileName(const QString &value)
{
    FFileName = value;
    resolveFile();
}

bool TExIniFile::CaseSensitive() const
{
    return m_caseSensitive;
}

void TExIniFile::setCaseSensitive(bool value)
{
    // The rule is kept outside the document as well, because resolveFile() replaces the document
    // and has to hand the rule on. Turning it on later does not bring back sections that were
    // dropped as repeats; that takes a fresh load.
    m_caseSensitive = value;
    if (FIniFile->caseSensitive != value) {
        FIniFile->caseSensitive = value;
        FIniFile->rebuild();
    }
}

QString TExIniFile::filePath() const
{
    return m_path;
}

// Can change from ShiftJis to Utf8 after a save, when the text no longer fits the code page.
TIniEncoding TExIniFile::encoding() const
{
    return FIniFile->encoding;
}

// Works out m_path and loads what is there. A missing file is no error: the document stays empty,
// and a later save creates the file. If the file cannot be opened or read, IniReadError is thrown
// with the document left empty.
void TExIniFile::resolveFile()
{
    // Whatever happens next, the old document is gone.
    FIniFile = std::make_unique<Document>();
    // Has to be set before parsing, since the indexes are built under this rule while the lines
    // come in.
    FIniFile->caseSensitive = m_caseSensitive;

    // An empty folder stays empty, so the name is then looked up in the current folder; adding a
    // slash would turn "a.ini" into "/a.ini".
    auto folder = [](QString dir) {
        if (!dir.isEmpty() && !dir.endsWith(u'/'))
            dir += u'/';
        return dir;
    };
    // A name with a slash is a path of its own, and FBaseDir is passed over. "./a.ini" is thus a
    // way to name a file in the current folder.
    if (FFileName.contains(u'/')) {
        m_path = FFileName;
    } else {
        switch (FBaseDir) {
        case TBaseDir::bdWindows:
            m_path = QStringLiteral("/etc/") + FFileName;
            break;
        case TBaseDir::bdApplication:
            m_path = folder(QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString())
                + FFileName;
            break;
        case TBaseDir::bdAppData: {
            const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
            if (dir.isEmpty()) {
                // Set before the throw, so that filePath() does not go on naming the earlier file.
                m_path = FFileName;
                throw IniReadError(FFileName, "No configuration folder for the settings file \""
                                       + FFileName.toStdString() + "\"");
            }
            m_path = folder(dir) + FFileName;
            break;
        }
        case TBaseDir::bdNone:
            m_path = FFileName;
            break;
        }
    }

    // Without a name the path is only a folder: there is nothing to read.
    if (FFileName.isEmpty() || !QFileInfo(m_path).isFile())
        return;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        throw IniReadError(m_path, QStringLiteral("Cannot open the settings file \"%1\": %2")
                                       .arg(m_path, file.errorString())
                                       .toStdString());
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got before an error, so the error needs its own test. Otherwise
    // half a file would be parsed, and the next save would write that half over the whole.
    if (file.error() != QFileDevice::NoError)
        throw IniReadError(m_path, QStringLiteral("Cannot read the settings file \"%1\": %2")
                                       .arg(m_path, file.errorString())
                                       .toStdString());
    // The decoded text is a temporary that lives until the end of this statement, which is enough
    // because parse() copies what it keeps.
    FIniFile->parse(decodeFile(bytes, FIniFile->encoding));
}

void TExIniFile::UpdateFile()
{
    // A copy, because encodeFile may switch it to UTF-8. The document takes the new value over at
    // the end, once the file on disk really has that form.
    TIniEncoding encoding = FIniFile->encoding;
    const QByteArray bytes = encodeFile(FIniFile->serialize(), encoding);

    // The new text goes to a temporary file beside the old one, which is
    // synced and renamed over it: a failure at any point leaves the old file.
    QSaveFile file(m_path);
    // Each step runs only if the one before it succeeded, so the error text used below belongs to
    // the step that failed.
    bool saved = file.open(QIODevice::WriteOnly);
    saved = saved && file.write(bytes) == bytes.size();
    saved = saved && file.commit();
    if (!saved) {
        const QString reason = saveFailureReason(m_path, file.errorString());
        file.cancelWriting();
        // The changes are still in the document after this throw, so UpdateFile() can be called
        // again once the cause is gone.
        throw IniWriteError(m_path, QStringLiteral("Cannot write the settings file \"%1\": %2")
                                        .arg(m_path, reason)
                                        .toStdString());
    }
    FIniFile->encoding = encoding;
}

// Called at the end of writes and deletions. With FAutoUpdate off, the changes stay in memory
// until UpdateFile() is called. An IniWriteError from here reaches the caller after the value has
// already changed in the document.
void TExIniFile::AfterWrite()
{
    if (FAutoUpdate)
        UpdateFile();
}

QString TExIniFile::ReadFenced(const QString &Section, const QString &Ident, TFence fence,
                               const QString &Default) const
{
    // The default is fenced like a stored value, so that the unquoting below treats both alike.
    // With double quotes in both places, abc becomes "abc" and comes out as abc again, and a
    // default with quotes of its own loses just the added pair.
    QString d = Default;
    if (fence == TFence::fcDoubleQuote)
        d = u'"' + d + u'"';
    else if (fence == TFence::fcSingleQuote)
        d = u'\'' + d + u'\'';
    const Document::Entry *e = FIniFile->entry(Section, Ident);
    QString v = e ? e->value : d;
    // The component's own fence decides, not the argument: values that a user
    // quoted by hand come back unquoted also where the program never quotes.
    if (v.size() >= 2
        && ((FFence == TFence::fcDoubleQuote && v.front() == u'"' && v.back() == u'"')
            || (FFence == TFence::fcSingleQuote && v.front() == u'\'' && v.back() == u'\''))) {
        // One pair is removed, so quotes further inside stay part of the value. The size test
        // above keeps a lone quote, which is first and last character at once, from passing as a
        // pair.
        v = v.sliced(1, v.size() - 2);
    }
    return v;
}

// Changes the document without saving it; the caller runs AfterWrite(). A new key goes to the end
// of its section and a new section to the end of the file.
void TExIniFile::storeValue(const QString &Section, const QString &Ident, const QString &Value)
{
    Document &doc = *FIniFile;
    Document::Section *s = doc.section(Section);
    if (!s)
        s = &doc.addSection(Section);
    const auto it = s->keys.constFind(doc.fold(Ident));
    // An existing entry keeps its place and the spelling of its key; the value alone changes.
    if (it != s->keys.cend())
        s->entries[size_t(*it)].value = Value;
    else
        doc.addEntry(*s, Document::Entry{Ident, Value, false});
}

// Quotes inside the value are not escaped, which works because ReadFenced strips one outer pair
// and no more. Quoting also preserves blanks at either end, which parse() would trim from an
// unquoted value on the next load.
void TExIniFile::WriteFenced(const QString &Section, const QString &Ident, TFence fence, const QString &Value)
{
    switch (fence) {
    case TFence::fcNone:
        storeValue(Section, Ident, Value);
        break;
    case TFence::fcDoubleQuote:
        storeValue(Section, Ident, u'"' + Value + u'"');
        break;
    case TFence::fcSingleQuote:
        storeValue(Section, Ident, u'\'' + Value + u'\'');
        break;
    }
    AfterWrite();
}

// ------------------------------------------------------------ strings -------

QString TExIniFile::ReadString(const QString &Section, const QString &Ident, const QString &Default) const
{
    return ReadFenced(Section, Ident, FFence, Default);
}

void TExIniFile::WriteString(const QString &Section, const QString &Ident, const QString &Value)
{
    WriteFenced(Section, Ident, FFence, Value);
}

// ------------------------------------------------------------ numbers -------

int TExIniFile::ReadInteger(const QString &Section, const QString &Ident, int Default) const
{
    const Document::Entry *e = FIniFile->entry(Section, Ident);
    if (!e)
        return Default;
    // Text that is no integer, such as "" or "12a", and numbers beyond 32 bits give Default too.
    // Both "31" and "$1F" give 31.
    return parseInteger(e->value).value_or(Default);
}

void TExIniFile::WriteInteger(const QString &Section, const QString &Ident, int Value)
{
    storeValue(Section, Ident, QString::number(Value));
    AfterWrite();
}

bool TExIniFile::ReadBool(const QString &Section, const QString &Ident, bool Default) const
{
    // Any integer other than 0 is true. A word such as "true" is no integer, so it gives Default.
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TExIniFile::WriteBool(const QString &Section, const QString &Ident, bool Value)
{
    storeValue(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
    AfterWrite();
}

int TExIniFile::ReadHex(const QString &Section, const QString &Item, int Default) const
{
    // The default takes the same path as a stored value: 255 becomes "0x000000FF", whose last
    // eight characters are parsed back to 255.
    const QString v = ReadFenced(Section, Item, TFence::fcNone, QStringLiteral("0x") + hex8(Default));
    // The first two characters are the prefix, whatever they hold.
    const QString digits = v.mid(2, 8);
    // With at most eight digits the value cannot exceed 32 bits, so what fails here is a character
    // that is no digit, or no digits at all. Such a value throws, where ReadInteger would return
    // its default.
    const std::optional<int> value = parseHex(digits);
    if (!value) {
        throw IniConvertError(QStringLiteral("'$%1' is not a valid hexadecimal value ([%2] %3)")
                                  .arg(digits, Section, Item)
                                  .toStdString());
    }
    return *value;
}

void TExIniFile::WriteHex(const QString &Section, const QString &Item, int Value)
{
    WriteFenced(Section, Item, TFence::fcNone, QStringLiteral("0x") + hex8(Value));
}

QColor TExIniFile::ReadColor(const QString &Section, const QString &Item, const QColor &Default) const
{
    // A missing key gives the very colour passed, not its stored-form twin.
    if (!FIniFile->entry(Section, Item))
        return Default;
    // The key is known to exist, so the 0 is not used. Malformed text leaves as the
    // IniConvertError of ReadHex.
    return fromTColor(ReadHex(Section, Item, 0));
}

void TExIniFile::WriteColor(const QString &Section, const QString &Item, const QColor &Value)
{
    WriteHex(Section, Item, toTColor(Value));
}

double TExIniFile::ReadFloat(const QString &Section, const QString &Name, double Default) const
{
    const Document::Entry *e = FIniFile->entry(Section, Name);
    if (!e || e->value.isEmpty())
        return Default;
    bool ok = false;
    const double v = numberLocale().toDouble(e->value, &ok);
    return ok ? v : Default;
}

void TExIniFile::WriteFloat(const QString &Section, const QString &Name, double Value)
{
    // The shortest form has just enough digits to read back as the same double: 0.1 is stored as
    // 0.1, not as 0.10000000000000001.
    storeValue(Section, Name, numberLocale().toString(Value, 'g', QLocale::FloatingPointShortest));
    AfterWrite();
}

QDate TExIniFile::ReadDate(const QString &Section, const QString &Name, const QDate &Default) const
{
    const Document::Entry *e = FIniFile->entry(Section, Name);
    if (!e || e->value.isEmpty())
        return Default;
    const QLocale locale;
    // The format is built just as WriteDate builds it, so the text reads back under the same
    // locale. Text in another form is an invalid date and gives Default.
    const QDate v = locale.toDate(e->value, dateFormat(locale));
    return v.isValid() ? v : Default;
}

void TExIniFile::WriteDate(const QString &Section, const QString &Name, const QDate &Value)
{
    const QLocale locale;
    storeValue(Section, Name, locale.toString(Value, dateFormat(locale)));
    AfterWrite();
}

QTime TExIniFile::ReadTime(const QString &Section, const QString &Name, const QTime &Default) const
{
    const Document::Entry *e = FIniFile->entry(Section, Name);
    if (!e || e->value.isEmpty())
        return Default;
    const QLocale locale;
    // Uses the same format as WriteTime, without a zone name; text that does not match it gives
    // Default.
    const QTime v = locale.toTime(e->value, timeFormat(locale));
    return v.isValid() ? v : Default;
}

void TExIniFile::WriteTime(const QString &Section, const QString &Name, const QTime &Value)
{
    const QLocale locale;
    storeValue(Section, Name, locale.toString(Value, timeFormat(locale)));
    AfterWrite();
}

QDateTime TExIniFile::ReadDateTime(const QString &Section, const QString &Name, const QDateTime &Default) const
{
    const Document::Entry *e = FIniFile->entry(Section, Name);
    if (!e || e->value.isEmpty())
        return Default;
    const QLocale locale;
    QDateTime v = locale.toDateTime(e->value, dateTimeFormat(locale));
    if (!v.isValid()) {
        // A date alone is that day at midnight.
        const QDate date = locale.toDate(e->value, dateFormat(locale));
        // startOfDay() gives the first moment the day has, which is later than 00:00 where a clock
        // change skips midnight.
        if (date.isValid())
            v = date.startOfDay();
    }
    return v.isValid() ? v : Default;
}

void TExIniFile::WriteDateTime(const QString &Section, const QString &Name, const QDateTime &Value)
{
    const QLocale locale;
    storeValue(Section, Name, locale.toString(Value, dateTimeFormat(locale)));
    AfterWrite();
}

int TExIniFile::ReadBinaryStream(const QString &Section, const QString &Name, QIODevice &Value) const
{
    const Document::Entry *e = FIniFile->entry(Section, Name);
    if (!e || e->value.isEmpty())
        return 0;
    // Decoding stops at the first pair that is not two hexadecimal digits.
    const QString &text = e->value;
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    // Takes two digits at a time and leaves a single last one out: "4A4B5" gives the bytes 4A and
    // 4B.
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const int hi = hexDigit(text[i]);
        const int lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            break;
        bytes += char(hi << 4 | lo);
    }
    const qint64 start = Value.pos();
    Value.write(bytes);
    // A sequential device has no position or size to measure, so the decoded bytes are counted.
    // For other devices the result is the distance from the starting position to the end of the
    // device, which includes data that already lay beyond the bytes written.
    if (Value.isSequential())
        return int(bytes.size());
    return int(Value.size() - start);
}

void TExIniFile::WriteBinaryStream(const QString &Section, const QString &Name, QIODevice &Value)
{
    // Reads from the current position to the end, so a caller that has just filled a buffer has to
    // rewind it first. Each byte takes two characters: "JK" is stored as 4A4B.
    storeValue(Section, Name, QString::fromLatin1(Value.readAll().toHex().toUpper()));
    AfterWrite();
}

// ----------------------------------------------------- compound values ------

void TExIniFile::ReadList(const QString &Section, const QString &Item, QStringList &List) const
{
    // Without a stored count the length of List applies, and items missing from the file come from
    // the same place in List. With List holding a and b, a count of 3 and x stored as item 1, the
    // result is a, x and an empty string.
    const int count = std::min(ReadInteger(Section, Item + QStringLiteral(".Count"), int(List.size())), kMaxListCount);
    QStringList read;
    // A negative count from the file ends up as an empty list: nothing is reserved, and the loop
    // does not run.
    read.reserve(std::max(count, 0));
    for (int n = 0; n < count; ++n) {
        const QString fallback = n < List.size() ? List[n] : QString();
        read << ReadFenced(Section, Item + u'.' + QString::number(n), TFence::fcNone, fallback);
    }
    // Assigned last, because List supplies the fallbacks during the loop.
    List = read;
}

void TExIniFile::WriteList(const QString &Section, const QString &Item, const QStringList &Value)
{
    // A list shorter than the one before leaves the old higher-numbered items in the file; the
    // count keeps ReadList from reaching them.
    WriteInteger(Section, Item + QStringLiteral(".Count"), int(Value.size()));
    for (qsizetype n = 0; n < Value.size(); ++n)
        WriteFenced(Section, Item + u'.' + QString::number(n), TFence::fcNone, Value[n]);
}

void TExIniFile::ReadFont(const QString &Section, const QString &Item, QFont &Font, QColor &Color) const
{
    const QString name = ReadFenced(Section, Item + QStringLiteral(".Name"), TFence::fcNone, Font.family());
    const int size = ReadInteger(Section, Item + QStringLiteral(".Size"), pointSize(Font));
    const int style = ReadInteger(Section, Item + QStringLiteral(".Style"), styleBits(Font));
    // All four values are read before Font or Color changes, so an IniConvertError from a
    // malformed colour leaves both as they were.
    const QColor color = ReadColor(Section, Item + QStringLiteral(".Color"), Color);

    // What the file does not hold comes from the default font, not from Font.
    QFont font;
    font.setFamily(name);
    // QFont does not accept a point size of 0 or less; the size of the default font then stays.
    if (size > 0)
        font.setPointSize(size);
    font.setBold(style & 1);
    font.setItalic(style & 2);
    font.setUnderline(style & 4);
    font.setStrikeOut(style & 8);
    Font = font;
    Color = color;
}

void TExIniFile::WriteFont(const QString &Section, const QString &Item, const QFont &Font, const QColor &Color)
{
    WriteFenced(Section, Item + QStringLiteral(".Name"), TFence::fcNone, Font.family());
    WriteInteger(Section, Item + QStringLiteral(".Size"), pointSize(Font));
    WriteInteger(Section, Item + QStringLiteral(".Style"), styleBits(Font) & 0xFF);
    WriteColor(Section, Item + QStringLiteral(".Color"), Color);
}

void TExIniFile::ReadForm(const QString &Section, const QString &Item, QWidget &Window) const
{
    // The present placement supplies a default for each key on its own, so a file that holds a few
    // of them changes just those.
    const TWindowPlacement current = windowPlacement(Window);
    TWindowPlacement p;
    p.flags = ReadInteger(Section, Item + QStringLiteral(".Flags"), current.flags);
    p.showCmd = ReadInteger(Section, Item + QStringLiteral(".Show"), current.showCmd);
    p.maxPosition.setX(ReadInteger(Section, Item + QStringLiteral(".MaxX"), current.maxPosition.x()));
    p.maxPosition.setY(ReadInteger(Section, Item + QStringLiteral(".MaxY"), current.maxPosition.y()));
    const int left = ReadInteger(Section, Item + QStringLiteral(".X"), current.normal.x());
    const int top = ReadInteger(Section, Item + QStringLiteral(".Y"), current.normal.y());
    // In this pair of methods ".XSize" and ".YSize" hold the right and bottom edges, not a size: X
    // = 100 and XSize = 900 make a window 800 wide. ReadFormSize takes the same keys as plain
    // width and height, so one Item cannot serve both forms.
    const int right = ReadInteger(Section, Item + QStringLiteral(".XSize"), current.normal.x() + current.normal.width());
    const int bottom = ReadInteger(Section, Item + QStringLiteral(".YSize"), current.normal.y() + current.normal.height());
    p.normal = QRect(left, top, right - left, bottom - top);
    setWindowPlacement(Window, p);
}

void TExIniFile::WriteForm(const QString &Section, const QString &Item, const QWidget &Window)
{
    const TWindowPlacement p = windowPlacement(Window);
    WriteInteger(Section, Item + QStringLiteral(".Flags"), p.flags);
    WriteInteger(Section, Item + QStringLiteral(".Show"), p.showCmd);
    WriteInteger(Section, Item + QStringLiteral(".MaxX"), p.maxPosition.x());
    WriteInteger(Section, Item + QStringLiteral(".MaxY"), p.maxPosition.y());
    WriteInteger(Section, Item + QStringLiteral(".X"), p.normal.x());
    WriteInteger(Section, Item + QStringLiteral(".Y"), p.normal.y());
    // Left plus width is written out because QRect::right() gives one less, and ReadForm would
    // then make the window a pixel narrower.
    WriteInteger(Section, Item + QStringLiteral(".XSize"), p.normal.x() + p.normal.width());
    WriteInteger(Section, Item + QStringLiteral(".YSize"), p.normal.y() + p.normal.height());
}

void TExIniFile::ReadFormPos(const QString &Section, const QString &Item, QWidget &Window) const
{
    const int x = ReadInteger(Section, Item + QStringLiteral(".X"), Window.x());
    const int y = ReadInteger(Section, Item + QStringLiteral(".Y"), Window.y());
    // move() places a top-level window by its frame, which is also what the pos() stored by
    // WriteFormPos refers to.
    Window.move(x, y);
}

void TExIniFile::WriteFormPos(const QString &Section, const QString &Item, const QWidget &Window)
{
    const QPoint pos = Window.pos();
    WriteInteger(Section, Item + QStringLiteral(".X"), pos.x());
    WriteInteger(Section, Item + QStringLiteral(".Y"), pos.y());
}

void TExIniFile::ReadFormSize(const QString &Section, const QString &Item, QWidget &Window) const
{
    // Here the key holds the width itself, unlike in ReadForm.
    const int width = ReadInteger(Section, Item + QStringLiteral(".XSize"), Window.width());
    const int height = ReadInteger(Section, Item + QStringLiteral(".YSize"), Window.height());
    Window.resize(width, height);
}

void TExIniFile::WriteFormSize(const QString &Section, const QString &Item, const QWidget &Window)
{
    const QSize size = Window.size();
    WriteInteger(Section, Item + QStringLiteral(".XSize"), size.width());
    WriteInteger(Section, Item + QStringLiteral(".YSize"), size.height());
}

// ------------------------------------------------------- the document -------

bool TExIniFile::SectionExists(const QString &Section) const
{
    return FIniFile->section(Section) != nullptr;
}

bool TExIniFile::ValueExists(const QString &Section, const QString &Ident) const
{
    // A key with an empty value exists; a bare line does not count as a key.
    return FIniFile->entry(Section, Ident) != nullptr;
}

void TExIniFile::ReadSection(const QString &Section, QStringList &Strings) const
{
    Strings.clear();
    if (const Document::Section *s = FIniFile->section(Section)) {
        // Goes through the entries and not the index, so the keys come in file order, and a key
        // that stands twice in the file is listed twice.
        for (const Document::Entry &e : s->entries) {
            if (!e.bare)
                Strings << e.key;
        }
    }
}

void TExIniFile::ReadSections(QStringList &Strings) const
{
    Strings.clear();
    for (const Document::Section &s : FIniFile->sections)
        Strings << s.name;
}

void TExIniFile::ReadSectionValues(const QString &Section, QStringList &Strings) const
{
    Strings.clear();
    if (const Document::Section *s = FIniFile->section(Section)) {
        // Bare lines are included here, which ReadSection leaves out.
        for (const Document::Entry &e : s->entries)
            Strings << FIniFile->lineOf(e);
    }
}

void TExIniFile::EraseSection(const QString &Section)
{
    Document &doc = *FIniFile;
    const auto it = doc.index.constFind(doc.fold(Section));
    if (it != doc.index.cend()) {
        doc.sections.erase(doc.sections.begin() + *it);
        // The sections behind the erased one have moved up a place, so their index positions are
        // wrong until this has run.
        doc.reindex();
    }
    // Runs also when there was no such section, so with FAutoUpdate on the file is written in
    // either case.
    AfterWrite();
}

void TExIniFile::DeleteKey(const QString &Section, const QString &Ident)
{
    Document &doc = *FIniFile;
    if (Document::Section *s = doc.section(Section)) {
        const auto it = s->keys.constFind(doc.fold(Ident));
        if (it != s->keys.cend()) {
            s->entries.erase(s->entries.begin() + *it);
            // A second key of that name, if any, now answers.
            doc.reindex(*s);
        }
    }
    // A section that has lost its last key stays in the document and is saved as an empty one;
    // EraseSection is what removes it.
    AfterWrite();
}

} // namespace zelk
