/*
 * Checks how a folder on disk becomes records with extension, icon index, size, date and attribute
 * bits, and how masks and extensions are matched. The listing tests go through list(), which runs
 * listFolder() with the system's reader on a temporary folder; byName() then indexes the records,
 * so that checks do not depend on their order. ListingFixture fills one folder with entries that
 * set the rules against each other, such as a file both read-only and hidden. The mask and icon
 * tests at the end work on plain strings and need no folder.
 */
#include "folderview/FileIcons.h"
#include "folderview/Listing.h"
#include "folderview/Wildcard.h"
#include "platform/DirectoryReader.h"
#include "platform/FileNames.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <map>

using namespace zelk;
using namespace zelk::platform;

namespace {

// Keys are compared case-sensitively, so Song.m4a and SONG.M4A stay two entries.
std::map<QString, TFileRec> byName(const ListingResult &r)
{
    std::map<QString, TFileRec> m;
    for (const TFileRec &rec : r.files)
        m[rec.name] = rec;
    return m;
}

// 511 has all nine low bits set, so by default no entry is filtered out by its attributes; "*.*"
// accepts names without a dot too.
ListingResult list(const test::FixtureDir &dir, int fileAttr = 511, bool systemIcons = false,
                   const QString &mask = QStringLiteral("*.*"))
{
    std::atomic_bool cancel{false};
    return listFolder(*systemDirectoryReader(), {dir.path(), mask, fileAttr, systemIcons}, cancel);
}

class ListingFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir.file("archive.tar.gz", 100);
        dir.file("README", 7);
        dir.file(".gitignore", 3);
        dir.file("Song.m4a", 1);
        // Differs from the file above only in case, so the temporary folder must be on a
        // case-sensitive file system.
        dir.file("SONG.M4A", 1);
        dir.file("photo.Jpg", 2048);
        dir.dir("backup.zip");
        dir.file("notes.txt", 5);
        dir.file("listed.txt", 6);
        dir.file(".secret.txt", 1);
        dir.file("locked.txt", 10);
        dir.chmod("locked.txt", 0444);
        dir.file(".locked-hidden.txt", 1);
        dir.chmod(".locked-hidden.txt", 0444);
        dir.dir(".hidden-folder");
        dir.file("caf\xE9.txt", 4); // Latin-1 byte: not UTF-8
        // The target comes first, then the link's name. This target does not exist, so the link
        // can only be listed with its own data: its size is the length of "nowhere", 7.
        dir.symlink("nowhere", "dangling");
        dir.symlink("backup.zip", "to-folder");
        dir.file(".hidden", 0);
        QFile hidden(dir.path() + QStringLiteral(".hidden"));
        ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
        // Hides listed.txt, whose name has no leading dot. These 11 bytes are also what .hidden
        // adds to the total.
        hidden.write("listed.txt\n");
    }
    test::FixtureDir dir;
};

TEST_F(ListingFixture, RecordsKindsIconsAndTotal)
{
    const ListingResult r = list(dir);
    ASSERT_TRUE(r.found);
    // 13 regular files, two folders and two links; "." and ".." are not listed. The sizes below
    // add up to 2205 bytes, to which the folders and the link to a folder add nothing.
    EXPECT_EQ(r.files.size(), 17u);
    // Every file's size counts once, folders none.
    EXPECT_EQ(r.total, 100 + 7 + 3 + 1 + 1 + 2048 + 5 + 6 + 1 + 10 + 1 + 4 + 7 /* dangling link text */ + 11 /* .hidden */);

    const auto m = byName(r);
    struct Expect {
        const char *name;
        const char *ext;
        int icon;
        bool isDir;
    };
    // The extension starts at the last dot, so it is ".gz" for archive.tar.gz and the whole name
    // for .gitignore. Folders have "DIR" instead, whatever their name. For the icon, folder comes
    // before read-only, read-only before hidden, and hidden before the type: notes.txt gets 54,
    // but the hidden listed.txt 23.
    const Expect cases[] = {
        {"archive.tar.gz", ".gz", 55, false},
        {"README", "", 7, false},
        {".gitignore", ".gitignore", 23, false}, // hidden by its dot
        {"Song.m4a", ".m4a", 36, false},
        {"SONG.M4A", ".M4A", 36, false},
        {"photo.Jpg", ".Jpg", 17, false},
        {"backup.zip", "DIR", 0, true},
        {"notes.txt", ".txt", 54, false},
        {"listed.txt", ".txt", 23, false},     // hidden by the .hidden file
        {".secret.txt", ".txt", 23, false},
        {"locked.txt", ".txt", 52, false},
        {".locked-hidden.txt", ".txt", 52, false}, // read-only wins over hidden
        {".hidden-folder", "DIR", 0, true},        // folder wins over hidden
        {"to-folder", "DIR", 0, true},             // a link to a folder opens like one
    };
    for (const Expect &c : cases) {
        SCOPED_TRACE(c.name);
        const auto it = m.find(QString::fromUtf8(c.name));
        // Fatal, because the iterator is read right after.
        ASSERT_NE(it, m.end());
        EXPECT_EQ(it->second.ext, QString::fromUtf8(c.ext));
        EXPECT_EQ(it->second.index, c.icon);
        EXPECT_EQ(it->second.isDir, c.isDir);
        if (c.isDir) {
            EXPECT_EQ(it->second.size, 0);
        }
    }
}

TEST_F(ListingFixture, AttributeBits)
{
    const auto m = byName(list(dir));
    EXPECT_EQ(m.at("notes.txt").FileAttrib, faArchive);
    EXPECT_EQ(m.at("locked.txt").FileAttrib, faArchive | faReadOnly);
    EXPECT_EQ(m.at(".secret.txt").FileAttrib, faArchive | faHidden);
    EXPECT_EQ(m.at("listed.txt").FileAttrib, faArchive | faHidden);
    // A folder carries no archive bit, unlike the regular files above.
    EXPECT_EQ(m.at("backup.zip").FileAttrib, faDirectory);
    EXPECT_EQ(m.at("to-folder").FileAttrib, faDirectory | faReparsePoint);
    // A dangling link is listed with its own data.
    EXPECT_EQ(m.at("dangling").FileAttrib, faReparsePoint);
    EXPECT_EQ(m.at("dangling").size, 7);
}

TEST_F(ListingFixture, NameThatIsNotUtf8KeepsItsBytes)
{
    const auto m = byName(list(dir));
    const QString name = decodeFileName(QByteArray("caf\xE9.txt"));
    ASSERT_TRUE(m.count(name));
    // The byte that is not UTF-8 survives decoding and encoding, so the record's name can still
    // open the file.
    EXPECT_EQ(encodeFileName(m.at(name).name), QByteArray("caf\xE9.txt"));
    EXPECT_EQ(m.at(name).ext, QStringLiteral(".txt"));
    EXPECT_EQ(m.at(name).size, 4);
    // For showing only: the byte has become U+FFFD here, and the file could not be found by this
    // text.
    EXPECT_EQ(displayFileName(m.at(name).name), QStringLiteral("caf\uFFFD.txt"));
    // The bytes reach the file again.
    struct stat st {};
    EXPECT_EQ(::stat(encodeFileName(dir.path() + m.at(name).name).constData(), &st), 0);
}

// 505 is 511 without 2 and 4, the hidden and system bits. Read-only entries still pass, so
// locked.txt stays while .locked-hidden.txt goes.
TEST_F(ListingFixture, HiddenAndSystemEntriesLeftOutWith505)
{
    const auto m = byName(list(dir, 505));
    for (const char *gone : {".gitignore", "listed.txt", ".secret.txt", ".locked-hidden.txt", ".hidden-folder", ".hidden"})
        EXPECT_FALSE(m.count(QString::fromUtf8(gone))) << gone;
    for (const char *kept : {"notes.txt", "locked.txt", "backup.zip", "README"})
        EXPECT_TRUE(m.count(QString::fromUtf8(kept))) << kept;
}

TEST_F(ListingFixture, SystemIconsLeaveIndexUnknown)
{
    // With system icons asked for, no index is taken from the extension table, and -1 marks it as
    // not known, for folders as well.
    for (const TFileRec &rec : list(dir, 511, true).files)
        EXPECT_EQ(rec.index, -1) << rec.name.toStdString();
}

TEST_F(ListingFixture, MaskAppliesToFoldersToo)
{
    dir.dir("folder.txt");
    QStringList names;
    // The upper-case mask also shows that case is ignored. Both lists are sorted, as the order of
    // the listing is not what is tested.
    for (const TFileRec &rec : list(dir, 511, false, QStringLiteral("*.TXT")).files)
        names << rec.name;
    names.sort();
    QStringList expected{QStringLiteral(".locked-hidden.txt"), QStringLiteral(".secret.txt"),
                         decodeFileName(QByteArray("caf\xE9.txt")), QStringLiteral("folder.txt"),
                         QStringLiteral("listed.txt"), QStringLiteral("locked.txt"), QStringLiteral("notes.txt")};
    expected.sort();
    EXPECT_EQ(names, expected);
}

TEST(Listing, EmptyFolderIsFoundWithNoEntries)
{
    test::FixtureDir dir;
    const ListingResult r = list(dir);
    EXPECT_TRUE(r.found); // "." and ".." were found
    EXPECT_TRUE(r.files.empty());
    EXPECT_EQ(r.total, 0);
}

// "Found" means that at least one entry passed both mask and filter, "." and ".." included. That
// tells an empty folder, which is found, from one that is missing or has no match.
TEST(Listing, NothingFound)
{
    test::FixtureDir dir;
    dir.file("a.doc");
    EXPECT_FALSE(list(dir, 511, false, QStringLiteral("*.txt")).found); // no name matches
    std::atomic_bool cancel{false};
    EXPECT_FALSE(listFolder(*systemDirectoryReader(), {dir.path() + QStringLiteral("missing/")}, cancel).found);
    // With no folder bit in the filter even "." and ".." are left out.
    test::FixtureDir empty;
    EXPECT_FALSE(list(empty, 0).found);
}

TEST(Listing, DatesKeepTheirOwnDaylightSavingOffset)
{
    test::FixtureDir dir;
    dir.file("winter");
    dir.file("summer");
    dir.setMTime("winter", 1704110400); // 2024-01-01 12:00 UTC = 13:00 CET
    dir.setMTime("summer", 1719835200); // 2024-07-01 12:00 UTC = 14:00 CEST
    // The zone is set only while the folder is listed. The dates are plain numbers by then, so the
    // checks below do not depend on it.
    const auto m = [&] {
        test::TimeZoneScope zone("Europe/Berlin");
        return byName(list(dir));
    }();
    // Dates count days, with the time as a fraction: 13:00 is 13/24. July 1 is 182 days later in
    // the leap year 2024, hence 45474. Using one offset for both files would put one of them an
    // hour off, about 0.04, far beyond the tolerance.
    const double day = 45292; // 2024-01-01
    EXPECT_NEAR(m.at("winter").date, day + 13.0 / 24, 1e-9);
    EXPECT_NEAR(m.at("summer").date, 45474 + 14.0 / 24, 1e-9); // 2024-07-01
}

struct MaskCase {
    const char *mask;
    const char *name;
    bool matches;
};

class MaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskTest, MatchesAsTheWindowsSearch)
{
    const MaskCase c = GetParam();
    EXPECT_EQ(WildcardMask(QString::fromUtf8(c.mask)).matches(QString::fromUtf8(c.name)), c.matches)
        << c.mask << " vs " << c.name;
}

// The less obvious rules: a final ".*" also matches a name with no dot, so "readme.*" takes README
// but not readmeX. Otherwise the dot must be there: "*.txt" refuses "txt". "?" stands for exactly
// one character, "*" also for none. Case is ignored beyond ASCII, full-width letters included, and
// an empty mask matches nothing.
INSTANTIATE_TEST_SUITE_P(Cases, MaskTest, ::testing::Values(
    MaskCase{"*.*", "README", true},
    MaskCase{"*.*", "a.b.c", true},
    MaskCase{"*.*", ".", true},
    MaskCase{"*", "anything.txt", true},
    MaskCase{"*.txt", "notes.TXT", true},
    MaskCase{"*.txt", "notes.txt.bak", false},
    MaskCase{"*.txt", "txt", false},
    MaskCase{"*.TXT", "Ärger.txt", true},
    MaskCase{"a?c", "abc", true},
    MaskCase{"a?c", "ac", false},
    MaskCase{"a?c", "abbc", false},
    MaskCase{"*report*", "Q3-REPORT-final.docx", true},
    MaskCase{"photo*.jpg", "photo.jpg", true},
    MaskCase{"readme.*", "README", true},
    MaskCase{"readme.*", "readme.md", true},
    MaskCase{"readme.*", "readmeX", false},
    MaskCase{"*.ｔｘｔ", "a.ＴＸＴ", true},
    MaskCase{"", "a", false},
    MaskCase{"写真*", "写真2024.png", true}));

// 7 is the index for whatever the table does not know, the empty extension included. The
// full-width ".ＴＸＴ" ends there as well, although the mask matching above does fold such letters.
TEST(FileIcons, ExtensionTableIsCaseInsensitiveAsciiOnly)
{
    EXPECT_EQ(extensionIconIndex(u".M4a"), 36);
    EXPECT_EQ(extensionIconIndex(u".dproj"), 14);
    EXPECT_EQ(extensionIconIndex(u".xlsx"), 30);
    EXPECT_EQ(extensionIconIndex(u".exe"), 5);
    EXPECT_EQ(extensionIconIndex(u".ＴＸＴ"), 7);
    EXPECT_EQ(extensionIconIndex(u"."), 7);
    EXPECT_EQ(extensionIconIndex(u""), 7);
    EXPECT_EQ(extensionIconIndex(u".unknownext"), 7);
}

} // namespace
