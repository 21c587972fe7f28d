#include "ui/settings/ExIniFile.h"

#include "core/platform/FileNames.h"
#include "core/platform/SettingsLocation.h"
#include "core/settings/SaneValues.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QIODevice>
#include <QLocale>
#include <QPalette>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QWidget>

#include <climits>
#include <optional>
#include <vector>

namespace zelk {

namespace {

// A font this large is no setting anyone made; text laid out in it would
// take the program down.
constexpr int kMaxFontPoints = 1000;

constexpr quint32 kClNone = 0x1FFFFFFF;
constexpr quint32 kClDefault = 0x20000000;

// ---------------------------------------------------------------- text ------

bool isBlank(QChar c)
{
    return c.unicode() <= 0x20;
}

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
    for (QChar &c : s) {
        if (c == u'\r' || c == u'\n')
            c = u' ';
    }
    return s;
}

QString hex8(int value)
{
    return QString::number(quint32(value), 16).toUpper().rightJustified(8, u'0');
}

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
        if (v > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return int(quint32(v));
}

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
    if (s.size() > 2 && s.startsWith(u"0x", Qt::CaseInsensitive))
        return parseHex(s.sliced(2));
    if (s.startsWith(u'$'))
        return parseHex(s.sliced(1));
    return parseDecimal(s);
}

// ----------------------------------------------------------- encodings ------
//
// Whatever the file holds comes back when it is saved: bytes that are not
// text in the file's encoding are carried through the document as the lone
// surrogates U+DC80..U+DCFF, one per byte, the way file names carry bytes
// that are not UTF-8, and are written back as the very same bytes.

bool isCarriedByte(char16_t c)
{
    return c >= 0xDC80 && c <= 0xDCFF;
}

char16_t carry(unsigned char byte)
{
    return char16_t(0xDC00 + byte);
}

// Files from Japanese Windows are code page 932. Qt's converter for it
// (ICU's "windows-31j") knows the two-byte characters; the single bytes are
// mapped here as Windows maps them (ICU trades 0x1A, 0x1C and 0x7F among
// three control codes). A two-byte code is taken only when it is the code
// the character is written as, so that a code page 932 text always encodes
// to the bytes it came from: the few duplicate codes of the NEC and IBM
// extensions, like undefined codes, stay bytes.
class Cp932
{
public:
    static const Cp932 &table()
    {
        static const Cp932 instance;
        return instance;
    }

    static bool isLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
    static bool isTrail(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
    static bool isKana(unsigned char b) { return b >= 0xA1 && b <= 0xDF; }

    // The character of the two-byte code lead, trail; 0 when there is none.
    char16_t decode(unsigned char lead, unsigned char trail) const { return m_decode[lead << 8 | trail]; }
    // The code of a character other than ASCII and half-width kana; 0 when
    // code page 932 has none.
    quint16 encode(char16_t c) const { return m_encode[c]; }

private:
    Cp932() : m_decode(0x10000, 0), m_encode(0x10000, 0)
    {
        QStringDecoder decoder("windows-31j", QStringConverter::Flag::Stateless);
        QStringEncoder encoder("windows-31j", QStringConverter::Flag::Stateless);
        if (!decoder.isValid() || !encoder.isValid())
            return;
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!isLead(uchar(lead)))
                continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (!isTrail(uchar(trail)))
                    continue;
                const char pair[2] = {char(lead), char(trail)};
                // The converters' error flags stay set once raised; an
                // unknown code shows as a substitute that does not encode
                // back to the same two bytes.
                const QString text = decoder(QByteArrayView(pair, 2));
                if (text.size() != 1 || text[0] == QChar::ReplacementCharacter || text[0].isSurrogate()
                    || text[0].unicode() < 0x80)
                    continue;
                const QByteArray back = encoder(text);
                if (back != QByteArrayView(pair, 2))
                    continue;
                m_decode[size_t(lead << 8 | trail)] = text[0].unicode();
                m_encode[text[0].unicode()] = quint16(lead << 8 | trail);
            }
        }
    }

    std::vector<char16_t> m_decode;
    std::vector<quint16> m_encode;
};

struct Cp932Text {
    QString text;
    qsizetype badBytes = 0; // bytes carried for want of a character
};

Cp932Text decodeCp932(QByteArrayView bytes)
{
    const Cp932 &cp = Cp932::table();
    Cp932Text out;
    out.text.reserve(bytes.size());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out.text += QChar(b);
        } else if (Cp932::isKana(b)) {
            out.text += QChar(char16_t(0xFF61 + (b - 0xA1)));
        } else if (char16_t c; Cp932::isLead(b) && i + 1 < n && (c = cp.decode(b, p[i + 1])) != 0) {
            out.text += QChar(c);
            ++i;
        } else {
            // The next byte starts afresh: it may be a character of its own.
            out.text += QChar(carry(b));
            ++out.badBytes;
        }
    }
    return out;
}

// *ok is false when some character has no code in the code page.
QByteArray encodeCp932(QStringView text, bool *ok)
{
    const Cp932 &cp = Cp932::table();
    QByteArray out;
    out.reserve(text.size() * 2);
    *ok = true;
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x80) {
            out += char(c);
        } else if (c >= 0xFF61 && c <= 0xFF9F) {
            out += char(0xA1 + (c - 0xFF61));
        } else if (isCarriedByte(c)) {
            out += char(c - 0xDC00);
        } else if (const quint16 code = cp.encode(c); code != 0) {
            out += char(code >> 8);
            out += char(code & 0xFF);
        } else {
            *ok = false;
            return {};
        }
    }
    return out;
}

qsizetype countCarried(QStringView text)
{
    qsizetype n = 0;
    for (QChar c : text)
        n += isCarriedByte(c.unicode()) ? 1 : 0;
    return n;
}

qsizetype countHighBytes(QByteArrayView bytes)
{
    qsizetype n = 0;
    for (char b : bytes)
        n += static_cast<unsigned char>(b) >= 0x80 ? 1 : 0;
    return n;
}

// UTF-16 code units as they are, lone surrogates included; an odd last byte
// has no place in it.
QString decodeUtf16(QByteArrayView bytes, bool bigEndian)
{
    QString out(bytes.size() / 2, Qt::Uninitialized);
    auto *d = reinterpret_cast<char16_t *>(out.data());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    for (qsizetype i = 0; i < out.size(); ++i) {
        const unsigned char a = p[2 * i], b = p[2 * i + 1];
        d[i] = bigEndian ? char16_t(a << 8 | b) : char16_t(b << 8 | a);
    }
    return out;
}

QByteArray encodeUtf16(QStringView text, bool bigEndian)
{
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    char *d = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        d[2 * i] = char(bigEndian ? c >> 8 : c & 0xFF);
        d[2 * i + 1] = char(bigEndian ? c & 0xFF : c >> 8);
    }
    return out;
}

// A byte-order mark decides. Without one the file is UTF-8 when it is valid
// UTF-8, and also when most of its bytes beyond ASCII form UTF-8 characters:
// a few stray bytes do not make a UTF-8 file code page 932. Code page 932
// text holds a valid UTF-8 sequence now and then (設定 is 90 DD 92 E8, and
// DD 92 is one), but most of its bytes are none; it is code page 932 when
// most of them are characters there. In every case the bytes that are no
// character are carried.
QString decodeFile(const QByteArray &bytes, TIniEncoding &encoding)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        encoding = TIniEncoding::Utf8Bom;
        return platform::decodeFileName(bytes.constData() + 3, bytes.size() - 3);
    }
    if (bytes.startsWith("\xFF\xFE")) {
        encoding = TIniEncoding::Utf16LE;
        return decodeUtf16(QByteArrayView(bytes).sliced(2), false);
    }
    if (bytes.startsWith("\xFE\xFF")) {
        encoding = TIniEncoding::Utf16BE;
        return decodeUtf16(QByteArrayView(bytes).sliced(2), true);
    }
    encoding = TIniEncoding::Utf8;
    QString utf8 = platform::decodeFileName(bytes);
    const qsizetype high = countHighBytes(bytes);
    const qsizetype utf8Bad = countCarried(utf8);
    if (utf8Bad == 0 || high - utf8Bad > utf8Bad)
        return utf8;
    Cp932Text cp932 = decodeCp932(bytes);
    if (high - cp932.badBytes > cp932.badBytes) {
        encoding = TIniEncoding::ShiftJis;
        return std::move(cp932.text);
    }
    return utf8;
}

// Text in `encoding`, with its byte-order mark; carried bytes as themselves.
// A text that code page 932 cannot hold is written as UTF-8 instead (and
// `encoding` says so), so that nothing a user stored turns into question
// marks; UTF-8 reads back by the same rules.
QByteArray encodeFile(const QString &text, TIniEncoding &encoding)
{
    switch (encoding) {
    case TIniEncoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + platform::encodeFileName(text);
    case TIniEncoding::Utf16LE:
        return QByteArray("\xFF\xFE") + encodeUtf16(text, false);
    case TIniEncoding::Utf16BE:
        return QByteArray("\xFE\xFF") + encodeUtf16(text, true);
    case TIniEncoding::ShiftJis: {
        bool ok = false;
        QByteArray bytes = encodeCp932(text, &ok);
        if (ok)
            return bytes;
        encoding = TIniEncoding::Utf8;
        break;
    }
    case TIniEncoding::Utf8:
        break;
    }
    return platform::encodeFileName(text);
}

// ------------------------------------------------------ carried values ------
//
// A string value holding bytes that are not text (a path from the listing
// whose name is not UTF-8) could not survive the file as it is: in a code
// page 932 or UTF-16 file its bytes would turn into other characters. Such a
// value is stored as "@Bytes(" + its UTF-8 bytes + ")", with each byte that is
// not part of a UTF-8 character, each control character and "%" written as
// "%" and two hexadecimal digits. Any other value, every valid path among
// them, is stored as it is; a plain value that happens to have that form is
// stored in it too, so that each form reads back as what was written.

const QLatin1StringView kBytesOpen("@Bytes(");

bool hasBytesForm(QStringView s)
{
    return s.size() > kBytesOpen.size() && s.startsWith(kBytesOpen) && s.endsWith(u')');
}

bool hasLoneSurrogate(QStringView s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        else if (s[i].isSurrogate())
            return true;
    }
    return false;
}

void appendEscaped(QString &out, unsigned char byte)
{
    static const char digits[] = "0123456789ABCDEF";
    out += u'%';
    out += QChar(digits[byte >> 4]);
    out += QChar(digits[byte & 0xF]);
}

QString storedForm(const QString &value)
{
    if (!hasLoneSurrogate(value) && !hasBytesForm(value))
        return value;
    QString out = kBytesOpen;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < value.size() && value[i + 1].isLowSurrogate()) {
            out += value[i];
            out += value[++i];
        } else if (isCarriedByte(c)) {
            appendEscaped(out, uchar(c - 0xDC00));
        } else if (QChar::isSurrogate(c)) {
            // Not a byte of a name: kept as the bytes a file name would give.
            for (char b : platform::encodeFileName(QString(QChar(c))))
                appendEscaped(out, uchar(b));
        } else if (c < 0x20 || c == 0x7F || c == u'%') {
            appendEscaped(out, uchar(c));
        } else {
            out += QChar(c);
        }
    }
    out += u')';
    return out;
}

// The value a stored text stands for.
QString valueOf(const QString &stored)
{
    if (!hasBytesForm(stored))
        return stored;
    const QStringView inner = QStringView(stored).sliced(kBytesOpen.size(), stored.size() - kBytesOpen.size() - 1);
    QByteArray bytes;
    bytes.reserve(inner.size());
    qsizetype run = 0; // start of the text not yet taken over
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner[i] != u'%')
            continue;
        const int hi = i + 2 < inner.size() ? hexDigit(inner[i + 1]) : -1;
        const int lo = hi >= 0 ? hexDigit(inner[i + 2]) : -1;
        if (lo < 0)
            return stored; // not written by this program: taken as it is
        bytes += platform::encodeFileName(inner.sliced(run, i - run).toString());
        bytes += char(hi << 4 | lo);
        i += 2;
        run = i + 1;
    }
    bytes += platform::encodeFileName(inner.sliced(run).toString());
    return platform::decodeFileName(bytes);
}

// -------------------------------------------------------- locale forms ------

QLocale numberLocale()
{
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
        if (c == u'\'') {
            const qsizetype end = format.indexOf(u'\'', i + 1);
            const qsizetype stop = end < 0 ? format.size() : end + 1;
            out += QStringView(format).sliced(i, stop - i);
            i = stop;
            continue;
        }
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
    return (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0)
        | (font.strikeOut() ? 8 : 0);
}

int pointSize(const QFont &font)
{
    if (font.pointSizeF() > 0)
        return qRound(font.pointSizeF());
    if (font.pixelSize() > 0)
        return qRound(font.pixelSize() * 72.0 / 96.0);
    return QFont().pointSize();
}

} // namespace

// ------------------------------------------------------------ document ------

struct TExIniFile::Document {
    struct Entry {
        QString key; // the whole line of a bare entry
        QString value;
        bool bare = false;
    };
    struct Section {
        QString name;
        std::vector<Entry> entries;
        QHash<QString, qsizetype> keys; // folded key -> its first entry
    };

    std::vector<Section> sections;
    QHash<QString, qsizetype> index; // folded name -> section
    bool caseSensitive = false;
    TIniEncoding encoding = TIniEncoding::Utf8;
    // The file as it was read or last written. While nothing has changed
    // since, a save writes exactly these bytes: comments, blank lines, line
    // ends and anything else the document does not keep stay as they were.
    QByteArray original;
    bool changed = false;

    QString fold(const QString &s) const { return caseSensitive ? s : s.toCaseFolded(); }

    const Section *section(const QString &name) const
    {
        const auto it = index.constFind(fold(name));
        return it == index.cend() ? nullptr : &sections[size_t(*it)];
    }
    Section *section(const QString &name)
    {
        return const_cast<Section *>(std::as_const(*this).section(name));
    }

    const Entry *entry(const QString &sectionName, const QString &key) const
    {
        const Section *s = section(sectionName);
        if (!s)
            return nullptr;
        const auto it = s->keys.constFind(fold(key));
        return it == s->keys.cend() ? nullptr : &s->entries[size_t(*it)];
    }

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
        s.entries.push_back(std::move(e));
    }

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
        old.swap(sections);
        index.clear();
        for (Section &s : old) {
            if (index.contains(fold(s.name))) {
                changed = true;
                continue;
            }
            Section &fresh = addSection(s.name);
            fresh.entries = std::move(s.entries);
            reindex(fresh);
        }
    }

    void parse(QStringView text)
    {
        qsizetype current = -1;
        qsizetype i = 0;
        while (i < text.size()) {
            qsizetype end = i;
            while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
                ++end;
            current = parseLine(text.sliced(i, end - i), current);
            if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n')
                ++end;
            i = end + 1;
        }
    }

    // Returns the section the following lines belong to (-1: none).
    qsizetype parseLine(QStringView raw, qsizetype current)
    {
        const QStringView line = trimmed(raw);
        if (line.isEmpty() || line.front() == u';')
            return current;
        if (line.size() >= 2 && line.front() == u'[' && line.back() == u']') {
            const QString name = trimmed(line.sliced(1, line.size() - 2)).toString();
            // A name seen before: its first occurrence wins, this one is dropped.
            if (index.contains(fold(name)))
                return -1;
            addSection(name);
            return qsizetype(sections.size()) - 1;
        }
        if (current < 0)
            return current;
        Section &s = sections[size_t(current)];
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            addEntry(s, Entry{line.toString(), {}, true});
        else
            addEntry(s, Entry{trimmedRight(line.first(eq)).toString(), trimmedLeft(line.sliced(eq + 1)).toString(), false});
        return current;
    }

    QString lineOf(const Entry &e) const { return e.bare ? e.key : e.key + u'=' + e.value; }

    QString serialize() const
    {
        QString out;
        for (const Section &s : sections) {
            // A stray lead byte of code page 932 right before "]" would take
            // the bracket as its second byte: a blank, dropped on reading,
            // keeps them apart.
            const bool strayLead = !s.name.isEmpty() && isCarriedByte(s.name.back().unicode())
                && Cp932::isLead(uchar(s.name.back().unicode() - 0xDC00));
            out += oneLine(u'[' + s.name + (strayLead ? QLatin1String(" ]") : QLatin1String("]")))
                + QLatin1String("\r\n");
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
    return qint32(quint32(rgb.red()) | quint32(rgb.green()) << 8 | quint32(rgb.blue()) << 16);
}

QColor fromTColor(qint32 value)
{
    const auto v = quint32(value);
    if (v == kClNone || v == kClDefault)
        return {};
    if ((v & 0xFF000000u) == 0xFF000000u) {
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
        default: return {};
        }
    }
    return QColor(int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF));
}

// ---------------------------------------------------------- placement -------

TWindowPlacement windowPlacement(const QWidget &window)
{
    TWindowPlacement p;
    const Qt::WindowStates state = window.windowState();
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
    default:
        break;
    }
    // The geometry of a maximised window is the screen's; the normal one is
    // set while the window is normal, and the state put back on top of it.
    window.setWindowState(Qt::WindowNoState);
    window.setGeometry(placement.normal);
    if (state != Qt::WindowNoState)
        window.setWindowState(state);
}

// ---------------------------------------------------------- the store -------

TExIniFile::TExIniFile(QObject *owner) : QObject(owner), FIniFile(std::make_unique<Document>())
{
    setBaseDir(TBaseDir::bdApplication);
    FFence = TFence::fcNone;
    setCaseSensitive(false);
    FAutoUpdate = true;
}

TExIniFile::~TExIniFile() = default;

void TExIniFile::Loaded()
{
    if (!FFileName.isEmpty() || !QCoreApplication::instance())
        return;
    QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // A leading dot marks a hidden file, not an extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0)
        name.truncate(dot);
    setFileName(name + QStringLiteral(".ini"));
}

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

TIniEncoding TExIniFile::encoding() const
{
    return FIniFile->encoding;
}

void TExIniFile::resolveFile()
{
    // Whatever happens next, the old document is gone.
    m_readFailed = false;
    FIniFile = std::make_unique<Document>();
    FIniFile->caseSensitive = m_caseSensitive;

    auto folder = [](QString dir) {
        if (!dir.isEmpty() && !dir.endsWith(u'/'))
            dir += u'/';
        return dir;
    };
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
                m_path = FFileName;
                throw IniReadError(FFileName, QStringLiteral("設定ファイル \"%1\" を置くフォルダーがありません。")
                                                  .arg(platform::displayFileName(FFileName)));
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
    if (FFileName.isEmpty())
        return;
    const platform::SettingsFileRead read = platform::readSettingsFile(m_path);
    if (read.status == platform::SettingsFileRead::Status::Failed) {
        // The document stays empty, and what the file holds must not be
        // replaced by it: a save writes only where the file is gone.
        m_readFailed = true;
        throw IniReadError(m_path, QStringLiteral("ファイル \"%1\" を開けません。%2")
                                       .arg(platform::displayFileName(m_path), read.reason));
    }
    loadBytes(read.bytes);
}

void TExIniFile::loadBytes(const QByteArray &bytes)
{
    FIniFile = std::make_unique<Document>();
    FIniFile->caseSensitive = m_caseSensitive;
    FIniFile->parse(decodeFile(bytes, FIniFile->encoding));
    FIniFile->original = bytes;
}

QByteArray TExIniFile::fileBytes(TIniEncoding *encoding) const
{
    TIniEncoding used = FIniFile->encoding;
    QByteArray bytes = FIniFile->changed ? encodeFile(FIniFile->serialize(), used) : FIniFile->original;
    if (encoding)
        *encoding = used;
    return bytes;
}

void TExIniFile::UpdateFile()
{
    TIniEncoding encoding = FIniFile->encoding;
    const QByteArray bytes = fileBytes(&encoding);
    // The new text goes to a temporary file beside the old one, which is
    // synced and renamed over it: a failure at any point leaves the old file.
    const QString reason = platform::writeSettingsFile(
        m_path, bytes, m_readFailed ? platform::SettingsReplace::OnlyIfMissing : platform::SettingsReplace::Replace);
    if (!reason.isEmpty()) {
        throw IniWriteError(m_path, QStringLiteral("ファイル \"%1\" を作成できません。%2")
                                        .arg(platform::displayFileName(m_path), reason));
    }
    m_readFailed = false;
    FIniFile->encoding = encoding;
    FIniFile->original = bytes;
    FIniFile->changed = false;
}

void TExIniFile::AfterWrite()
{
    if (FAutoUpdate)
        UpdateFile();
}

QString TExIniFile::ReadFenced(const QString &Section, const QString &Ident, TFence fence,
                               const QString &Default) const
{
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
        v = v.sliced(1, v.size() - 2);
    }
    return e ? valueOf(v) : v;
}

void TExIniFile::storeValue(const QString &Section, const QString &Ident, const QString &Value)
{
    Document &doc = *FIniFile;
    Document::Section *s = doc.section(Section);
    if (!s)
        s = &doc.addSection(Section);
    const auto it = s->keys.constFind(doc.fold(Ident));
    if (it == s->keys.cend()) {
        doc.addEntry(*s, Document::Entry{Ident, Value, false});
        doc.changed = true;
    } else if (QString &stored = s->entries[size_t(*it)].value; stored != Value) {
        stored = Value;
        doc.changed = true;
    }
}

void TExIniFile::WriteFenced(const QString &Section, const QString &Ident, TFence fence, const QString &Value)
{
    // A value read from the file with its stray bytes as they were, written
    // back unchanged, stays as it was: the file keeps its bytes.
    if (const Document::Entry *e = FIniFile->entry(Section, Ident);
        e && hasLoneSurrogate(e->value) && ReadFenced(Section, Ident, fence, QString()) == Value) {
        AfterWrite();
        return;
    }
    const QString stored = storedForm(Value);
    switch (fence) {
    case TFence::fcNone:
        storeValue(Section, Ident, stored);
        break;
    case TFence::fcDoubleQuote:
        storeValue(Section, Ident, u'"' + stored + u'"');
        break;
    case TFence::fcSingleQuote:
        storeValue(Section, Ident, u'\'' + stored + u'\'');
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
    return parseInteger(e->value).value_or(Default);
}

void TExIniFile::WriteInteger(const QString &Section, const QString &Ident, int Value)
{
    storeValue(Section, Ident, QString::number(Value));
    AfterWrite();
}

bool TExIniFile::ReadBool(const QString &Section, const QString &Ident, bool Default) const
{
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TExIniFile::WriteBool(const QString &Section, const QString &Ident, bool Value)
{
    storeValue(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
    AfterWrite();
}

int TExIniFile::ReadHex(const QString &Section, const QString &Item, int Default) const
{
    const QString v = ReadFenced(Section, Item, TFence::fcNone, QStringLiteral("0x") + hex8(Default));
    // The first two characters are the prefix, whatever they hold.
    const QString digits = v.mid(2, 8);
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
    storeValue(Section, Name, numberLocale().toString(Value, 'g', QLocale::FloatingPointShortest));
    AfterWrite();
}

QDate TExIniFile::ReadDate(const QString &Section, const QString &Name, const QDate &Default) const
{
    const Document::Entry *e = FIniFile->entry(Section, Name);
    if (!e || e->value.isEmpty())
        return Default;
    const QLocale locale;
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
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const int hi = hexDigit(text[i]);
        const int lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            break;
        bytes += char(hi << 4 | lo);
    }
    const qint64 start = Value.pos();
    Value.write(bytes);
    if (Value.isSequential())
        return int(bytes.size());
    return int(Value.size() - start);
}

void TExIniFile::WriteBinaryStream(const QString &Section, const QString &Name, QIODevice &Value)
{
    storeValue(Section, Name, QString::fromLatin1(Value.readAll().toHex().toUpper()));
    AfterWrite();
}

// ----------------------------------------------------- compound values ------

void TExIniFile::ReadList(const QString &Section, const QString &Item, QStringList &List) const
{
    const int count = std::min(ReadInteger(Section, Item + QStringLiteral(".Count"), int(List.size())), kMaxIniListCount);
    QStringList read;
    read.reserve(std::max(count, 0));
    for (int n = 0; n < count; ++n) {
        const QString fallback = n < List.size() ? List[n] : QString();
        read << ReadFenced(Section, Item + u'.' + QString::number(n), TFence::fcNone, fallback);
    }
    List = read;
}

void TExIniFile::WriteList(const QString &Section, const QString &Item, const QStringList &Value)
{
    WriteInteger(Section, Item + QStringLiteral(".Count"), int(Value.size()));
    for (qsizetype n = 0; n < Value.size(); ++n)
        WriteFenced(Section, Item + u'.' + QString::number(n), TFence::fcNone, Value[n]);
}

void TExIniFile::ReadFont(const QString &Section, const QString &Item, QFont &Font, QColor &Color) const
{
    const QString name = ReadFenced(Section, Item + QStringLiteral(".Name"), TFence::fcNone, Font.family());
    const int size = ReadInteger(Section, Item + QStringLiteral(".Size"), pointSize(Font));
    const int style = ReadInteger(Section, Item + QStringLiteral(".Style"), styleBits(Font));
    const QColor color = ReadColor(Section, Item + QStringLiteral(".Color"), Color);

    // What the file does not hold comes from the default font, not from Font.
    QFont font;
    font.setFamily(name);
    if (size > 0)
        font.setPointSize(std::min(size, kMaxFontPoints));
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
    const TWindowPlacement current = windowPlacement(Window);
    TWindowPlacement p;
    p.flags = ReadInteger(Section, Item + QStringLiteral(".Flags"), current.flags);
    p.showCmd = ReadInteger(Section, Item + QStringLiteral(".Show"), current.showCmd);
    p.maxPosition.setX(ReadInteger(Section, Item + QStringLiteral(".MaxX"), current.maxPosition.x()));
    p.maxPosition.setY(ReadInteger(Section, Item + QStringLiteral(".MaxY"), current.maxPosition.y()));
    // Edges from the file may be anything: each is kept inside what a window
    // can have, so that no sum of them overflows, and an inverted rectangle
    // is an empty one.
    auto edge = [&](const QString &key, int current) {
        return clampTo(ReadInteger(Section, Item + key, current), -kMaxWindowCoordinate, kMaxWindowCoordinate);
    };
    const int left = edge(QStringLiteral(".X"), current.normal.x());
    const int top = edge(QStringLiteral(".Y"), current.normal.y());
    const int right = edge(QStringLiteral(".XSize"), current.normal.x() + current.normal.width());
    const int bottom = edge(QStringLiteral(".YSize"), current.normal.y() + current.normal.height());
    p.normal = QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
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
    WriteInteger(Section, Item + QStringLiteral(".XSize"), p.normal.x() + p.normal.width());
    WriteInteger(Section, Item + QStringLiteral(".YSize"), p.normal.y() + p.normal.height());
}

void TExIniFile::ReadFormPos(const QString &Section, const QString &Item, QWidget &Window) const
{
    const int x = ReadInteger(Section, Item + QStringLiteral(".X"), Window.x());
    const int y = ReadInteger(Section, Item + QStringLiteral(".Y"), Window.y());
    Window.move(clampTo(x, -kMaxWindowCoordinate, kMaxWindowCoordinate),
                clampTo(y, -kMaxWindowCoordinate, kMaxWindowCoordinate));
}

void TExIniFile::WriteFormPos(const QString &Section, const QString &Item, const QWidget &Window)
{
    const QPoint pos = Window.pos();
    WriteInteger(Section, Item + QStringLiteral(".X"), pos.x());
    WriteInteger(Section, Item + QStringLiteral(".Y"), pos.y());
}

void TExIniFile::ReadFormSize(const QString &Section, const QString &Item, QWidget &Window) const
{
    const int width = ReadInteger(Section, Item + QStringLiteral(".XSize"), Window.width());
    const int height = ReadInteger(Section, Item + QStringLiteral(".YSize"), Window.height());
    Window.resize(clampTo(width, 0, kMaxWindowCoordinate), clampTo(height, 0, kMaxWindowCoordinate));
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
    return FIniFile->entry(Section, Ident) != nullptr;
}

void TExIniFile::ReadSection(const QString &Section, QStringList &Strings) const
{
    Strings.clear();
    if (const Document::Section *s = FIniFile->section(Section)) {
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
        doc.reindex();
        doc.changed = true;
    }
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
            doc.changed = true;
        }
    }
    AfterWrite();
}

} // namespace zelk
