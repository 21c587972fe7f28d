#pragma once

#include "core/preview/ThumbnailCache.h"
#include "core/preview/ThumbnailQueue.h"
#include "core/preview/Thumbnailers.h"

#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace zelk {

// What a thumbnail job gave.
struct ThumbnailResult
{
    enum class Outcome {
        FromCache, // read from the shared cache (made by this program or another)
        Made,      // made now and written to the cache
        Failed,    // could not be made; recorded, not tried again until the file changes
        NotMade,   // none: not a picture, gone, or on a share read only from the cache
    };
    Outcome outcome = Outcome::NotMade;
    // FromCache and Made: at most the size's edge on either side, ready to
    // become a pixmap.
    QImage image;
    // Failed now: the picture declared a size too large to decode and was
    // never given to the decoder.
    bool tooLarge = false;
};

struct ThumbnailMakerOptions
{
    // The cache's root with its trailing '/'; empty: thumbnailCacheRoot().
    QString cacheRoot;
    // Where thumbnailers are looked for; empty: thumbnailerFolders().
    QStringList thumbnailerFolders;
    bool useThumbnailers = true;
    std::chrono::milliseconds thumbnailerLimit{10000};
    // A picture declaring more pixels than this is refused before it is
    // decoded: its header alone would make the decoder allocate gigabytes.
    qint64 maxDeclaredPixels = 100'000'000;
    int maxDeclaredSide = 32768;
    // Whether a file lies on a network or user-space file system, whose
    // files get thumbnails from the cache only unless the user asks; empty:
    // the file system's type says (a test names its own).
    std::function<bool(const QString &path)> isRemote;
};

// Finds or makes thumbnails; the work of the thumbnail queue's jobs. Runs on
// workers only (never on the window's thread): it reads and writes files
// and decodes pictures. One maker serves every worker at once.
class ThumbnailMaker
{
public:
    explicit ThumbnailMaker(ThumbnailMakerOptions options = {});

    ThumbnailResult make(const ThumbnailJob &job, const std::atomic_bool &cancel) const;
    const QString &cacheRoot() const { return m_cache.root(); }

    // The queue's work function: each job keeps the maker alive until it
    // returns, so a view may go while a cancelled job still runs. The
    // workers run at a lower priority than the window's thread.
    static ThumbnailWork work(std::shared_ptr<const ThumbnailMaker> maker);

private:
    ThumbnailResult fromCache(const QString &file, ThumbnailSize size, const std::atomic_bool &cancel) const;
    ThumbnailResult makeNew(const ThumbnailSource &source, ThumbnailSize size, const std::atomic_bool &cancel) const;
    const QList<Thumbnailer> &thumbnailers() const;

    ThumbnailMakerOptions m_options;
    ThumbnailCache m_cache;
    mutable std::once_flag m_thumbnailersLoaded;
    mutable QList<Thumbnailer> m_thumbnailers;
};

} // namespace zelk

Q_DECLARE_METATYPE(zelk::ThumbnailResult)
