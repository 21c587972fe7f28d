/*
 * Cuts and joins path texts by looking at slashes alone. The public overloads for QString and
 * QByteArray forward to shared templates, where slashIn picks the separator of the matching
 * character type. The templates drop trailing slashes first, so "/a/b" and "/a/b/" give the same
 * answers.
 */
#include "core/base/Paths.h"

namespace zelk::paths {

namespace {

// The same rules for a path text and for a path in the file system's bytes.
constexpr char16_t slashIn(const QString &)
{
    return u'/';
}
constexpr char slashIn(const QByteArray &)
{
    return '/';
}

template<typename Text>
Text withoutSlashIn(const Text &folder)
{
    Text result = folder;
    // Stopping at one character keeps the root: "//" becomes "/", not an empty text.
    while (result.size() > 1 && result.endsWith(slashIn(folder)))
        result.chop(1);
    return result;
}

template<typename Text>
Text lastComponentIn(const Text &path)
{
    const Text trimmed = withoutSlashIn(path);
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole text; for "/" the result
    // is empty.
    return trimmed.mid(trimmed.lastIndexOf(slashIn(path)) + 1);
}

template<typename Text>
Text parentFolderIn(const Text &path)
{
    const Text trimmed = withoutSlashIn(path);
    if (trimmed.size() == 1 && trimmed.front() == slashIn(path))
        return Text();
    // The slash is kept: "/a/b/" gives "/a/".
    const qsizetype cut = trimmed.lastIndexOf(slashIn(path));
    return cut < 0 ? Text() : trimmed.left(cut + 1);
}

} // namespace

QString withSlash(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QString withoutSlash(const QString &folder)
{
    return withoutSlashIn(folder);
}

QByteArray withoutSlash(const QByteArray &folder)
{
    return withoutSlashIn(folder);
}

QString join(const QString &folder, const QString &name)
{
    if (name.isEmpty())
        return folder;
    return withSlash(folder) + name;
}

QString lastComponent(const QString &path)
{
    return lastComponentIn(path);
}

QByteArray lastComponent(const QByteArray &path)
{
    return lastComponentIn(path);
}

QString parentFolder(const QString &path)
{
    return parentFolderIn(path);
}

QByteArray parentFolder(const QByteArray &path)
{
    return parentFolderIn(path);
}

bool isSameOrBelow(const QString &path, const QString &folder)
{
    const QString base = withoutSlash(folder);
    const QString item = withoutSlash(path);
    if (!item.startsWith(base))
        return false;
    // A bare prefix isn't enough: "/a/bc" starts with "/a/b" but has "c" at index 4. The root is
    // tested apart because its own slash is already in the prefix.
    return item.size() == base.size() || base == u"/" || item.at(base.size()) == u'/';
}

} // namespace zelk::paths
