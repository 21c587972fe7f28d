#include "core/base/Paths.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

struct PathCase
{
    const char *path;
    const char *withoutSlash;
    const char *lastComponent;
    const char *parentFolder;
};

const PathCase kCases[] = {
    {"/", "/", "", ""},      {"//", "/", "", ""},          {"/a", "/a", "a", "/"},
    {"/a/", "/a", "a", "/"}, {"/a/b", "/a/b", "b", "/a/"}, {"/a/b//", "/a/b", "b", "/a/"},
    {"a", "a", "a", ""},     {"a/b", "a/b", "b", "a/"},    {"", "", "", ""},
};

// The byte forms, used on paths as the file system gives them, split a path
// as the text forms do.
TEST(Paths, TextAndBytesSplitAlike)
{
    for (const PathCase &c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(paths::withoutSlash(QString::fromUtf8(c.path)), QString::fromUtf8(c.withoutSlash));
        EXPECT_EQ(paths::lastComponent(QString::fromUtf8(c.path)), QString::fromUtf8(c.lastComponent));
        EXPECT_EQ(paths::parentFolder(QString::fromUtf8(c.path)), QString::fromUtf8(c.parentFolder));
        EXPECT_EQ(paths::withoutSlash(QByteArray(c.path)), QByteArray(c.withoutSlash));
        EXPECT_EQ(paths::lastComponent(QByteArray(c.path)), QByteArray(c.lastComponent));
        EXPECT_EQ(paths::parentFolder(QByteArray(c.path)), QByteArray(c.parentFolder));
    }
}

// A name that is not UTF-8 keeps its very bytes.
TEST(Paths, BytesKeepANameThatIsNotUtf8)
{
    const QByteArray path("/tmp/\xff\xfe/x\x80y");
    EXPECT_EQ(paths::lastComponent(path), QByteArray("x\x80y"));
    EXPECT_EQ(paths::parentFolder(path), QByteArray("/tmp/\xff\xfe/"));
}

} // namespace
} // namespace zelk
