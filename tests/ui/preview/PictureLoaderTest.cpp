// The kind table and the loader, without a window: every format, large
// pictures, and a few hundred damaged files.
#include "ui/preview/PictureLoader.h"
#include "core/preview/PreviewKind.h"
#include "support/ui/Fixtures.h"
#include "Pictures.h"

#include <QFile>

#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>

using namespace zelk;
using namespace zelk::test;

namespace {

// Writes picture files into a fixture folder, runs the loader on them and checks what it returns,
// along with the table that maps an extension to a kind and a decoder name. load() is the usual
// way in: it turns the extension into a PreviewFormat, adds the bound and the stretch setting and
// calls loadPicture directly, without a window. Raster results are judged by their image, vector
// ones by the SVG bytes handed back. The test pictures have four coloured quarters, so a single
// pixel tells a reduced picture from a cut one.
PictureResult load(const QString &path, const QString &ext, QSize bound = {800, 600}, bool stretch = true)
{
    // Stays false, so a load through this helper is not cancelled. CancelledReadGivesUp calls
    // loadPicture itself because it needs a flag that is already set.
    std::atomic_bool cancel{false};
    return loadPicture({path, previewFormat(ext), bound, stretch}, cancel);
}

TEST(PreviewKind, TableOfKinds)
{
    // The lookup ignores case but needs the leading dot: ".Png" is a raster picture, "png" is
    // nothing.
    const struct
    {
        const char *ext;
        PreviewKind kind;
        const char *decoder;
    } cases[] = {
        {".svg", PreviewKind::Vector, ""},
        {".SVG", PreviewKind::Vector, ""},
        {".png", PreviewKind::Raster, "png"},
        {".Png", PreviewKind::Raster, "png"},
        {".jpg", PreviewKind::Raster, "jpeg"},
        {".JPG", PreviewKind::Raster, "jpeg"},
        {".bmp", PreviewKind::Raster, "bmp"},
        {".ICO", PreviewKind::Raster, "ico"},
        {".gif", PreviewKind::Raster, "gif"},
        // Not in the table: the preview stays as it was.
        {".jpeg", PreviewKind::None, ""},
        {".JPEG", PreviewKind::None, ""},
        {".tif", PreviewKind::None, ""},
        {".webp", PreviewKind::None, ""},
        {"DIR", PreviewKind::None, ""},
        {"", PreviewKind::None, ""},
        {".svgz", PreviewKind::None, ""},
        {"png", PreviewKind::None, ""},
    };
    for (const auto &c : cases) {
        const PreviewFormat f = previewFormat(QString::fromUtf8(c.ext));
        EXPECT_EQ(f.kind, c.kind) << c.ext;
        // A null and an empty QByteArray compare equal, so "" fits a format without a decoder
        // either way.
        EXPECT_EQ(f.decoder, QByteArray(c.decoder)) << c.ext;
    }
}

TEST(PictureLoader, EveryFormatDecodes)
{
    FixtureDir dir;
    // Each quarter is 8 x 6 pixels, so pixel (0, 0) lies well inside the red one.
    const QImage picture = quarters({16, 12});
    const struct
    {
        const char *file;
        QByteArray content;
    } cases[] = {
        {"p.png", encoded(picture, "png")},
        {"p.JPG", encoded(picture, "jpeg", 100)},
        {"p.bmp", encoded(picture, "bmp")},
        {"p.ico", encoded(picture, "ico")},
        {"p.gif", animatedGif({16, 12}, {Qt::red, Qt::blue})},
    };
    for (const auto &c : cases) {
        const QString path = dir.path() + QString::fromUtf8(c.file);
        writeFile(path, c.content);
        // The extension is cut from the last dot and keeps its case, so "p.JPG" is looked up as
        // ".JPG".
        const PictureResult r = load(path, path.mid(path.lastIndexOf(u'.')));
        ASSERT_TRUE(r.ok) << c.file;
        EXPECT_EQ(r.image.size(), QSize(16, 12)) << c.file;
        // 16 x 12 is far within the default bound of 800 x 600, so nothing may be reduced or cut.
        EXPECT_TRUE(r.whole) << c.file;
        // The top-left pixel is red in every one (a GIF shows its first frame).
        const QColor tl = r.image.pixelColor(0, 0);
        // Thresholds and not equality, because JPEG does not keep colours exactly.
        EXPECT_GT(tl.red(), 200) << c.file;
        EXPECT_LT(tl.blue(), 60) << c.file;
    }
    // The second frame of the GIF is never shown: every pixel is the first's.
    const PictureResult gif = load(dir.path() + QStringLiteral("p.gif"), QStringLiteral(".gif"));
    // Here equality holds: a GIF stores its palette colours exactly. (15, 11) is the last pixel of
    // the 16 x 12 frame.
    EXPECT_EQ(gif.image.pixelColor(15, 11), QColor(Qt::red));

    writeFile(dir.path() + QStringLiteral("v.svg"), svgPicture());
    const PictureResult svg = load(dir.path() + QStringLiteral("v.svg"), QStringLiteral(".svg"));
    EXPECT_TRUE(svg.ok);
    // A vector picture comes back as the file's own bytes, not as a drawn image.
    EXPECT_EQ(svg.svg, svgPicture());
}

TEST(PictureLoader, TheExtensionChoosesTheDecoder)
{
    FixtureDir dir;
    // A PNG named .jpg is not a JPEG: it fails, as the kind says.
    writeFile(dir.path() + QStringLiteral("png.jpg"), encoded(quarters({8, 8}), "png"));
    EXPECT_FALSE(load(dir.path() + QStringLiteral("png.jpg"), QStringLiteral(".jpg")).ok);
    writeFile(dir.path() + QStringLiteral("text.png"), "this is not a picture\n");
    EXPECT_FALSE(load(dir.path() + QStringLiteral("text.png"), QStringLiteral(".png")).ok);
    EXPECT_FALSE(load(dir.path() + QStringLiteral("missing.png"), QStringLiteral(".png")).ok);

    // A FIFO or a folder with a picture's name is refused, not waited on.
    ASSERT_EQ(::mkfifo((dir.nativePath() + "pipe.png").constData(), 0644), 0);
    // Nobody opens the writing end of this FIFO, so an ordinary blocking open for reading would
    // hang the test here.
    EXPECT_FALSE(load(dir.path() + QStringLiteral("pipe.png"), QStringLiteral(".png")).ok);
    ASSERT_EQ(::mkfifo((dir.nativePath() + "pipe.svg").constData(), 0644), 0);
    const PictureResult svg = load(dir.path() + QStringLiteral("pipe.svg"), QStringLiteral(".svg"));
    EXPECT_FALSE(svg.ok);
    // The vector kind must also say why it failed; the raster cases above check only ok.
    EXPECT_FALSE(svg.error.isEmpty());
    dir.dir("folder.png");
    EXPECT_FALSE(load(dir.path() + QStringLiteral("folder.png"), QStringLiteral(".png")).ok);
}

TEST(PictureLoader, LargePicturesAreDecodedOnlyAsFarAsTheyAreShown)
{
    FixtureDir dir;
    // The red quarter covers x 0 to 799 and y 0 to 599, which the pixel checks below depend on.
    const QImage big = quarters({1600, 1200});
    for (const char *format : {"png", "jpg"}) {
        const QString path = dir.path() + QStringLiteral("big.") + QLatin1String(format);
        // Quality 95 keeps the JPEG's colours close enough to pure for the thresholds; for PNG it
        // affects only the compression.
        writeFile(path, encoded(big, qstrcmp(format, "jpg") == 0 ? "jpeg" : "png", 95));
        const QString ext = QStringLiteral(".") + QLatin1String(format);

        // Stretched: the whole picture, reduced to just cover the area.
        const PictureResult reduced = load(path, ext, {400, 400}, true);
        ASSERT_TRUE(reduced.ok) << format;
        EXPECT_FALSE(reduced.whole);
        EXPECT_EQ(reduced.fullSize, QSize(1600, 1200));
        // Covering 400 x 400 takes the larger of 400/1600 and 400/1200, which is 1/3: the height
        // becomes 400 and the width 533.3, rounded up to 534 so that no gap is left.
        EXPECT_EQ(reduced.image.size(), QSize(534, 400)) << format;
        EXPECT_GT(reduced.image.pixelColor(529, 395).red(), 200) << format; // yellow corner
        EXPECT_GT(reduced.image.pixelColor(529, 395).green(), 200) << format;

        // At its own size: the top-left part only, at full resolution.
        const PictureResult cut = load(path, ext, {400, 400}, false);
        ASSERT_TRUE(cut.ok) << format;
        EXPECT_FALSE(cut.whole);
        EXPECT_EQ(cut.image.size(), QSize(400, 400)) << format;
        EXPECT_GT(cut.image.pixelColor(399, 399).red(), 200) << format; // still the red quarter
        // Green tells a cut from a reduction. Pixel (399, 399) of a picture reduced to a third
        // would come from about (1197, 1197), in the yellow quarter, and yellow passes the red
        // check as well.
        EXPECT_LT(cut.image.pixelColor(399, 399).green(), 60) << format;

        // Within the bound: whole.
        const PictureResult whole = load(path, ext, {2000, 2000}, false);
        ASSERT_TRUE(whole.ok);
        EXPECT_TRUE(whole.whole);
        EXPECT_EQ(whole.image.size(), QSize(1600, 1200));
    }
}

TEST(PictureLoader, CancelledReadGivesUp)
{
    FixtureDir dir;
    writeFile(dir.path() + QStringLiteral("p.png"), encoded(quarters({64, 64}), "png"));
    writeFile(dir.path() + QStringLiteral("v.svg"), svgPicture());
    // Set before the call, and both files are good, so a failure can only come from the flag. Both
    // the raster and the vector path have to look at it.
    std::atomic_bool cancel{true};
    EXPECT_FALSE(
        loadPicture({dir.path() + QStringLiteral("p.png"), previewFormat(QStringLiteral(".png")), {800, 600}, true},
                    cancel)
            .ok);
    EXPECT_FALSE(
        loadPicture({dir.path() + QStringLiteral("v.svg"), previewFormat(QStringLiteral(".svg")), {800, 600}, true},
                    cancel)
            .ok);
}

// Truncated, bit-flipped, overwritten and empty files of every kind: each
// either decodes or fails; none crashes (the suite runs under ASan).
TEST(PictureLoader, DamagedFilesFailCleanly)
{
    FixtureDir dir;
    const QImage picture = quarters({40, 30});
    // A transparent pixel in an ARGB image makes the PNG and ICO bases carry an alpha channel, so
    // damage reaches that part of the decoders too.
    QImage alpha = picture.convertToFormat(QImage::Format_ARGB32);
    alpha.setPixelColor(1, 1, QColor(0, 0, 0, 0));
    const struct
    {
        const char *ext;
        QByteArray content;
    } bases[] = {
        {".png", encoded(alpha, "png")},
        {".jpg", encoded(picture, "jpeg", 90)},
        {".gif", animatedGif({40, 30}, {Qt::red, Qt::green, Qt::blue})},
        {".bmp", encoded(picture, "bmp")},
        {".ico", encoded(alpha, "ico")},
        {".svg",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><defs><linearGradient id=\"g\">"
         "<stop offset=\"0\" stop-color=\"red\"/></linearGradient></defs><rect width=\"10\" height=\"10\" "
         "fill=\"url(#g)\"/><text x=\"1\" y=\"5\">z</text><path d=\"M0 0L10 10Z\"/></svg>"},
    };

    // The fixed seed gives the same damage on each run for the same encoded bytes. Plain
    // remainders are used because the standard fixes the output of mt19937 but not that of its
    // distributions.
    std::mt19937 random(20240611);
    int files = 0, decoded = 0, failed = 0;
    for (const auto &base : bases) {
        std::vector<QByteArray> variants;
        variants.push_back({});
        // Every base must be longer than 8 bytes: n - 8 below would otherwise be negative, and the
        // remainders by n need it above zero.
        const qsizetype n = base.content.size();
        for (qsizetype cut :
             {qsizetype(1), qsizetype(2), qsizetype(8), qsizetype(16), n / 4, n / 2, 3 * n / 4, n - 8, n - 1})
            variants.push_back(base.content.left(cut));
        for (int i = 0; i < 30; ++i) {
            QByteArray flipped = base.content;
            // One to eight flips. Two of them may hit the same bit and cancel out, so a variant
            // can equal its base, and decoding is a permitted result.
            const int flips = 1 + int(random() % 8);
            for (int f = 0; f < flips; ++f) {
                const size_t at = random() % size_t(n);
                flipped[qsizetype(at)] = char(flipped[qsizetype(at)] ^ (1 << (random() % 8)));
            }
            variants.push_back(flipped);
        }
        for (int i = 0; i < 10; ++i) {
            QByteArray smashed = base.content;
            const size_t at = random() % size_t(n);
            // Overwrites up to four bytes and stops at the end of the file: with at = n - 2 only
            // two bytes change.
            for (size_t k = at; k < std::min(size_t(n), at + 4); ++k)
                smashed[qsizetype(k)] = char(random() % 2 ? 0xff : 0x00);
            variants.push_back(smashed);
        }
        for (const QByteArray &content : variants) {
            // The running number keeps the paths apart, and its parity picks the stretch setting
            // below, so both ways of decoding meet damaged files.
            const QString path = dir.path() + QStringLiteral("m%1").arg(++files) + QLatin1String(base.ext);
            writeFile(path, content);
            const PictureResult r = load(path, QLatin1String(base.ext), {200, 200}, files % 2 == 0);
            // Success has to come with something to show: bytes for an SVG, an image for the rest.
            if (r.ok) {
                ++decoded;
                if (QLatin1String(base.ext) == QLatin1String(".svg")) {
                    EXPECT_FALSE(r.svg.isEmpty());
                } else {
                    EXPECT_FALSE(r.image.isNull());
                }
            } else {
                ++failed;
                if (QLatin1String(base.ext) == QLatin1String(".svg")) {
                    EXPECT_FALSE(r.error.isEmpty());
                }
            }
        }
    }
    // One empty file, 9 cuts, 30 flipped and 10 overwritten make 50 variants; six kinds give 300.
    EXPECT_GE(files, 300);
    // Every empty and every tiny file fails.
    EXPECT_GE(failed, 6 * 3);
    EXPECT_EQ(decoded + failed, files);
}

} // namespace
