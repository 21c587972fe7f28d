// The thumbnail view: a third view over the list's rows, switched by its
// own button and key, its pictures found or made off the window's thread.
#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "ui/listing/FolderView.h"
#include "ui/listing/ThumbnailView.h"
#include "ui/preview/ThumbnailStore.h"
#include "core/base/TaskRunner.h"
#include "core/preview/ThumbnailNames.h"
#include "support/core/ScopedEnvironment.h"
#include "support/ui/Fixtures.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

using namespace zelk;
using namespace zelk::test;

namespace {

// The shared thumbnail cache of the test's own: set before the window is
// made, so that nothing is written under the user's cache.
struct CacheHome
{
    // Members are built in the order they are declared, so dir exists before this body sets the
    // variable through env, and env is destroyed before dir.
    CacheHome()
    {
        // The variable takes the folder without its closing slash, while root() below counts on
        // dir.path() ending in one: "/tmp/x/" is exported as "/tmp/x" and root() gives
        // "/tmp/x/thumbnails/".
        QString path = dir.path();
        if (path.endsWith(u'/'))
            path.chop(1);
        env.set("XDG_CACHE_HOME", QFile::encodeName(path));
    }
    QString root() const { return dir.path() + QStringLiteral("thumbnails/"); }
    FixtureDir dir;
    ScopedEnvironment env;
};

// A picture whose left half is red and right half blue.
void writePicture(const QString &path, QSize size, QColor left = Qt::red, QColor right = Qt::blue)
{
    // A new QImage holds undefined pixels, so the two fills must cover the whole picture. The
    // right one takes the width left over rather than half again: a width of 5 splits into 2 and
    // 3, with no column left unpainted.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, size.width() / 2, size.height(), left);
    p.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), right);
    p.end();
    // A failure here returns from this helper alone. The calling test goes on and fails later, at
    // whatever needed the picture.
    ASSERT_TRUE(image.save(path, "PNG"));
}

class ThumbnailViewTest : public ::testing::Test
{
protected:
    // The files are written before the window lists the folder, so the first listing already has
    // them.
    void SetUp() override
    {
        ASSERT_TRUE(w.settle());
        dir.dir("sub");
        dir.file("notes.txt", 10);
        writePicture(dir.path() + "photo.png", QSize(300, 200));
        showWindow();
    }
    // Kept apart from SetUp because a test that calls w.restart() has to show the window and list
    // the folder again. The accessors below go through w.form at each call and hold no pointer
    // across that restart.
    void showWindow()
    {
        w.form->show();
        w.form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
        ASSERT_TRUE(w.show(dir.path()));
    }
    FileListView *list() const { return w.form->folderView()->view(); }
    ThumbnailView *grid() const { return list()->thumbnailView(); }
    ListViewKind kind() const { return w.form->folderView()->viewKind(); }
    // The row is looked up by name at the time of the call. Take a new index after another
    // listing, since the same name may then stand in another row.
    QModelIndex indexOf(const QString &name) const { return w.form->folderView()->model()->index(w.rowOf(name), 0); }
    ThumbnailStore *store() const { return w.form->folderView()->thumbnailStore(); }
    ThumbnailSize size() const { return w.form->folderView()->thumbnailSize(); }
    bool hasThumbnail(const QString &name) const
    {
        // The store may be null, so it is tested first. Only a thumbnail of the size now in use
        // counts: after a change of scale or of the large box, one held at the former size does
        // not satisfy this.
        return store() && !store()->thumbnail(dir.path() + name, size()).isNull();
    }
    // Waits until the file's thumbnail is in the store (or found to be none).
    bool waitFor(const QString &name, bool picture = true)
    {
        // With picture false, this waits for the store to say that the file has no thumbnail. That
        // is stronger than finding none, which is also true while the answer is still to come.
        return QTest::qWaitFor(
            [&] { return picture ? hasThumbnail(name) : store() && store()->unavailable(dir.path() + name, size()); },
            20000);
    }
    void switchToThumbnails()
    {
        // The button toggles, so call this only from another view; from the thumbnails the click
        // would leave them, and the assertion below would fail.
        w.form->ThumbnailBtn->click();
        ASSERT_EQ(kind(), ListViewKind::Thumbnails);
    }

    // The order of these members matters: cache sets the environment before w makes the window,
    // and is destroyed after it.
    CacheHome cache;
    Window w;
    FixtureDir dir;
};

} // namespace

TEST_F(ThumbnailViewTest, TheButtonAndTheKeySwitchToThumbnailsAndBackAndTheListButtonStillTogglesReportAndList)
{
    enum class Do { ThumbnailButton, ThumbnailKey, ListButton };
    struct Step
    {
        const char *what;
        Do action;
        ListViewKind shown;
        bool listPressed;
    };
    // Each step starts from the state the step before it left, so the order is part of the test.
    // The list button stays pressed while thumbnails cover the list, and this is what the key
    // returns to. Pressing it there releases it: pressed under Thumbnails becomes released and
    // Report.
    const Step steps[] = {
        {"thumbnail button from the report", Do::ThumbnailButton, ListViewKind::Thumbnails, false},
        {"key back to the report", Do::ThumbnailKey, ListViewKind::Report, false},
        {"list button: the list", Do::ListButton, ListViewKind::Compact, true},
        {"key from the list", Do::ThumbnailKey, ListViewKind::Thumbnails, true},
        {"key back to the list", Do::ThumbnailKey, ListViewKind::Compact, true},
        {"button from the list", Do::ThumbnailButton, ListViewKind::Thumbnails, true},
        {"list button in thumbnails toggles to the report", Do::ListButton, ListViewKind::Report, false},
        {"list button toggles to the list", Do::ListButton, ListViewKind::Compact, true},
        {"list button toggles to the report", Do::ListButton, ListViewKind::Report, false},
    };
    ASSERT_EQ(kind(), ListViewKind::Report);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        switch (step.action) {
        case Do::ThumbnailButton: w.form->ThumbnailBtn->click(); break;
        case Do::ListButton: w.form->ShowListBtn->click(); break;
        // The key goes to whichever view is current, so the shortcut is tried from the report, the
        // list and the thumbnails in turn.
        case Do::ThumbnailKey: QTest::keyClick(list()->currentView(), Qt::Key_T, Qt::ControlModifier); break;
        }
        EXPECT_EQ(kind(), step.shown);
        EXPECT_EQ(w.form->ShowListBtn->isChecked(), step.listPressed);
        EXPECT_EQ(w.form->ThumbnailBtn->isChecked(), step.shown == ListViewKind::Thumbnails);
        // Comparing two truth values checks both directions: the grid is current in the thumbnail
        // steps and is not current in the others.
        EXPECT_EQ(list()->currentView() == grid(), step.shown == ListViewKind::Thumbnails);
    }
    EXPECT_FALSE(w.form->ThumbnailBtn->toolTip().isEmpty());
}

TEST_F(ThumbnailViewTest, TheViewAndTheSizeSurviveARestartUnderTheirOwnKeys)
{
    // The list is chosen before the thumbnails so that there are two separate things to save:
    // List=1 for the view underneath and Show=1 for the one on top. With the report underneath, a
    // mix-up of the two keys could pass unseen.
    w.form->ShowListBtn->click();
    switchToThumbnails();
    w.form->LargeThumbCheck->setChecked(true);
    const int largeEdge = grid()->pictureEdge();
    // Picture edges are given for 96 dpi and grow with the scale: 256 stays 256 at 96 and becomes
    // 384 at 144.
    EXPECT_EQ(largeEdge, qRound(256 * w.form->ScaleValue / 96.0));
    ASSERT_TRUE(w.form->close());
    // Line ends are made alike first, because the next check matches the section's heading and
    // both keys as one run of text.
    const QByteArray text = readFile(w.settingsFile()).replace("\r\n", "\n");
    EXPECT_TRUE(text.contains("[Thumbnail]\nShow=1\nLarge=1\n")) << text.constData();
    // The list button's key keeps saying list or report.
    EXPECT_TRUE(text.contains("\nList=1\n")) << text.constData();

    w.restart();
    showWindow();
    EXPECT_EQ(kind(), ListViewKind::Thumbnails);
    EXPECT_TRUE(w.form->ThumbnailBtn->isChecked());
    EXPECT_TRUE(w.form->LargeThumbCheck->isChecked());
    EXPECT_EQ(grid()->pictureEdge(), largeEdge);
    // Leaving the thumbnails goes to the view the list button kept.
    w.form->ThumbnailBtn->click();
    EXPECT_EQ(kind(), ListViewKind::Compact);

    w.form->LargeThumbCheck->setChecked(false);
    EXPECT_EQ(grid()->pictureEdge(), qRound(128 * w.form->ScaleValue / 96.0));
}

TEST_F(ThumbnailViewTest, TheSameRowsAndSelectionAsTheReportAndTheKeysMoveTheCurrentRow)
{
    for (int i = 0; i < 12; ++i)
        dir.file(QByteArray("f") + QByteArray::number(i + 10) + ".txt", 1);
    ASSERT_TRUE(w.show(dir.path()));
    w.selectNames({QStringLiteral("f12.txt"), QStringLiteral("f14.txt")});
    // NoUpdate moves the current row without touching the selection, so both names stay selected
    // for the comparison after the switch.
    list()->selectionModel()->setCurrentIndex(indexOf(QStringLiteral("f12.txt")), QItemSelectionModel::NoUpdate);
    const QStringList selected = w.selectedNames();
    switchToThumbnails();

    EXPECT_EQ(grid()->model(), list()->reportView()->model());
    EXPECT_EQ(grid()->selectionModel(), list()->reportView()->selectionModel());
    EXPECT_EQ(grid()->model()->rowCount(), int(w.form->FileList.size()));
    EXPECT_EQ(w.selectedNames(), selected);
    EXPECT_EQ(grid()->currentIndex().row(), w.rowOf(QStringLiteral("f12.txt")));
    // Goes from row to cell and back: the centre of each row's cell must lead to that same row,
    // which fails if cells overlap or are laid out in another order.
    for (int row = 0; row < grid()->model()->rowCount(); ++row)
        EXPECT_EQ(grid()->indexAt(grid()->visualRect(grid()->model()->index(row, 0)).center()).row(), row);

    // Right goes to the next cell, Down to the cell below it.
    int perLine = 0;
    // Cells of one line share a top edge, so counting rows until the top changes gives the cells
    // per line at the present window width. With 5 per line, Down from row 4 must reach row 9.
    const int firstLine = grid()->visualRect(grid()->model()->index(0, 0)).top();
    while (grid()->visualRect(grid()->model()->index(perLine, 0)).top() == firstLine)
        ++perLine;
    // Right moves one row on and Down a whole line further, so the row at the end of both moves
    // must exist; otherwise Down would have nowhere to go.
    ASSERT_GT(int(w.form->FileList.size()), w.rowOf(QStringLiteral("f12.txt")) + 1 + perLine);
    QTest::keyClick(grid(), Qt::Key_Right);
    EXPECT_EQ(grid()->currentIndex().row(), w.rowOf(QStringLiteral("f12.txt")) + 1);
    EXPECT_EQ(w.selectedNames(), QStringList{w.form->FileList[size_t(w.rowOf(QStringLiteral("f12.txt")) + 1)].name});
    QTest::keyClick(grid(), Qt::Key_Down);
    EXPECT_EQ(grid()->currentIndex().row(), w.rowOf(QStringLiteral("f12.txt")) + 1 + perLine);
    // Type-ahead finds a row by its name, as in the other views.
    QTest::keyClicks(grid(), QStringLiteral("note"));
    EXPECT_EQ(grid()->currentIndex().row(), w.rowOf(QStringLiteral("notes.txt")));
    // The status bar sums up what the thumbnail view selected.
    EXPECT_TRUE(w.form->statusText(1).startsWith(QStringLiteral("選択:1"))) << w.form->statusText(1).toStdString();

    // The views share one selection model, so the row found by typing must still be current in the
    // report.
    w.form->ThumbnailBtn->click();
    EXPECT_EQ(list()->reportView()->currentIndex().row(), w.rowOf(QStringLiteral("notes.txt")));
}

TEST_F(ThumbnailViewTest, ADropOntoAFolderCellGoesIntoIt)
{
    FixtureDir from;
    from.file("dropped.txt", 4);
    switchToThumbnails();
    QWidget *port = grid()->viewport();
    // visualRect gives viewport coordinates, which is why the drag events are sent to the viewport
    // and not to the grid itself.
    const QPoint at = grid()->visualRect(indexOf(QStringLiteral("sub"))).center();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(from.path() + "dropped.txt")});
    // Both copy and move are offered and Control asks for the copy, so the source file must still
    // be there at the end.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(port, &enter);
    ASSERT_TRUE(enter.isAccepted());
    // The folder's cell is marked as the one that would take the items.
    EXPECT_EQ(grid()->dropHighlight().row(), w.rowOf(QStringLiteral("sub")));
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(port, &drop);
    // The copy is not finished when the drop event returns, so the test waits for the file and
    // then for the workers before it looks at either folder.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(dir.path() + "sub/dropped.txt"); }, 20000));
    ASSERT_TRUE(w.settleWorkers());
    EXPECT_TRUE(QFileInfo::exists(from.path() + "dropped.txt")) << "a copy leaves the source";
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "dropped.txt"));
}

TEST_F(ThumbnailViewTest, APictureGetsItsThumbnailFromTheFixtureCacheAndOtherRowsKeepTheirIcon)
{
    switchToThumbnails();
    ASSERT_NE(store(), nullptr);
    // The spy is connected before the wait, so that a signal sent during it is recorded.
    QSignalSpy ready(store(), &ThumbnailStore::thumbnailReady);
    ASSERT_TRUE(waitFor(QStringLiteral("photo.png")));
    ASSERT_TRUE(waitFor(QStringLiteral("notes.txt"), false));
    EXPECT_TRUE(ready.contains(QVariantList{dir.path() + "photo.png"}));
    EXPECT_FALSE(hasThumbnail(QStringLiteral("notes.txt")));
    EXPECT_FALSE(hasThumbnail(QStringLiteral("sub")));
    // Written to the cache of the test's own.
    EXPECT_TRUE(QFileInfo::exists(thumbnailPath(cache.root(), size(), dir.path() + "photo.png")));

    // On screen: the picture's left half is red in its cell; the text
    // file's cell shows its icon, no red.
    const QImage shot = grid()->viewport()->grab().toImage();
    const auto reddish = [&](const QString &name) {
        const QRect cell = grid()->visualRect(indexOf(name));
        int red = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                // Cells are measured in logical pixels and the grab in device pixels. With a
                // viewport 800 wide and a grab 1600 wide, x 10 reads pixel 20. One sample is taken
                // per logical pixel, so the count does not grow with the screen's ratio.
                const QColor c = shot.pixelColor(x * shot.width() / grid()->viewport()->width(),
                                                 y * shot.height() / grid()->viewport()->height());
                red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
            }
        return red;
    };
    // With an edge of 128, the red half is about 64 by 85, or 5440 pixels, against a floor of
    // 2048. The text file's cell may hold at most 326, which leaves room for a few reddish pixels
    // in an icon.
    const int edge = grid()->pictureEdge();
    // About the half of a 128 by 85 picture.
    EXPECT_GT(reddish(QStringLiteral("photo.png")), edge * edge / 8);
    EXPECT_LT(reddish(QStringLiteral("notes.txt")), edge * edge / 50);
}

TEST_F(ThumbnailViewTest, AChangedPictureGetsItsThumbnailAgain)
{
    switchToThumbnails();
    ASSERT_TRUE(waitFor(QStringLiteral("photo.png")));
    const QImage before = store()->thumbnail(dir.path() + "photo.png", size()).toImage();
    EXPECT_EQ(before.pixelColor(2, before.height() / 2), QColor(Qt::red));
    // Another picture under the same name, of another size and time: a
    // listing in place (the watcher's) finds the row changed.
    writePicture(dir.path() + "photo.png", QSize(320, 200), Qt::green, Qt::green);
    QFile file(dir.path() + "photo.png");
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The time is set a minute ahead so that it differs from the first picture's even where file
    // times are coarse or both were written within the same moment.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    ASSERT_TRUE(w.show(dir.path()));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The store may hold nothing for a while, or still the red picture, so the wait goes
            // on until a pixel from the left half is green.
            const QPixmap now = store()->thumbnail(dir.path() + "photo.png", size());
            return !now.isNull() && now.toImage().pixelColor(2, now.height() / 2) == QColor(Qt::green);
        },
        20000));
}

TEST_F(ThumbnailViewTest, AFolderChangeLeavesNoThumbnailJobRunning)
{
    FixtureDir photos;
    for (int i = 0; i < 40; ++i)
        writePicture(photos.path() + QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0')), QSize(900, 700));
    // A folder with nothing to ask a thumbnail for: every job counted
    // afterwards would be one of the folder left.
    FixtureDir other;
    other.dir("only-a-folder");
    ASSERT_TRUE(w.show(photos.path()));
    switchToThumbnails();
    // Leaving the folder proves nothing unless work is under way, so the test first waits for a
    // running job. Forty pictures of 900 by 700 keep the queue from emptying too soon.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store()->queue().running() > 0; }, 20000));
    ASSERT_TRUE(w.show(other.path()));
    // Nothing of the folder left is waiting or counted as running...
    EXPECT_EQ(store()->queue().running(), 0);
    EXPECT_EQ(store()->queue().waiting(), 0);
    // ...and once the workers are back, none of its jobs is left.
    ASSERT_TRUE(w.settleWorkers());
    EXPECT_EQ(w.form->taskRunner()->activeWithPrefix(store()->queue().keyPrefix()), 0);
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(store()
                        ->thumbnail(photos.path() + QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0')), size())
                        .isNull());
    // Zero bytes also shows that a job which ended after the folder was left did not put its
    // picture into the store.
    EXPECT_EQ(store()->usedBytes(), 0);
}

TEST_F(ThumbnailViewTest, ScrollingBringsTheRowsNowOnScreen)
{
    FixtureDir photos;
    for (int i = 0; i < 60; ++i)
        writePicture(photos.path() + QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0')), QSize(64, 48));
    ASSERT_TRUE(w.show(photos.path()));
    switchToThumbnails();
    // The number is padded to two digits, so order by name is order by number and picture i stands
    // in row i, which the checks on shownRows() rely on.
    const auto name = [](int i) { return QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0')); };
    const auto has = [&](int i) { return !store()->thumbnail(photos.path() + name(i), size()).isNull(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return has(0); }, 20000));
    const auto [first, last] = grid()->shownRows();
    ASSERT_EQ(first, 0);
    // If the last row lay within a screen of those first shown, its thumbnail could come without
    // scrolling and the wait below would prove nothing. With 20 cells to a screen and row 19 the
    // last shown, 39 is well short of 59.
    ASSERT_LT(last + grid()->cellsPerScreen(), 59) << "the folder must be longer than a screen and its margin";
    grid()->scrollToBottom();
    ASSERT_TRUE(QTest::qWaitFor([&] { return has(59); }, 20000));
    const auto [top, bottom] = grid()->shownRows();
    EXPECT_EQ(bottom, 59);
    for (int i = top; i <= bottom; ++i)
        EXPECT_TRUE(QTest::qWaitFor([&] { return has(i); }, 20000)) << i;
}

TEST_F(ThumbnailViewTest, BothSizesFollowTheWindowsScaleAndAskTheCacheForTheSizeThatCoversThem)
{
    struct Case
    {
        int dpi;
        bool large;
        int edge;
        ThumbnailSize asked;
    };
    // The edge is 128 or 256 times dpi over 96, and the size asked for is the smallest that covers
    // it: 144 dpi gives 192, too big for Normal, so Large; with the large box it gives 384, which
    // needs XLarge.
    const Case cases[] = {
        {96, false, 128, ThumbnailSize::Normal}, {96, true, 256, ThumbnailSize::Large},
        {144, false, 192, ThumbnailSize::Large}, {144, true, 384, ThumbnailSize::XLarge},
        {192, false, 256, ThumbnailSize::Large},
    };
    switchToThumbnails();
    const qreal ratio = grid()->devicePixelRatioF();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dpi);
        SCOPED_TRACE(c.large);
        w.form->SpinEdit1->setValue(c.dpi);
        w.form->LargeThumbCheck->setChecked(c.large);
        EXPECT_EQ(grid()->pictureEdge(), c.edge);
        // On a screen with another ratio the picture needs more device pixels than its edge says,
        // so the table's sizes hold for a ratio of 1 alone.
        if (ratio == 1.0)
            EXPECT_EQ(size(), c.asked);
        // The thumbnail comes at the size asked for, its cell big enough.
        ASSERT_TRUE(waitFor(QStringLiteral("photo.png")));
        EXPECT_GE(grid()->visualRect(indexOf(QStringLiteral("photo.png"))).width(), c.edge);
    }
}

TEST_F(ThumbnailViewTest, ALinksCellCarriesTheLinkMarkAsInTheOtherViews)
{
    ASSERT_TRUE(QFile::link(dir.path() + "notes.txt", dir.path() + "notes-link.txt"));
    ASSERT_TRUE(w.show(dir.path()));
    switchToThumbnails();
    ASSERT_TRUE(waitFor(QStringLiteral("notes.txt"), false));
    ASSERT_TRUE(waitFor(QStringLiteral("notes-link.txt"), false));
    const QImage shot = grid()->viewport()->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    // The lower left quarter of the picture's square, where the mark goes:
    // the link's differs from its target's, which shows the same icon.
    const auto corner = [&](const QString &name) {
        // The picture's square is centred across the cell and starts 6 pixels below its top.
        // QRect's bottom() is the last row inside, hence the 1 added: with an edge of 128 the
        // square covers rows 6 to 133, and the mark's 32 by 32 box rows 102 to 133.
        const QRect cell = grid()->visualRect(indexOf(name));
        const int edge = grid()->pictureEdge();
        const QRect box(cell.left() + (cell.width() - edge) / 2, cell.top() + 6, edge, edge);
        const QRect mark(box.left(), box.bottom() + 1 - edge / 4, edge / 4, edge / 4);
        return shot.copy(QRect(mark.topLeft() * ratio, mark.size() * ratio));
    };
    const QImage link = corner(QStringLiteral("notes-link.txt"));
    const QImage target = corner(QStringLiteral("notes.txt"));
    int differing = 0;
    for (int y = 0; y < link.height(); ++y)
        for (int x = 0; x < link.width(); ++x)
            differing += link.pixel(x, y) != target.pixel(x, y);
    // More than a tenth of the corner must differ, about 102 of 1024 pixels for a 32 by 32 box, so
    // a few stray pixels do not pass for a mark.
    EXPECT_GT(differing, link.width() * link.height() / 10);
}
