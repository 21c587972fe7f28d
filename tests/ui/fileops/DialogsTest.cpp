/*
 * Checks what a file operation shows its user: the progress window, the conflict dialog, and the
 * message boxes for errors and for closing during work. Most tests hand a made-up FileOpProgress
 * or FileOpQuestion to the widget, then read its texts, press its buttons and look at the answer.
 * Two tests near the end run the real engine instead. In one, a worker thread reports through
 * WindowHost, whose queued calls arrive only while the test's thread runs its event loop; in the
 * other, a question recorded during the run is shown in the dialog. Expected captions are literal
 * Japanese, so a change of wording has to be made here too.
 */
#include "ui/fileops/ConflictDialog.h"
#include "ui/fileops/FileOpQuestions.h"
#include "ui/fileops/ProgressWindow.h"
#include "core/base/DateTimeValue.h"
#include "support/core/FaultyFileOps.h"
#include "support/core/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include <QCheckBox>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zelk;

namespace {

// ---------------------------------------------------------------- progress window

TEST(ProgressWindow, AppearsOnlyForWorkLongerThanHalfASecond)
{
    ProgressWindow w;
    // Starting only arms the timer; the window itself stays hidden until that fires.
    w.start(FileOpKind::Copy);
    EXPECT_FALSE(w.isVisible());
    ASSERT_TRUE(w.appearTimer()->isActive());
    EXPECT_TRUE(w.appearTimer()->isSingleShot());
    EXPECT_EQ(w.appearTimer()->interval(), 500);

    // Work that ends in time: the window never shows.
    w.finish();
    // The timer has to be stopped with the work, or an idle window would pop up after the
    // operation had ended.
    EXPECT_FALSE(w.appearTimer()->isActive());
    EXPECT_FALSE(w.isVisible());

    // Work that goes on: the timer fires and the window shows.
    w.start(FileOpKind::Copy);
    // Attaching the spy after start() loses nothing: a timer fires only from the event loop, which
    // first runs inside wait().
    QSignalSpy fired(w.appearTimer(), &QTimer::timeout);
    ASSERT_TRUE(fired.wait(5000));
    EXPECT_TRUE(w.isVisible());
    w.finish();
    EXPECT_FALSE(w.isVisible());
}

TEST(ProgressWindow, OperationTexts)
{
    const struct
    {
        FileOpKind kind;
        const char *text;
    } cases[] = {{FileOpKind::Copy, "コピーしています"},
                 {FileOpKind::Move, "移動しています"},
                 {FileOpKind::Delete, "削除しています"},
                 {FileOpKind::Trash, "ゴミ箱に移動しています"}};
    // One window serves all four kinds in turn, so each start has to replace the texts of the run
    // before.
    ProgressWindow w;
    for (const auto &c : cases) {
        w.start(c.kind);
        EXPECT_EQ(w.operationText(), QString::fromUtf8(c.text));
        EXPECT_EQ(w.windowTitle(), QString::fromUtf8(c.text));
        w.finish();
    }
}

// Item, bytes of the total, and speed and time left measured on the clock.
TEST(ProgressWindow, ShowsItemBytesSpeedAndTimeLeft)
{
    ProgressWindow w;
    qint64 now = 0;
    // The window reads the time, in milliseconds, from this variable. Moving it by hand makes
    // speeds exact and spares the test any real waiting.
    w.setClock([&] { return now; });
    w.start(FileOpKind::Copy);

    FileOpProgress p;
    // While counting, the total is still growing, so the text gives the number found so far and
    // not a "done / total" pair.
    p.phase = FileOpProgress::Counting;
    p.itemsTotal = 7;
    w.setProgress(p);
    EXPECT_EQ(w.findChild<QLabel *>(QStringLiteral("operation"))->text(), QStringLiteral("項目を数えています… (7 個)"));

    p.phase = FileOpProgress::Working;
    p.itemsTotal = 3;
    p.bytesTotal = 100 << 20;
    // The lone surrogate U+DCFF stands in the name for a byte that is not valid text. It cannot be
    // displayed as it is, so the label has to show U+FFFD in its place.
    p.currentItem = QStringLiteral("/home/user/写真/img ") + QChar(0xDCFF) + QStringLiteral(".jpg"); // one carried byte
    w.setProgress(p);
    EXPECT_EQ(w.itemText(), QStringLiteral("img \uFFFD.jpg"));
    EXPECT_EQ(w.findChild<QLabel *>(QStringLiteral("folder"))->text(), QStringLiteral("/home/user/写真"));
    EXPECT_EQ(w.bytesText(), QStringLiteral("0 Bytes / 100 MB"));
    // A single report gives no interval to measure, so the window says that it is calculating
    // instead of showing a time.
    EXPECT_EQ(w.timeLeftText(), QStringLiteral("計算しています…"));

    now = 2000;
    p.bytesDone = 20 << 20;
    p.itemsDone = 1;
    w.setProgress(p);
    EXPECT_EQ(w.bytesText(), QStringLiteral("20.0 MB / 100 MB"));
    // 20 MB in 2 seconds make 10.0 MB/s, and the 80 MB that remain take 8 seconds at that rate.
    EXPECT_EQ(w.speedText(), QStringLiteral("10.0 MB/秒"));
    EXPECT_EQ(w.timeLeftText(), QStringLiteral("約 8 秒"));
    EXPECT_EQ(w.findChild<QLabel *>(QStringLiteral("operation"))->text(),
              QStringLiteral("コピーしています… (1 / 3 個)"));

    // The speed follows the last seconds, not the whole run.
    now = 6000;
    p.bytesDone = 24 << 20;
    w.setProgress(p);
    now = 8000;
    p.bytesDone = 26 << 20;
    w.setProgress(p);
    // Since the report at 2 seconds the copy has gained 6 MB in 6 seconds, so each later stretch
    // runs at 1.00 MB/s. An average from the start would be 26 MB over 8 seconds, or 3.25. At 1
    // MB/s the remaining 74 MB take 74 seconds, which is 1 minute 14.
    EXPECT_EQ(w.speedText(), QStringLiteral("1.00 MB/秒"));
    EXPECT_EQ(w.timeLeftText(), QStringLiteral("約 1 分 14 秒"));
}

TEST(ProgressWindow, DurationTexts)
{
    // Zero is shown as one second, so the text never promises no time at all while work still
    // runs.
    EXPECT_EQ(ProgressWindow::durationText(0), QStringLiteral("約 1 秒"));
    EXPECT_EQ(ProgressWindow::durationText(59), QStringLiteral("約 59 秒"));
    EXPECT_EQ(ProgressWindow::durationText(125), QStringLiteral("約 2 分 5 秒"));
    // At most two units are shown: once there are hours the seconds are dropped, and 3:07:09 reads
    // as 3 hours 7 minutes.
    EXPECT_EQ(ProgressWindow::durationText(3 * 3600 + 7 * 60 + 9), QStringLiteral("約 3 時間 7 分"));
}

TEST(ProgressWindow, CancelAsksOnce)
{
    ProgressWindow w;
    w.start(FileOpKind::Move);
    QSignalSpy cancel(&w, &ProgressWindow::cancelRequested);
    QTest::mouseClick(w.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancel.count(), 1);
    // The disabled button and its new caption tell the user that the request was taken, as the job
    // may need a while to stop.
    EXPECT_FALSE(w.cancelButton()->isEnabled());
    EXPECT_EQ(w.cancelButton()->text(), QStringLiteral("キャンセルしています…"));
    // Closing the window after that asks nothing more.
    w.reject();
    EXPECT_EQ(cancel.count(), 1);

    // Closing a running window's frame is a Cancel.
    w.start(FileOpKind::Move);
    // The earlier start() cleared the state of the cancelled run, so this close counts as a fresh
    // request and raises the count to 2.
    w.reject();
    EXPECT_EQ(cancel.count(), 2);
}

// ---------------------------------------------------------------- conflict dialog

FileOpQuestion conflict()
{
    FileOpQuestion q;
    q.kind = FileOpQuestion::Conflict;
    q.operation = FileOpKind::Copy;
    q.path = QStringLiteral("/src/報告書.txt");
    q.target = QStringLiteral("/dst/報告書.txt");
    q.keepBothName = QStringLiteral("報告書 (2).txt");
    q.sourceSize = 1536;
    q.targetSize = 999;
    q.sourceDate = encodeDateTime(2024, 5, 1, 12, 34, 56, 0);
    q.targetDate = encodeDateTime(2023, 1, 2, 3, 4, 5, 0);
    return q;
}

TEST(ConflictDialog, ShowsBothItems)
{
    ConflictDialog d;
    d.setQuestion(conflict());
    EXPECT_EQ(d.messageText(), QStringLiteral("コピー先には「報告書.txt」という名前のファイルが既にあります。"));
    EXPECT_EQ(d.sourceText(), QStringLiteral("報告書.txt\nサイズ: 1.50 KB\n更新日時: 2024/05/01 12:34:56"));
    EXPECT_EQ(d.targetText(), QStringLiteral("報告書.txt\nサイズ: 999 Bytes\n更新日時: 2023/01/02 03:04:05"));
    // The caption carries the free name from the question, so the user sees what the new file will
    // be called before choosing.
    EXPECT_EQ(d.keepBothButton()->text(), QStringLiteral("両方残す (新しい方を「報告書 (2).txt」にする)"));
    EXPECT_EQ(d.replaceButton()->text(), QStringLiteral("置き換える"));
    EXPECT_EQ(d.skipButton()->text(), QStringLiteral("スキップする"));
    EXPECT_EQ(d.cancelButton()->text(), QStringLiteral("キャンセル"));
    EXPECT_EQ(d.forAllBox()->text(), QStringLiteral("以降の競合すべてに同じ操作を行う"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("同じ名前の項目があります"));
}

TEST(ConflictDialog, FoldersMergeAndMixedKindsCannotReplace)
{
    ConflictDialog d;
    FileOpQuestion q = conflict();
    // The operation decides the wording of the message: a move speaks of the place moved to, a
    // copy of the place copied to.
    q.operation = FileOpKind::Move;
    // With folders on both sides the replace button offers to merge them, and its caption says so.
    q.sourceIsFolder = q.targetIsFolder = true;
    d.setQuestion(q);
    EXPECT_EQ(d.messageText(), QStringLiteral("移動先には「報告書.txt」という名前のフォルダーが既にあります。"));
    EXPECT_TRUE(d.sourceText().contains(u"種類: フォルダー"));
    EXPECT_EQ(d.replaceButton()->text(), QStringLiteral("統合する"));
    EXPECT_TRUE(d.replaceButton()->isEnabled());
    // Now a file would meet a folder. Neither replacing nor merging is offered for such a pair, so
    // the button is disabled; the same dialog is reused, so setQuestion has to refresh that state
    // as well.
    q.sourceIsFolder = false;
    d.setQuestion(q);
    EXPECT_FALSE(d.replaceButton()->isEnabled());
}

TEST(ConflictDialog, ARestoreOffersAnotherFolderAndReplacesWithoutMerging)
{
    ConflictDialog d;
    FileOpQuestion q = conflict();
    d.setQuestion(q);
    // isVisibleTo asks whether the button would show once the dialog does. Plain isVisible would
    // be false for every button here, since the dialog has not been opened yet.
    EXPECT_FALSE(d.otherFolderButton()->isVisibleTo(&d)) << "only a restore can go elsewhere";

    q.restoring = true;
    q.sourceIsFolder = q.targetIsFolder = true;
    d.setQuestion(q);
    EXPECT_TRUE(d.otherFolderButton()->isVisibleTo(&d));
    // Both sides are folders again, but a restore replaces and does not merge, so the caption
    // differs from that of a move.
    EXPECT_EQ(d.replaceButton()->text(), QStringLiteral("置き換える"));

    // No folder chosen: the question stays open; one chosen answers with it.
    QString chosen;
    // Takes the place of the folder picker. It captures by reference, so the first click gets no
    // folder and the second gets the one assigned in between.
    d.chooseFolder = [&chosen](QWidget *) { return chosen; };
    QSignalSpy answered(&d, &ConflictDialog::answered);
    d.open();
    QTest::mouseClick(d.otherFolderButton(), Qt::LeftButton);
    EXPECT_EQ(answered.count(), 0);
    EXPECT_TRUE(d.isVisible());
    chosen = QStringLiteral("/elsewhere");
    QTest::mouseClick(d.otherFolderButton(), Qt::LeftButton);
    ASSERT_EQ(answered.count(), 1);
    EXPECT_EQ(d.answer().choice, FileOpAnswer::OtherFolder);
    EXPECT_EQ(d.answer().folder, QStringLiteral("/elsewhere"));
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST(ConflictDialog, EachButtonAnswers)
{
    const struct
    {
        const char *button;
        bool forAll;
        FileOpAnswer::Choice choice;
        // Kept apart from the state of the box because Cancel ignores it: with the box ticked,
        // cancelling still answers with forAll false.
        bool answerForAll;
        int result;
    } cases[] = {
        {"replace", false, FileOpAnswer::Replace, false, QDialog::Accepted},
        {"replace", true, FileOpAnswer::Replace, true, QDialog::Accepted},
        {"skip", false, FileOpAnswer::Skip, false, QDialog::Accepted},
        {"skip", true, FileOpAnswer::Skip, true, QDialog::Accepted},
        {"keepBoth", false, FileOpAnswer::KeepBoth, false, QDialog::Accepted},
        {"keepBoth", true, FileOpAnswer::KeepBoth, true, QDialog::Accepted},
        {"cancel", true, FileOpAnswer::Cancel, false, QDialog::Rejected},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.forAll ? " for all" : ""));
        // A new dialog for each case, so neither the tick nor the answer of the previous one can
        // leak in.
        ConflictDialog d;
        d.setQuestion(conflict());
        QSignalSpy answered(&d, &ConflictDialog::answered);
        // open() returns at once, unlike exec(), which would block here before the button could be
        // pressed.
        d.open();
        d.forAllBox()->setChecked(c.forAll);
        // Buttons are looked up by object name, since the captions change with the question.
        QTest::mouseClick(d.findChild<QPushButton *>(QString::fromLatin1(c.button)), Qt::LeftButton);
        EXPECT_EQ(d.answer().choice, c.choice);
        EXPECT_EQ(d.answer().forAll, c.answerForAll);
        EXPECT_EQ(d.result(), c.result);
        ASSERT_EQ(answered.count(), 1);
        // The signal has to carry the same answer that answer() returns, as a receiver may use
        // either.
        EXPECT_EQ(answered[0][0].value<FileOpAnswer>().choice, c.choice);
        EXPECT_FALSE(d.isVisible());
    }
}

// ---------------------------------------------------------------- the questions

// The open question box of the system questioner, if any.
QMessageBox *openQuestionBox()
{
    // Only visible boxes count: one that has been answered may still exist as a hidden widget, and
    // must not be taken for the next question.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            return box;
    return nullptr;
}

// Each question box opens without blocking, names its buttons in Japanese
// and answers once, through the callback, when a button is pressed.
TEST(FileOpQuestions, BoxesOpenWithoutWaitingAndAnswerByTheirButtons)
{
    const struct
    {
        FileOpQuestion::Kind kind;
        const char *button;
        FileOpAnswer::Choice choice;
        bool forAll;
        // The full set of captions, given once for each kind of question. An empty list means that
        // the case checks only the answer of its button.
        QStringList buttons;
    } cases[] = {
        {FileOpQuestion::Error,
         "再試行",
         FileOpAnswer::Retry,
         false,
         {"再試行", "スキップ", "すべてスキップ", "キャンセル"}},
        {FileOpQuestion::Error, "すべてスキップ", FileOpAnswer::Skip, true, {}},
        {FileOpQuestion::Error, "キャンセル", FileOpAnswer::Cancel, false, {}},
        {FileOpQuestion::CannotTrash,
         "すべて削除",
         FileOpAnswer::Delete,
         true,
         {"削除", "すべて削除", "スキップ", "キャンセル"}},
        {FileOpQuestion::CannotTrash, "スキップ", FileOpAnswer::Skip, false, {}},
    };
    const auto questioner = systemFileOpQuestioner();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        FileOpQuestion q;
        q.kind = c.kind;
        q.path = QStringLiteral("/dst/報告書.txt");
        q.reason = QStringLiteral("コピー先のフォルダー「/dst」に書き込めません: アクセスが拒否されました");
        QList<FileOpAnswer> answers;
        questioner->ask(nullptr, q, [&](FileOpAnswer a) { answers << a; });
        // ask() must come back before anything is pressed; the answer arrives later through the
        // callback.
        EXPECT_TRUE(answers.isEmpty()) << "answered before the user did";
        QMessageBox *box = openQuestionBox();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->text().contains(q.reason));
        QStringList captions;
        QAbstractButton *target = nullptr;
        for (QAbstractButton *b : box->buttons()) {
            captions << b->text();
            if (b->text() == QString::fromUtf8(c.button))
                target = b;
        }
        if (!c.buttons.isEmpty()) {
            QStringList expected = c.buttons;
            // Both lists are sorted because the order of the buttons is not part of what is
            // tested.
            std::sort(expected.begin(), expected.end());
            std::sort(captions.begin(), captions.end());
            EXPECT_EQ(captions, expected);
        }
        ASSERT_NE(target, nullptr);
        target->click();
        // Lets anything the click has queued run before the answers are counted.
        QCoreApplication::processEvents();
        ASSERT_EQ(answers.size(), 1);
        EXPECT_EQ(answers[0].choice, c.choice);
        EXPECT_EQ(answers[0].forAll, c.forAll);
        // Waits until the box is gone, so that the next round cannot find this one instead of its
        // own.
        EXPECT_TRUE(QTest::qWaitFor([] { return openQuestionBox() == nullptr; }, 5000));
    }
}

TEST(FileOpQuestions, TheTextNamesEachPathOnce)
{
    struct Case
    {
        FileOpQuestion::Kind kind;
        const char *path;
        const char *reason;
        const char *text;
    };
    // The path is put in front only if the reason does not already quote it. A bare substring
    // search would go wrong with /src/a, which also occurs inside the quoted /src/ab, so the whole
    // quoted path has to match. A file that cannot go to the trash gets the question about
    // permanent deletion as an additional last line.
    const Case cases[] = {
        // The reason names the side at fault: it stands alone.
        {FileOpQuestion::Error, "/dst", "コピー先のフォルダー「/dst」に書き込めません: アクセスが拒否されました",
         "コピー先のフォルダー「/dst」に書き込めません: アクセスが拒否されました"},
        {FileOpQuestion::Error, "/src/a.txt", "コピー元「/src/a.txt」を読み取れません: デバイスの入出力エラーです",
         "コピー元「/src/a.txt」を読み取れません: デバイスの入出力エラーです"},
        // A delete's reason is the reason alone: the path comes first.
        {FileOpQuestion::Error, "/src/a.txt", "アクセスが拒否されました", "/src/a.txt\nアクセスが拒否されました"},
        // A reason about another path does not hide the one asked about.
        {FileOpQuestion::Error, "/src/a", "移動先のフォルダー「/src/ab」に書き込めません: 空き容量がありません",
         "/src/a\n移動先のフォルダー「/src/ab」に書き込めません: 空き容量がありません"},
        {FileOpQuestion::CannotTrash, "/mnt/x.txt", "ゴミ箱がありません",
         "/mnt/x.txt\nゴミ箱がありません\nゴミ箱に移動できません。完全に削除しますか？"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        FileOpQuestion q;
        q.kind = c.kind;
        q.path = QString::fromUtf8(c.path);
        q.reason = QString::fromUtf8(c.reason);
        EXPECT_EQ(fileOpQuestionText(q), QString::fromUtf8(c.text));
    }
}

TEST(FileOpQuestions, TheCloseQuestionOffersStopOrWait)
{
    const auto questioner = systemFileOpQuestioner();
    // Each button gets a round of its own: the one that stops the work answers true, the one that
    // waits answers false.
    for (const bool stop : {true, false}) {
        QList<bool> answers;
        questioner->askClose(nullptr, [&](bool s) { answers << s; });
        QMessageBox *box = openQuestionBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("ファイル操作が実行中です。中止して終了しますか？"));
        for (QAbstractButton *b : box->buttons())
            if (b->text() == (stop ? QStringLiteral("中止して終了") : QStringLiteral("待つ")))
                b->click();
        QCoreApplication::processEvents();
        // Comparing the whole list also catches a callback that is called twice.
        EXPECT_EQ(answers, QList<bool>{stop});
        EXPECT_TRUE(QTest::qWaitFor([] { return openQuestionBox() == nullptr; }, 5000));
    }
}

// Closing the dialog without pressing a button must not leave the question unanswered; it counts
// as Cancel.
TEST(ConflictDialog, ClosingIsCancel)
{
    ConflictDialog d;
    d.setQuestion(conflict());
    d.open();
    d.reject();
    EXPECT_EQ(d.answer().choice, FileOpAnswer::Cancel);
}

// ---------------------------------------------------------------- with a real job

// Saves the widget as a PNG when ZELK_SHOTS_DIR names a folder (run under
// Xvfb to look at the real thing).
void shoot(QWidget &w, const char *name)
{
    const QString dir = qEnvironmentVariable("ZELK_SHOTS_DIR");
    if (!dir.isEmpty()) {
        // The folder has to exist already, because saving does not create it; a picture that
        // cannot be written fails the test.
        EXPECT_TRUE(w.grab().save(dir + u'/' + QLatin1String(name)));
    }
}

// A file of that size that takes almost no disk: a byte of data every
// 16 MiB between holes. Holes are not copied, so each run of data is one
// call of the copy that a test can slow down.
void makeFile(const QByteArray &path, qint64 size)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Sets the full length without writing data, which leaves one large hole for the loop below to
    // dot with single bytes.
    ASSERT_EQ(::ftruncate(fd, size), 0);
    // A 64 MiB file gets 4 such bytes and one of 1984 MiB gets 124. A file smaller than one step
    // gets just the byte at offset 0.
    for (qint64 at = 0; at < size; at += qint64(16) << 20)
        ASSERT_EQ(::pwrite(fd, "z", 1, at), 1);
    ::close(fd);
}

// The job's progress goes to the window through queued calls, as the window
// will get it from its worker.
class WindowHost final : public FileOpHost
{
public:
    explicit WindowHost(ProgressWindow &w) : m_window(&w) {}
    // Called by the job on the worker thread while the test's thread sets the flag, which is why
    // the flag is atomic.
    bool cancelled() override { return cancel.load(); }
    void progress(const FileOpProgress &p) override
    {
        // The progress is captured by value, because the reference is no longer good when the
        // queued call runs. With the window as context the call runs in the window's thread, where
        // widgets may be touched.
        QMetaObject::invokeMethod(
            m_window, [w = m_window, p] { w->setProgress(p); }, Qt::QueuedConnection);
    }
    // No question is expected in this copy. Should one come up, Cancel ends the job instead of
    // leaving it waiting.
    FileOpAnswer ask(const FileOpQuestion &) override { return {FileOpAnswer::Cancel, false}; }
    std::atomic_bool cancel{false};

private:
    // Not owned: the window has to outlive the job that reports to it.
    ProgressWindow *m_window;
};

// A large copy onto a slow device (about 50 MB/s): once the window has
// appeared it shows the item being copied, the bytes written of the total,
// the speed measured and the time left; Cancel ends the job with nothing
// left under the real name.
TEST(ProgressWindow, FollowsARealCopy)
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    ::mkdir((root + "/src").constData(), 0755);
    ::mkdir((root + "/dst").constData(), 0755);
    // 64 MiB and 1984 MiB add up to exactly 2048 MiB, the 2.00 GB expected in the byte text below.
    makeFile(root + "/src/first.iso", qint64(64) << 20);
    makeFile(root + "/src/second movie.mkv", qint64(1984) << 20);

    test::FaultyFileOps sys;
    // Only the second file is slowed. Its 124 runs of data at 300 ms each take about 37 seconds,
    // so the copy is still going while the window is examined, and 16 MiB per 0.3 seconds gives
    // the rate of roughly 50 MB/s.
    sys.slowDown(test::FaultyFileOps::CopyRange, "second movie.mkv", std::chrono::milliseconds(300));
    ProgressWindow w;
    WindowHost host(w);
    QObject::connect(&w, &ProgressWindow::cancelRequested, [&] { host.cancel = true; });
    FileOpRequest request;
    request.kind = FileOpKind::Copy;
    request.sources = {QFile::decodeName(root + "/src/first.iso"), QFile::decodeName(root + "/src/second movie.mkv")};
    request.destination = QFile::decodeName(root + "/dst");
    // Called before the worker exists, so no progress can reach a window that has not been
    // started.
    w.start(FileOpKind::Copy);
    FileOpResult result;
    // The worker writes the result through a reference; it may be read only after join().
    std::thread worker([&] { result = runFileOperation(request, host, sys); });

    QSignalSpy appeared(w.appearTimer(), &QTimer::timeout);
    EXPECT_TRUE(appeared.wait(5000));
    // The first reports carry no speed yet, so the test waits for one. The waiting also runs the
    // event loop, which delivers the worker's queued progress.
    QTRY_VERIFY_WITH_TIMEOUT(w.speedText().endsWith(u"/秒"), 15000);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.itemText(), QStringLiteral("second movie.mkv"));
    EXPECT_EQ(w.findChild<QLabel *>(QStringLiteral("folder"))->text(), QFile::decodeName(root + "/src"));
    EXPECT_TRUE(w.bytesText().endsWith(u" / 2.00 GB")) << w.bytesText().toStdString();
    EXPECT_TRUE(w.timeLeftText().startsWith(u"約 ")) << w.timeLeftText().toStdString();
    shoot(w, "progress-window.png");

    // The click emits cancelRequested, and the connected lambda sets the host's flag before this
    // call returns. The job therefore sees it and ends, which the join below relies on.
    QTest::mouseClick(w.cancelButton(), Qt::LeftButton);
    // Blocking this thread cannot hold up the worker, as its progress calls are queued and do not
    // wait for the window.
    worker.join();
    w.finish();
    EXPECT_TRUE(result.cancelled);
    EXPECT_TRUE(QFile::exists(QFile::decodeName(root + "/dst/first.iso")));
    // Hidden entries are listed too, so a partly written file under a dot name would also be
    // noticed. The first file was finished before the cancel and stays.
    EXPECT_EQ(QDir(QFile::decodeName(root + "/dst")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("first.iso")});
}

// The dialog for a conflict the engine met.
TEST(ConflictDialog, ForARealConflict)
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    ::mkdir((root + "/src").constData(), 0755);
    ::mkdir((root + "/dst").constData(), 0755);
    makeFile(root + "/src/見積書 2024.xlsx", 48213);
    makeFile(root + "/dst/見積書 2024.xlsx", 40960);
    test::ScriptedHost host;
    // Skipping answers the conflict without changing the target; what matters here is the question
    // that the host records.
    host.answers[FileOpQuestion::Conflict] = {{FileOpAnswer::Skip, false}};
    FileOpRequest request;
    request.kind = FileOpKind::Copy;
    request.sources = {QFile::decodeName(root + "/src/見積書 2024.xlsx")};
    request.destination = QFile::decodeName(root + "/dst");
    // Runs in the test's own thread and returns when the job is done, so the recorded question can
    // be read right away.
    runFileOperation(request, host, *platform::systemFileOps());
    ASSERT_EQ(host.questions.size(), 1);

    ConflictDialog d;
    d.setQuestion(host.questions[0]);
    d.show();
    EXPECT_EQ(d.messageText(), QStringLiteral("コピー先には「見積書 2024.xlsx」という名前のファイルが既にあります。"));
    // Sizes are divided by 1024: 48213 bytes are 47.08 and shown as 47.1 KB, and 40960 bytes are
    // exactly 40.0 KB.
    EXPECT_TRUE(d.sourceText().contains(u"サイズ: 47.1 KB"));
    EXPECT_TRUE(d.targetText().contains(u"サイズ: 40.0 KB"));
    // The free name comes from the engine this time: the number goes before the extension, not
    // after it.
    EXPECT_EQ(d.keepBothButton()->text(), QStringLiteral("両方残す (新しい方を「見積書 2024 (2).xlsx」にする)"));
    shoot(d, "conflict-dialog.png");
    d.reject();
}

} // namespace
