#pragma once

#include "core/preview/PngText.h"
#include "core/preview/ThumbnailNames.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The shared thumbnail cache as one program of many uses it: a thumbnail
// is valid only while the keys it carries (the file's URI, its
// modification time and, when present, its size) still describe the file;
// a failure is recorded per program and trusted under the same rule. The
// calls read and write files: workers only.

namespace zelk {

// A file to show a thumbnail of, as it is now.
struct ThumbnailSource
{
    QString path;
    QByteArray uri;
    qint64 mtime = 0;
    qint64 size = 0;
    bool remote = false; // on a network or user-space file system
};

// The source's status (a regular file, absolute path); nothing otherwise.
std::optional<ThumbnailSource> thumbnailSource(const QString &path);

// True when the keys describe the source: Thumb::URI equal to its URI,
// Thumb::MTime its modification time in whole seconds (decimal digits
// only), and Thumb::Size, when the thumbnail has it, its size in bytes.
bool thumbnailKeysMatch(const PngTextEntries &keys, const ThumbnailSource &source);

// The keys a thumbnail of the source carries, Software included.
PngTextEntries thumbnailKeysFor(const ThumbnailSource &source);

enum class ThumbnailState {
    Valid,   // `file` holds a thumbnail of the source as it is now
    Missing, // none, or one that no longer matches (stale or damaged)
    Failed,  // this program could not make one of the source as it is now
    Refused, // never made: the source lies inside the cache itself
};

struct ThumbnailLookup
{
    ThumbnailState state = ThumbnailState::Missing;
    QString file; // Valid: the thumbnail's path
};

class ThumbnailCache
{
public:
    // `root` with its trailing '/', normally thumbnailCacheRoot().
    explicit ThumbnailCache(QString root) : m_root(std::move(root)) {}
    const QString &root() const { return m_root; }

    // Reads only the keys of the candidate files, never their pictures.
    ThumbnailLookup lookup(const ThumbnailSource &source, ThumbnailSize size) const;

    // Writes the PNG `png` as the source's thumbnail of `size`, its keys
    // replaced by the source's; 0 or -errno (-EINVAL for bytes that are not
    // a PNG).
    int store(const ThumbnailSource &source, ThumbnailSize size, const QByteArray &png) const;

    // Records that no thumbnail can be made of the source as it is now.
    int recordFailure(const ThumbnailSource &source) const;

private:
    QString m_root;
};

} // namespace zelk
