#include "core/preview/PngText.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <zlib.h>

using namespace zelk;

namespace {

void put32(QByteArray &out, quint32 v)
{
    out += char(v >> 24);
    out += char(v >> 16);
    out += char(v >> 8);
    out += char(v);
}

// A chunk as a PNG holds it, its CRC right unless told otherwise.
QByteArray chunk(const QByteArray &type, const QByteArray &data, bool goodCrc = true, qint64 statedLength = -1)
{
    QByteArray out;
    put32(out, quint32(statedLength >= 0 ? statedLength : data.size()));
    out += type + data;
    uLong crc = crc32(0, nullptr, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef *>(type.constData()), uInt(type.size()));
    crc = crc32(crc, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()));
    put32(out, quint32(crc) ^ (goodCrc ? 0 : 1));
    return out;
}

QByteArray deflated(const QByteArray &text)
{
    uLongf size = compressBound(uLong(text.size()));
    QByteArray out(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(text.constData()),
              uLong(text.size()), 9);
    out.resize(qsizetype(size));
    return out;
}

const QByteArray kSignature("\x89PNG\r\n\x1a\n", 8);

QByteArray ihdr()
{
    QByteArray data;
    put32(data, 4);
    put32(data, 4);
    data += QByteArray("\x08\x06\x00\x00\x00", 5);
    return chunk("IHDR", data);
}

QByteArray png(const QByteArray &middle)
{
    return kSignature + ihdr() + middle + chunk("IDAT", deflated(QByteArray(4 * 17, '\0'))) + chunk("IEND", {});
}

// A buffer that counts what is read of it.
class CountingBuffer final : public QBuffer
{
public:
    using QBuffer::QBuffer;
    qint64 bytesRead = 0;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = QBuffer::readData(data, maxSize);
        if (n > 0)
            bytesRead += n;
        return n;
    }
};

std::optional<PngTextEntries> parse(QByteArray bytes, const PngTextLimits &limits = {})
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return readPngText(buffer, limits);
}

TEST(PngText, ReadsEveryKindOfTextChunk)
{
    const QByteArray itxtPlain = QByteArray("Title\0\0\0ja\0\xE9\xA1\x8C\0", 15) + "写真";
    const QByteArray itxtPacked = QByteArray("Note\0\1\0\0\0", 9) + deflated("圧縮された");
    const QByteArray bytes =
        png(chunk("tEXt", QByteArray("Thumb::URI\0file:///a%20b.png", 28))
            + chunk("zTXt", QByteArray("Thumb::MTime\0\0", 14) + deflated("1700000000")) + chunk("iTXt", itxtPlain)
            + chunk("iTXt", itxtPacked) + chunk("tEXt", QByteArray("Latin\0caf\xE9", 10)));
    const std::optional<PngTextEntries> entries = parse(bytes);
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(pngTextValue(*entries, "Thumb::URI"), QStringLiteral("file:///a%20b.png"));
    EXPECT_EQ(pngTextValue(*entries, "Thumb::MTime"), QStringLiteral("1700000000"));
    EXPECT_EQ(pngTextValue(*entries, "Title"), QStringLiteral("写真"));
    EXPECT_EQ(pngTextValue(*entries, "Note"), QStringLiteral("圧縮された"));
    EXPECT_EQ(pngTextValue(*entries, "Latin"), QStringLiteral("caf\u00E9"));
    EXPECT_FALSE(pngTextValue(*entries, "Thumb::Size").has_value());
}

TEST(PngText, RefusesBrokenInput)
{
    const QByteArray good = png(chunk("tEXt", QByteArray("Thumb::URI\0file:///x", 20)));
    ASSERT_TRUE(parse(good).has_value());
    struct Case
    {
        const char *what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"not a PNG", QByteArray("GIF89a") + good.mid(6)},
        {"first chunk not IHDR", kSignature + chunk("tEXt", QByteArray("a\0b", 3)) + ihdr() + chunk("IEND", {})},
        {"bad CRC on a text chunk", png(chunk("tEXt", QByteArray("Thumb::URI\0file:///x", 20), false))},
        {"text without a NUL", png(chunk("tEXt", "Thumb::URI"))},
        {"empty keyword", png(chunk("tEXt", QByteArray("\0value", 6)))},
        {"keyword of 80 bytes", png(chunk("tEXt", QByteArray(80, 'k') + QByteArray("\0v", 2)))},
        {"zTXt of another method", png(chunk("zTXt", QByteArray("k\0\1", 3) + deflated("v")))},
        {"zTXt not deflate data", png(chunk("zTXt", QByteArray("k\0\0garbage", 10)))},
        {"zTXt cut short", png(chunk("zTXt", QByteArray("k\0\0", 3) + deflated(QByteArray(1000, 'a')).left(6)))},
        {"iTXt without its fields", png(chunk("iTXt", QByteArray("k\0\0\0", 4)))},
        {"chunk type not letters", png(chunk("t#Xt", "x"))},
        {"length past 2^31", png(chunk("tEXt", "k", true, 0x80000000LL))},
        {"ends before IEND", good.left(good.size() - 12)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(parse(c.bytes).has_value());
    }
    // Every cut of a good file is refused.
    for (qsizetype cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(parse(good.left(cut)).has_value()) << cut;
}

TEST(PngText, LimitsAreKeptWithoutReadingEverything)
{
    PngTextLimits limits;
    limits.maxTextChunk = 100;
    limits.maxInflated = 1000;
    limits.maxTotalText = 250;
    limits.maxChunks = 20;
    const QByteArray key("k\0", 2);
    EXPECT_FALSE(parse(png(chunk("tEXt", key + QByteArray(101, 'a'))), limits).has_value());
    EXPECT_TRUE(parse(png(chunk("tEXt", key + QByteArray(98, 'a'))), limits).has_value());
    // A small compressed text that inflates past its bound (a zip bomb).
    EXPECT_FALSE(parse(png(chunk("zTXt", key + '\0' + deflated(QByteArray(1001, 'a')))), limits).has_value());
    EXPECT_TRUE(parse(png(chunk("zTXt", key + '\0' + deflated(QByteArray(1000, 'a')))), limits).has_value());
    // Many small texts past the total.
    QByteArray many;
    for (int i = 0; i < 4; ++i)
        many += chunk("tEXt", key + QByteArray(80, 'a'));
    EXPECT_FALSE(parse(png(many), limits).has_value());
    // More chunks than a thumbnail has.
    QByteArray endless;
    for (int i = 0; i < 30; ++i)
        endless += chunk("aaAa", "x");
    EXPECT_FALSE(parse(png(endless), limits).has_value());

    // A picture chunk declaring a gigabyte is skipped by its length, not
    // read, and the file ending before it does is refused at once.
    QByteArray huge = kSignature + ihdr() + chunk("tEXt", QByteArray("k\0v", 3));
    put32(huge, 1u << 30);
    huge += "IDAT" + QByteArray(100, 'x');
    CountingBuffer buffer(&huge);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_FALSE(readPngText(buffer).has_value());
    EXPECT_LT(buffer.bytesRead, 100);
}

TEST(PngText, TextIsPutAfterTheHeaderReplacingTheSameKeys)
{
    const QByteArray original =
        png(chunk("tEXt", QByteArray("Thumb::URI\0file:///old", 22)) + chunk("tEXt", QByteArray("Other\0kept", 10)));
    const PngTextEntries keys = {{"Thumb::URI", QStringLiteral("file:///new")},
                                 {"Thumb::MTime", QStringLiteral("42")},
                                 {"Comment", QStringLiteral("日本語")}};
    const std::optional<QByteArray> keyed = withPngText(original, keys);
    ASSERT_TRUE(keyed.has_value());
    const std::optional<PngTextEntries> entries = parse(*keyed);
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(entries->size(), 4);
    EXPECT_EQ(pngTextValue(*entries, "Thumb::URI"), QStringLiteral("file:///new"));
    EXPECT_EQ(pngTextValue(*entries, "Thumb::MTime"), QStringLiteral("42"));
    EXPECT_EQ(pngTextValue(*entries, "Comment"), QStringLiteral("日本語"));
    EXPECT_EQ(pngTextValue(*entries, "Other"), QStringLiteral("kept"));
    EXPECT_EQ(keyed->mid(8, 4 + 4 + 13 + 4), original.mid(8, 25)); // IHDR first, unchanged
    EXPECT_FALSE(withPngText("not a png at all, not even close", keys).has_value());

    const std::optional<PngTextEntries> empty = parse(emptyPngWithText(keys));
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, keys);
}

} // namespace
