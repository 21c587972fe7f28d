// Drops onto the list and the folder tree of a real window, as another
// program (or the list itself) delivers them, and the drag out of the list.
#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "support/core/ScopedEnvironment.h"
#include "support/ui/Fixtures.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zelk;
using namespace zelk::test;

namespace {

// Each value names a spot that dropUrls turns into a point: the rows are "sub" and "here.txt", the
// node is "T2", and the two empty spots lie 3 pixels above the bottom edge of their viewport.
enum class Where { ListEmpty, ListFolderRow, ListFileRow, TreeNode, TreeBelowLast };

// Events go straight to the viewports with sendEvent, so no mouse or drag loop is involved, and a
// test reads the answer from the event's own accepted flag and drop action. What happens to the
// files comes later, from a command that runs on after the drop event has returned; a test
// therefore calls settle() before it looks at the disk.
class DragDropTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // "sub" and "here.txt" are fixed names: rowPoint finds the drop targets by them. The 5
        // bytes of here.txt are checked again on its copy.
        shown.dir("sub");
        shown.file("here.txt", 5);
        tree.dir("T1");
        tree.dir("T2");
        src.file("x.txt", 7);
        src.dir("folder");
        src.file("folder/inner.txt", 3);
        // The points for the drops come from the rectangles of rows and nodes, so the window has
        // to be on screen before a test asks for them. A failed ASSERT here keeps the test body
        // from running.
        w.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
        ASSERT_TRUE(w.show(shown.path()));
        // The tree shows T1 and T2 as top-level nodes, and node() searches that level alone.
        w.form->BuildFolderTree(tree.path());
        ASSERT_TRUE(w.settleTree());
    }

    // In an item view the viewport receives the drag events, and visualRect uses the viewport's
    // coordinates, so the points need no mapping. This is the viewport of the report; a test that
    // switches to the compact list takes it from currentView() instead.
    QWidget *listPort() const { return w.form->folderView()->view()->reportView()->viewport(); }
    QWidget *treePort() const { return w.form->TreeView1->viewport(); }
    // Returns null for an unknown name. dropUrls passes the result on unchecked, so "T2" has to be
    // in the tree before a drop on Where::TreeNode.
    QTreeWidgetItem *node(const QString &name) const
    {
        for (int i = 0; i < w.form->TreeView1->topLevelItemCount(); ++i)
            if (w.form->TreeView1->topLevelItem(i)->text(0) == name)
                return w.form->TreeView1->topLevelItem(i);
        return nullptr;
    }
    // The centre of the name's cell in column 0, in viewport coordinates. The row is looked up at
    // each call because drops and reloads can shift it; the name has to be listed at that moment.
    QPoint rowPoint(const QString &name) const
    {
        const QModelIndex index = w.form->folderView()->model()->index(w.rowOf(name), 0);
        return w.form->folderView()->view()->reportView()->visualRect(index).center();
    }

    // Drops the paths at the place with the keys held; the source offers
    // copy, move and link. False when the place refused the drag (the
    // drop then never reaches it).
    bool drop(const QStringList &paths, Where where, Qt::KeyboardModifiers keys)
    {
        QList<QUrl> urls;
        for (const QString &p : paths)
            urls << QUrl::fromLocalFile(p);
        return dropUrls(urls, where, keys);
    }
    // Sends an enter and, if that is accepted, a drop at the same point, with no move event
    // between them. It takes URLs and not paths so that a test can hand over percent-encoded names
    // that fromLocalFile would never produce.
    bool dropUrls(const QList<QUrl> &urls, Where where, Qt::KeyboardModifiers keys)
    {
        // The events carry only a pointer to this object, which is gone when the function returns.
        // The window therefore has to take the URLs out during the drop event, as its command may
        // still be running later.
        QMimeData data;
        data.setUrls(urls);
        QWidget *port = where == Where::TreeNode || where == Where::TreeBelowLast ? treePort() : listPort();
        QPoint at;
        switch (where) {
        // In a viewport 300 pixels high this is y = 297, which is far below the few short rows of
        // the fixture.
        case Where::ListEmpty: at = QPoint(5, port->height() - 3); break;
        case Where::ListFolderRow: at = rowPoint(QStringLiteral("sub")); break;
        case Where::ListFileRow: at = rowPoint(QStringLiteral("here.txt")); break;
        case Where::TreeNode: at = w.form->TreeView1->visualItemRect(node(QStringLiteral("T2"))).center(); break;
        case Where::TreeBelowLast: at = QPoint(5, port->height() - 3); break;
        }
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        // A QDragEnterEvent starts out ignored, so an accepted one proves that the view took it.
        QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(port, &enter);
        if (!enter.isAccepted())
            return false;
        // The source is never told "move": it could delete its files while
        // the move made here still runs.
        EXPECT_NE(enter.dropAction(), Qt::MoveAction);
        QDropEvent event(QPointF(at), offered, &data, Qt::LeftButton, keys);
        // The two checks belong together: the drop is accepted, so the items were taken, yet its
        // action is IgnoreAction, which is what a source would get back from its drag. A source
        // that deletes its files after a "move" then has no reason to do so.
        QCoreApplication::sendEvent(port, &event);
        EXPECT_TRUE(event.isAccepted());
        EXPECT_EQ(event.dropAction(), Qt::IgnoreAction) << "the source must not act on the files after the drop";
        return true;
    }
    // Waits until the drop's command (and a worker's look at the file
    // systems) has ended.
    bool settle()
    {
        // The order matters. A drop may first need a worker to compare file systems, and until
        // that ends the number of running commands can be 0 because none has started. So the
        // workers come first, then the commands, then the workers those may have left behind, and
        // the count is read once more at the end.
        return w.settleWorkers() && QTest::qWaitFor([this] { return w.form->runningFileOperations() == 0; }, 20000)
            && w.settleWorkers() && w.form->runningFileOperations() == 0;
    }

    // `shown` is the folder in the list, `tree` the parent of the tree's nodes, and `src` plays
    // the folder of the other program. FixtureDir::path() ends in a slash, which is why names are
    // appended to it directly throughout.
    Window w;
    FixtureDir shown, tree, src;
};

} // namespace

TEST_F(DragDropTest, DropsCopyOrMoveWhereAndAsAsked)
{
    struct Case
    {
        const char *what;
        Where where;
        Qt::KeyboardModifiers keys;
        const char *into; // relative to the fixture that receives; empty: nothing happens
        bool moved;
    };
    // A file row is no target of its own, so a drop there lands in the shown folder. The case
    // without keys expects a move because the source and the target are both fixture folders on
    // one file system.
    const Case cases[] = {
        {"list, empty space, Ctrl", Where::ListEmpty, Qt::ControlModifier, "shown", false},
        {"list, folder row, Shift", Where::ListFolderRow, Qt::ShiftModifier, "shown/sub", true},
        {"list, file row, Ctrl", Where::ListFileRow, Qt::ControlModifier, "shown", false},
        {"list, no keys, one file system", Where::ListEmpty, {}, "shown", true},
        {"list, Ctrl+Shift (link)", Where::ListEmpty, Qt::ControlModifier | Qt::ShiftModifier, "", false},
        {"tree node, Ctrl", Where::TreeNode, Qt::ControlModifier, "tree/T2", false},
        {"tree node, Shift", Where::TreeNode, Qt::ShiftModifier, "tree/T2", true},
        {"tree node, link", Where::TreeNode, Qt::ControlModifier | Qt::ShiftModifier, "", false},
        {"tree, below the last node", Where::TreeBelowLast, Qt::ControlModifier, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own source, since a case that moves empties it.
        FixtureDir from;
        from.file("x.txt", 7);
        from.dir("folder");
        from.file("folder/inner.txt", 3);
        const QString basePath = w.form->BasePath;
        // Ctrl and Shift together ask for a link. Only the list refuses that at the enter event,
        // so drop() returns false for one case of the table and true for the other eight.
        const bool link = c.keys == (Qt::ControlModifier | Qt::ShiftModifier);
        // The list does not take links; the tree takes them and does nothing.
        EXPECT_EQ(drop({from.path() + "x.txt", from.path() + "folder"}, c.where, c.keys),
                  !(link && c.where == Where::ListEmpty));
        ASSERT_TRUE(settle());
        EXPECT_EQ(w.form->BasePath, basePath) << "a drop never opens another folder";
        const QString into = QString::fromUtf8(c.into);
        // Three cases come here: the link onto the list, the link onto a node, and the spot below
        // the last node. The last two are accepted as drags, so only the files can show that
        // nothing was done.
        if (into.isEmpty()) {
            EXPECT_TRUE(QFileInfo(from.path() + "x.txt").isFile());
            EXPECT_FALSE(QFileInfo::exists(shown.path() + "x.txt"));
            EXPECT_FALSE(QFileInfo::exists(tree.path() + "T2/x.txt"));
            continue;
        }
        // Swaps the label at the front for the real path: "shown/sub" loses 6 characters and
        // leaves "sub", "tree/T2" loses 5 and leaves "T2". A plain "shown" is shorter than 6, so
        // mid() gives an empty string and the base is the fixture's path itself.
        const QString base =
            into.startsWith(QStringLiteral("shown")) ? shown.path() + into.mid(6) : tree.path() + into.mid(5);
        // The fixture's path already has its slash, while a base that ends in "sub" or "T2" needs
        // one before names can be appended.
        const QString folder = base.isEmpty() || base.endsWith(u'/') ? base : base + u'/';
        EXPECT_TRUE(QFileInfo(folder + "x.txt").isFile()) << folder.toStdString();
        EXPECT_TRUE(QFileInfo(folder + "folder/inner.txt").isFile());
        // A copy leaves both sources in place and a move takes both away, the folder included.
        EXPECT_EQ(QFileInfo::exists(from.path() + "x.txt"), !c.moved);
        EXPECT_EQ(QFileInfo::exists(from.path() + "folder"), !c.moved);
        // Clear the way for the next case.
        QFile::remove(folder + "x.txt");
        QDir(folder + "folder").removeRecursively();
    }
}

TEST_F(DragDropTest, ATreeDropSelectsTheNodeWithoutOpeningIt)
{
    // Read before the drop, so that the later comparison shows whether the list went to another
    // folder. The tree's current item does change, to T2, and the two are checked separately for
    // that reason.
    const QString basePath = w.form->BasePath;
    drop({src.path() + "x.txt"}, Where::TreeNode, Qt::ControlModifier);
    ASSERT_TRUE(settle());
    EXPECT_EQ(w.form->TreeView1->currentItem(), node(QStringLiteral("T2")));
    EXPECT_EQ(w.form->BasePath, basePath);
    EXPECT_TRUE(QFileInfo(tree.path() + "T2/x.txt").isFile());
}

TEST_F(DragDropTest, OntoTheirOwnFolderAMoveChangesNothingAndACtrlDropMakesCopies)
{
    // The shown folder's own rows dropped onto empty space.
    struct Case
    {
        const char *what;
        Qt::KeyboardModifiers keys;
        QStringList after;
    };
    // The cases run one after the other in the same folder with nothing cleaned up between them.
    // The two moves have to leave it as it was, or the next case fails; Ctrl adds files and so has
    // to come last.
    const Case cases[] = {
        {"Shift", Qt::ShiftModifier, {"here.txt", "sub"}},
        {"no keys", {}, {"here.txt", "sub"}},
        {"Ctrl", Qt::ControlModifier, {"here - コピー.txt", "here.txt", "sub", "sub - コピー"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        drop({shown.path() + "here.txt", shown.path() + "sub"}, Where::ListEmpty, c.keys);
        ASSERT_TRUE(settle());
        // A move onto its own place must not be treated as a name conflict either, so neither a
        // question nor a message may appear.
        EXPECT_TRUE(w.dialogs->fileQuestions.isEmpty());
        EXPECT_TRUE(w.dialogs->messages.isEmpty());
        // Hidden entries are included, so that a temporary file left under a dotted name would
        // show up as a difference.
        QStringList names = QDir(shown.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        names.sort();
        QStringList expected = c.after;
        expected.sort();
        EXPECT_EQ(names, expected);
    }
    // The dropped "sub" and "here.txt" must not have ended up inside "sub", and the copy of
    // here.txt has to hold all 5 bytes.
    EXPECT_TRUE(QDir(shown.path() + "sub").isEmpty());
    EXPECT_EQ(QFileInfo(shown.path() + "here - コピー.txt").size(), 5);
}

TEST_F(DragDropTest, AFolderDroppedOntoItselfIsRefusedAsAPasteOfItIs)
{
    // The message says that folder "sub" cannot be put into itself or one of its subfolders; %1
    // takes the verb, コピー for a copy and 移動 for a move, so the text also shows which action the
    // keys chose.
    const QString intoSub =
        QStringLiteral("フォルダー「sub」を、そのフォルダー自身またはそのサブフォルダーに%1することはできません。");
    // QFileInfo::fileName() is empty for a path that ends in a slash: "/tmp/abc/" gives "",
    // "/tmp/abc" gives "abc". Hence the slash is cut off first.
    const QString shownName = QFileInfo(shown.path().chopped(1)).fileName();
    struct Case
    {
        const char *what;
        QStringList items;
        Where where;
        Qt::KeyboardModifiers keys;
        QString message;
    };
    // The third case puts here.txt beside the folder that cannot be moved; the checks below expect
    // that file to stay as well, so one refused item stops the whole drop. The fourth drops the
    // shown folder, given with its trailing slash, onto its own child "sub".
    const Case cases[] = {
        {"onto its own row, Ctrl",
         {shown.path() + "sub"},
         Where::ListFolderRow,
         Qt::ControlModifier,
         intoSub.arg(QStringLiteral("コピー"))},
        {"onto its own row, Shift",
         {shown.path() + "sub"},
         Where::ListFolderRow,
         Qt::ShiftModifier,
         intoSub.arg(QStringLiteral("移動"))},
        {"onto its own row, no keys",
         {shown.path() + "sub", shown.path() + "here.txt"},
         Where::ListFolderRow,
         {},
         intoSub.arg(QStringLiteral("移動"))},
        {"onto a folder of its own",
         {shown.path()},
         Where::ListFolderRow,
         Qt::ControlModifier,
         QStringLiteral("フォルダー「%1」を、そのフォルダー自身またはそのサブフォルダーにコピーすることはできません。")
             .arg(shownName)},
        {"onto its own node of the tree",
         {tree.path() + "T2"},
         Where::TreeNode,
         Qt::ShiftModifier,
         QStringLiteral("フォルダー「T2」を、そのフォルダー自身またはそのサブフォルダーに移動することはできません。")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The comparison below is with a list of exactly one message, so those of the earlier
        // cases have to go first.
        w.dialogs->messages.clear();
        drop(c.items, c.where, c.keys);
        ASSERT_TRUE(settle());
        EXPECT_EQ(w.dialogs->messages, QStringList{c.message});
        // Nothing of the drop was done.
        EXPECT_TRUE(QDir(shown.path() + "sub").isEmpty());
        EXPECT_TRUE(QFileInfo(shown.path() + "here.txt").isFile());
        EXPECT_TRUE(QDir(tree.path() + "T2").isEmpty());
    }
}

TEST_F(DragDropTest, ADropWithoutKeysMovesWhatSharesTheFileSystemCopiesTheRestAndUndoesAsOne)
{
    // Sends what is kept under XDG_DATA_HOME during this test to a temporary folder. The
    // environment object is declared before that folder and so outlives it.
    ScopedEnvironment env;
    FixtureDir data;
    env.set("XDG_DATA_HOME", data.nativePath());
    // A file system of its own: /dev/shm, where it is a tmpfs.
    QTemporaryDir other(QStringLiteral("/dev/shm/zelk-drop-XXXXXX"));
    // The word `struct` is required, because stat is also the name of the function called below.
    struct stat disk
    {
    }, tmpfs{};
    // Two paths lie on one file system when their st_dev is equal, and then there would be nothing
    // to tell apart. The test is skipped in that case, and also when /dev/shm cannot hold the
    // folder or either stat call fails.
    if (!other.isValid() || ::stat(src.nativePath().constData(), &disk) != 0
        || ::stat(QFile::encodeName(other.path()).constData(), &tmpfs) != 0 || disk.st_dev == tmpfs.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    const QString far = other.path() + QStringLiteral("/far.txt");
    writeFile(far, "tmpfs");

    // Either order: the first item decides nothing for the others.
    for (const bool farFirst : {true, false}) {
        SCOPED_TRACE(farFirst ? "the tmpfs's file first" : "the disk's file first");
        // Both rounds use the same two files. The second round works only because the undo at the
        // end of the first puts x.txt back into `src` and takes both items out of the shown
        // folder.
        const QStringList items =
            farFirst ? QStringList{far, src.path() + "x.txt"} : QStringList{src.path() + "x.txt", far};
        ASSERT_TRUE(drop(items, Where::ListEmpty, {}));
        ASSERT_TRUE(settle());
        EXPECT_TRUE(QFileInfo(shown.path() + "x.txt").isFile());
        EXPECT_FALSE(QFileInfo::exists(src.path() + "x.txt")) << "the disk's file is moved";
        EXPECT_EQ(readFile(shown.path() + "far.txt"), "tmpfs");
        EXPECT_EQ(readFile(far), "tmpfs") << "the tmpfs's file is copied and stays";
        // The label reads "move and copy (2 items)": both kinds of transfer sit in a single undo
        // entry.
        EXPECT_EQ(w.form->fileCommands()->undoLabel(), QStringLiteral("移動とコピー (2 個の項目)"));

        // One undo takes back both.
        QSignalSpy done(w.form.get(), &TForm1::fileCommandDone);
        w.form->UndoCmdExecute();
        // wait() counts only signals that arrive after it is called. The count covers an undo that
        // has already reported by then.
        ASSERT_TRUE(done.wait(20000) || done.count() > 0);
        ASSERT_TRUE(settle());
        EXPECT_TRUE(QFileInfo(src.path() + "x.txt").isFile());
        EXPECT_FALSE(QFileInfo::exists(shown.path() + "x.txt"));
        EXPECT_FALSE(QFileInfo::exists(shown.path() + "far.txt"));
        EXPECT_EQ(readFile(far), "tmpfs");
        // After one undo nothing is left to take back, so the move and the copy cannot have been
        // two entries.
        EXPECT_FALSE(w.form->fileCommands()->canUndo());
    }
}

TEST_F(DragDropTest, AUrlWithAnEncodedNulOrSlashInANameDropsNothing)
{
    // "x.txt%00junk" would reach the system as "x.txt"; "folder%2Finner.txt"
    // names a file "folder/inner.txt" that no folder can hold.
    const QByteArray base = QUrl::fromLocalFile(src.path()).toEncoded();
    // The names are appended in encoded form and read with fromEncoded. fromLocalFile would escape
    // the percent sign itself, and "%00" would become three ordinary characters of the name.
    for (const QByteArray &name : {QByteArray("x.txt%00junk"), QByteArray("folder%2Finner.txt")}) {
        SCOPED_TRACE(name.constData());
        // False means that the list refused the drag at the enter event, before any drop was sent.
        EXPECT_FALSE(dropUrls(QList<QUrl>{QUrl::fromEncoded(base + name)}, Where::ListEmpty, Qt::ControlModifier))
            << "there is nothing to take";
        ASSERT_TRUE(settle());
        EXPECT_EQ(QDir(shown.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  (QStringList{"here.txt", "sub"}));
    }
    // Beside a good one, the good one is taken alone.
    EXPECT_TRUE(
        dropUrls(QList<QUrl>{QUrl::fromEncoded(base + "x.txt%00junk"), QUrl::fromLocalFile(src.path() + "x.txt")},
                 Where::ListEmpty, Qt::ControlModifier));
    ASSERT_TRUE(settle());
    EXPECT_EQ(QDir(shown.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"here.txt", "sub", "x.txt"}));
}

TEST_F(DragDropTest, ADropFromAnotherProgramSelectsTheFirstItemAfterTheReload)
{
    drop({src.path() + "x.txt"}, Where::ListEmpty, Qt::ControlModifier);
    // Checked before settle(): the path of the first source is noted during the drop event itself,
    // not when the copy ends.
    EXPECT_EQ(w.form->CopyNameStr, src.path() + "x.txt");
    ASSERT_TRUE(settle());
    // The end of the copy and the end of the list's reload are two events. The selection is read
    // only when the new row exists and no listing is in progress.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w.rowOf(QStringLiteral("x.txt")) >= 0 && !w.form->folderView()->isListing(); }, 20000));
    EXPECT_EQ(w.selectedNames(), QStringList{"x.txt"});
}

TEST_F(DragDropTest, ADragOffersTheSelectedPathsAndBecomesThePasteList)
{
    w.selectNames({"sub", "here.txt"});
    QSignalSpy offered(w.form.get(), &TForm1::dragOffered);
    // The view's signal is raised directly, in place of a mouse press and movement. The form
    // answers with dragOffered, which carries the URLs and the allowed actions.
    emit w.form->folderView()->view()->dragStarting();
    ASSERT_EQ(offered.count(), 1);
    EXPECT_EQ(offered[0][0].value<QList<QUrl>>(),
              (QList<QUrl>{QUrl::fromLocalFile(shown.path() + "sub"), QUrl::fromLocalFile(shown.path() + "here.txt")}));
    // Links are not offered, unlike by the foreign source that dropUrls plays.
    EXPECT_EQ(offered[0][1].value<Qt::DropActions>(), Qt::CopyAction | Qt::MoveAction);
    // The same two items, in the same order, now as plain paths.
    EXPECT_EQ(w.form->SelectList, (QStringList{shown.path() + "sub", shown.path() + "here.txt"}));

    // With nothing selected there is nothing to drag.
    w.selectNames({});
    emit w.form->folderView()->view()->dragStarting();
    // The spy still holds the first offer, so a count of 1 means that no second one was made.
    EXPECT_EQ(offered.count(), 1);
}

namespace {

// Pixels that differ between two pictures of one view inside `rect`.
int changedPixels(const QImage &a, const QImage &b, const QRect &rect)
{
    int changed = 0;
    // Cutting the rectangle to both pictures keeps pixel() within their bounds. QRect's bottom()
    // and right() are the last row and column inside it, hence the <= in the loops; an empty
    // rectangle yields 0.
    const QRect inside = rect & a.rect() & b.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            changed += a.pixel(x, y) != b.pixel(x, y);
    return changed;
}

} // namespace

TEST_F(DragDropTest, ADragOverTheListMarksTheFolderThatWouldTakeTheItems)
{
    src.file("more.txt", 1);
    for (const bool listMode : {false, true}) {
        SCOPED_TRACE(listMode ? "compact list" : "report");
        FileListView *list = w.form->folderView()->view();
        list->setListMode(listMode);
        QAbstractItemView *view = list->currentView();
        QWidget *port = view->viewport();
        // The report and the compact list each keep a highlight of their own, so the one in use is
        // asked, anew at each call.
        const auto mark = [&] {
            return listMode ? list->listView()->dropHighlight() : list->reportView()->dropHighlight();
        };
        // In the report the mark may cover the whole line, so the cell of column 0 is widened to
        // the viewport's width. In the compact list an item is only as large as its cell.
        const auto rowRect = [&](const QString &name) {
            const QRect cell = view->visualRect(w.form->folderView()->model()->index(w.rowOf(name), 0));
            return listMode ? cell : QRect(0, cell.top(), port->width(), cell.height());
        };
        const QPoint onSub = rowRect(QStringLiteral("sub")).center();
        const QPoint onFile = rowRect(QStringLiteral("here.txt")).center();
        const QPoint onEmpty(port->width() - 3, port->height() - 3);
        // Lets the work left over from switching the view finish, so that the reference picture
        // differs from later ones by the mark alone.
        QCoreApplication::processEvents();
        const QImage unmarked = port->grab().toImage();

        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(src.path() + "x.txt")});
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QDragEnterEvent enter(onEmpty, offered, &data, Qt::LeftButton, Qt::ControlModifier);
        QCoreApplication::sendEvent(port, &enter);
        ASSERT_TRUE(enter.isAccepted());
        EXPECT_EQ(mark().kind(), DropHighlight::Kind::List) << "into the shown folder: the list itself";

        struct Step
        {
            const char *what;
            QPoint at;
            Qt::KeyboardModifiers keys;
            DropHighlight::Kind kind;
            int row;
        };
        // The steps build on each other: a refused move has to clear the mark of the step before,
        // and the next move has to be accepted again. The last one ends on "sub", because the
        // picture taken afterwards expects that row to be marked. `row` is -1 wherever no single
        // row is marked.
        const Step steps[] = {
            {"over a folder row", onSub, Qt::ControlModifier, DropHighlight::Kind::Row, w.rowOf(QStringLiteral("sub"))},
            {"over a file row", onFile, Qt::ControlModifier, DropHighlight::Kind::List, -1},
            {"with the link keys, which the list does not take", onSub, Qt::ControlModifier | Qt::ShiftModifier,
             DropHighlight::Kind::None, -1},
            {"over empty space", onEmpty, {}, DropHighlight::Kind::List, -1},
            {"over the folder row again", onSub, {}, DropHighlight::Kind::Row, w.rowOf(QStringLiteral("sub"))},
        };
        for (const Step &step : steps) {
            SCOPED_TRACE(step.what);
            QDragMoveEvent move(step.at, offered, &data, Qt::LeftButton, step.keys);
            QCoreApplication::sendEvent(port, &move);
            EXPECT_EQ(move.isAccepted(), step.kind != DropHighlight::Kind::None);
            EXPECT_EQ(mark().kind(), step.kind);
            EXPECT_EQ(mark().row(), step.row);
        }
        // What is marked is drawn: the folder's row, and no other.
        const QImage marked = port->grab().toImage();
        EXPECT_GT(changedPixels(unmarked, marked, rowRect(QStringLiteral("sub"))), 0);
        EXPECT_EQ(changedPixels(unmarked, marked, rowRect(QStringLiteral("here.txt"))), 0);

        // Leaving clears it, and so does the drop.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(port, &leave);
        EXPECT_EQ(mark().kind(), DropHighlight::Kind::None);
        // Compares the whole viewport with the picture from before the drag, so no trace of a mark
        // may remain anywhere.
        EXPECT_EQ(changedPixels(unmarked, port->grab().toImage(), port->rect()), 0);
        // An enter directly over a folder marks its row at once, without waiting for a move event.
        QDragEnterEvent again(onSub, offered, &data, Qt::LeftButton, Qt::ControlModifier);
        QCoreApplication::sendEvent(port, &again);
        EXPECT_EQ(mark().kind(), DropHighlight::Kind::Row);
        QDropEvent dropped(QPointF(onSub), offered, &data, Qt::LeftButton, Qt::ControlModifier);
        QCoreApplication::sendEvent(port, &dropped);
        // The mark is gone as soon as the drop event returns, before the copy has been waited for.
        EXPECT_EQ(mark().kind(), DropHighlight::Kind::None);
        ASSERT_TRUE(settle());
        EXPECT_TRUE(QFileInfo(shown.path() + "sub/x.txt").isFile());
        // Ctrl copied the file, so the source is still there for the second round; without this
        // removal that round would meet an existing x.txt in "sub".
        QFile::remove(shown.path() + "sub/x.txt");
    }
}

TEST_F(DragDropTest, TheListMarkedAsTheTargetIsDrawnAlsoWhenItHasNoRows)
{
    FixtureDir empty;
    ASSERT_TRUE(w.show(empty.path()));
    for (const bool listMode : {false, true}) {
        SCOPED_TRACE(listMode ? "compact list" : "report");
        FileListView *list = w.form->folderView()->view();
        list->setListMode(listMode);
        QWidget *port = list->currentView()->viewport();
        QCoreApplication::processEvents();
        const QImage unmarked = port->grab().toImage();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(src.path() + "x.txt")});
        // With no rows in the folder any point is empty space, so (10, 10) is as good as another.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                              Qt::ControlModifier);
        QCoreApplication::sendEvent(port, &enter);
        ASSERT_TRUE(enter.isAccepted());
        // The kind of highlight alone would not prove that anything is painted when there is no
        // row to paint, so the pictures are compared.
        EXPECT_GT(changedPixels(unmarked, port->grab().toImage(), port->rect()), 0);
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(port, &leave);
        EXPECT_EQ(changedPixels(unmarked, port->grab().toImage(), port->rect()), 0);
    }
}
