// Commands as values, run against the real file system: what each one
// records, and undo and redo of every kind.
#include "FileOpTestUtil.h"

#include "fileops/FileCommand.h"

#include <QDir>

#include <sys/stat.h>

using namespace zelk;
using namespace zelk::test;

namespace {

// Fixture for commands run on real files. Each test gets a new temporary folder holding src, dst
// and data, so nothing carries over from one test to the next. Tests chain records: run() pairs a
// command with its outcome, undo() wraps such a record in a new Undo command, and redo() takes the
// record of the undo, not that of the original run.
class FileCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body. Without the check root() would
        // be empty for a folder that could not be made, and src() would name "/src" on the real
        // system.
        ASSERT_TRUE(m_dir.isValid());
        // The trash of these tests lives in their own folder.
        qputenv("XDG_DATA_HOME", root() + "/data");
        mkdirs(root() + "/data");
        mkdirs(src());
        mkdirs(dst());
    }
    void TearDown() override
    {
        // Later tests in this process must not be pointed at a trash in a folder that is about to
        // be removed.
        qunsetenv("XDG_DATA_HOME");
        removeAll(root());
    }
    QByteArray root() const { return QFile::encodeName(m_dir.path()); }
    QByteArray src() const { return root() + "/src"; }
    QByteArray dst() const { return root() + "/dst"; }
    QString at(const QByteArray &path) const { return qpath(path); }
    QByteArray trashFiles() const { return root() + "/data/Trash/files"; }

    // Runs the command and keeps it beside its outcome, because undoing needs both: what was asked
    // and what came of it. The one host serves all runs of a test, so answers set on it apply to
    // any run that follows.
    CommandRecord run(FileCommand command)
    {
        CommandRecord r{command, runFileCommand(command, host, sys)};
        return r;
    }
    CommandRecord undo(const CommandRecord &record)
    {
        FileCommand u;
        u.kind = CommandKind::Undo;
        // The Undo command owns its own copy of the record. It therefore stays complete when the
        // caller's record goes away, and the undo's record still carries what it reversed.
        u.undone = std::make_shared<CommandRecord>(record);
        return run(u);
    }
    CommandRecord redo(const CommandRecord &undoRecord)
    {
        // No command comes back when there is nothing to redo. That fails the test but does not
        // end it, since an ASSERT cannot be used in a function returning a value; the empty record
        // below avoids reading an empty optional.
        const auto again = redoCommand(undoRecord);
        EXPECT_TRUE(again.has_value());
        return again ? run(*again) : CommandRecord{};
    }
    // Keeps the order in which the outcome lists what it left, and tests compare that order too.
    static QStringList leftPaths(const CommandOutcome &o)
    {
        QStringList out;
        for (const LeftItem &l : o.left)
            out << l.path;
        return out;
    }

    QTemporaryDir m_dir;
    ScriptedHost host;
    platform::FileOpsSystem &sys = *platform::systemFileOps();
};

TEST_F(FileCommandTest, CopyUndoTrashesTheCopiesAndRedoCopiesAgain)
{
    put(src() + "/a.txt", "alpha", 0644, 1500000000);
    mkdirs(src() + "/tree");
    put(src() + "/tree/b.txt", "beta");
    FileCommand c;
    c.kind = CommandKind::Copy;
    c.sources = {at(src() + "/a.txt"), at(src() + "/tree")};
    c.destination = at(dst());
    const CommandRecord done = run(c);
    // One item per source, not per file: the tree with b.txt inside counts once. The check is
    // fatal because items[0] is read next.
    ASSERT_EQ(done.outcome.items.size(), 2);
    EXPECT_EQ(done.outcome.items[0].target, at(dst() + "/a.txt"));
    ASSERT_TRUE(canUndo(done));

    const CommandRecord undone = undo(done);
    EXPECT_TRUE(undone.outcome.left.isEmpty());
    EXPECT_FALSE(exists(dst() + "/a.txt"));
    EXPECT_FALSE(exists(dst() + "/tree"));
    // Not deleted: in the trash, and the sources untouched.
    EXPECT_EQ(content(trashFiles() + "/a.txt"), "alpha");
    // The folder went to the trash whole, with its file still in its place inside.
    EXPECT_EQ(content(trashFiles() + "/tree/b.txt"), "beta");
    EXPECT_EQ(content(src() + "/a.txt"), "alpha");

    // The redo can copy again only because the undo left the sources where they were.
    redo(undone);
    EXPECT_EQ(content(dst() + "/a.txt"), "alpha");
    EXPECT_EQ(content(dst() + "/tree/b.txt"), "beta");
}

// The undo judges each copied item by itself: a.txt is unchanged and goes, while the two items
// touched since then stay and are reported.
TEST_F(FileCommandTest, CopyUndoKeepsCopiesChangedSinceAndSaysSo)
{
    put(src() + "/a.txt", "alpha");
    put(src() + "/b.txt", "beta");
    mkdirs(src() + "/tree");
    put(src() + "/tree/c.txt", "gamma");
    FileCommand c;
    c.kind = CommandKind::Copy;
    c.sources = {at(src() + "/a.txt"), at(src() + "/b.txt"), at(src() + "/tree")};
    c.destination = at(dst());
    const CommandRecord done = run(c);
    ASSERT_EQ(done.outcome.items.size(), 3);

    // The user edits one copy and adds a file to the copied folder.
    put(dst() + "/b.txt", "beta, edited");
    // c.txt itself is not touched. A new file inside is enough to keep the folder, since trashing
    // it would take the user's file along.
    put(dst() + "/tree/new.txt", "mine");

    const CommandRecord undone = undo(done);
    EXPECT_FALSE(exists(dst() + "/a.txt"));
    EXPECT_EQ(content(dst() + "/b.txt"), "beta, edited");
    EXPECT_EQ(content(dst() + "/tree/new.txt"), "mine");
    // Undo walks the items from last to first. The copies were made as a.txt, b.txt, tree, so tree
    // is reported before b.txt, and a.txt is absent because it was taken back.
    EXPECT_EQ(leftPaths(undone.outcome), (QStringList{at(dst() + "/tree"), at(dst() + "/b.txt")}));
}

// Once a folder is merged into one that was already there, moving or trashing it would take the
// older files along. The undo leaves it alone, for a copy and a move alike.
TEST_F(FileCommandTest, AMergedFolderIsNotTakenApartByUndo)
{
    for (const CommandKind kind : {CommandKind::Copy, CommandKind::Move}) {
        // A name per round keeps the second round from meeting the folder that the first one left
        // in dst.
        const QByteArray name = kind == CommandKind::Copy ? "copied" : "moved";
        SCOPED_TRACE(name.constData());
        mkdirs(src() + "/" + name);
        put(src() + "/" + name + "/new.txt", "new");
        mkdirs(dst() + "/" + name);
        put(dst() + "/" + name + "/old.txt", "was there");
        // For a folder meeting a folder, Replace means merging: old.txt survives the run, as the
        // checks below show, and the item is marked as merged.
        host.answers[FileOpQuestion::Conflict] = {answer(FileOpAnswer::Replace)};
        FileCommand c;
        c.kind = kind;
        c.sources = {at(src() + "/" + name)};
        c.destination = at(dst());
        const CommandRecord done = run(c);
        ASSERT_EQ(done.outcome.items.size(), 1);
        EXPECT_TRUE(done.outcome.items[0].merged);
        const CommandRecord undone = undo(done);
        // The whole folder is reported once, by its path in dst, even for the move, whose new.txt
        // also stays there.
        EXPECT_EQ(leftPaths(undone.outcome), QStringList{at(dst() + "/" + name)});
        EXPECT_EQ(content(dst() + "/" + name + "/old.txt"), "was there");
        EXPECT_EQ(content(dst() + "/" + name + "/new.txt"), "new");
    }
}

TEST_F(FileCommandTest, MoveUndoPutsBackAndNeverReplaces)
{
    put(src() + "/a.txt", "alpha");
    put(src() + "/b.txt", "beta");
    FileCommand c;
    c.kind = CommandKind::Move;
    c.sources = {at(src() + "/a.txt"), at(src() + "/b.txt")};
    c.destination = at(dst());
    const CommandRecord done = run(c);
    ASSERT_EQ(done.outcome.items.size(), 2);
    EXPECT_FALSE(exists(src() + "/a.txt"));

    // Meanwhile another file took b.txt's old place.
    put(src() + "/b.txt", "someone else's");
    const CommandRecord undone = undo(done);
    EXPECT_EQ(content(src() + "/a.txt"), "alpha");
    EXPECT_EQ(content(src() + "/b.txt"), "someone else's");
    EXPECT_EQ(content(dst() + "/b.txt"), "beta");
    // An item that could not go back is named by where it is now, in dst, not by the place it came
    // from.
    EXPECT_EQ(leftPaths(undone.outcome), QStringList{at(dst() + "/b.txt")});

    // Redo moves again what the undo moved back.
    redo(undone);
    // The redo follows what the undo did, not the first command, so only a.txt is moved; b.txt
    // never went back.
    EXPECT_FALSE(exists(src() + "/a.txt"));
    EXPECT_EQ(content(dst() + "/a.txt"), "alpha");
}

TEST_F(FileCommandTest, RenamesAreTakenBackInReverseOrder)
{
    // A chain: the second rename takes the name the first one freed.
    put(src() + "/a", "first");
    put(src() + "/b", "second");
    FileCommand c;
    c.kind = CommandKind::SerialRename;
    // The order matters when running as well: b must become c before a can become b, or the second
    // name would still be taken.
    c.renames = {{at(src() + "/b"), at(src() + "/c")}, {at(src() + "/a"), at(src() + "/b")}};
    const CommandRecord done = run(c);
    ASSERT_EQ(done.outcome.items.size(), 2);
    EXPECT_EQ(content(src() + "/b"), "first");
    EXPECT_EQ(content(src() + "/c"), "second");

    // Traced backwards: b returns to a first, which frees b, and then c returns to b. In the
    // original order c would find b still held by "first".
    const CommandRecord undone = undo(done);
    EXPECT_TRUE(undone.outcome.left.isEmpty());
    EXPECT_EQ(content(src() + "/a"), "first");
    EXPECT_EQ(content(src() + "/b"), "second");
    EXPECT_FALSE(exists(src() + "/c"));

    redo(undone);
    EXPECT_EQ(content(src() + "/b"), "first");
    EXPECT_EQ(content(src() + "/c"), "second");

    // Rename takes one source, and its destination is the full new path, not a folder to put the
    // item into as for Copy and Move.
    FileCommand single;
    single.kind = CommandKind::Rename;
    single.sources = {at(src() + "/c")};
    single.destination = at(src() + "/d");
    const CommandRecord renamed = run(single);
    EXPECT_EQ(renamed.outcome.error, 0);
    undo(renamed);
    EXPECT_EQ(content(src() + "/c"), "second");
}

TEST_F(FileCommandTest, RenameOntoATakenNameFailsAndRecordsNothing)
{
    put(src() + "/a", "a");
    put(src() + "/b", "b");
    FileCommand c;
    c.kind = CommandKind::Rename;
    c.sources = {at(src() + "/a")};
    c.destination = at(src() + "/b");
    const CommandRecord r = run(c);
    // Errors are negative errno values, with 0 for success. The taken name is refused without a
    // question, and b keeps its content.
    EXPECT_EQ(r.outcome.error, -EEXIST);
    EXPECT_FALSE(canUndo(r));
    EXPECT_EQ(content(src() + "/b"), "b");
}

TEST_F(FileCommandTest, NewFolderUndoRemovesOnlyWhatItMadeWhileEmpty)
{
    mkdirs(src() + "/there");
    FileCommand c;
    c.kind = CommandKind::NewFolder;
    // Missing parents are made too, and each folder made is an item of its own. The destination is
    // the innermost folder.
    c.destination = at(src() + "/there/x/y");
    const CommandRecord done = run(c);
    EXPECT_EQ(done.outcome.error, 0);
    ASSERT_EQ(done.outcome.items.size(), 2); // x and y; "there" was there before

    // Both folders must go, the inner one first: x is not empty while it still holds y. The folder
    // "there" is no item of the record, so it stays although it is empty as well.
    const CommandRecord undone = undo(done);
    EXPECT_TRUE(undone.outcome.left.isEmpty());
    EXPECT_FALSE(exists(src() + "/there/x"));
    EXPECT_TRUE(exists(src() + "/there"));

    // A folder that received a file since is kept.
    redo(undone);
    const CommandRecord again = run(c); // exists already: nothing new to take back
    EXPECT_TRUE(again.outcome.items.isEmpty());
    // A folder that did not exist before is needed here: the run above made nothing, so its record
    // has nothing to take back.
    FileCommand fresh;
    fresh.kind = CommandKind::NewFolder;
    fresh.destination = at(src() + "/new");
    const CommandRecord made = run(fresh);
    put(src() + "/new/inside.txt", "keep me");
    const CommandRecord kept = undo(made);
    EXPECT_EQ(leftPaths(kept.outcome), QStringList{at(src() + "/new")});
    EXPECT_EQ(content(src() + "/new/inside.txt"), "keep me");
}

// Unlike the undo of a move, which leaves an item whose old place is taken, restoring from the
// trash finds a free name beside it. Nothing is left over, and both files exist.
TEST_F(FileCommandTest, TrashUndoRestoresAndKeepsBothWhenThePlaceWasTaken)
{
    put(src() + "/a.txt", "alpha");
    put(src() + "/b.txt", "beta");
    FileCommand c;
    c.kind = CommandKind::Trash;
    c.sources = {at(src() + "/a.txt"), at(src() + "/b.txt")};
    const CommandRecord done = run(c);
    ASSERT_EQ(done.outcome.items.size(), 2);
    EXPECT_FALSE(exists(src() + "/a.txt"));
    // For a trashed item the target is its path inside the trash, which is where the undo finds it
    // again.
    EXPECT_FALSE(done.outcome.items[0].target.isEmpty());

    put(src() + "/b.txt", "new b");
    const CommandRecord undone = undo(done);
    EXPECT_TRUE(undone.outcome.left.isEmpty());
    EXPECT_EQ(content(src() + "/a.txt"), "alpha");
    EXPECT_EQ(content(src() + "/b.txt"), "new b");
    EXPECT_EQ(content(src() + "/b (2).txt"), "beta");
    EXPECT_FALSE(exists(trashFiles() + "/a.txt"));

    // Redo trashes what the undo restored, under its restored name.
    redo(undone);
    // The redo must go by the restored names. Going by the first command's sources would trash the
    // newer b.txt and leave "b (2).txt" behind.
    EXPECT_FALSE(exists(src() + "/a.txt"));
    EXPECT_FALSE(exists(src() + "/b (2).txt"));
    EXPECT_EQ(content(src() + "/b.txt"), "new b");
}

TEST_F(FileCommandTest, TrashUndoOfAnItemEmptiedFromTheTrashSaysSo)
{
    put(src() + "/a.txt", "alpha");
    FileCommand c;
    c.kind = CommandKind::Trash;
    c.sources = {at(src() + "/a.txt")};
    const CommandRecord done = run(c);
    ASSERT_EQ(done.outcome.items.size(), 1);
    // Stands for the user emptying the trash: the file is removed at the path the record holds.
    removeAll(platform::encodeFileName(done.outcome.items[0].target));
    const CommandRecord undone = undo(done);
    // The item is named by its original place here, since its path in the trash no longer leads to
    // anything.
    EXPECT_EQ(leftPaths(undone.outcome), QStringList{at(src() + "/a.txt")});
    EXPECT_FALSE(exists(src() + "/a.txt"));
}

TEST_F(FileCommandTest, AttributesAndTimesComeBackAsTheyWere)
{
    put(src() + "/a.txt", "alpha", 0640, 1500000000);
    put(src() + "/.hidden", "other\n");
    FileCommand c;
    c.kind = CommandKind::Attributes;
    c.sources = {at(src() + "/a.txt")};
    c.attributes = kAttributeReadOnly | kAttributeHidden;
    const CommandRecord done = run(c);
    ASSERT_EQ(done.outcome.items.size(), 1);
    struct stat st {};
    ::stat((src() + "/a.txt").constData(), &st);
    // Read-only takes away the write bits and leaves the rest: 0640 without 0200 is 0440.
    EXPECT_EQ(st.st_mode & 0777, 0440u);
    // Hiding a file whose name has no leading dot adds a line to the .hidden file of its folder.
    // Lines already there are kept, and the undo removes only the added one.
    EXPECT_EQ(content(src() + "/.hidden"), "other\na.txt\n");

    undo(done);
    ::stat((src() + "/a.txt").constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(content(src() + "/.hidden"), "other\n");

    FileCommand t;
    t.kind = CommandKind::LastWriteTime;
    t.sources = {at(src() + "/a.txt")};
    // Seconds since 1970. The attribute changes before this did not touch the modification time,
    // so the file still has the one it was created with.
    t.seconds = 1700000000;
    const CommandRecord timed = run(t);
    ASSERT_EQ(timed.outcome.items.size(), 1);
    ::stat((src() + "/a.txt").constData(), &st);
    EXPECT_EQ(st.st_mtim.tv_sec, 1700000000);
    const CommandRecord back = undo(timed);
    ::stat((src() + "/a.txt").constData(), &st);
    EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);
    // The undo has to restore the nanoseconds as well; putting back whole seconds would pass the
    // line above and fail here.
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
    redo(back);
    ::stat((src() + "/a.txt").constData(), &st);
    EXPECT_EQ(st.st_mtim.tv_sec, 1700000000);
}

TEST_F(FileCommandTest, APermanentDeleteCannotBeUndone)
{
    put(src() + "/a.txt", "alpha");
    FileCommand c;
    c.kind = CommandKind::Delete;
    c.sources = {at(src() + "/a.txt")};
    const CommandRecord done = run(c);
    // The delete does record its item. That canUndo() still refuses shows that the kind of command
    // counts, not just whether there are items.
    EXPECT_EQ(done.outcome.items.size(), 1);
    EXPECT_FALSE(exists(src() + "/a.txt"));
    EXPECT_FALSE(canUndo(done));
    // Even asked to, the undo does nothing.
    EXPECT_TRUE(undo(done).outcome.items.isEmpty());
}

// Labels are built from the command alone, so the paths need not exist. A single source is named
// by its last part; several are counted.
TEST_F(FileCommandTest, LabelsSayWhatWasDone)
{
    FileCommand c;
    c.kind = CommandKind::Copy;
    c.sources = {QStringLiteral("/x/a.txt")};
    EXPECT_EQ(commandLabel(c), QStringLiteral("コピー「a.txt」"));
    c.kind = CommandKind::Trash;
    // These join a.txt, which is still in the list, hence the count of 3.
    c.sources << QStringLiteral("/x/b") << QStringLiteral("/x/c");
    EXPECT_EQ(commandLabel(c), QStringLiteral("ごみ箱に移動 (3 個の項目)"));
    // For a new folder the name comes from the destination; the three sources still set are
    // ignored.
    c.kind = CommandKind::NewFolder;
    c.destination = QStringLiteral("/x/新しいフォルダー");
    EXPECT_EQ(commandLabel(c), QStringLiteral("フォルダー作成「新しいフォルダー」"));
}

// Two transfers onto one device take turns; the second waits until the
// first is done, unless it is told to start at once.
TEST(DeviceQueueTest, TransfersOntoOneDeviceTakeTurns)
{
    DeviceQueue queue;
    // The third argument lets a transfer skip its turn once it becomes true. This one stays false,
    // so those transfers have to wait.
    const std::atomic_bool never{false};
    std::atomic_bool startNow{false};
    ASSERT_TRUE(queue.acquire(1, [] { return false; }, never, [] { ADD_FAILURE() << "the first never waits"; }));
    // Another device goes at once.
    ASSERT_TRUE(queue.acquire(2, [] { return false; }, never, [] { ADD_FAILURE() << "another device never waits"; }));

    std::atomic_bool waited{false}, got{false};
    std::thread second([&] {
        got = queue.acquire(1, [] { return false; }, never, [&] { waited = true; });
    });
    // Waits until the second transfer reports that it is waiting. Otherwise the check below could
    // pass merely because the thread had not asked yet.
    while (!waited)
        std::this_thread::yield();
    EXPECT_FALSE(got.load());
    queue.release(1);
    // Joining first makes sure that acquire() has returned before its result is read.
    second.join();
    EXPECT_TRUE(got.load());

    // Cancelled while waiting: no turn taken.
    std::atomic_bool cancel{false}, waitedToo{false};
    // Starts as true, so that only a false returned by acquire() can pass. Device 1 is still held
    // by the second transfer: a turn belongs to the device, not the thread, and ends with
    // release().
    bool result = true;
    std::thread third([&] { result = queue.acquire(1, [&] { return cancel.load(); }, never, [&] { waitedToo = true; }); });
    while (!waitedToo)
        std::this_thread::yield();
    cancel = true;
    // The flag is set before the poke, so that a waiter looking again sees the new value.
    queue.poke();
    third.join();
    EXPECT_FALSE(result);

    // Started at once by the user: runs beside the one before.
    std::atomic_bool waitedAgain{false};
    bool started = false;
    // Nobody has released device 1, so this transfer can only get through by startNow. It begins
    // as false to make the transfer wait first.
    std::thread fourth([&] { started = queue.acquire(1, [] { return false; }, startNow, [&] { waitedAgain = true; }); });
    while (!waitedAgain)
        std::this_thread::yield();
    startNow = true;
    queue.poke();
    fourth.join();
    EXPECT_TRUE(started);
}

} // namespace
