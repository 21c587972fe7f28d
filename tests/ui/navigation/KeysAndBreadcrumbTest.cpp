/*
 * Sends key presses, mouse clicks and tooltip events to a complete window over temporary folders
 * and checks what it shows afterwards: the current folder, the rows, the path line, the
 * breadcrumb, the tree and the tooltips. Both fixtures let the window's start-up settle before a
 * test works with it. A listing, a tree load and a subfolder menu finish later than the call that
 * starts them, so the tests wait for the result before reading it. Where the point is that nothing
 * was started, they check at once without waiting.
 */
#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "core/listing/Sorting.h"
#include "ui/navigation/SmartPath.h"
#include "support/ui/Fixtures.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace zelk;
using zelk::test::FixtureDir;
using zelk::test::Window;

namespace {

// Starts each test in A/deep/ with A/ one step back in the history and the focus in the list. The
// tests for Back, Forward and Up rely on exactly this starting point.
class KeysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The window's own start-up has to end first, so that its work can't mix with the listings
        // started below.
        ASSERT_TRUE(w.settle());
        for (const char *d : {"A", "A/deep", "B"})
            root.dir(d);
        root.file("A/one.txt", 1);
        root.file("A/two.log", 1);
        w.form->show();
        w.form->activateWindow();
        // Qt gives a widget the keyboard focus only in an active window, and the path line tests
        // check hasFocus() and focusWidget().
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
        // The order of these two calls makes the history: A/ is recorded before A/deep/, so one
        // step back from the start is A/.
        ASSERT_TRUE(w.show(at("A/")));
        ASSERT_TRUE(w.show(at("A/deep/")));
        w.form->folderView()->view()->focusList();
    }
    // The fixture path ends in a slash, so "A/" can be appended as it is. Folders are written with
    // their closing slash because BasePath is compared with the result as text.
    QString at(const char *relative) const { return root.path() + QString::fromUtf8(relative); }
    // The widget the tests send list keys to. It is looked up on each call and not kept.
    QWidget *list() const { return w.form->folderView()->view()->reportView(); }
    // Sends a key to whatever has the focus and waits for the listing it starts.
    void key(QWidget *target, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(target, k, mods);
        // A failed ASSERT leaves this helper only; the calling test goes on with its next line.
        ASSERT_TRUE(w.settle());
    }

    Window w;
    FixtureDir root;
};

TEST_F(KeysTest, AltArrowsWalkTheHistoryAndGoUp)
{
    key(list(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(w.form->BasePath, at("A/"));
    // Forward has somewhere to go only because the step before went back.
    key(list(), Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(w.form->BasePath, at("A/deep/"));
    // Up and Back both end in A/ from here. What tells them apart is the selection, checked below.
    key(list(), Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(w.form->BasePath, at("A/"));
    EXPECT_EQ(w.selectedNames(), QStringList{"deep"}); // the folder left, as Up does
}

// The same key has two meanings by focus: in the list it goes to the parent folder, in the mask
// field it deletes a character and must not reach the window's navigation.
TEST_F(KeysTest, BackspaceGoesUpButEditsTypedText)
{
    key(list(), Qt::Key_Backspace);
    EXPECT_EQ(w.form->BasePath, at("A/"));

    w.form->SearchBtn->click();
    w.form->MaskEdit->setFocus();
    w.form->MaskEdit->setText(QStringLiteral("*.txtx"));
    // Puts the cursor at the end with nothing selected. With a selection Backspace would delete
    // the selected text and not just the last character, "*.txtx" to "*.txt".
    w.form->MaskEdit->end(false);
    // Sent without the key() helper: its wait would let a wrongly started listing finish, and the
    // isListing() check below would no longer see it.
    QTest::keyClick(w.form->MaskEdit, Qt::Key_Backspace);
    EXPECT_EQ(w.form->MaskEdit->text(), QStringLiteral("*.txt"));
    EXPECT_FALSE(w.form->folderView()->isListing());
    EXPECT_EQ(w.form->BasePath, at("A/"));

    // Enter in the mask field runs the search.
    key(w.form->MaskEdit, Qt::Key_Return);
    // A/ holds deep, one.txt and two.log. The mask leaves one.txt, so the search result has no row
    // for the folder either.
    EXPECT_EQ(w.rowNames(), QStringList{"one.txt"});
}

TEST_F(KeysTest, F5ListsAgainAndRebuildsTheTree)
{
    // The spy is attached after SetUp, so the listings made there aren't counted and 1 means F5
    // listed the folder a single time.
    QSignalSpy shown(w.form.get(), &TForm1::folderShown);
    // Emptied by hand to make the rebuild visible: the field can be filled again below only if F5
    // sets the tree's root anew.
    w.form->FRootFolder.clear();
    key(list(), Qt::Key_F5);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(w.form->BasePath, at("A/deep/"));
    EXPECT_FALSE(w.form->FRootFolder.isEmpty());
}

// The side buttons have to work over both panes, so Back is clicked over the list and Forward over
// the tree. Scroll areas receive mouse events through their viewport, which is why the clicks go
// there.
TEST_F(KeysTest, MouseBackAndForwardButtons)
{
    QWidget *viewport = w.form->folderView()->view()->reportView()->viewport();
    QTest::mouseClick(viewport, Qt::BackButton);
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.form->BasePath, at("A/"));
    QTest::mouseClick(w.form->TreeView1->viewport(), Qt::ForwardButton);
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.form->BasePath, at("A/deep/"));
}

TEST_F(KeysTest, CtrlLTypesAPath)
{
    SmartPath *bar = w.form->rkSmartPath1;
    // The line opens within the key event itself, so no wait is needed before checking it.
    QTest::keyClick(list(), Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(bar->isEditing());
    EXPECT_EQ(bar->pathEdit()->text(), at("A/deep/"));
    EXPECT_TRUE(bar->pathEdit()->hasFocus());

    // Escape gives the buttons back and opens nothing.
    QTest::keyClick(bar->pathEdit(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isEditing());
    // Checked right after the key, while a listing started by Escape would still be running.
    EXPECT_FALSE(w.form->folderView()->isListing());
    EXPECT_EQ(bar->path(), at("A/deep/"));

    // Enter opens what was typed.
    QTest::keyClick(list(), Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(bar->isEditing());
    // Typed without the closing slash. The folder still has to be opened as "B/", the form
    // BasePath is compared with below.
    bar->pathEdit()->setText(at("B"));
    QTest::keyClick(bar->pathEdit(), Qt::Key_Return);
    EXPECT_FALSE(bar->isEditing());
    // Enter closes the line at once but the folder comes later. Waiting for the path itself first
    // makes sure the listing is this one; settle() then lets it finish.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.form->BasePath == at("B/"); }, 10000));
    ASSERT_TRUE(w.settle());

    // A path that is no folder is refused with a message.
    QTest::keyClick(list(), Qt::Key_L, Qt::ControlModifier);
    bar->pathEdit()->setText(at("nowhere"));
    QTest::keyClick(bar->pathEdit(), Qt::Key_Return);
    // The refusal also comes later than the key, so the test waits for the message and then checks
    // that the shown folder is still B/.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.dialogs->messages.isEmpty(); }, 10000));
    EXPECT_TRUE(w.dialogs->messages.last().contains(at("nowhere")));
    EXPECT_EQ(w.form->BasePath, at("B/"));
}

// Another program changes the shown folder while a path is being typed:
// the re-listing that follows leaves the line, its text and the focus
// alone, so the rest of what is typed still goes into the line (and never
// to the list, whose type-ahead would pick a file for Enter to open).
TEST_F(KeysTest, ARelistingOfTheShownFolderLeavesATypedPathAlone)
{
    // One row for each kind of change. The function gets the folder's native path with its closing
    // slash and changes the disk directly, past the window. A null present or absent means there
    // is no such name to look for; a rename needs both, the new name there and the old one gone.
    const struct
    {
        const char *title;
        std::function<void(const QByteArray &folder)> change;
        const char *present, *absent; // in the rows once the change is listed
    } cases[] = {
        {"a file created",
         [](const QByteArray &f) { ::close(::open((f + "new.txt").constData(), O_CREAT | O_WRONLY, 0644)); }, "new.txt",
         nullptr},
        {"a file deleted", [](const QByteArray &f) { ASSERT_EQ(::unlink((f + "old.txt").constData()), 0); }, nullptr,
         "old.txt"},
        {"a file renamed",
         [](const QByteArray &f) {
             ASSERT_EQ(::rename((f + "old.txt").constData(), (f + "older.txt").constData()), 0);
         },
         "older.txt", "old.txt"},
        {"a folder made", [](const QByteArray &f) { ASSERT_EQ(::mkdir((f + "sub").constData(), 0755), 0); }, "sub",
         nullptr},
    };
    SmartPath *bar = w.form->rkSmartPath1;
    // Kept apart from the fixture's own tree, so that Up from the last case folder at the end
    // leads to a known parent.
    FixtureDir folders;
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        // A new folder for each case, case0 to case3, so that no change meets the leftovers of the
        // one before.
        const QByteArray name = "case" + QByteArray::number(n++);
        folders.dir(name);
        folders.file(name + "/old.txt", 1);
        // Its name starts with the "ot" and "oth" typed below. If those keys reached the list,
        // type-ahead would have a row to pick.
        folders.file(name + "/other.txt", 1);
        const QString shown = folders.path() + QString::fromLatin1(name) + u'/';
        ASSERT_TRUE(w.show(shown));
        w.form->folderView()->view()->selectOnlyRow(1); // a deletion would select a row again

        QTest::keyClick(list(), Qt::Key_L, Qt::ControlModifier);
        ASSERT_TRUE(bar->isEditing());
        // Without this "ot" might replace selected text; the test needs it appended to the path
        // already in the line.
        bar->pathEdit()->end(false);
        QTest::keyClicks(bar->pathEdit(), QStringLiteral("ot"));
        const QString typed = shown + QStringLiteral("ot");
        ASSERT_EQ(bar->pathEdit()->text(), typed);

        c.change(folders.nativePath() + name + '/');
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Two conditions together: the listing has ended and the rows show the change. An
                // idle window alone proves nothing, since it is also idle before it has noticed
                // the change.
                const QStringList rows = w.rowNames();
                return !w.form->folderView()->isListing() && (!c.present || rows.contains(QLatin1String(c.present)))
                    && (!c.absent || !rows.contains(QLatin1String(c.absent)));
            },
            20000));

        EXPECT_TRUE(bar->isEditing());
        EXPECT_EQ(bar->pathEdit()->text(), typed);
        EXPECT_EQ(QApplication::focusWidget(), bar->pathEdit());
        // The next key lands in the line, wherever the focus is now.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_H);
        // The key is sent without Shift, so it types a small h: the path now ends in "oth".
        EXPECT_EQ(bar->pathEdit()->text(), typed + u'h');
        EXPECT_TRUE(w.desktop->opened.isEmpty());
        QTest::keyClick(bar->pathEdit(), Qt::Key_Escape);
        EXPECT_FALSE(bar->isEditing());
        EXPECT_EQ(w.form->BasePath, shown);
        // Puts the focus back where the next case begins, in the list.
        w.form->folderView()->view()->focusList();
    }

    // Going to another folder is what ends the line: here Up by its key,
    // typed in the line itself.
    QTest::keyClick(list(), Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(bar->isEditing());
    // The shown folder is still that of the last case, case3, so its parent is the root of these
    // folders.
    QTest::keyClick(bar->pathEdit(), Qt::Key_Up, Qt::AltModifier);
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.form->BasePath, folders.path());
    EXPECT_FALSE(bar->isEditing());
}

// SortNo holds column and direction in one number: the column index plus one, negative for
// descending. So 1 is column 0 ascending, and -3 is column 2 descending (3 - 1 = 2).
TEST_F(KeysTest, SortedColumnShowsItsArrow)
{
    QHeaderView *header = w.form->folderView()->view()->reportView()->header();
    w.form->SortNo = 1;
    // Setting SortNo alone doesn't list anything; the listing made here applies it to the header.
    ASSERT_TRUE(w.show(at("A/")));
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // Five pixels into the third column, at half height. Closer to the border a header may take
    // the press as the start of a resize and not as a click for sorting.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
    EXPECT_EQ(w.form->SortNo, -3);
    EXPECT_EQ(header->sortIndicatorSection(), 2);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

// Gives the window a fixed starting size and remembers the width it really got, so that a test can
// go to awkward paths and check that the breadcrumb didn't push the window wider.
class BreadcrumbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(w.settle());
        w.form->resize(940, 650);
        w.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
        // Applies pending layout work now, so that the width read next is the settled one.
        w.form->layout()->activate();
        width = w.form->width();
    }
    // Checks the width twice over. The window must still be as wide as at the start, and its
    // minimum size hint must not exceed that either, since a larger hint could widen it at a later
    // layout.
    void expectWidthKept()
    {
        w.form->layout()->activate();
        EXPECT_EQ(w.form->width(), width);
        EXPECT_LE(w.form->minimumSizeHint().width(), width);
    }

    Window w;
    FixtureDir root;
    int width = 0;
};

TEST_F(BreadcrumbTest, ALongNameOrADeepPathNeverWidensTheWindow)
{
    // 255 bytes: 85 characters of three bytes each.
    QByteArray longName;
    // 255 bytes is the usual Linux limit for one file name, so this is as long as a folder name
    // gets there.
    for (int i = 0; i < 85; ++i)
        longName += "長";
    root.dir(longName);
    ASSERT_TRUE(w.show(root.path() + QString::fromUtf8(longName) + u'/'));
    expectWidthKept();
    SmartPath *bar = w.form->rkSmartPath1;
    // Segments run from the root on the left to the shown folder, so the last index is the folder
    // with the long name.
    const int last = int(bar->segmentTexts().size()) - 1;
    QToolButton *shown = bar->segmentButton(last);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisibleTo(bar));
    EXPECT_LE(shown->geometry().right(), bar->width());
    EXPECT_EQ(shown->toolTip(), QString::fromUtf8(longName)); // shortened, whole in its tooltip

    QByteArray deep;
    // Each pass adds one level and makes it, parents before children, from folder0/ down to
    // folder39/. That is 10 names of 8 characters and 30 of 9 with their slashes, 350 in all, far
    // too wide for the bar.
    for (int i = 0; i < 40; ++i) {
        deep += "folder" + QByteArray::number(i) + '/';
        root.dir(deep);
    }
    const QString deepest = root.path() + QString::fromUtf8(deep);
    ASSERT_TRUE(w.show(deepest));
    expectWidthKept();
    EXPECT_TRUE(bar->overflowButton()->isVisibleTo(bar));
    // Zero would mean the path starts at its first segment with nothing hidden.
    EXPECT_GT(bar->firstVisibleSegment(), 0);
    EXPECT_TRUE(bar->segmentButton(int(bar->segmentTexts().size()) - 1)->isVisibleTo(bar));
    // The leading folders are in the menu at the left, nearest first.
    const QList<QAction *> hidden = bar->overflowButton()->menu()->actions();
    // The index of the first visible segment is also the number of hidden ones: if it is 5,
    // segments 0 to 4 are in the menu.
    ASSERT_EQ(hidden.size(), bar->firstVisibleSegment());
    EXPECT_EQ(hidden.last()->text(), QStringLiteral("/"));
    // Read before the trigger, because going to the folder gives the bar a new path and with it
    // other segments. The segment just left of the first visible one is the menu's first entry.
    const QString nearest = bar->segmentPaths().at(bar->firstVisibleSegment() - 1);
    hidden.first()->trigger();
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.form->BasePath, nearest);

    // The shortest path there is: its one segment fits, so the overflow button has to go away
    // again.
    ASSERT_TRUE(w.show(QStringLiteral("/")));
    expectWidthKept();
    EXPECT_FALSE(bar->overflowButton()->isVisibleTo(bar));
}

// Uses names that a widget could misread: an ampersand, which Qt takes as a shortcut mark in
// button and menu texts, and a real line break, which would split a row. The display shows the
// break as backslash and n.
TEST_F(BreadcrumbTest, NamesAreShownLiterally)
{
    root.dir("a&b");
    root.dir("a&b/two\nlines");
    root.dir("a&b/two\nlines/x");
    ASSERT_TRUE(w.show(root.path() + QStringLiteral("a&b/")));
    // The list, the breadcrumb (where "&&" draws one "&"), the tree and the menus.
    EXPECT_EQ(w.form->folderView()->model()->cellText(0, FileListModel::colName), QStringLiteral("two\\nlines"));
    SmartPath *bar = w.form->rkSmartPath1;
    const int last = int(bar->segmentTexts().size()) - 1;
    EXPECT_EQ(bar->segmentButton(last)->text(), QStringLiteral("a&&b"));
    bar->showSubfolders(last);
    // The subfolders are read after the call returns; until then there is no menu and the pointer
    // is null.
    ASSERT_TRUE(QTest::qWaitFor([bar] { return bar->subfolderMenu() != nullptr; }, 10000));
    ASSERT_EQ(bar->subfolderMenu()->actions().size(), 1);
    EXPECT_EQ(bar->subfolderMenu()->actions().first()->text(), QStringLiteral("two\\nlines"));
    EXPECT_FALSE(bar->subfolderMenu()->actions().first()->icon().isNull());
    // An open popup takes mouse and keyboard input for itself, so it is closed before the tree is
    // used.
    bar->subfolderMenu()->close();

    w.form->BuildFolderTree(root.path());
    ASSERT_TRUE(w.settleTree());
    ASSERT_EQ(w.form->TreeView1->topLevelItemCount(), 1);
    QTreeWidgetItem *node = w.form->TreeView1->topLevelItem(0);
    EXPECT_EQ(node->text(0), QStringLiteral("a&b"));
    // Expanding is what loads the children, so the node has none to look at until the tree has
    // settled.
    node->setExpanded(true);
    ASSERT_TRUE(w.settleTree());
    ASSERT_EQ(node->childCount(), 1);
    EXPECT_EQ(node->child(0)->text(0), QStringLiteral("two\\nlines"));
    // The escaped text is for display only. The path built from the same node has the real line
    // break, without which the folder couldn't be found on the disk.
    EXPECT_EQ(w.form->NodePath(node->child(0)), root.path() + QStringLiteral("a&b/two\nlines/"));
}

// The tree's nodes and the breadcrumb's menus list folders by name, as
// NTFS keeps them: without case, then by the bytes; never in hash order.
TEST_F(BreadcrumbTest, TreeAndMenusListFoldersInNameOrder)
{
    // Made in a mixed order on purpose, so that the expected order can't come from the order of
    // creation.
    const char *names[] = {"b", "_x", "C", "a", "ä", "A", "z10", "Z2", "日本"};
    for (const char *n : names)
        root.dir(n);
    root.file("file-not-listed", 1);
    // A and a are equal without case, so bytes decide and the capital comes first. z10 precedes Z2
    // because 1 is compared with 2 as a character, not 10 with 2 as a number. _x follows the
    // letters, and the names beyond ASCII come last.
    const QStringList expected{"A", "a", "b", "C", "z10", "Z2", "_x", "ä", "日本"};

    w.form->BuildFolderTree(root.path());
    ASSERT_TRUE(w.settleTree());
    QStringList tree;
    // Collected as the tree holds them, without sorting, since the order is what is tested.
    for (int i = 0; i < w.form->TreeView1->topLevelItemCount(); ++i)
        tree << w.form->TreeView1->topLevelItem(i)->text(0);
    EXPECT_EQ(tree, expected);

    ASSERT_TRUE(w.show(root.path()));
    SmartPath *bar = w.form->rkSmartPath1;
    bar->showSubfolders(int(bar->segmentTexts().size()) - 1);
    ASSERT_TRUE(QTest::qWaitFor([bar] { return bar->subfolderMenu() != nullptr; }, 10000));
    QStringList menu;
    for (QAction *a : bar->subfolderMenu()->actions())
        menu << a->text();
    EXPECT_EQ(menu, expected);
    bar->subfolderMenu()->close();
}

// The result is compared with the exact values -1, 0 and 1, so a comparison that returned some
// other negative or positive number would fail. abc against ABC shows the second stage: equal
// without case, then the byte 0x61 is greater than 0x41, which gives 1. A name that is the start
// of a longer one sorts first, as ab before abc.
TEST(EntryNames, CompareWithoutCaseThenByBytes)
{
    struct Case
    {
        const char *left, *right;
        int sign;
    };
    const Case cases[] = {
        {"a", "B", -1}, {"B", "a", 1},     {"A", "a", -1}, {"a", "A", 1}, {"abc", "ABC", 1},
        {"Z", "_", -1}, {"ab", "abc", -1}, {"é", "É", 1},  {"x", "x", 0}, {"日本", "本", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(compareEntryNames(QString::fromUtf8(c.left), QString::fromUtf8(c.right)), c.sign)
            << c.left << " vs " << c.right;
}

TEST_F(BreadcrumbTest, ALongSubfolderMenuScrollsWithinTheScreen)
{
    root.dir("many");
    // Padded to two digits, sub00 to sub89, so that name order and number order agree and the
    // first entry is known.
    for (int i = 0; i < 90; ++i)
        root.dir("many/sub" + QByteArray::number(i).rightJustified(2, '0'));
    ASSERT_TRUE(w.show(root.path() + QStringLiteral("many/")));
    SmartPath *bar = w.form->rkSmartPath1;
    bar->showSubfolders(int(bar->segmentTexts().size()) - 1);
    // Waits until the menu is on the screen and not just made, because its height and its entries'
    // places are measured below.
    ASSERT_TRUE(QTest::qWaitFor([bar] { return bar->subfolderMenu() && bar->subfolderMenu()->isVisible(); }, 10000));
    QMenu *menu = bar->subfolderMenu();
    ASSERT_EQ(menu->actions().size(), 90);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("sub00"));
    const QRect area = menu->screen()->availableGeometry();
    EXPECT_LE(menu->height(), area.height());
    // One column: the first and the last entry lie one above the other.
    EXPECT_EQ(menu->actionGeometry(menu->actions().first()).left(),
              menu->actionGeometry(menu->actions().last()).left());
    menu->close();
}

} // namespace

namespace {

// A name cut short by its column shows whole in a tooltip; one that fits
// shows none. The rows of hidden entries and links carry what their drawing needs.
TEST_F(BreadcrumbTest, ACutNameShowsWholeInItsTooltip)
{
    root.file("a-rather-long-file-name-that-will-not-fit.txt", 1);
    root.file(".hidden.txt", 1);
    root.symlink("a-rather-long-file-name-that-will-not-fit.txt", "link.txt");
    ASSERT_TRUE(w.show(root.path()));
    FileListView *list = w.form->folderView()->view();
    auto *report = list->reportView();
    // Looked up by name, so the test doesn't depend on how the rows are sorted.
    const int row = int(w.rowNames().indexOf(QStringLiteral("a-rather-long-file-name-that-will-not-fit.txt")));
    ASSERT_GE(row, 0);
    const QModelIndex index = report->model()->index(row, 0);
    // Sends the tooltip event for the middle of the row's name cell and returns the tip's text, or
    // an empty string when none is up. Old tips are hidden first; one still fading would otherwise
    // be taken for the answer.
    const auto tipAt = [&] {
        // Whatever tip is up goes at once (hideText lets it fade).
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->inherits("QTipLabel"))
                top->hide();
        const QPoint at = report->visualRect(index).center();
        QHelpEvent help(QEvent::ToolTip, at, report->viewport()->mapToGlobal(at));
        QApplication::sendEvent(report->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The same row at two widths: 60 pixels cut the name, 600 hold it whole.
    list->setColumnWidth(0, 60);
    EXPECT_TRUE(list->isTextCut(index));
    // The tip repeats the text of the name column, which leaves out the extension, so ".txt" is
    // missing here.
    EXPECT_EQ(tipAt(), QStringLiteral("a-rather-long-file-name-that-will-not-fit"));
    list->setColumnWidth(0, 600);
    EXPECT_FALSE(list->isTextCut(index));
    EXPECT_EQ(tipAt(), QString());

    const QAbstractItemModel *model = report->model();
    // Reads the attribute bits the model hands out for drawing. They are tested one by one with a
    // mask, since a row may have others set as well.
    const auto attributes = [&](const char *name) {
        return model->index(int(w.rowNames().indexOf(QString::fromUtf8(name))), 0)
            .data(FileListModel::AttributesRole)
            .toInt();
    };
    EXPECT_TRUE(attributes(".hidden.txt") & platform::faHidden);
    EXPECT_TRUE(attributes("link.txt") & platform::faReparsePoint);
    // The link points to a file whose name doesn't start with a dot, and neither does its own, so
    // it must not be drawn as hidden.
    EXPECT_FALSE(attributes("link.txt") & platform::faHidden);
}

} // namespace
