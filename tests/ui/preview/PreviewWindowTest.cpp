// The image tab through a real window: the kind table, the two controls,
// Stretch, failures, and stepping through pictures faster than they decode.
#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "ui/preview/PreviewWidgets.h"
#include "support/ui/Fixtures.h"
#include "Pictures.h"

#include <QCheckBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <random>

using namespace zelk;
using namespace zelk::test;

namespace {

// Drives the real main window over a fixture folder and checks what the image tab shows after rows
// are selected or clicked. SetUp writes the pictures, lists the folder and borrows the raster and
// the vector control from the form; a test that adds files must list the folder again before it
// can select them. select() and click() return once the form no longer reports a load, so the
// checks after them see the finished state. Failures are read from the window's recorded dialogs.
// Colours are compared with near(), which allows a difference below 40 in each channel, since JPEG
// shifts them.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40
        && std::abs(a.blue() - b.blue()) < 40;
}

class PreviewTest : public ::testing::Test
{
protected:
    // The files are written before the folder is listed, otherwise rowOf() would not find them. A
    // fatal assertion in here makes GoogleTest skip the test body, so the control pointers are not
    // used unset.
    void SetUp() override
    {
        w.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
        ASSERT_TRUE(w.settle());
        // All four quarters have the same colour, so the one pixel that shown() reads identifies
        // the file.
        writeFile(dir.path() + QStringLiteral("red.png"),
                  encoded(quarters({20, 10}, Qt::red, Qt::red, Qt::red, Qt::red), "png"));
        writeFile(dir.path() + QStringLiteral("green.JPG"),
                  encoded(quarters({20, 10}, Qt::green, Qt::green, Qt::green, Qt::green), "jpeg", 100));
        writeFile(dir.path() + QStringLiteral("blue.jpg"),
                  encoded(quarters({20, 10}, Qt::blue, Qt::blue, Qt::blue, Qt::blue), "jpeg", 100));
        // A good JPEG under an extension the kind table lacks: only the table keeps it from being
        // shown.
        writeFile(dir.path() + QStringLiteral("photo.jpeg"), encoded(quarters({20, 10}), "jpeg"));
        writeFile(dir.path() + QStringLiteral("anim.gif"), animatedGif({20, 10}, {Qt::yellow, Qt::blue}));
        writeFile(dir.path() + QStringLiteral("vector.svg"), svgPicture());
        writeFile(dir.path() + QStringLiteral("notes.txt"), "text");
        // The extension is a picture's and the content is not, so the kind is accepted and the
        // decoding fails.
        writeFile(dir.path() + QStringLiteral("fake.png"), "<html>not a picture</html>");
        writeFile(dir.path() + QStringLiteral("broken.svg"), "<svg><rect");
        ASSERT_TRUE(w.show(dir.path()));
        image = w.form->Image1;
        svg = w.form->SVGIconImage1;
    }

    // Index 3 is the image tab; isShowImage follows it, and without it selections load nothing.
    void openImageTab() { w.form->PageControl1->setCurrentIndex(3); }

    int rowOf(const QString &name) const { return w.rowOf(name); }
    // Selects the row as a click does, and waits for its picture.
    void select(const QString &name)
    {
        const int row = rowOf(name);
        // A fatal assertion leaves this helper only; the test that called it goes on.
        ASSERT_GE(row, 0) << name.toStdString();
        w.form->folderView()->view()->selectOnlyRow(row);
        // qWaitFor runs the event loop, which lets a worker's result arrive. When the selection
        // starts no load, the condition holds at the first check and there is no delay.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.form->isPreviewLoading(); }, 10000));
    }
    // A mouse click on the row, which previews it even when it is already selected.
    void click(const QString &name)
    {
        auto *view = w.form->folderView()->view()->reportView();
        const QModelIndex index = view->model()->index(rowOf(name), 0);
        // A row outside the viewport has a rectangle outside it too, and the click would miss the
        // row.
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.form->isPreviewLoading(); }, 10000));
    }
    // With no picture the colour is invalid and its channels read 0, so near() rejects it against
    // every colour these tests ask for, each of which has a channel at 255.
    QColor shown() const { return image->picture().isNull() ? QColor() : image->picture().pixelColor(0, 0); }

    Window w;
    FixtureDir dir;
    // Both controls belong to the form and are only borrowed here.
    PicturePreview *image = nullptr;
    SvgPreview *svg = nullptr;
};

TEST_F(PreviewTest, NothingLoadsWhileTheImageTabIsNotActive)
{
    EXPECT_FALSE(w.form->isShowImage);
    // A good picture, so an empty control afterwards can only be due to the inactive tab.
    select(QStringLiteral("red.png"));
    EXPECT_TRUE(image->picture().isNull());

    // Opening the tab loads nothing by itself; the next click does.
    openImageTab();
    EXPECT_TRUE(w.form->isShowImage);
    EXPECT_TRUE(image->picture().isNull());
    // red.png is still the selected row. Selecting it once more would change nothing, so a real
    // click is needed.
    click(QStringLiteral("red.png"));
    EXPECT_TRUE(near(shown(), Qt::red));

    // Another tab: the flag goes, the picture stays; clicks load nothing.
    w.form->PageControl1->setCurrentIndex(0);
    EXPECT_FALSE(w.form->isShowImage);
    click(QStringLiteral("blue.jpg"));
    openImageTab();
    // The click made while the other tab was active is not caught up on when the image tab
    // returns; blue appears only with the next click.
    EXPECT_TRUE(near(shown(), Qt::red));
    click(QStringLiteral("blue.jpg"));
    EXPECT_TRUE(near(shown(), Qt::blue));
}

TEST_F(PreviewTest, KindsDecideWhatIsShown)
{
    openImageTab();
    const struct
    {
        const char *file;
        QColor expected; // invalid: the previous picture stays
    } steps[] = {
        {"red.png", Qt::red},     {"green.JPG", Qt::green}, // upper case
        {"blue.jpg", Qt::blue},                             // lower case
        {"photo.jpeg", QColor()},                           // .jpeg is not in the table
        {"notes.txt", QColor()},  {"anim.gif", Qt::yellow}, // the first frame only
        {"red.png", Qt::red},
    };
    // Carried from step to step: photo.jpeg and notes.txt have no colour of their own, so both are
    // checked against the blue that blue.jpg left behind.
    QColor expected;
    for (const auto &s : steps) {
        select(QString::fromUtf8(s.file));
        if (s.expected.isValid())
            expected = s.expected;
        EXPECT_TRUE(near(shown(), expected)) << s.file;
        EXPECT_TRUE(image->isVisible()) << s.file;
        EXPECT_FALSE(svg->isVisible()) << s.file;
    }
    // A file whose kind is not in the table is passed over silently; the message is for pictures
    // that fail to decode.
    EXPECT_TRUE(w.dialogs->messages.isEmpty());
    // Every pixel of the GIF is its first frame's.
    select(QStringLiteral("anim.gif"));
    // The last pixel of the 20 x 10 frame. The palette keeps yellow exact, so no tolerance is
    // needed.
    EXPECT_EQ(image->picture().pixelColor(19, 9), QColor(Qt::yellow));
}

TEST_F(PreviewTest, SvgAndRasterControlsTakeTurns)
{
    openImageTab();
    select(QStringLiteral("red.png"));
    select(QStringLiteral("vector.svg"));
    EXPECT_FALSE(image->isVisible());
    EXPECT_TRUE(svg->isVisible());
    EXPECT_FALSE(svg->isEmpty());
    // Drawn to fit with its proportions, centred: blue in the middle.
    const QImage drawn = svg->grab().toImage();
    // Only the middle is checked, because fitting the 2:1 drawing into the area may leave margins
    // on two sides.
    EXPECT_TRUE(near(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2), Qt::blue));

    // Coming back to a raster picture must swap the two controls again, not merely load the image.
    select(QStringLiteral("red.png"));
    EXPECT_TRUE(image->isVisible());
    EXPECT_FALSE(svg->isVisible());
    EXPECT_TRUE(near(shown(), Qt::red));
}

TEST_F(PreviewTest, UndecodablePictureSaysSoOncePerClickAndKeepsThePrevious)
{
    openImageTab();
    select(QStringLiteral("red.png"));
    select(QStringLiteral("fake.png"));
    EXPECT_EQ(w.dialogs->messages, QStringList{QStringLiteral("画像が取得できませんでした")});
    // A failed raster picture leaves both the old image and the visible control alone, unlike a
    // broken SVG.
    EXPECT_TRUE(near(shown(), Qt::red));
    EXPECT_TRUE(image->isVisible());

    // Selecting another row in between makes the second selection of fake.png a change again.
    // notes.txt adds no message, so the count goes from 1 to 2.
    select(QStringLiteral("notes.txt"));
    select(QStringLiteral("fake.png"));
    EXPECT_EQ(w.dialogs->messages.size(), 2);
    // The status bar part of the click still runs.
    EXPECT_TRUE(w.form->statusText(1).startsWith(QStringLiteral("選択:1")));
}

TEST_F(PreviewTest, BrokenSvgEmptiesTheVectorControlAndIsReported)
{
    openImageTab();
    select(QStringLiteral("vector.svg"));
    // Without a drawing in the control first, finding it empty later would prove nothing.
    ASSERT_FALSE(svg->isEmpty());
    select(QStringLiteral("broken.svg"));
    // The vector control is emptied yet stays in front, so neither the old drawing nor the raster
    // picture stands in for the broken file.
    EXPECT_TRUE(svg->isEmpty());
    EXPECT_TRUE(svg->isVisible());
    // Fatal, because the next line reads errors[0]. A broken SVG goes to the error report and not
    // to the message used for raster pictures.
    ASSERT_EQ(w.dialogs->errors.size(), 1);
    EXPECT_TRUE(w.dialogs->errors[0].contains(QStringLiteral("broken.svg")));
    EXPECT_TRUE(w.dialogs->messages.isEmpty());
}

TEST_F(PreviewTest, StretchOnFillsTheAreaOffDrawsAtOwnSize)
{
    writeFile(dir.path() + QStringLiteral("quarters.png"), encoded(quarters({8, 6}), "png"));
    ASSERT_TRUE(w.show(dir.path()));
    openImageTab();
    select(QStringLiteral("quarters.png"));
    // The area has to be much larger than the 8 x 6 picture, or drawing at own size would still
    // reach the far corner and the two modes would look alike.
    ASSERT_GT(image->width(), 40);
    ASSERT_GT(image->height(), 30);

    // Stretched: the four quarters reach the four corners.
    EXPECT_TRUE(image->stretch());
    QImage drawn = image->grab().toImage();
    // One pixel in from the corners, to stay clear of the edge.
    EXPECT_TRUE(near(drawn.pixelColor(1, 1), Qt::red));
    EXPECT_TRUE(near(drawn.pixelColor(drawn.width() - 2, 1), Qt::green));
    EXPECT_TRUE(near(drawn.pixelColor(1, drawn.height() - 2), Qt::blue));
    EXPECT_TRUE(near(drawn.pixelColor(drawn.width() - 2, drawn.height() - 2), Qt::yellow));

    // Own size from the top-left corner; the rest is not the picture.
    w.form->StretchCheck->setChecked(false);
    EXPECT_FALSE(image->stretch());
    EXPECT_FALSE(svg->stretch());
    drawn = image->grab().toImage();
    // grab() returns device pixels. The picture's last pixel is (7, 5); at a ratio of 2 it is
    // looked for at (14, 10) in the grabbed image.
    const qreal r = drawn.devicePixelRatio();
    EXPECT_TRUE(near(drawn.pixelColor(0, 0), Qt::red));
    EXPECT_TRUE(near(drawn.pixelColor(int(7 * r), int(5 * r)), Qt::yellow));
    EXPECT_FALSE(near(drawn.pixelColor(drawn.width() - 2, drawn.height() - 2), Qt::yellow));

    w.form->StretchCheck->setChecked(true);
    // Grabbed at once, without waiting for a load: the switch alone must change how this small
    // picture is drawn.
    drawn = image->grab().toImage();
    EXPECT_TRUE(near(drawn.pixelColor(drawn.width() - 2, drawn.height() - 2), Qt::yellow));
}

TEST_F(PreviewTest, LargePhotoWithStretchOffShowsItsTopLeftAtFullSize)
{
    // Larger than any screen the test runs on: decoded reduced, or cut.
    writeFile(dir.path() + QStringLiteral("large.jpg"), encoded(quarters({4000, 3000}), "jpeg", 90));
    ASSERT_TRUE(w.show(dir.path()));
    openImageTab();
    select(QStringLiteral("large.jpg"));
    // The picture held is a reduced copy, which is why switching Stretch off below needs another
    // read.
    EXPECT_FALSE(image->isWhole());
    EXPECT_LT(image->picture().width(), 4000);
    // The whole photo, reduced to cover the area.
    EXPECT_NEAR(double(image->picture().width()) / image->picture().height(), 4.0 / 3.0, 0.02);
    // Covering means at least as large as the control both ways, so stretching does not have to
    // enlarge it.
    EXPECT_GE(image->picture().width(), image->width());
    EXPECT_GE(image->picture().height(), image->height());
    EXPECT_TRUE(
        near(image->picture().pixelColor(image->picture().width() - 1, image->picture().height() - 1), Qt::yellow));

    // Unchecked: read again as its top-left part at full size (all red).
    w.form->StretchCheck->setChecked(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.form->isPreviewLoading(); }, 10000));
    const QImage cut = image->picture();
    ASSERT_FALSE(cut.isNull());
    // The red quarter is 2000 x 1500. A cut no wider than that can have a red last pixel, while a
    // reduced whole photo would end in yellow.
    EXPECT_LE(cut.width(), 2000);
    EXPECT_TRUE(near(cut.pixelColor(cut.width() - 1, cut.height() - 1), Qt::red));
    EXPECT_TRUE(w.dialogs->messages.isEmpty());

    // And back.
    w.form->StretchCheck->setChecked(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.form->isPreviewLoading(); }, 10000));
    EXPECT_TRUE(
        near(image->picture().pixelColor(image->picture().width() - 1, image->picture().height() - 1), Qt::yellow));

    // A larger area gets a larger decode once the splitter rests.
    const int before = image->picture().height();
    // The picture covers the area, so its height is at least the control's; 200 more asks for an
    // area taller than the present decode.
    w.form->Splitter3->setSizes({before + 200, 40});
    ASSERT_GT(image->height(), before);
    // This relies on isPreviewLoading() being true already while the splitter's rest is awaited;
    // otherwise the wait would end before the new decode.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.form->isPreviewLoading(); }, 10000));
    EXPECT_GE(image->picture().height(), image->height());
    EXPECT_GE(image->picture().width(), image->width());
}

TEST_F(PreviewTest, ExtendedSelectionPreviewsTheLowestRow)
{
    openImageTab();
    select(QStringLiteral("red.png"));
    // The row order is the listing's, so the test works out which of the two files is lower
    // instead of assuming it.
    const int low = std::min(rowOf(QStringLiteral("blue.jpg")), rowOf(QStringLiteral("green.JPG")));
    const int high = std::max(rowOf(QStringLiteral("blue.jpg")), rowOf(QStringLiteral("green.JPG")));
    w.form->folderView()->view()->selectOnlyRow(high);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.form->isPreviewLoading(); }, 10000));
    // Adds the row to the selection without clearing it, so both rows are selected and the form
    // has to choose.
    w.form->folderView()->view()->selectionModel()->select(w.form->folderView()->model()->index(low, 0),
                                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.form->isPreviewLoading(); }, 10000));
    // FileList is indexed by row. Of the two names only blue.jpg begins with b, so the first
    // letter gives the expected colour.
    const QString lowName = w.form->FileList[size_t(low)].name;
    EXPECT_TRUE(near(shown(), lowName.startsWith(u'b') ? QColor(Qt::blue) : QColor(Qt::green)));
}

TEST_F(PreviewTest, OnlyTheNewestOfManyQuickSelectionsIsShown)
{
    // Forty pictures selected one after another without waiting: the last
    // one is shown, and nothing earlier shows up after it.
    const QColor colors[] = {Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta};
    for (int i = 0; i < 40; ++i)
        writeFile(dir.path() + QStringLiteral("q%1.png").arg(i, 2, 10, QLatin1Char('0')),
                  encoded(quarters({600, 400}, colors[i % 5], colors[i % 5], colors[i % 5], colors[i % 5]), "png"));
    ASSERT_TRUE(w.show(dir.path()));
    openImageTab();
    int shownCount = 0;
    QObject::connect(w.form.get(), &TForm1::previewFinished, [&](bool ok) { shownCount += ok ? 1 : 0; });
    for (int i = 0; i < 40; ++i)
        w.form->folderView()->view()->selectOnlyRow(rowOf(QStringLiteral("q%1.png").arg(i, 2, 10, QLatin1Char('0'))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.form->isPreviewLoading(); }, 20000));
    // 39 % 5 is 4, so the last file, q39.png, is magenta.
    EXPECT_TRUE(near(shown(), colors[39 % 5]));
    // The selections overtaken by a newer one must not report success at all, not just be painted
    // over.
    EXPECT_EQ(shownCount, 1);
    // Every worker has returned and what it handed over has arrived: an
    // earlier picture would show now if it were not dropped.
    ASSERT_TRUE(w.settleWorkers());
    EXPECT_EQ(shownCount, 1);
    EXPECT_TRUE(near(shown(), colors[39 % 5]));
}

TEST_F(PreviewTest, DamagedPicturesGiveTheMessageOrTheErrorNeverACrash)
{
    const struct
    {
        const char *ext;
        QByteArray content;
    } bases[] = {
        {".png", encoded(quarters({30, 20}), "png")},         {".jpg", encoded(quarters({30, 20}), "jpeg")},
        {".gif", animatedGif({30, 20}, {Qt::red, Qt::blue})}, {".bmp", encoded(quarters({30, 20}), "bmp")},
        {".ico", encoded(quarters({30, 20}), "ico")},         {".svg", svgPicture()},
    };
    // A fixed seed, so the same files are damaged in the same way on each run.
    std::mt19937 random(7);
    QStringList files;
    for (const auto &base : bases) {
        const qsizetype n = base.content.size();
        // Empty, half and one byte short, then five with six flips each: 8 variants of 6 kinds, 48
        // files.
        std::vector<QByteArray> variants = {{}, base.content.left(n / 2), base.content.left(n - 1)};
        for (int i = 0; i < 5; ++i) {
            QByteArray flipped = base.content;
            for (int f = 0; f < 6; ++f) {
                const qsizetype at = qsizetype(random() % size_t(n));
                flipped[at] = char(flipped[at] ^ (1 << (random() % 8)));
            }
            variants.push_back(flipped);
        }
        for (size_t v = 0; v < variants.size(); ++v) {
            // The count of files so far makes each name unique; v shows which variant it is.
            const QString name = QStringLiteral("d%1_%2").arg(files.size()).arg(v) + QLatin1String(base.ext);
            writeFile(dir.path() + name, variants[v]);
            files << name;
        }
    }
    ASSERT_TRUE(w.show(dir.path()));
    openImageTab();
    int finished = 0, shownOk = 0;
    QObject::connect(w.form.get(), &TForm1::previewFinished, [&](bool ok) {
        ++finished;
        shownOk += ok ? 1 : 0;
    });
    for (const QString &name : files)
        select(name);
    // One signal for each file, failed or not. A missing one would mean a selection that ended
    // unnoticed.
    EXPECT_EQ(finished, files.size());
    // Every failure was reported once: raster ones with the message, SVG
    // ones through the error report.
    EXPECT_EQ(w.dialogs->messages.size() + w.dialogs->errors.size(), files.size() - shownOk);
    for (const QString &m : w.dialogs->messages)
        EXPECT_EQ(m, QStringLiteral("画像が取得できませんでした"));
    EXPECT_GE(w.dialogs->messages.size(), 5 * 2); // at least the empty and half files of each raster kind
    // At least the empty and the half SVG.
    EXPECT_GE(w.dialogs->errors.size(), 2);
}

} // namespace
