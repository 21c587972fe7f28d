/*
 * Checks the plans that turn the rows on screen into those of a new listing. planRowUpdate
 * compares two lists of rows; planByReadOrder reuses the order of an earlier sort and says through
 * valid whether it still holds. Expected values come from tables, from slow but simple
 * calculations here, or from comparing one planner with the other. Rows are written as text, where
 * "a:7" is an entry a of size 7.
 */
#include "core/listing/RowUpdate.h"
#include "core/listing/Sorting.h"
#include "support/core/Rows.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

using namespace zelk;
using zelk::test::rowsOf;

namespace {

struct PlanCase
{
    const char *what;
    QStringList shown, listed;
    // Holds one number for each row shown before: its place in the new listing, or -1 when the
    // entry is gone.
    std::vector<int> newRowOfOld;
    std::vector<int> changed; // new rows of kept entries that show something else
    // Counts the runs of neighbouring rows removed from the old list plus the runs inserted into
    // the new one. Rows changed in place add nothing: for a, b, c turning into a, c:5, d, removing
    // b and inserting d make 2.
    size_t ranges;
};

// In the swap case the new places are 3, 1, 2, 0. The longest rising part is 1, 2, so b and c
// stay, while a and d are each removed and inserted again, which makes 4 ranges. A row that moves
// is left out of changed even if its size differs, as "a:3" shows, because it is inserted anew.
const PlanCase kCases[] = {
    {"nothing changed", {"a", "b", "c"}, {"a", "b", "c"}, {0, 1, 2}, {}, 0},
    {"one size changed", {"a", "b", "c"}, {"a", "b:7", "c"}, {0, 1, 2}, {1}, 0},
    {"two neighbours and one apart changed",
     {"a", "b", "c", "d", "e"},
     {"a:2", "b:2", "c", "d", "e:9"},
     {0, 1, 2, 3, 4},
     {0, 1, 4},
     0},
    {"one gone, one come", {"a", "b", "c"}, {"a", "c:5", "d"}, {0, -1, 1}, {1}, 2},
    {"a row moved (kept elsewhere, not changed in place)", {"a", "b", "c"}, {"b", "c", "a:3"}, {2, 0, 1}, {}, 2},
    {"one come at the front", {"a", "b", "c"}, {"0", "a", "b", "c"}, {1, 2, 3}, {}, 1},
    {"one gone at the back", {"a", "b", "c"}, {"a", "b"}, {0, 1, -1}, {}, 1},
    {"one gone at the front, one come at the back", {"a", "b", "c"}, {"b", "c", "d"}, {-1, 0, 1}, {}, 2},
    {"the first and the last swapped", {"a", "b", "c", "d"}, {"d", "b:2", "c", "a"}, {3, 1, 2, 0}, {1}, 4},
    {"one come in the middle, both ends changed",
     {"a", "b", "c", "d"},
     {"a:2", "b", "x", "c", "d:4"},
     {0, 1, 3, 4},
     {0, 4},
     1},
    {"nothing shown before", {}, {"a", "b"}, {}, {}, 1},
    {"everything gone", {"a", "b"}, {}, {-1, -1}, {}, 1},
    {"nothing in common", {"a", "b"}, {"c", "d", "e"}, {-1, -1}, {}, 2},
};

// The length of a longest increasing run of the entries still listed, in
// the old rows' order: as many rows as that stay in place, never fewer.
size_t longestKeepable(const std::vector<int> &newRowOfOld)
{
    std::vector<int> targets;
    for (int t : newRowOfOld)
        if (t >= 0)
            targets.push_back(t);
    // best[i] is the length of the longest rising run that ends at i. For 2, 0, 1 it becomes 1, 1,
    // 2, so two rows can stay. Each pair is compared, which is slow but simple enough to check the
    // planner against.
    std::vector<size_t> best(targets.size(), 1);
    size_t longest = 0;
    for (size_t i = 0; i < targets.size(); ++i) {
        for (size_t j = 0; j < i; ++j)
            if (targets[j] < targets[i])
                best[i] = std::max(best[i], best[j] + 1);
        longest = std::max(longest, best[i]);
    }
    return longest;
}

TEST(RowUpdatePlan, SaysWhichRowsStayGoComeAndChange)
{
    for (const PlanCase &c : kCases) {
        SCOPED_TRACE(c.what);
        const TFileList shown = rowsOf(c.shown);
        const TFileList listed = rowsOf(c.listed);
        const RowUpdatePlan plan = planRowUpdate(shown.data(), shown.size(), listed, 7);
        EXPECT_TRUE(plan.valid);
        // The version is handed through unchanged, so a plan can be matched to the rows it was
        // made for.
        EXPECT_EQ(plan.version, 7u);
        EXPECT_EQ(plan.newRowOfOld, c.newRowOfOld);
        EXPECT_EQ(plan.changed, c.changed);
        EXPECT_EQ(plan.ranges, c.ranges);
        EXPECT_EQ(size_t(std::count(plan.keep.begin(), plan.keep.end(), true)), longestKeepable(plan.newRowOfOld));
        // Each kept old row fills one placed new row. With unequal counts the removals and
        // insertions would not add up to the new listing.
        EXPECT_EQ(std::count(plan.keep.begin(), plan.keep.end(), true),
                  std::count(plan.placed.begin(), plan.placed.end(), true));
        // Every kept row stands where the new listing puts it, in order.
        int last = -1;
        for (size_t i = 0; i < shown.size(); ++i) {
            if (!plan.keep[i])
                continue;
            EXPECT_TRUE(plan.placed[size_t(plan.newRowOfOld[i])]);
            EXPECT_GT(plan.newRowOfOld[i], last);
            last = plan.newRowOfOld[i];
        }
    }
}

} // namespace

namespace {

// Separate runs of rows removed (false in `keep`) or inserted (false in `placed`).
size_t runsOfFalse(const std::vector<bool> &v)
{
    // A run begins at a false that is first or follows a true, so true, false, false, true, false
    // counts as 2.
    size_t runs = 0;
    for (size_t i = 0; i < v.size(); ++i)
        if (!v[i] && (i == 0 || v[i - 1]))
            ++runs;
    return runs;
}

TEST(RowUpdatePlan, LongListsWithChangesAnywhereKeepTheMostRows)
{
    // Rows named in order; each round removes, adds, moves and changes a
    // few of them, at the ends and in between.
    std::mt19937 rng(29);
    // The generator starts from a fixed number, so the 40 rounds are the same in each run and a
    // failing one can be repeated by its number.
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const int count = 50 + int(rng() % 250);
        QStringList shownNames, listedNames;
        for (int i = 0; i < count; ++i)
            shownNames << QStringLiteral("row %1").arg(i, 4, 10, QChar(u'0'));
        listedNames = shownNames;
        const int edits = int(rng() % 6);
        for (int e = 0; e < edits && !listedNames.isEmpty(); ++e) {
            // A third of the edits go to the first row and two ninths to the last, because the
            // ends are where runs are easily miscounted. The rest fall anywhere.
            const int at = rng() % 3 == 0 ? 0
                : rng() % 3 == 0          ? int(listedNames.size()) - 1
                                          : int(rng() % listedNames.size());
            // An added name carries the numbers of its round and edit, so it equals no other name.
            // The map below needs that, since it keeps one place per name.
            switch (rng() % 4) {
            case 0: listedNames.removeAt(at); break;
            case 1: listedNames.insert(at, QStringLiteral("new %1 %2").arg(round).arg(e)); break;
            case 2: listedNames.move(at, int(rng() % listedNames.size())); break;
            default: listedNames[at] += QStringLiteral(":%1").arg(2 + e); break;
            }
        }
        const TFileList shown = rowsOf(shownNames);
        const TFileList listed = rowsOf(listedNames);
        const RowUpdatePlan plan = planRowUpdate(shown.data(), shown.size(), listed, 1);
        // Works out each old row's new place by name alone, without the planner.
        std::map<QString, int> where;
        for (size_t j = 0; j < listed.size(); ++j)
            where[listed[j].name] = int(j);
        std::vector<int> expected;
        for (const TFileRec &rec : shown)
            expected.push_back(where.count(rec.name) ? where[rec.name] : -1);
        EXPECT_EQ(plan.newRowOfOld, expected);
        EXPECT_EQ(size_t(std::count(plan.keep.begin(), plan.keep.end(), true)), longestKeepable(expected));
        std::vector<int> changed;
        int last = -1;
        for (size_t i = 0; i < shown.size(); ++i) {
            if (!plan.keep[i])
                continue;
            const int j = plan.newRowOfOld[i];
            ASSERT_GT(j, last);
            last = j;
            EXPECT_TRUE(plan.placed[size_t(j)]);
            // Only kept rows are looked at, so a row that was both moved and changed is not
            // expected in changed. As j keeps rising, the list comes out in ascending order, as
            // the plan has to give it.
            if (!sameRowContent(shown[i], listed[size_t(j)]))
                changed.push_back(j);
        }
        EXPECT_EQ(std::count(plan.keep.begin(), plan.keep.end(), true),
                  std::count(plan.placed.begin(), plan.placed.end(), true));
        EXPECT_EQ(plan.changed, changed);
        EXPECT_EQ(plan.ranges, runsOfFalse(plan.keep) + runsOfFalse(plan.placed));
    }
}

TEST(RowUpdatePlan, AListLongEnoughToBeComparedInPartsFindsEveryChange)
{
    // Sizes changed in every part of the list, one entry gone and one come
    // between them: the parts after the first difference are compared again.
    constexpr int kRows = 60000;
    QStringList shownNames;
    for (int i = 0; i < kRows; ++i)
        shownNames << QStringLiteral("row %1").arg(i, 6, 10, QChar(u'0'));
    // The entry goes before the place of the new one in the first two pairs and after it in the
    // last. The second and third pairs lie close to the ends, so nearly the whole list is shifted
    // by one row.
    for (const auto &[removed, added] : {std::pair{30000, 45000}, std::pair{3, 59990}, std::pair{59999, 1}}) {
        SCOPED_TRACE(removed);
        QStringList listedNames = shownNames;
        // These places are marked while listedNames still matches shownNames. None of them is a
        // row removed below, so all five changes remain to be found.
        for (int at : {0, 5, 20000, 44999, 59998})
            listedNames[at] += QStringLiteral(":9");
        listedNames.insert(added, QStringLiteral("row %1 new").arg(added, 6, 10, QChar(u'0')));
        // The new name is already in the list, so a row at or behind it has moved down by one.
        // With 59999 removed and 1 added, the row to take out is at 60000.
        listedNames.removeAt(removed < added ? removed : removed + 1);
        const TFileList shown = rowsOf(shownNames);
        const TFileList listed = rowsOf(listedNames);
        const RowUpdatePlan plan = planRowUpdate(shown.data(), shown.size(), listed, 1);
        std::vector<int> expected, changed;
        std::map<QString, int> where;
        for (size_t j = 0; j < listed.size(); ++j)
            where[listed[j].name] = int(j);
        for (const TFileRec &rec : shown)
            expected.push_back(where.count(rec.name) ? where[rec.name] : -1);
        for (size_t i = 0; i < shown.size(); ++i)
            if (expected[i] >= 0 && !sameRowContent(shown[i], listed[size_t(expected[i])]))
                changed.push_back(expected[i]);
        EXPECT_EQ(plan.newRowOfOld, expected);
        EXPECT_EQ(plan.changed, changed);
        EXPECT_EQ(changed.size(), 5u);
        // Only the removed entry is not kept. Its removal and the one insertion are the 2 ranges.
        EXPECT_EQ(std::count(plan.keep.begin(), plan.keep.end(), true), kRows - 1);
        EXPECT_EQ(plan.ranges, 2u);
    }
}

// A folder read again: `read` are the names in the order the folder gave
// them this time, the rows on screen those of `before` sorted by `sortNo`.
struct ReadAgainCase
{
    const char *what;
    QStringList before, read;
    // A negative number sorts by the same column backwards, and 0 leaves the order as it was read.
    // In the cases below 1 sorts by name and 3 by size.
    int sortNo;
    // True when the old order can be used again without a new sort.
    bool orderHolds;
};

// The order holds only if the same names come at the same places and no value sorted by has
// changed. A new size is harmless when sorting by name, but not when sorting by size. The same
// names read in another order are refused too, because the order refers to places in the reading.
const ReadAgainCase kReadAgain[] = {
    {"nothing changed", {"c", "a", "b"}, {"c", "a", "b"}, 1, true},
    {"sizes changed, sorted by name", {"c", "a:4", "b"}, {"c:9", "a", "b:2"}, 1, true},
    {"sizes changed, sorted by name backwards", {"c", "a:4", "b"}, {"c:9", "a", "b:2"}, -1, true},
    {"a size changed, sorted by size", {"c:3", "a:4", "b:5"}, {"c:3", "a:40", "b:5"}, 3, false},
    {"sizes the same, sorted by size", {"c:3", "a:4", "b:5"}, {"c:3", "a:4", "b:5"}, -3, true},
    {"not sorted at all", {"c", "a", "b"}, {"c:2", "a", "b"}, 0, true},
    {"read in another order", {"c", "a", "b"}, {"a", "c", "b"}, 1, false},
    {"one renamed", {"c", "a", "b"}, {"c", "x", "b"}, 1, false},
    {"one come", {"c", "a", "b"}, {"c", "a", "b", "d"}, 1, false},
    {"one gone", {"c", "a", "b"}, {"c", "a"}, 1, false},
};

TEST(RowUpdatePlan, AFolderReadInTheSameOrderKeepsTheRowsOrder)
{
    for (const ReadAgainCase &c : kReadAgain) {
        SCOPED_TRACE(c.what);
        TFileList rows = rowsOf(c.before);
        // order[i] is the place in the reading of the entry shown in row i: c, a, b sorted by name
        // gives 1, 2, 0. It has to be taken before applyOrder rearranges the rows.
        const ReadOrder order = sortedOrder(SortKeys(rows, c.sortNo), 1, std::atomic_bool{false});
        applyOrder(rows, order);
        const TFileList files = rowsOf(c.read);
        const RowUpdatePlan plan = planByReadOrder(rows.data(), rows.size(), 7, order, c.sortNo, files);
        EXPECT_EQ(plan.valid, c.orderHolds);
        if (!plan.valid)
            continue;
        // What a sort of the new listing gives, and the plan a comparison
        // with it works out.
        TFileList sorted = rowsOf(c.read);
        SortFile(sorted, c.sortNo);
        ASSERT_EQ(files.size(), sorted.size());
        for (size_t i = 0; i < files.size(); ++i) {
            // The new files stay in reading order and are reached through the old order, which
            // must show the same sequence as a fresh sort.
            EXPECT_EQ(files[order[i]].name, sorted[i].name);
            EXPECT_EQ(files[order[i]].size, sorted[i].size);
        }
        // Comparing the rows with the freshly sorted list must lead to the same plan field by
        // field. Nothing comes, goes or moves in a valid plan of this kind, so its ranges are 0.
        const RowUpdatePlan compared = planRowUpdate(rows.data(), rows.size(), sorted, 7);
        EXPECT_EQ(plan.version, 7u);
        EXPECT_EQ(plan.newRowOfOld, compared.newRowOfOld);
        EXPECT_EQ(plan.keep, compared.keep);
        EXPECT_EQ(plan.placed, compared.placed);
        EXPECT_EQ(plan.changed, compared.changed);
        EXPECT_EQ(plan.ranges, 0u);
    }
}

TEST(RowUpdatePlan, ALongFolderReadAgainIsCheckedInPartsToTheLastRow)
{
    // Parts are checked on several threads: a difference in the last one
    // alone still counts, and changes in every part are all found.
    constexpr int kRows = 70000;
    QStringList names;
    // 7919 and 70000 have no common factor, so the remainders take each value below 70000 once, in
    // scrambled order. Entry 9 is 71271 - 70000 = 1271, for example. The names are therefore
    // unique and the sort has real work to do.
    for (int i = 0; i < kRows; ++i)
        names << QStringLiteral("row %1").arg((i * 7919) % kRows, 6, 10, QChar(u'0'));
    TFileList rows = rowsOf(names);
    const ReadOrder order = sortedOrder(SortKeys(rows, 1), 4, std::atomic_bool{false});
    applyOrder(rows, order);

    QStringList changedSizes = names;
    // These are places in the reading, including its first and last entry, and not rows on screen.
    for (int at : {0, 17, 35000, kRows - 1})
        changedSizes[at] += QStringLiteral(":9");
    TFileList files = rowsOf(changedSizes);
    const RowUpdatePlan plan = planByReadOrder(rows.data(), rows.size(), 1, order, 1, files);
    ASSERT_TRUE(plan.valid);
    std::vector<int> expected;
    // Finding a reading place in order gives the row that shows it. The rows are sorted
    // afterwards, because the plan lists its changes from top to bottom.
    for (int at : {0, 17, 35000, kRows - 1})
        expected.push_back(int(std::find(order.begin(), order.end(), quint32(at)) - order.begin()));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(plan.changed, expected);
    for (int row : plan.changed)
        EXPECT_EQ(files[order[size_t(row)]].size, 9);

    QStringList lastRenamed = names;
    // order.back() is the entry in the last row on screen. Renaming it leaves the rows before it
    // equal, so a check that stopped early would wrongly call the plan valid.
    lastRenamed[int(order.back())] += QStringLiteral(" renamed");
    EXPECT_FALSE(planByReadOrder(rows.data(), rows.size(), 1, order, 1, rowsOf(lastRenamed)).valid);
}

} // namespace
