// A re-listing of the folder shown touches the rows that changed only: the
// model's rows become the new listing, the views hear of the changed runs,
// and indexes held on entries follow them.
#include "ui/listing/FileListModel.h"

#include "core/listing/RowUpdate.h"
#include "support/core/Rows.h"

#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zelk;
using zelk::test::rowsOf;

namespace {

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
            const QPersistentModelIndex held = model.index(int(c.shown.indexOf(c.followed)), 0);
            QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
            TFileList listed = rowsOf(c.listed);
            if (planned) {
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
            EXPECT_EQ(model.files()[size_t(held.row())].name, c.followed);
        }
    }
}

} // namespace
