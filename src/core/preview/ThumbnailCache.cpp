/*
 * Ties thumbnails to the files they show by text keys inside the PNG. thumbnailSource() takes a
 * snapshot of a file's state, and lookup(), store() and recordFailure() work from it without
 * asking for the status again, so a later change shows only with a fresh snapshot. Both writers
 * take their keys from thumbnailKeysFor() and lookup() tests them with thumbnailKeysMatch(), so
 * these two must stay in step.
 */
#include "core/preview/ThumbnailCache.h"

#include "core/platform/FileNames.h"
#include "core/platform/FileRead.h"
#include "core/platform/ThumbnailFiles.h"

#include <QFile>

#include <cerrno>
#include <unistd.h>

#ifndef ZELK_VERSION
// Has to be a string literal, since thumbnailKeysFor() pastes it onto another literal; a
// definition made beforehand wins over this one.
#define ZELK_VERSION "0"
#endif

namespace zelk {

namespace {

std::optional<qint64> decimal(const QString &text)
{
    if (text.isEmpty() || text.size() > 19)
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        // A sign or a space is refused here; leading zeros pass, so "007" reads as 7.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// The keys of the PNG at `path`; nothing when it is missing or not a
// well-formed PNG.
std::optional<PngTextEntries> keysOf(const QString &path)
{
    const int fd = platform::openRegularFile(path);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    // On success the QFile owns the descriptor and closes it on return; when open() fails it is
    // closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    return readPngText(file);
}

QString folderOf(const QString &root, ThumbnailSize size)
{
    return root + QString::fromLatin1(thumbnailFolderName(size)) + u'/';
}

} // namespace

std::optional<ThumbnailSource> thumbnailSource(const QString &path)
{
    const auto status = platform::thumbnailSourceStatus(path);
    if (!status)
        return std::nullopt;
    return ThumbnailSource{path, platform::fileUri(path), status->mtime, status->size, status->remote};
}

bool thumbnailKeysMatch(const PngTextEntries &keys, const ThumbnailSource &source)
{
    const std::optional<QString> uri = pngTextValue(keys, "Thumb::URI");
    if (!uri || uri->toUtf8() != source.uri)
        return false;
    const std::optional<QString> mtimeText = pngTextValue(keys, "Thumb::MTime");
    const std::optional<qint64> mtime = mtimeText ? decimal(*mtimeText) : std::nullopt;
    // Equality, not "at least": a file put back with an older time is a mismatch as well.
    if (!mtime || *mtime != source.mtime)
        return false;
    // A missing size is accepted, but one that is present and malformed fails the match.
    if (const std::optional<QString> sizeText = pngTextValue(keys, "Thumb::Size")) {
        const std::optional<qint64> size = decimal(*sizeText);
        if (!size || *size != source.size)
            return false;
    }
    return true;
}

PngTextEntries thumbnailKeysFor(const ThumbnailSource &source)
{
    return {
        {"Thumb::URI", QString::fromLatin1(source.uri)},
        {"Thumb::MTime", QString::number(source.mtime)},
        {"Thumb::Size", QString::number(source.size)},
        {"Software", QStringLiteral("Zelk " ZELK_VERSION)},
    };
}

ThumbnailLookup ThumbnailCache::lookup(const ThumbnailSource &source, ThumbnailSize size) const
{
    if (isInsideThumbnailCache(m_root, source.path))
        return {ThumbnailState::Refused, {}};
    const QString file = thumbnailPath(m_root, size, source.path);
    if (const auto keys = keysOf(file); keys && thumbnailKeysMatch(*keys, source))
        return {ThumbnailState::Valid, file};
    // Looked at second, so a valid thumbnail outweighs a failure record. A record made for
    // modification time 100 no longer matches once the file's time is 200, and the answer is
    // Missing, which lets the caller try again.
    if (const auto keys = keysOf(thumbnailFailPath(m_root, source.path)); keys && thumbnailKeysMatch(*keys, source))
        return {ThumbnailState::Failed, {}};
    return {ThumbnailState::Missing, {}};
}

int ThumbnailCache::store(const ThumbnailSource &source, ThumbnailSize size, const QByteArray &png) const
{
    if (isInsideThumbnailCache(m_root, source.path))
        return -EINVAL;
    const std::optional<QByteArray> keyed = withPngText(png, thumbnailKeysFor(source));
    if (!keyed)
        return -EINVAL;
    // Named from source.uri, while lookup() starts from source.path, so the two must belong to the
    // same file.
    return platform::writeCacheFile(folderOf(m_root, size), thumbnailFileName(source.uri), *keyed);
}

int ThumbnailCache::recordFailure(const ThumbnailSource &source) const
{
    if (isInsideThumbnailCache(m_root, source.path))
        return -EINVAL;
    // Carries the same keys as a real thumbnail, so lookup() can judge both by one rule.
    return platform::writeCacheFile(thumbnailFailFolder(m_root), thumbnailFileName(source.uri),
                                    emptyPngWithText(thumbnailKeysFor(source)));
}

} // namespace zelk
