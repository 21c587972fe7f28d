/*
 * Reads, replaces and creates the text chunks of a PNG at the level of bytes. A chunk is a 4-byte
 * big-endian length, a 4-byte type, the data and a 4-byte CRC. readPngText() streams from a device
 * and passes each text chunk's data to parseTextChunk(), which inflates compressed text under a
 * limit; one bad text chunk voids the whole result. withPngText() and emptyPngWithText() work in
 * memory and share textChunks() for writing. withPngText() copies the chunks it keeps byte for
 * byte and does not check their CRCs.
 */
#include "core/preview/PngText.h"

#include <QIODevice>

#include <zlib.h>

#include <array>
#include <cstring>

namespace zelk {

namespace {

// Nine bytes with the literal's closing NUL, so its users pass the length 8.
constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
constexpr qint64 kMaxChunkLength = 0x7fffffff;

quint32 bigEndian32(const char *p)
{
    // Through unsigned char, since a plain char may be signed and a byte such as 0x89 would then
    // spread its sign over the higher bits. The bytes 00 00 01 02 give 258.
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]);
}

void appendBigEndian32(QByteArray &out, quint32 v)
{
    out += char(v >> 24);
    out += char(v >> 16);
    out += char(v >> 8);
    out += char(v);
}

quint32 chunkCrc(QByteArrayView type, QByteArrayView data)
{
    // The CRC runs over type and data but not over the length field.
    uLong crc = crc32(0, nullptr, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef *>(type.data()), uInt(type.size()));
    // Never a null buffer: zlib answers that with its initial value.
    if (!data.isEmpty())
        crc = crc32(crc, reinterpret_cast<const Bytef *>(data.data()), uInt(data.size()));
    return quint32(crc);
}

void appendChunk(QByteArray &out, QByteArrayView type, QByteArrayView data)
{
    appendBigEndian32(out, quint32(data.size()));
    out += type;
    out += data;
    appendBigEndian32(out, chunkCrc(type, data));
}

bool readExactly(QIODevice &device, char *to, qint64 count)
{
    qint64 done = 0;
    while (done < count) {
        const qint64 got = device.read(to + done, count - done);
        // Zero counts as failure too: the data ended before `count` was reached.
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

// Past `count` bytes: a seek where the device has positions, else reads of
// a small buffer (a pipe), so nothing large is ever held.
bool skip(QIODevice &device, qint64 count)
{
    if (!device.isSequential()) {
        // Checked against the size first, because a seek past the end may succeed on a file and
        // hide that it was cut short.
        const qint64 to = device.pos() + count;
        if (to > device.size())
            return false;
        return device.seek(to);
    }
    std::array<char, 4096> buffer{};
    while (count > 0) {
        const qint64 step = std::min<qint64>(count, qint64(buffer.size()));
        if (!readExactly(device, buffer.data(), step))
            return false;
        count -= step;
    }
    return true;
}

// Inflates a zlib stream, refusing output beyond `limit`.
std::optional<QByteArray> inflateBounded(QByteArrayView data, qint64 limit)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return std::nullopt;
    QByteArray out;
    std::array<char, 4096> buffer{};
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = uInt(data.size());
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer.data());
        stream.avail_out = uInt(buffer.size());
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        out.append(buffer.data(), qsizetype(buffer.size() - stream.avail_out));
        // Tested after each buffer, so `out` never grows more than 4096 bytes past the limit,
        // however far the data would expand.
        if (out.size() > limit) {
            status = Z_MEM_ERROR;
            break;
        }
        // A full buffer may leave output waiting inside zlib, so the loop goes on even with no
        // input left; only with room to spare is the stream known to be cut off.
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            status = Z_DATA_ERROR; // ended before the stream did
            break;
        }
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        return std::nullopt;
    return out;
}

bool validKeyword(QByteArrayView key)
{
    // The PNG bounds for a keyword, 1 to 79 bytes. Control characters are refused below, while
    // bytes from 128 up pass.
    if (key.isEmpty() || key.size() > 79)
        return false;
    for (const char c : key) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 32 || b == 127)
            return false;
    }
    return true;
}

// One text chunk's entry; nothing when it is malformed.
std::optional<std::pair<QByteArray, QString>> parseTextChunk(QByteArrayView type, QByteArrayView data,
                                                             const PngTextLimits &limits)
{
    const qsizetype nul = data.indexOf('\0');
    if (nul < 0)
        return std::nullopt;
    const QByteArray key = data.first(nul).toByteArray();
    if (!validKeyword(key))
        return std::nullopt;
    const QByteArrayView rest = data.sliced(nul + 1);
    if (type == "tEXt")
        return std::pair{key, QString::fromLatin1(rest)};
    if (type == "zTXt") {
        if (rest.isEmpty() || rest[0] != 0) // compression method 0, deflate
            return std::nullopt;
        const std::optional<QByteArray> text = inflateBounded(rest.sliced(1), limits.maxInflated);
        if (!text)
            return std::nullopt;
        return std::pair{key, QString::fromLatin1(*text)};
    }
    // iTXt: flag, method, language tag NUL, translated keyword NUL, text.
    if (rest.size() < 2)
        return std::nullopt;
    const bool compressed = rest[0] != 0;
    if (compressed && rest[1] != 0)
        return std::nullopt;
    QByteArrayView tail = rest.sliced(2);
    // Steps over the language tag and the translated keyword, either of which may be empty: from
    // "en", NUL, NUL, "Hi" the first pass leaves NUL, "Hi" and the second "Hi".
    for (int field = 0; field < 2; ++field) {
        const qsizetype end = tail.indexOf('\0');
        if (end < 0)
            return std::nullopt;
        tail = tail.sliced(end + 1);
    }
    if (!compressed)
        return std::pair{key, QString::fromUtf8(tail)};
    const std::optional<QByteArray> text = inflateBounded(tail, limits.maxInflated);
    if (!text)
        return std::nullopt;
    return std::pair{key, QString::fromUtf8(*text)};
}

bool isTextChunk(QByteArrayView type)
{
    return type == "tEXt" || type == "zTXt" || type == "iTXt";
}

} // namespace

std::optional<PngTextEntries> readPngText(QIODevice &device, const PngTextLimits &limits)
{
    char signature[8];
    if (!readExactly(device, signature, 8) || std::memcmp(signature, kSignature, 8) != 0)
        return std::nullopt;
    PngTextEntries entries;
    qint64 totalText = 0;
    for (int chunk = 0; chunk < limits.maxChunks; ++chunk) {
        char header[8];
        if (!readExactly(device, header, 8))
            return std::nullopt;
        // Held in 64 bits, so `length + 4` below cannot overflow and a value above the limit does
        // not turn negative.
        const qint64 length = bigEndian32(header);
        const QByteArrayView type(header + 4, 4);
        if (length > kMaxChunkLength)
            return std::nullopt;
        for (const char c : type)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
                return std::nullopt;
        if (chunk == 0 && type != "IHDR")
            return std::nullopt;
        if (type == "IEND") {
            char crc[4];
            if (length != 0 || !readExactly(device, crc, 4) || bigEndian32(crc) != chunkCrc(type, {}))
                return std::nullopt;
            return entries;
        }
        if (!isTextChunk(type)) {
            // The extra 4 bytes are the CRC, which is not checked for these chunks.
            if (!skip(device, length + 4))
                return std::nullopt;
            continue;
        }
        if (length > limits.maxTextChunk)
            return std::nullopt;
        // Counts bytes as stored; what a compressed chunk inflates to is bounded per chunk by
        // maxInflated.
        totalText += length;
        if (totalText > limits.maxTotalText)
            return std::nullopt;
        QByteArray data(qsizetype(length), Qt::Uninitialized);
        char crc[4];
        if (!readExactly(device, data.data(), length) || !readExactly(device, crc, 4))
            return std::nullopt;
        if (bigEndian32(crc) != chunkCrc(type, data))
            return std::nullopt;
        auto entry = parseTextChunk(type, data, limits);
        if (!entry)
            return std::nullopt;
        entries.append(std::move(*entry));
    }
    return std::nullopt;
}

std::optional<QString> pngTextValue(const PngTextEntries &entries, QByteArrayView key)
{
    // When a key occurs twice, the first entry wins.
    for (const auto &[k, v] : entries)
        if (k == key)
            return v;
    return std::nullopt;
}

namespace {

QByteArray textChunks(const PngTextEntries &entries)
{
    QByteArray out;
    for (const auto &[key, value] : entries) {
        bool latin1 = true;
        for (const QChar c : value)
            if (c.unicode() > 0xff || c.unicode() == 0)
                latin1 = false;
        QByteArray data = key;
        data += '\0';
        if (latin1) {
            data += value.toLatin1();
            appendChunk(out, "tEXt", data);
        } else {
            // The length is given because a literal that starts with NUL would otherwise be taken
            // as empty.
            data += QByteArray("\0\0\0\0", 4); // not compressed, no language, no translated key
            data += value.toUtf8();
            appendChunk(out, "iTXt", data);
        }
    }
    return out;
}

} // namespace

std::optional<QByteArray> withPngText(const QByteArray &png, const PngTextEntries &entries)
{
    // The least that can hold the signature (8) and an IHDR chunk with 13 data bytes and 12 bytes
    // of length, type and CRC: 33 in all.
    if (png.size() < 8 + 12 + 13 || !png.startsWith(QByteArrayView(kSignature, 8)))
        return std::nullopt;
    QByteArray out = png.first(8);
    qsizetype at = 8;
    bool first = true;
    while (at + 12 <= png.size()) {
        const qint64 length = bigEndian32(png.constData() + at);
        const QByteArrayView type(png.constData() + at + 4, 4);
        // The loop condition keeps the right side from going below zero, and passing this test
        // means the whole chunk lies inside `png`.
        if (length > png.size() - at - 12)
            return std::nullopt;
        if (first && type != "IHDR")
            return std::nullopt;
        const qsizetype whole = qsizetype(length + 12);
        bool keep = true;
        if (isTextChunk(type)) {
            const QByteArrayView data(png.constData() + at + 8, qsizetype(length));
            // indexOf() gives -1 when there is no NUL; the maximum turns that into an empty key,
            // where first(-1) would be out of range.
            const QByteArrayView key = data.first(std::max<qsizetype>(0, data.indexOf('\0')));
            for (const auto &entry : entries)
                if (entry.first == key)
                    keep = false;
        }
        if (keep)
            out.append(png.constData() + at, whole);
        if (first)
            out += textChunks(entries);
        first = false;
        at += whole;
        // Returns here, so bytes behind IEND are dropped; data that runs out before IEND gives
        // nothing.
        if (type == "IEND")
            return out;
    }
    return std::nullopt;
}

QByteArray emptyPngWithText(const PngTextEntries &entries)
{
    QByteArray png(kSignature, 8);
    QByteArray header;
    // Width and height, 4 bytes each; with the five bytes below IHDR has its fixed 13.
    appendBigEndian32(header, 1);
    appendBigEndian32(header, 1);
    header += QByteArray("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA, no interlace
    appendChunk(png, "IHDR", header);
    png += textChunks(entries);
    // One row: its filter byte and one transparent pixel.
    const Bytef raw[5] = {0, 0, 0, 0, 0};
    std::array<Bytef, 64> packed{};
    uLongf packedSize = packed.size();
    compress2(packed.data(), &packedSize, raw, sizeof raw, Z_BEST_COMPRESSION);
    appendChunk(png, "IDAT", QByteArrayView(reinterpret_cast<const char *>(packed.data()), qsizetype(packedSize)));
    appendChunk(png, "IEND", {});
    return png;
}

} // namespace zelk
