/*
 * Compares the rows on show with a new listing and checks the plan that leads from one to the
 * other. planRowUpdate reports where each old row goes, which kept rows changed, and which rows
 * can stay in place.
 */
#include "core/listing/RowUpdate.h"
#include "support/core/Rows.h"

#include <QStringList>


#include <gtest/gtest.h>

#include <vector>

using namespace zelk;
using zelk::test::rowsOf;

namespace {

struct PlanCase {
    const char *what;
    QStringList shown, listed;
    // Indexed by old row, with -1 for an entry that is gone.
    std::vector<int> newRowOfOld;
    std::vector<int> changed; // new rows of kept entries that show something else
    size_t ranges;
};

// In the last case a moves from row 0 to row 2, giving {2, 0, 1}. Its size differs too, but
// changed stays empty because a is not kept in place.
const PlanCase kCases[] = {
    {"nothing changed", {"a", "b", "c"}, {"a", "b", "c"}, {0, 1, 2}, {}, 0},
    {"one size changed", {"a", "b", "c"}, {"a", "b:7", "c"}, {0, 1, 2}, {1}, 0},
    {"two neighbours and one apart changed", {"a", "b", "c", "d", "e"}, {"a:2", "b:2", "c", "d", "e:9"},
     {0, 1, 2, 3, 4}, {0, 1, 4}, 0},
    {"one gone, one come", {"a", "b", "c"}, {"a", "c:5", "d"}, {0, -1, 1}, {1}, 2},
    {"a row moved (kept elsewhere, not changed in place)", {"a", "b", "c"}, {"b", "c", "a:3"}, {2, 0, 1}, {}, 2},
};

TEST(RowUpdatePlan, SaysWhichRowsStayGoComeAndChange)
{
    for (const PlanCase &c : kCases) {
        SCOPED_TRACE(c.what);
        const TFileList shown = rowsOf(c.shown);
        const TFileList listed = rowsOf(c.listed);
        const RowUpdatePlan plan = planRowUpdate(shown.data(), shown.size(), listed, 7);
        EXPECT_TRUE(plan.valid);
        EXPECT_EQ(plan.version, 7u);
        EXPECT_EQ(plan.newRowOfOld, c.newRowOfOld);
        EXPECT_EQ(plan.changed, c.changed);
        EXPECT_EQ(plan.ranges, c.ranges);
        // Every kept row stands where the new listing puts it, in order.
        int last = -1;
        // Kept rows must rise strictly in the new order, so they can stay put while others are
        // removed and inserted around them.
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
