#pragma once

#include <QByteArray>
#include <QString>

namespace zelk::platform {

// Linux names are bytes. Inside the program every name and path is a QString;
// bytes that are not valid UTF-8 are carried as the lone surrogates
// U+DC80..U+DCFF (one per byte), so a name that is not UTF-8 still opens,
// renames and deletes: encodeFileName gives back the very same bytes.
QString decodeFileName(const char *bytes, qsizetype length);
inline QString decodeFileName(const QByteArray &bytes) { return decodeFileName(bytes.constData(), bytes.size()); }
QByteArray encodeFileName(const QString &name);

// The text to show for a name: carried bytes become U+FFFD, control
// characters visible escapes (a newline "\\n", a tab "\\t", others "\\x1B").
QString displayFileName(const QString &name);

} // namespace zelk::platform
