// Commands as values, run against the real file system: what each one
// records, and undo and redo of every kind.
#include "CommandFixture.h"

#include "core/fileops/FileCommand.h"

#include <QDir>

#include <sys/stat.h>

using namespace zelk;
using namespace zelk::test;

namespace {

// Adds an empty destination folder under root() for the copies and moves to land in. The base
// set-up goes first, since dst() is built on root().
class FileCommandTest : public CommandFixture
{
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        mkdirs(dst());
    }
    QByteArray dst() const { return root() + "/dst"; }

    // Keeps the order of the outcome, so a comparison with a list also checks the order in which
    // undo reported what it left.
    static QStringList leftPaths(const CommandOutcome &o)
    {
        QStringList out;
        for (const LeftItem &l : o.left)
            out << l.path;
        return out;
    }
};

// A file and a folder go through one command, so undo and redo have to treat a whole tree as one
// item.
TEST_F(FileCommandTest, CopyUndoTrashesTheCopiesAndRedoCopiesAgain)
{
    put(src() + "/a.txt", "alpha", 0644, 1500000000);
    mkdirs(src() + "/tree");
    put(src() + "/tree/b.txt", "beta");
    const CopyCommand c{.sources = {at(src() + "/a.txt"), at(src() + "/tree")}, .destination = at(dst())};
    const CommandRecord done = run(c);
    // Asserted, not just expected, because the next line indexes the list.
    ASSERT_EQ(done.outcome.items.size(), 2);
    EXPECT_EQ(done.outcome.items[0].target, at(dst() + "/a.txt"));
    ASSERT_TRUE(canUndo(done));

    const CommandRecord undone = undo(done);
    // An empty list of left items means that undo could take back each copy; the checks below look
    // at the disk to confirm it.
    EXPECT_TRUE(undone.outcome.left.isEmpty());
    EXPECT_FALSE(exists(dst() + "/a.txt"));
    EXPECT_FALSE(exists(dst() + "/tree"));
    // Not deleted: in the trash, and the sources untouched.
    EXPECT_EQ(content(trashFiles() + "/a.txt"), "alpha");
    EXPECT_EQ(content(trashFiles() + "/tree/b.txt"), "beta");
    EXPECT_EQ(content(src() + "/a.txt"), "alpha");

    // Redo is given the record that undo returned, not the first one: each step works from the
    // outcome of the step before.
    redo(undone);
    EXPECT_EQ(content(dst() + "/a.txt"), "alpha");
    EXPECT_EQ(content(dst() + "/tree/b.txt"), "beta");
}

// Undo decides for each copied item by itself: the unchanged a.txt goes although its two
// neighbours have to stay.
TEST_F(FileCommandTest, CopyUndoKeepsCopiesChangedSinceAndSaysSo)
{
    put(src() + "/a.txt", "alpha");
    put(src() + "/b.txt", "beta");
    mkdirs(src() + "/tree");
    put(src() + "/tree/c.txt", "gamma");
    const CopyCommand c{.sources = {at(src() + "/a.txt"), at(src() + "/b.txt"), at(src() + "/tree")},
                        .destination = at(dst())};
    const CommandRecord done = run(c);
    ASSERT_EQ(done.outcome.items.size(), 3);

    // The user edits one copy and adds a file to the copied folder.
    put(dst() + "/b.txt", "beta, edited");
    // c.txt is not touched here. One more entry inside is enough for the whole copied folder to
    // count as changed, so undo leaves it where it is.
    put(dst() + "/tree/new.txt", "mine");

    const CommandRecord undone = undo(done);
    EXPECT_FALSE(exists(dst() + "/a.txt"));
    EXPECT_EQ(content(dst() + "/b.txt"), "beta, edited");
    EXPECT_EQ(content(dst() + "/tree/new.txt"), "mine");
    // The last item copied is reported first: the sources were a.txt, b.txt, tree, and without
    // a.txt, which was taken back, the reverse is tree, b.txt.
    EXPECT_EQ(leftPaths(undone.outcome), (QStringList{at(dst() + "/tree"), at(dst() + "/b.txt")}));
}

// Once two folders are merged, taking the target away would also take old.txt, which the command
// did not bring. Undo therefore leaves the folder whole and reports it, for a copy and for a move
// alike.
TEST_F(FileCommandTest, AMergedFolderIsNotTakenApartByUndo)
{
    for (const bool move : {false, true}) {
        const QByteArray name = move ? "moved" : "copied";
        SCOPED_TRACE(name.constData());
        mkdirs(src() + "/" + name);
        put(src() + "/" + name + "/new.txt", "new");
        mkdirs(dst() + "/" + name);
        put(dst() + "/" + name + "/old.txt", "was there");
        // Replace as the answer to a conflict between two folders merges them: old.txt survives
        // beside new.txt, and the item is marked as merged.
        host.answers[FileOpQuestion::Conflict] = {answer(FileOpAnswer::Replace)};
        const QStringList sources{at(src() + "/" + name)};
        // Both branches are wrapped in FileCommand because the two command types are unrelated and
        // the conditional needs one common type.
        const FileCommand c = move
            ? FileCommand(MoveCommand{.sources = sources, .destination = at(dst()), .copies = {}})
            : FileCommand(CopyCommand{.sources = sources, .destination = at(dst())});
        const CommandRecord done = run(c);
        ASSERT_EQ(done.outcome.items.size(), 1);
        EXPECT_TRUE(done.outcome.items[0].merged);
        const CommandRecord undone = undo(done);
        EXPECT_EQ(leftPaths(undone.outcome), QStringList{at(dst() + "/" + name)});
        EXPECT_EQ(content(dst() + "/" + name + "/old.txt"), "was there");
        // In the move pass this also shows that new.txt is not carried back to its source: a
        // merged item is left as a whole.
        EXPECT_EQ(content(dst() + "/" + name + "/new.txt"), "new");
    }
}

// Undo of a move may find the old place occupied. It then leaves the moved item where it is, since
// putting it back would overwrite a file the command knows nothing of.
TEST_F(FileCommandTest, MoveUndoPutsBackAndNeverReplaces)
{
    put(src() + "/a.txt", "alpha");
    put(src() + "/b.txt", "beta");
    const MoveCommand c{
        .sources = {at(src() + "/a.txt"), at(src() + "/b.txt")}, .destination = at(dst()), .copies = {}};
    const CommandRecord done = run(c);
    ASSERT_EQ(done.outcome.items.size(), 2);
    EXPECT_FALSE(exists(src() + "/a.txt"));

    // Meanwhile another file took b.txt's old place.
    put(src() + "/b.txt", "someone else's");
    // The item that cannot go back does not stop the other: a.txt returns, b.txt stays.
    const CommandRecord undone = undo(done);
    EXPECT_EQ(content(src() + "/a.txt"), "alpha");
    EXPECT_EQ(content(src() + "/b.txt"), "someone else's");
    EXPECT_EQ(content(dst() + "/b.txt"), "beta");
    // The path reported is where the item lies now, in the destination, not the place it could not
    // return to.
    EXPECT_EQ(leftPaths(undone.outcome), QStringList{at(dst() + "/b.txt")});

    // Redo moves again what the undo moved back.
    redo(undone);
    EXPECT_FALSE(exists(src() + "/a.txt"));
    EXPECT_EQ(content(dst() + "/a.txt"), "alpha");
}

// The sources named in copies are copied and the rest are moved. Undo must then treat the items of
// one record in two ways: move back the one, trash the others.
TEST_F(FileCommandTest, AMoveWithCopiesIsOneStepForUndoAndRedo)
{
    // A drop from two file systems: a.txt is moved, b.txt and the folder
    // copied, as one command.
    put(src() + "/a.txt", "alpha");
    put(src() + "/b.txt", "beta");
    mkdirs(src() + "/tree");
    put(src() + "/tree/c.txt", "gamma");
    // The moved file stands between the two copied ones, so the choice has to follow the path of
    // each source and not its position.
    const MoveCommand c{.sources = {at(src() + "/b.txt"), at(src() + "/a.txt"), at(src() + "/tree")},
                        .destination = at(dst()),
                        .copies = {at(src() + "/b.txt"), at(src() + "/tree")}};
    const CommandRecord done = run(c);
    // The label names both actions and counts all three sources, the copied ones too.
    EXPECT_EQ(commandLabel(c), QStringLiteral("移動とコピー (3 個の項目)"));
    ASSERT_EQ(done.outcome.items.size(), 3);
    EXPECT_FALSE(exists(src() + "/a.txt"));
    EXPECT_EQ(content(dst() + "/a.txt"), "alpha");
    EXPECT_EQ(content(src() + "/b.txt"), "beta");
    EXPECT_EQ(content(dst() + "/b.txt"), "beta");
    EXPECT_EQ(content(src() + "/tree/c.txt"), "gamma");
    EXPECT_EQ(content(dst() + "/tree/c.txt"), "gamma");
    ASSERT_TRUE(canUndo(done));

    // One undo: the moved file goes back, the copies go to the trash.
    const CommandRecord undone = undo(done);
    EXPECT_TRUE(undone.outcome.left.isEmpty());
    EXPECT_EQ(content(src() + "/a.txt"), "alpha");
    EXPECT_FALSE(exists(dst() + "/a.txt"));
    EXPECT_FALSE(exists(dst() + "/b.txt"));
    EXPECT_FALSE(exists(dst() + "/tree"));
    EXPECT_EQ(content(trashFiles() + "/b.txt"), "beta");
    // A copy's source never left, so undo has nothing to put back there. It must merely not
    // disturb it.
    EXPECT_EQ(content(src() + "/b.txt"), "beta");
    EXPECT_EQ(content(src() + "/tree/c.txt"), "gamma");

    // Redo moves and copies again, each as before: the copies anew from
    // their sources, as a copy's redo makes them.
    const CommandRecord again = redo(undone);
    // The redone record has to be a MoveCommand that still carries its copies. If the list were
    // lost, a redo would move b.txt and the tree away from their sources.
    const auto *moved = std::get_if<MoveCommand>(&again.command);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->copies, (QStringList{at(src() + "/b.txt"), at(src() + "/tree")}));
    // The copy trashed by undo is still in the trash, which shows that redo did not fetch it from
    // there.
    EXPECT_EQ(content(trashFiles() + "/b.txt"), "beta");
    EXPECT_FALSE(exists(src() + "/a.txt"));
    EXPECT_EQ(content(dst() + "/a.txt"), "alpha");
    EXPECT_EQ(content(src() + "/b.txt"), "beta");
    EXPECT_EQ(content(dst() + "/b.txt"), "beta");
    EXPECT_EQ(content(src() + "/tree/c.txt"), "gamma");
    EXPECT_EQ(content(dst() + "/tree/c.txt"), "gamma");
    // And that, too, is taken back as one step.
    undo(again);
    EXPECT_EQ(content(src() + "/a.txt"), "alpha");
    EXPECT_FALSE(exists(dst() + "/b.txt"));
    EXPECT_EQ(content(src() + "/b.txt"), "beta");
}

TEST_F(FileCommandTest, RenamesAreTakenBackInReverseOrder)
{
    // A chain: the second rename takes the name the first one freed.
    put(src() + "/a", "first");
    put(src() + "/b", "second");
    // The order counts: b becomes c first, which frees the name b for a. The other way round, a
    // would meet a b that is still there.
    const SerialRenameCommand c{.renames = {{.from = at(src() + "/b"), .to = at(src() + "/c")},
                                            {.from = at(src() + "/a"), .to = at(src() + "/b")}},
                                .folder = at(src())};
    const CommandRecord done = run(c);
    ASSERT_EQ(done.outcome.items.size(), 2);
    EXPECT_EQ(content(src() + "/b"), "first");
    EXPECT_EQ(content(src() + "/c"), "second");

    // Undo has to start from the last rename: b goes back to a, then c to b. Starting with c to b
    // would run into the file now named b, which holds "first".
    const CommandRecord undone = undo(done);
    EXPECT_TRUE(undone.outcome.left.isEmpty());
    EXPECT_EQ(content(src() + "/a"), "first");
    EXPECT_EQ(content(src() + "/b"), "second");
    EXPECT_FALSE(exists(src() + "/c"));

    // Redo needs the original order again, b to c and then a to b, so the reversal made by undo
    // must not carry over into it.
    redo(undone);
    EXPECT_EQ(content(src() + "/b"), "first");
    EXPECT_EQ(content(src() + "/c"), "second");

    // A single rename is a command type of its own, with one source and one destination, and takes
    // its own way through undo.
    const RenameCommand single{.source = at(src() + "/c"), .destination = at(src() + "/d")};
    const CommandRecord renamed = run(single);
    EXPECT_EQ(renamed.outcome.error, 0);
    undo(renamed);
    EXPECT_EQ(content(src() + "/c"), "second");
}

// A rename does not ask or choose another name when the target exists; it fails and both files
// keep their names.
TEST_F(FileCommandTest, RenameOntoATakenNameFailsAndRecordsNothing)
{
    put(src() + "/a", "a");
    put(src() + "/b", "b");
    const RenameCommand c{.source = at(src() + "/a"), .destination = at(src() + "/b")};
    const CommandRecord r = run(c);
    // The error of the whole command is a negated errno. The error of a single item in the failed
    // list is positive, as with ENOENT in the permissions test.
    EXPECT_EQ(r.outcome.error, -EEXIST);
    EXPECT_FALSE(canUndo(r));
    EXPECT_EQ(content(src() + "/b"), "b");
}

// Making a/b/c may create several folders at once. The record lists those that were really made,
// and undo removes these while they are empty, leaving the parents that existed before.
TEST_F(FileCommandTest, NewFolderUndoRemovesOnlyWhatItMadeWhileEmpty)
{
    mkdirs(src() + "/there");
    const NewFolderCommand c{.destination = at(src() + "/there/x/y"), .within = {}};
    const CommandRecord done = run(c);
    EXPECT_EQ(done.outcome.error, 0);
    ASSERT_EQ(done.outcome.items.size(), 2); // x and y; "there" was there before

    const CommandRecord undone = undo(done);
    EXPECT_TRUE(undone.outcome.left.isEmpty());
    // With x gone, y is gone as well, so the inner folder was taken back along with the outer one.
    EXPECT_FALSE(exists(src() + "/there/x"));
    EXPECT_TRUE(exists(src() + "/there"));

    // A folder that received a file since is kept.
    redo(undone);
    // The folder x/y stands again after the redo. Making it once more yields no items, so a later
    // undo of this record could not remove folders made by someone else.
    const CommandRecord again = run(c); // exists already: nothing new to take back
    EXPECT_TRUE(again.outcome.items.isEmpty());
    const NewFolderCommand fresh{.destination = at(src() + "/new"), .within = {}};
    const CommandRecord made = run(fresh);
    put(src() + "/new/inside.txt", "keep me");
    const CommandRecord kept = undo(made);
    // The folder is neither trashed with its content nor emptied: it is reported as left.
    EXPECT_EQ(leftPaths(kept.outcome), QStringList{at(src() + "/new")});
    EXPECT_EQ(content(src() + "/new/inside.txt"), "keep me");
}

// Unlike the undo of a move, restoring from the trash gives way to a file that took the place: the
// item comes back under a numbered name, and nothing is reported as left.
TEST_F(FileCommandTest, TrashUndoRestoresAndKeepsBothWhenThePlaceWasTaken)
{
    put(src() + "/a.txt", "alpha");
    put(src() + "/b.txt", "beta");
    const TrashCommand c{.sources = {at(src() + "/a.txt"), at(src() + "/b.txt")}};
    const CommandRecord done = run(c);
    ASSERT_EQ(done.outcome.items.size(), 2);
    EXPECT_FALSE(exists(src() + "/a.txt"));
    // For a trashed item the target is its path inside the trash, which may differ from its old
    // name and so has to be recorded.
    EXPECT_FALSE(done.outcome.items[0].target.isEmpty());

    put(src() + "/b.txt", "new b");
    const CommandRecord undone = undo(done);
    EXPECT_TRUE(undone.outcome.left.isEmpty());
    EXPECT_EQ(content(src() + "/a.txt"), "alpha");
    EXPECT_EQ(content(src() + "/b.txt"), "new b");
    // The number goes before the extension: b.txt is taken, so the restored file becomes "b
    // (2).txt".
    EXPECT_EQ(content(src() + "/b (2).txt"), "beta");
    EXPECT_FALSE(exists(trashFiles() + "/a.txt"));

    // Redo trashes what the undo restored, under its restored name.
    redo(undone);
    EXPECT_FALSE(exists(src() + "/a.txt"));
    EXPECT_FALSE(exists(src() + "/b (2).txt"));
    // The newer b.txt was not part of the command. Had redo used the original paths, it would have
    // trashed this file instead of the restored one.
    EXPECT_EQ(content(src() + "/b.txt"), "new b");
}

TEST_F(FileCommandTest, TrashUndoOfAnItemEmptiedFromTheTrashSaysSo)
{
    put(src() + "/a.txt", "alpha");
    const TrashCommand c{.sources = {at(src() + "/a.txt")}};
    const CommandRecord done = run(c);
    ASSERT_EQ(done.outcome.items.size(), 1);
    // Deletes the file at its recorded place in the trash, as emptying the trash between the
    // command and its undo would.
    removeAll(platform::encodeFileName(done.outcome.items[0].target));
    const CommandRecord undone = undo(done);
    // Here the path reported is the original one, since the place in the trash no longer holds
    // anything.
    EXPECT_EQ(leftPaths(undone.outcome), QStringList{at(src() + "/a.txt")});
    EXPECT_FALSE(exists(src() + "/a.txt"));
}

TEST_F(FileCommandTest, AttributesAndTimesComeBackAsTheyWere)
{
    put(src() + "/a.txt", "alpha", 0640, 1500000000);
    // The hidden attribute is kept as a line in the folder's .hidden file. An entry already there
    // shows that other names survive both the change and its undo.
    put(src() + "/.hidden", "other\n");
    const AttributesCommand c{.sources = {at(src() + "/a.txt")}, .attributes = kAttributeReadOnly | kAttributeHidden};
    const CommandRecord done = run(c);
    ASSERT_EQ(done.outcome.items.size(), 1);
    struct stat st = {};
    ::stat((src() + "/a.txt").constData(), &st);
    // Read-only takes the write bits and leaves the rest: 0640 without 0222 is 0440.
    EXPECT_EQ(st.st_mode & 0777, 0440u);
    EXPECT_EQ(content(src() + "/.hidden"), "other\na.txt\n");

    undo(done);
    ::stat((src() + "/a.txt").constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Only the line that the command added is gone; "other" is as before.
    EXPECT_EQ(content(src() + "/.hidden"), "other\n");

    // The command sets whole seconds, so what undo restores cannot be derived from it: the record
    // must hold the old time in full.
    const TimesCommand t{.sources = {at(src() + "/a.txt")}, .seconds = 1700000000};
    const CommandRecord timed = run(t);
    ASSERT_EQ(timed.outcome.items.size(), 1);
    ::stat((src() + "/a.txt").constData(), &st);
    EXPECT_EQ(st.st_mtim.tv_sec, 1700000000);
    const CommandRecord back = undo(timed);
    ::stat((src() + "/a.txt").constData(), &st);
    EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);
    // The part below a second comes back too. Restoring just the seconds would pass the check
    // above and fail here.
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
    redo(back);
    ::stat((src() + "/a.txt").constData(), &st);
    EXPECT_EQ(st.st_mtim.tv_sec, 1700000000);
}

TEST_F(FileCommandTest, APermanentDeleteCannotBeUndone)
{
    put(src() + "/a.txt", "alpha");
    const DeleteCommand c{.sources = {at(src() + "/a.txt")}};
    const CommandRecord done = run(c);
    EXPECT_EQ(done.outcome.items.size(), 1);
    EXPECT_FALSE(exists(src() + "/a.txt"));
    // The outcome does have an item, so the answer depends on the kind of command and not just on
    // whether something was done.
    EXPECT_FALSE(canUndo(done));
    // Even asked to, the undo does nothing.
    EXPECT_TRUE(undo(done).outcome.items.isEmpty());
}

// One source is named by the last part of its path, several are counted. Nothing is run and the
// paths need not exist: a label comes from the command's values alone.
TEST_F(FileCommandTest, LabelsSayWhatWasDone)
{
    EXPECT_EQ(commandLabel(CopyCommand{.sources = {QStringLiteral("/x/a.txt")}, .destination = {}}),
              QStringLiteral("コピー「a.txt」"));
    EXPECT_EQ(commandLabel(TrashCommand{
                  .sources = {QStringLiteral("/x/a.txt"), QStringLiteral("/x/b"), QStringLiteral("/x/c")}}),
              QStringLiteral("ゴミ箱に移動 (3 個の項目)"));
    EXPECT_EQ(commandLabel(NewFolderCommand{.destination = QStringLiteral("/x/新しいフォルダー"), .within = {}}),
              QStringLiteral("フォルダー作成「新しいフォルダー」"));
}

TEST_F(FileCommandTest, LinksAreNamedAfterTheirOriginalAndNeverTakeANameThatIsThere)
{
    put(src() + "/file.txt", "text");
    put(src() + "/.bashrc", "rc");
    mkdirs(src() + "/folder");
    mkdirs(src() + "/my.dir");
    put(src() + "/archive.tar.gz", "x");
    put(src() + "/taken.txt", "t");
    put(src() + "/taken - ショートカット.txt", "someone's");
    // A link to a folder with a dot in its name: judged by the link itself it would be split at
    // ".d" like a file.
    ASSERT_EQ(::symlink("folder", (src() + "/to-folder.d").constData()), 0);
    // The suffix goes before the last extension of a file, so archive.tar.gz is split at ".gz". A
    // leading dot starts no extension, and a folder's name is not split at all. A number, when
    // needed, follows the suffix: "taken - ショートカット (2).txt".
    const struct
    {
        QByteArray original;
        QByteArray link;
    } cases[] = {
        {"file.txt", "file - ショートカット.txt"},
        {".bashrc", ".bashrc - ショートカット"},
        {"folder", "folder - ショートカット"},
        {"my.dir", "my.dir - ショートカット"},
        {"archive.tar.gz", "archive.tar - ショートカット.gz"},
        {"taken.txt", "taken - ショートカット (2).txt"},
        {"to-folder.d", "to-folder.d - ショートカット"}, // a link to a folder is named as a folder
    };
    LinkCommand c;
    for (const auto &k : cases)
        c.sources << at(src() + "/" + k.original);
    const CommandRecord done = run(c);
    ASSERT_EQ(done.outcome.items.size(), qsizetype(std::size(cases)));
    // Items come in the order of the sources, which were added in the order of the table, so one
    // index serves both.
    for (qsizetype i = 0; i < done.outcome.items.size(); ++i) {
        const auto &k = cases[i];
        SCOPED_TRACE(k.original.constData());
        EXPECT_EQ(done.outcome.items[i].source, at(src() + "/" + k.original));
        EXPECT_EQ(done.outcome.items[i].target, at(src() + "/" + k.link));
        // The link names its original by its name alone.
        char target[256] = {};
        // readlink writes no terminating zero. The array is zeroed and much longer than these
        // names, so the text still ends properly.
        ASSERT_GT(::readlink((src() + "/" + k.link).constData(), target, sizeof target), 0);
        EXPECT_EQ(QByteArray(target), k.original);
    }
    EXPECT_EQ(content(src() + "/taken - ショートカット.txt"), "someone's");
    // Reading through the link reaches the original, so the bare name in it resolves from the
    // folder they share.
    EXPECT_EQ(content(src() + "/file - ショートカット.txt"), "text");

    // A second time, every name is taken: " (2)" and " (3)".
    const LinkCommand again{.sources = {at(src() + "/file.txt"), at(src() + "/taken.txt")}};
    // For file.txt just the plain link name is taken, so it gets 2. For taken.txt the plain name
    // and 2 are both taken, so it gets 3.
    const CommandRecord second = run(again);
    ASSERT_EQ(second.outcome.items.size(), 2);
    EXPECT_EQ(second.outcome.items[0].target, at(src() + "/file - ショートカット (2).txt"));
    EXPECT_EQ(second.outcome.items[1].target, at(src() + "/taken - ショートカット (3).txt"));
}

// Undo removes a link only if it is still a link and still points to what the command made it
// point to. A name that matches is not enough.
TEST_F(FileCommandTest, LinkUndoRemovesOnlyLinksThatAreStillTheirsAndRedoMakesThemAgain)
{
    put(src() + "/a.txt", "a");
    put(src() + "/b.txt", "b");
    put(src() + "/c.txt", "c");
    const LinkCommand c{.sources = {at(src() + "/a.txt"), at(src() + "/b.txt"), at(src() + "/c.txt")}};
    const CommandRecord done = run(c);
    ASSERT_EQ(done.outcome.items.size(), 3);
    ASSERT_TRUE(canUndo(done));
    // Meanwhile b's link became a file of the user's, c's points elsewhere.
    ::unlink((src() + "/b - ショートカット.txt").constData());
    put(src() + "/b - ショートカット.txt", "mine");
    ::unlink((src() + "/c - ショートカット.txt").constData());
    // It is still a link of the right name, but its target is now a.txt, not c.txt; that alone
    // makes undo leave it.
    ASSERT_EQ(::symlink("a.txt", (src() + "/c - ショートカット.txt").constData()), 0);

    const CommandRecord undone = undo(done);
    EXPECT_FALSE(exists(src() + "/a - ショートカット.txt"));
    EXPECT_EQ(content(src() + "/b - ショートカット.txt"), "mine");
    EXPECT_TRUE(exists(src() + "/c - ショートカット.txt"));
    // Reported from the last item back, c before b, so the two reasons below follow that order as
    // well.
    EXPECT_EQ(leftPaths(undone.outcome),
              (QStringList{at(src() + "/c - ショートカット.txt"), at(src() + "/b - ショートカット.txt")}));
    EXPECT_EQ(undone.outcome.left[0].reason, QStringLiteral("リンク先が変わったため残しました"));
    EXPECT_EQ(undone.outcome.left[1].reason, QStringLiteral("リンクではなくなったため残しました"));
    // Undo took the link away and not the file it led to.
    EXPECT_EQ(content(src() + "/a.txt"), "a");

    redo(undone);
    char target[64] = {};
    ASSERT_GT(::readlink((src() + "/a - ショートカット.txt").constData(), target, sizeof target), 0);
    EXPECT_STREQ(target, "a.txt");
}

TEST_F(FileCommandTest, PermissionsAreSetPerItemAndComeBackOnUndo)
{
    put(src() + "/a", "a", 0644);
    put(src() + "/b", "b", 0600);
    mkdirs(src() + "/d", 0755);
    // The missing file stands in the middle, so the items after it show that one failure does not
    // end the command.
    const PermissionsCommand c{
        .sources = {at(src() + "/a"), at(src() + "/missing"), at(src() + "/b"), at(src() + "/d")},
        .mode = 0100750}; // only the permission bits count
    const CommandRecord done = run(c);
    ASSERT_EQ(done.outcome.items.size(), 3);
    ASSERT_EQ(done.outcome.failed.size(), 1);
    EXPECT_EQ(done.outcome.failed[0].path, at(src() + "/missing"));
    EXPECT_EQ(done.outcome.failed[0].error, ENOENT);
    // The mask keeps the set-id and sticky bits as well as the nine permission bits. If stat
    // fails, the zeroed struct gives mode 0, which matches none of the modes expected here.
    auto modeOf = [](const QByteArray &path) {
        struct stat st = {};
        ::stat(path.constData(), &st);
        return st.st_mode & 07777;
    };
    for (const char *n : {"/a", "/b", "/d"})
        EXPECT_EQ(modeOf(src() + n), 0750u) << n;

    const CommandRecord undone = undo(done);
    // The missing file is not among the left items: it failed at the time, so there is nothing of
    // it to take back.
    EXPECT_TRUE(undone.outcome.left.isEmpty());
    // The three modes differed before the command, so a correct undo needs the old mode of each
    // item, not one for all.
    EXPECT_EQ(modeOf(src() + "/a"), 0644u);
    EXPECT_EQ(modeOf(src() + "/b"), 0600u);
    EXPECT_EQ(modeOf(src() + "/d"), 0755u);

    redo(undone);
    for (const char *n : {"/a", "/b", "/d"})
        EXPECT_EQ(modeOf(src() + n), 0750u) << n;
}

TEST_F(FileCommandTest, NewFilesAreEmptyOrCopiesOfATemplateAndNeverTakeANameThatIsThere)
{
    put(dst() + "/template.odt", "TEMPLATE", 0640, 1400000000);
    put(src() + "/taken.txt", "mine");
    // The cases build on each other: the third makes doc.odt, and the fourth finds that name taken
    // and gets "doc (2).odt". They must stay in this order.
    const struct
    {
        const char *what;
        QByteArray asked;
        QString templ;
        QByteArray made;
        QByteArray data;
    } cases[] = {
        {"empty", "new.txt", {}, "new.txt", ""},
        {"empty, name taken", "taken.txt", {}, "taken (2).txt", ""},
        {"from a template", "doc.odt", at(dst() + "/template.odt"), "doc.odt", "TEMPLATE"},
        {"from a template, name taken", "doc.odt", at(dst() + "/template.odt"), "doc (2).odt", "TEMPLATE"},
    };
    // Taken before the first file is made, as the lower bound for the times checked below.
    const time_t start = ::time(nullptr);
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        const NewFileCommand c{.destination = at(src() + "/" + k.asked), .templatePath = k.templ};
        const CommandRecord done = run(c);
        ASSERT_EQ(done.outcome.items.size(), 1);
        EXPECT_EQ(done.outcome.error, 0);
        EXPECT_EQ(done.outcome.items[0].target, at(src() + "/" + k.made));
        EXPECT_EQ(content(src() + "/" + k.made), k.data);
        struct stat st = {};
        ::stat((src() + "/" + k.made).constData(), &st);
        EXPECT_GE(st.st_mtime, start); // made now, not when the template was
        // A file from a template takes over its mode, 0640, though not its time. For the empty
        // files the mode is not checked.
        if (!k.templ.isEmpty()) {
            EXPECT_EQ(st.st_mode & 0777, 0640u);
        }
    }
    EXPECT_EQ(content(src() + "/taken.txt"), "mine");
    EXPECT_TRUE(noTemporaries(src()));

    // With no template to read, the command fails as a whole, with a negated errno, and leaves no
    // empty file under the name asked for.
    const NewFileCommand bad{.destination = at(src() + "/x.txt"), .templatePath = at(dst() + "/no-such-template")};
    const CommandRecord failed = run(bad);
    EXPECT_TRUE(failed.outcome.items.isEmpty());
    EXPECT_EQ(failed.outcome.error, -ENOENT);
    EXPECT_FALSE(exists(src() + "/x.txt"));
}

// A new file is taken back like a copy: moved to the trash while it is as it was made, and kept
// once someone has written to it.
TEST_F(FileCommandTest, NewFileUndoTrashesItWhileUnchangedAndRedoMakesItAgain)
{
    const NewFileCommand c{.destination = at(src() + "/note.txt"), .templatePath = {}};
    const CommandRecord done = run(c);
    ASSERT_EQ(done.outcome.items.size(), 1);
    const CommandRecord undone = undo(done);
    EXPECT_TRUE(undone.outcome.left.isEmpty());
    EXPECT_FALSE(exists(src() + "/note.txt"));
    EXPECT_TRUE(exists(trashFiles() + "/note.txt"));

    const CommandRecord again = redo(undone);
    ASSERT_EQ(again.outcome.items.size(), 1);
    EXPECT_EQ(again.outcome.items[0].target, at(src() + "/note.txt"));
    put(src() + "/note.txt", "written since");
    // Undo is given the record of the redo, so "unchanged" is measured against the file made the
    // second time.
    const CommandRecord kept = undo(again);
    EXPECT_EQ(leftPaths(kept.outcome), QStringList{at(src() + "/note.txt")});
    EXPECT_EQ(kept.outcome.left[0].reason, QStringLiteral("作成後に変更されたため残しました"));
    EXPECT_EQ(content(src() + "/note.txt"), "written since");
}

TEST_F(FileCommandTest, LabelsOfLinksArchivesPermissionsAndNewFiles)
{
    const struct
    {
        // Each row converts its own command type to FileCommand, so one loop can check them all.
        FileCommand command;
        QString label;
    } cases[] = {
        {LinkCommand{.sources = {QStringLiteral("/x/a.txt")}}, QStringLiteral("リンクの作成「a.txt」")},
        {LinkCommand{.sources = {QStringLiteral("/x/a"), QStringLiteral("/x/b")}},
         QStringLiteral("リンクの作成 (2 個の項目)")},
        {CompressCommand{.sources = {QStringLiteral("/x/a"), QStringLiteral("/x/b")},
                         .destination = QStringLiteral("/x/a.zip")},
         QStringLiteral("ZIP 圧縮 (2 個の項目)")},
        {ExtractCommand{.sources = {QStringLiteral("/x/a.zip")}}, QStringLiteral("展開「a.zip」")},
        {PermissionsCommand{.sources = {QStringLiteral("/x/a"), QStringLiteral("/x/b"), QStringLiteral("/x/c")},
                            .mode = 0},
         QStringLiteral("アクセス権の変更 (3 個の項目)")},
        {NewFileCommand{.destination = QStringLiteral("/x/新規テキスト.txt"), .templatePath = {}},
         QStringLiteral("新規ファイル作成「新規テキスト.txt」")},
    };
    for (const auto &k : cases) {
        EXPECT_EQ(commandLabel(k.command), k.label);
        // Undo says the same as what it takes back.
        const UndoCommand u{.undone =
                                std::make_shared<CommandRecord>(CommandRecord{.command = k.command, .outcome = {}})};
        // The undo wraps a record with an empty outcome, so its label can come from nothing but
        // the command inside.
        EXPECT_EQ(commandLabel(u), k.label);
    }
}

// Two transfers onto one device take turns; the second waits until the
// first is done, unless it is told to start at once.
TEST(DeviceQueueTest, TransfersOntoOneDeviceTakeTurns)
{
    DeviceQueue queue;
    // Passed as the start-now flag by those that must wait their turn; it stays false throughout.
    const std::atomic_bool never{false};
    std::atomic_bool startNow{false};
    // acquire takes the device, a test for cancellation, the start-now flag and a function called
    // when it has to wait. On a free device that function must not run, so here it fails the test.
    ASSERT_TRUE(queue.acquire(
        1, [] { return false; }, never, [] { ADD_FAILURE() << "the first never waits"; }));
    // Another device goes at once.
    ASSERT_TRUE(queue.acquire(
        2, [] { return false; }, never, [] { ADD_FAILURE() << "another device never waits"; }));

    // Atomic, because the test's thread reads them while the second thread may still be writing.
    std::atomic_bool waited{false}, got{false};
    std::thread second([&] {
        got = queue.acquire(
            1, [] { return false; }, never, [&] { waited = true; });
    });
    // Spins until the second transfer reports that it waits. Without this, the check below could
    // pass merely because the thread had not started yet.
    while (!waited)
        std::this_thread::yield();
    EXPECT_FALSE(got.load());
    queue.release(1);
    second.join();
    // The second transfer now holds device 1 and is not released in this test, so the next two
    // find the device busy.
    EXPECT_TRUE(got.load());

    // Cancelled while waiting: no turn taken.
    std::atomic_bool cancel{false}, waitedToo{false};
    // Starts as true so that the false expected below must come from acquire. A plain bool is
    // enough, as it is read after the join.
    bool result = true;
    std::thread third([&] {
        result = queue.acquire(
            1, [&] { return cancel.load(); }, never, [&] { waitedToo = true; });
    });
    while (!waitedToo)
        std::this_thread::yield();
    // The flag is set before the poke, so that a waiter woken by it already sees the change. The
    // queue itself is not told of the flag in any other way.
    cancel = true;
    queue.poke();
    third.join();
    EXPECT_FALSE(result);

    // Started at once by the user: runs beside the one before.
    std::atomic_bool waitedAgain{false};
    // Starts as false, the opposite of the result expected, so a thread that never got its turn
    // would show.
    bool started = false;
    std::thread fourth([&] {
        started = queue.acquire(
            1, [] { return false; }, startNow, [&] { waitedAgain = true; });
    });
    while (!waitedAgain)
        std::this_thread::yield();
    // Device 1 is still held by the second transfer, so the fourth can get its turn through this
    // flag and not through a release.
    startNow = true;
    queue.poke();
    fourth.join();
    EXPECT_TRUE(started);
}

} // namespace
