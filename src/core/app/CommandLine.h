#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace zelk {

// The folder or file the command line asks to show: the first argument that
// is a path or a file: URL (as the desktop passes them), made absolute
// against `currentFolder` and cleaned of "." and "..". Arguments are the
// raw bytes of argv after the program name; options ("-x") are skipped
// until "--". The trash place's address (trashPlaceAddressOf) is taken as
// it is. Empty when no argument names a local file or the place (other URL
// schemes cannot be shown).
QString startPathFromArguments(const QList<QByteArray> &arguments, const QString &currentFolder);

// The path a file: URL names on this machine (no host, or "localhost"),
// decoded from its bytes and cleaned of "." and ".."; empty for any other
// URL, a file: URL of another host, or text that is no URL.
QString localPathOfUrl(const QByteArray &url);

// The trash place's address, "trash:///", for any way of writing it
// ("trash:", "trash:/", "trash:///", any case, blanks around it); empty for
// anything else (a path inside the trash is no address of the place).
QString trashPlaceAddressOf(const QString &typed);

} // namespace zelk
