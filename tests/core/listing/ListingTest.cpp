/*
 * Builds real folders on disk, lists them through listFolder and checks the records, totals, error
 * codes and icon numbers that come back. The first tests share one small folder and find its
 * records by name; the later ones make readers with a chosen number of workers and compare their
 * listings record by record with the listing of a single worker. A hook called before an entry's
 * stat lets a test remove that entry or cancel the read halfway. Names, masks, icons and failure
 * texts are also checked on their own.
 */
#include "core/text/FileIcons.h"
#include "core/listing/Listing.h"
#include "core/listing/Wildcard.h"
#include "core/platform/DirectoryReader.h"
#include "core/platform/FileNames.h"
#include "support/core/CurrentFolder.h"
#include "support/core/FixtureDir.h"

#include <gtest/gtest.h>

#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

#include <map>

using namespace zelk;
using namespace zelk::platform;

namespace {

// Looking records up by name frees the tests from the order in which the folder gives its entries.
// If a name came twice, the later record would replace the earlier one, so a doubled entry shows
// only in the size of r.files.
std::map<QString, TFileRec> byName(const ListingResult &r)
{
    std::map<QString, TFileRec> m;
    for (const TFileRec &rec : r.files)
        m[rec.name] = rec;
    return m;
}

// The default filter 511 lets hidden entries through as well; tests that want some left out pass a
// smaller number.
ListingResult list(const test::FixtureDir &dir, int fileAttr = 511, bool systemIcons = false,
                   const QString &mask = QStringLiteral("*.*"))
{
    // Nothing sets this flag, so the read runs to its end.
    std::atomic_bool cancel{false};
    return listFolder(*systemDirectoryReader(), {dir.path(), mask, fileAttr, systemIcons}, cancel);
}

// The folder holds one example of each case the icon and attribute tests tell apart. Tests count
// its entries and add up its sizes, so a new entry here changes the expected 17 and the total as
// well.
class ListingFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir.file("archive.tar.gz", 100);
        dir.file("README", 7);
        dir.file(".gitignore", 3);
        dir.file("Song.m4a", 1);
        dir.file("SONG.M4A", 1);
        dir.file("photo.Jpg", 2048);
        dir.dir("backup.zip");
        dir.file("notes.txt", 5);
        // The name has no leading dot; it counts as hidden only because the .hidden file written
        // below names it.
        dir.file("listed.txt", 6);
        dir.file(".secret.txt", 1);
        dir.file("locked.txt", 10);
        // The mode comes after the content, since a file without a write bit could not be filled
        // by an ordinary user.
        dir.chmod("locked.txt", 0444);
        dir.file(".locked-hidden.txt", 1);
        dir.chmod(".locked-hidden.txt", 0444);
        dir.dir(".hidden-folder");
        dir.file("caf\xE9.txt", 4); // Latin-1 byte: not UTF-8
        dir.symlink("nowhere", "dangling");
        dir.symlink("backup.zip", "to-folder");
        dir.file(".hidden", 0);
        // Opening for writing empties the file and the line makes it 11 bytes long, ten letters
        // and a newline. QFile writes out its buffer when it is destroyed at the end of SetUp,
        // before the test body lists the folder.
        QFile hidden(dir.path() + QStringLiteral(".hidden"));
        ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
        hidden.write("listed.txt\n");
    }
    test::FixtureDir dir;
};

TEST_F(ListingFixture, RecordsKindsIconsAndTotal)
{
    const ListingResult r = list(dir);
    ASSERT_TRUE(r.found);
    // The 17 include both folders and both links, but not "." and "..". Song.m4a and SONG.M4A
    // count as two, since names differing only in case are separate entries.
    EXPECT_EQ(r.files.size(), 17u);
    // Every file's size counts once, folders none.
    EXPECT_EQ(r.total,
              100 + 7 + 3 + 1 + 1 + 2048 + 5 + 6 + 1 + 10 + 1 + 4 + 7 /* dangling link text */ + 11 /* .hidden */);

    const auto m = byName(r);
    struct Expect
    {
        const char *name;
        const char *ext;
        int icon;
        bool isDir;
    };
    // The extension starts at the last dot and keeps its case, so archive.tar.gz gives .gz and
    // .gitignore is extension from end to end. A folder gets the word DIR instead, even when its
    // name ends in .zip.
    const Expect cases[] = {
        {"archive.tar.gz", ".gz", 55, false},
        {"README", "", 7, false},
        {".gitignore", ".gitignore", 23, false}, // hidden by its dot
        {"Song.m4a", ".m4a", 36, false},
        {"SONG.M4A", ".M4A", 36, false},
        {"photo.Jpg", ".Jpg", 17, false},
        {"backup.zip", "DIR", 0, true},
        {"notes.txt", ".txt", 54, false},
        {"listed.txt", ".txt", 23, false}, // hidden by the .hidden file
        {".secret.txt", ".txt", 23, false},
        {"locked.txt", ".txt", 52, false},
        {".locked-hidden.txt", ".txt", 52, false}, // read-only wins over hidden
        {".hidden-folder", "DIR", 0, true},        // folder wins over hidden
        {"to-folder", "DIR", 0, true},             // a link to a folder opens like one
    };
    for (const Expect &c : cases) {
        SCOPED_TRACE(c.name);
        const auto it = m.find(QString::fromUtf8(c.name));
        // A missing name has to end the test here, because the checks below dereference the
        // iterator.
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
    // The bits are compared for equality, so a bit too many fails just as a missing one does.
    EXPECT_EQ(m.at("notes.txt").FileAttrib, faArchive);
    EXPECT_EQ(m.at("locked.txt").FileAttrib, faArchive | faReadOnly);
    EXPECT_EQ(m.at(".secret.txt").FileAttrib, faArchive | faHidden);
    EXPECT_EQ(m.at("listed.txt").FileAttrib, faArchive | faHidden);
    EXPECT_EQ(m.at("backup.zip").FileAttrib, faDirectory);
    // A link to a folder carries the folder's bit beside its own, while a link that leads nowhere
    // has only its own.
    EXPECT_EQ(m.at("to-folder").FileAttrib, faDirectory | faReparsePoint);
    // A dangling link is listed with its own data.
    EXPECT_EQ(m.at("dangling").FileAttrib, faReparsePoint);
    // The size of a dangling link is the length of its text, the seven letters of "nowhere".
    EXPECT_EQ(m.at("dangling").size, 7);
}

TEST_F(ListingFixture, NameThatIsNotUtf8KeepsItsBytes)
{
    const auto m = byName(list(dir));
    // The single byte E9 is not valid UTF-8, so an ordinary conversion would lose it.
    // decodeFileName has to keep it in the QString in a form that encodeFileName turns back into
    // the same byte.
    const QString name = decodeFileName(QByteArray("caf\xE9.txt"));
    ASSERT_TRUE(m.count(name));
    EXPECT_EQ(encodeFileName(m.at(name).name), QByteArray("caf\xE9.txt"));
    EXPECT_EQ(m.at(name).ext, QStringLiteral(".txt"));
    EXPECT_EQ(m.at(name).size, 4);
    // For display the byte becomes the replacement character U+FFFD. That text cannot be turned
    // back into the name, so file access must go through encodeFileName as below.
    EXPECT_EQ(displayFileName(m.at(name).name), QStringLiteral("caf\uFFFD.txt"));
    // The bytes reach the file again.
    struct stat st = {};
    EXPECT_EQ(::stat(encodeFileName(dir.path() + m.at(name).name).constData(), &st), 0);
}

TEST_F(ListingFixture, HiddenAndSystemEntriesLeftOutWith505)
{
    // 505 is 511 without the bits 2 and 4. Read-only entries stay: locked.txt is kept, while
    // .locked-hidden.txt goes because it is hidden too.
    const auto m = byName(list(dir, 505));
    for (const char *gone :
         {".gitignore", "listed.txt", ".secret.txt", ".locked-hidden.txt", ".hidden-folder", ".hidden"})
        EXPECT_FALSE(m.count(QString::fromUtf8(gone))) << gone;
    for (const char *kept : {"notes.txt", "locked.txt", "backup.zip", "README"})
        EXPECT_TRUE(m.count(QString::fromUtf8(kept))) << kept;
}

TEST_F(ListingFixture, SystemIconsLeaveIndexUnknown)
{
    // An index of -1 says that no icon number was chosen. The loop visits files, folders and links
    // alike, so the folder icon 0 must not appear here either.
    for (const TFileRec &rec : list(dir, 511, true).files)
        EXPECT_EQ(rec.index, -1) << rec.name.toStdString();
}

TEST_F(ListingFixture, MaskAppliesToFoldersToo)
{
    // The folder is added to the shared fixture before the listing, with a name that fits the mask
    // just as a file's would. The mask is in capitals and the names are not, so this also needs
    // matching that ignores case.
    dir.dir("folder.txt");
    QStringList names;
    for (const TFileRec &rec : list(dir, 511, false, QStringLiteral("*.TXT")).files)
        names << rec.name;
    // Both lists are sorted before the comparison, because the folder gives its names in no fixed
    // order.
    names.sort();
    QStringList expected{
        QStringLiteral(".locked-hidden.txt"), QStringLiteral(".secret.txt"), decodeFileName(QByteArray("caf\xE9.txt")),
        QStringLiteral("folder.txt"),         QStringLiteral("listed.txt"),  QStringLiteral("locked.txt"),
        QStringLiteral("notes.txt")};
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

TEST(Listing, NothingFound)
{
    test::FixtureDir dir;
    dir.file("a.doc");
    const ListingResult unmatched = list(dir, 511, false, QStringLiteral("*.txt"));
    // found tells whether a name matched and error whether the folder could be read. An unmatched
    // mask therefore gives false together with 0, and only the pair tells it from a folder that
    // failed to open.
    EXPECT_FALSE(unmatched.found); // no name matches
    EXPECT_EQ(unmatched.error, 0); // the folder was read
    std::atomic_bool cancel{false};
    // A folder that is not there, or a file in its place, says why.
    for (const auto &[path, error] :
         {std::pair{QStringLiteral("missing/"), ENOENT}, std::pair{QStringLiteral("a.doc/"), ENOTDIR}}) {
        // Only the path is given; the other fields of the request keep their defaults. The slash
        // after a.doc makes the system treat the file as a folder, which gives ENOTDIR.
        const ListingResult r = listFolder(*systemDirectoryReader(), {dir.path() + path}, cancel);
        EXPECT_FALSE(r.found) << path.toStdString();
        EXPECT_EQ(r.error, error) << path.toStdString();
    }
    // ENOENT and EACCES have complete texts of their own. For EIO only the part up to the bracket
    // is compared, which leaves the wording inside it open. Error 0 means there was no failure and
    // gives an empty text.
    EXPECT_EQ(listingFailureText(QStringLiteral("/x/"), ENOENT), QStringLiteral("フォルダーが見つかりません: /x/"));
    EXPECT_EQ(listingFailureText(QStringLiteral("/x/"), EACCES), QStringLiteral("アクセスが拒否されました: /x/"));
    EXPECT_TRUE(
        listingFailureText(QStringLiteral("/x/"), EIO).startsWith(QStringLiteral("フォルダーを読めません: /x/ (")));
    EXPECT_EQ(listingFailureText(QStringLiteral("/x/"), 0), QString());
    // With no folder bit in the filter even "." and ".." are left out.
    test::FixtureDir empty;
    EXPECT_FALSE(list(empty, 0).found);
}

// A listing is of an absolute path; any other one lists nothing, sets up
// no watch and measures no volume, whatever the current folder holds.
TEST(Listing, PathsThatAreNotAbsoluteListNothing)
{
    test::FixtureDir dir;
    dir.file("here.txt", 5);
    dir.dir("sub");
    // With the fixture as current folder, "sub/" and "./" name folders that really exist. A
    // listing that resolved relative paths would find them, so an empty result shows that the path
    // itself was refused.
    test::CurrentFolderScope current(dir.nativePath());
    std::atomic_bool cancel{false};
    WatchRequest watch;
    // Watching is asked for, so a watch that is missing below comes from the path and not from the
    // request.
    watch.wanted = true;
    watch.options = {evt_CREATE, evt_DELETE};
    for (const QString &path : {QString(), QStringLiteral("sub/"), QStringLiteral("./")}) {
        SCOPED_TRACE(path.toStdString());
        const ListingResult r = listFolder(*systemDirectoryReader(), {path}, cancel);
        EXPECT_FALSE(r.found);
        EXPECT_TRUE(r.files.empty());
        // A refused path must leave all three parts of the snapshot empty: the listing, the watch
        // and the volume's size.
        const FolderSnapshot s = snapshotFolder(*systemDirectoryReader(), {path}, 0, watch, cancel);
        EXPECT_FALSE(s.listing.found);
        EXPECT_TRUE(s.listing.files.empty());
        EXPECT_FALSE(s.watch.isValid());
        EXPECT_FALSE(s.watch.canPoll());
        EXPECT_TRUE(s.space.mountPoint.isEmpty());
        EXPECT_EQ(s.space.totalBytes, 0);
    }
    // The same folder by its absolute path: listed, watched and measured.
    const FolderSnapshot s = snapshotFolder(*systemDirectoryReader(), {dir.path()}, 0, watch, cancel);
    EXPECT_TRUE(s.listing.found);
    // The two entries are here.txt and sub, the same ones the relative paths could have reached.
    EXPECT_EQ(s.listing.files.size(), 2u);
    EXPECT_TRUE(s.watch.isValid() || s.watch.canPoll()); // canPoll: the system's watches used up
    EXPECT_GT(s.space.totalBytes, 0);
}

TEST(Listing, DatesKeepTheirOwnDaylightSavingOffset)
{
    test::FixtureDir dir;
    dir.file("winter");
    dir.file("summer");
    dir.setMTime("winter", 1704110400); // 2024-01-01 12:00 UTC = 13:00 CET
    dir.setMTime("summer", 1719835200); // 2024-07-01 12:00 UTC = 14:00 CEST
    // The zone is in force while the folder is listed, which is when the times become local dates.
    // The records hold plain numbers, so the checks after the lambda no longer depend on it.
    const auto m = [&] {
        test::TimeZoneScope zone("Europe/Berlin");
        return byName(list(dir));
    }();
    // Dates count in days, with the time of day as the fraction. From 1 January to 1 July 2024 is
    // 182 days, as February has 29, so 45292 + 182 = 45474. Using one offset for both files would
    // put one of them wrong by 1/24, far beyond the tolerance of 1e-9.
    const double day = 45292; // 2024-01-01
    EXPECT_NEAR(m.at("winter").date, day + 13.0 / 24, 1e-9);
    EXPECT_NEAR(m.at("summer").date, 45474 + 14.0 / 24, 1e-9); // 2024-07-01
}

// The mask and the name are UTF-8 text; the test converts both before matching.
struct MaskCase
{
    const char *mask;
    const char *name;
    bool matches;
};

class MaskTest : public ::testing::TestWithParam<MaskCase>
{};

// "*.*" takes names without a dot, and "readme.*" takes plain README, but "*.txt" refuses "txt"
// and "readme.*" refuses "readmeX". A question mark stands for exactly one character: "a?c"
// matches abc, but neither ac nor abbc. An empty mask does not match "a".
TEST_P(MaskTest, MatchesAsTheWindowsSearch)
{
    const MaskCase c = GetParam();
    EXPECT_EQ(WildcardMask(QString::fromUtf8(c.mask)).matches(QString::fromUtf8(c.name)), c.matches)
        << c.mask << " vs " << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MaskTest,
    ::testing::Values(MaskCase{"*.*", "README", true}, MaskCase{"*.*", "a.b.c", true}, MaskCase{"*.*", ".", true},
                      MaskCase{"*", "anything.txt", true}, MaskCase{"*.txt", "notes.TXT", true},
                      MaskCase{"*.txt", "notes.txt.bak", false}, MaskCase{"*.txt", "txt", false},
                      MaskCase{"*.TXT", "Ärger.txt", true}, MaskCase{"a?c", "abc", true}, MaskCase{"a?c", "ac", false},
                      MaskCase{"a?c", "abbc", false}, MaskCase{"*report*", "Q3-REPORT-final.docx", true},
                      MaskCase{"photo*.jpg", "photo.jpg", true}, MaskCase{"readme.*", "README", true},
                      MaskCase{"readme.*", "readme.md", true}, MaskCase{"readme.*", "readmeX", false},
                      MaskCase{"*.ｔｘｔ", "a.ＴＸＴ", true}, MaskCase{"", "a", false},
                      MaskCase{"写真*", "写真2024.png", true}));

// An extension that is not in the table gives 7, as do a lone dot and an empty text. Full-width
// letters are not folded here, so ".ＴＸＴ" gets 7 as well, although the masks above treat ｔｘｔ and
// ＴＸＴ as equal.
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

namespace {

// Threads of this process now.
int threadCount()
{
    // Linux keeps one folder per running thread under /proc/self/task, so their number is the
    // number of threads.
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Path, mask and filter are the same for each reader, so a difference between two listings can
// only come from the reader or from a change on disk.
ListingResult listWith(const std::shared_ptr<DirectoryReader> &reader, const QString &path,
                       const std::atomic_bool &cancel)
{
    return listFolder(*reader, {path, QStringLiteral("*.*"), 511, false}, cancel);
}

// The hook's second argument is the entry's name as raw bytes. With several workers it may be
// called from different threads at once, so the hooks below count in atomics.
std::shared_ptr<DirectoryReader> readerWith(int workers,
                                            std::function<void(const QString &, const QByteArray &)> beforeStat = {})
{
    return makeSystemDirectoryReader({workers, std::move(beforeStat)});
}

// Every kind of entry a folder can hold, and enough plain files that the
// names come in several batches and every thread gets shares.
class EveryKindOfEntry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Sizes run from 0 to 96 and start over, and each third name ends in .Jpg. File 3 is a
        // .Jpg of 3 bytes and file 98 a .txt of 98 - 97 = 1 byte, so neighbours differ and a
        // record given to the wrong name is noticed.
        for (int i = 0; i < kFiles; ++i)
            dir.file("file number " + QByteArray::number(i) + (i % 3 ? ".txt" : ".Jpg"), i % 97);
        dir.dir("folder");
        dir.dir("folder.zip");
        dir.dir(".hidden-folder");
        dir.file(".dot-file", 3);
        dir.symlink("file number 1.txt", "link to a file");
        dir.symlink("folder", "link to a folder");
        dir.symlink("nowhere", "dangling link");
        dir.symlink("loop", "loop"); // follows to nothing but itself
        // A named pipe is neither a file nor a folder; the tests expect it with faSystem alone.
        ASSERT_EQ(mkfifo((dir.nativePath() + "fifo").constData(), 0644), 0);
        dir.file("unreadable file", 5);
        // Mode 0 stops the file from being opened, not from being asked about. A stat needs search
        // permission on the folder only, so the size 5 is still expected.
        dir.chmod("unreadable file", 0);
        dir.dir("unreadable folder");
        dir.chmod("unreadable folder", 0);
        dir.file("read-only", 8);
        dir.chmod("read-only", 0444);
        dir.file("caf\xE9 latin-1.txt", 4); // not UTF-8
        dir.file("\xFF\xFE broken", 2);     // not UTF-8 at all
        dir.file("日本語の名前.txt", 6);
    }
    // TearDown runs before the members are destroyed, so the folder can be entered again by the
    // time dir goes.
    void TearDown() override { dir.chmod("unreadable folder", 0755); }
    static constexpr int kFiles = 5000;
    test::FixtureDir dir;
};

// The asserts leave this helper only, not the test that called it. The size check must come before
// the loop, which uses the index of a for b as well. Unequal names end the loop, because the
// remaining fields would then belong to different entries.
void expectSameRecords(const ListingResult &a, const ListingResult &b)
{
    ASSERT_EQ(a.found, b.found);
    ASSERT_EQ(a.files.size(), b.files.size());
    EXPECT_EQ(a.total, b.total);
    for (size_t i = 0; i < a.files.size(); ++i) {
        const TFileRec &l = a.files[i], &r = b.files[i];
        SCOPED_TRACE(l.name.toStdString());
        ASSERT_EQ(l.name, r.name); // same order: the folder's own
        EXPECT_EQ(l.ext, r.ext);
        EXPECT_EQ(l.isDir, r.isDir);
        EXPECT_EQ(l.size, r.size);
        EXPECT_EQ(l.date, r.date);
        EXPECT_EQ(l.FileAttrib, r.FileAttrib);
        EXPECT_EQ(l.index, r.index);
    }
}

TEST_F(EveryKindOfEntry, ParallelListingGivesTheRecordsOfOneThread)
{
    const std::atomic_bool cancel{false};
    const ListingResult one = listWith(readerWith(1), dir.path(), cancel);
    ASSERT_TRUE(one.found);
    // By hand SetUp adds four folders, four links, the pipe and six files, which makes 15 beside
    // the numbered ones.
    EXPECT_EQ(one.files.size(), size_t(kFiles) + 15);
    const auto m = byName(one);
    EXPECT_EQ(m.at("fifo").FileAttrib, faSystem);
    EXPECT_EQ(m.at("dangling link").FileAttrib, faReparsePoint);
    EXPECT_EQ(m.at("link to a folder").FileAttrib, faDirectory | faReparsePoint);
    EXPECT_EQ(m.at("unreadable folder").FileAttrib, faDirectory | faReadOnly);
    EXPECT_EQ(m.at("unreadable file").size, 5);
    EXPECT_EQ(m.at("read-only").FileAttrib, faArchive | faReadOnly);
    EXPECT_TRUE(m.count(decodeFileName(QByteArray("\xFF\xFE broken"))));
    // One worker is the reference and is left out. The others cover an uneven split, more workers
    // than many machines have cores, and 0, which must give a full listing too.
    for (int workers : {2, 3, 8, 32, 0}) {
        SCOPED_TRACE(workers);
        expectSameRecords(one, listWith(readerWith(workers), dir.path(), cancel));
    }
    // The reader everybody uses is one of them.
    expectSameRecords(one, listWith(std::shared_ptr<DirectoryReader>(systemDirectoryReader()), dir.path(), cancel));
}

TEST_F(EveryKindOfEntry, EntriesThatCannotBeReadAreListedWithWhatTheFolderSays)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser reads a folder without search permission all the same";
    dir.dir("locked");
    dir.file("locked/inside.txt", 9);
    dir.dir("locked/sub");
    // Read permission without search permission lets the names be listed while a stat of each one
    // fails.
    dir.chmod("locked", 0444); // names readable, their data not
    const std::atomic_bool cancel{false};
    const ListingResult one = listWith(readerWith(1), dir.path() + QStringLiteral("locked/"), cancel);
    // The mode is put back before the checks, so that an ASSERT ending the test early does not
    // leave a locked folder behind.
    dir.chmod("locked", 0755);
    const auto m = byName(one);
    ASSERT_EQ(m.size(), 2u);
    // The folder's own entries still tell files from folders, which is where these two bits come
    // from. An entry that may not be read is thus kept, unlike one that has vanished.
    EXPECT_EQ(m.at("inside.txt").FileAttrib, faArchive);
    EXPECT_EQ(m.at("sub").FileAttrib, faDirectory);
    dir.chmod("locked", 0444);
    expectSameRecords(one, listWith(readerWith(4), dir.path() + QStringLiteral("locked/"), cancel));
    dir.chmod("locked", 0755);
}

struct VanishCase
{
    const char *name;
    const char *kind; // how it is made and removed
};

// Each case is run with one worker and with four, since both ways of reading have to drop the
// entry.
class EntryGoneBeforeItsStat : public ::testing::TestWithParam<std::tuple<VanishCase, int>>
{};

TEST_P(EntryGoneBeforeItsStat, IsNotListed)
{
    const auto [c, workers] = GetParam();
    test::FixtureDir dir;
    for (int i = 0; i < 300; ++i)
        dir.file("keep " + QByteArray::number(i), i);
    const QByteArray victim(c.name);
    const QByteArray kind(c.kind);
    // Both kinds of link end in the last branch. "keep 1" exists and "nowhere" does not, so the
    // removed link is once a working and once a dangling one.
    if (kind == "file")
        dir.file(victim, 10);
    else if (kind == "folder")
        dir.dir(victim);
    else
        dir.symlink(kind == "link" ? "keep 1" : "nowhere", victim);
    const QByteArray victimPath = dir.nativePath() + victim;
    std::atomic_int removed{0};
    // The reader removes the entry after the folder's names were read and
    // just before the entry's own data is asked for.
    const auto reader = readerWith(workers, [&](const QString &, const QByteArray &name) {
        if (name == victim)
            removed += (kind == "folder" ? ::rmdir(victimPath.constData()) : ::unlink(victimPath.constData())) == 0;
    });
    const std::atomic_bool cancel{false};
    const ListingResult r = listWith(reader, dir.path(), cancel);
    // The hook adds 1 only when the removal succeeded. A 1 here proves that the entry was there
    // and went during this read; without it the test could pass with nothing removed.
    EXPECT_EQ(removed.load(), 1);
    const auto m = byName(r);
    EXPECT_FALSE(m.count(QString::fromUtf8(victim))) << "listed as a row dated 1899/12/30";
    EXPECT_EQ(m.size(), 300u);
    // The sizes 0 to 299 add up to 44850. The 10 bytes of a removed file must not be in the total.
    qint64 total = 0;
    for (int i = 0; i < 300; ++i)
        total += i;
    EXPECT_EQ(r.total, total);
    // Date 0 is the day from which dates are counted, so it would mark a record whose data was
    // never filled in.
    for (const TFileRec &rec : r.files)
        EXPECT_GT(rec.date, 0) << rec.name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EntryGoneBeforeItsStat,
    ::testing::Combine(::testing::Values(VanishCase{"victim.txt", "file"}, VanishCase{"victim folder", "folder"},
                                         VanishCase{"victim link", "link"}, VanishCase{"victim dangling", "dangling"}),
                       ::testing::Values(1, 4)));

TEST_F(EveryKindOfEntry, ACancelMidwayStopsTheReadAndLeavesNoWorkerBehind)
{
    std::atomic_bool cancel{false};
    std::atomic_int statted{0};
    std::atomic_bool afterReturn{false};
    std::atomic_int lateCalls{0};
    // Each call gets its own number from the atomic counter, so exactly one call sees 500 and sets
    // the flag. Calls made after the listing returned are counted separately.
    const auto reader = readerWith(8, [&](const QString &, const QByteArray &) {
        if (afterReturn.load())
            ++lateCalls;
        if (++statted == 500)
            cancel = true;
    });
    // Counted before the read, so threads that were already there are not mistaken for workers
    // left behind.
    const int before = threadCount();
    listWith(reader, dir.path(), cancel);
    afterReturn = true;
    // Every worker of the read was joined before it returned.
    EXPECT_LE(threadCount(), before);
    EXPECT_EQ(lateCalls.load(), 0);
    // Each worker finishes at most the share it had when the cancel came.
    EXPECT_GE(statted.load(), 500);
    // The bound is 2500 of 5000 files. It leaves the eight workers up to 1999 more calls after the
    // cancel to finish their shares, yet fails if the read goes through the whole folder.
    EXPECT_LT(statted.load(), kFiles / 2);
}

} // namespace
