#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Where the desktop's shared thumbnail cache keeps the picture of a file:
// one folder per size under $XDG_CACHE_HOME/thumbnails, the file named by
// the MD5 of the file's URI. Every program that shares the cache must build
// the very same URI, byte for byte, or it never finds the others' pictures;
// GLib's is the one they all follow.

namespace zelk {

enum class ThumbnailSize { Normal, Large, XLarge, XXLarge };

// The edge in pixels a thumbnail of the size may have at most: 128, 256,
// 512, 1024.
int thumbnailPixels(ThumbnailSize size);
// The cache's folder name of the size: "normal", "large", "x-large", "xx-large".
QByteArray thumbnailFolderName(ThumbnailSize size);
// The smallest size whose thumbnails are at least `pixels` wide, so a
// picture is scaled down, never up; the largest for anything above 1024.
ThumbnailSize thumbnailSizeFor(int pixels);

// "<32 lower-case hex digits of the MD5 of the URI>.png".
QByteArray thumbnailFileName(const QByteArray &uri);

// The cache's root folder with a trailing '/': $XDG_CACHE_HOME/thumbnails/
// when that variable holds an absolute path, else $HOME/.cache/thumbnails/;
// nothing when neither is known.
std::optional<QString> thumbnailCacheRoot();

// Where this program records that it could not make a thumbnail:
// fail/zelk-<version>/ under the root.
QString thumbnailFailFolder(const QString &root);

// Paths of the thumbnail of `path` in the size's folder and of its failure
// record, under `root` (with its trailing '/').
QString thumbnailPath(const QString &root, ThumbnailSize size, const QString &path);
QString thumbnailFailPath(const QString &root, const QString &path);

// True for a file inside the cache itself: the cache's pictures are shown
// as they are, never given thumbnails of their own.
bool isInsideThumbnailCache(const QString &root, const QString &path);

} // namespace zelk
