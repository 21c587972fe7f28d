// The one path of the file commands through a real window: questions one at
// a time, faults, undo and redo from the keys, the close question, the
// permanent delete's confirmation and transfers that take turns.
#include "support/core/FileOpTestUtil.h"

#include "ui/fileops/FileCommandService.h"
#include "ui/fileops/ProgressWindow.h"
#include "ui/listing/FileListView.h"
#include "support/ui/Fixtures.h"

#include <QLabel>
#include <QAbstractItemView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace zelk;
using namespace zelk::test;

namespace {

// Runs commands through a real window whose file calls pass through FaultyFileOps, which can fail
// a call, block it or run out of space on request. The dialogs are replaced too: they record
// questions and messages and give prepared answers, or hold a question until the test answers it.
class FileCommandServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("XDG_DATA_HOME", (dataHome.path() + "data").toLocal8Bit());
        dataHome.dir("data");
        // The sizes differ, so a file's size tells which source its content came from.
        dir.file("a.txt", 10);
        dir.file("b.txt", 20);
        dir.file("c.txt", 30);
        dir.dir("one");
        dir.dir("two");
        ASSERT_TRUE(w.show(dir.path()));
    }
    void TearDown() override
    {
        // A test that stopped at a failed ASSERT may leave a worker blocked in a held call. It has
        // to be released first, or waiting for the workers would hang on it; the variable is
        // removed only when they are done.
        faults->release();
        w.settleWorkers();
        qunsetenv("XDG_DATA_HOME");
    }
    FileCommandService &commands() { return *w.form->fileCommands(); }
    // The names are relative to `dir`, while the destination is a full path.
    FileCommand copy(const QStringList &names, const QString &to)
    {
        CopyCommand c{.sources = {}, .destination = to};
        for (const QString &n : names)
            c.sources << dir.path() + n;
        return c;
    }
    // Waits until `count` more commands have ended.
    bool waitDone(QSignalSpy &spy, int count)
    {
        // The spy counts from its creation, so a test that waits for its third command passes 3.
        // The result is false after 20 seconds.
        return QTest::qWaitFor([&] { return spy.count() >= count; }, 20000);
    }
    QByteArray native(const QString &relative) const { return platform::encodeFileName(dir.path() + relative); }

    FixtureDir dataHome;
    std::shared_ptr<FaultyFileOps> faults = std::make_shared<FaultyFileOps>();
    // `faults` has to be declared before the window: members are initialised in the order of
    // declaration, and this line passes it on. The test keeps its share of the pointer to set
    // faults while the window uses the same object.
    Window w{platform::systemDirectoryReader(), faults};
    FixtureDir dir;
};

TEST_F(FileCommandServiceTest, QuestionsOfTwoJobsComeOneAfterTheOther)
{
    dir.file("one/a.txt", 1);
    // A copy that meets a conflict and a trash that cannot trash: both ask.
    faults->failOn(FaultyFileOps::Trash, "b.txt", EPERM);
    // Questions are now kept in `held` as callbacks instead of being answered, which leaves the
    // first box open while the second job asks.
    w.dialogs->holdQuestions = true;
    QSignalSpy done(&commands(), &FileCommandService::finished);
    commands().run(copy({"a.txt"}, dir.path() + "one"));
    commands().run(TrashCommand{.sources = {dir.path() + "b.txt"}});

    // Both jobs have asked; one box is open, the other question waits.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w.dialogs->held.size() == 1 && commands().waitingQuestions() == 1; }, 20000));
    // The two jobs run side by side and either may ask first, so each answer is chosen by the kind
    // of question: Replace for the conflict, Skip for the failed trash.
    const FileOpQuestion::Kind first = w.dialogs->fileQuestions[0].kind;
    w.dialogs->held.takeFirst()(
        {first == FileOpQuestion::Conflict ? FileOpAnswer::Replace : FileOpAnswer::Skip, false});
    // Answering the first question is what brings up the second; nothing else is triggered here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.dialogs->held.size() == 1; }, 20000));
    EXPECT_EQ(commands().waitingQuestions(), 0);
    ASSERT_EQ(w.dialogs->fileQuestions.size(), 2);
    const FileOpQuestion::Kind second = w.dialogs->fileQuestions[1].kind;
    EXPECT_NE(first, second);
    w.dialogs->held.takeFirst()(
        {second == FileOpQuestion::Conflict ? FileOpAnswer::Replace : FileOpAnswer::Skip, false});
    ASSERT_TRUE(waitDone(done, 2));
    EXPECT_EQ(content(native("one/a.txt")).size(), 10); // replaced
    EXPECT_TRUE(exists(native("b.txt")));               // skipped, not deleted
}

TEST_F(FileCommandServiceTest, AFullDiskAsksAndLeavesNothingBehind)
{
    putBig(native("big.bin"), 3 << 20); // real data: holes would need no space
    // Space for 1048576 bytes against a file of 3145728: the copy fails after it has written about
    // a third, so there is a partial file to clean up.
    faults->fullAfter(1 << 20);
    w.dialogs->fileAnswer = {FileOpAnswer::Skip, false};
    QSignalSpy done(&commands(), &FileCommandService::finished);
    commands().run(copy({"big.bin"}, dir.path() + "one"));
    ASSERT_TRUE(waitDone(done, 1));
    ASSERT_EQ(w.dialogs->fileQuestions.size(), 1);
    EXPECT_EQ(w.dialogs->fileQuestions[0].kind, FileOpQuestion::Error);
    EXPECT_FALSE(w.dialogs->fileQuestions[0].reason.isEmpty());
    const auto report = done[0][0].value<FileCommandService::Report>();
    // The only item was skipped, so the report lists none as done.
    EXPECT_TRUE(report.outcome.items.isEmpty());
    EXPECT_FALSE(exists(native("one/big.bin")));
    EXPECT_TRUE(noTemporaries(native("one")));
    EXPECT_EQ(QFileInfo(dir.path() + "big.bin").size(), 3 << 20);
}

// Each kind of command meets a fault once, the user answers Retry, and the
// second try goes through.
TEST_F(FileCommandServiceTest, AnErrorAnsweredWithRetryThenSucceeds)
{
    const QString path = dir.path();
    // Each case uses a file of its own, so the earlier ones do not disturb the later ones. An
    // empty `expect` or `gone` means that there is nothing to check: the copy removes nothing, and
    // the trash leaves nothing at a place known here.
    const struct
    {
        const char *label;
        FileCommand command;
        FaultyFileOps::Call call;
        QByteArray name;
        QString expect; // what stands afterwards
        QString gone;   // what must be gone
    } cases[] = {
        {"copy",
         CopyCommand{.sources = {path + "a.txt"}, .destination = path + "one"},
         FaultyFileOps::Open,
         "a.txt",
         "one/a.txt",
         {}},
        {"move", MoveCommand{.sources = {path + "b.txt"}, .destination = path + "two", .copies = {}},
         FaultyFileOps::RenameNoReplace, "b.txt", "two/b.txt", "b.txt"},
        {"trash", TrashCommand{.sources = {path + "c.txt"}}, FaultyFileOps::Trash, "c.txt", {}, "c.txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The last argument limits the fault to one call, so the retry gets through.
        faults->failOn(c.call, c.name, EIO, 1);
        w.dialogs->fileQuestions.clear();
        w.dialogs->fileAnswers = {{FileOpAnswer::Retry, false}};
        QSignalSpy done(&commands(), &FileCommandService::finished);
        commands().run(c.command);
        ASSERT_TRUE(waitDone(done, 1));
        // Exactly one question: the fault was asked about, and the second attempt raised nothing
        // further.
        ASSERT_EQ(w.dialogs->fileQuestions.size(), 1);
        EXPECT_NE(w.dialogs->fileQuestions[0].kind, FileOpQuestion::Conflict);
        const auto report = done[0][0].value<FileCommandService::Report>();
        EXPECT_EQ(report.outcome.items.size(), 1);
        if (!c.expect.isEmpty())
            EXPECT_TRUE(exists(native(c.expect)));
        if (!c.gone.isEmpty())
            EXPECT_FALSE(exists(native(c.gone)));
    }
}

TEST_F(FileCommandServiceTest, ARefusedRenameIsReportedAndNotJournaled)
{
    faults->failOn(FaultyFileOps::RenameNoReplace, "a.txt", EACCES);
    w.selectNames({"a.txt"});
    // The name that the input box will return when the rename asks for one.
    w.dialogs->inputAnswer = QStringLiteral("z.txt");
    QSignalSpy done(w.form.get(), &TForm1::fileCommandDone);
    w.form->ReNameCmdExecute();
    // fileCommandDone is sent for a command that failed as well, so it serves as the end of the
    // wait here.
    ASSERT_TRUE(waitDone(done, 1));
    EXPECT_EQ(w.dialogs->messages, QStringList{QStringLiteral("変更に失敗しました！！")});
    EXPECT_TRUE(exists(native("a.txt")));
    // An empty label means that no undo entry was made for the rename that did not happen.
    EXPECT_TRUE(commands().undoLabel().isEmpty());
}

TEST_F(FileCommandServiceTest, CtrlZUndoesAndCtrlShiftZRedoesFromTheList)
{
    w.selectNames({"b.txt"});
    QSignalSpy done(w.form.get(), &TForm1::fileCommandDone);
    // The keys go to the view that currently shows the list, so the shortcuts are tested from
    // where the focus of a user would be.
    QTest::keyClick(w.form->ListView1->currentView(), Qt::Key_Delete);
    ASSERT_TRUE(waitDone(done, 1));
    EXPECT_FALSE(exists(native("b.txt")));
    EXPECT_EQ(commands().undoLabel(), QStringLiteral("ゴミ箱に移動「b.txt」"));

    QTest::keyClick(w.form->ListView1->currentView(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(waitDone(done, 2));
    EXPECT_TRUE(exists(native("b.txt")));
    EXPECT_EQ(w.form->StatusMessage->text(), QStringLiteral("元に戻しました: ゴミ箱に移動「b.txt」"));
    // The entry moves from the undo side to the redo side with its text unchanged; the status line
    // puts "元に戻しました" or "やり直しました" before the same text.
    EXPECT_TRUE(commands().undoLabel().isEmpty());
    EXPECT_EQ(commands().redoLabel(), QStringLiteral("ゴミ箱に移動「b.txt」"));

    QTest::keyClick(w.form->ListView1->currentView(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitDone(done, 3));
    EXPECT_FALSE(exists(native("b.txt")));
    EXPECT_EQ(w.form->StatusMessage->text(), QStringLiteral("やり直しました: ゴミ箱に移動「b.txt」"));

    // Ctrl+Y is redo too: after another undo it trashes the file again.
    QTest::keyClick(w.form->ListView1->currentView(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(waitDone(done, 4));
    EXPECT_TRUE(exists(native("b.txt")));
    QTest::keyClick(w.form->ListView1->currentView(), Qt::Key_Y, Qt::ControlModifier);
    ASSERT_TRUE(waitDone(done, 5));
    EXPECT_FALSE(exists(native("b.txt")));
}

TEST_F(FileCommandServiceTest, UndoAfterAPermanentDeleteIsRefusedWithAMessage)
{
    w.selectNames({"c.txt"});
    w.dialogs->fileAnswer = {FileOpAnswer::Delete, false};
    QSignalSpy done(w.form.get(), &TForm1::fileCommandDone);
    w.form->DelCmdExecute();
    ASSERT_TRUE(waitDone(done, 1));
    EXPECT_FALSE(exists(native("c.txt")));
    // There is nothing to undo, yet the undo command below must not stay silent: it explains with
    // a message that permanently deleted items cannot be brought back, and leaves the status line
    // empty.
    EXPECT_FALSE(commands().canUndo());

    w.form->UndoCmdExecute();
    ASSERT_EQ(w.dialogs->messages.size(), 1);
    EXPECT_TRUE(w.dialogs->messages[0].startsWith(QStringLiteral("完全に削除した項目は元に戻せません")));
    EXPECT_TRUE(w.form->StatusMessage->text().isEmpty());
}

TEST_F(FileCommandServiceTest, ShiftDeleteAnsweredNoKeepsTheSelectionAndShowsNoProgress)
{
    w.selectNames({"a.txt", "b.txt", "c.txt"});
    w.dialogs->fileAnswer = {FileOpAnswer::Cancel, false};
    QTest::keyClick(w.form->ListView1->currentView(), Qt::Key_Delete, Qt::ShiftModifier);
    // No waiting is needed: the question is asked and answered while the key event is handled. One
    // question covers all three files, as its count shows.
    ASSERT_EQ(w.dialogs->fileQuestions.size(), 1);
    EXPECT_EQ(w.dialogs->fileQuestions[0].kind, FileOpQuestion::ConfirmDelete);
    EXPECT_EQ(w.dialogs->fileQuestions[0].count, 3);
    EXPECT_EQ(w.selectedNames(), (QStringList{"a.txt", "b.txt", "c.txt"}));
    EXPECT_TRUE(w.form->findChildren<ProgressWindow *>().isEmpty());
    EXPECT_EQ(commands().running(), 0);
    EXPECT_TRUE(exists(native("a.txt")));
}

TEST_F(FileCommandServiceTest, ShiftDeleteAsksBeforeAnyProgressAppears)
{
    w.selectNames({"a.txt"});
    w.dialogs->holdQuestions = true;
    QTest::keyClick(w.form->ListView1->currentView(), Qt::Key_Delete, Qt::ShiftModifier);
    ASSERT_EQ(w.dialogs->held.size(), 1);
    // While the question is open the delete has not begun, so there must be no progress window
    // yet. The answer passed to the held callback is what starts it.
    EXPECT_TRUE(w.form->findChildren<ProgressWindow *>().isEmpty());
    QSignalSpy done(w.form.get(), &TForm1::fileCommandDone);
    w.dialogs->held.takeFirst()({FileOpAnswer::Delete, false});
    ASSERT_TRUE(waitDone(done, 1));
    EXPECT_FALSE(exists(native("a.txt")));
}

// Closing while a copy runs asks; "待つ" lets it finish and then closes,
// "中止して終了" stops it and closes once it has cleaned up.
TEST_F(FileCommandServiceTest, ClosingDuringACopyAsks)
{
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "wait");
        dir.file("big.bin", 1 << 20);
        w.form->show();
        // Holding the copy at the opening of big.bin keeps it running for as long as the test
        // needs, without relying on timing. a.txt comes second in the command and later shows
        // whether the copy went on.
        faults->blockOn(FaultyFileOps::Open, "big.bin");
        commands().run(copy({"big.bin", "a.txt"}, dir.path() + "one"));
        ASSERT_TRUE(faults->waitUntilBlocked());

        // The close is refused for now, and the window has to close by itself later, once the
        // question is answered and the copy has ended.
        EXPECT_FALSE(w.form->close());
        EXPECT_TRUE(w.form->isVisible());
        ASSERT_EQ(w.dialogs->closeQuestions, 1);
        // A second try while the question is open does not ask again.
        EXPECT_FALSE(w.form->close());
        EXPECT_EQ(w.dialogs->closeQuestions, 1);

        w.dialogs->closeAnswer(stop);
        // Gives a window that closes too early the chance to do so before the check.
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.form->isVisible()) << "closed before the copy ended";
        faults->release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.form->isVisible(); }, 20000));
        // A stopped copy may outlast the close's bound; it still cleans up.
        ASSERT_TRUE(QTest::qWaitFor([&] { return commands().running() == 0; }, 20000));
        // Stopped, the copy goes no further than the item it was at, and
        // leaves nothing half-written.
        EXPECT_EQ(exists(native("one/a.txt")), !stop);
        // After a stop the file may be there or not, depending on how far the copy got. If it is
        // there, it has to be complete.
        if (exists(native("one/big.bin")))
            EXPECT_EQ(QFileInfo(dir.path() + "one/big.bin").size(), 1 << 20);
        EXPECT_TRUE(noTemporaries(native("one")));

        ::unlink(native("one/big.bin").constData());
        ::unlink(native("one/a.txt").constData());
        // The next round again expects exactly one question. The window was closed as well, so it
        // has to be started anew and shown the folder again.
        w.dialogs->closeQuestions = 0;
        w.restart();
        ASSERT_TRUE(w.show(dir.path()));
    }
}

TEST_F(FileCommandServiceTest, TransfersOntoOneDeviceWaitTheirTurn)
{
    dir.file("big.bin", 1 << 16);
    // The first copy is held at its first file, so it keeps its turn until release() and the
    // second one has to queue behind it.
    faults->blockOn(FaultyFileOps::Open, "big.bin");
    QSignalSpy done(&commands(), &FileCommandService::finished);
    commands().run(copy({"big.bin"}, dir.path() + "one"));
    ASSERT_TRUE(faults->waitUntilBlocked());
    commands().run(copy({"a.txt"}, dir.path() + "two"));

    // The second one says it waits, with a button to start it at once.
    ProgressWindow *second = nullptr;
    // The second window is recognised by its operation label, "待機中" (waiting). It may appear some
    // time after run(), so the search is repeated until it is found.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (ProgressWindow *p : w.form->findChildren<ProgressWindow *>())
                if (p->findChild<QLabel *>(QStringLiteral("operation"))->text() == QStringLiteral("待機中"))
                    second = p;
            return second != nullptr;
        },
        20000));
    // isHidden() tells whether the button itself was hidden, whether or not the windows around it
    // are on screen.
    EXPECT_FALSE(second->startNowButton()->isHidden());
    EXPECT_FALSE(exists(native("two/a.txt")));
    EXPECT_EQ(done.count(), 0);

    faults->release();
    ASSERT_TRUE(waitDone(done, 2));
    EXPECT_TRUE(exists(native("one/big.bin")));
    EXPECT_TRUE(exists(native("two/a.txt")));
}

TEST_F(FileCommandServiceTest, AWaitingTransferCanStartAtOnce)
{
    dir.file("big.bin", 1 << 16);
    faults->blockOn(FaultyFileOps::Open, "big.bin");
    QSignalSpy done(&commands(), &FileCommandService::finished);
    commands().run(copy({"big.bin"}, dir.path() + "one"));
    ASSERT_TRUE(faults->waitUntilBlocked());
    commands().run(copy({"a.txt"}, dir.path() + "two"));
    ProgressWindow *second = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Here the window is found by its button, which is not hidden only while a transfer
            // waits; the first copy is already running and does not offer it.
            for (ProgressWindow *p : w.form->findChildren<ProgressWindow *>())
                if (!p->startNowButton()->isHidden())
                    second = p;
            return second != nullptr;
        },
        20000));
    second->startNowButton()->click();
    // It ends while the first one is still held.
    ASSERT_TRUE(waitDone(done, 1));
    EXPECT_TRUE(exists(native("two/a.txt")));
    // The missing big.bin shows that the one command that ended was the second. The first is still
    // blocked and is let go in TearDown.
    EXPECT_FALSE(exists(native("one/big.bin")));
}

} // namespace
