/*
 * Converts names between the bytes Linux stores and the program's UTF-16 strings without losing a
 * byte, and derives display text and URIs from them. decodeFileName asks validSequence about what
 * is not ASCII and turns each refused byte into a lone low surrogate; encodeFileName recognises
 * those and writes the bytes back. The two must stay mirrors of each other, and fileUri builds on
 * the encoder. displayFileName works one way only: its result may no longer name the file.
 */
#include "core/platform/FileNames.h"

#include <cstring>

#include <QList>

namespace zelk::platform {

namespace {

constexpr char16_t kEscapeBase = 0xDC00; // byte b (>= 0x80) is carried as U+DC00 + b

// Length of the valid UTF-8 sequence at p (1..4), or 0 when the bytes there
// are not one.
int validSequence(const unsigned char *p, const unsigned char *end, char32_t &cp)
{
    // The first byte fixes the length and the smallest code point that needs it. Below 0xC2 lie
    // continuation bytes and 0xC0/0xC1, which could only start overlong forms.
    const unsigned char c = p[0];
    int len;
    char32_t min;
    if (c < 0xC2)
        return 0;
    if (c < 0xE0) {
        len = 2;
        cp = c & 0x1F;
        min = 0x80;
    } else if (c < 0xF0) {
        len = 3;
        cp = c & 0x0F;
        min = 0x800;
    } else if (c < 0xF5) {
        len = 4;
        cp = c & 0x07;
        min = 0x10000;
    } else
        return 0;
    // A sequence cut off by the end of the name is refused before a byte past it is read.
    if (end - p < len)
        return 0;
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Overlong forms (E0 80 AF for '/') and encoded surrogates are refused. If ED B2 80 passed as
    // U+DC80, encodeFileName would write the single byte 80 for it.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

QString decodeFileName(const char *bytes, qsizetype length)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    const auto *end = p + length;

    // Most names are plain ASCII: widen them in one pass.
    qsizetype ascii = 0;
    while (ascii < length && p[ascii] < 0x80)
        ++ascii;
    if (ascii == length)
        return QString::fromLatin1(bytes, length);

    // One unit per byte is enough: even a four-byte sequence gives only two units.
    QString out(length, Qt::Uninitialized);
    auto *dst = reinterpret_cast<char16_t *>(out.data());
    qsizetype n = 0;
    for (qsizetype i = 0; i < ascii; ++i)
        dst[n++] = p[i];
    p += ascii;
    while (p < end) {
        if (*p < 0x80) {
            dst[n++] = *p++;
            continue;
        }
        char32_t cp = 0;
        const int len = validSequence(p, end, cp);
        if (len == 0) {
            // Only one byte is consumed, so the next is judged afresh: E3 81 41 becomes U+DCE3,
            // U+DC81, 'A'.
            dst[n++] = char16_t(kEscapeBase + *p++);
        } else if (cp < 0x10000) {
            dst[n++] = char16_t(cp);
            p += len;
        } else {
            // U+1F600 leaves 0xF600, hence the units 0xD83D and 0xDE00.
            cp -= 0x10000;
            dst[n++] = char16_t(0xD800 + (cp >> 10));
            dst[n++] = char16_t(0xDC00 + (cp & 0x3FF));
            p += len;
        }
    }
    out.truncate(n);
    return out;
}

QByteArray encodeFileName(const QString &name)
{
    QByteArray out;
    // No branch writes more than three bytes per unit; a surrogate pair takes four for two.
    out.reserve(name.size() * 3);
    const char16_t *s = reinterpret_cast<const char16_t *>(name.utf16());
    const qsizetype len = name.size();
    for (qsizetype i = 0; i < len; ++i) {
        const char16_t u = s[i];
        if (u < 0x80) {
            out.append(char(u));
        } else if (u < 0x800) {
            out.append(char(0xC0 | (u >> 6)));
            out.append(char(0x80 | (u & 0x3F)));
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < len && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // The pair test has to precede the carried-byte test: the low half of a pair may
            // itself lie in U+DC80..U+DCFF.
            const char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
            out.append(char(0xF0 | (cp >> 18)));
            out.append(char(0x80 | ((cp >> 12) & 0x3F)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF) {
            out.append(char(u - kEscapeBase)); // a carried byte
        } else {
            out.append(char(0xE0 | (u >> 12)));
            out.append(char(0x80 | ((u >> 6) & 0x3F)));
            out.append(char(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

namespace {

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

} // namespace

QString displayFileName(const QString &name)
{
    // Called for every drawn row: copy only when something must change.
    const char16_t *src = reinterpret_cast<const char16_t *>(name.utf16());
    const qsizetype len = name.size();
    qsizetype first = 0;
    // A surrogate ends the scan even when it belongs to a proper pair; the loop below tells the
    // two apart.
    while (first < len && (src[first] < 0xD800 || src[first] > 0xDFFF) && !isControl(src[first]))
        ++first;
    if (first == len)
        return name;

    // Carried bytes become U+FFFD; control characters (a newline, a tab,
    // an escape) become visible escapes, so a name is never cut at one or
    // drawn as nothing.
    QString out = name.left(first);
    out.reserve(len + 8);
    for (qsizetype i = first; i < len; ++i) {
        const char16_t c = src[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < len && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
            out += QChar(c);
            out += QChar(src[++i]);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out += QChar(0xFFFD);
        } else if (c == u'\n') {
            out += QLatin1String("\\n");
        } else if (c == u'\t') {
            out += QLatin1String("\\t");
        } else if (c == u'\r') {
            out += QLatin1String("\\r");
        } else if (isControl(c)) {
            // Padded to two digits: U+0007 gives \x07.
            out += QLatin1String("\\x") + QString::number(uint(c), 16).toUpper().rightJustified(2, u'0');
        } else {
            out += QChar(c);
        }
    }
    return out;
}

QByteArray decodeUrlPath(const QByteArray &encoded)
{
    // Splitting comes before decoding, so a '/' inside a decoded part can only stem from an
    // encoded one.
    for (const QByteArray &part : encoded.split('/')) {
        const QByteArray name = QByteArray::fromPercentEncoding(part);
        if (name.contains('\0') || name.contains('/'))
            return {};
    }
    return QByteArray::fromPercentEncoding(encoded);
}

QByteArray fileUri(const QString &path)
{
    if (!path.startsWith(u'/'))
        return {};
    const QByteArray bytes = encodeFileName(path);
    static constexpr char kKept[] = "!$&'()*+,-./:=@_~";
    static constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray uri("file://");
    uri.reserve(uri.size() + bytes.size() * 3);
    for (const char c : bytes) {
        // Unsigned, because a negative char would index kHex below its start; 0xE3 becomes %E3.
        const auto b = static_cast<unsigned char>(c);
        // strchr also finds the terminator of kKept, so a zero byte has to be excluded first.
        const bool kept = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')
            || (b != 0 && std::strchr(kKept, b) != nullptr);
        if (kept) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[b >> 4];
            uri += kHex[b & 15];
        }
    }
    return uri;
}

} // namespace zelk::platform
