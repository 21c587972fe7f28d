// A sort moves the rows, never the user's choice: the entries selected and
// the current one stay selected and current wherever they go, and the
// current one is scrolled into view.
#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "core/listing/Sorting.h"
#include "support/ui/Fixtures.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScreen>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

using namespace zelk;
using zelk::test::FixtureDir;
using zelk::test::Window;

namespace {

struct Entry
{
    QByteArray name;
    qint64 size;
    int day; // last written on this day of January 2020
};

struct SortCase
{
    const char *title;
    std::vector<Entry> entries; // files besides the folder "zfolder"
    QStringList selected;       // clicked in this order: the last is current
};

// Every key orders these differently: name, kind, size and date each put
// the three chosen entries elsewhere.
SortCase smallFolder()
{
    return {"eight files and a folder",
            {{"apple.zip", 700, 3},
             {"bravo.txt", 100, 8},
             {"cherry.doc", 500, 1},
             {"delta.png", 300, 6},
             {"echo.bin", 800, 2},
             {"fox.csv", 200, 7},
             {"golf.md", 600, 4},
             {"hotel.c", 400, 5}},
            {"bravo.txt", "golf.md", "delta.png"}};
}

// 100,000 files: names in one order, sizes, kinds and dates in others.
SortCase largeFolder()
{
    SortCase c{"100,000 files", {}, {}};
    c.entries.reserve(100000);
    const char *kinds[] = {".c", ".a", ".b", ".e", ".d"};
    const auto name = [&](int i) { return "f" + QByteArray::number(i).rightJustified(6, '0') + kinds[i % 5]; };
    for (int i = 0; i < 100000; ++i)
        c.entries.push_back({name(i), qint64((qint64(i) * 7919) % 100003) * 10, 1 + (i * 31) % 28});
    for (int i : {123, 99990, 50001})
        c.selected << QString::fromLatin1(name(i));
    return c;
}

class SortSelectionTest : public ::testing::TestWithParam<SortCase (*)()>
{
protected:
    void SetUp() override
    {
        const SortCase c = GetParam()();
        for (const Entry &e : c.entries) {
            dir.file(e.name, e.size);
            dir.setMTime(e.name, 1577836800 + qint64(e.day - 1) * 86400 + 3600);
        }
        dir.dir("zfolder");
        selected = c.selected;
        w.form->resize(900, 600);
        w.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
        ASSERT_TRUE(w.settle());
        ASSERT_TRUE(w.show(dir.path()));
        view = w.form->folderView()->view()->reportView();
    }

    QString currentName() const
    {
        const QModelIndex current = view->selectionModel()->currentIndex();
        return current.isValid() ? w.form->FileList[size_t(current.row())].name : QString();
    }
    QStringList sortedSelection() const
    {
        QStringList names = w.selectedNames();
        names.sort();
        return names;
    }
    // A click on a row as the user makes it, scrolled to it first.
    void click(const QString &name, Qt::KeyboardModifiers mods)
    {
        const QModelIndex index = view->model()->index(w.rowOf(name), 0);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, view->visualRect(index).center());
    }
    void clickHeader(int column)
    {
        QHeaderView *header = view->header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    }

    Window w;
    FixtureDir dir;
    QStringList selected;
    ReportView *view = nullptr;
};

TEST_P(SortSelectionTest, EveryColumnBothWaysKeepsTheChosenEntries)
{
    click(selected[0], Qt::NoModifier);
    for (qsizetype i = 1; i < selected.size(); ++i)
        click(selected[i], Qt::ControlModifier);
    QStringList expected = selected;
    expected.sort();
    const QString current = selected.back();
    ASSERT_EQ(sortedSelection(), expected);
    ASSERT_EQ(currentName(), current);
    const QString caption = w.form->windowTitle();
    const QString summary = w.form->statusText(1);

    // Each column twice: the direction flips at every click.
    for (const int column : {2, 2, 3, 3, 1, 1, 0, 0}) {
        const std::vector<int> rowsBefore = w.form->folderView()->view()->selectedRows();
        const int sortNoBefore = w.form->SortNo;
        clickHeader(column);
        // A long list is sorted on a worker; the rows change when it is done.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.form->folderView()->isSorting(); }, 60000));
        const int no = w.form->SortNo;
        SCOPED_TRACE(no);
        ASSERT_EQ(std::abs(no), column + 1);
        ASSERT_NE(no, sortNoBefore);
        // The rows are in the new order...
        ASSERT_TRUE(std::is_sorted(w.form->FileList.begin(), w.form->FileList.end(),
                                   [no](const TFileRec &l, const TFileRec &r) { return compareFiles(l, r, no) < 0; }));
        // ...the same entries are selected and current, on other rows than before...
        EXPECT_EQ(sortedSelection(), expected);
        EXPECT_EQ(currentName(), current);
        const std::vector<int> rowsAfter = w.form->folderView()->view()->selectedRows();
        EXPECT_NE(rowsAfter, rowsBefore);
        EXPECT_EQ(rowsAfter.size(), rowsBefore.size());
        // ...the current one is in view, and what describes the selection
        // still does.
        const QModelIndex index = view->selectionModel()->currentIndex();
        EXPECT_TRUE(view->viewport()->rect().intersects(view->visualRect(index)));
        EXPECT_EQ(w.form->windowTitle(), caption);
        EXPECT_EQ(w.form->statusText(1), summary);
        EXPECT_EQ(w.form->LineNo, rowsAfter.front());
    }

    // A picture of the list sorted by size, largest first, when asked for.
    const QString shots = qEnvironmentVariable("ZELK_SHOTS_DIR");
    if (!shots.isEmpty() && w.form->FileList.size() < 100) {
        clickHeader(2);
        EXPECT_EQ(sortedSelection(), expected);
        QApplication::processEvents();
        QScreen *screen = w.form->screen();
        EXPECT_TRUE(screen->grabWindow(0).copy(w.form->frameGeometry()).save(shots + "/sort-keeps-selection.png"));
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, SortSelectionTest, ::testing::Values(&smallFolder, &largeFolder),
                         [](const ::testing::TestParamInfo<SortCase (*)()> &info) {
                             return std::string(info.index == 0 ? "Small" : "HundredThousandRows");
                         });

} // namespace
