#pragma once

#include <QByteArray>
#include <QString>

// Path texts as the program keeps them: "/" separates, a folder the window
// shows ends in "/", the root is "/". Nothing here touches the disk. The
// QByteArray forms take a path in the file system's own bytes and follow the
// same rules.
namespace zelk::paths {

// The folder with a trailing "/".
QString withSlash(const QString &folder);
// The folder without trailing "/", except the root, which stays "/".
QString withoutSlash(const QString &folder);
QByteArray withoutSlash(const QByteArray &folder);
// `name` inside `folder`; `folder` alone when the name is empty.
QString join(const QString &folder, const QString &name);
// The last component: the text after the last "/" (trailing "/" ignored).
QString lastComponent(const QString &path);
QByteArray lastComponent(const QByteArray &path);
// The folder that holds `path`, with a trailing "/"; empty for "/" itself
// and for a text without "/".
QString parentFolder(const QString &path);
QByteArray parentFolder(const QByteArray &path);
// True when `path` is `folder` or lies below it.
bool isSameOrBelow(const QString &path, const QString &folder);

} // namespace zelk::paths
