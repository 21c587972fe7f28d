/*
 * Looks the extension up in a fixed table; one that is not there, "DIR" included, gets a default
 * PreviewFormat, whose kind is None.
 */
#include "core/preview/PreviewKind.h"

namespace zelk {

PreviewFormat previewFormat(const QString &ext)
{
    struct Row
    {
        const char *ext;
        PreviewKind kind;
        const char *decoder;
    };
    static const Row table[] = {
        {".SVG", PreviewKind::Vector, ""},     {".PNG", PreviewKind::Raster, "png"},
        {".JPG", PreviewKind::Raster, "jpeg"}, {".BMP", PreviewKind::Raster, "bmp"},
        {".ICO", PreviewKind::Raster, "ico"},  {".GIF", PreviewKind::Raster, "gif"},
    };
    // The rows are in upper case, so ".jpg" becomes ".JPG" to match; a new row needs upper case
    // and its dot.
    const QString kind = ext.toUpper();
    for (const Row &row : table)
        if (kind == QLatin1String(row.ext))
            return {row.kind, QByteArray(row.decoder)};
    return {};
}

} // namespace zelk
