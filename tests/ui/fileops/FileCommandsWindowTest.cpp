// The file commands through a real window: selection, deletions, copy/cut/
// paste, the target folder, rename and new folder.
#include "core/fileops/FileOperation.h"
#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "support/ui/Fixtures.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace zelk;
using zelk::test::FixtureDir;
using zelk::test::Window;

namespace {

// Drives the file commands of a real form over fixture folders and then checks the disk together
// with the form's own state. The fixture's three files have sizes 10, 20 and 30, so a size tells
// later whose contents ended up under a name. A test selects rows, then sends a key or calls a
// command, mostly inside runAndWait, which returns once fileCommandDone has been emitted.
// Questions, messages and text inputs go to w.dialogs, so the answers must be set there before the
// command runs.
bool exists(const QString &path)
{
    // QFileInfo::exists follows links and is false for a dangling one; the second half makes such
    // a link count as present.
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

class FileCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The trash of this test lives in its own folder.
        qputenv("XDG_DATA_HOME", (dataHome.path() + "data").toLocal8Bit());
        dataHome.dir("data");
        dir.dir("sub");
        dir.file("a.txt", 10);
        dir.file("b.txt", 20);
        dir.file("c.txt", 30);
        // A fatal failure here makes gtest skip the test body, so no test runs its commands on a
        // folder that was not shown.
        ASSERT_TRUE(w.show(dir.path()));
    }
    // The environment belongs to the whole process, so without this the next test would inherit a
    // path into a folder that is already gone.
    void TearDown() override { qunsetenv("XDG_DATA_HOME"); }

    void select(const QStringList &names) { w.selectNames(names); }
    // Runs a command and waits until its work on the worker is over.
    template<typename F>
    void runAndWait(F command)
    {
        // The spy must exist before the command runs, or a signal emitted during the call would be
        // lost.
        QSignalSpy done(w.form.get(), &TForm1::fileCommandDone);
        command();
        // wait() reports only emissions that arrive after it starts; the count covers one made
        // inside command(). A failed ASSERT leaves this helper only, and the calling test carries
        // on with its checks.
        ASSERT_TRUE(done.wait(10000) || done.count() > 0) << "the command's work did not end";
    }
    // Calls the form's key handler directly, with no Qt key event, so keyboard focus plays no
    // part. The tests expect true for Delete, Ctrl+C and F2.
    bool key(int key, Qt::KeyboardModifiers mods = {}) { return w.form->ListView1KeyDown(key, mods); }

    // Members are destroyed in reverse order: dir goes first, then the window, and dataHome last,
    // so the trash folder outlives the window.
    FixtureDir dataHome;
    Window w;
    FixtureDir dir;
};

} // namespace

TEST_F(FileCommandsTest, SelectionIsGatheredInRowOrder)
{
    select({"c.txt", "a.txt", "sub"});
    w.form->GetSelection();
    // The names went in as c.txt, a.txt, sub and come out as sub, a.txt, c.txt. The folder's path
    // carries no trailing slash.
    EXPECT_EQ(w.form->SelectList, (QStringList{dir.path() + "sub", dir.path() + "a.txt", dir.path() + "c.txt"}));
}

TEST_F(FileCommandsTest, DeleteMovesToTheTrash)
{
    select({"b.txt"});
    runAndWait([&] { EXPECT_TRUE(key(Qt::Key_Delete)); });
    EXPECT_FALSE(exists(dir.path() + "b.txt"));
    EXPECT_TRUE(exists(dataHome.path() + "data/Trash/files/b.txt"));
    // The watcher brings the change; the row at the same position is selected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.rowOf("b.txt") < 0 && !w.form->folderView()->isListing(); }, 5000));
    // The rows were sub, a.txt, b.txt, c.txt. With b.txt at index 2 gone, index 2 is c.txt.
    EXPECT_EQ(w.selectedNames(), QStringList{"c.txt"});
}

TEST_F(FileCommandsTest, ShiftDeleteAsksFirstAndDeletesOnlyOnYes)
{
    select({"a.txt", "b.txt"});
    w.dialogs->fileAnswer = {FileOpAnswer::Cancel, false};
    // A No starts no work at all.
    key(Qt::Key_Delete, Qt::ShiftModifier);
    // One question covers the whole selection, hence a count of 2 inside a single entry. ASSERT is
    // needed because the next lines index the list.
    ASSERT_EQ(w.dialogs->fileQuestions.size(), 1);
    EXPECT_EQ(w.dialogs->fileQuestions[0].kind, FileOpQuestion::ConfirmDelete);
    EXPECT_EQ(w.dialogs->fileQuestions[0].count, 2);
    EXPECT_TRUE(exists(dir.path() + "a.txt"));
    EXPECT_TRUE(exists(dir.path() + "b.txt"));

    w.dialogs->fileAnswer = {FileOpAnswer::Delete, false};
    select({"a.txt", "b.txt"}); // the command put the focus back on one row
    // Called directly, the command deletes for good as Shift+Delete does, while the plain Delete
    // key goes to the trash.
    runAndWait([&] { w.form->DelCmdExecute(); });
    EXPECT_FALSE(exists(dir.path() + "a.txt"));
    EXPECT_FALSE(exists(dir.path() + "b.txt"));
    EXPECT_FALSE(exists(dataHome.path() + "data/Trash/files/a.txt")); // not in the trash: gone
}

TEST_F(FileCommandsTest, CopyThenPasteInAnotherFolder)
{
    select({"a.txt", "b.txt"});
    EXPECT_TRUE(key(Qt::Key_C, Qt::ControlModifier));
    EXPECT_FALSE(w.form->isCut);
    FixtureDir other;
    ASSERT_TRUE(w.show(other.path()));
    runAndWait([&] { key(Qt::Key_V, Qt::ControlModifier); });
    EXPECT_TRUE(exists(other.path() + "a.txt"));
    EXPECT_TRUE(exists(other.path() + "b.txt"));
    EXPECT_TRUE(exists(dir.path() + "a.txt"));
    // b.txt was made with 20 bytes, so this checks that contents arrived and not just a name.
    EXPECT_EQ(QFileInfo(other.path() + "b.txt").size(), 20);
    // The listing that follows selects the first pasted item.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w.form->FileList.size() == 2 && !w.form->folderView()->isListing(); }, 5000));
    EXPECT_EQ(w.selectedNames(), QStringList{"a.txt"});
}

TEST_F(FileCommandsTest, CutThenPasteTwiceMovesOnce)
{
    select({"a.txt"});
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(w.form->isCut);
    FixtureDir other;
    ASSERT_TRUE(w.show(other.path()));
    runAndWait([&] { w.form->PasteCmdExecute(); });
    EXPECT_TRUE(exists(other.path() + "a.txt"));
    EXPECT_FALSE(exists(dir.path() + "a.txt"));

    // The second finds its source gone and says so; nothing else happens.
    w.dialogs->fileAnswer = {FileOpAnswer::Skip, false};
    // The first paste does not clear what was cut, so this one tries a.txt again. The Skip answer
    // lets the work end.
    runAndWait([&] { w.form->PasteCmdExecute(); });
    EXPECT_TRUE(exists(other.path() + "a.txt"));
    // The list spans both pastes, so a size of one also shows that the first paste asked nothing.
    ASSERT_EQ(w.dialogs->fileQuestions.size(), 1);
    EXPECT_EQ(w.dialogs->fileQuestions[0].kind, FileOpQuestion::Error);
}

TEST_F(FileCommandsTest, PasteOfAFolderIntoItselfIsRefused)
{
    select({"sub"});
    w.form->CopyCmdExecute();
    ASSERT_TRUE(w.show(dir.path() + "sub/"));
    // A refused paste still emits fileCommandDone; the refusal itself arrives as one message, not
    // as a question.
    runAndWait([&] { w.form->PasteCmdExecute(); });
    ASSERT_EQ(w.dialogs->messages.size(), 1);
    EXPECT_TRUE(QFileInfo(dir.path() + "sub").isDir());
    EXPECT_FALSE(exists(dir.path() + "sub/sub"));
}

TEST_F(FileCommandsTest, TargetFolderPanelAndCommands)
{
    // Without a target the commands say so and do nothing.
    select({"a.txt"});
    w.form->CopyTargetCmdClick();
    w.form->MoveTargetCmdClick();
    EXPECT_EQ(w.dialogs->messages,
              (QStringList{"ターゲットフォルダーが設定されていません", "ターゲットフォルダーが設定されていません"}));

    // The two cases sit on either side of a length limit. A path of 34 characters is shown whole;
    // one of 35 becomes "../" and the last folder's name, without the closing slash.
    struct Case
    {
        QString base;
        QString panel;
    } cases[] = {
        {QStringLiteral("/home/user/some/folder/of/34chars/"), QStringLiteral("/home/user/some/folder/of/34chars/")},
        {QStringLiteral("/home/user/some/folder/of/35-chars/"), QStringLiteral("../35-chars")},
    };
    // Guards the literals: an edit that changes a length stops the test instead of silently moving
    // a case to the other side of the limit.
    ASSERT_EQ(cases[0].base.size(), 34);
    ASSERT_EQ(cases[1].base.size(), 35);
    const QString shown = w.form->BasePath;
    for (const Case &c : cases) {
        // SetTargetCmdClick takes the target from BasePath, so writing that field is enough and
        // the folders need not exist.
        w.form->BasePath = c.base;
        w.form->SetTargetCmdClick();
        EXPECT_EQ(w.form->TargetFolder, c.base);
        EXPECT_EQ(w.form->statusText(2), c.panel);
    }
    w.form->BasePath = shown;

    // Copy and move to the target; neither touches isCut.
    FixtureDir target;
    w.form->BasePath = target.path();
    w.form->SetTargetCmdClick();
    w.form->BasePath = shown;
    // Set to true beforehand so that a copy which obeyed it would remove a.txt from dir, and a
    // command which reset it would fail the last check.
    w.form->isCut = true;
    select({"a.txt"});
    runAndWait([&] { w.form->CopyTargetCmdClick(); });
    select({"b.txt"});
    runAndWait([&] { w.form->MoveTargetCmdClick(); });
    EXPECT_TRUE(exists(target.path() + "a.txt"));
    EXPECT_TRUE(exists(dir.path() + "a.txt"));
    EXPECT_TRUE(exists(target.path() + "b.txt"));
    EXPECT_FALSE(exists(dir.path() + "b.txt"));
    EXPECT_TRUE(w.form->isCut);
}

TEST_F(FileCommandsTest, RenameCases)
{
    // The cases run in order on the same folder and build on each other: "name taken" needs the
    // renamed.txt and B.txt left by the first two.
    struct Case
    {
        const char *what;
        QString selected;
        // An empty string means that empty text was confirmed; an optional without a value means
        // the input was cancelled.
        std::optional<QString> entered;
        bool ok;
        QString after; // path that must exist afterwards
    } cases[] = {
        {"plain", "a.txt", QStringLiteral("renamed.txt"), true, "renamed.txt"},
        {"letter case only", "b.txt", QStringLiteral("B.txt"), true, "B.txt"},
        {"into a subfolder", "c.txt", QStringLiteral("sub/moved.txt"), true, "sub/moved.txt"},
        {"name taken", "renamed.txt", QStringLiteral("B.txt"), false, "renamed.txt"},
        {"empty text", "B.txt", QString(), false, "B.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Lists the folder anew, so that names made by the previous case have rows to select.
        ASSERT_TRUE(w.show(dir.path()));
        select({c.selected});
        w.dialogs->messages.clear();
        w.dialogs->inputAnswer = c.entered;
        // Read after the selection is made, because a failed rename must leave exactly this value.
        const QString focusBefore = w.form->FocusNameStr;
        runAndWait([&] { EXPECT_TRUE(key(Qt::Key_F2)); });
        EXPECT_EQ(w.dialogs->inputs.back(),
                  (QStringList{"ファイル名変更", "ファイル名を入力してください", c.selected}));
        EXPECT_TRUE(exists(dir.path() + c.after));
        if (c.ok) {
            EXPECT_TRUE(w.dialogs->messages.isEmpty());
            // The focus name is the full new path, also when the file moved: dir plus
            // "sub/moved.txt".
            EXPECT_EQ(w.form->FocusNameStr, dir.path() + *c.entered);
        } else {
            EXPECT_EQ(w.dialogs->messages, QStringList{"変更に失敗しました！！"});
            EXPECT_EQ(w.form->FocusNameStr, focusBefore);
        }
    }
    // The taken name kept its own contents.
    EXPECT_EQ(QFileInfo(dir.path() + "B.txt").size(), 20);
    // The 10 bytes are those of the former a.txt, so the refused rename left its source intact as
    // well.
    EXPECT_EQ(QFileInfo(dir.path() + "renamed.txt").size(), 10);
}

TEST_F(FileCommandsTest, RenameWithNothingSelectedOrCancelledDoesNothing)
{
    w.form->folderView()->view()->selectionModel()->clearSelection();
    w.form->ReNameCmdExecute();
    EXPECT_TRUE(w.dialogs->inputs.isEmpty());
    select({"a.txt"});
    w.dialogs->inputAnswer.reset();
    w.form->ReNameCmdExecute();
    // One input in total: the call with nothing selected never got as far as asking.
    EXPECT_EQ(w.dialogs->inputs.size(), 1);
    EXPECT_TRUE(exists(dir.path() + "a.txt"));
}

TEST_F(FileCommandsTest, NewFolderCases)
{
    // "x/y/z" needs its parent folders made too. A folder that already exists counts as success,
    // which is why empty text, naming the shown folder itself, passes; a file of that name is a
    // failure.
    struct Case
    {
        const char *what;
        QString entered;
        bool ok;
    } cases[] = {
        {"plain", QStringLiteral("新しいフォルダー"), true},  {"nested", QStringLiteral("x/y/z"), true},
        {"exists as a folder", QStringLiteral("sub"), true},  {"empty: the shown folder itself", QString(), true},
        {"exists as a file", QStringLiteral("a.txt"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        w.dialogs->messages.clear();
        w.dialogs->inputAnswer = c.entered;
        runAndWait([&] { w.form->MakeFolderCmdExecute(); });
        EXPECT_EQ(w.dialogs->inputs.back(),
                  (QStringList{"フォルダー作成", "フォルダー名を入力してください", "新しいフォルダー"}));
        if (c.ok) {
            EXPECT_TRUE(w.dialogs->messages.isEmpty());
            EXPECT_TRUE(QFileInfo(dir.path() + c.entered).isDir());
            EXPECT_EQ(w.form->FocusNameStr, dir.path() + c.entered);
        } else {
            EXPECT_EQ(w.dialogs->messages, QStringList{"作成に失敗しました！！"});
            // The failed attempt must not have replaced the file.
            EXPECT_TRUE(QFileInfo(dir.path() + c.entered).isFile());
        }
    }
}
