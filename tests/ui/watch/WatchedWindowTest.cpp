#include "core/watch/plFolderWatcher.h"
#include "ui/listing/FileListView.h"
#include "support/ui/Fixtures.h"

#include <QLabel>
#include <QProcess>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>

using namespace zelk;
using zelk::test::FixtureDir;
using zelk::test::Window;

namespace {

// Changes made by another program, as a user's other tools would make them.
void run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // Blocks without running the window's event loop, so the window handles the change in the wait
    // that follows the call. A program that cannot be started also fails here.
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << program.toStdString();
}

class WatchedWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(w.settle());
        dir.file("a.txt");
        dir.file("b.txt");
        dir.file("c.txt");
        ASSERT_TRUE(w.show(dir.path()));
        ASSERT_TRUE(w.form->plFolderWatcher1->isWatching());
        QObject::connect(w.form.get(), &TForm1::folderShown, [this](bool) { ++listings; });
    }
    bool waitForRows(const QStringList &rows, int timeoutMs = 20000)
    {
        return QTest::qWaitFor([&] { return !w.form->folderView()->isListing() && w.rowNames() == rows; }, timeoutMs);
    }

    Window w;
    FixtureDir dir;
    int listings = 0;
};

TEST_F(WatchedWindowTest, AFileMadeElsewhereShowsAfterOneListing)
{
    run(QStringLiteral("touch"), {dir.path() + QStringLiteral("new.txt")});
    ASSERT_TRUE(waitForRows({"a.txt", "b.txt", "c.txt", "new.txt"}));
    // touch both creates the file and sets its times, yet these changes must end in a single
    // listing.
    EXPECT_EQ(listings, 1);
    EXPECT_FALSE(w.form->isEvent);
    EXPECT_FALSE(w.form->Timer1->isActive());
    // A later change is one more listing: nothing of the first was left over.
    run(QStringLiteral("touch"), {dir.path() + QStringLiteral("zz.txt")});
    ASSERT_TRUE(waitForRows({"a.txt", "b.txt", "c.txt", "new.txt", "zz.txt"}));
    EXPECT_EQ(listings, 2);
}

TEST_F(WatchedWindowTest, ABurstCostsAHandfulOfListings)
{
    run(QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("cd \"$1\" && for i in $(seq 1 1000); do : > f$i; done"),
         QStringLiteral("sh"), dir.path()});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !w.form->folderView()->isListing() && w.form->FileList.size() == 1003; }, 20000))
        << w.form->FileList.size();
    // Whatever of the burst is still on its way ends before a later change.
    run(QStringLiteral("touch"), {dir.path() + QStringLiteral("marker")});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !w.form->folderView()->isListing() && w.form->FileList.size() == 1004; }, 20000));
    EXPECT_EQ(w.form->FileList.size(), 1004u);
    EXPECT_LE(listings, 10);
    EXPECT_GE(listings, 1);
}

TEST_F(WatchedWindowTest, RenameReportsBothPaths)
{
    // Attached before the rename, so the report cannot slip past it.
    QSignalSpy spy(w.form->plFolderWatcher1, &TplFolderWatcher::OnChange);
    run(QStringLiteral("mv"), {dir.path() + QStringLiteral("a.txt"), dir.path() + QStringLiteral("z.txt")});
    ASSERT_TRUE(spy.wait(20000));
    const QList<QVariant> args = spy.first();
    EXPECT_EQ(args[0].toInt(), 1);
    // Old path and name come first, then the new ones; a rename must arrive as one report and not
    // as a deletion and a creation.
    EXPECT_EQ(args[1].toString(), dir.path() + QStringLiteral("a.txt"));
    EXPECT_EQ(args[2].toString(), QStringLiteral("a.txt"));
    EXPECT_EQ(args[3].toString(), dir.path() + QStringLiteral("z.txt"));
    EXPECT_EQ(args[4].toString(), QStringLiteral("z.txt"));
    ASSERT_TRUE(waitForRows({"b.txt", "c.txt", "z.txt"}));
}

TEST_F(WatchedWindowTest, AFolderMadeRebuildsTheTree)
{
    w.form->BuildFolderTree(dir.path());
    ASSERT_TRUE(w.settleTree());
    EXPECT_EQ(w.form->FRootFolder, dir.path());
    run(QStringLiteral("mkdir"), {dir.path() + QStringLiteral("sub")});
    ASSERT_TRUE(waitForRows({"sub", "a.txt", "b.txt", "c.txt"}));
    // The tree was rooted at the folder itself above; a root at the mount point shows that it was
    // really built anew.
    EXPECT_EQ(w.form->FRootFolder, platform::mountPointOf(dir.path()));
    EXPECT_FALSE(w.form->isInclude);
}

TEST_F(WatchedWindowTest, ADeletionSelectsTheRowAtTheRememberedIndex)
{
    w.form->SelectIndex(1);
    ASSERT_EQ(w.form->LineNo, 1);
    run(QStringLiteral("rm"), {dir.path() + QStringLiteral("b.txt")});
    ASSERT_TRUE(waitForRows({"a.txt", "c.txt"}));
    // Index 1 was b.txt; with that row gone, index 1 is c.txt.
    EXPECT_EQ(w.selectedNames(), QStringList{"c.txt"});
    EXPECT_FALSE(w.form->isDelete);
}

// What another program does beside the chosen entry leaves it chosen (and
// current); only when the chosen entry itself goes does the row at its
// position stand in for it.
TEST_F(WatchedWindowTest, ADeletionElsewhereKeepsTheChosenEntry)
{
    struct Step
    {
        QString command;  // run by another program in the folder
        QStringList rows; // what the list shows once it is seen
    };
    struct Case
    {
        const char *what;
        std::vector<Step> steps;
        QString selectedAfter;
    };
    const std::vector<Case> cases{
        {"another file removed above it", {{"rm a.txt", {"b.txt", "c.txt", "d.txt"}}}, "c.txt"},
        // An editor's probe file: written, listed, removed.
        {"a probe file made and removed",
         {{": > 4913", {"4913", "a.txt", "b.txt", "c.txt", "d.txt"}},
          {"rm 4913", {"a.txt", "b.txt", "c.txt", "d.txt"}}},
         "c.txt"},
        {"the chosen file itself removed", {{"rm c.txt", {"a.txt", "b.txt", "d.txt"}}}, "d.txt"},
    };
    auto inFolder = [&](const QString &command) {
        run(QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("cd \"$1\" && ") + command, QStringLiteral("sh"), dir.path()});
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        inFolder(QStringLiteral("rm -f ./* && : > a.txt && : > b.txt && : > c.txt && : > d.txt"));
        ASSERT_TRUE(waitForRows({"a.txt", "b.txt", "c.txt", "d.txt"}));
        // Whatever the set-up's own changes still ask for comes first.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !w.form->Timer1->isActive() && !w.form->folderView()->isListing(); }, 20000));
        w.form->SelectIndex(2);
        ASSERT_EQ(w.selectedNames(), QStringList{"c.txt"});
        for (const Step &step : c.steps) {
            inFolder(step.command);
            ASSERT_TRUE(waitForRows(step.rows)) << step.command.toStdString();
        }
        EXPECT_EQ(w.selectedNames(), QStringList{c.selectedAfter});
        const QModelIndex current = w.form->folderView()->view()->selectionModel()->currentIndex();
        ASSERT_TRUE(current.isValid());
        EXPECT_EQ(w.form->FileList[size_t(current.row())].name, c.selectedAfter);
        // The row a trash would start from is the chosen entry's own.
        EXPECT_EQ(w.form->FileList[size_t(w.form->LineNo)].name, c.selectedAfter);
        EXPECT_FALSE(w.form->isDelete);
    }
}

TEST_F(WatchedWindowTest, DriveChangesReloadAtOnceAndListNothing)
{
    w.volumes->set(
        {w.volumes->list[0], {dir.path(), QStringLiteral("/dev/sdz1"), {}, platform::VolumeKind::Removable}});
    EXPECT_EQ(w.form->DriveListView->topLevelItemCount(), 3); // the two volumes and the trash place
    // The next tick comes and goes without a listing.
    ASSERT_TRUE(w.form->Timer1->isActive());
    QSignalSpy tick(w.form->Timer1, &QTimer::timeout);
    ASSERT_TRUE(tick.wait(20000));
    EXPECT_FALSE(w.form->Timer1->isActive());
    EXPECT_FALSE(w.form->folderView()->isListing());
    EXPECT_EQ(listings, 0);
}

TEST_F(WatchedWindowTest, NothingFoundLeavesTheWatchStopped)
{
    // The search itself counts as the one listing expected at the end. The file made below matches
    // the pattern, so a further listing would have found it.
    EXPECT_FALSE(w.show(dir.path(), QStringLiteral("*.none")));
    EXPECT_FALSE(w.form->plFolderWatcher1->isWatching());
    EXPECT_FALSE(w.form->plFolderWatcher1->isPolling());
    // With no watch there is nothing a change could reach: no tick is armed.
    run(QStringLiteral("touch"), {dir.path() + QStringLiteral("later.none")});
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.form->Timer1->isActive());
    EXPECT_FALSE(w.form->isEvent);
    EXPECT_EQ(listings, 1);
}

// The system refuses the watch: the window checks the folder instead, says
// so in the count's tooltip, and still shows what changed.
class RefusingWatches final : public platform::InotifySystem
{
public:
    std::atomic_bool refuse{true};
    int addWatch(int fd, const QByteArray &path, quint32 mask) override
    {
        if (refuse) {
            // inotify_add_watch gives this error when the user's limit on watches is reached;
            // errno is set because the replaced call reports failures that way.
            errno = ENOSPC;
            return -1;
        }
        return platform::InotifySystem::addWatch(fd, path, mask);
    }
};

TEST(WatchRefusedWindow, ChecksTheFolderAndSaysLiveRefreshIsLimited)
{
    Window w;
    ASSERT_TRUE(w.settle());
    auto refusing = std::make_shared<RefusingWatches>();
    w.form->plFolderWatcher1->setSystem(refusing);
    FixtureDir dir;
    dir.file("a.txt");
    ASSERT_TRUE(w.show(dir.path()));
    EXPECT_FALSE(w.form->plFolderWatcher1->isWatching());
    EXPECT_TRUE(w.form->plFolderWatcher1->isPolling());
    EXPECT_TRUE(w.form->StatusPanels[0]->toolTip().contains(QStringLiteral("ライブ更新は制限されています")));

    run(QStringLiteral("touch"), {dir.path() + QStringLiteral("b.txt")});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !w.form->folderView()->isListing() && w.rowNames() == QStringList{"a.txt", "b.txt"};
        },
        20000));

    // Once the system takes watches again, the next listing listens.
    refusing->refuse = false;
    ASSERT_TRUE(w.show(dir.path()));
    EXPECT_TRUE(w.form->plFolderWatcher1->isWatching());
    EXPECT_FALSE(w.form->plFolderWatcher1->isPolling());
    EXPECT_TRUE(w.form->StatusPanels[0]->toolTip().isEmpty());
}

} // namespace
