/*
 * Checks how a local path becomes a file URI, how that URI becomes a thumbnail's file name, and
 * where the thumbnail lies below the cache root. The first test takes its expected URIs and names
 * from GLib and Python's hashlib in a child process, so they do not depend on the code being
 * tested. The others compare fixed tables and paths: wanted pixels to a size, environment
 * variables to the cache root, and root, size and photo path to a full path.
 */
#include "core/platform/FileNames.h"
#include "core/preview/ThumbnailNames.h"
#include "support/core/ScopedEnvironment.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace zelk;

namespace {

// GLib's own URI and the MD5 of it, one line per path given in hex: what
// every other program of the desktop names the thumbnail by.
QList<QByteArray> glibNames(const QList<QByteArray> &paths, QString *why)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty()) {
        *why = QStringLiteral("/usr/bin/python3 is not installed");
        return {};
    }
    // A failed import prints "unavailable:" and still exits with 0, so the caller must look at the
    // text and not at the exit status. The paths travel as hex because some hold bytes that are
    // not UTF-8.
    static constexpr const char *kScript = R"PY(
import sys, hashlib
try:
    from gi.repository import GLib
except Exception as e:
    print('unavailable:', e)
    sys.exit(0)
for h in sys.argv[1:]:
    uri = GLib.filename_to_uri(bytes.fromhex(h), None)
    print(uri, hashlib.md5(uri.encode('ascii')).hexdigest())
)PY";
    QStringList args{QStringLiteral("-c"), QString::fromUtf8(kScript)};
    for (const QByteArray &path : paths)
        args.append(QString::fromLatin1(path.toHex()));
    QProcess process;
    // Python's error output goes straight to the test's own, so it cannot mix with the lines
    // parsed below.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(python, args);
    if (!process.waitForFinished(60000)) {
        *why = QStringLiteral("python did not finish");
        return {};
    }
    const QByteArray out = process.readAll();
    if (out.startsWith("unavailable")) {
        *why = QString::fromUtf8(out);
        return {};
    }
    // Without trimming, the last newline would add an empty entry and the count would no longer
    // match the paths.
    return out.trimmed().split('\n');
}

TEST(ThumbnailNames, UriAndNameAreGlibsByteForByte)
{
    const QList<QByteArray> paths = {
        "/home/user/photo.jpg",
        "/home/user/with space/two  spaces.png",
        "/tmp/#hash#.png",
        "/tmp/100%.png",
        "/tmp/%41 not an escape.png",
        "/tmp/写真/日本語.jpg",
        "/tmp/caf\xE9 latin1.png",
        "/tmp/\xFF\xFE\x80.png",
        "/tmp/marks !$&'()*+,;=:@~_-.png",
        "/tmp/query?and&[brackets]{braces}<>\"quote\"\\back`tick^|.png",
        "/tmp/tab\tnewline\ndel\x7F.png",
        "/",
    };
    QString why;
    const QList<QByteArray> expected = glibNames(paths, &why);
    // An empty answer fails the test here and does not skip it. The loop below relies on both
    // lists having the same length.
    ASSERT_EQ(expected.size(), paths.size()) << "GLib's names could not be had (python3-gi): " << why.toStdString();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i].toHex().toStdString());
        // Blanks inside the URI are escaped as %20, so the one blank on the line separates the URI
        // from its MD5.
        const QList<QByteArray> fields = expected[i].split(' ');
        ASSERT_EQ(fields.size(), 2);
        // The raw bytes pass through a QString on their way, so bytes such as 0xFF must survive
        // decodeFileName and come out of fileUri unchanged.
        const QByteArray uri = platform::fileUri(platform::decodeFileName(paths[i]));
        EXPECT_EQ(uri, fields[0]);
        EXPECT_EQ(thumbnailFileName(uri), fields[1] + ".png");
    }
}

TEST(ThumbnailNames, ARelativePathHasNoUri)
{
    EXPECT_TRUE(platform::fileUri(QStringLiteral("relative/photo.jpg")).isEmpty());
    EXPECT_TRUE(platform::fileUri(QString()).isEmpty());
}

TEST(ThumbnailNames, SizesAndTheirFolders)
{
    struct Case
    {
        int wanted;
        ThumbnailSize size;
        const char *folder;
        int pixels;
    };
    // Each size is tried at both edges: 128 is still Normal, 129 is already Large. Above 512 the
    // answer stays XXLarge, even for 5000, which is more than its 1024 pixels.
    const Case cases[] = {
        {1, ThumbnailSize::Normal, "normal", 128},       {128, ThumbnailSize::Normal, "normal", 128},
        {129, ThumbnailSize::Large, "large", 256},       {256, ThumbnailSize::Large, "large", 256},
        {300, ThumbnailSize::XLarge, "x-large", 512},    {512, ThumbnailSize::XLarge, "x-large", 512},
        {513, ThumbnailSize::XXLarge, "xx-large", 1024}, {5000, ThumbnailSize::XXLarge, "xx-large", 1024},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wanted);
        EXPECT_EQ(thumbnailSizeFor(c.wanted), c.size);
        EXPECT_EQ(thumbnailFolderName(c.size), QByteArray(c.folder));
        EXPECT_EQ(thumbnailPixels(c.size), c.pixels);
    }
}

TEST(ThumbnailNames, TheRootFollowsTheCacheHomeThenHome)
{
    test::ScopedEnvironment env;
    env.set("XDG_CACHE_HOME", "/x/cache");
    env.set("HOME", "/h");
    EXPECT_EQ(thumbnailCacheRoot(), QStringLiteral("/x/cache/thumbnails/"));
    // A relative or empty cache home is ignored, as the base directory rules say.
    env.set("XDG_CACHE_HOME", "relative");
    EXPECT_EQ(thumbnailCacheRoot(), QStringLiteral("/h/.cache/thumbnails/"));
    env.unset("XDG_CACHE_HOME");
    EXPECT_EQ(thumbnailCacheRoot(), QStringLiteral("/h/.cache/thumbnails/"));
    env.unset("HOME");
    EXPECT_FALSE(thumbnailCacheRoot().has_value());
}

TEST(ThumbnailNames, PathsUnderTheRoot)
{
    const QString root = QStringLiteral("/c/thumbnails/");
    const QString photo = QStringLiteral("/p/a b.jpg");
    // The name comes from the URI with its blank escaped, so the comparison below fails if
    // thumbnailPath hashes the plain path.
    const QByteArray name = thumbnailFileName("file:///p/a%20b.jpg");
    EXPECT_EQ(thumbnailPath(root, ThumbnailSize::Large, photo),
              root + QStringLiteral("large/") + QString::fromLatin1(name));
    EXPECT_TRUE(thumbnailFailPath(root, photo).startsWith(root + QStringLiteral("fail/zelk-")));
    EXPECT_TRUE(thumbnailFailPath(root, photo).endsWith(u'/' + QString::fromLatin1(name)));

    EXPECT_TRUE(isInsideThumbnailCache(root, root + QStringLiteral("normal/0123.png")));
    // The folder itself counts as inside, even without its closing slash. "/c/thumbnails-old"
    // begins with the same text but is another folder, so comparing bare prefixes would not do.
    EXPECT_TRUE(isInsideThumbnailCache(root, QStringLiteral("/c/thumbnails")));
    EXPECT_FALSE(isInsideThumbnailCache(root, QStringLiteral("/c/thumbnails-old/x.png")));
    EXPECT_FALSE(isInsideThumbnailCache(root, photo));
}

} // namespace
