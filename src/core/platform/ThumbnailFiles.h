#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The file-system calls of the thumbnail cache: what a source file is, and
// the cache's own files written whole or not at all. Called on workers only.

namespace zelk::platform {

struct ThumbnailSourceStatus
{
    qint64 mtime = 0; // whole seconds, as the cache records them
    qint64 size = 0;
    // On a network share or a user-space file system: reading every file
    // there in the background would make the folder crawl.
    bool remote = false;
};

// The status of a regular file (symbolic links followed); nothing for
// anything else (a folder, a FIFO, a device) or a path that is not absolute.
// Never opens the file.
std::optional<ThumbnailSourceStatus> thumbnailSourceStatus(const QString &path);

// Makes `folder` and the folders above it that are missing, each with mode
// 0700, as the cache's folders must be. 0 or -errno.
int makePrivateFolders(const QString &folder);

// Writes `bytes` to a hidden name in `folder` with mode 0600 and renames it
// to `name`, over a thumbnail of that name (the cache's entries are
// replaced by design, by whichever program made the newer one). The
// folders are made first. No sync: a thumbnail lost in a crash is made
// again, and a damaged one fails its check. 0 or -errno.
int writeCacheFile(const QString &folder, const QByteArray &name, const QByteArray &bytes);

// An empty file of mode 0600 under a new name in `folder` (made first),
// for a thumbnailer to write into; its path, nothing on failure.
std::optional<QString> makeCacheTempFile(const QString &folder, const QByteArray &suffix);

// Removes a file of the cache (a temporary one left by a failed attempt).
void removeCacheFile(const QString &path);

} // namespace zelk::platform
