/*
 * Hands rows to RowDisposal and checks that a pause holds them back, that resuming frees them all
 * and that destroying it frees what still waits. The rows of a test share the text of one QString,
 * whose isDetached becomes true only once the last of them is gone, so it proves the freeing.
 * forEachSlice is checked separately for visiting each index once.
 */
#include "core/base/TaskRunner.h"
#include "core/listing/RowDisposal.h"

#include <QTest>
#include <gtest/gtest.h>

#include <set>

using namespace zelk;

namespace {

bool waitFor(const std::function<bool()> &condition)
{
    // qWaitFor keeps the event loop running while it waits, so results posted to this thread can
    // arrive. It returns false after 20 seconds.
    return QTest::qWaitFor(condition, 20000);
}

// Rows that all share one name: while any of them is alive, the name is
// not the only holder of its text.
TFileList rowsSharing(const QString &name, size_t count)
{
    TFileList rows(count);
    for (TFileRec &rec : rows)
        rec.name = name;
    return rows;
}

TEST(RowDisposal, FreesNothingWhileAListingRunsAndEverythingAfter)
{
    TaskRunner runner;
    RowDisposal disposal(&runner);
    QString name = QStringLiteral("shared name");
    // A literal's text is static and has no count of its holders. Detaching gives the name a copy
    // of its own, whose sharing can be seen.
    name.detach();

    disposal.pause();
    disposal.dispose(rowsSharing(name, 3 * RowDisposal::kSliceRows + 5));
    disposal.dispose(rowsSharing(name, 10));
    disposal.dispose({});
    QCoreApplication::sendPostedEvents(); // anything the runner would deliver is delivered
    QCoreApplication::processEvents();
    EXPECT_FALSE(disposal.isFreeing());
    // The rows of both calls add up, 5 + 10 beyond the three slices, and the empty list adds
    // nothing.
    EXPECT_EQ(disposal.pendingRows(), 3 * RowDisposal::kSliceRows + 15);
    EXPECT_FALSE(name.isDetached());

    disposal.resume();
    ASSERT_TRUE(waitFor([&] { return !disposal.isFreeing() && disposal.pendingRows() == 0; }));
    EXPECT_TRUE(name.isDetached());
}

TEST(RowDisposal, AListingThatStartsWhileRowsAreFreedStopsTheWorkerAndLosesNothing)
{
    TaskRunner runner;
    RowDisposal disposal(&runner);
    QString name = QStringLiteral("shared name");
    name.detach();
    constexpr size_t kRows = 200 * RowDisposal::kSliceRows;

    disposal.dispose(rowsSharing(name, kRows));
    // However far the worker got, it ends, and what it did not free waits.
    disposal.pause();
    ASSERT_TRUE(waitFor([&] { return !disposal.isFreeing(); }));
    const size_t left = disposal.pendingRows();
    EXPECT_LE(left, kRows);
    // The worker may have freed none, some or all of the rows, so only the link between the two is
    // fixed: the name is the sole holder exactly when no row waits.
    EXPECT_EQ(left == 0, name.isDetached());
    disposal.dispose(rowsSharing(name, 7));
    EXPECT_EQ(disposal.pendingRows(), left + 7);

    disposal.resume();
    ASSERT_TRUE(waitFor([&] { return !disposal.isFreeing() && disposal.pendingRows() == 0; }));
    EXPECT_TRUE(name.isDetached());
}

TEST(RowDisposal, RowsStillWaitingAreFreedWithIt)
{
    TaskRunner runner;
    QString name = QStringLiteral("shared name");
    name.detach();
    {
        RowDisposal disposal(&runner);
        disposal.pause();
        disposal.dispose(rowsSharing(name, 100));
    }
    EXPECT_TRUE(name.isDetached());
}

TEST(ForEachSlice, EveryIndexOnceWhateverTheThreadsAndTheSlices)
{
    for (const size_t count : {size_t(0), size_t(1), size_t(4096), size_t(10001)})
        for (const int threads : {1, 3, 16})
            for (const size_t slice : {size_t(1), size_t(100), size_t(4096)}) {
                SCOPED_TRACE(testing::Message() << count << " items, " << threads << " threads, slices of " << slice);
                std::vector<std::atomic<int>> seen(count);
                forEachSlice(
                    count, threads,
                    [&](size_t from, size_t to) {
                        // No call may come with an empty slice, so a count of 0 must lead to no
                        // call.
                        EXPECT_LT(from, to);
                        EXPECT_LE(to - from, slice);
                        for (size_t i = from; i < to; ++i)
                            ++seen[i];
                    },
                    slice);
                size_t wrong = 0;
                for (const std::atomic<int> &n : seen)
                    wrong += n.load() != 1;
                EXPECT_EQ(wrong, 0u);
            }
}

} // namespace
