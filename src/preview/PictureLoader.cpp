#include "preview/PictureLoader.h"

#include "platform/FileNames.h"
#include "platform/FileRead.h"

#include <QFile>
#include <QImageReader>
#include <QSvgRenderer>

#include <unistd.h>

namespace zelk {

namespace {

// A file whose reads fail once the request is cancelled, so the decoder
// gives up instead of finishing a picture nobody will see.
class CancellableFile final : public QFile
{
public:
    explicit CancellableFile(const std::atomic_bool &cancel) : m_cancel(cancel) {}

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_cancel.load(std::memory_order_relaxed))
            return -1;
        return QFile::readData(data, maxSize);
    }

private:
    const std::atomic_bool &m_cancel;
};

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
    if (full.isValid() && (full.width() > bound.width() || full.height() > bound.height())) {
        // Too large to show whole: the decoder gives only what is drawn.
        if (request.stretch)
            reader.setScaledSize(full.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
        else
            reader.setClipRect(QRect(QPoint(0, 0), full.boundedTo(bound)));
        reduced = true;
    }

    QImage image;
    if (!reader.read(&image) || image.isNull() || cancel.load())
        return result;

    // A decoder that could not tell the size beforehand gave it all.
    if (image.width() > bound.width() || image.height() > bound.height()) {
        image = request.stretch ? image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                : image.copy(QRect(QPoint(0, 0), image.size().boundedTo(bound)));
        reduced = true;
    }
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
    case PreviewKind::Raster:
        return loadRaster(request, cancel);
    case PreviewKind::Vector:
        return loadVector(request, cancel);
    case PreviewKind::None:
        break;
    }
    return {};
}

} // namespace zelk
