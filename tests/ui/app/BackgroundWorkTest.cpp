// The window's background work: re-listing in place, folders that hang,
// volumes that go, tree nodes that go while their level is read.
#include "core/base/TaskRunner.h"
#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "support/ui/Fixtures.h"
#include "support/core/SlowReaders.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <thread>
#include <unistd.h>

using namespace zelk;
using namespace zelk::test;

namespace {

QByteArray numbered(const char *prefix, int i)
{
    return QByteArray(prefix) + QByteArray::number(i).rightJustified(4, '0') + ".txt";
}

QString currentName(const Window &w)
{
    const QModelIndex current = w.form->folderView()->view()->selectionModel()->currentIndex();
    return current.isValid() ? w.form->FileList[size_t(current.row())].name : QString();
}

// Selects the rows, the first of them current.
void selectNames(Window &w, const QStringList &names)
{
    w.selectNames(names);
    w.form->folderView()->view()->selectionModel()->setCurrentIndex(
        w.form->folderView()->model()->index(w.rowOf(names.value(0)), 0), QItemSelectionModel::NoUpdate);
}

QString topName(const Window &w)
{
    const int top = w.form->folderView()->view()->topVisibleRow();
    return top >= 0 ? w.form->FileList[size_t(top)].name : QString();
}

} // namespace

class RelistTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 100; i < 400; i += 2)
            dir.file(numbered("m", i), i);
        w.form->resize(900, 600);
        w.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
        ASSERT_TRUE(w.show(dir.path()));
    }
    Window w;
    FixtureDir dir;
};

TEST_F(RelistTest, SameFolderKeepsSelectionCurrentRowAndScrollPosition)
{
    selectNames(w, {"m0200.txt", "m0202.txt"});
    w.form->folderView()->view()->scrollRowToTop(40);
    const QString top = topName(w);
    ASSERT_FALSE(top.isEmpty());

    // Entries come above and below the selection and the top row, one goes,
    // one changes size.
    dir.file("a-first.txt");
    dir.file(numbered("m", 101));
    dir.file(numbered("m", 201));
    dir.file("z-last.txt");
    ASSERT_TRUE(QFile::remove(dir.path() + "m0300.txt"));
    dir.file(numbered("m", 202), 5000);
    QObject::connect(w.form->folderView()->model(), &QAbstractItemModel::modelReset,
                     [] { ADD_FAILURE() << "the rows were reset"; });
    ASSERT_TRUE(w.show(dir.path()));

    EXPECT_EQ(w.form->FileList.size(), 150u + 4 - 1);
    EXPECT_EQ(w.selectedNames(), (QStringList{"m0200.txt", "m0202.txt"}));
    EXPECT_EQ(currentName(w), QStringLiteral("m0200.txt"));
    EXPECT_EQ(topName(w), top);
    const auto changed = std::find_if(w.form->FileList.begin(), w.form->FileList.end(),
                                      [](const TFileRec &r) { return r.name == u"m0202.txt"; });
    EXPECT_EQ(changed->size, 5000);
    EXPECT_EQ(w.rowNames().front(), QStringLiteral("a-first.txt"));
    EXPECT_EQ(w.rowNames().back(), QStringLiteral("z-last.txt"));
}

TEST_F(RelistTest, ASelectionRequestWinsOverTheUsersSelection)
{
    selectNames(w, {"m0200.txt"});
    w.form->FocusNameStr = QStringLiteral("m0300.txt");
    ASSERT_TRUE(w.show(dir.path()));
    EXPECT_EQ(w.selectedNames(), QStringList{"m0300.txt"});
}

TEST_F(RelistTest, AnotherFolderReplacesTheRows)
{
    selectNames(w, {"m0200.txt"});
    FixtureDir other;
    other.file("m0200.txt");
    other.file("other.txt");
    ASSERT_TRUE(w.show(other.path()));
    EXPECT_EQ(w.rowNames(), (QStringList{"m0200.txt", "other.txt"}));
    EXPECT_TRUE(w.selectedNames().isEmpty());
}

TEST_F(RelistTest, AnOrderChangedBySizeMovesOnlyTheChangedRow)
{
    w.form->SortNo = 3; // size, ascending
    ASSERT_TRUE(w.show(dir.path()));
    selectNames(w, {"m0150.txt", "m0350.txt"});
    dir.file(numbered("m", 150), 100000); // now the largest: moves to the end
    ASSERT_TRUE(w.show(dir.path()));
    EXPECT_EQ(w.rowNames().back(), QStringLiteral("m0150.txt"));
    // The row that moved was taken out and put back; the other stays selected.
    EXPECT_TRUE(w.selectedNames().contains(QStringLiteral("m0350.txt")));
}

TEST_F(RelistTest, ManyChangesKeepTheSelectionToo)
{
    // A thousand new files between the rows: too many ranges for row
    // insertions, so the rows are swapped in one layout change.
    selectNames(w, {"m0250.txt", "m0252.txt"});
    for (int i = 101; i < 400; i += 2)
        dir.file(numbered("m", i));
    for (int i = 0; i < 850; ++i)
        dir.file(numbered("n", i));
    ASSERT_TRUE(w.show(dir.path()));
    EXPECT_EQ(w.form->FileList.size(), 300u + 850u);
    EXPECT_EQ(w.selectedNames(), (QStringList{"m0250.txt", "m0252.txt"}));
    EXPECT_EQ(currentName(w), QStringLiteral("m0250.txt"));
}

TEST_F(RelistTest, FilesCreatedByAnotherProgramKeepTheSelection)
{
    selectNames(w, {"m0200.txt", "m0300.txt"});
    for (int i = 0; i < 1000; ++i)
        dir.file(numbered("new", i));
    // The watcher brings them in, in as many listings as it takes.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w.form->FileList.size() == 1150u && !w.form->folderView()->isListing(); }, 20000))
        << w.form->FileList.size();
    EXPECT_EQ(w.selectedNames(), (QStringList{"m0200.txt", "m0300.txt"}));
    EXPECT_EQ(currentName(w), QStringLiteral("m0200.txt"));
}

TEST(LongRelist, ComparedOnTheWorkerKeepsTheSelectionAndNeverResetsTheRows)
{
    // Long enough for the rows to be compared with the new listing on the
    // worker; a header click between the read and its arrival makes that
    // comparison fit no more, and it is done again for the rows of then.
    FixtureDir dir;
    for (int i = 0; i < 6000; ++i)
        dir.file("long " + QByteArray::number(i).rightJustified(5, '0') + ".txt", i);
    Window w;
    w.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
    ASSERT_TRUE(w.show(dir.path()));
    selectNames(w, {"long 02000.txt", "long 04000.txt"});
    QObject::connect(w.form->folderView()->model(), &QAbstractItemModel::modelReset,
                     [] { ADD_FAILURE() << "the rows were reset"; });

    for (int i = 0; i < 50; ++i)
        dir.file("long " + QByteArray::number(i * 100 + 50).rightJustified(5, '0') + "b.txt");
    ASSERT_TRUE(QFile::remove(dir.path() + "long 03000.txt"));
    ASSERT_TRUE(w.show(dir.path()));
    EXPECT_EQ(w.form->FileList.size(), 6000u + 50 - 1);
    EXPECT_EQ(w.selectedNames(), (QStringList{"long 02000.txt", "long 04000.txt"}));
    EXPECT_EQ(currentName(w), QStringLiteral("long 02000.txt"));

    ASSERT_TRUE(QFile::remove(dir.path() + "long 05000.txt"));
    w.form->ShowFolder(dir.path(), QStringLiteral("*.*"));
    while (w.form->taskRunner()->liveThreads() > 0) // read and waiting, not yet shown
        std::this_thread::yield();
    w.form->ListView1ColumnClick(0); // names descending, on a worker
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !w.form->folderView()->isListing() && !w.form->folderView()->isSorting(); }, 60000));
    ASSERT_TRUE(w.settleWorkers());
    EXPECT_EQ(w.form->SortNo, -1);
    ASSERT_EQ(w.form->FileList.size(), 6000u + 50 - 2);
    EXPECT_EQ(w.rowNames().front(), QStringLiteral("long 05999.txt"));
    EXPECT_EQ(w.rowNames().back(), QStringLiteral("long 00000.txt"));
    EXPECT_FALSE(w.rowNames().contains(QStringLiteral("long 05000.txt")));
    EXPECT_EQ(w.selectedNames().size(), 2);
}

TEST(BackgroundWork, AFolderThatHangsAfterItsListingLeavesTheWindowAnswering)
{
    auto reader = std::make_shared<HangAfterReadReader>();
    FixtureDir hung, other;
    hung.file("from-hung.txt");
    other.file("from-other.txt");
    {
        Window w(reader);
        ASSERT_TRUE(w.settle());
        ASSERT_TRUE(w.settleTree());
        reader->block(hung.path());
        w.form->ShowFolder(hung.path(), QStringLiteral("*.*"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return reader->waiting() == 1; }, 20000));

        // The event loop runs on while the worker hangs: a timer fires,
        // another folder shows.
        bool ticked = false;
        QTimer::singleShot(10, [&] { ticked = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return ticked; }, 20000));
        EXPECT_EQ(reader->waiting(), 1);
        EXPECT_TRUE(w.show(other.path()));
        EXPECT_EQ(w.rowNames(), QStringList{"from-other.txt"});

        // Closing does not wait for the stuck worker: the window is gone
        // while the worker still hangs (it hangs until released below).
        w.form.reset();
        EXPECT_EQ(reader->waiting(), 1);
    }
    reader->release();
}

TEST(BackgroundWork, RequestsOnAHungFolderPileUpNoMoreThreads)
{
    auto reader = std::make_shared<GatedReader>();
    Window w(reader);
    ASSERT_TRUE(w.settle());
    ASSERT_TRUE(w.settleTree());
    FixtureDir hung;
    hung.file("late.txt");
    reader->block(hung.path());
    // The start's other workers (drives, programs, icons) have all ended: a
    // count taken while one of them still runs would be one too high once
    // it ends, whenever that is.
    ASSERT_TRUE(w.settleWorkers());
    const int before = w.form->taskRunner()->liveThreads();
    ASSERT_EQ(before, 0);
    for (int i = 0; i < 30; ++i) {
        w.form->ShowFolder(hung.path(), QStringLiteral("*.*")); // Back, Refresh, ...
        // The first ones get stuck in the folder (a request cancelled before
        // its worker reached the folder would just end); the rest wait.
        if (i < TaskRunner::kMaxThreadsPerResource) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return reader->waiting() == i + 1; }, 20000)) << i;
        }
        QCoreApplication::processEvents();
    }
    // A thread is counted when it is started, on this thread: any thread
    // beyond the limit would be counted already, and one stuck in the
    // folder never ends. Others do (the watch of the folder shown before is
    // closed on a worker of its own): the count comes down to the limit.
    QCoreApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w.form->taskRunner()->liveThreads() - before == TaskRunner::kMaxThreadsPerResource; }, 20000))
        << w.form->taskRunner()->liveThreads() - before;
    EXPECT_EQ(reader->waiting(), TaskRunner::kMaxThreadsPerResource);

    // When the folder answers, the newest request shows it.
    reader->release();
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.rowNames(), QStringList{"late.txt"});
}

TEST(BackgroundWork, ATreeNodeRemovedWhileItsLevelIsReadIsSimplyNotFound)
{
    auto reader = std::make_shared<GatedReader>();
    FixtureDir root;
    root.dir("A");
    root.dir("A/sub1");
    root.dir("A/sub2");
    root.dir("B");
    Window w(reader);
    ASSERT_TRUE(w.settle());
    w.form->BuildFolderTree(root.path());
    ASSERT_TRUE(w.settleTree());
    QTreeWidget *tree = w.form->TreeView1;
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem *a = w.form->SelectTreeNode(root.path() + "A/");
    ASSERT_NE(a, nullptr);

    reader->block(root.path() + "A/");
    a->setExpanded(true); // asks for A's level, which hangs
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader->waiting() == 1; }, 20000));
    delete a; // a drop or a delete took the node away meanwhile
    reader->release();
    ASSERT_TRUE(w.settleTree());
    EXPECT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 0);
    EXPECT_EQ(w.form->SelectTreeNode(root.path() + "A/sub1/"), nullptr);
}

TEST(BackgroundWork, AVolumeUnmountedUnderTheShownFolderIsNotKeptBusy)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    FixtureDir base;
    base.dir("mnt");
    const QByteArray mountPoint = base.nativePath() + "mnt";
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "this machine refuses a tmpfs mount: " << strerror(errno);
    QFile file(QString::fromLocal8Bit(mountPoint) + "/on-the-volume.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    Window w;
    ASSERT_TRUE(w.show(base.path() + "mnt/"));
    ASSERT_EQ(w.rowNames(), QStringList{"on-the-volume.txt"});

    // A plain unmount: it fails while anything of ours holds the volume.
    const int result = ::umount(mountPoint.constData());
    const int error = errno;
    if (result != 0)
        ::umount2(mountPoint.constData(), MNT_DETACH);
    ASSERT_EQ(result, 0) << strerror(error);
    // The watch reports the volume gone; the list follows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.form->FileList.empty() && !w.form->folderView()->isListing(); }, 20000));
}
