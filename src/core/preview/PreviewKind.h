#pragma once

#include <QByteArray>
#include <QString>

namespace zelk {

// Which control shows an entry of the list, by its kind (the `ext` of its
// record: the extension with its dot, or "DIR" for a folder).
enum class PreviewKind {
    None,   // not a picture: the preview stays as it was
    Raster, // the picture control
    Vector, // the SVG control
};

struct PreviewFormat
{
    PreviewKind kind = PreviewKind::None;
    // The decoder for a raster kind, chosen by the extension, never by the
    // content: "png", "jpeg", "bmp", "ico", "gif".
    QByteArray decoder;
};

// Case does not matter: ".jpg" and ".JPG" are the same kind. Only the
// extensions of the table are pictures (".jpeg" and ".tif" are not).
PreviewFormat previewFormat(const QString &ext);

} // namespace zelk
