#include "ui/preview/PictureLoader.h"
#include "ui/preview/CancellableFile.h"

#include "core/platform/FileNames.h"
#include "core/platform/FileRead.h"

#include <QFile>
#include <QImageReader>
#include <QSvgRenderer>

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace zelk {

namespace {

// The smallest size of the picture, proportions kept, that still covers
// `area` in both directions; the picture's own size when that is smaller.
QSize coverSize(QSize picture, QSize area)
{
    const double factor = std::max(double(area.width()) / picture.width(), double(area.height()) / picture.height());
    if (factor >= 1)
        return picture;
    return QSize(std::max(1, int(std::ceil(picture.width() * factor))),
                 std::max(1, int(std::ceil(picture.height() * factor))));
}

PictureResult loadRaster(const PictureRequest &request, const std::atomic_bool &cancel)
{
    PictureResult result;
    const int fd = platform::openRegularFile(request.path);
    if (fd < 0)
        return result;
    CancellableFile file(cancel);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return result;
    }

    QImageReader reader(&file, request.format.decoder);
    reader.setAutoDetectImageFormat(false);
    const QSize bound = request.bound.isValid() && !request.bound.isEmpty() ? request.bound : QSize(4096, 4096);
    const QSize full = reader.size();
    bool reduced = false;
    if (full.isValid() && !full.isEmpty()) {
        // Larger than the area: the decoder gives only what is drawn.
        if (request.stretch) {
            const QSize target = coverSize(full, bound);
            if (target != full) {
                reader.setScaledSize(target);
                reduced = true;
            }
        } else if (full.width() > bound.width() || full.height() > bound.height()) {
            reader.setClipRect(QRect(QPoint(0, 0), full.boundedTo(bound)));
            reduced = true;
        }
    }

    QImage image;
    if (!reader.read(&image) || image.isNull() || cancel.load())
        return result;

    // A decoder that could not tell the size beforehand gave it all.
    if (!reduced) {
        if (request.stretch) {
            const QSize target = coverSize(image.size(), bound);
            if (target != image.size()) {
                image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                reduced = true;
            }
        } else if (image.width() > bound.width() || image.height() > bound.height()) {
            image = image.copy(QRect(QPoint(0, 0), image.size().boundedTo(bound)));
            reduced = true;
        }
    }
    result.fullSize = full.isValid() ? full : image.size();
    // Drawn often, converted once here rather than on the window's thread.
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    result.ok = !image.isNull();
    result.image = std::move(image);
    result.whole = !reduced;
    return result;
}

PictureResult loadVector(const PictureRequest &request, const std::atomic_bool &cancel)
{
    PictureResult result;
    const QString shown = platform::displayFileName(request.path);
    const std::optional<QByteArray> data = platform::readRegularFile(request.path, kMaxSvgBytes, cancel);
    if (!data) {
        result.error = QStringLiteral("ファイルを読み込めません: ") + shown;
        return result;
    }
    // Parsed here once to know it is an SVG; the window parses it again
    // for the control that draws it.
    QSvgRenderer renderer;
    if (!renderer.load(*data) || !renderer.isValid()) {
        result.error = QStringLiteral("SVG 画像として読み込めません: ") + shown;
        return result;
    }
    result.ok = true;
    result.svg = *data;
    return result;
}

} // namespace

PictureResult loadPicture(const PictureRequest &request, const std::atomic_bool &cancel)
{
    switch (request.format.kind) {
    case PreviewKind::Raster: return loadRaster(request, cancel);
    case PreviewKind::Vector: return loadVector(request, cancel);
    case PreviewKind::None: break;
    }
    return {};
}

} // namespace zelk
