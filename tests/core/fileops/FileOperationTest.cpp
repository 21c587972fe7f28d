#include "support/core/FileOpTestUtil.h"

#include <QStandardPaths>

#include <sys/mount.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <functional>
#include <thread>

using namespace zelk;
using namespace zelk::test;

namespace {

using Snapshot = std::map<std::string, std::string>;

// A source folder and a destination folder in a fresh temporary folder.
class Folders : public ::testing::Test
{
protected:
    QByteArray root() const { return QFile::encodeName(m_dir.path()); }
    QByteArray src() const { return root() + "/src"; }
    QByteArray dst() const { return root() + "/dst"; }
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        mkdirs(src());
        mkdirs(dst());
        // A replace puts the old file in the trash: the test's own.
        m_outerData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", root() + "/data");
    }
    ~Folders() override
    {
        if (m_outerData.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_outerData);
        removeAll(root());
    }
    FileOpResult run(FileOpKind kind, const QList<QByteArray> &sources, const QByteArray &dest,
                     ScriptedHost &host, platform::FileOpsSystem &sys)
    {
        FileOpRequest r;
        r.kind = kind;
        for (const QByteArray &s : sources)
            r.sources << qpath(s);
        r.destination = qpath(dest);
        return runFileOperation(r, host, sys);
    }
    FileOpResult run(FileOpKind kind, const QList<QByteArray> &sources, const QByteArray &dest, ScriptedHost &host)
    {
        return run(kind, sources, dest, host, *platform::systemFileOps());
    }

    QTemporaryDir m_dir;
    QByteArray m_outerData;
};

// ---------------------------------------------------------------- items of every kind

struct ItemCase {
    const char *label;
    QByteArray name;
    std::function<void(const QByteArray &path)> make;
};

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
         struct timespec t[2] = {{0, UTIME_OMIT}, {1500000009, 0}};
         ::utimensat(AT_FDCWD, (p + "/sub").constData(), t, 0);
     }},
    {"read_only_folder", "ro",
     [](const QByteArray &p) {
         mkdirs(p);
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
         put(p + "/\x80\x81", "bytes");
     }},
    {"newline_name", "two\nlines", [](const QByteArray &p) { put(p, "nl"); }},
    {"leading_dash", "-rf", [](const QByteArray &p) { put(p, "dash"); }},
    {"fifo", "pipe", [](const QByteArray &p) { ::mkfifo(p.constData(), 0640); }},
};

enum class Way { Copy, MoveByRename, MoveByCopy };

std::string itemCaseName(const ::testing::TestParamInfo<std::tuple<ItemCase, Way>> &info)
{
    const Way way = std::get<1>(info.param);
    return std::string(std::get<0>(info.param).label) + (way == Way::Copy ? "_copy" : way == Way::MoveByRename ? "_move" : "_move_by_copy");
}

class ItemTest : public Folders, public ::testing::WithParamInterface<std::tuple<ItemCase, Way>>
{
};

// Every kind of item arrives whole, with its permissions and times, under
// the very same bytes; a move leaves nothing behind, a copy leaves the source.
TEST_P(ItemTest, ArrivesExactly)
{
    const auto &[item, way] = GetParam();
    const QByteArray from = src() + '/' + item.name;
    item.make(from);
    const Snapshot before = snapshot(from);
    ASSERT_FALSE(before.empty());

    FaultyFileOps sys;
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
    EXPECT_EQ(exists(from), way == Way::Copy);
    if (way == Way::Copy) {
        EXPECT_EQ(snapshot(from), before);
    }
    EXPECT_TRUE(noTemporaries(dst()));
    if (way == Way::MoveByRename) {
        EXPECT_EQ(sys.calls(FaultyFileOps::CopyRange) + sys.calls(FaultyFileOps::Write), 0);
    }
    ::chmod((dst() + '/' + item.name).constData(), 0755); // let the fixture clean up
    ::chmod(from.constData(), 0755);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ItemTest,
                         ::testing::Combine(::testing::ValuesIn(kItems),
                                            ::testing::Values(Way::Copy, Way::MoveByRename, Way::MoveByCopy)),
                         itemCaseName);

// ---------------------------------------------------------------- conflicts

struct ConflictCase {
    const char *label;
    FileOpKind kind;
    FileOpAnswer::Choice choice;
    QByteArray expectOld;   // content under the taken name afterwards
    QByteArray expectNew;   // content under "a (2).txt" afterwards, or <missing>
    bool sourceStays;
};

class ConflictTest : public Folders, public ::testing::WithParamInterface<ConflictCase>
{
};

TEST_P(ConflictTest, AnswerDecides)
{
    const ConflictCase &c = GetParam();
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
    EXPECT_EQ(q.keepBothName, QStringLiteral("a (2).txt"));
    EXPECT_EQ(q.sourceSize, 11);
    EXPECT_EQ(q.targetSize, 3);
    EXPECT_GT(q.sourceDate, q.targetDate);

    EXPECT_EQ(content(dst() + "/a.txt"), c.expectOld);
    EXPECT_EQ(content(dst() + "/a (2).txt"), c.expectNew);
    EXPECT_EQ(exists(src() + "/a.txt"), c.sourceStays);
    EXPECT_EQ(r.cancelled, c.choice == FileOpAnswer::Cancel);
    EXPECT_TRUE(noTemporaries(dst()));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ConflictTest,
    ::testing::Values(ConflictCase{"copy_replace", FileOpKind::Copy, FileOpAnswer::Replace, "new content", "<missing>", true},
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
    const struct {
        FileOpAnswer::Choice choice;
        QByteArray expectC;
        QByteArray expectKept;
    } cases[] = {
        {FileOpAnswer::Skip, "old c", "<missing>"},
        {FileOpAnswer::Replace, "new c", "<missing>"},
        {FileOpAnswer::KeepBoth, "old c", "new c"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.choice));
        QTemporaryDir d;
        const QByteArray s = QFile::encodeName(d.path()) + "/s", t = QFile::encodeName(d.path()) + "/t";
        mkdirs(s);
        mkdirs(t);
        for (const char *n : {"a", "b", "c"}) {
            put(s + '/' + n, QByteArray("new ") + n);
            put(t + '/' + n, QByteArray("old ") + n);
        }
        put(s + "/free", "free");
        ScriptedHost host;
        host.answers[FileOpQuestion::Conflict] = {answer(c.choice, true)};
        const FileOpResult r = run(FileOpKind::Copy, {s + "/a", s + "/b", s + "/free", s + "/c"}, t, host);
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
        put(s + "/d/z", "z");
        mkdirs(t + "/d");
        put(t + "/d/x", "old x");
        put(t + "/d/y", "y");
        ScriptedHost host;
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
        EXPECT_TRUE(r.failed.isEmpty());
    }
}

// ---------------------------------------------------------------- same folder, itself

TEST_F(Folders, CopyIntoItsOwnFolderMakesCopyNames)
{
    put(src() + "/a.txt", "a");
    mkdirs(src() + "/d.old");
    put(src() + "/d.old/in", "in");
    put(src() + "/.bashrc", "rc");
    ScriptedHost host;
    for (int round = 0; round < 2; ++round) {
        const FileOpResult r = run(FileOpKind::Copy, {src() + "/a.txt", src() + "/d.old", src() + "/.bashrc"}, src(), host);
        EXPECT_EQ(r.done.size(), 3);
    }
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
    const FileOpResult r = run(FileOpKind::Move, {src() + "/a.txt", src() + "/d/"}, src() + "/", host);
    EXPECT_EQ(snapshot(src()), before);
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
    put(src() + "/other", "o");
    ::symlink((src() + "/d/sub").constData(), (root() + "/shortcut").constData());
    const Snapshot before = snapshot(root());
    for (FileOpKind kind : {FileOpKind::Copy, FileOpKind::Move}) {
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

// ---------------------------------------------------------------- delete

struct DeleteCase {
    const char *label;
    std::function<void(const QByteArray &root)> make;
    QByteArray target;           // relative to root
    std::vector<QByteArray> kept; // relative paths that must survive
};

class DeleteTest : public Folders, public ::testing::WithParamInterface<DeleteCase>
{
};

TEST_P(DeleteTest, RemovesExactlyTheItem)
{
    const DeleteCase &c = GetParam();
    c.make(src());
    ScriptedHost host;
    const FileOpResult r = run(FileOpKind::Delete, {src() + '/' + c.target}, {}, host);
    EXPECT_FALSE(exists(src() + '/' + c.target));
    for (const QByteArray &k : c.kept)
        EXPECT_TRUE(exists(src() + '/' + k)) << k.constData();
    EXPECT_EQ(r.done.size(), 1);
    EXPECT_TRUE(r.failed.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Items, DeleteTest,
    ::testing::Values(
        DeleteCase{"file", [](const QByteArray &s) { put(s + "/f", "x"); }, "f", {}},
        DeleteCase{"tree",
                   [](const QByteArray &s) {
                       mkdirs(s + "/t");
                       mkdirs(s + "/t/a");
                       put(s + "/t/a/b", "b");
                       put(s + "/t/\xFFodd\nname", "c");
                       ::symlink("/usr", (s + "/t/a/usr").constData());
                   },
                   "t", {}},
        // Through a link to a folder only the link goes.
        DeleteCase{"link_to_folder",
                   [](const QByteArray &s) {
                       mkdirs(s + "/real");
                       put(s + "/real/keep", "k");
                       ::symlink((s + "/real").constData(), (s + "/link").constData());
                   },
                   "link", {"real", "real/keep"}},
        DeleteCase{"tree_holding_a_link_to_a_folder",
                   [](const QByteArray &s) {
                       mkdirs(s + "/real");
                       put(s + "/real/keep", "k");
                       mkdirs(s + "/t");
                       ::symlink("../real", (s + "/t/link").constData());
                   },
                   "t", {"real/keep"}},
        DeleteCase{"read_only_file", [](const QByteArray &s) { put(s + "/-ro", "x", 0444); }, "-ro", {}}),
    [](const auto &info) { return std::string(info.param.label); });

// "No error UI": a file that cannot go stays, silently; the rest goes.
// With questions, skip goes on and cancel stops.
TEST_F(Folders, DeleteErrors)
{
    const struct {
        bool noErrorUi;
        FileOpAnswer::Choice choice;
        int questions;
        bool laterGone;
    } cases[] = {{true, FileOpAnswer::Cancel, 0, true}, {false, FileOpAnswer::Skip, 1, true}, {false, FileOpAnswer::Cancel, 1, false}};
    for (const auto &c : cases) {
        QTemporaryDir d;
        const QByteArray s = QFile::encodeName(d.path());
        mkdirs(s + "/t");
        put(s + "/t/stuck", "s");
        put(s + "/z", "z");
        FaultyFileOps sys;
        sys.failOn(FaultyFileOps::Remove, "stuck", EACCES);
        ScriptedHost host;
        host.answers[FileOpQuestion::Error] = {answer(c.choice)};
        FileOpRequest req;
        req.kind = FileOpKind::Delete;
        req.sources = {qpath(s + "/t"), qpath(s + "/z")};
        req.noErrorUi = c.noErrorUi;
        const FileOpResult r = runFileOperation(req, host, sys);
        EXPECT_EQ(host.questions.size(), c.questions);
        if (c.questions) {
            EXPECT_EQ(host.questions[0].reason, QStringLiteral("アクセスが拒否されました"));
        }
        EXPECT_TRUE(exists(s + "/t/stuck"));
        EXPECT_EQ(exists(s + "/z"), !c.laterGone);
        ASSERT_EQ(r.failed.size(), 1);
        EXPECT_TRUE(r.failed[0].path.endsWith(u"/t/stuck"));
    }
}

TEST_F(Folders, DeleteAsksToConfirmWhenTold)
{
    put(src() + "/a", "a");
    put(src() + "/b", "b");
    for (FileOpAnswer::Choice choice : {FileOpAnswer::Cancel, FileOpAnswer::Delete}) {
        ScriptedHost host;
        host.answers[FileOpQuestion::ConfirmDelete] = {answer(choice)};
        FileOpRequest req;
        req.kind = FileOpKind::Delete;
        req.sources = {qpath(src() + "/a"), qpath(src() + "/b")};
        req.confirm = true;
        const FileOpResult r = runFileOperation(req, host, *platform::systemFileOps());
        ASSERT_EQ(host.questions.size(), 1);
        EXPECT_EQ(host.questions[0].count, 2);
        EXPECT_EQ(exists(src() + "/a"), choice == FileOpAnswer::Cancel);
        EXPECT_EQ(r.cancelled, choice == FileOpAnswer::Cancel);
    }
}

// ---------------------------------------------------------------- trash

// The trash lives under a home made for the test.
class TrashTest : public Folders
{
protected:
    void SetUp() override
    {
        Folders::SetUp();
        m_oldHome = qgetenv("HOME");
        m_oldData = qgetenv("XDG_DATA_HOME");
        mkdirs(root() + "/home");
        qputenv("HOME", root() + "/home");
        qputenv("XDG_DATA_HOME", root() + "/home/.local/share");
    }
    void TearDown() override
    {
        qputenv("HOME", m_oldHome);
        if (m_oldData.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_oldData);
    }
    QByteArray m_oldHome, m_oldData;
};

TEST_F(TrashTest, ItemsGoToTheTrash)
{
    put(src() + "/a.txt", "a");
    mkdirs(src() + "/d");
    put(src() + "/d/in", "in");
    ScriptedHost host;
    const FileOpResult r = run(FileOpKind::Trash, {src() + "/a.txt", src() + "/d"}, {}, host);
    EXPECT_EQ(r.done.size(), 2);
    EXPECT_TRUE(host.questions.isEmpty());
    const QByteArray trash = root() + "/home/.local/share/Trash";
    EXPECT_EQ(content(trash + "/files/a.txt"), "a");
    EXPECT_EQ(content(trash + "/files/d/in"), "in");
    EXPECT_TRUE(exists(trash + "/info/a.txt.trashinfo"));
    EXPECT_FALSE(exists(src() + "/a.txt"));
}

// A trash folder that is a symbolic link (here one that leads nowhere) cannot
// take the items: the user is asked, and only "delete" deletes.
TEST_F(TrashTest, UntrashableItemsAreAskedAbout)
{
    mkdirs(root() + "/home/.local");
    mkdirs(root() + "/home/.local/share");
    ::symlink((root() + "/nowhere").constData(), (root() + "/home/.local/share/Trash").constData());
    const struct {
        const char *label;
        bool noErrorUi;
        std::deque<FileOpAnswer> answers;
        int questions;
        bool aGone, bGone;
    } cases[] = {
        {"no", false, {answer(FileOpAnswer::Skip), answer(FileOpAnswer::Skip)}, 2, false, false},
        {"yes_then_no", false, {answer(FileOpAnswer::Delete), answer(FileOpAnswer::Skip)}, 2, true, false},
        {"yes_to_all", false, {answer(FileOpAnswer::Delete, true)}, 1, true, true},
        {"cancel", false, {answer(FileOpAnswer::Cancel)}, 1, false, false},
        {"no_questions_no_delete", true, {}, 0, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        put(src() + "/a", "a");
        mkdirs(src() + "/b");
        put(src() + "/b/x", "x");
        ScriptedHost host;
        host.answers[FileOpQuestion::CannotTrash] = c.answers;
        FileOpRequest req;
        req.kind = FileOpKind::Trash;
        req.sources = {qpath(src() + "/a"), qpath(src() + "/b")};
        req.noErrorUi = c.noErrorUi;
        runFileOperation(req, host, *platform::systemFileOps());
        ASSERT_EQ(host.questions.size(), c.questions);
        if (c.questions) {
            EXPECT_EQ(host.questions[0].reason, QStringLiteral("ごみ箱のフォルダーがシンボリックリンクのため使えません"));
        }
        EXPECT_EQ(exists(src() + "/a"), !c.aGone);
        EXPECT_EQ(exists(src() + "/b/x"), !c.bGone);
        EXPECT_FALSE(exists(root() + "/nowhere"));
        EXPECT_FALSE(QFile::exists(QStringLiteral("files"))); // nothing strayed into the current folder
        ::unlink((src() + "/a").constData());
        ::unlink((src() + "/b/x").constData());
        ::rmdir((src() + "/b").constData());
    }
}

// ---------------------------------------------------------------- faults

// A disk that fills half-way: the file being written is dropped, no
// temporary and no partial file stay, and every source of a move is either
// still there or arrived whole.
TEST_F(Folders, FullDiskLosesNothing)
{
    for (FileOpKind kind : {FileOpKind::Copy, FileOpKind::Move}) {
        for (FileOpAnswer answerToError : {answer(FileOpAnswer::Cancel), answer(FileOpAnswer::Skip, true)}) {
            SCOPED_TRACE(int(kind) * 10 + int(answerToError.choice));
            QTemporaryDir d;
            const QByteArray s = QFile::encodeName(d.path()) + "/s", t = QFile::encodeName(d.path()) + "/t";
            mkdirs(s);
            mkdirs(t);
            QList<QByteArray> sources;
            std::map<QByteArray, QByteArray> original;
            for (int i = 0; i < 6; ++i) {
                const QByteArray name = "f" + QByteArray::number(i);
                put(s + '/' + name, QByteArray(100000 + i, char('a' + i)));
                original[name] = content(s + '/' + name);
                sources << s + '/' + name;
            }
            FaultyFileOps sys;
            // Each crosses to "another file system" for a move.
            for (int i = 0; i < 6; ++i)
                sys.failOn(FaultyFileOps::RenameNoReplace, "f" + QByteArray::number(i), EXDEV);
            sys.fullAfter(250000); // room for two and a half files
            ScriptedHost host;
            host.answers[FileOpQuestion::Error] = {answerToError};
            const FileOpResult r = run(kind, sources, t, host, sys);

            ASSERT_GE(host.asked(FileOpQuestion::Error).size(), 1);
            // The destination refused: the message names its folder.
            EXPECT_EQ(host.asked(FileOpQuestion::Error)[0].reason,
                      (kind == FileOpKind::Copy ? QStringLiteral("コピー先のフォルダー「%1」に書き込めません: %2")
                                                : QStringLiteral("移動先のフォルダー「%1」に書き込めません: %2"))
                          .arg(qpath(t), QStringLiteral("ディスクの空き容量が不足しています")));
            EXPECT_EQ(host.asked(FileOpQuestion::Error)[0].path, qpath(t));
            EXPECT_EQ(r.cancelled, answerToError.choice == FileOpAnswer::Cancel);
            EXPECT_TRUE(noTemporaries(t));
            int arrived = 0;
            for (const auto &[name, data] : original) {
                const bool there = exists(t + '/' + name);
                if (there) {
                    EXPECT_EQ(content(t + '/' + name), data) << name.constData();
                    ++arrived;
                }
                if (kind == FileOpKind::Copy || !there) {
                    EXPECT_EQ(content(s + '/' + name), data) << name.constData();
                }
            }
            EXPECT_EQ(arrived, 2);
            EXPECT_EQ(r.done.size(), 2);
        }
    }
}

// A permission error asks with the name and the reason; skip goes on.
TEST_F(Folders, PermissionErrorSkipGoesOn)
{
    mkdirs(src() + "/d");
    for (const char *n : {"a", "secret", "c"})
        put(src() + "/d/" + n, n);
    FaultyFileOps sys;
    sys.failOn(FaultyFileOps::Open, "secret", EACCES);
    ScriptedHost host;
    host.answers[FileOpQuestion::Error] = {answer(FileOpAnswer::Skip)};
    const FileOpResult r = run(FileOpKind::Copy, {src() + "/d"}, dst(), host, sys);
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_EQ(host.questions[0].path, qpath(src() + "/d/secret"));
    EXPECT_EQ(host.questions[0].item, qpath(src() + "/d/secret"));
    // The source could not be read: the message says so and names it.
    EXPECT_EQ(host.questions[0].reason,
              QStringLiteral("コピー元「%1」を読み取れません: アクセスが拒否されました").arg(qpath(src() + "/d/secret")));
    EXPECT_EQ(content(dst() + "/d/a"), "a");
    EXPECT_EQ(content(dst() + "/d/c"), "c");
    EXPECT_FALSE(exists(dst() + "/d/secret"));
    ASSERT_EQ(r.failed.size(), 1);
    EXPECT_TRUE(r.done.isEmpty()); // the folder did not arrive whole
}

// A move whose copy fails keeps the source folder, and the source of what failed.
TEST_F(Folders, MoveAcrossKeepsWhatDidNotArrive)
{
    mkdirs(src() + "/d");
    mkdirs(src() + "/d/sub");
    put(src() + "/d/ok", "ok");
    put(src() + "/d/sub/bad", "bad");
    FaultyFileOps sys;
    sys.failOn(FaultyFileOps::RenameNoReplace, "d", EXDEV);
    sys.failOn(FaultyFileOps::Read, "bad", EIO);
    sys.failOn(FaultyFileOps::CopyRange, "bad", EIO);
    ScriptedHost host;
    host.answers[FileOpQuestion::Error] = {answer(FileOpAnswer::Skip)};
    const FileOpResult r = run(FileOpKind::Move, {src() + "/d"}, dst(), host, sys);
    EXPECT_EQ(host.questions.size(), 1);
    EXPECT_EQ(host.questions[0].reason, QStringLiteral("移動元「%1」を読み取れません: デバイスの入出力エラーです")
                                            .arg(qpath(src() + "/d/sub/bad")));
    EXPECT_FALSE(exists(src() + "/d/ok"));
    EXPECT_EQ(content(dst() + "/d/ok"), "ok");
    EXPECT_EQ(content(src() + "/d/sub/bad"), "bad");
    EXPECT_FALSE(exists(dst() + "/d/sub/bad"));
    EXPECT_TRUE(noTemporaries(dst()));
    EXPECT_TRUE(r.done.isEmpty());
}

// Large files go in chunks, with progress (bytes written) and Cancel in
// between; a refused copy_file_range falls back to reads and writes.
TEST_F(Folders, ChunksProgressAndFallback)
{
    const qint64 size = 64 * 1024 * 1024 + 12345;
    putBig(src() + "/big", size);
    const QByteArray hash = QCryptographicHash::hash(content(src() + "/big"), QCryptographicHash::Sha1);
    for (bool refuseRange : {false, true}) {
        SCOPED_TRACE(refuseRange);
        ::unlink((dst() + "/big").constData());
        FaultyFileOps sys;
        if (refuseRange)
            sys.failOn(FaultyFileOps::CopyRange, {}, EXDEV);
        ScriptedHost host;
        std::vector<qint64> seen;
        host.onProgress = [&](const FileOpProgress &p) {
            if (p.phase == FileOpProgress::Working)
                seen.push_back(p.bytesDone);
        };
        const FileOpResult r = run(FileOpKind::Copy, {src() + "/big"}, dst(), host, sys);
        EXPECT_EQ(r.done.size(), 1);
        EXPECT_EQ(QCryptographicHash::hash(content(dst() + "/big"), QCryptographicHash::Sha1), hash);
        EXPECT_EQ(host.last.bytesTotal, size);
        EXPECT_EQ(host.last.bytesDone, size);
        EXPECT_EQ(host.last.itemsDone, 1);
        EXPECT_FALSE(host.bytesWentBack);
        // Progress came between the chunks, not only at the end.
        EXPECT_GE(std::count_if(seen.begin(), seen.end(), [&](qint64 b) { return b > 0 && b < size; }), 2);
        EXPECT_GE(sys.calls(FaultyFileOps::Clone), refuseRange ? 0 : 1);
        if (refuseRange) {
            EXPECT_GT(sys.calls(FaultyFileOps::Read), 20);
        }
        else
            EXPECT_EQ(sys.calls(FaultyFileOps::Read), 0);
    }
}

// Cancel at any moment: the job is held inside a write, cancelled, released.
TEST_F(Folders, CancelInsideAWriteLeavesNoPartialFile)
{
    putBig(src() + "/big", 30 * 1024 * 1024);
    put(src() + "/after", "after");
    for (FileOpKind kind : {FileOpKind::Copy, FileOpKind::Move}) {
        SCOPED_TRACE(int(kind));
        FaultyFileOps sys;
        sys.failOn(FaultyFileOps::RenameNoReplace, "big", EXDEV);
        sys.blockOn(FaultyFileOps::CopyRange, "big");
        ScriptedHost host;
        FileOpResult r;
        std::thread worker([&] { r = run(kind, {src() + "/big", src() + "/after"}, dst(), host, sys); });
        ASSERT_TRUE(sys.waitUntilBlocked());
        host.cancel = true;
        sys.release();
        worker.join();
        EXPECT_TRUE(r.cancelled);
        EXPECT_FALSE(exists(dst() + "/big"));
        EXPECT_FALSE(exists(dst() + "/after"));
        EXPECT_TRUE(noTemporaries(dst()));
        EXPECT_TRUE(exists(src() + "/big"));
        EXPECT_TRUE(exists(src() + "/after"));
    }
}

// The same while small files are on the helper threads: one of them is held
// inside its copy when Cancel comes.
TEST_F(Folders, CancelWhileHelpersCopy)
{
    mkdirs(src() + "/d");
    std::map<QByteArray, QByteArray> original;
    for (int i = 0; i < 200; ++i) {
        const QByteArray rel = "d/f" + QByteArray::number(i);
        put(src() + '/' + rel, QByteArray(1000 + i, char('a' + i % 26)));
        original[rel] = content(src() + '/' + rel);
    }
    FaultyFileOps sys;
    sys.failOn(FaultyFileOps::RenameNoReplace, "d", EXDEV);
    sys.blockOn(FaultyFileOps::CopyRange, "f100");
    ScriptedHost host;
    FileOpResult r;
    std::thread worker([&] { r = run(FileOpKind::Move, {src() + "/d"}, dst(), host, sys); });
    ASSERT_TRUE(sys.waitUntilBlocked());
    host.cancel = true;
    sys.release();
    worker.join();
    EXPECT_TRUE(r.cancelled);
    EXPECT_TRUE(noTemporaries(dst()));
    EXPECT_FALSE(exists(dst() + "/d/f100"));
    EXPECT_TRUE(exists(src() + "/d/f100"));
    for (const auto &[rel, data] : original) {
        const bool there = exists(dst() + '/' + rel), here = exists(src() + '/' + rel);
        EXPECT_TRUE(there != here) << rel.constData(); // arrived and removed, or not copied at all
        EXPECT_EQ(content((there ? dst() : src()) + '/' + rel), data);
    }
}

// Totals are counted before the work and match it.
TEST_F(Folders, CountsFirst)
{
    mkdirs(src() + "/d");
    put(src() + "/d/a", QByteArray(1000, 'a'));
    put(src() + "/d/b", QByteArray(2000, 'b'));
    ::symlink("a", (src() + "/d/l").constData());
    put(src() + "/e", QByteArray(30, 'e'));
    ScriptedHost host;
    bool countedFirst = true;
    FileOpProgress firstWorking;
    host.onProgress = [&](const FileOpProgress &p) {
        if (p.phase == FileOpProgress::Working && firstWorking.itemsTotal == 0)
            firstWorking = p;
        if (p.phase == FileOpProgress::Counting && firstWorking.itemsTotal != 0)
            countedFirst = false;
    };
    run(FileOpKind::Copy, {src() + "/d", src() + "/e"}, dst(), host);
    EXPECT_TRUE(countedFirst);
    EXPECT_EQ(firstWorking.itemsTotal, 5);
    EXPECT_EQ(firstWorking.bytesTotal, 3030);
    EXPECT_EQ(firstWorking.bytesDone, 0);
    EXPECT_EQ(host.last.itemsDone, 5);
    EXPECT_EQ(host.last.bytesDone, 3030);
}

// A missing source is reported with its own text and the others go on.
TEST_F(Folders, MissingSourceIsReported)
{
    put(src() + "/here", "h");
    ScriptedHost host;
    host.answers[FileOpQuestion::Error] = {answer(FileOpAnswer::Skip)};
    const FileOpResult r = run(FileOpKind::Copy, {src() + "/gone", src() + "/here"}, dst(), host);
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_EQ(host.questions[0].reason, QStringLiteral("コピー元「%1」が見つかりません").arg(qpath(src() + "/gone")));
    EXPECT_EQ(content(dst() + "/here"), "h");
    EXPECT_EQ(r.done, QStringList{qpath(src() + "/here")});
}

// ---------------------------------------------------------------- across real file systems

// A small tmpfs as the other file system (needs root; skipped otherwise).
class TmpfsTest : public Folders
{
protected:
    void SetUp() override
    {
        Folders::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a tmpfs needs root";
        if (::mount("tmpfs", dst().constData(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(errno);
        m_mounted = true;
    }
    void TearDown() override
    {
        if (m_mounted)
            ::umount2(dst().constData(), MNT_DETACH);
    }
    bool m_mounted = false;
};

// A move across file systems onto a disk that fills up half-way, and one
// cancelled half-way: every source still exists or has fully arrived, and no
// partial file stands under a real name.
TEST_F(TmpfsTest, MoveAcrossFullOrCancelledLosesNothing)
{
    const struct {
        const char *label;
        int files;
        qint64 fileSize;
        const char *mountOptions;
        bool cancelHalfway;
    } cases[] = {{"full_disk", 10, 200 * 1024, "size=1m", false}, {"cancelled", 6, 3 << 20, "size=32m", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ::umount2(dst().constData(), MNT_DETACH);
        ASSERT_EQ(::mount("tmpfs", dst().constData(), "tmpfs", 0, c.mountOptions), 0);
        mkdirs(src() + "/d");
        std::map<QByteArray, QByteArray> original;
        for (int i = 0; i < c.files; ++i) {
            const QByteArray rel = "d/f" + QByteArray::number(i);
            putBig(src() + '/' + rel, c.fileSize + i);
            original[rel] = content(src() + '/' + rel);
        }
        ScriptedHost host;
        host.answers[FileOpQuestion::Error] = {answer(FileOpAnswer::Skip, true)};
        const qint64 half = qint64(c.files) * c.fileSize / 2;
        if (c.cancelHalfway)
            host.onProgress = [&](const FileOpProgress &p) {
                if (p.bytesDone >= half)
                    host.cancel = true;
            };
        const FileOpResult r = run(FileOpKind::Move, {src() + "/d"}, dst(), host);
        EXPECT_TRUE(c.cancelHalfway ? r.cancelled : !r.failed.isEmpty());
        if (!c.cancelHalfway) {
            EXPECT_EQ(host.asked(FileOpQuestion::Error).value(0).reason,
                      QStringLiteral("移動先のフォルダー「%1」に書き込めません: ディスクの空き容量が不足しています")
                          .arg(qpath(dst() + "/d")));
        }
        int arrived = 0, stayed = 0;
        for (const auto &[rel, data] : original) {
            const bool there = exists(dst() + '/' + rel);
            const bool here = exists(src() + '/' + rel);
            EXPECT_TRUE(there || here) << rel.constData();
            if (there) {
                EXPECT_EQ(content(dst() + '/' + rel), data);
                ++arrived;
            }
            if (here) {
                EXPECT_EQ(content(src() + '/' + rel), data);
                ++stayed;
            }
        }
        EXPECT_GT(arrived, 0);
        EXPECT_GT(stayed, 0);
        EXPECT_TRUE(exists(src() + "/d")); // not everything arrived
        EXPECT_TRUE(noTemporaries(dst()));
        for (const auto &[rel, data] : original)
            ::unlink((src() + '/' + rel).constData());
        ::rmdir((src() + "/d").constData());
    }
}

TEST_F(TmpfsTest, MoveAcrossArrivesAndRemovesSources)
{
    mkdirs(src() + "/d");
    mkdirs(src() + "/d/e");
    put(src() + "/d/e/x", "x", 0600, 1500000000);
    ::symlink("e/x", (src() + "/d/l").constData());
    const Snapshot before = snapshot(src() + "/d");
    ScriptedHost host;
    const FileOpResult r = run(FileOpKind::Move, {src() + "/d"}, dst(), host);
    EXPECT_EQ(r.done.size(), 1);
    EXPECT_FALSE(exists(src() + "/d"));
    EXPECT_EQ(snapshot(dst() + "/d"), before);
}

// ---------------------------------------------------------------- single renames and names

TEST_F(Folders, RenameNeverReplaces)
{
    put(src() + "/a", "a");
    put(src() + "/taken", "taken");
    put(src() + "/Case", "case");
    mkdirs(src() + "/sub");
    put(src() + "/\xE9t\xE9", "bytes");
    const struct {
        QByteArray from, to;
        int result;
    } cases[] = {
        {"a", "taken", -EEXIST},
        {"a", "", -EINVAL},
        {"a", "b", 0},
        {"Case", "CASE", 0},
        {"b", "sub/moved", 0},
        {"\xE9t\xE9", "\xE9t\xE9 2", 0},
        {"missing", "x", -ENOENT},
        {"taken", "sub", -EEXIST},
    };
    auto &sys = *platform::systemFileOps();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from.toStdString() + " -> " + c.to.toStdString());
        EXPECT_EQ(renameNoReplace(qpath(src() + '/' + c.from), qpath(src() + '/' + c.to), sys), c.result);
    }
    EXPECT_EQ(content(src() + "/taken"), "taken");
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
    EXPECT_EQ(makeFolders(qpath(src() + "/exists"), sys), 0);
    EXPECT_EQ(makeFolders(qpath(src() + "/file"), sys), -EEXIST);
    EXPECT_EQ(makeFolders(qpath(src() + "/file/x"), sys), -EEXIST);
    EXPECT_EQ(makeFolders(qpath(src() + "/\xFF\xFE"), sys), 0);
    EXPECT_TRUE(exists(src() + "/\xFF\xFE"));
}

TEST(FileOpNames, CopyAndKeepBothNames)
{
    const struct {
        const char *name;
        bool folder;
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
        EXPECT_EQ(keepBothName(QString::fromUtf8(c.name), qMax(c.n, 2), c.folder), QString::fromUtf8(c.keep));
    }
}

TEST(FileOpNames, ReasonsInJapanese)
{
    EXPECT_EQ(errorReason(-EACCES), QStringLiteral("アクセスが拒否されました"));
    EXPECT_EQ(errorReason(ENOSPC), QStringLiteral("ディスクの空き容量が不足しています"));
    EXPECT_EQ(errorReason(-ENAMETOOLONG), QStringLiteral("名前が長すぎます"));
}

// A name too long for a temporary of its own still copies.
TEST_F(Folders, LongestNameCopies)
{
    const QByteArray name(255, 'n');
    put(src() + '/' + name, "long");
    ScriptedHost host;
    const FileOpResult r = run(FileOpKind::Copy, {src() + '/' + name}, dst(), host);
    EXPECT_EQ(r.done.size(), 1);
    EXPECT_EQ(content(dst() + '/' + name), "long");
}

} // namespace
