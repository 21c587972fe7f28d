#pragma once

#include "core/preview/PreviewKind.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>

namespace zelk {

// One picture to show, read on a worker.
struct PictureRequest
{
    QString path;
    PreviewFormat format;
    // The area the preview fills, in device pixels. A larger picture is
    // decoded only as far as it is drawn: reduced to cover the area
    // (stretched), or its top-left part (drawn at its own size).
    QSize bound;
    bool stretch = true;
};

struct PictureResult
{
    bool ok = false;
    QImage image;       // raster: what can be shown of the picture
    bool whole = false; // raster: `image` is the whole picture at its own size
    QSize fullSize;     // raster: the picture's own size
    QByteArray svg;     // vector: the file's content, known to parse
    QString error;      // vector: what went wrong, for the error report
};

// Reads and decodes. A raster picture is decoded by the decoder of its
// extension alone (a PNG named .jpg fails, as the kind says it is a JPEG).
// Damaged or truncated files fail; nothing here throws. Checks `cancel`
// while the file is read, so a picture no longer wanted stops early.
PictureResult loadPicture(const PictureRequest &request, const std::atomic_bool &cancel);

// Files larger than this are not read as SVG text.
constexpr qint64 kMaxSvgBytes = 64 << 20;

} // namespace zelk
