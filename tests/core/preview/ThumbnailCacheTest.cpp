#include "core/platform/FileNames.h"
#include "core/preview/ThumbnailCache.h"
#include "support/core/FixtureDir.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zelk;

namespace {

mode_t modeOf(const QString &path)
{
    struct stat st = {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

PngTextEntries keysOfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return readPngText(file).value_or(PngTextEntries{});
}

TEST(ThumbnailCache, KeysMatchOnlyTheFileAsItIs)
{
    const ThumbnailSource source{QStringLiteral("/p/a.jpg"), "file:///p/a.jpg", 1700000000, 12345, false};
    struct Case
    {
        const char *what;
        PngTextEntries keys;
        bool matches;
    };
    const QString uri = QStringLiteral("file:///p/a.jpg");
    const Case cases[] = {
        {"all three", {{"Thumb::URI", uri}, {"Thumb::MTime", "1700000000"}, {"Thumb::Size", "12345"}}, true},
        {"no size", {{"Thumb::URI", uri}, {"Thumb::MTime", "1700000000"}}, true},
        {"other keys too", {{"Software", "x"}, {"Thumb::MTime", "1700000000"}, {"Thumb::URI", uri}}, true},
        {"other mtime", {{"Thumb::URI", uri}, {"Thumb::MTime", "1700000001"}}, false},
        {"other size", {{"Thumb::URI", uri}, {"Thumb::MTime", "1700000000"}, {"Thumb::Size", "12346"}}, false},
        {"size not a number", {{"Thumb::URI", uri}, {"Thumb::MTime", "1700000000"}, {"Thumb::Size", "12345b"}}, false},
        {"mtime with a fraction", {{"Thumb::URI", uri}, {"Thumb::MTime", "1700000000.5"}}, false},
        {"mtime signed", {{"Thumb::URI", uri}, {"Thumb::MTime", "+1700000000"}}, false},
        {"mtime empty", {{"Thumb::URI", uri}, {"Thumb::MTime", ""}}, false},
        {"no mtime", {{"Thumb::URI", uri}}, false},
        {"no uri", {{"Thumb::MTime", "1700000000"}}, false},
        {"other uri", {{"Thumb::URI", "file:///p/b.jpg"}, {"Thumb::MTime", "1700000000"}}, false},
        {"uri decoded", {{"Thumb::URI", "/p/a.jpg"}, {"Thumb::MTime", "1700000000"}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(thumbnailKeysMatch(c.keys, source), c.matches);
    }
}

class ThumbnailCacheFiles : public ::testing::Test
{
protected:
    test::FixtureDir dir;
    QString root = dir.path() + QStringLiteral("cache/thumbnails/");
    ThumbnailCache cache{root};
    QString photo = dir.path() + QStringLiteral("photos/a #1.jpg");

    void SetUp() override
    {
        dir.dir("photos");
        dir.file("photos/a #1.jpg", 100);
        dir.setMTime("photos/a #1.jpg", 1600000000);
    }
    ThumbnailSource source() const { return thumbnailSource(photo).value(); }
};

TEST_F(ThumbnailCacheFiles, AStoredThumbnailIsValidUntilTheFileChanges)
{
    ASSERT_EQ(cache.lookup(source(), ThumbnailSize::Normal).state, ThumbnailState::Missing);
    ASSERT_EQ(cache.store(source(), ThumbnailSize::Normal, emptyPngWithText({{"Thumb::URI", "file:///stale"}})), 0);

    const QString file =
        root + QStringLiteral("normal/") + QString::fromLatin1(thumbnailFileName(platform::fileUri(photo)));
    const ThumbnailLookup found = cache.lookup(source(), ThumbnailSize::Normal);
    EXPECT_EQ(found.state, ThumbnailState::Valid);
    EXPECT_EQ(found.file, file);
    // The keys are the file's, the one the picture came with replaced.
    const PngTextEntries keys = keysOfFile(file);
    EXPECT_EQ(pngTextValue(keys, "Thumb::URI"), QString::fromLatin1(platform::fileUri(photo)));
    EXPECT_EQ(pngTextValue(keys, "Thumb::MTime"), QStringLiteral("1600000000"));
    EXPECT_EQ(pngTextValue(keys, "Thumb::Size"), QStringLiteral("100"));
    EXPECT_EQ(modeOf(file), 0600u);
    for (const QString &folder : {root, root + QStringLiteral("normal/")})
        EXPECT_EQ(modeOf(folder), 0700u) << folder.toStdString();
    // Another size is another file.
    EXPECT_EQ(cache.lookup(source(), ThumbnailSize::Large).state, ThumbnailState::Missing);

    dir.setMTime("photos/a #1.jpg", 1600000001);
    EXPECT_EQ(cache.lookup(source(), ThumbnailSize::Normal).state, ThumbnailState::Missing);
    // Only the hidden part file was ever beside it.
    EXPECT_EQ(QDir(root + QStringLiteral("normal/")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(ThumbnailCacheFiles, AFailureHoldsUntilTheFileChanges)
{
    ASSERT_EQ(cache.recordFailure(source()), 0);
    const QString record = thumbnailFailPath(root, photo);
    EXPECT_TRUE(record.startsWith(root + QStringLiteral("fail/zelk-")));
    EXPECT_EQ(modeOf(record), 0600u);
    EXPECT_EQ(modeOf(thumbnailFailFolder(root)), 0700u);
    EXPECT_EQ(pngTextValue(keysOfFile(record), "Thumb::URI"), QString::fromLatin1(platform::fileUri(photo)));
    EXPECT_EQ(cache.lookup(source(), ThumbnailSize::Normal).state, ThumbnailState::Failed);
    EXPECT_EQ(cache.lookup(source(), ThumbnailSize::Large).state, ThumbnailState::Failed);

    dir.setMTime("photos/a #1.jpg", 1600000005);
    EXPECT_EQ(cache.lookup(source(), ThumbnailSize::Normal).state, ThumbnailState::Missing);
}

TEST_F(ThumbnailCacheFiles, ADamagedThumbnailIsMissing)
{
    ASSERT_EQ(cache.store(source(), ThumbnailSize::Normal, emptyPngWithText({})), 0);
    const QString file = thumbnailPath(root, ThumbnailSize::Normal, photo);
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    ASSERT_TRUE(damaged.resize(damaged.size() - 5));
    damaged.close();
    EXPECT_EQ(cache.lookup(source(), ThumbnailSize::Normal).state, ThumbnailState::Missing);
}

TEST_F(ThumbnailCacheFiles, NothingIsMadeForTheCachesOwnFiles)
{
    ASSERT_EQ(cache.store(source(), ThumbnailSize::Normal, emptyPngWithText({})), 0);
    const QString own = thumbnailPath(root, ThumbnailSize::Normal, photo);
    const std::optional<ThumbnailSource> inside = thumbnailSource(own);
    ASSERT_TRUE(inside.has_value());
    EXPECT_EQ(cache.lookup(*inside, ThumbnailSize::Normal).state, ThumbnailState::Refused);
    EXPECT_NE(cache.store(*inside, ThumbnailSize::Normal, emptyPngWithText({})), 0);
    EXPECT_NE(cache.recordFailure(*inside), 0);
    EXPECT_FALSE(QFile::exists(thumbnailPath(root, ThumbnailSize::Normal, own)));
    EXPECT_FALSE(QFile::exists(thumbnailFailPath(root, own)));
}

TEST_F(ThumbnailCacheFiles, OnlyRegularFilesAreSources)
{
    dir.dir("folder");
    ASSERT_EQ(::mkfifo((dir.nativePath() + "pipe").constData(), 0600), 0);
    EXPECT_FALSE(thumbnailSource(dir.path() + QStringLiteral("folder")).has_value());
    EXPECT_FALSE(thumbnailSource(dir.path() + QStringLiteral("pipe")).has_value());
    EXPECT_FALSE(thumbnailSource(dir.path() + QStringLiteral("missing")).has_value());
    EXPECT_FALSE(thumbnailSource(QStringLiteral("relative.jpg")).has_value());
    const std::optional<ThumbnailSource> file = thumbnailSource(photo);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->mtime, 1600000000);
    EXPECT_EQ(file->size, 100);
    EXPECT_FALSE(file->remote);
}

} // namespace
