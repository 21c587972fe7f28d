#include "core/settings/IniEncoding.h"

#include "core/platform/FileNames.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <vector>

namespace zelk::ini {

namespace {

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

    static bool isLead(unsigned char b) { return isCp932Lead(b); }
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

struct Cp932Text
{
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

} // namespace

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
    case TIniEncoding::Utf8Bom: return QByteArray("\xEF\xBB\xBF") + platform::encodeFileName(text);
    case TIniEncoding::Utf16LE: return QByteArray("\xFF\xFE") + encodeUtf16(text, false);
    case TIniEncoding::Utf16BE: return QByteArray("\xFE\xFF") + encodeUtf16(text, true);
    case TIniEncoding::ShiftJis: {
        bool ok = false;
        QByteArray bytes = encodeCp932(text, &ok);
        if (ok)
            return bytes;
        encoding = TIniEncoding::Utf8;
        break;
    }
    case TIniEncoding::Utf8: break;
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

namespace {

const QLatin1StringView kBytesOpen("@Bytes(");

bool hasBytesForm(QStringView s)
{
    return s.size() > kBytesOpen.size() && s.startsWith(kBytesOpen) && s.endsWith(u')');
}

void appendEscaped(QString &out, unsigned char byte)
{
    static const char digits[] = "0123456789ABCDEF";
    out += u'%';
    out += QChar(digits[byte >> 4]);
    out += QChar(digits[byte & 0xF]);
}

} // namespace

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

} // namespace zelk::ini
