// Delete and trash by the engine: exactly the items asked for go, errors and
// what cannot be trashed are asked about.
#include "FoldersFixture.h"

#include <functional>

using namespace zelk;
using namespace zelk::test;

namespace {

// ---------------------------------------------------------------- delete

struct DeleteCase
{
    // Becomes part of the test's name through the generator that closes the suite, so each label
    // must be unique and made of letters, digits and underscores only.
    const char *label;
    std::function<void(const QByteArray &root)> make;
    QByteArray target;            // relative to root
    std::vector<QByteArray> kept; // relative paths that must survive
};

class DeleteTest : public Folders, public ::testing::WithParamInterface<DeleteCase>
{};

TEST_P(DeleteTest, RemovesExactlyTheItem)
{
    const DeleteCase &c = GetParam();
    c.make(src());
    ScriptedHost host;
    // A delete has no destination, so that argument stays empty.
    const FileOpResult r = run(FileOpKind::Delete, {src() + '/' + c.target}, {}, host);
    EXPECT_FALSE(exists(src() + '/' + c.target));
    for (const QByteArray &k : c.kept)
        EXPECT_TRUE(exists(src() + '/' + k)) << k.constData();
    // The engine reports per source and not per file: the "tree" case removes a folder with
    // several entries below it and still gives one done item.
    EXPECT_EQ(r.done.size(), 1);
    EXPECT_TRUE(r.failed.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Items, DeleteTest,
    ::testing::Values(DeleteCase{"file", [](const QByteArray &s) { put(s + "/f", "x"); }, "f", {}},
                      DeleteCase{"tree",
                                 [](const QByteArray &s) {
                                     // The tree also gets a link to /usr. A delete that followed
                                     // it instead of removing the link would leave the fixture and
                                     // reach the system's own files.
                                     mkdirs(s + "/t");
                                     mkdirs(s + "/t/a");
                                     put(s + "/t/a/b", "b");
                                     // The name begins with a byte that UTF-8 never uses and holds
                                     // a newline. The engine meets it while walking the tree, not
                                     // as a source, so it must carry names on as raw bytes.
                                     put(s + "/t/\xFFodd\nname", "c");
                                     ::symlink("/usr", (s + "/t/a/usr").constData());
                                 },
                                 "t",
                                 {}},
                      // Through a link to a folder only the link goes.
                      DeleteCase{"link_to_folder",
                                 [](const QByteArray &s) {
                                     mkdirs(s + "/real");
                                     put(s + "/real/keep", "k");
                                     ::symlink((s + "/real").constData(), (s + "/link").constData());
                                 },
                                 "link",
                                 {"real", "real/keep"}},
                      DeleteCase{"tree_holding_a_link_to_a_folder",
                                 [](const QByteArray &s) {
                                     mkdirs(s + "/real");
                                     put(s + "/real/keep", "k");
                                     // The link's relative target is resolved from inside "t", so
                                     // "../real" is the "real" folder beside it.
                                     mkdirs(s + "/t");
                                     ::symlink("../real", (s + "/t/link").constData());
                                 },
                                 "t",
                                 {"real/keep"}},
                      DeleteCase{"read_only_file", [](const QByteArray &s) { put(s + "/-ro", "x", 0444); }, "-ro", {}}),
    [](const auto &info) { return std::string(info.param.label); });

// "No error UI": a file that cannot go stays, silently; the rest goes.
// With questions, skip goes on and cancel stops.
TEST_F(Folders, DeleteErrors)
{
    // The first row scripts Cancel although no question may come: an engine that asked after all
    // would stop there, and "z" would stay. In the third row the one question is answered with
    // Cancel, so "z" is never reached.
    const struct
    {
        bool noErrorUi;
        FileOpAnswer::Choice choice;
        int questions;
        bool laterGone;
    } cases[] = {{true, FileOpAnswer::Cancel, 0, true},
                 {false, FileOpAnswer::Skip, 1, true},
                 {false, FileOpAnswer::Cancel, 1, false}};
    for (const auto &c : cases) {
        // Each case gets a folder of its own, because "t/stuck" outlives every case.
        QTemporaryDir d;
        const QByteArray s = QFile::encodeName(d.path());
        mkdirs(s + "/t");
        put(s + "/t/stuck", "s");
        put(s + "/z", "z");
        FaultyFileOps sys;
        // The refusal is injected and not made with mode bits, which would not stop root.
        sys.failOn(FaultyFileOps::Remove, "stuck", EACCES);
        ScriptedHost host;
        host.answers[FileOpQuestion::Error] = {answer(c.choice)};
        FileOpRequest req;
        req.kind = FileOpKind::Delete;
        // The order matters: "t" holds the failing file and comes first, so "z" shows whether the
        // engine went on after the failure.
        req.sources = {qpath(s + "/t"), qpath(s + "/z")};
        req.noErrorUi = c.noErrorUi;
        const FileOpResult r = runFileOperation(req, host, sys);
        EXPECT_EQ(host.questions.size(), c.questions);
        if (c.questions) {
            EXPECT_EQ(host.questions[0].reason, QStringLiteral("アクセスが拒否されました"));
        }
        EXPECT_TRUE(exists(s + "/t/stuck"));
        EXPECT_EQ(exists(s + "/z"), !c.laterGone);
        // Only the file that refused is reported, not its folder "t", which has to stay because it
        // is not empty. The assertion ends the test before an empty list could be indexed.
        ASSERT_EQ(r.failed.size(), 1);
        EXPECT_TRUE(r.failed[0].path.endsWith(u"/t/stuck"));
    }
}

TEST_F(Folders, DeleteAsksToConfirmWhenTold)
{
    put(src() + "/a", "a");
    put(src() + "/b", "b");
    // Both rounds use the same two files, so Cancel must come first: it leaves them in place for
    // the round that deletes them.
    for (FileOpAnswer::Choice choice : {FileOpAnswer::Cancel, FileOpAnswer::Delete}) {
        ScriptedHost host;
        host.answers[FileOpQuestion::ConfirmDelete] = {answer(choice)};
        FileOpRequest req;
        req.kind = FileOpKind::Delete;
        req.sources = {qpath(src() + "/a"), qpath(src() + "/b")};
        req.confirm = true;
        const FileOpResult r = runFileOperation(req, host, *platform::systemFileOps());
        // One question covers the whole request and carries the number of items, so two files give
        // one question with a count of 2.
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
        // The base must run first: it makes the folders and sets XDG_DATA_HOME to its own data
        // folder, which the lines below replace with one under the new home.
        Folders::SetUp();
        mkdirs(root() + "/home");
        m_home.set("HOME", root() + "/home");
        m_home.set("XDG_DATA_HOME", root() + "/home/.local/share");
    }
    // GoogleTest calls this before the destructor of Folders restores its own environment, so the
    // two settings of XDG_DATA_HOME are undone in reverse order.
    void TearDown() override { m_home.restore(); }
    ScopedEnvironment m_home;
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
    // Trash layout of the freedesktop.org specification: the items lie in "files", and "info"
    // holds a .trashinfo file of the same name for each.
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
    // The folders above the trash must exist before the link can be put in its place.
    mkdirs(root() + "/home/.local");
    mkdirs(root() + "/home/.local/share");
    ::symlink((root() + "/nowhere").constData(), (root() + "/home/.local/share/Trash").constData());
    const struct
    {
        const char *label;
        bool noErrorUi;
        // One answer for each question expected. The flag in "yes_to_all" makes the first answer
        // hold for the second item too, so two items need one question only.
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
        // The cases share one source folder, so the items are made anew here and whatever a case
        // spared is removed at the end of the loop.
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
            EXPECT_EQ(host.questions[0].reason,
                      QStringLiteral("ゴミ箱のフォルダーがシンボリックリンクのため使えません"));
        }
        EXPECT_EQ(exists(src() + "/a"), !c.aGone);
        EXPECT_EQ(exists(src() + "/b/x"), !c.bGone);
        // The link's target must not have been created either, as would happen if the engine made
        // the trash folder through the link.
        EXPECT_FALSE(exists(root() + "/nowhere"));
        EXPECT_FALSE(QFile::exists(QStringLiteral("files"))); // nothing strayed into the current folder
        ::unlink((src() + "/a").constData());
        ::unlink((src() + "/b/x").constData());
        ::rmdir((src() + "/b").constData());
    }
}

} // namespace
