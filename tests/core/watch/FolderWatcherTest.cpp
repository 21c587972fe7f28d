// The watcher on the real kernel: each kind of change with its paths,
// starts and stops, the forms of Directory, names as bytes, bursts.
#include "WatcherFixture.h"

#include "support/core/CurrentFolder.h"

#include <QDir>
#include <QSet>

#include <functional>
#include <tuple>

using namespace zelk;
using namespace zelk::test;

namespace {

// One row of the table below. The notes are compared whole and in order, so a missing, extra or
// swapped one fails the row.
struct ChangeCase
{
    const char *title;
    TplFolderEventOptions options;
    bool recursive;
    std::function<void(FolderWatcherTest &)> prepare;              // before the watch starts
    std::function<void(FolderWatcherTest &)> act;                  // while watching
    std::vector<std::tuple<int, QByteArray, QByteArray>> expected; // code, before, after (relative)
};

// Adds the row as a parameter to the common fixture. gtest builds a new fixture object for each
// row, so no row sees the notes of another.
class FolderWatcherChanges : public FolderWatcherTest, public ::testing::WithParamInterface<ChangeCase>
{};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of ChangeCase.
// Without it a failing row would be printed as raw bytes instead of its title.
void PrintTo(const ChangeCase &c, std::ostream *os)
{
    *os << c.title;
}

TEST_P(FolderWatcherChanges, ReportsTheChangeWithItsPaths)
{
    const ChangeCase &c = GetParam();
    // Rows with nothing to set up hold nullptr here, and calling an empty std::function throws.
    if (c.prepare)
        c.prepare(*this);
    // Started only after the preparation, so that the files and folders made there are not
    // reported as changes.
    ASSERT_TRUE(start(c.options, c.recursive));
    c.act(*this);

    std::vector<Note> expected;
    for (const auto &[event, before, after] : c.expected)
        expected.push_back(note(event, before, after));
    settle(expected.size());
    EXPECT_EQ(notes, expected);
}

using T = FolderWatcherTest;

// The same touch gives one note with the window's options and two with the defaults, because only
// the defaults hold evt_UPDATEITEM. A move is a rename when both ends are watched; with one end
// outside it is reported as a deletion or a creation, and for a folder as kRmDir or kMkDir.
const ChangeCase kChanges[] = {
    {"file created",
     kWindowOptions,
     false,
     nullptr,
     [](T &t) { touch(t.at("w/new.txt")); },
     {{kCreate, "w/new.txt", ""}}},
    {"file created and closed, default options",
     kDefaultOptions,
     false,
     nullptr,
     [](T &t) { touch(t.at("w/new.txt")); },
     {{kCreate, "w/new.txt", ""}, {kUpdateItem, "w/new.txt", ""}}},
    {"folder created",
     kWindowOptions,
     false,
     nullptr,
     [](T &t) { makeDir(t.at("w/New folder")); },
     {{kMkDir, "w/New folder", ""}}},
    {"file deleted",
     kWindowOptions,
     false,
     [](T &t) { touch(t.at("w/old.txt")); },
     [](T &t) { remove(t.at("w/old.txt")); },
     {{kDelete, "w/old.txt", ""}}},
    {"folder removed",
     kWindowOptions,
     false,
     [](T &t) { makeDir(t.at("w/d")); },
     [](T &t) { removeDir(t.at("w/d")); },
     {{kRmDir, "w/d", ""}}},
    {"file renamed",
     kWindowOptions,
     false,
     [](T &t) { touch(t.at("w/a.txt")); },
     [](T &t) { move(t.at("w/a.txt"), t.at("w/b.txt")); },
     {{kRenameItem, "w/a.txt", "w/b.txt"}}},
    {"folder renamed",
     kWindowOptions,
     false,
     [](T &t) { makeDir(t.at("w/d")); },
     [](T &t) { move(t.at("w/d"), t.at("w/e")); },
     {{kRenameFolder, "w/d", "w/e"}}},
    {"file moved out",
     kWindowOptions,
     false,
     [](T &t) { touch(t.at("w/a.txt")); },
     [](T &t) { move(t.at("w/a.txt"), t.at("out/a.txt")); },
     {{kDelete, "w/a.txt", ""}}},
    {"file moved in",
     kWindowOptions,
     false,
     [](T &t) { touch(t.at("out/a.txt")); },
     [](T &t) { move(t.at("out/a.txt"), t.at("w/a.txt")); },
     {{kCreate, "w/a.txt", ""}}},
    {"folder moved out",
     kWindowOptions,
     false,
     [](T &t) { makeDir(t.at("w/d")); },
     [](T &t) { move(t.at("w/d"), t.at("out/d")); },
     {{kRmDir, "w/d", ""}}},
    {"folder moved in",
     kWindowOptions,
     false,
     [](T &t) { makeDir(t.at("out/d")); },
     [](T &t) { move(t.at("out/d"), t.at("w/d")); },
     {{kMkDir, "w/d", ""}}},
    {"rename over an existing file",
     kWindowOptions,
     false,
     [](T &t) {
         // Both files exist, so the move replaces b.txt. That shows as the rename alone, with no
         // deletion of the old b.txt.
         touch(t.at("w/a.txt"));
         touch(t.at("w/b.txt"));
     },
     [](T &t) { move(t.at("w/a.txt"), t.at("w/b.txt")); },
     {{kRenameItem, "w/a.txt", "w/b.txt"}}},
    {"attributes changed",
     {evt_ATTRIBUTES},
     false,
     [](T &t) { touch(t.at("w/a.txt")); },
     [](T &t) { ASSERT_EQ(::chmod(t.at("w/a.txt").constData(), 0600), 0); },
     {{kAttributes, "w/a.txt", ""}}},
    {"file written",
     {evt_UPDATEITEM},
     false,
     [](T &t) { touch(t.at("w/a.txt")); },
     [](T &t) { append(t.at("w/a.txt")); },
     {{kUpdateItem, "w/a.txt", ""}}},
    {"watched folder moved away",
     kWindowOptions,
     false,
     nullptr,
     [](T &t) { move(t.at("w"), t.at("w2")); },
     {{kUpdateDir, "w", ""}}},
    {"watched folder deleted",
     kWindowOptions,
     false,
     nullptr,
     [](T &t) { removeDir(t.at("w")); },
     {{kUpdateDir, "w", ""}}},
    // The creation is left out of the options: only the deletion arrives.
    {"options filter",
     {evt_DELETE},
     false,
     nullptr,
     [](T &t) {
         touch(t.at("w/a.txt"));
         append(t.at("w/a.txt"));
         remove(t.at("w/a.txt"));
     },
     {{kDelete, "w/a.txt", ""}}},
    {"not recursive: a subfolder is not watched",
     kWindowOptions,
     false,
     [](T &t) { makeDir(t.at("w/sub")); },
     [](T &t) {
         // A note that must not come cannot be waited for. The marker is made after the deep file,
         // so if the marker is the first note to arrive, the deep file was passed over.
         touch(t.at("w/sub/deep.txt"));
         touch(t.at("w/marker"));
     },
     {{kCreate, "w/marker", ""}}},
    {"recursive: a subfolder is watched",
     kWindowOptions,
     true,
     [](T &t) {
         // Two levels, because an inotify watch covers one folder only: the start has to go down
         // the whole tree and add a watch for each folder.
         makeDir(t.at("w/sub"));
         makeDir(t.at("w/sub/deeper"));
     },
     [](T &t) {
         touch(t.at("w/sub/a.txt"));
         touch(t.at("w/sub/deeper/b.txt"));
     },
     {{kCreate, "w/sub/a.txt", ""}, {kCreate, "w/sub/deeper/b.txt", ""}}},
    {"recursive: what a new folder holds is reported",
     kWindowOptions,
     true,
     nullptr,
     [](T &t) {
         // All three are made before the watcher gets a turn to read. The kernel has no watch on
         // "n" yet and says nothing of "m" or "f.txt", so the watcher has to look inside the new
         // folder itself.
         makeDir(t.at("w/n"));
         makeDir(t.at("w/n/m"));
         touch(t.at("w/n/m/f.txt"));
     },
     {{kMkDir, "w/n", ""}, {kMkDir, "w/n/m", ""}, {kCreate, "w/n/m/f.txt", ""}}},
    {"recursive: a renamed subfolder keeps its watch under the new name",
     kWindowOptions,
     true,
     [](T &t) { makeDir(t.at("w/s")); },
     [](T &t) {
         // The kernel's watch stays with the folder, whatever its name. The watcher has to change
         // the path it keeps for that watch, or the new file would be reported as "w/s/f.txt".
         move(t.at("w/s"), t.at("w/t"));
         touch(t.at("w/t/f.txt"));
     },
     {{kRenameFolder, "w/s", "w/t"}, {kCreate, "w/t/f.txt", ""}}},
    {"recursive: a rename between subfolders",
     kWindowOptions,
     true,
     [](T &t) {
         // The two halves of this move come from the watches of two folders, and still have to be
         // joined into one rename.
         makeDir(t.at("w/s"));
         makeDir(t.at("w/t"));
         touch(t.at("w/s/f.txt"));
     },
     [](T &t) { move(t.at("w/s/f.txt"), t.at("w/t/g.txt")); },
     {{kRenameItem, "w/s/f.txt", "w/t/g.txt"}}},
    {"recursive: a folder moved out is no longer watched",
     kWindowOptions,
     true,
     [](T &t) { makeDir(t.at("w/s")); },
     [](T &t) {
         // The kernel's watch goes along with the moved folder and is still there when
         // "out/s/f.txt" is made, so that event is queued too and has to be dropped. The marker
         // shows that reading went on past it.
         move(t.at("w/s"), t.at("out/s"));
         touch(t.at("out/s/f.txt"));
         touch(t.at("w/marker"));
     },
     {{kRmDir, "w/s", ""}, {kCreate, "w/marker", ""}}},
};

// Tests are numbered by their place in the table, so a row put in the middle renumbers those after
// it.
INSTANTIATE_TEST_SUITE_P(Inotify, FolderWatcherChanges, ::testing::ValuesIn(kChanges));

TEST_F(FolderWatcherTest, RepeatedFolderUpdatesFromTheKernelAllArrive)
{
    ASSERT_TRUE(start(kWindowOptions));
    // Two moves of the watched folder itself: two folder-wide changes.
    move(at("w"), at("w2"));
    // Waits for the first note before the second move: the kernel merges an event with an
    // identical unread one just before it, and two quick moves could then arrive as one.
    settle(1);
    move(at("w2"), at("w3"));
    settle(2);
    // Both notes carry the path the watch was started with, though the folder is now "w3". They
    // are exact repeats, which the repeat filter lets through for kUpdateDir alone.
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
    // The two earlier files are in the folder by now, but a new start does not report what it
    // finds there.
    EXPECT_EQ(notes, std::vector<Note>{note(kCreate, "w/again.txt")});
}

TEST_F(FolderWatcherTest, AStoppedWatchGoesToTheCloserAndDeliversNothingMore)
{
    // Closing a descriptor waits for the kernel to drop its watches: the
    // window hands it to a worker. Whatever it held is not delivered.
    std::vector<std::unique_ptr<platform::Inotify>> closed;
    // The closer takes ownership of the descriptor's object, and the vector keeps it alive so that
    // the test can look at it after the stop.
    watcher.setCloser([&](std::unique_ptr<platform::Inotify> inotify) { closed.push_back(std::move(inotify)); });
    ASSERT_TRUE(start(kWindowOptions));
    touch(at("w/queued.txt"));
    watcher.StopWatch();
    ASSERT_EQ(closed.size(), 1u);
    ASSERT_TRUE(closed[0]);
    // Still open, with the creation of "queued.txt" unread in it: StopWatch hands the descriptor
    // over instead of closing it.
    EXPECT_TRUE(closed[0]->isOpen());
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_FALSE(watcher.hasUndelivered());
    touch(at("w/after.txt"));
    // processEvents leaves deferred deletions alone when no event loop is running, so they are
    // sent by name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_TRUE(notes.empty());
    // Destroys the handed-over object and empties the vector, so that anything found in it after
    // the next stop would be new.
    closed.clear();

    // Stopping again hands over nothing; a new start watches again.
    watcher.StopWatch();
    EXPECT_TRUE(closed.empty());
    ASSERT_TRUE(watcher.StartWatch());
    touch(at("w/again.txt"));
    settle(1);
    EXPECT_EQ(notes, std::vector<Note>{note(kCreate, "w/again.txt")});
    // The watch is still running and the closer refers to the local vector. Left in place, a later
    // stop would push into a vector that is gone.
    watcher.setCloser({});
}

TEST_F(FolderWatcherTest, DestroyingAWatcherWhileWatchingIsClean)
{
    // A watcher of its own rather than the fixture's, so that it can be destroyed in the middle of
    // the test, with a change still unread.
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
        // Relative: never the folder of that name in the current folder.
        QStringLiteral("w"),
        QStringLiteral("./w/"),
        QStringLiteral("."),
    };
    base.file("plain.txt");
    // The current folder is the one that holds "w", so the relative names do lead to a real
    // folder. They are refused for being relative, not for being missing.
    CurrentFolderScope current(base.nativePath());
    for (const QString &dir : cases) {
        watcher.setDirectory(dir);
        EXPECT_FALSE(watcher.StartWatch()) << dir.toStdString();
        EXPECT_FALSE(watcher.isWatching());
        EXPECT_FALSE(watcher.isPolling());
        // Preparing a watch separately has to refuse the same folders, and must not offer polling
        // in place of a watch either.
        const PreparedWatch prepared = TplFolderWatcher::prepareWatch(dir, false, kWindowOptions);
        EXPECT_FALSE(prepared.isValid()) << dir.toStdString();
        EXPECT_FALSE(prepared.canPoll()) << dir.toStdString();
    }
}

TEST_F(FolderWatcherTest, DirectoryForms)
{
    const QString w = base.path() + u'w';
    const struct
    {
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
        // A new watcher is recursive, and the rows with "/" and the home folder would otherwise
        // put a watch on every folder below them.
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
    // With the "/" kept, the path would read "w//a.txt".
    EXPECT_EQ(notes.front().before, w + QStringLiteral("/a.txt"));
}

TEST_F(FolderWatcherTest, ANameThatIsNotUtf8KeepsItsBytes)
{
    ASSERT_TRUE(start(kWindowOptions));
    // Neither byte is valid UTF-8 here: 0xE9 needs continuation bytes after it and 0xFF never
    // occurs. The "-" and "." also end the hex escapes, which would take in any hex digit that
    // followed.
    const QByteArray name("caf\xE9-\xFF.txt");
    touch(at("w/") + name);
    settle(1);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].event, kCreate);
    // Compared as bytes, since the QString has to lead back to the same file. A plain UTF-8
    // conversion would put replacement characters there and lose the name.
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
    // Several creations are queued before the first is delivered, so the restart comes with others
    // still waiting.
    for (int i = 0; i < 20; ++i)
        touch(at("w/f") + QByteArray::number(i));
    // Only one note is certain: the handler restarts the watch on the first, and the others may go
    // with the old descriptor.
    settle(1);
    EXPECT_GE(restarts, 1);
    // The rest of that batch went with the old watch; the new one works.
    const size_t seen = notes.size();
    touch(at("w/later"));
    // The count is the total since the test began, not the number of new notes, hence the one
    // added to those already seen.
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
    // As many different names as notes means that none came twice: with one repeat among the 1000,
    // the set would hold 999.
    EXPECT_EQ(names.size(), count);
    EXPECT_TRUE(names.contains(QStringLiteral("file0")));
    EXPECT_TRUE(names.contains(QStringLiteral("file999")));
}

} // namespace
