#pragma once

#include <QByteArray>
#include <QString>

namespace zelk::platform {

// Linux names are bytes. Inside the program every name and path is a QString;
// bytes that are not valid UTF-8 are carried as the lone surrogates
// U+DC80..U+DCFF (one per byte), so a name that is not UTF-8 still opens,
// renames and deletes: encodeFileName gives back the very same bytes.
QString decodeFileName(const char *bytes, qsizetype length);
inline QString decodeFileName(const QByteArray &bytes)
{
    return decodeFileName(bytes.constData(), bytes.size());
}
QByteArray encodeFileName(const QString &name);

// The URI of an absolute path as g_filename_to_uri builds it: "file://" and
// the path's bytes, every byte outside A-Z a-z 0-9 - . _ ~ and the
// marks ! $ & ' ( ) * + , = : @ and '/' (';' is not kept) percent-encoded in upper
// case. Names that are not UTF-8 are encoded by their own bytes. Empty
// for a path that is not absolute. Recent files and thumbnails name a
// file by it, so an entry another program made is the same entry.
QByteArray fileUri(const QString &path);

// The text to show for a name: carried bytes become U+FFFD, control
// characters visible escapes (a newline "\\n", a tab "\\t", others "\\x1B").
QString displayFileName(const QString &name);

// The path bytes of a URL's percent-encoded path, decoded; empty when a
// name in it would decode to a NUL (the system would see the path end
// there: "a%00b" names "a") or hold an encoded "/" (one name would become
// two). Neither names a file.
QByteArray decodeUrlPath(const QByteArray &encoded);

} // namespace zelk::platform
