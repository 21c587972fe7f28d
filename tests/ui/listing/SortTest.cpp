// Sorting a long list away from the window's thread: an order overtaken by
// another click or by a new listing never reaches the screen.
#include "core/base/TaskRunner.h"
#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "core/listing/Sorting.h"
#include "core/platform/DirectoryReader.h"
#include "core/listing/Listing.h"
#include "support/ui/Fixtures.h"

#include <QFile>
#include <QHeaderView>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <thread>

#include <unistd.h>

using namespace zelk;
using zelk::test::FixtureDir;
using zelk::test::Window;

namespace {

bool inOrder(const TFileList &files, int no)
{
    for (size_t i = 1; i < files.size(); ++i)
        if (compareFiles(files[i - 1], files[i], no) > 0)
            return false;
    return true;
}

// From the moment it is made, every change of the rows must leave them as
// they were then, or in the order the window wants now; anything else is a
// stale order on screen.
class OrderWatch
{
public:
    explicit OrderWatch(Window &w) : m_w(w), m_before(w.rowNames())
    {
        FileListModel *model = w.form->folderView()->model();
        const auto check = [this] { this->check(); };
        m_connections = {
            QObject::connect(model, &QAbstractItemModel::modelReset, check),
            QObject::connect(model, &QAbstractItemModel::layoutChanged, check),
            QObject::connect(model, &QAbstractItemModel::dataChanged, check),
            QObject::connect(model, &QAbstractItemModel::rowsInserted, check),
            QObject::connect(model, &QAbstractItemModel::rowsRemoved, check),
            QObject::connect(model, &FileListModel::rowsRefreshed, check),
        };
    }
    ~OrderWatch()
    {
        for (const auto &c : m_connections)
            QObject::disconnect(c);
    }
    int stale() const { return m_stale; }
    int changes() const { return m_changes; }

private:
    void check()
    {
        ++m_changes;
        if (!inOrder(m_w.form->FileList, m_w.form->SortNo) && m_w.rowNames() != m_before)
            ++m_stale;
    }
    Window &m_w;
    QStringList m_before;
    std::vector<QMetaObject::Connection> m_connections;
    int m_stale = 0;
    int m_changes = 0;
};

// A folder long enough to be sorted on a worker.
void fill(FixtureDir &dir, const QByteArray &prefix, int count)
{
    for (int i = 0; i < count; ++i)
        dir.file(prefix + QByteArray::number((i * 7919) % count) + (i % 4 ? ".txt" : ".dat"), (i * 37) % 5000);
}

class LongListSort : public ::testing::Test
{
protected:
    static constexpr int kCount = int(kSortOnWindowThreadBelow) + 1000;

    void SetUp() override
    {
        w.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
        ASSERT_TRUE(w.settle());
        fill(a, "alpha ", kCount);
        fill(b, "beta ", kCount); // as many rows: an order meant for A would fit B's count
        ASSERT_TRUE(w.show(a.path()));
        ASSERT_TRUE(w.settleWorkers());
    }

    void clickHeader(int column)
    {
        QHeaderView *header = w.form->folderView()->view()->reportView()->header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    }
    // Waits, without letting the window run, until every worker has
    // returned: their results wait in the window's queue, in the order
    // they came.
    void waitWorkersReturned()
    {
        while (w.form->taskRunner()->liveThreads() > 0)
            std::this_thread::yield();
    }
    bool settleAll()
    {
        return QTest::qWaitFor(
                   [this] { return !w.form->folderView()->isListing() && !w.form->folderView()->isSorting(); }, 60000)
            && w.settleWorkers();
    }

    Window w;
    FixtureDir a, b;
};

TEST_F(LongListSort, AClickOvertakenByAnotherClickNeverShowsItsOrder)
{
    clickHeader(0); // names, descending
    ASSERT_EQ(w.form->SortNo, -1);
    ASSERT_TRUE(w.form->folderView()->isSorting());
    waitWorkersReturned(); // its order is ready, not yet shown
    OrderWatch watch(w);
    clickHeader(2); // sizes, ascending
    ASSERT_EQ(w.form->SortNo, 3);
    ASSERT_TRUE(settleAll());
    EXPECT_EQ(watch.stale(), 0);
    EXPECT_GT(watch.changes(), 0);
    EXPECT_TRUE(inOrder(w.form->FileList, 3));
    EXPECT_EQ(int(w.form->FileList.size()), kCount);
}

TEST_F(LongListSort, AClickOvertakenByAListingOfAnotherFolderNeverShowsItsOrder)
{
    clickHeader(3); // dates, descending
    ASSERT_EQ(w.form->SortNo, -4);
    waitWorkersReturned();
    OrderWatch watch(w);
    w.form->ShowFolder(b.path(), QStringLiteral("*.*"));
    ASSERT_TRUE(settleAll());
    EXPECT_EQ(watch.stale(), 0);
    ASSERT_EQ(int(w.form->FileList.size()), kCount);
    EXPECT_TRUE(w.form->FileList.front().name.startsWith(u"beta "));
    EXPECT_TRUE(inOrder(w.form->FileList, -4));
}

TEST_F(LongListSort, AListingOvertakenByAClickComesInTheClicksOrder)
{
    fill(a, "added ", 300);
    w.form->ShowFolder(a.path(), QStringLiteral("*.*")); // listed in the order of the moment
    waitWorkersReturned();                               // and waiting in the queue
    clickHeader(2);                                      // sizes, descending
    ASSERT_EQ(w.form->SortNo, -3);
    OrderWatch watch(w);
    ASSERT_TRUE(settleAll());
    EXPECT_EQ(watch.stale(), 0);
    EXPECT_EQ(int(w.form->FileList.size()), kCount + 300);
    EXPECT_TRUE(inOrder(w.form->FileList, -3));
    // The next click sorts the new rows.
    clickHeader(0);
    ASSERT_TRUE(settleAll());
    EXPECT_EQ(w.form->SortNo, 1);
    EXPECT_TRUE(inOrder(w.form->FileList, 1));
}

TEST_F(LongListSort, ListedAgainAfterEachKindOfChangeTheRowsAreWhatAFreshListingShows)
{
    const QByteArray folder = QFile::encodeName(a.path());
    // Entries from all over the list, named as the fixture made them.
    QStringList pick;
    for (size_t row : {10, 2000, 5999, 11, 12, 13, 14})
        pick << w.form->FileList.at(row).name;
    const auto path = [&](int which) { return folder + QFile::encodeName(pick[which]); };
    const auto resize = [&](int which, off_t size) {
        ASSERT_EQ(::truncate(path(which), size), 0) << path(which).data();
    };
    struct Change
    {
        const char *what;
        int headerClick; // a column clicked before the change, or -1
        std::function<void()> act;
        QStringList changedNames; // rows whose contents change in place
    };
    const Change changes[] = {
        {"three sizes changed",
         -1,
         [&] {
             resize(0, 1);
             resize(1, 2);
             resize(2, 3);
         },
         {pick[0], pick[1], pick[2]}},
        {"a size changed under the order by size", 2, [&] { resize(3, 4999); }, {}},
        {"the same sizes again under that order", -1, [&] {}, {}},
        {"one come", -1, [&] { a.file("alpha new.txt", 7); }, {}},
        {"one gone", -1, [&] { ASSERT_EQ(::unlink(path(4)), 0); }, {}},
        {"one renamed", 0, [&] { ASSERT_EQ(::rename(path(5), path(5) + " renamed"), 0); }, {}},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.what);
        if (c.headerClick >= 0) {
            clickHeader(c.headerClick);
            ASSERT_TRUE(settleAll());
        }
        w.selectNames({pick[6]});
        c.act();
        QStringList announced;
        const auto connection = QObject::connect(w.form->folderView()->model(), &FileListModel::entriesChanged,
                                                 [&](const QStringList &names) { announced << names; });
        OrderWatch watch(w);
        w.form->ShowFolder(a.path(), QStringLiteral("*.*"));
        ASSERT_TRUE(settleAll());
        QObject::disconnect(connection);
        EXPECT_EQ(watch.stale(), 0);

        const std::atomic_bool never{false};
        ListingResult fresh =
            listFolder(*platform::systemDirectoryReader(), {a.path(), QStringLiteral("*.*"), 511, true}, never);
        SortFile(fresh.files, w.form->SortNo);
        ASSERT_EQ(w.form->FileList.size(), fresh.files.size());
        size_t differing = 0;
        for (size_t i = 0; i < fresh.files.size(); ++i) {
            const TFileRec &shown = w.form->FileList[i], &listed = fresh.files[i];
            differing += shown.name != listed.name || shown.size != listed.size || shown.date != listed.date;
        }
        EXPECT_EQ(differing, 0u);
        EXPECT_EQ(w.selectedNames(), QStringList{pick[6]});
        if (!c.changedNames.isEmpty()) {
            QStringList expected = c.changedNames;
            expected.sort();
            announced.sort();
            EXPECT_EQ(announced, expected);
        }
    }
}

} // namespace
