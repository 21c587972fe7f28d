// Copy and move by the engine: every kind of item, conflicts and their
// answers, the same folder and the folder itself, single renames and names.
#include "FoldersFixture.h"

#include "support/core/CurrentFolder.h"

#include <functional>

using namespace zelk;
using namespace zelk::test;

namespace {

// ---------------------------------------------------------------- items of every kind

struct ItemCase
{
    // Becomes part of the generated test name, so it must be unique in the table and hold nothing
    // but ASCII letters, digits and underscores, which is what googletest accepts.
    const char *label;
    // Raw bytes rather than a QString, because several rows hold names that are not valid UTF-8.
    // The same bytes later pick the rename that is made to fail.
    QByteArray name;
    // Gets the full path the item should have. The parent folder exists by then, so a row creates
    // the item itself and whatever lies inside it.
    std::function<void(const QByteArray &path)> make;
};

// Where a row sets a time, it lies years in the past, so a copy stamped with the current time
// cannot match the source by accident. Rows with restricted modes such as 0600 or 0444 do the same
// for permissions.
const ItemCase kItems[] = {
    {"file", "plain.txt", [](const QByteArray &p) { put(p, "hello\n", 0640, 1500000000); }},
    {"empty_file", "empty", [](const QByteArray &p) { put(p, "", 0600, 1400000000); }},
    {"read_only_file", "locked.txt", [](const QByteArray &p) { put(p, "locked", 0444, 1300000000); }},
    {"empty_folder", "empty folder", [](const QByteArray &p) { mkdirs(p, 0750); }},
    {"folder_tree", "tree",
     [](const QByteArray &p) {
         mkdirs(p);
         put(p + "/a.txt", "a", 0644, 1500000001);
         mkdirs(p + "/sub");
         put(p + "/sub/b.bin", QByteArray(70000, 'b'), 0755, 1500000002);
         mkdirs(p + "/sub/deeper");
         put(p + "/sub/deeper/.hidden", "h", 0600, 1500000003);
         ::symlink("../a.txt", (p + "/sub/link").constData());
         // UTIME_OMIT leaves the access time alone and sets just the modification time. This has
         // to come after the entries of "sub" are made, since creating an entry updates the time
         // of the folder that holds it.
         struct timespec t[2] = {{0, UTIME_OMIT}, {1500000009, 0}};
         ::utimensat(AT_FDCWD, (p + "/sub").constData(), t, 0);
     }},
    {"read_only_folder", "ro",
     [](const QByteArray &p) {
         mkdirs(p);
         // Written before the mode drops to 0555: without write permission on the folder, a user
         // other than root could no longer create anything in it.
         put(p + "/inside", "x");
         ::chmod(p.constData(), 0555);
     }},
    {"link_to_file", "link", [](const QByteArray &p) { ::symlink("/etc/hostname", p.constData()); }},
    {"link_to_folder", "folder link", [](const QByteArray &p) { ::symlink("/usr", p.constData()); }},
    {"dangling_link", "dangling", [](const QByteArray &p) { ::symlink("nowhere/at all", p.constData()); }},
    {"non_utf8_name", "caf\xE9 \xFF.txt", [](const QByteArray &p) { put(p, "latin1", 0644, 1500000000); }},
    {"non_utf8_folder", "d\xE9j\xE0",
     [](const QByteArray &p) {
         mkdirs(p);
         // The folder name and the name inside it are both invalid UTF-8, so the bytes must
         // survive at two levels of the path, not just in the last part.
         put(p + "/\x80\x81", "bytes");
     }},
    {"newline_name", "two\nlines", [](const QByteArray &p) { put(p, "nl"); }},
    {"leading_dash", "-rf", [](const QByteArray &p) { put(p, "dash"); }},
    {"fifo", "pipe", [](const QByteArray &p) { ::mkfifo(p.constData(), 0640); }},
};

// Both move ways request the same FileOpKind::Move. They differ in whether the rename is allowed
// to succeed or is made to fail, which forces a copy followed by removal of the source.
enum class Way { Copy, MoveByRename, MoveByCopy };

// Joins the item label and the way, so the row "fifo" with MoveByCopy is named
// "fifo_move_by_copy". The suffixes differ for the three ways, which keeps the names unique as
// long as the labels are.
std::string itemCaseName(const ::testing::TestParamInfo<std::tuple<ItemCase, Way>> &info)
{
    const Way way = std::get<1>(info.param);
    return std::string(std::get<0>(info.param).label)
        + (way == Way::Copy               ? "_copy"
               : way == Way::MoveByRename ? "_move"
                                          : "_move_by_copy");
}

class ItemTest : public Folders, public ::testing::WithParamInterface<std::tuple<ItemCase, Way>>
{};

// Every kind of item arrives whole, with its permissions and times, under
// the very same bytes; a move leaves nothing behind, a copy leaves the source.
TEST_P(ItemTest, ArrivesExactly)
{
    const auto &[item, way] = GetParam();
    const QByteArray from = src() + '/' + item.name;
    item.make(from);
    // Taken before the run, because after a move there is no source left to compare with.
    const Snapshot before = snapshot(from);
    // If the item had not been made, two empty snapshots could compare equal further down and the
    // test would pass without anything having arrived.
    ASSERT_FALSE(before.empty());

    FaultyFileOps sys;
    // The failure is tied to this item's name and to the rename that refuses to replace. EXDEV is
    // the error Linux gives for a rename between file systems.
    if (way == Way::MoveByCopy) // as if the destination were another file system
        sys.failOn(FaultyFileOps::RenameNoReplace, item.name, EXDEV);
    ScriptedHost host;
    const FileOpResult r = run(way == Way::Copy ? FileOpKind::Copy : FileOpKind::Move, {from}, dst(), host, sys);

    EXPECT_TRUE(r.failed.isEmpty()) << r.failed.value(0).reason.toStdString();
    EXPECT_FALSE(r.cancelled);
    EXPECT_TRUE(host.questions.isEmpty());
    ASSERT_EQ(r.done, QStringList{qpath(from)});
    EXPECT_EQ(r.targets, QStringList{qpath(dst() + '/' + item.name)});
    EXPECT_EQ(snapshot(dst() + '/' + item.name), before);
    // For the dangling link this holds after a copy only if exists() looks at the link itself and
    // does not follow it to its absent target.
    EXPECT_EQ(exists(from), way == Way::Copy);
    if (way == Way::Copy) {
        EXPECT_EQ(snapshot(from), before);
    }
    EXPECT_TRUE(noTemporaries(dst()));
    // A rename within one file system transfers no data, so a single range copy or write here
    // would mean that the engine had copied instead.
    if (way == Way::MoveByRename) {
        EXPECT_EQ(sys.calls(FaultyFileOps::CopyRange) + sys.calls(FaultyFileOps::Write), 0);
    }
    ::chmod((dst() + '/' + item.name).constData(), 0755); // let the fixture clean up
    ::chmod(from.constData(), 0755);
}

// Combines 14 items with 3 ways, which gives 42 tests. A new row in kItems adds three more without
// any change here.
INSTANTIATE_TEST_SUITE_P(Kinds, ItemTest,
                         ::testing::Combine(::testing::ValuesIn(kItems),
                                            ::testing::Values(Way::Copy, Way::MoveByRename, Way::MoveByCopy)),
                         itemCaseName);

// ---------------------------------------------------------------- conflicts

struct ConflictCase
{
    const char *label;
    FileOpKind kind;
    FileOpAnswer::Choice choice;
    QByteArray expectOld; // content under the taken name afterwards
    QByteArray expectNew; // content under "a (2).txt" afterwards, or <missing>
    // True for the copies, whatever the answer. For a move it is true when the answer leaves the
    // file where it was, that is for Skip and Cancel.
    bool sourceStays;
};

class ConflictTest : public Folders, public ::testing::WithParamInterface<ConflictCase>
{};

TEST_P(ConflictTest, AnswerDecides)
{
    const ConflictCase &c = GetParam();
    // Source and target differ in size and in date, so a question that mixed up the two sides
    // would fail the checks below: "new content" has 11 bytes and the later time, "old" has 3
    // bytes and the earlier one.
    put(src() + "/a.txt", "new content", 0644, 1600000000);
    put(dst() + "/a.txt", "old", 0644, 1500000000);
    ScriptedHost host;
    host.answers[FileOpQuestion::Conflict] = {answer(c.choice)};
    const FileOpResult r = run(c.kind, {src() + "/a.txt"}, dst(), host);

    ASSERT_EQ(host.questions.size(), 1);
    const FileOpQuestion &q = host.questions[0];
    EXPECT_EQ(q.kind, FileOpQuestion::Conflict);
    EXPECT_EQ(q.path, qpath(src() + "/a.txt"));
    EXPECT_EQ(q.target, qpath(dst() + "/a.txt"));
    // The suggested name is part of the question itself, so it is expected for all four answers
    // and not just for KeepBoth.
    EXPECT_EQ(q.keepBothName, QStringLiteral("a (2).txt"));
    EXPECT_EQ(q.sourceSize, 11);
    EXPECT_EQ(q.targetSize, 3);
    EXPECT_GT(q.sourceDate, q.targetDate);

    EXPECT_EQ(content(dst() + "/a.txt"), c.expectOld);
    EXPECT_EQ(content(dst() + "/a (2).txt"), c.expectNew);
    EXPECT_EQ(exists(src() + "/a.txt"), c.sourceStays);
    // Skip and Cancel leave the same files behind in this test, so this flag is what tells the two
    // apart.
    EXPECT_EQ(r.cancelled, c.choice == FileOpAnswer::Cancel);
    EXPECT_TRUE(noTemporaries(dst()));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ConflictTest,
    ::testing::Values(
        ConflictCase{"copy_replace", FileOpKind::Copy, FileOpAnswer::Replace, "new content", "<missing>", true},
        ConflictCase{"copy_skip", FileOpKind::Copy, FileOpAnswer::Skip, "old", "<missing>", true},
        ConflictCase{"copy_keep_both", FileOpKind::Copy, FileOpAnswer::KeepBoth, "old", "new content", true},
        ConflictCase{"copy_cancel", FileOpKind::Copy, FileOpAnswer::Cancel, "old", "<missing>", true},
        ConflictCase{"move_replace", FileOpKind::Move, FileOpAnswer::Replace, "new content", "<missing>", false},
        ConflictCase{"move_skip", FileOpKind::Move, FileOpAnswer::Skip, "old", "<missing>", true},
        ConflictCase{"move_keep_both", FileOpKind::Move, FileOpAnswer::KeepBoth, "old", "new content", false},
        ConflictCase{"move_cancel", FileOpKind::Move, FileOpAnswer::Cancel, "old", "<missing>", true}),
    [](const auto &info) { return std::string(info.param.label); });

// One answer "for all" settles every later conflict without a question.
TEST_F(Folders, AnswerForAllCoversTheRest)
{
    const struct
    {
        FileOpAnswer::Choice choice;
        QByteArray expectC;
        // Content expected under "c (2)", the name that KeepBoth gives the newcomer. With the
        // other two answers that name must not appear.
        QByteArray expectKept;
    } cases[] = {
        {FileOpAnswer::Skip, "old c", "<missing>"},
        {FileOpAnswer::Replace, "new c", "<missing>"},
        {FileOpAnswer::KeepBoth, "old c", "new c"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.choice));
        // A fresh pair of folders for each answer, so that files replaced or added by one case
        // cannot create or hide a clash in the next.
        QTemporaryDir d;
        const QByteArray s = QFile::encodeName(d.path()) + "/s", t = QFile::encodeName(d.path()) + "/t";
        mkdirs(s);
        mkdirs(t);
        for (const char *n : {"a", "b", "c"}) {
            put(s + '/' + n, QByteArray("new ") + n);
            put(t + '/' + n, QByteArray("old ") + n);
        }
        // Has no counterpart in the destination. It is passed between "b" and "c", so the
        // remembered answer must also outlast an item that raises no conflict.
        put(s + "/free", "free");
        ScriptedHost host;
        host.answers[FileOpQuestion::Conflict] = {answer(c.choice, true)};
        const FileOpResult r = run(FileOpKind::Copy, {s + "/a", s + "/b", s + "/free", s + "/c"}, t, host);
        // Three names clash but one question is asked: "a" raises it, and "b" and "c" take the
        // answer given there. The checks look at "c" because it comes last.
        EXPECT_EQ(host.questions.size(), 1);
        EXPECT_EQ(content(t + "/c"), c.expectC);
        EXPECT_EQ(content(t + "/c (2)"), c.expectKept);
        EXPECT_EQ(content(t + "/free"), "free");
        EXPECT_FALSE(r.cancelled);
    }
}

// A folder onto a folder of the same name: "replace" merges, and each clash
// inside is asked for on its own.
TEST_F(Folders, FolderOntoFolderMerges)
{
    for (FileOpKind kind : {FileOpKind::Copy, FileOpKind::Move}) {
        SCOPED_TRACE(int(kind));
        QTemporaryDir d;
        const QByteArray s = QFile::encodeName(d.path()) + "/s", t = QFile::encodeName(d.path()) + "/t";
        mkdirs(s);
        mkdirs(t);
        mkdirs(s + "/d");
        put(s + "/d/x", "new x");
        // "z" exists only in the source and "y" only in the destination, so neither clashes. A
        // merge has to bring in the first and leave the second untouched.
        put(s + "/d/z", "z");
        mkdirs(t + "/d");
        put(t + "/d/x", "old x");
        put(t + "/d/y", "y");
        ScriptedHost host;
        // The answers are used in order. Replace goes to the question about the folder "d" and
        // merges it, then Skip goes to the clash on "d/x". Swapping them would skip the whole
        // folder.
        host.answers[FileOpQuestion::Conflict] = {answer(FileOpAnswer::Replace), answer(FileOpAnswer::Skip)};
        const FileOpResult r = run(kind, {s + "/d"}, t, host);
        ASSERT_EQ(host.questions.size(), 2);
        EXPECT_TRUE(host.questions[1].path.endsWith(u"/d/x"));
        EXPECT_EQ(content(t + "/d/x"), "old x");
        EXPECT_EQ(content(t + "/d/y"), "y");
        EXPECT_EQ(content(t + "/d/z"), "z");
        // A move keeps what was skipped, and so the folder that holds it.
        EXPECT_EQ(content(s + "/d/x"), "new x");
        EXPECT_EQ(exists(s + "/d/z"), kind == FileOpKind::Copy);
        // An item skipped on request does not count as a failure, even though the moved folder
        // stays behind because of it.
        EXPECT_TRUE(r.failed.isEmpty());
    }
}

// ---------------------------------------------------------------- same folder, itself

TEST_F(Folders, CopyIntoItsOwnFolderMakesCopyNames)
{
    put(src() + "/a.txt", "a");
    // A folder with a dot in its name: the dot starts no extension there, so the copy suffix goes
    // after the whole name, while for "a.txt" it goes before ".txt".
    mkdirs(src() + "/d.old");
    put(src() + "/d.old/in", "in");
    put(src() + "/.bashrc", "rc");
    ScriptedHost host;
    // The second round finds the names of the first already taken and has to count on: "a -
    // コピー.txt" exists by then, so the next copy becomes "a - コピー (2).txt".
    for (int round = 0; round < 2; ++round) {
        const FileOpResult r =
            run(FileOpKind::Copy, {src() + "/a.txt", src() + "/d.old", src() + "/.bashrc"}, src(), host);
        EXPECT_EQ(r.done.size(), 3);
    }
    // The source already holds the wanted name in this folder, yet that must lead to a new name
    // and not to a conflict question.
    EXPECT_TRUE(host.questions.isEmpty());
    EXPECT_EQ(content(src() + "/a - コピー.txt"), "a");
    EXPECT_EQ(content(src() + "/a - コピー (2).txt"), "a");
    EXPECT_EQ(content(src() + "/d.old - コピー/in"), "in");
    EXPECT_EQ(content(src() + "/d.old - コピー (2)/in"), "in");
    EXPECT_EQ(content(src() + "/.bashrc - コピー"), "rc");
    EXPECT_EQ(content(src() + "/a.txt"), "a");
}

TEST_F(Folders, MoveIntoItsOwnFolderChangesNothing)
{
    put(src() + "/a.txt", "a");
    mkdirs(src() + "/d");
    const Snapshot before = snapshot(src());
    ScriptedHost host;
    // The trailing slashes on "d/" and on the destination are deliberate: the engine has to see
    // that the parent and the destination are one folder although the strings differ.
    const FileOpResult r = run(FileOpKind::Move, {src() + "/a.txt", src() + "/d/"}, src() + "/", host);
    EXPECT_EQ(snapshot(src()), before);
    // Both items are reported as skipped, so a caller can tell "nothing to do" from a failure.
    EXPECT_EQ(r.skipped.size(), 2);
    EXPECT_TRUE(r.failed.isEmpty());
    EXPECT_TRUE(host.questions.isEmpty());
}

// A folder into itself or below itself is refused before anything happens,
// also when the destination is reached through a link.
TEST_F(Folders, FolderIntoItselfIsRefused)
{
    mkdirs(src() + "/d");
    mkdirs(src() + "/d/sub");
    mkdirs(src() + "/d/sub/deep");
    put(src() + "/d/sub/f", "f");
    // A harmless source that could be copied by itself. It is listed before "d" in the request, so
    // the unchanged snapshot shows that the refusal covers the whole job and comes before the
    // first item is handled.
    put(src() + "/other", "o");
    ::symlink((src() + "/d/sub").constData(), (root() + "/shortcut").constData());
    const Snapshot before = snapshot(root());
    for (FileOpKind kind : {FileOpKind::Copy, FileOpKind::Move}) {
        // Three destinations: the folder itself, one two levels below it, and a link outside src()
        // whose target is "d/sub". The last can be recognised only by resolving the link, as its
        // path does not start with that of "d".
        for (const QByteArray &dest : {src() + "/d", src() + "/d/sub/deep", root() + "/shortcut"}) {
            SCOPED_TRACE(dest.toStdString());
            ScriptedHost host;
            const FileOpResult r = run(kind, {src() + "/other", src() + "/d"}, dest, host);
            EXPECT_TRUE(r.refusal.contains(u"「d」")) << r.refusal.toStdString();
            EXPECT_TRUE(r.done.isEmpty());
            EXPECT_TRUE(host.questions.isEmpty());
            EXPECT_EQ(snapshot(root()), before);
        }
    }
}

// ---------------------------------------------------------------- single renames and names

TEST_F(Folders, RenameNeverReplaces)
{
    put(src() + "/a", "a");
    put(src() + "/taken", "taken");
    put(src() + "/Case", "case");
    mkdirs(src() + "/sub");
    put(src() + "/\xE9t\xE9", "bytes");
    // The rows run in order and build on one another: "a" is renamed to "b" in the third row, and
    // "b" moves to "sub/moved" in the fifth. Reordering them changes the expected results.
    const struct
    {
        QByteArray from, to;
        // Zero on success, otherwise a negative errno value. An empty new name gives -EINVAL, and
        // an existing folder blocks the name just as a file does, with -EEXIST.
        int result;
    } cases[] = {
        {"a", "taken", -EEXIST},   {"a", "", -EINVAL},        {"a", "b", 0},
        {"Case", "CASE", 0},       {"b", "sub/moved", 0},     {"\xE9t\xE9", "\xE9t\xE9 2", 0},
        {"missing", "x", -ENOENT}, {"taken", "sub", -EEXIST},
    };
    auto &sys = *platform::systemFileOps();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from.toStdString() + " -> " + c.to.toStdString());
        EXPECT_EQ(renameNoReplace(qpath(src() + '/' + c.from), qpath(src() + '/' + c.to), sys), c.result);
    }
    EXPECT_EQ(content(src() + "/taken"), "taken");
    // The content of "a" after its two renames, by way of "b".
    EXPECT_EQ(content(src() + "/sub/moved"), "a");
    EXPECT_EQ(content(src() + "/CASE"), "case");
    EXPECT_EQ(content(src() + "/\xE9t\xE9 2"), "bytes");
}

TEST_F(Folders, MakeFolders)
{
    auto &sys = *platform::systemFileOps();
    put(src() + "/file", "f");
    mkdirs(src() + "/exists");
    EXPECT_EQ(makeFolders(qpath(src() + "/a/b/c"), sys), 0);
    EXPECT_TRUE(exists(src() + "/a/b/c"));
    // A folder that is already there counts as success, so the call can be repeated.
    EXPECT_EQ(makeFolders(qpath(src() + "/exists"), sys), 0);
    EXPECT_EQ(makeFolders(qpath(src() + "/file"), sys), -EEXIST);
    // A file in the middle of the path is reported as -EEXIST, the same as a file at its end, and
    // not as the ENOTDIR that a plain mkdir would return.
    EXPECT_EQ(makeFolders(qpath(src() + "/file/x"), sys), -EEXIST);
    EXPECT_EQ(makeFolders(qpath(src() + "/\xFF\xFE"), sys), 0);
    EXPECT_TRUE(exists(src() + "/\xFF\xFE"));
    // Inside a folder that must be there: below it everything is made, the
    // folder itself never.
    EXPECT_EQ(makeFolders(qpath(src() + "/exists/p/q"), sys, qpath(src() + "/exists/")), 0);
    EXPECT_TRUE(exists(src() + "/exists/p/q"));
    // The base folder is absent, so the call fails with -ENOENT and must not leave "gone" behind
    // as a side effect.
    EXPECT_EQ(makeFolders(qpath(src() + "/gone/p"), sys, qpath(src() + "/gone/")), -ENOENT);
    EXPECT_FALSE(exists(src() + "/gone"));
    // The path lies outside the given base. That is refused with -EINVAL even though src() exists
    // and the folder could have been made.
    EXPECT_EQ(makeFolders(qpath(src() + "/other/p"), sys, qpath(src() + "/exists/")), -EINVAL);
    EXPECT_FALSE(exists(src() + "/other"));
}

TEST(FileOpNames, CopyAndKeepBothNames)
{
    const struct
    {
        const char *name;
        bool folder;
        // Which copy this is. The first copy carries no number and later ones do, so 1 gives "a -
        // コピー.txt" and 2 gives "a - コピー (2).txt".
        int n;
        const char *copy;
        const char *keep;
    } cases[] = {
        {"a.txt", false, 1, "a - コピー.txt", "a (2).txt"},
        {"a.txt", false, 2, "a - コピー (2).txt", "a (2).txt"},
        {"a.tar.gz", false, 3, "a.tar - コピー (3).gz", "a.tar (3).gz"},
        {"README", false, 1, "README - コピー", "README (2)"},
        {".bashrc", false, 1, ".bashrc - コピー", ".bashrc (2)"},
        {"d.old", true, 1, "d.old - コピー", "d.old (2)"},
        {"d.old", true, 4, "d.old - コピー (4)", "d.old (4)"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(copyName(QString::fromUtf8(c.name), c.n, c.folder), QString::fromUtf8(c.copy));
        // Names for keeping both start at 2, so an n of 1 is raised to 2. That is why the first
        // two rows expect the same "a (2).txt".
        EXPECT_EQ(keepBothName(QString::fromUtf8(c.name), qMax(c.n, 2), c.folder), QString::fromUtf8(c.keep));
    }
}

TEST(FileOpNames, ReasonsInJapanese)
{
    // The sign does not matter: errors arrive as negative results here and as a plain errno value
    // in the next check, and both must find their text.
    EXPECT_EQ(errorReason(-EACCES), QStringLiteral("アクセスが拒否されました"));
    EXPECT_EQ(errorReason(ENOSPC), QStringLiteral("ディスクの空き容量が不足しています"));
    EXPECT_EQ(errorReason(-ENAMETOOLONG), QStringLiteral("名前が長すぎます"));
}

// A name too long for a temporary of its own still copies.
TEST_F(Folders, LongestNameCopies)
{
    // 255 bytes is the longest file name Linux allows, so any temporary name formed by adding to
    // it would be rejected with ENAMETOOLONG.
    const QByteArray name(255, 'n');
    put(src() + '/' + name, "long");
    ScriptedHost host;
    const FileOpResult r = run(FileOpKind::Copy, {src() + '/' + name}, dst(), host);
    EXPECT_EQ(r.done.size(), 1);
    EXPECT_EQ(content(dst() + '/' + name), "long");
}

// ---------------------------------------------------------------- no current folder

// The engine works on absolute paths: a relative one (an empty one too)
// names nothing, though the process's current folder holds that very name.
// Every question is answered so as to go as far as it can.
TEST_F(Folders, RelativePathsNameNothing)
{
    put(src() + "/a.txt", "alpha");
    mkdirs(src() + "/sub");
    CurrentFolderScope current(src());
    // Every case is compared with this one snapshot, since none of them may change anything. The
    // calls after the loop are held to it too.
    const Snapshot before = snapshot(root());
    const QString a = qpath(src() + "/a.txt");
    const struct
    {
        FileOpKind kind;
        QStringList sources;
        QString destination;
    } cases[] = {
        {FileOpKind::Copy, {QStringLiteral("a.txt")}, qpath(dst())},
        {FileOpKind::Copy, {a}, QStringLiteral("sub")},
        {FileOpKind::Copy, {a}, QString()},
        {FileOpKind::Move, {QStringLiteral("a.txt")}, QStringLiteral("sub")},
        {FileOpKind::Move, {QStringLiteral("./a.txt")}, qpath(dst())},
        {FileOpKind::Move, {a}, QStringLiteral("sub/")},
        {FileOpKind::Trash, {QStringLiteral("a.txt"), QStringLiteral("sub"), QString()}, QString()},
        {FileOpKind::Delete, {QStringLiteral("a.txt"), QStringLiteral("sub"), QString()}, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.kind));
        SCOPED_TRACE(c.sources.join(u',').toStdString() + " -> " + c.destination.toStdString());
        ScriptedHost host;
        // Used for questions without a scripted answer below, such as Error, so that a failing
        // item is passed over and the remaining sources are still tried.
        host.fallback = answer(FileOpAnswer::Skip, true);
        host.answers[FileOpQuestion::CannotTrash] = {answer(FileOpAnswer::Delete, true)};
        host.answers[FileOpQuestion::ConfirmDelete] = {answer(FileOpAnswer::Delete)};
        host.answers[FileOpQuestion::Conflict] = {answer(FileOpAnswer::Replace, true)};
        // Filled in directly so that relative and null strings reach the engine exactly as the row
        // gives them.
        FileOpRequest r;
        r.kind = c.kind;
        r.sources = c.sources;
        r.destination = c.destination;
        const FileOpResult result = runFileOperation(r, host, *platform::systemFileOps());
        // Just the absence of finished items is checked, so a row may end in a refusal or in
        // failed items.
        EXPECT_TRUE(result.done.isEmpty());
        EXPECT_EQ(snapshot(root()), before);
    }
    platform::FileOpsSystem &sys = *platform::systemFileOps();
    EXPECT_LT(renameNoReplace(QStringLiteral("a.txt"), QStringLiteral("b.txt"), sys), 0);
    // The source is absolute and exists, so the relative target alone has to cause the error. In
    // the call before, both sides are relative.
    EXPECT_LT(renameNoReplace(a, QStringLiteral("b.txt"), sys), 0);
    EXPECT_LT(makeFolders(QStringLiteral("made/deeper"), sys), 0);
    EXPECT_LT(makeFolders(QString(), sys), 0);
    EXPECT_EQ(snapshot(root()), before);
}

} // namespace
