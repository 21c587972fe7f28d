/*
 * Cuts and joins paths as plain strings; the functions that take a path apart drop trailing
 * slashes first, so "/a/b/" and "/a/b" give the same answer.
 */
#include "core/base/Paths.h"

namespace zelk::paths {

QString withSlash(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QString withoutSlash(const QString &folder)
{
    QString result = folder;
    // Stopping at one character keeps the root: "//" becomes "/".
    while (result.size() > 1 && result.endsWith(u'/'))
        result.chop(1);
    return result;
}

QString join(const QString &folder, const QString &name)
{
    if (name.isEmpty())
        return folder;
    return withSlash(folder) + name;
}

QString lastComponent(const QString &path)
{
    const QString trimmed = withoutSlash(path);
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

QString parentFolder(const QString &path)
{
    const QString trimmed = withoutSlash(path);
    if (trimmed == u"/")
        return QString();
    const qsizetype cut = trimmed.lastIndexOf(u'/');
    return cut < 0 ? QString() : trimmed.left(cut + 1);
}

bool isSameOrBelow(const QString &path, const QString &folder)
{
    const QString base = withoutSlash(folder);
    const QString item = withoutSlash(path);
    if (!item.startsWith(base))
        return false;
    // A shared prefix is not enough: "/home/ab" starts with "/home/a", but the next character is
    // "b", not "/".
    return item.size() == base.size() || base == u"/" || item.at(base.size()) == u'/';
}

} // namespace zelk::paths
