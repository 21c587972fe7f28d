#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

class QIODevice;

// The text keys of a PNG, read by a small parser that needs no image
// library: the thumbnail cache stores what a thumbnail belongs to in them.
// The parser walks the chunks without reading the picture's data, checks
// the CRC of each text chunk it reads and gives up on anything broken or
// out of bounds rather than reading a damaged or hostile file to its end.

namespace zelk {

struct PngTextLimits
{
    // Chunks walked at most; a thumbnail has a handful.
    int maxChunks = 1024;
    // A text chunk larger than this (compressed or not) is refused.
    qint64 maxTextChunk = 64 * 1024;
    // A compressed text inflated beyond this is refused.
    qint64 maxInflated = 64 * 1024;
    // All text together.
    qint64 maxTotalText = 256 * 1024;
};

using PngTextEntries = QList<std::pair<QByteArray, QString>>;

// The keys and values of every tEXt, zTXt and iTXt chunk, in file order
// (tEXt and zTXt values are Latin-1, iTXt values UTF-8). Nothing when the
// signature, a chunk's length or a text chunk's CRC is wrong, a limit is
// passed, or the file ends before IEND. Reads from the device's position;
// the other chunks' data is skipped with seeks where the device allows.
std::optional<PngTextEntries> readPngText(QIODevice &device, const PngTextLimits &limits = {});

// The value of `key` among the entries; nothing when absent.
std::optional<QString> pngTextValue(const PngTextEntries &entries, QByteArrayView key);

// `png` with `entries` as tEXt chunks (iTXt for a value that is not
// Latin-1) right after its IHDR, and every text chunk it had under the same
// keys left out. Nothing when `png` is not a PNG whose first chunk is IHDR.
std::optional<QByteArray> withPngText(const QByteArray &png, const PngTextEntries &entries);

// A one-pixel transparent PNG carrying `entries`: the cache's record of a
// file no thumbnail could be made of.
QByteArray emptyPngWithText(const PngTextEntries &entries);

} // namespace zelk
