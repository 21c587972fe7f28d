#include "ui/listing/CompactListView.h"
#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "ui/navigation/SmartPath.h"
#include "support/ui/Fixtures.h"
#include "support/core/SlowReaders.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>

#include <gtest/gtest.h>

using namespace zelk;
using zelk::test::FixtureDir;
using zelk::test::Window;

namespace {

class ShowFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(w.settle());
        dir.dir("New folder");
        dir.dir("v1.2");
        dir.dir("a");
        dir.file("a.txt", 10);
        dir.file("b.txt", 2000);
        dir.file("report.zip", 5);
    }
    Window w;
    FixtureDir dir;
};

TEST_F(ShowFolderTest, ListsSortsAndWritesEveryPanel)
{
    const QString before = QDir::currentPath();
    const int historyBefore = w.form->Navi->Count;
    ASSERT_TRUE(w.show(dir.path()));

    EXPECT_EQ(w.form->BasePath, dir.path());
    EXPECT_EQ(w.form->rkSmartPath1->path(), dir.path());
    EXPECT_EQ(w.rowNames(), (QStringList{"a", "New folder", "v1.2", "a.txt", "b.txt", "report.zip"}));
    EXPECT_EQ(w.form->folderView()->model()->rowCount(), 6);
    EXPECT_EQ(w.form->statusText(0), QStringLiteral("File 6: 1.97 KB"));
    EXPECT_TRUE(w.form->statusText(3).contains(QStringLiteral(" Free = "))) << w.form->statusText(3).toStdString();
    EXPECT_TRUE(w.form->statusText(3).endsWith(QStringLiteral(" %  ")));
    // The process's current folder is left alone: it would keep the volume busy.
    EXPECT_EQ(QDir::currentPath(), before);
    EXPECT_EQ(w.form->Navi->Count, historyBefore + 1);
    EXPECT_EQ(w.form->Navi->Read(w.form->NaviIndex), dir.path());
}

TEST_F(ShowFolderTest, NothingFoundLeavesEverythingButThePath)
{
    ASSERT_TRUE(w.show(dir.path()));
    const QString panel0 = w.form->statusText(0), panel3 = w.form->statusText(3);
    const QString cwd = QDir::currentPath();
    const int count = w.form->Navi->Count, index = w.form->NaviIndex;
    w.form->FocusNameStr = QStringLiteral("a.txt");
    w.form->isDelete = true;

    EXPECT_FALSE(w.show(dir.path(), QStringLiteral("*.nothing")));
    EXPECT_TRUE(w.form->FileList.empty());
    EXPECT_EQ(w.form->folderView()->model()->rowCount(), 0);
    EXPECT_EQ(w.form->BasePath, dir.path());
    // The count says what is shown now: nothing.
    EXPECT_NE(panel0, QStringLiteral("File 0: 0 Bytes"));
    EXPECT_EQ(w.form->statusText(0), QStringLiteral("File 0: 0 Bytes"));
    EXPECT_EQ(w.form->statusText(3), panel3);
    EXPECT_EQ(QDir::currentPath(), cwd);
    EXPECT_EQ(w.form->Navi->Count, count);
    EXPECT_EQ(w.form->NaviIndex, index);
    // Requests wait for the next successful listing.
    EXPECT_EQ(w.form->FocusNameStr, QStringLiteral("a.txt"));
    EXPECT_TRUE(w.form->isDelete);

    const QString missing = dir.path() + QStringLiteral("gone/");
    EXPECT_FALSE(w.show(missing));
    EXPECT_EQ(w.form->BasePath, missing);
    EXPECT_EQ(w.form->rkSmartPath1->path(), missing);
}

TEST_F(ShowFolderTest, TheListsCellsFitTheLongestNameShown)
{
    // Every cell of the list is as wide as the longest name needs (its
    // extension left out for a file), read from the listing itself.
    const auto cellFor = [&](const QString &name) {
        const CompactListView *list = w.form->folderView()->view()->listView();
        return std::min(QFontMetrics(list->font()).horizontalAdvance(name) + list->iconSize().width() + 16, 420);
    };
    dir.file("ab.averyveryverylongkind", 1); // the longest name, shown as "ab"
    ASSERT_TRUE(w.show(dir.path()));
    EXPECT_EQ(w.form->folderView()->view()->listView()->gridSize().width(), cellFor(QStringLiteral("New folder")));
    dir.file("a longer name than the others.txt", 1);
    ASSERT_TRUE(w.show(dir.path())); // listed again in place
    EXPECT_EQ(w.form->folderView()->view()->listView()->gridSize().width(),
              cellFor(QStringLiteral("a longer name than the others")));
}

TEST_F(ShowFolderTest, EmptyFolderShowsZero)
{
    FixtureDir empty;
    EXPECT_TRUE(w.show(empty.path()));
    EXPECT_EQ(w.form->statusText(0), QStringLiteral("File 0: 0 Bytes"));
}

TEST_F(ShowFolderTest, FocusNameSelectsByDisplayedName)
{
    w.form->FocusNameStr = dir.path() + QStringLiteral("New folder");
    ASSERT_TRUE(w.show(dir.path()));
    EXPECT_EQ(w.selectedNames(), QStringList{"New folder"});
    EXPECT_TRUE(w.form->FocusNameStr.isEmpty());

    // "v1.2" gives the key "v1", which no row shows.
    w.form->FocusNameStr = QStringLiteral("v1.2");
    ASSERT_TRUE(w.show(dir.path()));
    EXPECT_TRUE(w.selectedNames().isEmpty());
    EXPECT_TRUE(w.form->FocusNameStr.isEmpty());
}

TEST_F(ShowFolderTest, FolderBeforeFileOfTheSameNameUnderEveryOrder)
{
    for (int no : {1, -1, 2, -2, 3, -3, 4, -4}) {
        w.form->SortNo = no;
        w.form->FocusNameStr = QStringLiteral("a");
        ASSERT_TRUE(w.show(dir.path()));
        EXPECT_EQ(w.selectedNames(), QStringList{"a"}) << no;
    }
}

TEST_F(ShowFolderTest, CopyNameIsConsumedByItsFirstListing)
{
    w.form->CopyNameStr = QStringLiteral("/elsewhere/b.txt");
    ASSERT_TRUE(w.show(dir.path()));
    EXPECT_EQ(w.selectedNames(), QStringList{"b.txt"});
    EXPECT_TRUE(w.form->CopyNameStr.isEmpty());

    // Listed again, the user's own (empty) selection stays: nothing asks for b.txt any more.
    w.form->folderView()->view()->selectionModel()->clearSelection();
    ASSERT_TRUE(w.show(dir.path()));
    EXPECT_TRUE(w.selectedNames().isEmpty());
}

TEST_F(ShowFolderTest, DeletionSelectsTheRowAtTheRememberedPosition)
{
    w.form->isDelete = true;
    w.form->LineNo = 4;
    ASSERT_TRUE(w.show(dir.path()));
    EXPECT_EQ(w.selectedNames(), QStringList{"b.txt"});
    EXPECT_FALSE(w.form->isDelete);

    // The chosen entry gone, the last row stands in for a position past the end.
    w.form->folderView()->view()->selectionModel()->clearSelection();
    w.form->isDelete = true;
    w.form->LineNo = 99;
    ASSERT_TRUE(w.show(dir.path()));
    EXPECT_EQ(w.selectedNames(), QStringList{"report.zip"}); // the last row
}

TEST_F(ShowFolderTest, LastRequestThatFindsItsRowWins)
{
    w.form->FocusNameStr = QStringLiteral("a.txt");
    w.form->isDelete = true;
    w.form->LineNo = 0;
    w.form->FocusNameExtStr = QStringLiteral("report.zip");
    ASSERT_TRUE(w.show(dir.path()));
    EXPECT_EQ(w.selectedNames(), QStringList{"report.zip"});
    EXPECT_TRUE(w.form->FocusNameExtStr.isEmpty());

    // A folder never matches by name plus kind.
    w.form->FocusNameExtStr = QStringLiteral("a");
    ASSERT_TRUE(w.show(dir.path()));
    EXPECT_TRUE(w.selectedNames().isEmpty());
}

TEST_F(ShowFolderTest, SelectIndexClampsAndFocuses)
{
    w.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
    ASSERT_TRUE(w.show(dir.path()));
    w.form->SelectIndex(-5);
    EXPECT_EQ(w.selectedNames(), QStringList{"a"});
    w.form->SelectIndex(100);
    EXPECT_EQ(w.selectedNames(), QStringList{"report.zip"});
    EXPECT_EQ(w.form->LineNo, 5);
    EXPECT_TRUE(w.form->folderView()->view()->currentView()->hasFocus());

    FixtureDir empty;
    ASSERT_TRUE(w.show(empty.path()));
    w.form->SelectIndex(3);
    EXPECT_TRUE(w.selectedNames().isEmpty());
}

TEST_F(ShowFolderTest, HistoryFollowsIsNaviAsItWasAtTheCall)
{
    ASSERT_TRUE(w.show(dir.path()));
    const int count = w.form->Navi->Count;
    w.form->isNavi = true;
    ASSERT_TRUE(w.show(dir.path() + QStringLiteral("a/")));
    EXPECT_EQ(w.form->Navi->Count, count);

    // A refresh while recording records the same folder again.
    w.form->isNavi = false;
    ASSERT_TRUE(w.show(dir.path()));
    ASSERT_TRUE(w.show(dir.path()));
    EXPECT_EQ(w.form->Navi->Count, std::min(count + 2, 10));
    EXPECT_EQ(w.form->NaviIndex, w.form->Navi->Count - 1);
}

TEST(ShowFolderConcurrency, ANewRequestCancelsTheRunningListing)
{
    auto reader = std::make_shared<test::GatedReader>();
    Window w(reader);
    ASSERT_TRUE(w.settle());
    FixtureDir hung, other;
    hung.file("from-hung.txt");
    other.file("from-other.txt");

    reader->block(hung.path());
    w.form->ShowFolder(hung.path(), QStringLiteral("*.*"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader->waiting() == 1; }, 5000));
    // The window keeps working while the folder hangs.
    EXPECT_TRUE(w.form->folderView()->isListing());

    EXPECT_TRUE(w.show(other.path()));
    EXPECT_EQ(w.rowNames(), QStringList{"from-other.txt"});

    // The hung listing comes back late and is dropped.
    reader->release();
    ASSERT_TRUE(w.settleWorkers());
    EXPECT_EQ(w.rowNames(), QStringList{"from-other.txt"});
    EXPECT_EQ(w.form->BasePath, other.path());
    EXPECT_FALSE(w.form->folderView()->isListing());
}

TEST(ShowFolderConcurrency, TwoRunsNeverInterleave)
{
    auto reader = std::make_shared<test::SlowReader>(std::chrono::microseconds(300));
    Window w(reader);
    ASSERT_TRUE(w.settle());
    FixtureDir first, second;
    for (int i = 0; i < 300; ++i) {
        first.file("first-" + QByteArray::number(i));
        second.file("second-" + QByteArray::number(i));
    }
    int shown = 0;
    QObject::connect(w.form.get(), &TForm1::folderShown, [&shown](bool) { ++shown; });
    const int before = reader->visited();
    w.form->ShowFolder(first.path(), QStringLiteral("*.*"));
    // The first listing is under way: it has handed on entries already.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader->visited() > before + 10; }, 10000));
    w.form->ShowFolder(second.path(), QStringLiteral("*.*"));
    ASSERT_TRUE(w.settle());
    ASSERT_TRUE(w.settleWorkers());

    EXPECT_EQ(shown, 1);
    EXPECT_EQ(w.form->FileList.size(), 300u);
    for (const QString &name : w.rowNames())
        ASSERT_TRUE(name.startsWith(QStringLiteral("second-"))) << name.toStdString();
}

} // namespace

namespace {

// Panel 1 sums up the selection of the rows shown; rows replaced by another
// folder or another mask take it with them, a listing of the same rows again
// keeps it, and a listing that finds nothing has nothing selected either.
TEST_F(ShowFolderTest, SelectionSummaryFollowsTheRowsShown)
{
    FixtureDir other;
    other.file("x.txt", 1);
    ASSERT_TRUE(w.show(dir.path()));
    const auto select = [&](const char *name) {
        const int row = int(w.rowNames().indexOf(QString::fromUtf8(name)));
        ASSERT_GE(row, 0);
        w.form->folderView()->view()->selectOnlyRow(row);
    };
    select("b.txt");
    EXPECT_EQ(w.form->statusText(1), QStringLiteral("選択:1 Size: 1.95 KB"));

    // The same folder again: the selection stays, and so does its summary.
    ASSERT_TRUE(w.show(dir.path()));
    EXPECT_EQ(w.selectedNames(), QStringList{"b.txt"});
    EXPECT_EQ(w.form->statusText(1), QStringLiteral("選択:1 Size: 1.95 KB"));

    // The selected file goes: nothing selected is left to sum up.
    ASSERT_EQ(::unlink((dir.nativePath() + "b.txt").constData()), 0);
    ASSERT_TRUE(w.show(dir.path()));
    EXPECT_TRUE(w.selectedNames().isEmpty());
    EXPECT_EQ(w.form->statusText(1), QString());

    // Another folder.
    select("a.txt");
    ASSERT_FALSE(w.form->statusText(1).isEmpty());
    ASSERT_TRUE(w.show(other.path()));
    EXPECT_EQ(w.form->statusText(1), QString());

    // Another mask over the same folder.
    ASSERT_TRUE(w.show(dir.path()));
    select("a.txt");
    ASSERT_FALSE(w.form->statusText(1).isEmpty());
    ASSERT_TRUE(w.show(dir.path(), QStringLiteral("*.zip")));
    EXPECT_EQ(w.rowNames(), QStringList{"report.zip"});
    EXPECT_EQ(w.form->statusText(1), QString());

    // An empty folder ("." is found) replaces the rows too.
    select("report.zip");
    ASSERT_FALSE(w.form->statusText(1).isEmpty());
    FixtureDir empty;
    ASSERT_TRUE(w.show(empty.path()));
    EXPECT_EQ(w.form->statusText(1), QString());

    // Nothing found: no rows, no selection; the target folder and the
    // volume's space are as they were.
    ASSERT_TRUE(w.show(dir.path()));
    select("a.txt");
    ASSERT_FALSE(w.form->statusText(1).isEmpty());
    const QString panels[4] = {w.form->statusText(0), w.form->statusText(1), w.form->statusText(2),
                               w.form->statusText(3)};
    EXPECT_FALSE(w.show(dir.path(), QStringLiteral("*.none")));
    EXPECT_EQ(w.form->statusText(0), QStringLiteral("File 0: 0 Bytes"));
    EXPECT_EQ(w.form->statusText(1), QString());
    EXPECT_EQ(w.form->statusText(2), panels[2]);
    EXPECT_EQ(w.form->statusText(3), panels[3]);
}

// A reader that can be told to stop opening one folder, as for a folder
// whose rights were taken away (the tests run as root, for whom no rights
// stop a read).
class RefusingReader final : public platform::DirectoryReader
{
public:
    std::atomic_bool refuse{false};
    QString refused;
    bool read(const QString &path, const std::function<bool(const QString &)> &wanted,
              const std::function<void(platform::DirEntry &)> &visit, const std::atomic_bool &cancel) override
    {
        if (refuse && path == refused)
            return false;
        return platform::systemDirectoryReader()->read(path, wanted, visit, cancel);
    }
    int unreadableReason(const QString &path) override
    {
        return refuse && path == refused ? EACCES : DirectoryReader::unreadableReason(path);
    }
};

// The shown folder stops being readable, or goes: its next listing finds
// nothing, and the status bar no longer counts its old entries.
TEST(ShowFolderStatus, AFolderThatCanNoLongerBeReadCountsNothing)
{
    for (const bool deleted : {false, true}) {
        FixtureDir base;
        base.dir("shown");
        base.file("shown/a.txt", 3000);
        base.file("shown/b.txt", 10);
        const QString shown = base.path() + QStringLiteral("shown/");
        auto reader = std::make_shared<RefusingReader>();
        reader->refused = shown;
        Window w(reader);
        ASSERT_TRUE(w.settle());
        ASSERT_TRUE(w.show(shown));
        w.form->folderView()->view()->selectOnlyRow(w.rowOf(QStringLiteral("a.txt")));
        ASSERT_EQ(w.form->statusText(0), QStringLiteral("File 2: 2.94 KB"));
        ASSERT_EQ(w.form->statusText(1), QStringLiteral("選択:1 Size: 2.93 KB"));

        bool nothingFound = false;
        QObject::connect(w.form.get(), &TForm1::folderShown, [&](bool found) { nothingFound = !found; });
        if (deleted) {
            // The watch sees the folder go and has it listed again.
            ASSERT_EQ(::unlink((base.nativePath() + "shown/a.txt").constData()), 0);
            ASSERT_EQ(::unlink((base.nativePath() + "shown/b.txt").constData()), 0);
            ASSERT_EQ(::rmdir((base.nativePath() + "shown").constData()), 0);
        } else {
            reader->refuse = true;
            w.form->ShowFolder(shown, w.form->MaskEdit->text()); // as a refresh of the folder does
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return nothingFound && !w.form->folderView()->isListing(); }, 20000))
            << deleted;
        EXPECT_TRUE(w.form->FileList.empty()) << deleted;
        EXPECT_EQ(w.form->statusText(0), QStringLiteral("File 0: 0 Bytes")) << deleted;
        EXPECT_EQ(w.form->statusText(1), QString()) << deleted;
        // No box, but the status bar says why the list is empty.
        EXPECT_EQ(
            w.form->StatusMessage->text(),
            (deleted ? QStringLiteral("フォルダーが見つかりません: ") : QStringLiteral("アクセスが拒否されました: "))
                + shown);
        EXPECT_TRUE(w.dialogs->messages.isEmpty());

        if (deleted) {
            // A new folder typed in a folder that is gone is refused: the
            // shown folder and the folders above it are not made again.
            w.dialogs->inputAnswer = QStringLiteral("new");
            bool done = false;
            QObject::connect(w.form.get(), &TForm1::fileCommandDone, [&] { done = true; });
            w.form->MakeFolderCmdExecute();
            ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
            EXPECT_FALSE(QFileInfo::exists(shown));
            EXPECT_EQ(w.dialogs->messages,
                      QStringList{QStringLiteral("作成に失敗しました！！\nフォルダーが見つかりません: ") + shown});
        }

        // The next folder that is read takes the message away; a mask that
        // matches nothing is no failure and says nothing.
        reader->refuse = false;
        EXPECT_FALSE(w.show(base.path(), QStringLiteral("*.none")));
        EXPECT_EQ(w.form->StatusMessage->text(), QString()) << deleted;
    }
}

} // namespace
