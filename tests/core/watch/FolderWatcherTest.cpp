#include "core/watch/plFolderWatcher.h"

#include "core/base/TaskRunner.h"
#include "core/platform/FileNames.h"
#include "support/core/FixtureDir.h"

#include <QDir>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <mutex>
#include <thread>
#include <iterator>
#include <memory>
#include <ostream>
#include <tuple>
#include <vector>

using namespace zelk;
using zelk::test::FixtureDir;

namespace {

// One OnChange call as the handler saw it.
struct Note {
    int event = 0;
    QString before, beforeName, after, afterName;
    bool operator==(const Note &) const = default;
};

void PrintTo(const Note &n, std::ostream *os)
{
    *os << "{0x" << std::hex << n.event << std::dec << ", \"" << n.before.toStdString() << "\" ("
        << n.beforeName.toStdString() << "), \"" << n.after.toStdString() << "\" (" << n.afterName.toStdString()
        << ")}";
}

constexpr int kRenameItem = 0x1, kCreate = 0x2, kDelete = 0x4, kMkDir = 0x8, kRmDir = 0x10,
              kAttributes = 0x800, kUpdateDir = 0x1000, kUpdateItem = 0x2000, kRenameFolder = 0x20000;

// The options the main window's watcher runs with (mask 0x2119F).
const TplFolderEventOptions kWindowOptions{evt_RENAMEITEM, evt_CREATE,      evt_DELETE,
                                           evt_MKDIR,      evt_RMDIR,       evt_DRIVEREMOVED,
                                           evt_DRIVEADD,   evt_UPDATEDIR,   evt_RENAMEFOLDER};
const TplFolderEventOptions kDefaultOptions{evt_RENAMEITEM, evt_CREATE,    evt_DELETE,     evt_MKDIR,
                                            evt_RMDIR,      evt_UPDATEDIR, evt_UPDATEITEM, evt_RENAMEFOLDER};

// Plain system calls on bytes, so that any name can be made.
void touch(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    ::close(fd);
}
void append(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0) << path.constData();
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
}
void makeDir(const QByteArray &path) { ASSERT_EQ(::mkdir(path.constData(), 0755), 0) << path.constData(); }
void move(const QByteArray &from, const QByteArray &to)
{
    ASSERT_EQ(::rename(from.constData(), to.constData()), 0) << from.constData();
}
void remove(const QByteArray &path) { ASSERT_EQ(::unlink(path.constData()), 0) << path.constData(); }
void removeDir(const QByteArray &path) { ASSERT_EQ(::rmdir(path.constData()), 0) << path.constData(); }

// A watcher on "<base>/w" with "<base>/out" beside it, recording every
// OnChange.
class FolderWatcherTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        base.dir("w");
        base.dir("out");
        QObject::connect(&watcher, &TplFolderWatcher::OnChange, &watcher,
                         [this](int e, const QString &b, const QString &bn, const QString &a, const QString &an) {
                             notes.push_back({e, b, bn, a, an});
                         });
    }

    // "<base>/" + relative, as bytes for the system calls.
    QByteArray at(const char *relative) const { return base.nativePath() + relative; }
    // The full path the watcher reports for `relative`; "" stays empty.
    QString full(const QByteArray &relative) const
    {
        return relative.isEmpty() ? QString() : base.path() + platform::decodeFileName(relative);
    }
    Note note(int event, const QByteArray &before, const QByteArray &after = {}) const
    {
        const QString b = full(before), a = full(after);
        return {event, b, folderEventFileName(b), a, folderEventFileName(a)};
    }

    bool start(TplFolderEventOptions options, bool recursive = false)
    {
        watcher.setDirectory(base.path() + u'w');
        watcher.setOptions(options);
        watcher.setRecursive(recursive);
        return watcher.StartWatch();
    }

    // Waits for `count` notes and for every change the system has queued so
    // far to be passed on: anything extra has arrived by then, however slow
    // the machine. (The kernel queues a change before the call that makes it
    // returns.)
    void settle(size_t count)
    {
        (void)QTest::qWaitFor([&] { return notes.size() >= count && !watcher.hasUndelivered(); }, 20000);
    }

    FixtureDir base;
    TplFolderWatcher watcher;
    std::vector<Note> notes;
};

struct ChangeCase {
    const char *title;
    TplFolderEventOptions options;
    bool recursive;
    std::function<void(FolderWatcherTest &)> prepare; // before the watch starts
    std::function<void(FolderWatcherTest &)> act;     // while watching
    std::vector<std::tuple<int, QByteArray, QByteArray>> expected; // code, before, after (relative)
};

class FolderWatcherChanges : public FolderWatcherTest, public ::testing::WithParamInterface<ChangeCase>
{
};

void PrintTo(const ChangeCase &c, std::ostream *os) { *os << c.title; }

TEST_P(FolderWatcherChanges, ReportsTheChangeWithItsPaths)
{
    const ChangeCase &c = GetParam();
    if (c.prepare)
        c.prepare(*this);
    ASSERT_TRUE(start(c.options, c.recursive));
    c.act(*this);

    std::vector<Note> expected;
    for (const auto &[event, before, after] : c.expected)
        expected.push_back(note(event, before, after));
    settle(expected.size());
    EXPECT_EQ(notes, expected);
}

using T = FolderWatcherTest;

const ChangeCase kChanges[] = {
    {"file created", kWindowOptions, false, nullptr, [](T &t) { touch(t.at("w/new.txt")); },
     {{kCreate, "w/new.txt", ""}}},
    {"file created and closed, default options", kDefaultOptions, false, nullptr,
     [](T &t) { touch(t.at("w/new.txt")); },
     {{kCreate, "w/new.txt", ""}, {kUpdateItem, "w/new.txt", ""}}},
    {"folder created", kWindowOptions, false, nullptr, [](T &t) { makeDir(t.at("w/New folder")); },
     {{kMkDir, "w/New folder", ""}}},
    {"file deleted", kWindowOptions, false, [](T &t) { touch(t.at("w/old.txt")); },
     [](T &t) { remove(t.at("w/old.txt")); }, {{kDelete, "w/old.txt", ""}}},
    {"folder removed", kWindowOptions, false, [](T &t) { makeDir(t.at("w/d")); },
     [](T &t) { removeDir(t.at("w/d")); }, {{kRmDir, "w/d", ""}}},
    {"file renamed", kWindowOptions, false, [](T &t) { touch(t.at("w/a.txt")); },
     [](T &t) { move(t.at("w/a.txt"), t.at("w/b.txt")); }, {{kRenameItem, "w/a.txt", "w/b.txt"}}},
    {"folder renamed", kWindowOptions, false, [](T &t) { makeDir(t.at("w/d")); },
     [](T &t) { move(t.at("w/d"), t.at("w/e")); }, {{kRenameFolder, "w/d", "w/e"}}},
    {"file moved out", kWindowOptions, false, [](T &t) { touch(t.at("w/a.txt")); },
     [](T &t) { move(t.at("w/a.txt"), t.at("out/a.txt")); }, {{kDelete, "w/a.txt", ""}}},
    {"file moved in", kWindowOptions, false, [](T &t) { touch(t.at("out/a.txt")); },
     [](T &t) { move(t.at("out/a.txt"), t.at("w/a.txt")); }, {{kCreate, "w/a.txt", ""}}},
    {"folder moved out", kWindowOptions, false, [](T &t) { makeDir(t.at("w/d")); },
     [](T &t) { move(t.at("w/d"), t.at("out/d")); }, {{kRmDir, "w/d", ""}}},
    {"folder moved in", kWindowOptions, false, [](T &t) { makeDir(t.at("out/d")); },
     [](T &t) { move(t.at("out/d"), t.at("w/d")); }, {{kMkDir, "w/d", ""}}},
    {"rename over an existing file", kWindowOptions, false,
     [](T &t) { touch(t.at("w/a.txt")); touch(t.at("w/b.txt")); },
     [](T &t) { move(t.at("w/a.txt"), t.at("w/b.txt")); }, {{kRenameItem, "w/a.txt", "w/b.txt"}}},
    {"attributes changed", {evt_ATTRIBUTES}, false, [](T &t) { touch(t.at("w/a.txt")); },
     [](T &t) { ASSERT_EQ(::chmod(t.at("w/a.txt").constData(), 0600), 0); }, {{kAttributes, "w/a.txt", ""}}},
    {"file written", {evt_UPDATEITEM}, false, [](T &t) { touch(t.at("w/a.txt")); },
     [](T &t) { append(t.at("w/a.txt")); }, {{kUpdateItem, "w/a.txt", ""}}},
    {"watched folder moved away", kWindowOptions, false, nullptr,
     [](T &t) { move(t.at("w"), t.at("w2")); }, {{kUpdateDir, "w", ""}}},
    {"watched folder deleted", kWindowOptions, false, nullptr, [](T &t) { removeDir(t.at("w")); },
     {{kUpdateDir, "w", ""}}},
    // The creation is left out of the options: only the deletion arrives.
    {"options filter", {evt_DELETE}, false, nullptr,
     [](T &t) { touch(t.at("w/a.txt")); append(t.at("w/a.txt")); remove(t.at("w/a.txt")); },
     {{kDelete, "w/a.txt", ""}}},
    {"not recursive: a subfolder is not watched", kWindowOptions, false, [](T &t) { makeDir(t.at("w/sub")); },
     [](T &t) { touch(t.at("w/sub/deep.txt")); touch(t.at("w/marker")); }, {{kCreate, "w/marker", ""}}},
    {"recursive: a subfolder is watched", kWindowOptions, true,
     [](T &t) { makeDir(t.at("w/sub")); makeDir(t.at("w/sub/deeper")); },
     [](T &t) { touch(t.at("w/sub/a.txt")); touch(t.at("w/sub/deeper/b.txt")); },
     {{kCreate, "w/sub/a.txt", ""}, {kCreate, "w/sub/deeper/b.txt", ""}}},
    {"recursive: what a new folder holds is reported", kWindowOptions, true, nullptr,
     [](T &t) {
         makeDir(t.at("w/n"));
         makeDir(t.at("w/n/m"));
         touch(t.at("w/n/m/f.txt"));
     },
     {{kMkDir, "w/n", ""}, {kMkDir, "w/n/m", ""}, {kCreate, "w/n/m/f.txt", ""}}},
    {"recursive: a renamed subfolder keeps its watch under the new name", kWindowOptions, true,
     [](T &t) { makeDir(t.at("w/s")); },
     [](T &t) { move(t.at("w/s"), t.at("w/t")); touch(t.at("w/t/f.txt")); },
     {{kRenameFolder, "w/s", "w/t"}, {kCreate, "w/t/f.txt", ""}}},
    {"recursive: a rename between subfolders", kWindowOptions, true,
     [](T &t) { makeDir(t.at("w/s")); makeDir(t.at("w/t")); touch(t.at("w/s/f.txt")); },
     [](T &t) { move(t.at("w/s/f.txt"), t.at("w/t/g.txt")); }, {{kRenameItem, "w/s/f.txt", "w/t/g.txt"}}},
    {"recursive: a folder moved out is no longer watched", kWindowOptions, true,
     [](T &t) { makeDir(t.at("w/s")); },
     [](T &t) { move(t.at("w/s"), t.at("out/s")); touch(t.at("out/s/f.txt")); touch(t.at("w/marker")); },
     {{kRmDir, "w/s", ""}, {kCreate, "w/marker", ""}}},
};

INSTANTIATE_TEST_SUITE_P(Inotify, FolderWatcherChanges, ::testing::ValuesIn(kChanges));

TEST(FolderEventOptions, MasksFollowTheTable)
{
    const struct {
        TplFolderEventOption option;
        qint32 mask;
    } table[] = {
        {evt_RENAMEITEM, 0x1},         {evt_CREATE, 0x2},           {evt_DELETE, 0x4},
        {evt_MKDIR, 0x8},              {evt_RMDIR, 0x10},           {evt_MEDIAINSERTED, 0x20},
        {evt_MEDIAREMOVED, 0x40},      {evt_DRIVEREMOVED, 0x80},    {evt_DRIVEADD, 0x100},
        {evt_NETSHARE, 0x200},         {evt_NETUNSHARE, 0x400},     {evt_ATTRIBUTES, 0x800},
        {evt_UPDATEDIR, 0x1000},       {evt_UPDATEITEM, 0x2000},    {evt_SERVERDISCONNECT, 0x4000},
        {evt_UPDATEIMAGE, 0x8000},     {evt_DRIVEADDGUI, 0x10000},  {evt_RENAMEFOLDER, 0x20000},
        {evt_FREESPACE, 0x40000},      {evt_ASSOCCHANGED, 0x8000000}, {evt_DISKEVENTS, 0x2381F},
        {evt_GLOBALEVENTS, 0xC0581E0}, {evt_ALLEVENTS, 0x7FFFFFFF},
    };
    ASSERT_EQ(std::size(table), size_t(kFolderEventOptionCount));
    for (size_t i = 0; i < std::size(table); ++i) {
        EXPECT_EQ(int(table[i].option), int(i));
        EXPECT_EQ(folderEventMask(table[i].option), table[i].mask) << i;
        EXPECT_EQ(folderEventMask(TplFolderEventOptions{table[i].option}), table[i].mask) << i;
    }
    EXPECT_EQ(folderEventMask(kDefaultOptions), 0x2301F);
    EXPECT_EQ(folderEventMask(kWindowOptions), 0x2119F);
    EXPECT_EQ(folderEventMask(TplFolderEventOptions{}), 0);
    EXPECT_EQ(kDefaultOptions.ordinalBits(), (1u << 0) | (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4)
                                                 | (1u << 12) | (1u << 13) | (1u << 17));
}

TEST(FolderEventOptions, DefaultsOfANewWatcher)
{
    TplFolderWatcher w;
    EXPECT_TRUE(w.Recursive());
    EXPECT_EQ(folderEventMask(w.Options()), 0x2301F);
    EXPECT_TRUE(w.Directory().isEmpty());
    EXPECT_FALSE(w.isWatching());
}

TEST(FolderEventFileName, IsTheTextAfterTheLastSlash)
{
    const struct {
        const char *path, *name;
    } table[] = {
        {"/home/u/a.txt", "a.txt"}, {"/home/u/dir", "dir"}, {"/a", "a"}, {"/", ""},
        {"", ""}, {"/x/a:b.txt", "a:b.txt"}, {"/x/.hidden", ".hidden"},
    };
    for (const auto &c : table)
        EXPECT_EQ(folderEventFileName(QString::fromUtf8(c.path)), QString::fromUtf8(c.name)) << c.path;
}

TEST_F(FolderWatcherTest, RepeatFilterDropsAnExactRepeatOnly)
{
    watcher.setOptions(TplFolderEventOptions::fromOrdinalBits(~0u));
    const QString a = QStringLiteral("/x/a.txt"), b = QStringLiteral("/x/b.txt"), dir = QStringLiteral("/x");
    const struct {
        int event;
        QString before, after;
        bool passes;
    } steps[] = {
        {kCreate, a, {}, true},
        {kCreate, a, {}, false},                // the same again
        {kCreate, b, {}, true},                 // another path
        {kDelete, b, {}, true},                 // another code
        {kRenameItem, a, b, true},
        {kRenameItem, a, QStringLiteral("/x/B.txt"), true}, // the after path differs, case alone
        {kRenameItem, a, QStringLiteral("/x/B.txt"), false},
        {kUpdateDir, dir, {}, true},
        {kUpdateDir, dir, {}, true},            // a folder-wide change is never a repeat
        {kUpdateDir, dir, {}, true},
        {kCreate, a, {}, true},
    };
    size_t expected = 0;
    for (const auto &s : steps) {
        watcher.deliver(s.event, s.before, s.after);
        if (s.passes)
            ++expected;
        ASSERT_EQ(notes.size(), expected) << std::hex << s.event << ' ' << s.before.toStdString();
        if (s.passes) {
            EXPECT_EQ(notes.back(),
                      (Note{s.event, s.before, folderEventFileName(s.before), s.after, folderEventFileName(s.after)}));
        }
    }
}

// Watches that the kernel is not asked for: a descriptor that never has
// anything to read, and watch ids made up. A test of what the watcher does
// with notifications it is handed then depends on nothing outside it (not
// on how many inotify instances the user's other programs hold: 128 at most
// for every program of the user together, other test runs included).
class QuietInotify final : public platform::InotifySystem
{
public:
    int init() override { return ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }
    int addWatch(int, const QByteArray &, quint32) override { return ++m_lastWatch; }
    void removeWatch(int, int) override {}

private:
    int m_lastWatch = 0;
};

TEST_F(FolderWatcherTest, RepeatFilterIgnoresCodesOutsideTheOptionsAndSurvivesARestart)
{
    watcher.setSystem(std::make_shared<QuietInotify>());
    ASSERT_TRUE(start(kWindowOptions));
    const QString a = full("w/a.txt");
    watcher.deliver(kCreate, a, {});
    watcher.deliver(kUpdateItem, a, {}); // not in the window's options: dropped unseen
    watcher.deliver(kAttributes, a, {}); // likewise
    watcher.deliver(kCreate, a, {});     // still a repeat of the creation
    watcher.StopWatch();
    watcher.deliver(kCreate, a, {});
    ASSERT_TRUE(watcher.StartWatch());
    watcher.deliver(kCreate, a, {});
    EXPECT_EQ(notes, std::vector<Note>{note(kCreate, "w/a.txt")});
}

TEST_F(FolderWatcherTest, RepeatedFolderUpdatesFromTheKernelAllArrive)
{
    ASSERT_TRUE(start(kWindowOptions));
    // Two moves of the watched folder itself: two folder-wide changes.
    move(at("w"), at("w2"));
    settle(1);
    move(at("w2"), at("w3"));
    settle(2);
    EXPECT_EQ(notes, (std::vector<Note>{note(kUpdateDir, "w"), note(kUpdateDir, "w")}));
}

TEST_F(FolderWatcherTest, StopWatchStopsTheEvents)
{
    ASSERT_TRUE(start(kWindowOptions));
    EXPECT_TRUE(watcher.isWatching());
    touch(at("w/queued.txt")); // queued but never read
    watcher.StopWatch();
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_TRUE(watcher.watchedFolder().isEmpty());
    touch(at("w/after.txt"));
    // Its descriptor is closed: there is nothing left that could deliver.
    QCoreApplication::processEvents();
    EXPECT_TRUE(notes.empty());

    // And a new start watches again.
    ASSERT_TRUE(watcher.StartWatch());
    touch(at("w/again.txt"));
    settle(1);
    EXPECT_EQ(notes, std::vector<Note>{note(kCreate, "w/again.txt")});
}

TEST_F(FolderWatcherTest, DestroyingAWatcherWhileWatchingIsClean)
{
    auto w = std::make_unique<TplFolderWatcher>();
    w->setDirectory(base.path() + u'w');
    ASSERT_TRUE(w->StartWatch());
    touch(at("w/a.txt"));
    w.reset();
    // What the watcher left to be deleted later goes now, with nothing of it
    // reaching the destroyed watcher (the sanitizers would say so).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

TEST_F(FolderWatcherTest, StartWatchFailsOnWhatCannotBeWatched)
{
    const QString cases[] = {
        base.path() + QStringLiteral("missing"),
        base.path() + QStringLiteral("plain.txt"), // a file, not a folder
    };
    base.file("plain.txt");
    for (const QString &dir : cases) {
        watcher.setDirectory(dir);
        EXPECT_FALSE(watcher.StartWatch()) << dir.toStdString();
        EXPECT_FALSE(watcher.isWatching());
    }
}

TEST_F(FolderWatcherTest, DirectoryForms)
{
    const QString w = base.path() + u'w';
    const struct {
        QString directory, watched;
    } table[] = {
        {w, w},
        {w + u'/', w},
        {w + QStringLiteral("//"), w},
        {QStringLiteral("/"), QStringLiteral("/")},
        {QString(), QDir::homePath()}, // no folder given: the home folder
    };
    for (const auto &c : table) {
        watcher.setDirectory(c.directory);
        watcher.setRecursive(false);
        ASSERT_TRUE(watcher.StartWatch()) << c.directory.toStdString();
        EXPECT_EQ(watcher.watchedFolder(), c.watched);
        watcher.StopWatch();
    }

    // A trailing "/" does not leak into the reported paths.
    watcher.setDirectory(w + u'/');
    ASSERT_TRUE(watcher.StartWatch());
    touch(at("w/a.txt"));
    settle(1);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.front().before, w + QStringLiteral("/a.txt"));
}

TEST_F(FolderWatcherTest, ANameThatIsNotUtf8KeepsItsBytes)
{
    ASSERT_TRUE(start(kWindowOptions));
    const QByteArray name("caf\xE9-\xFF.txt");
    touch(at("w/") + name);
    settle(1);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].event, kCreate);
    EXPECT_EQ(platform::encodeFileName(notes[0].before), at("w/") + name);
    EXPECT_EQ(platform::encodeFileName(notes[0].beforeName), name);
    EXPECT_TRUE(notes[0].after.isEmpty());
    // Through the reported path the file can be reached again (and must be
    // removed by bytes: the temporary folder's cleanup cannot name it).
    remove(platform::encodeFileName(notes[0].before));
}

TEST_F(FolderWatcherTest, AHandlerThatRestartsTheWatchIsSafe)
{
    // The window lists the folder again from its handler, which stops and
    // starts the watch while a batch is being delivered.
    int restarts = 0;
    QObject::connect(&watcher, &TplFolderWatcher::OnChange, &watcher, [&] {
        ++restarts;
        ASSERT_TRUE(watcher.StartWatch());
    });
    ASSERT_TRUE(start(kWindowOptions));
    for (int i = 0; i < 20; ++i)
        touch(at("w/f") + QByteArray::number(i));
    settle(1);
    EXPECT_GE(restarts, 1);
    // The rest of that batch went with the old watch; the new one works.
    const size_t seen = notes.size();
    touch(at("w/later"));
    settle(seen + 1);
    EXPECT_EQ(notes.back(), note(kCreate, "w/later"));
}

TEST_F(FolderWatcherTest, ABurstOfCreationsArrivesWhole)
{
    ASSERT_TRUE(start(kWindowOptions));
    constexpr int count = 1000;
    for (int i = 0; i < count; ++i)
        touch(at("w/file") + QByteArray::number(i));
    settle(count);
    ASSERT_EQ(notes.size(), size_t(count));
    QSet<QString> names;
    for (const Note &n : notes) {
        EXPECT_EQ(n.event, kCreate);
        names.insert(n.beforeName);
    }
    EXPECT_EQ(names.size(), count);
    EXPECT_TRUE(names.contains(QStringLiteral("file0")));
    EXPECT_TRUE(names.contains(QStringLiteral("file999")));
}

} // namespace

namespace {

// The kernel refusing watches, as it does when other programs have used up
// the user's inotify limits; everything else is the real system.
class RefusingInotify final : public platform::InotifySystem
{
public:
    bool refuseInstances = false;
    bool refuseWatches = true;
    int init() override
    {
        if (refuseInstances) {
            errno = EMFILE;
            return -1;
        }
        return platform::InotifySystem::init();
    }
    int addWatch(int fd, const QByteArray &path, quint32 mask) override
    {
        if (refuseWatches) {
            errno = ENOSPC;
            return -1;
        }
        return platform::InotifySystem::addWatch(fd, path, mask);
    }
};

class PollingWatchTest : public FolderWatcherTest, public ::testing::WithParamInterface<bool>
{
public:
    void SetUp() override
    {
        FolderWatcherTest::SetUp();
        refusing->refuseInstances = GetParam();
        refusing->refuseWatches = !GetParam();
        watcher.setSystem(refusing);
        // The checks run on a worker of a runner, as the window's do.
        watcher.setOffThread([this](std::function<platform::FolderStamp()> check,
                                    std::function<void(platform::FolderStamp)> done) {
            ++checks;
            runner.start(
                QStringLiteral("check"),
                [check = std::move(check), this](TaskContext &) {
                    {
                        std::lock_guard lock(threadsMutex);
                        checkThreads.push_back(std::this_thread::get_id());
                    }
                    return check();
                },
                std::move(done));
        });
    }
    void TearDown() override { runner.shutdown(1000); }

    std::shared_ptr<RefusingInotify> refusing = std::make_shared<RefusingInotify>();
    TaskRunner runner;
    int checks = 0;
    std::mutex threadsMutex;
    std::vector<std::thread::id> checkThreads;
};

TEST_P(PollingWatchTest, ARefusedWatchChecksTheFolderEveryTwoSeconds)
{
    ASSERT_TRUE(start(kWindowOptions));
    EXPECT_FALSE(watcher.isWatching());
    ASSERT_TRUE(watcher.isPolling());

    // Unchanged, a check reports nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return checks >= 1 && runner.liveThreads() == 0; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(notes.empty());

    touch(at("w/new.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notes.empty(); }, 10000));
    EXPECT_EQ(notes.front(), note(kUpdateDir, "w"));
    // Never on this thread.
    {
        std::lock_guard lock(threadsMutex);
        ASSERT_FALSE(checkThreads.empty());
        for (std::thread::id id : checkThreads)
            EXPECT_NE(id, std::this_thread::get_id());
    }

    // A removal is a change too.
    remove(at("w/new.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notes.size() >= 2; }, 10000));
    EXPECT_EQ(notes.back(), note(kUpdateDir, "w"));

    // Stopped, it checks no more.
    watcher.StopWatch();
    EXPECT_FALSE(watcher.isPolling());

    // The next watch the system accepts listens again.
    refusing->refuseInstances = false;
    refusing->refuseWatches = false;
    ASSERT_TRUE(start(kWindowOptions));
    EXPECT_TRUE(watcher.isWatching());
    EXPECT_FALSE(watcher.isPolling());
    notes.clear();
    touch(at("w/again.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notes.empty(); }, 5000));
    EXPECT_EQ(notes.front(), note(kCreate, "w/again.txt"));
}

TEST_P(PollingWatchTest, AMissingFolderIsNotCheckedEither)
{
    watcher.setDirectory(base.path() + QStringLiteral("gone"));
    watcher.setOptions(kWindowOptions);
    EXPECT_FALSE(watcher.StartWatch());
    EXPECT_FALSE(watcher.isPolling());
}

INSTANTIATE_TEST_SUITE_P(Refused, PollingWatchTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Instance" : "Watch");
                         });

} // namespace
