#include "ui/preview/ThumbnailMaker.h"
#include "ui/preview/CancellableFile.h"

#include "core/base/TaskRunner.h"
#include "core/platform/FileRead.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>

#include <unistd.h>

namespace zelk {

namespace {

// The formats made here through Qt's own decoders and image plugins,
// recognised by their content; anything else goes to the thumbnailers.
bool decodedHere(const QByteArray &format)
{
    static const QByteArray kFormats[] = {"png", "jpeg", "jpg", "gif", "bmp", "ico", "svg", "svgz", "webp"};
    for (const QByteArray &known : kFormats)
        if (format == known)
            return true;
    return false;
}

QSize fitted(QSize picture, int edge)
{
    if (picture.width() <= edge && picture.height() <= edge)
        return picture;
    return picture.scaled(edge, edge, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage shownForm(QImage image, int edge)
{
    if (image.width() > edge || image.height() > edge)
        image = image.scaled(fitted(image.size(), edge), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Drawn often, converted once here rather than on the window's thread.
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return image;
}

enum class Decode { Ok, Broken, TooLarge, NotPicture };

// Decodes the picture of `device` at most `edge` pixels wide and high: the
// declared size is checked first and given to the decoder, which for a JPEG
// decodes at a fraction of the size directly.
Decode decodeScaled(QIODevice &device, int edge, const ThumbnailMakerOptions &options, bool onlyKnown, QImage &out,
                    const std::atomic_bool &cancel)
{
    QImageReader reader(&device);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    if (format.isEmpty())
        return Decode::NotPicture;
    if (onlyKnown && !decodedHere(format))
        return Decode::NotPicture;
    const QSize declared = reader.size();
    if (declared.isValid()) {
        if (declared.isEmpty() || declared.width() > options.maxDeclaredSide
            || declared.height() > options.maxDeclaredSide
            || qint64(declared.width()) * declared.height() > options.maxDeclaredPixels)
            return Decode::TooLarge;
        // A drawing is drawn at the thumbnail's size, small or not; a
        // raster picture is only ever scaled down.
        const bool vector = format == "svg" || format == "svgz";
        const QSize target =
            vector ? declared.scaled(edge, edge, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)) : fitted(declared, edge);
        if (target != declared && reader.supportsOption(QImageIOHandler::ScaledSize))
            reader.setScaledSize(target);
    } else if (format != "svg" && format != "svgz") {
        // A raster picture whose header does not give its size is damaged
        // (or would be decoded blind): only a drawing, drawn at the size
        // asked, may go on.
        return Decode::Broken;
    }
    QImage image;
    if (!reader.read(&image) || image.isNull() || cancel.load())
        return cancel.load() ? Decode::NotPicture : Decode::Broken;
    out = shownForm(std::move(image), edge);
    return Decode::Ok;
}

QByteArray encodePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Qt's default is zlib's strongest level, which for a thumbnail of
    // photo grain costs about a tenth of making it (as much as the rest of
    // the work but the decode) and saves almost nothing: the middle level
    // gives a file of the same size in under half the time.
    writer.setQuality(50);
    if (!writer.write(image))
        return {};
    return bytes;
}

} // namespace

ThumbnailMaker::ThumbnailMaker(ThumbnailMakerOptions options)
    : m_options(std::move(options)),
      m_cache(!m_options.cacheRoot.isEmpty() ? m_options.cacheRoot : thumbnailCacheRoot().value_or(QString()))
{
    if (m_options.thumbnailerFolders.isEmpty())
        m_options.thumbnailerFolders = thumbnailerFolders();
}

const QList<Thumbnailer> &ThumbnailMaker::thumbnailers() const
{
    // Read on the first worker that needs them, never on the window's thread.
    std::call_once(m_thumbnailersLoaded, [this] {
        if (m_options.useThumbnailers)
            m_thumbnailers = loadThumbnailers(m_options.thumbnailerFolders);
    });
    return m_thumbnailers;
}

ThumbnailWork ThumbnailMaker::work(std::shared_ptr<const ThumbnailMaker> maker)
{
    return [maker = std::move(maker)](const ThumbnailJob &job, TaskContext &context) {
        platform::lowerThisThreadPriority();
        return QVariant::fromValue(maker->make(job, context.cancelFlag()));
    };
}

ThumbnailResult ThumbnailMaker::make(const ThumbnailJob &job, const std::atomic_bool &cancel) const
{
    if (m_cache.root().isEmpty())
        return {};
    std::optional<ThumbnailSource> source = thumbnailSource(job.path);
    if (!source || cancel.load())
        return {};
    if (m_options.isRemote)
        source->remote = m_options.isRemote(source->path);
    const ThumbnailLookup found = m_cache.lookup(*source, job.size);
    switch (found.state) {
    case ThumbnailState::Valid: {
        ThumbnailResult cached = fromCache(found.file, job.size, cancel);
        if (cached.outcome == ThumbnailResult::Outcome::FromCache)
            return cached;
        break; // keys right, picture damaged: made again
    }
    case ThumbnailState::Failed: return {ThumbnailResult::Outcome::Failed, {}};
    case ThumbnailState::Refused:
        // A file of the cache is shown as it is, never given a thumbnail.
        return fromCache(job.path, job.size, cancel);
    case ThumbnailState::Missing: break;
    }
    // A larger one another program made serves, scaled down, and spares
    // reading the file itself.
    for (int larger = int(job.size) + 1; larger <= int(ThumbnailSize::XXLarge); ++larger) {
        const ThumbnailLookup big = m_cache.lookup(*source, ThumbnailSize(larger));
        if (big.state != ThumbnailState::Valid)
            continue;
        ThumbnailResult cached = fromCache(big.file, job.size, cancel);
        if (cached.outcome == ThumbnailResult::Outcome::FromCache)
            return cached;
    }
    if (source->remote && !job.explicitRequest)
        return {}; // a share's files are read only when the user asks
    return makeNew(*source, job.size, cancel);
}

ThumbnailResult ThumbnailMaker::fromCache(const QString &file, ThumbnailSize size, const std::atomic_bool &cancel) const
{
    const int fd = platform::openRegularFile(file);
    if (fd < 0)
        return {};
    CancellableFile device(cancel);
    if (!device.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    QImage image;
    if (decodeScaled(device, thumbnailPixels(size), m_options, true, image, cancel) != Decode::Ok)
        return {};
    return {ThumbnailResult::Outcome::FromCache, std::move(image)};
}

ThumbnailResult ThumbnailMaker::makeNew(const ThumbnailSource &source, ThumbnailSize size,
                                        const std::atomic_bool &cancel) const
{
    const int edge = thumbnailPixels(size);
    const int fd = platform::openRegularFile(source.path);
    if (fd < 0)
        return {};
    CancellableFile device(cancel);
    if (!device.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    QImage image;
    Decode decoded = decodeScaled(device, edge, m_options, true, image, cancel);
    if (cancel.load())
        return {};
    if (decoded == Decode::NotPicture && !thumbnailers().isEmpty()) {
        // Not a picture Qt reads: the desktop's thumbnailer for its type.
        device.seek(0);
        const QByteArray head = device.peek(4096);
        const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(source.path, head);
        QStringList types{type.name()};
        types += type.aliases();
        types += type.allAncestors();
        if (const Thumbnailer *thumbnailer = thumbnailerFor(thumbnailers(), types)) {
            const QString temp = m_cache.root() + QString::fromLatin1(thumbnailFolderName(size)) + u'/';
            const ThumbnailerOutcome made =
                runThumbnailer(*thumbnailer, source, edge, temp, m_options.thumbnailerLimit, cancel);
            if (cancel.load())
                return {};
            decoded = Decode::Broken;
            if (made.ok) {
                QByteArray png = made.png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::ReadOnly);
                decoded = decodeScaled(buffer, edge, m_options, true, image, cancel);
                if (decoded == Decode::NotPicture)
                    decoded = Decode::Broken;
            }
        }
    }
    if (decoded == Decode::NotPicture)
        return {};
    if (decoded != Decode::Ok) {
        m_cache.recordFailure(source);
        return {ThumbnailResult::Outcome::Failed, {}, decoded == Decode::TooLarge};
    }
    const QByteArray png = encodePng(image);
    if (png.isEmpty() || m_cache.store(source, size, png) != 0)
        return {ThumbnailResult::Outcome::Made, std::move(image)}; // shown, though the cache could not keep it
    return {ThumbnailResult::Outcome::Made, std::move(image)};
}

} // namespace zelk
