/*
 * Builds the paths under which a file's thumbnail, or the record of a failed one, sits in the
 * shared cache. The size picks a folder, the MD5 of the file's URI gives the name, and the root
 * goes in front. The pieces are joined without adding a separator after the root, so it must end
 * in '/', as thumbnailCacheRoot() returns it.
 */
#include "core/preview/ThumbnailNames.h"

#include "core/platform/FileNames.h"

#include <QCryptographicHash>

#include <cstring>

#ifndef ZELK_VERSION
#define ZELK_VERSION "0"
#endif

namespace zelk {

int thumbnailPixels(ThumbnailSize size)
{
    switch (size) {
    case ThumbnailSize::Normal: return 128;
    case ThumbnailSize::Large: return 256;
    case ThumbnailSize::XLarge: return 512;
    case ThumbnailSize::XXLarge: return 1024;
    }
    return 128;
}

QByteArray thumbnailFolderName(ThumbnailSize size)
{
    switch (size) {
    case ThumbnailSize::Normal: return "normal";
    case ThumbnailSize::Large: return "large";
    case ThumbnailSize::XLarge: return "x-large";
    case ThumbnailSize::XXLarge: return "xx-large";
    }
    return "normal";
}

ThumbnailSize thumbnailSizeFor(int pixels)
{
    // Ascending order makes the first fit the smallest: 128 gives Normal, 129 gives Large, and 513
    // fits none and falls through to XXLarge.
    for (ThumbnailSize size : {ThumbnailSize::Normal, ThumbnailSize::Large, ThumbnailSize::XLarge})
        if (pixels <= thumbnailPixels(size))
            return size;
    return ThumbnailSize::XXLarge;
}

QByteArray thumbnailFileName(const QByteArray &uri)
{
    return QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex() + ".png";
}

std::optional<QString> thumbnailCacheRoot()
{
    const QString cache = platform::decodeFileName(qgetenv("XDG_CACHE_HOME"));
    // An unset or relative value falls through to HOME.
    if (cache.startsWith(u'/'))
        return cache + (cache.endsWith(u'/') ? QString() : QStringLiteral("/")) + QStringLiteral("thumbnails/");
    const QString home = platform::decodeFileName(qgetenv("HOME"));
    if (home.startsWith(u'/'))
        return home + (home.endsWith(u'/') ? QString() : QStringLiteral("/")) + QStringLiteral(".cache/thumbnails/");
    return std::nullopt;
}

QString thumbnailFailFolder(const QString &root)
{
    return root + QStringLiteral("fail/zelk-" ZELK_VERSION "/");
}

QString thumbnailPath(const QString &root, ThumbnailSize size, const QString &path)
{
    return root + QString::fromLatin1(thumbnailFolderName(size)) + u'/'
        + QString::fromLatin1(thumbnailFileName(platform::fileUri(path)));
}

QString thumbnailFailPath(const QString &root, const QString &path)
{
    return thumbnailFailFolder(root) + QString::fromLatin1(thumbnailFileName(platform::fileUri(path)));
}

bool isInsideThumbnailCache(const QString &root, const QString &path)
{
    // The trailing '/' keeps a sibling such as "/c/thumbnails-old/a" from counting as inside
    // "/c/thumbnails". The second test below accepts the root folder itself, written without its
    // slash.
    const QString base = root.endsWith(u'/') ? root : root + u'/';
    return path.startsWith(base) || path + u'/' == base;
}

} // namespace zelk
