#pragma once

// The settings file's bytes and the text the store reads from them. Whatever
// the file holds comes back when it is saved: bytes that are not text in the
// file's encoding are carried through the document as the lone surrogates
// U+DC80..U+DCFF, one per byte, the way file names carry bytes that are not
// UTF-8, and are written back as the very same bytes. Used by IniStore alone.

#include "core/settings/IniStore.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringView>

namespace zelk::ini {

inline bool isCarriedByte(char16_t c)
{
    return c >= 0xDC80 && c <= 0xDCFF;
}

// A byte that starts a two-byte character of code page 932.
inline bool isCp932Lead(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The value of one hexadecimal digit of either case; -1 for any other
// character.
inline int hexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - '0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - 'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - 'A' + 10;
    return -1;
}

// The text of the file's bytes; `encoding` receives the encoding they were
// found to be in. A byte-order mark decides; without one the bytes are
// UTF-8 or code page 932, whichever most of them are.
QString decodeFile(const QByteArray &bytes, TIniEncoding &encoding);
// The bytes of `text` in `encoding`, with its byte-order mark; carried bytes
// as themselves. A text that code page 932 cannot hold comes back as UTF-8,
// and `encoding` says so.
QByteArray encodeFile(const QString &text, TIniEncoding &encoding);

// A string value holding bytes that are not text (a path from the listing
// whose name is not UTF-8) is stored in a form of its own that survives every
// encoding; any other value is stored as it is.
bool hasLoneSurrogate(QStringView s);
// The text that stands for `value` in the document.
QString storedForm(const QString &value);
// The value a stored text stands for.
QString valueOf(const QString &stored);

} // namespace zelk::ini
