// A copy that fails: the error names the side at fault, Retry runs the
// failed step again, and what a replace displaces goes to the trash.
#include "CopyFixture.h"

using namespace zelk;
using namespace zelk::test;

namespace {

// ---------------------------------------------------------------- the side at fault

// An error names the side at fault: the destination folder that refused to
// take an item, or the source that could not be read.
TEST_F(CopyTest, ErrorsNameTheSideAtFault)
{
    // Two placeholders, filled in order: the path of the folder or file at fault, then the
    // system's error in words.
    const QString destRefused = QStringLiteral("コピー先のフォルダー「%1」に書き込めません: %2");
    const QString sourceRefused = QStringLiteral("コピー元「%1」を読み取れません: %2");
    const QString denied = QStringLiteral("アクセスが拒否されました");
    const QString io = QStringLiteral("デバイスの入出力エラーです");
    // Each case injects its faults and names the side that must be blamed. The expected question
    // and failure texts follow from destinationAtFault, kind and why. An I/O error from
    // copy_file_range does not tell which side broke, so that case expects the destination to be
    // named while the source can still be read.
    const struct
    {
        const char *label;
        FileOpKind kind;
        QByteArray item; // in src()
        std::function<void(FaultyFileOps &)> fault;
        bool destinationAtFault;
        QString why;
    } cases[] = {
        {"paste_into_a_folder_that_refuses", FileOpKind::Copy, "a.txt",
         [](FaultyFileOps &s) {
             // Both ways to create the new file are refused, the unnamed temporary and the named
             // part file, so the copy cannot get round the folder's refusal by switching from one
             // to the other.
             s.failOn(FaultyFileOps::TempFile, {}, EACCES);
             s.failOn(FaultyFileOps::Open, ".a.txt.zelk-part*", EACCES);
         },
         true, denied},
        {"folder_into_a_folder_that_refuses", FileOpKind::Copy, "d",
         [](FaultyFileOps &s) { s.failOn(FaultyFileOps::MakeFolder, "d", EACCES); }, true, denied},
        {"source_that_cannot_be_opened", FileOpKind::Copy, "a.txt",
         [](FaultyFileOps &s) { s.failOn(FaultyFileOps::Open, "a.txt", EACCES); }, false, denied},
        {"source_that_cannot_be_read", FileOpKind::Copy, "a.txt",
         [](FaultyFileOps &s) {
             // EXDEV turns the copy away from copy_file_range to plain reads and writes; without
             // it the read fault on the next line would not be reached.
             s.failOn(FaultyFileOps::CopyRange, {}, EXDEV);
             s.failOn(FaultyFileOps::Read, "a.txt", EIO);
         },
         false, io},
        {"destination_that_fails_to_write", FileOpKind::Copy, "a.txt",
         [](FaultyFileOps &s) {
             // As above, the plain read and write loop is forced first, here so that the write
             // fault is met.
             s.failOn(FaultyFileOps::CopyRange, {}, EXDEV);
             s.failOn(FaultyFileOps::Write, "dst", EIO);
         },
         true, io},
        {"copy_range_failing_with_a_readable_source", FileOpKind::Copy, "a.txt",
         [](FaultyFileOps &s) { s.failOn(FaultyFileOps::CopyRange, "a.txt", EIO); }, true, io},
        {"move_into_a_folder_that_refuses", FileOpKind::Move, "a.txt",
         [](FaultyFileOps &s) {
             // A rename needs write permission in both folders, so its EACCES alone does not say
             // which one refused. The failing access check on dst settles it.
             s.failOn(FaultyFileOps::RenameNoReplace, "a.txt", EACCES);
             s.failOn(FaultyFileOps::Access, "dst", EACCES);
         },
         true, denied},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // An item left by the case before would raise a conflict question and upset the count of
        // exactly one question below.
        removeAll(dst());
        mkdirs(dst());
        put(src() + "/a.txt", QByteArray(5000, 'a'));
        mkdirs(src() + "/d");
        put(src() + "/d/in", "in");
        // The faults and the host are new for each case, so neither standing faults nor recorded
        // questions carry over.
        FaultyFileOps sys;
        c.fault(sys);
        ScriptedHost host;
        // One Skip is enough because each case fails a single item once; the skipped item then has
        // to turn up in the failed list.
        host.answers[FileOpQuestion::Error] = {answer(FileOpAnswer::Skip)};
        const FileOpResult r = run(c.kind, {src() + '/' + c.item}, dst(), host, sys);
        ASSERT_EQ(host.questions.size(), 1);
        const FileOpQuestion &q = host.questions[0];
        EXPECT_EQ(q.kind, FileOpQuestion::Error);
        // The item is the source even when the folder is at fault; only path and reason move to
        // the destination side.
        EXPECT_EQ(q.item, qpath(src() + '/' + c.item));
        if (c.destinationAtFault) {
            EXPECT_EQ(q.path, qpath(dst()));
            // Only the move case needs its own wording, since no case here has a move whose source
            // is at fault.
            const QString text = c.kind == FileOpKind::Move
                ? QStringLiteral("移動先のフォルダー「%1」に書き込めません: %2")
                : destRefused;
            EXPECT_EQ(q.reason, text.arg(qpath(dst()), c.why));
        } else {
            EXPECT_EQ(q.path, qpath(src() + '/' + c.item));
            EXPECT_EQ(q.reason, sourceRefused.arg(qpath(src() + '/' + c.item), c.why));
        }
        // The result keeps the reason the user was shown, but its path is the source's in every
        // case, unlike the question's path.
        ASSERT_EQ(r.failed.size(), 1);
        EXPECT_EQ(r.failed[0].reason, q.reason);
        EXPECT_EQ(r.failed[0].path, qpath(src() + '/' + c.item));
        EXPECT_TRUE(noTemporaries(dst()));
        // A skipped failure must not cost the source, which matters most for the move case.
        EXPECT_TRUE(exists(src() + "/a.txt"));
        removeAll(src() + "/d");
    }
}

// The same with the real system: a read-only file system refuses a paste
// (root mounts one), and a folder without write permission (anyone else).
TEST_F(CopyTest, ARealFolderThatRefusesIsNamed)
{
    const QByteArray into = root() + "/locked";
    mkdirs(into);
    QString why;
    // Root passes over permission bits, so a chmod would not refuse it; a read-only mount refuses
    // root too. The two refusals give different errors, hence a different text for each.
    if (::geteuid() == 0) {
        if (!mountTmpfs(into, "size=1m", MS_RDONLY))
            GTEST_SKIP() << "cannot mount a read-only tmpfs here";
        why = QStringLiteral("読み取り専用のドライブです");
    } else {
        ::chmod(into.constData(), 0555);
        why = QStringLiteral("アクセスが拒否されました");
    }
    put(src() + "/a.txt", "a");
    ScriptedHost host;
    host.answers[FileOpQuestion::Error] = {answer(FileOpAnswer::Skip)};
    run(FileOpKind::Copy, {src() + "/a.txt"}, into, host);
    ::chmod(into.constData(), 0755);
    // The folder has its write permission back before this point, because a failing ASSERT leaves
    // the test at once and would skip anything placed after it.
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_EQ(host.questions[0].path, qpath(into));
    EXPECT_EQ(host.questions[0].reason,
              QStringLiteral("コピー先のフォルダー「%1」に書き込めません: %2").arg(qpath(into), why));
}

// ---------------------------------------------------------------- retry

// Retry runs the failed step again, from its start, and asks again when it
// fails again: a write refused once and answered Retry arrives whole.
TEST_F(CopyTest, RetryRunsTheFailedStepAgain)
{
    // 3 MiB, or 3145728 bytes, against the 100 to 119 bytes of each file in "d".
    const qint64 big = 3 << 20;
    // The answers double as the expected number of questions: a fault set to strike twice needs
    // two answers, and a run that asks more or less often fails the case.
    const struct
    {
        const char *label;
        FileOpKind kind;
        QList<QByteArray> sources; // relative to src()
        std::function<void(FaultyFileOps &)> fault;
        std::deque<FileOpAnswer> answers;
        bool arrives;
    } cases[] = {
        {"big_file_write_refused_once",
         FileOpKind::Copy,
         {"big"},
         [](FaultyFileOps &s) {
             // The standing EXDEV keeps every attempt on the read and write path, so the retry
             // goes the same way as the attempt that failed.
             s.failOn(FaultyFileOps::CopyRange, {}, EXDEV);
             // The last argument limits the fault to one strike, so the first write is refused and
             // the retry's writes go through.
             s.failOn(FaultyFileOps::Write, {}, ENOSPC, 1);
         },
         {answer(FileOpAnswer::Retry)},
         true},
        {"copy_range_refused_twice",
         FileOpKind::Copy,
         {"big"},
         [](FaultyFileOps &s) { s.failOn(FaultyFileOps::CopyRange, "big", EIO, 2); },
         {answer(FileOpAnswer::Retry), answer(FileOpAnswer::Retry)},
         true},
        {"retried_then_skipped",
         FileOpKind::Copy,
         {"big"},
         [](FaultyFileOps &s) { s.failOn(FaultyFileOps::CopyRange, "big", EIO, 2); },
         {answer(FileOpAnswer::Retry), answer(FileOpAnswer::Skip)},
         false},
        {"small_file_on_a_helper",
         FileOpKind::Copy,
         {"d"},
         [](FaultyFileOps &s) {
             // No file is named in the write fault, so whichever of the twenty small files is
             // written first meets it; the test does not depend on their order.
             s.failOn(FaultyFileOps::CopyRange, {}, EXDEV);
             s.failOn(FaultyFileOps::Write, {}, EIO, 1);
         },
         {answer(FileOpAnswer::Retry)},
         true},
        {"move_by_copy_source_open_refused",
         FileOpKind::Move,
         {"big"},
         [](FaultyFileOps &s) {
             // The rename is refused on every attempt, which turns the move into a copy and a
             // removal. Only then is the source opened, and that open fails once.
             s.failOn(FaultyFileOps::RenameNoReplace, "big", EXDEV);
             s.failOn(FaultyFileOps::Open, "big", EACCES, 1);
         },
         {answer(FileOpAnswer::Retry)},
         true},
        {"move_by_rename_refused_once",
         FileOpKind::Move,
         {"big", "d"},
         [](FaultyFileOps &s) { s.failOn(FaultyFileOps::RenameNoReplace, "d", EBUSY, 1); },
         {answer(FileOpAnswer::Retry)},
         true},
        {"folder_not_made_once",
         FileOpKind::Copy,
         {"d"},
         [](FaultyFileOps &s) { s.failOn(FaultyFileOps::MakeFolder, "d", EDQUOT, 1); },
         {answer(FileOpAnswer::Retry)},
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The move cases take their sources away, so both folders are built afresh for each case.
        removeAll(src());
        removeAll(dst());
        mkdirs(src());
        mkdirs(dst());
        putBig(src() + "/big", big);
        mkdirs(src() + "/d");
        // Sizes run from 100 to 119 bytes and the fill from 'a' to 't', so a file that arrives
        // with another one's content, or cut short, shows in the comparison.
        for (int i = 0; i < 20; ++i)
            put(src() + "/d/f" + QByteArray::number(i), QByteArray(100 + i, char('a' + i)));
        // Taken before the run, because after a move there is nothing left in the source to
        // compare with.
        const Snapshot original = snapshot(src());
        FaultyFileOps sys;
        c.fault(sys);
        ScriptedHost host;
        host.answers[FileOpQuestion::Error] = c.answers;
        QList<QByteArray> sources;
        for (const QByteArray &s : c.sources)
            sources << src() + '/' + s;
        const FileOpResult r = run(c.kind, sources, dst(), host, sys);
        EXPECT_EQ(host.questions.size(), c.answers.size());
        EXPECT_TRUE(noTemporaries(dst()));
        // After Retry and then Skip the item counts as failed, and not even part of it may stand
        // under its final name.
        if (!c.arrives) {
            EXPECT_FALSE(exists(dst() + "/big"));
            EXPECT_EQ(r.failed.size(), 1);
            EXPECT_TRUE(r.done.isEmpty());
            continue;
        }
        EXPECT_TRUE(r.failed.isEmpty());
        EXPECT_EQ(r.done.size(), c.sources.size());
        // A snapshot names its own root "", so the keys are put back in the form they have in
        // original: for the source "d", "" becomes "d" and "f3" becomes "d/f3".
        Snapshot arrived;
        for (const QByteArray &s : c.sources)
            for (const auto &[rel, what] : snapshot(dst() + '/' + s))
                arrived[(rel.empty() ? s.toStdString() : s.toStdString() + '/' + rel)] = what;
        // The at() call throws for a name the source never had, so an extra item in the
        // destination also fails the test.
        for (const auto &[rel, what] : arrived)
            EXPECT_EQ(what, original.at(rel)) << rel;
        // A retry starts the file over, so bytes counted in the failed attempt must not stay
        // counted on top of those of the new one.
        EXPECT_EQ(host.last.bytesDone, host.last.bytesTotal);
    }
}

// A removal and a trash answered with Retry try again too.
TEST_F(CopyTest, RetryRemovesAndTrashesAgain)
{
    put(src() + "/gone", "g");
    mkdirs(src() + "/tree");
    put(src() + "/tree/stuck", "s");
    put(src() + "/to trash", "t");
    FaultyFileOps sys;
    // One fault strikes inside a folder being deleted and the next strikes a source itself. Both
    // are answered with Retry, so the order in which they come up does not matter.
    sys.failOn(FaultyFileOps::Remove, "stuck", EBUSY, 1);
    sys.failOn(FaultyFileOps::Remove, "gone", EACCES, 1);
    // A refused trash is asked about as CannotTrash and not as Error, so its answer waits in a
    // queue of its own. The delete run leaves this fault untouched for the second run.
    sys.failOn(FaultyFileOps::Trash, "to trash", EIO, 1);
    ScriptedHost host;
    host.answers[FileOpQuestion::Error] = {answer(FileOpAnswer::Retry), answer(FileOpAnswer::Retry)};
    host.answers[FileOpQuestion::CannotTrash] = {answer(FileOpAnswer::Retry)};
    FileOpResult r = run(FileOpKind::Delete, {src() + "/gone", src() + "/tree"}, {}, host, sys);
    EXPECT_EQ(host.asked(FileOpQuestion::Error).size(), 2);
    // Two sources give two done items; the file inside "tree" is not counted apart.
    EXPECT_EQ(r.done.size(), 2);
    EXPECT_TRUE(r.failed.isEmpty());
    EXPECT_FALSE(exists(src() + "/tree"));
    EXPECT_FALSE(exists(src() + "/gone"));

    r = run(FileOpKind::Trash, {src() + "/to trash"}, {}, host, sys);
    EXPECT_EQ(host.asked(FileOpQuestion::CannotTrash).size(), 1);
    ASSERT_EQ(r.trashedTo.size(), 1);
    // Reading the content at the reported place shows the file was moved there and not merely
    // removed.
    EXPECT_EQ(content(platform::encodeFileName(r.trashedTo[0])), "t");
    EXPECT_FALSE(exists(src() + "/to trash"));
}

// ---------------------------------------------------------------- what a replace displaces

// A replace puts the old file in the trash once the new one is whole, and
// says where it went; copy, move by rename, move by copy and a link alike.
TEST_F(CopyTest, AReplacedFileGoesToTheTrash)
{
    // Without unnamed, temporary files are refused and the new content goes through a named part
    // file; with acrossFileSystems the move has to copy.
    const struct
    {
        const char *label;
        FileOpKind kind;
        bool acrossFileSystems;
        bool link;
        bool unnamed;
    } cases[] = {
        {"copy", FileOpKind::Copy, false, false, true},
        {"copy_with_part_files", FileOpKind::Copy, false, false, false},
        {"move_by_rename", FileOpKind::Move, false, false, true},
        {"move_by_copy", FileOpKind::Move, true, false, true},
        {"link", FileOpKind::Copy, false, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The trash starts empty for each case: a second "a.txt" in it would need another name,
        // and the check of a.txt.trashinfo below counts on the plain one.
        removeAll(root() + "/home/.local");
        if (c.link)
            ::symlink("new target", (src() + "/a.txt").constData());
        else
            put(src() + "/a.txt", "new content", 0644, 1600000000);
        put(dst() + "/a.txt", "old", 0600, 1500000000);
        FaultyFileOps sys;
        // Only the first rename of that name is refused, which is enough to turn the move into a
        // copy; later ones go through.
        if (c.acrossFileSystems)
            sys.failOn(FaultyFileOps::RenameNoReplace, "a.txt", EXDEV, 1);
        if (!c.unnamed)
            sys.failOn(FaultyFileOps::TempFile, {}, EOPNOTSUPP);
        ScriptedHost host;
        host.answers[FileOpQuestion::Conflict] = {answer(FileOpAnswer::Replace)};
        const FileOpResult r = run(c.kind, {src() + "/a.txt"}, dst(), host, sys);
        EXPECT_EQ(r.done.size(), 1);
        ASSERT_EQ(r.displaced.size(), 1);
        EXPECT_EQ(r.displaced[0].target, qpath(dst() + "/a.txt"));
        const QByteArray trashed = platform::encodeFileName(r.displaced[0].trashedAs);
        EXPECT_TRUE(trashed.startsWith(root() + "/home/.local/share/Trash/files/")) << trashed.constData();
        EXPECT_EQ(content(trashed), "old");
        // The trash record must give the old file's place in the destination, since that is where
        // a restore would put it back.
        EXPECT_TRUE(
            content(root() + "/home/.local/share/Trash/info/a.txt.trashinfo").contains("\nPath=" + dst() + "/a.txt\n"));
        // The link itself is compared, because reading through it would look for "new target",
        // which does not exist.
        if (c.link)
            EXPECT_EQ(snapshot(dst() + "/a.txt"), (Snapshot{{"", "link -> new target"}}));
        else
            EXPECT_EQ(content(dst() + "/a.txt"), "new content");
        // The source must be there after a copy and gone after a move; the equality checks both
        // directions in one line.
        EXPECT_EQ(exists(src() + "/a.txt"), c.kind == FileOpKind::Copy);
        EXPECT_TRUE(noTemporaries(dst()));
        ::unlink((src() + "/a.txt").constData());
    }
}

// Where the trash cannot take the old file it is replaced as before, and the
// result says so; where the new file cannot take the name after all, the old
// one comes back from the trash.
TEST_F(CopyTest, AReplaceWithoutTrashOrWithoutSuccess)
{
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        put(src() + "/a.txt", "new content");
        put(dst() + "/a.txt", "old");
        {
            FaultyFileOps sys;
            if (!unnamed)
                sys.failOn(FaultyFileOps::TempFile, {}, EOPNOTSUPP);
            // Stands in for the trash call and refuses as a real one would: a negative error code,
            // with the text for the user in reason.
            sys.trash = [](const QString &, QString &reason, QString &) {
                reason = QStringLiteral("ゴミ箱がありません");
                return -ENOTSUP;
            };
            ScriptedHost host;
            host.answers[FileOpQuestion::Conflict] = {answer(FileOpAnswer::Replace)};
            const FileOpResult r = run(FileOpKind::Copy, {src() + "/a.txt"}, dst(), host, sys);
            EXPECT_EQ(r.done.size(), 1);
            // The old file is still reported as displaced, but with an empty trashedAs: it was
            // replaced and there is no place to bring it back from.
            ASSERT_EQ(r.displaced.size(), 1);
            EXPECT_EQ(r.displaced[0].target, qpath(dst() + "/a.txt"));
            EXPECT_TRUE(r.displaced[0].trashedAs.isEmpty());
            EXPECT_EQ(content(dst() + "/a.txt"), "new content");
            EXPECT_TRUE(noTemporaries(dst()));
        }
        // The run above left the new content under this name, so the old file is put back for the
        // second half.
        put(dst() + "/a.txt", "old");
        {
            FaultyFileOps sys;
            // The fault strikes the last step, when the whole new file takes its name: a link for
            // an unnamed file, a rename for a part file. By then the old file has already left for
            // the trash.
            if (unnamed)
                sys.failOn(FaultyFileOps::Link, "a.txt", EIO);
            else {
                sys.failOn(FaultyFileOps::TempFile, {}, EOPNOTSUPP);
                sys.failOn(FaultyFileOps::RenameNoReplace, ".a.txt.zelk-part*", EIO);
            }
            ScriptedHost host;
            // Two questions come up in one run, first the conflict and then the failed last step,
            // each answered from its own queue.
            host.answers[FileOpQuestion::Conflict] = {answer(FileOpAnswer::Replace)};
            host.answers[FileOpQuestion::Error] = {answer(FileOpAnswer::Skip)};
            const FileOpResult r = run(FileOpKind::Copy, {src() + "/a.txt"}, dst(), host, sys);
            EXPECT_TRUE(r.done.isEmpty());
            EXPECT_EQ(r.failed.size(), 1);
            // Nothing counts as displaced once the old file is back in its place.
            EXPECT_TRUE(r.displaced.isEmpty());
            EXPECT_EQ(content(dst() + "/a.txt"), "old");
            EXPECT_TRUE(noTemporaries(dst()));
            // The folder's own entry is the only one, so the old file was moved back out of the
            // trash and no copy of it stayed behind.
            EXPECT_EQ(snapshot(root() + "/home/.local/share/Trash/files", false), (Snapshot{{"", "dir 700"}}));
        }
    }
}

} // namespace
