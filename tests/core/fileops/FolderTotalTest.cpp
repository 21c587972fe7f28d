// The folder total without a window: what it counts, what it skips, links
// and their loops, refused folders, cancellation and its two workers.
#include "core/fileops/FolderTotal.h"
#include "core/platform/DirectoryReader.h"
#include "core/platform/FileNames.h"
#include "support/core/FixtureDir.h"
#include "support/core/TreeTotals.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelk;
using zelk::test::FixtureDir;
using zelk::test::physicalTotal;
namespace fs = std::filesystem;

namespace {

// The real folders at and below `root`, links not followed.
int physicalFolders(const QByteArray &root)
{
    int count = 1;
    // The iterator does not yield its starting folder, hence the count from 1. It does not descend
    // into links, but is_directory() looks through them, so a link to a folder must be ruled out
    // by itself.
    for (const auto &entry : fs::recursive_directory_iterator(root.toStdString()))
        if (entry.is_directory() && !entry.is_symlink())
            ++count;
    return count;
}

// Follows links: for a link this gives the length of its target, where linkSize() gives that of
// the link.
qint64 fileSize(const QByteArray &path)
{
    return qint64(fs::file_size(path.toStdString()));
}

// A link's own length.
qint64 linkSize(const QByteArray &path)
{
    // For a symbolic link lstat() reports the length of the target text, so a link to
    // "nowhere-to-be-found" has 19 bytes. If the call fails the test fails and the zeroed struct
    // gives 0.
    struct stat st = {};
    EXPECT_EQ(::lstat(path.constData(), &st), 0);
    return qint64(st.st_size);
}

// A reader that offers only the listing's read(): the folder total then
// runs on the interface's own implementation, as it does for test readers.
class ListingOnlyReader final : public platform::DirectoryReader
{
public:
    bool read(const QString &path, const std::function<bool(const QString &)> &wanted,
              const std::function<void(platform::DirEntry &)> &visit, const std::atomic_bool &cancel) override
    {
        return platform::systemDirectoryReader()->read(path, wanted, visit, cancel);
    }
};

// Hands every call on, and records which folders were entered.
// The system reader's readSizes, after `before` has seen the path; a path
// it refuses cannot be read.
class GatedSizesReader final : public platform::DirectoryReader
{
public:
    // Must be set before the count starts, as calling an empty std::function throws. Workers call
    // it at the same time, so it has to lock whatever it shares.
    std::function<bool(const QByteArray &)> before;
    bool read(const QString &, const std::function<bool(const QString &)> &,
              const std::function<void(platform::DirEntry &)> &, const std::atomic_bool &) override
    {
        // Every listing fails, so a count through this reader gets its sizes from readSizes()
        // alone.
        return false;
    }
    bool readSizes(const QByteArray &path, platform::FolderSizes &out,
                   const std::function<bool(quint64, quint64)> &enter, const std::atomic_bool &cancel) override
    {
        if (!before(path)) {
            // Cleared so that a refused folder hands its caller no sizes.
            out = {};
            return false;
        }
        return platform::systemDirectoryReader()->readSizes(path, out, enter, cancel);
    }
};

class RecordingReader final : public platform::DirectoryReader
{
public:
    explicit RecordingReader(platform::DirectoryReader &inner) : m_inner(inner) {}
    bool read(const QString &path, const std::function<bool(const QString &)> &wanted,
              const std::function<void(platform::DirEntry &)> &visit, const std::atomic_bool &cancel) override
    {
        return m_inner.read(path, wanted, visit, cancel);
    }
    bool readSizes(const QByteArray &path, platform::FolderSizes &out,
                   const std::function<bool(quint64, quint64)> &enter, const std::atomic_bool &cancel) override
    {
        // Refused before the inner reader is asked, so such a folder never shows up in "entered".
        if (refused.count(path)) {
            out = {};
            return false;
        }
        return m_inner.readSizes(
            path, out,
            [&](quint64 device, quint64 inode) {
                // The count decides first, by device and inode, which name a folder whatever path
                // led to it. Only folders it agrees to read are recorded; one it turns down, such
                // as a folder met again through a link, is not.
                const bool go = enter(device, inode);
                if (go) {
                    // Workers enter folders at the same time. The lock also covers onEnter, so its
                    // calls never overlap, but it must not start a read through this reader:
                    // entering a folder there would wait for the same mutex.
                    std::lock_guard lock(m_mutex);
                    entered.push_back({device, inode});
                    if (onEnter)
                        onEnter();
                }
                return go;
            },
            cancel);
    }

    // Full native paths, compared byte for byte with what the count asks for. The workers look in
    // here without the lock, so it must be filled before the count starts.
    std::set<QByteArray> refused;  // folders that refuse to be read
    std::function<void()> onEnter; // called for each folder entered
    // Device and inode of each folder, in the order of entry. The tests read it once the count has
    // returned.
    std::vector<std::pair<quint64, quint64>> entered;

private:
    // Not owned: the inner reader must outlive this one.
    platform::DirectoryReader &m_inner;
    std::mutex m_mutex;
};

// One fixture tree: how to build it (under "tree", with "outside" beside it
// for what links lead out to), the folder refused to the count (if any), and
// what the count must give, worked out from the tree by the test's own walk.
struct TotalCase
{
    const char *name;
    std::function<void(FixtureDir &dir)> build;
    // Called once the tree is built. The base is the fixture's path with its trailing "/", so
    // names are appended to it directly.
    std::function<qint64(const QByteArray &base)> expected;
    QByteArray refused = {}; // relative to the fixture
    // With -1 the number of folders is not checked; that none is read twice is checked in every
    // case.
    int foldersRead = -1;    // when known: the folders each read once
};

std::vector<TotalCase> totalCases()
{
    // The share that lies in the tree itself. Cases whose links bring in more add it to this, and
    // the refused case subtracts from it.
    const auto tree = [](const QByteArray &base) { return physicalTotal(base + "tree"); };
    return {
        {"HiddenFilesCountLikeAnyOther",
         [](FixtureDir &d) {
             // Dot names are one way to hide an entry, and a listing in a ".hidden" file is
             // another, used here for a.txt. All of it counts: 100 + 7 + 33, and the 6 bytes of
             // ".hidden" itself, give 146.
             d.dir("tree");
             d.file("tree/a.txt", 100);
             d.file("tree/.secret", 7);
             d.dir("tree/.cache");
             d.file("tree/.cache/blob", 33);
             test::writeFile(d.path() + "tree/.hidden", "a.txt\n");
         },
         tree},
        {"NestedFoldersAndLargeFilesAndByteNames",
         [](FixtureDir &d) {
             d.dir("tree");
             d.dir("tree/x");
             d.dir("tree/x/y");
             d.dir("tree/x/y/z");
             d.file("tree/one", 1);
             d.file("tree/x/ten", 10);
             d.file("tree/x/y/hundred", 100);
             d.file("tree/x/y/z/thousand", 1000);
             // 5 GiB is 5368709120 bytes, more than 32 bits can hold, so a sum kept in a narrower
             // type would show. The cast comes before the shift because 5 << 30 would overflow an
             // int.
             d.file("tree/x/y/z/large", qint64(5) << 30); // sparse: its length counts, not its blocks
             d.dir("tree/caf\xe9");                       // not UTF-8
             d.file("tree/caf\xe9/\xff\xfe", 64);
         },
         tree},
        {"EmptyFolder", [](FixtureDir &d) { d.dir("tree"); }, tree, {}, 1},
        {"LinksBackToTheTreeEndAndCountNothingTwice",
         [](FixtureDir &d) {
             // The four links all lead to folders that are in the tree anyway, and add nothing for
             // themselves: the total is 3 + 5 + 11 = 19, from three folders each read once.
             d.dir("tree");
             d.dir("tree/sub");
             d.dir("tree/sub/deep");
             d.file("tree/top", 3);
             d.file("tree/sub/f", 5);
             d.file("tree/sub/deep/g", 11);
             d.symlink("..", "tree/sub/up");           // to its parent
             d.symlink(".", "tree/sub/self");          // to itself
             d.symlink("../..", "tree/sub/deep/top2"); // to the tree's root
             d.symlink(d.nativePath() + "tree", "tree/sub/deep/absolute");
         },
         tree,
         {},
         3},
        {"LinkToASiblingCountsItOnce",
         [](FixtureDir &d) {
             // Folder "b" can be reached by its own name and by two links. Whichever way the count
             // takes first, its 50 bytes are added once, which gives 70 with a/f.
             d.dir("tree");
             d.dir("tree/a");
             d.dir("tree/b");
             d.file("tree/a/f", 20);
             d.file("tree/b/f", 50);
             d.symlink("../b", "tree/a/to-b");
             d.symlink("b", "tree/also-b");
         },
         tree,
         {},
         3},
        {"FolderOutsideReachedByTwoLinksCountsOnce",
         [](FixtureDir &d) {
             // What lies outside is counted when a link leads there, but once for both links: 1 +
             // 300 + 30 = 331, from tree, sub, outside and outside/in.
             d.dir("tree");
             d.dir("tree/sub");
             d.file("tree/x", 1);
             d.dir("outside");
             d.dir("outside/in");
             d.file("outside/f", 300);
             d.file("outside/in/g", 30);
             d.symlink(d.nativePath() + "outside", "tree/l1");
             d.symlink(d.nativePath() + "outside", "tree/sub/l2");
         },
         [tree](const QByteArray &base) { return tree(base) + physicalTotal(base + "outside"); },
         {},
         4},
        {"LinkToAFileCountsItsTarget",
         [](FixtureDir &d) {
             d.dir("tree");
             d.file("tree/a", 100);
             d.symlink("a", "tree/la");
             d.dir("outside");
             d.file("outside/o", 77);
             d.symlink(d.nativePath() + "outside/o", "tree/lo");
         },
         [tree](const QByteArray &base) {
             // Unlike folders, files are not held to one count: "a" counts as itself and again
             // through "la", so the total is 100 + 100 + 77 = 277.
             return tree(base) + fileSize(base + "tree/a") + fileSize(base + "outside/o");
         }},
        {"DanglingLinkCountsItsOwnLength",
         [](FixtureDir &d) {
             // With no target to measure, the link stands for itself: 3 + 19 = 22.
             d.dir("tree");
             d.file("tree/a", 3);
             d.symlink("nowhere-to-be-found", "tree/gone");
         },
         [tree](const QByteArray &base) { return tree(base) + linkSize(base + "tree/gone"); }},
        {"RefusedSubfolderAddsNothingAndTheRestCounts",
         [](FixtureDir &d) {
             // The refusal takes everything below it along, "deeper" included: 10 + 40 = 50
             // remain, and only "tree" and "tree/z" are read.
             d.dir("tree");
             d.file("tree/a", 10);
             d.dir("tree/locked");
             d.file("tree/locked/b", 20);
             d.dir("tree/locked/deeper");
             d.file("tree/locked/deeper/c", 30);
             d.dir("tree/z");
             d.file("tree/z/d", 40);
         },
         [tree](const QByteArray &base) { return tree(base) - physicalTotal(base + "tree/locked"); }, "tree/locked", 2},
        {"MissingFolderGivesZero", [](FixtureDir &) {}, tree, {}, 0},
    };
}

enum class ReaderKind { System, ListingOnly };

struct TotalParam
{
    // An index into totalCases(), which is built anew at each call and so must give the same cases
    // in the same order every time.
    size_t index;
    ReaderKind reader;
    int workers;
};

// GoogleTest finds this by argument-dependent lookup and uses it in its messages; without it a
// parameter would be printed as raw bytes.
void PrintTo(const TotalParam &p, std::ostream *os)
{
    *os << totalCases()[p.index].name << (p.reader == ReaderKind::System ? ", system reader" : ", listing's reader")
        << ", " << p.workers << " workers";
}

class FolderTotalTable : public ::testing::TestWithParam<TotalParam>
{};

TEST_P(FolderTotalTable, GivesTheSumOfEveryFileOnce)
{
    // A copy, because the vector is a temporary that is gone at the end of this statement.
    const TotalCase c = totalCases()[GetParam().index];
    FixtureDir dir;
    c.build(dir);
    const QByteArray base = dir.nativePath();
    const qint64 expected = c.expected(base);

    ListingOnlyReader listingOnly;
    platform::DirectoryReader &inner = GetParam().reader == ReaderKind::System
        ? *platform::systemDirectoryReader()
        : static_cast<platform::DirectoryReader &>(listingOnly);
    // The recorder wraps either reader, so refusals and repeated reads are checked in the same way
    // for both.
    RecordingReader reader(inner);
    if (!c.refused.isEmpty())
        reader.refused.insert(base + c.refused);
    std::atomic_bool cancel{false};
    // The window hands the shown folder with its trailing "/".
    const QString root = dir.path() + QStringLiteral("tree/");
    EXPECT_EQ(GetFolderSize(reader, root, cancel, GetParam().workers), expected);

    // No folder was read twice.
    const std::set<std::pair<quint64, quint64>> distinct(reader.entered.begin(), reader.entered.end());
    // A folder entered twice shrinks the set but not the list: four entries with one repeated
    // would give 3 against 4.
    EXPECT_EQ(distinct.size(), reader.entered.size());
    if (c.foldersRead >= 0) {
        EXPECT_EQ(int(reader.entered.size()), c.foldersRead);
    }
}

std::vector<TotalParam> totalParams()
{
    std::vector<TotalParam> params;
    // Each case runs with both readers and with one and two workers, four tests per case; all must
    // give the same total.
    for (size_t i = 0; i < totalCases().size(); ++i)
        for (ReaderKind reader : {ReaderKind::System, ReaderKind::ListingOnly})
            for (int workers : {1, 2})
                params.push_back({i, reader, workers});
    return params;
}

INSTANTIATE_TEST_SUITE_P(Trees, FolderTotalTable, ::testing::ValuesIn(totalParams()),
                         [](const ::testing::TestParamInfo<TotalParam> &info) {
                             // The reader and the number of workers are part of the name, as a
                             // case's name alone would repeat: "EmptyFolder_System_2Workers".
                             return std::string(totalCases()[info.param.index].name)
                                 + (info.param.reader == ReaderKind::System ? "_System" : "_ListingOnly") + "_"
                                 + std::to_string(info.param.workers) + "Workers";
                         });

// The check of the counted total on the real folders: the "refused" case
// once more, refused by the system this time. As root (who reads any
// folder) the count runs in a child process that has become another user.
TEST(FolderTotal, FolderTheSystemRefusesAddsNothing)
{
    FixtureDir dir;
    // A temporary folder is open to its owner alone. The other user that the child may become has
    // to get through it, and needs the modes set below to read the rest.
    dir.chmod("", 0755);
    dir.dir("tree");
    dir.file("tree/a", 10);
    dir.dir("tree/locked");
    dir.file("tree/locked/b", 20);
    dir.dir("tree/z");
    dir.file("tree/z/c", 40);
    for (const char *folder : {"tree", "tree/z"})
        dir.chmod(folder, 0755);
    for (const char *file : {"tree/a", "tree/locked/b", "tree/z/c"})
        dir.chmod(file, 0644);
    const QByteArray base = dir.nativePath();
    // Worked out before the folder is closed, since the test's own walk could not enter it
    // afterwards: 70 - 20 = 50.
    const qint64 expected = physicalTotal(base + "tree") - physicalTotal(base + "tree/locked");
    dir.chmod("tree/locked", 0);
    const QString root = dir.path() + QStringLiteral("tree");

    const auto count = [&root] {
        std::atomic_bool cancel{false};
        return GetFolderSize(*platform::systemDirectoryReader(), root, cancel, 2);
    };
    // Mode 0 shuts out the owner as well, so an ordinary user can count right here.
    if (geteuid() != 0) {
        EXPECT_EQ(count(), expected);
        return;
    }
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        const gid_t nobody = 65534;
        // Stays -1 if the child cannot become the other user, so the parent sees a wrong total and
        // not one counted as root.
        qint64 total = -1;
        // The order is fixed: once setuid() has given up root, the groups could no longer be
        // changed.
        if (setgroups(0, nullptr) == 0 && setgid(nobody) == 0 && setuid(nobody) == 0)
            total = count();
        const ssize_t written = ::write(pipeFds[1], &total, sizeof total);
        // Leaves without running destructors, so the child does not remove the fixture that the
        // parent still uses.
        _exit(written == sizeof total ? 0 : 1);
    }
    ::close(pipeFds[1]);
    qint64 total = -2;
    // The eight bytes are written in one call, below the size up to which pipe writes are atomic,
    // so one read gets them all. The parent has closed its own write end by now, so a child that
    // dies early gives 0 here and no endless wait.
    const ssize_t got = ::read(pipeFds[0], &total, sizeof total);
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(got, ssize_t(sizeof total));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(total, expected);
}

// A tree of 8 x 8 folders with a file in each.
void buildWideTree(FixtureDir &dir)
{
    dir.dir("tree");
    for (int i = 0; i < 8; ++i) {
        const QByteArray top = "tree/d" + QByteArray::number(i);
        dir.dir(top);
        for (int j = 0; j < 8; ++j) {
            dir.dir(top + "/e" + QByteArray::number(j));
            // The sizes run from 1 to 64 without repeating and sum to 2080.
            dir.file(top + "/e" + QByteArray::number(j) + "/f", 1 + i * 8 + j);
        }
    }
}

class FolderTotalWorkers : public ::testing::TestWithParam<int>
{};

TEST_P(FolderTotalWorkers, CancelStopsTheCount)
{
    FixtureDir dir;
    buildWideTree(dir);
    const QByteArray root = dir.nativePath() + "tree";
    const int workers = GetParam();
    std::atomic_bool cancel{false};
    RecordingReader reader(*platform::systemDirectoryReader());
    std::atomic_int entered{0};
    constexpr int cancelAt = 3;
    reader.onEnter = [&] {
        if (++entered == cancelAt)
            cancel = true;
    };
    const qint64 total = GetFolderSize(reader, QString::fromUtf8(root), cancel, workers);
    // The folders being read when the flag was set are the last.
    EXPECT_LE(entered.load(), cancelAt + workers - 1);
    EXPECT_LT(total, physicalTotal(root));
}

INSTANTIATE_TEST_SUITE_P(Workers, FolderTotalWorkers, ::testing::Values(1, 2));

// Two workers read two folders at the same time: each read of a subfolder
// waits until another is under way too.
TEST(FolderTotal, TwoWorkersReadTwoFoldersAtOnce)
{
    FixtureDir dir;
    buildWideTree(dir);
    const QByteArray root = dir.nativePath() + "tree";
    std::mutex mutex;
    std::condition_variable changed;
    int reading = 0, most = 0;
    GatedSizesReader reader;
    reader.before = [&](const QByteArray &path) {
        // The root is read alone, since its subfolders are known only afterwards. Waiting here for
        // a second reader would just run into the timeout.
        if (path == root)
            return true;
        std::unique_lock lock(mutex);
        ++reading;
        most = std::max(most, reading);
        changed.notify_all();
        // The condition is the peak and not the current number: once two reads have met, nobody
        // waits again, not even the last folder, which may have no partner. The timeout turns a
        // count that never overlaps into a failure, not a hang.
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return most >= 2; });
        --reading;
        return true;
    };
    std::atomic_bool cancel{false};
    EXPECT_EQ(GetFolderSize(reader, QString::fromUtf8(root), cancel, 2), physicalTotal(root));
    // Checks both sides: two reads did overlap, and never more than the two workers asked for.
    EXPECT_EQ(most, 2);
    EXPECT_EQ(physicalFolders(root), 1 + 8 + 64);
}

// The root's entries are joined to it with one "/".
TEST(FolderTotal, TheRootsSubfoldersAreAskedForByTheirOwnPaths)
{
    std::vector<QByteArray> asked;
    std::mutex mutex;
    GatedSizesReader refusing;
    refusing.before = [&](const QByteArray &path) {
        std::lock_guard lock(mutex);
        asked.push_back(path);
        // Only "/" is read. Every subfolder is refused after its path has been noted, so the count
        // does not walk the whole machine.
        return path == "/";
    };
    std::atomic_bool cancel{false};
    GetFolderSize(refusing, QStringLiteral("/"), cancel, 2);
    std::set<QByteArray> expected{"/"};
    for (const auto &entry : fs::directory_iterator("/"))
        if (entry.is_directory())
            expected.insert(QByteArray::fromStdString(entry.path().string()));
    EXPECT_EQ(std::set<QByteArray>(asked.begin(), asked.end()), expected);
    // The sets would hide a path asked for twice; the sizes show it.
    EXPECT_EQ(asked.size(), expected.size());
}

} // namespace
