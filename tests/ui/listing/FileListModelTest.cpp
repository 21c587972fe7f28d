// A re-listing of the folder shown touches the rows that changed only: the
// model's rows become the new listing, the views hear of the changed runs,
// and indexes held on entries follow them.
#include "ui/listing/FileListModel.h"

#include "core/listing/RowUpdate.h"
#include "core/listing/Sorting.h"
#include "support/core/Rows.h"

#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zelk;
using zelk::test::rowsOf;

namespace {

// Joins name and size, as in "a:2", so that a row with the right name but an old size fails the
// comparison.
QStringList namesOf(const FileListModel &model)
{
    QStringList names;
    for (const TFileRec &rec : model.files())
        names << QStringLiteral("%1:%2").arg(rec.name).arg(rec.size);
    return names;
}

struct UpdateCase
{
    const char *what;
    QStringList shown, listed;
    QList<QPair<int, int>> changedRuns; // first and last row of each dataChanged
    QString followed;                   // an entry held by a persistent index
};

const UpdateCase kUpdates[] = {
    {"sizes of neighbours and of one apart",
     {"a", "b", "c", "d", "e"},
     {"a:2", "b:2", "c", "d", "e:9"},
     {{0, 1}, {4, 4}},
     QStringLiteral("d")},
    {"nothing changed", {"a", "b", "c"}, {"a", "b", "c"}, {}, QStringLiteral("c")},
    {"one gone, one come, one changed", {"a", "b", "c"}, {"a", "c:5", "d"}, {{1, 1}}, QStringLiteral("c")},
};

TEST(FileListModelUpdate, TouchesTheChangedRowsOnlyWithOrWithoutAPlan)
{
    for (const UpdateCase &c : kUpdates) {
        for (bool planned : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (planned ? ", planned on a worker" : ", planned here"));
            FileListModel model;
            model.setFiles(rowsOf(c.shown));
            // Taken before the update, so the entry must be in the old listing too.
            const QPersistentModelIndex held = model.index(int(c.shown.indexOf(c.followed)), 0);
            QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
            TFileList listed = rowsOf(c.listed);
            if (planned) {
                // The plan is made from the model's present rows and version, and before listed is
                // moved away.
                const RowUpdatePlan plan =
                    planRowUpdate(model.files().data(), model.files().size(), listed, model.rowsVersion());
                ASSERT_TRUE(model.planFits(plan, listed.size()));
                model.updateFiles(std::move(listed), plan);
            } else {
                model.updateFiles(std::move(listed));
            }
            QStringList expected;
            for (const QString &row : c.listed)
                expected << (row.contains(u':') ? row : row + QStringLiteral(":1"));
            EXPECT_EQ(namesOf(model), expected);
            QList<QPair<int, int>> runs;
            for (const QList<QVariant> &signal : changed)
                runs << qMakePair(signal[0].toModelIndex().row(), signal[1].toModelIndex().row());
            EXPECT_EQ(runs, c.changedRuns);
            ASSERT_TRUE(held.isValid());
            // In the last case this reads row 1, though the index was taken on row 2.
            EXPECT_EQ(model.files()[size_t(held.row())].name, c.followed);
        }
    }
}

TEST(FileListModelUpdate, RecordsLeftAsReadUpdateTheChangedRowsThroughTheirOrder)
{
    // The rows on screen were sorted from a read in the order c, a, d, b; the
    // folder read again gives the same names in the same order, two sizes
    // changed.
    const ReadOrder order = {1, 3, 0, 2}; // row i was read order[i]-th
    FileListModel model;
    model.setFiles(rowsOf({"a", "b", "c", "d"}));
    const QPersistentModelIndex held = model.index(3, 0);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
    QStringList announced;
    QObject::connect(&model, &FileListModel::entriesChanged, [&](const QStringList &names) { announced << names; });

    TFileList read = rowsOf({"c", "a:5", "d", "b:7"});
    const RowUpdatePlan plan =
        planByReadOrder(model.files().data(), model.files().size(), model.rowsVersion(), order, 1, read);
    ASSERT_TRUE(plan.valid);
    model.updateFiles(std::move(read), plan, &order);

    EXPECT_EQ(namesOf(model), (QStringList{"a:5", "b:7", "c:1", "d:1"}));
    QList<QPair<int, int>> runs;
    for (const QList<QVariant> &signal : changed)
        runs << qMakePair(signal[0].toModelIndex().row(), signal[1].toModelIndex().row());
    EXPECT_EQ(runs, (QList<QPair<int, int>>{{0, 1}}));
    EXPECT_EQ(announced, (QStringList{"a", "b"}));
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(layout.count(), 0);
    EXPECT_EQ(held.row(), 3);

    // A plan made for rows since changed: the records are sorted first and
    // compared again, and still come out right.
    TFileList again = rowsOf({"c", "a:6", "d", "b:7"});
    const RowUpdatePlan stale =
        planByReadOrder(model.files().data(), model.files().size(), model.rowsVersion() - 1, order, 1, again);
    model.updateFiles(std::move(again), stale, &order);
    EXPECT_EQ(namesOf(model), (QStringList{"a:6", "b:7", "c:1", "d:1"}));
}

} // namespace
