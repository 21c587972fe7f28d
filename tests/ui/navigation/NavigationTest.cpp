/*
 * Checks navigation mostly by calling the window's handlers and clicking its buttons: the history
 * log, the lazily loaded tree, Up, the mask row, the breadcrumb and the drive list. The fixture
 * lets the start-up listing and tree finish and then makes a small folder tree; a test shows a
 * folder, acts, waits until the work settles and compares the path, the rows or the log. The
 * history links the parts: going to a folder records it unless isNavi is set, while Back and
 * Forward only move NaviIndex along the log. Two plain tests cover the log's capacity and the
 * parsing of a mount table without a window.
 */
#include "ui/listing/FileListView.h"
#include "ui/navigation/SmartPath.h"
#include "support/ui/Fixtures.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace zelk;
using zelk::test::FixtureDir;
using zelk::test::Window;

namespace {

// The log from its oldest entry to its newest, so that a test can compare a whole stretch of it at
// once.
QStringList history(const TForm1 &f)
{
    QStringList entries;
    for (int i = 0; i < f.Navi->Count; ++i)
        entries << f.Navi->Read(i);
    return entries;
}

// The names are sorted, so these comparisons say which folders are there and nothing about their
// order in the tree.
QStringList topLevelNames(const QTreeWidget *tree)
{
    QStringList names;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        names << tree->topLevelItem(i)->text(0);
    names.sort();
    return names;
}

// Finds a node by its exact text and returns nullptr if there is none. The tree owns the node, and
// a rebuild makes new ones, so look it up again after buildTree().
QTreeWidgetItem *topLevel(const QTreeWidget *tree, const QString &name)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == name)
            return tree->topLevelItem(i);
    return nullptr;
}

// Eleven additions to a log of ten push out the oldest, /f0/, so index 0 is /f1/ and index 9 is
// /f10/. Indexes outside the log are moved to its nearest end: 42 reads entry 9 and -3 reads entry
// 0.
TEST(History, KeepsTheTenMostRecentRecordings)
{
    TnaviSL navi(10);
    for (int i = 0; i < 11; ++i)
        navi.Add(QStringLiteral("/f%1/").arg(i));
    EXPECT_EQ(navi.Count, 10);
    EXPECT_EQ(navi.Read(0), QStringLiteral("/f1/"));
    EXPECT_EQ(navi.Read(9), QStringLiteral("/f10/"));
    EXPECT_EQ(navi.Read(42), QStringLiteral("/f10/")); // clamped to the capacity
    EXPECT_EQ(navi.Read(-3), QStringLiteral("/f1/"));
}

class NavigationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The window begins a listing and a tree load of its own. Both have to end before a test
        // counts history entries or rebuilds the tree.
        ASSERT_TRUE(w.settle());
        ASSERT_TRUE(w.settleTree());
        // Some names serve a purpose: .hidden-only is the sole content of C, B and D are empty,
        // and Photos.2020 is a folder whose name looks as if it had an extension.
        for (const char *d :
             {"A", "A/sub", "B", "C", "C/.hidden-only", "D", "Users", "Users/Public", "Users/Photos.2020"})
            root.dir(d);
        root.file("notes.txt", 3);
        root.file("Users/readme.txt", 3);
    }
    QString at(const char *relative) const { return root.path() + QString::fromUtf8(relative); }
    // Roots the tree at the fixture folder, so its top-level nodes are the fixture's own folders,
    // and waits until they are loaded.
    void buildTree()
    {
        w.form->BuildFolderTree(root.path());
        ASSERT_TRUE(w.settleTree());
    }

    Window w;
    FixtureDir root;
};

TEST_F(NavigationTest, BackAndForwardWalkThePlainLog)
{
    // The log isn't empty at the start, so the test counts from here. With start at 1, A/, B/ and
    // C/ get the indexes 1, 2 and 3, and the current one is start + 2.
    const int start = w.form->Navi->Count; // the start folder
    ASSERT_TRUE(w.show(at("A/")));
    ASSERT_TRUE(w.show(at("B/")));
    ASSERT_TRUE(w.show(at("C/")));
    EXPECT_EQ(w.form->NaviIndex, start + 2);

    w.form->BackBtnClick();
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.form->BasePath, at("B/"));
    EXPECT_EQ(w.form->NaviIndex, start + 1);
    EXPECT_TRUE(w.form->ForwardBtn->isEnabled());

    // A tree click records again, at the end of the log.
    buildTree();
    // Selecting the node doesn't navigate. The handler called next reads the current item, so the
    // selection must come first.
    w.form->TreeView1->setCurrentItem(topLevel(w.form->TreeView1, QStringLiteral("D")));
    w.form->TreeView1DblClick();
    ASSERT_TRUE(w.settle());
    // Back had moved to B/, yet C/ is still in the log: a new entry goes to the end and doesn't
    // cut off what lay ahead.
    EXPECT_EQ(history(*w.form).mid(start), (QStringList{at("A/"), at("B/"), at("C/"), at("D/")}));
    EXPECT_EQ(w.form->NaviIndex, start + 3);
    // One step back from D/ is therefore C/, the entry before it in the log, and not B/, the
    // folder shown before the click.
    w.form->BackBtnClick();
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.form->BasePath, at("C/"));

    // Forward at the end re-shows the last entry and disables itself.
    w.form->ForwardBtnClick();
    ASSERT_TRUE(w.settle());
    // The click before went from C/ to D/, the last entry. This one finds nothing further, so
    // index and folder stay as they are.
    w.form->ForwardBtnClick();
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.form->BasePath, at("D/"));
    EXPECT_EQ(w.form->NaviIndex, start + 3);
    EXPECT_FALSE(w.form->ForwardBtn->isEnabled());
}

TEST_F(NavigationTest, RefreshTwiceRecordsTheFolderTwice)
{
    // With the flag down a listing is recorded; set, it would keep the folder out of the log.
    w.form->isNavi = false;
    ASSERT_TRUE(w.show(at("A/")));
    const int count = w.form->Navi->Count;
    w.form->RefreshBtn->click();
    ASSERT_TRUE(w.settle());
    w.form->RefreshBtn->click();
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.form->Navi->Count, count + 2);
    // Starts one entry early, at the recording made by show(), so three equal entries are
    // expected: that one and one for each refresh. Repeats are not merged.
    EXPECT_EQ(history(*w.form).mid(count - 1), (QStringList{at("A/"), at("A/"), at("A/")}));
}

TEST_F(NavigationTest, TreeProbesEachNodeForSubfolders)
{
    buildTree();
    const QTreeWidget *tree = w.form->TreeView1;
    EXPECT_EQ(topLevelNames(tree), (QStringList{"A", "B", "C", "D", "Users"}));
    // The button is decided while the node is still unopened: A has the folder sub and gets one, B
    // is empty and gets none.
    EXPECT_EQ(topLevel(tree, "A")->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    EXPECT_EQ(topLevel(tree, "B")->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);

    // C holds only a hidden folder: an expand button only while hidden files show.
    EXPECT_EQ(topLevel(tree, "C")->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    // The box changes what the next build finds, so the tree is built again and C is looked up
    // anew.
    w.form->AllFileCheck->setChecked(false);
    buildTree();
    EXPECT_EQ(topLevel(tree, "C")->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
    w.form->AllFileCheck->setChecked(true);
}

TEST_F(NavigationTest, NodesLoadOnceWhenExpanded)
{
    buildTree();
    QTreeWidgetItem *a = topLevel(w.form->TreeView1, "A");
    EXPECT_EQ(w.form->NodePath(a), at("A/"));
    EXPECT_EQ(w.form->SelectTreeNode(at("A/")), a);
    // The search goes through loaded nodes and doesn't load any to find its target, so it returns
    // null for a folder that exists on the disk.
    EXPECT_EQ(w.form->SelectTreeNode(at("A/sub/")), nullptr); // not loaded yet

    // The first expansion loads the children; from then on the node has them and the same search
    // finds sub.
    a->setExpanded(true);
    ASSERT_TRUE(w.settleTree());
    ASSERT_EQ(a->childCount(), 1);
    EXPECT_EQ(w.form->NodePath(a->child(0)), at("A/sub/"));
    EXPECT_EQ(w.form->SelectTreeNode(at("A/sub/")), a->child(0));

    // A folder made later does not appear until the next rebuild.
    root.dir("A/later");
    // Closing and opening again must not read the folder a second time, so the child count stays
    // at 1 although the disk now has two.
    a->setExpanded(false);
    a->setExpanded(true);
    ASSERT_TRUE(w.settleTree());
    EXPECT_EQ(a->childCount(), 1);
}

TEST_F(NavigationTest, ClickModesAndIsolation)
{
    buildTree();
    ASSERT_TRUE(w.show(at("B/")));
    // The handlers act on the current item, so selecting A and calling one of them stands for a
    // click on that node.
    w.form->TreeView1->setCurrentItem(topLevel(w.form->TreeView1, "A"));

    // Double-click mode: a single click only selects.
    w.form->TreeView1Click();
    EXPECT_EQ(w.form->BasePath, at("B/"));

    w.form->TreeModeSingle->setChecked(true);
    EXPECT_FALSE(w.form->isDoubleClick);
    // In single-click mode the double-click handler has to do nothing; otherwise a double click
    // would open the folder twice.
    w.form->TreeView1DblClick();
    EXPECT_EQ(w.form->BasePath, at("B/"));
    w.form->TreeView1Click();
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.form->BasePath, at("A/"));

    // With isolation on, the tree no longer drives the list: D is clicked but A/ stays shown.
    w.form->IsolationBtn->setChecked(true);
    w.form->TreeView1->setCurrentItem(topLevel(w.form->TreeView1, "D"));
    w.form->TreeView1Click();
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.form->BasePath, at("A/"));
}

TEST_F(NavigationTest, UpSelectsTheFolderLeft)
{
    struct Case
    {
        const char *from, *to, *selected;
    };
    // Photos.2020 has to be selected by its whole name, not with 2020 split off as an extension.
    // The empty target in the last row is the fixture folder itself.
    const Case cases[] = {
        {"Users/Public/", "Users/", "Public"},
        {"Users/Photos.2020/", "Users/", "Photos.2020"},
        {"Users/", "", "Users"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(w.show(at(c.from)));
        // Set beforehand to show that Up clears it. Left up, the flag would keep the parent folder
        // out of the log, and the last check in this loop would fail.
        w.form->isNavi = true;
        w.form->UPDirCmdExecute();
        ASSERT_TRUE(w.settle());
        EXPECT_EQ(w.form->BasePath, at(c.to)) << c.from;
        EXPECT_EQ(w.selectedNames(), QStringList{QString::fromUtf8(c.selected)}) << c.from;
        EXPECT_FALSE(w.form->isNavi);
        EXPECT_EQ(w.form->Navi->Read(w.form->NaviIndex), at(c.to));
    }
}

TEST_F(NavigationTest, UpStopsOnlyAtTheRoot)
{
    ASSERT_TRUE(w.show(QStringLiteral("/")));
    w.form->UPDirCmdExecute();
    // No wait comes before this: at the root Up must not even start a listing.
    EXPECT_FALSE(w.form->folderView()->isListing());
    EXPECT_EQ(w.form->BasePath, QStringLiteral("/"));
}

// The fixture doesn't show the window, so this test does it before sending a key to the list.
TEST_F(NavigationTest, CtrlUGoesUpFromTheList)
{
    w.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
    ASSERT_TRUE(w.show(at("Users/Public/")));
    QTest::keyClick(w.form->folderView()->view()->reportView(), Qt::Key_U, Qt::ControlModifier);
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.form->BasePath, at("Users/"));
}

TEST_F(NavigationTest, MaskRowFiltersUntilClosed)
{
    ASSERT_TRUE(w.show(at("Users/")));
    // Written by hand so that there is something to clear; the check at the end expects the panel
    // to be empty.
    w.form->StatusPanels[1]->setText(QStringLiteral("選択:1 Size: 3 Bytes"));
    w.form->SearchBtn->click();
    EXPECT_TRUE(w.form->MaskEdit->isVisibleTo(w.form.get()));

    // In capitals on purpose: it has to match readme.txt, so the mask ignores case.
    w.form->MaskEdit->setText(QStringLiteral("*.TXT"));
    w.form->SearchSpBtn->click();
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.rowNames(), QStringList{"readme.txt"});

    // The mask stays for every navigation while the row is open.
    ASSERT_TRUE(w.show(root.path(), w.form->MaskEdit->text()));
    EXPECT_EQ(w.rowNames(), QStringList{"notes.txt"});

    // A second click closes the row, sets the mask back to *.* and lists again without it.
    w.form->SearchBtn->click();
    ASSERT_TRUE(w.settle());
    EXPECT_FALSE(w.form->MaskEdit->isVisibleTo(w.form.get()));
    EXPECT_EQ(w.form->MaskEdit->text(), QStringLiteral("*.*"));
    // The five folders A, B, C, D and Users, and notes.txt.
    EXPECT_EQ(w.rowNames().size(), 6);
    EXPECT_TRUE(w.form->statusText(1).isEmpty());
    // The tree's root is by now the top of the volume that holds the fixture, not the fixture
    // folder.
    EXPECT_EQ(w.form->FRootFolder, platform::mountPointOf(root.path()));
}

TEST_F(NavigationTest, BreadcrumbSegmentsAndSubfolderLists)
{
    ASSERT_TRUE(w.show(at("Users/Public/")));
    SmartPath *bar = w.form->rkSmartPath1;
    ASSERT_GE(bar->segmentPaths().size(), 3);
    EXPECT_EQ(bar->segmentPaths().first(), QStringLiteral("/"));
    EXPECT_EQ(bar->segmentPaths().last(), at("Users/Public/"));
    EXPECT_EQ(bar->segmentTexts().last(), QStringLiteral("Public"));

    // The index is searched for by path, because it depends on how deep the temporary folder lies.
    bar->showSubfolders(int(bar->segmentPaths().indexOf(at("Users/"))));
    ASSERT_TRUE(QTest::qWaitFor([bar] { return bar->subfolderMenu() != nullptr; }, 5000));
    QStringList entries;
    for (QAction *a : bar->subfolderMenu()->actions())
        entries << a->text();
    EXPECT_EQ(entries, (QStringList{"Photos.2020", "Public"}));
    // The first entry is Photos.2020, so triggering it has to leave Users/Public/ for its
    // neighbour.
    bar->subfolderMenu()->actions().first()->trigger();
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.form->BasePath, at("Users/Photos.2020/"));

    w.form->isNavi = true; // breadcrumb clicks leave the history flag alone
    const int count = w.form->Navi->Count;
    // Emitting the signal stands for a click on a segment. As isNavi is set and stays so, the
    // folder is shown but the log doesn't grow.
    emit bar->pathClicked(at("A/"));
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.form->BasePath, at("A/"));
    EXPECT_EQ(w.form->Navi->Count, count);

    // With no path the bar isn't left blank but has a single segment, PC.
    bar->setPath(QString());
    EXPECT_EQ(bar->segmentTexts(), QStringList{"PC"});
}

TEST_F(NavigationTest, DriveListFollowsTheMountTable)
{
    using platform::Volume;
    using platform::VolumeKind;
    const QTreeWidget *drives = w.form->DriveListView;
    // The volumes, and the trash place below them.
    ASSERT_EQ(drives->topLevelItemCount(), 2);
    EXPECT_EQ(drives->topLevelItem(0)->text(0), QStringLiteral("/  SYSTEM"));
    EXPECT_EQ(drives->topLevelItem(1)->text(0), QStringLiteral("ゴミ箱"));
    EXPECT_EQ(w.form->DriveList[0].index, 49);

    // Keeps the first volume and adds two, which makes four rows with the trash. The fixture's own
    // folders stand for mount points, so clicking one can really list it.
    w.volumes->set({w.volumes->list[0], Volume{root.path(), "/dev/sdb1", "Stick", VolumeKind::Removable},
                    Volume{at("A/"), "/dev/sr0", "", VolumeKind::Optical}});
    // At once, without a re-listing.
    ASSERT_EQ(drives->topLevelItemCount(), 4);
    // The row shows the mount point, two spaces and the label in capitals, Stick as STICK.
    EXPECT_EQ(drives->topLevelItem(1)->text(0), root.path() + QStringLiteral("  STICK"));
    EXPECT_EQ(drives->topLevelItem(3)->text(0), QStringLiteral("ゴミ箱"));
    EXPECT_EQ(w.form->DriveList[1].index, 51);
    EXPECT_EQ(w.form->DriveList[2].index, 3);
    EXPECT_FALSE(w.form->isEvent);

    // A click builds the tree for the drive and shows its root.
    w.form->DriveListView->setCurrentItem(drives->topLevelItem(1));
    w.form->DriveListViewClick();
    ASSERT_TRUE(w.settle());
    ASSERT_TRUE(w.settleTree());
    EXPECT_EQ(w.form->BasePath, root.path());
    EXPECT_EQ(w.form->FRootFolder, root.path());
    // The tree now starts at the drive's mount point and holds its folders; the file notes.txt
    // gets no node.
    EXPECT_EQ(topLevelNames(w.form->TreeView1), (QStringList{"A", "B", "C", "D", "Users"}));

    w.volumes->set({w.volumes->list[0]});
    EXPECT_EQ(drives->topLevelItemCount(), 2);
}

// Parses a made-up mount table against made-up device and label folders, so the result doesn't
// depend on the machine's real disks.
TEST(Volumes, FromTheMountTable)
{
    FixtureDir sys, labels;
    sys.dir("sda");
    sys.dir("sda/sda1");
    // The flag is a file of the whole disk, while the mount table names a partition. So sdb1
    // counts as removable because of the 1 in sdb, and sda1 as fixed because of the 0 in sda.
    sys.write("sda/removable", "0\n");
    sys.dir("sdb");
    sys.dir("sdb/sdb1");
    sys.write("sdb/removable", "1\n");
    // The link's target is a device that exists on any Linux system, and the last line of the
    // table names the same one as its source. That is how the label finds its volume.
    labels.symlink("/dev/null", "My\\x20Stick");

    // Nine lines give four volumes. Dropped are proc, the tmpfs, the nfs share, the line that
    // mounts the subfolder /home of a disk, and the second mount of 8:1, which is already there as
    // /. The table writes the space in a mount point as \040.
    const QByteArray mountinfo = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                 "23 22 0:5 / /proc rw - proc proc rw\n"
                                 "24 22 0:20 / /tmp rw - tmpfs tmpfs rw\n"
                                 "25 22 8:17 / /media/usb\\040stick rw - vfat /dev/sdb1 rw\n"
                                 "26 22 8:1 /home /srv/bound rw - ext4 /dev/sda1 rw\n"
                                 "27 22 8:1 / /mnt/again rw - ext4 /dev/sda1 rw\n"
                                 "28 22 0:40 / /net rw - nfs server:/export rw\n"
                                 "29 22 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
                                 "30 22 1:3 / /media/label rw - ext4 /dev/null rw\n";
    // chopped(1) takes off the closing slash of both folder paths.
    const std::vector<platform::Volume> v =
        platform::parseVolumes(mountinfo, sys.path().chopped(1), labels.path().chopped(1));
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].mountPoint, QStringLiteral("/"));
    EXPECT_EQ(v[0].kind, platform::VolumeKind::Fixed);
    // The volumes are ordered by mount point and not as in the table, where the stick stands
    // before the CD. Each mount point is given a closing slash.
    EXPECT_EQ(v[1].mountPoint, QStringLiteral("/media/cdrom/"));
    EXPECT_EQ(v[1].kind, platform::VolumeKind::Optical);
    EXPECT_EQ(v[2].mountPoint, QStringLiteral("/media/label/"));
    EXPECT_EQ(v[2].label, QStringLiteral("My Stick")); // udev's \x20 unescaped
    EXPECT_EQ(v[3].mountPoint, QStringLiteral("/media/usb stick/"));
    EXPECT_EQ(v[3].kind, platform::VolumeKind::Removable);
    EXPECT_TRUE(v[3].label.isEmpty());

    // Compares two lists, the first against the second: going from four volumes to two gives 128,
    // from one to four 256, and no difference gives 0.
    EXPECT_EQ(platform::volumeChangeCode(v, {v[0], v[2]}), 128);
    EXPECT_EQ(platform::volumeChangeCode({v[0]}, v), 256);
    EXPECT_EQ(platform::volumeChangeCode(v, v), 0);
}

} // namespace
