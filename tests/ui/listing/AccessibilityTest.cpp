// What a screen reader hears of the file list: the report view as a table of
// the shown folder, the compact list as a list of its names, and focus and
// selection events that name the cell the user moved to.
#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "ui/listing/ReportView.h"
#include "support/ui/Accessibility.h"
#include "support/ui/Fixtures.h"

#include <QAbstractTableModel>
#include <QAccessible>
#include <QFile>
#include <QListView>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace zelk;
using zelk::test::AccessibilityRecorder;
using zelk::test::FixtureDir;
using zelk::test::Window;

namespace {

// Drives a real window over a folder of fixture files and compares what Qt's accessibility
// interfaces and recorded events say with what the model and the selection hold at that moment.
// The fixture lists the folder and keeps pointers to the list, its report view and the model; the
// tests then click, type, sort or re-list and read the answers back. Expected texts mostly come
// from the model, so they hold in whatever order it stands. Tests empty the recorder just before
// the step they judge, and process events before reading focus. A separate test puts a counting
// model under a bare report view to bound the cost of a query.
class ListAccessibilityTest : public ::testing::Test
{
protected:
    // The files exist before the folder is shown, so the first listing already holds them. A
    // failed ASSERT here makes gtest skip the test body, so no test runs with the pointers below
    // still null.
    void SetUp() override
    {
        dir.dir("Docs");
        dir.file("alpha.txt", 10);
        dir.file("beta.tar.gz", 2048);
        dir.file("empty", 0);
        dir.file("notes.md", 1 << 20);
        w.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
        ASSERT_TRUE(w.settle());
        ASSERT_TRUE(w.show(dir.path()));
        list = w.form->folderView()->view();
        view = list->reportView();
        model = w.form->folderView()->model();
    }

    // Qt makes the interface on the first query and returns the registered one afterwards, so
    // repeated calls are cheap.
    QAccessibleInterface *table() const { return QAccessible::queryAccessibleInterface(view); }
    // The display text of the cell as the model gives it now; asked again after a sort or a
    // re-listing, it follows the new order.
    QString shown(int row, int column) const { return model->index(row, column).data().toString(); }
    // In viewport coordinates, at the centre of the name column's cell. The row has to be scrolled
    // into view for a click there to land on it.
    QPoint rowPoint(int row) const { return view->visualRect(model->index(row, 0)).center(); }
    void click(int row, Qt::KeyboardModifiers modifiers = {})
    {
        // Sent to the viewport, not the view: an item view takes its mouse input there, and
        // rowPoint is measured in it.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, rowPoint(row));
    }

    // The table's rows, columns, headers and cells are the shown folder's.
    void expectTableOfShownFolder()
    {
        // An ASSERT that fails in this helper returns from the helper alone; the calling test
        // carries on.
        QAccessibleInterface *iface = table();
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::Table);
        QAccessibleTableInterface *t = iface->tableInterface();
        ASSERT_NE(t, nullptr);
        const int rows = model->rowCount();
        ASSERT_EQ(t->rowCount(), rows);
        ASSERT_EQ(t->columnCount(), 4);
        // The header row counts as children too: five entries give (5 + 1) * 4 = 24.
        EXPECT_EQ(iface->childCount(), (rows + 1) * 4);
        const QStringList headers{"名前", "種類", "サイズ", "日付"};
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(t->columnDescription(c), headers[c]);
            // Children 0 to 3 are the column headers, ahead of the first cell.
            QAccessibleInterface *header = iface->child(c);
            ASSERT_NE(header, nullptr);
            EXPECT_EQ(header->role(), QAccessible::ColumnHeader);
            EXPECT_EQ(header->text(QAccessible::Name), headers[c]);
        }
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < 4; ++c) {
                QAccessibleInterface *cell = t->cellAt(r, c);
                ASSERT_NE(cell, nullptr) << r << "," << c;
                EXPECT_EQ(cell->role(), QAccessible::Cell);
                EXPECT_EQ(cell->text(QAccessible::Name), shown(r, c)) << r << "," << c;
                ASSERT_NE(cell->tableCellInterface(), nullptr);
                EXPECT_EQ(cell->tableCellInterface()->rowIndex(), r);
                EXPECT_EQ(cell->tableCellInterface()->columnIndex(), c);
                // Children run row by row after the headers, so the cell at row 2, column 1 is
                // child (2 + 1) * 4 + 1 = 13.
                EXPECT_EQ(iface->indexOfChild(cell), (r + 1) * 4 + c);
                // Compares pointers: both ways of reaching a cell must give the same object, not
                // two equal ones.
                EXPECT_EQ(iface->child((r + 1) * 4 + c), cell);
                EXPECT_EQ(cell->parent(), iface);
                const QList<QAccessibleInterface *> headerCells = cell->tableCellInterface()->columnHeaderCells();
                ASSERT_EQ(headerCells.size(), 1);
                EXPECT_EQ(headerCells[0]->text(QAccessible::Name), headers[c]);
            }
    }

    // The rows of the events of one kind on the report view.
    std::set<int> rowsOf(const AccessibilityRecorder &recorder, QAccessible::Event type) const
    {
        // A set, because several cells of one row may each send an event: four events for row 3
        // count as row 3 once. Order and repeats are lost on purpose of the comparison.
        std::set<int> rows;
        for (const auto &e : recorder.of(type, view))
            rows.insert(e.row);
        return rows;
    }
    std::set<int> selectedRows() const
    {
        const std::vector<int> rows = list->selectedRows();
        // The set puts the rows in ascending order, which std::set_difference needs of its inputs.
        return {rows.begin(), rows.end()};
    }

    Window w;
    FixtureDir dir;
    // These three are borrowed from the form in w when SetUp ends, and are not deleted here.
    FileListView *list = nullptr;
    ReportView *view = nullptr;
    FileListModel *model = nullptr;
};

TEST_F(ListAccessibilityTest, ReportViewIsATableOfTheShownFolder)
{
    AccessibilityRecorder recorder;
    // One folder and four files.
    ASSERT_EQ(model->rowCount(), 5);
    expectTableOfShownFolder();
    // As shown: the folder's kind, a file's name without its extension, the
    // blank size of an empty file.
    QAccessibleTableInterface *t = table()->tableInterface();
    ASSERT_NE(t, nullptr);
    // Rows are looked up by name, so the checks do not depend on the sort order.
    const int docs = w.rowOf(QStringLiteral("Docs"));
    const int alpha = w.rowOf(QStringLiteral("alpha.txt"));
    const int empty = w.rowOf(QStringLiteral("empty"));
    EXPECT_EQ(t->cellAt(docs, 1)->text(QAccessible::Name), QStringLiteral("DIR"));
    EXPECT_EQ(t->cellAt(alpha, 0)->text(QAccessible::Name), QStringLiteral("alpha"));
    EXPECT_EQ(t->cellAt(alpha, 1)->text(QAccessible::Name), QStringLiteral(".txt"));
    EXPECT_EQ(t->cellAt(empty, 2)->text(QAccessible::Name), QStringLiteral(" "));

    // A cell a reader holds on to stays on its entry when a row above it
    // goes; the cell of the entry that went is gone.
    const int notes = w.rowOf(QStringLiteral("notes.md"));
    // Ids are kept instead of pointers: an id can still be looked up after its cell is deleted and
    // then yields null, where a pointer would dangle.
    const QAccessible::Id notesCell = QAccessible::uniqueId(t->cellAt(notes, 0));
    const QAccessible::Id alphaCell = QAccessible::uniqueId(t->cellAt(alpha, 0));

    // A re-listing of the same folder: one entry went, two came.
    ASSERT_TRUE(QFile::remove(dir.path() + QStringLiteral("alpha.txt")));
    dir.file("gamma.txt", 5);
    dir.file("zeta", 7);
    // Drops the events of the first listing, so the change looked for below has to come from the
    // re-listing.
    recorder.clear();
    ASSERT_TRUE(w.show(dir.path()));
    // 5 - 1 + 2 = 6.
    ASSERT_EQ(model->rowCount(), 6);
    // rowOf answers -1 for a name that is not listed.
    ASSERT_EQ(w.rowOf(QStringLiteral("alpha.txt")), -1);
    expectTableOfShownFolder();

    const auto changes = recorder.of(QAccessible::TableModelChanged, view);
    EXPECT_FALSE(changes.empty());
    EXPECT_EQ(QAccessible::accessibleInterface(alphaCell), nullptr);
    QAccessibleInterface *held = QAccessible::accessibleInterface(notesCell);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->text(QAccessible::Name), QStringLiteral("notes"));
    ASSERT_NE(held->tableCellInterface(), nullptr);
    EXPECT_EQ(held->tableCellInterface()->rowIndex(), w.rowOf(QStringLiteral("notes.md")));

    // A sort moves every entry: the table says that every row changed and
    // reads the new order.
    recorder.clear();
    w.form->ListView1ColumnClick(2);
    // The sort may still be running when the click returns. Checking cells before it ends would
    // compare against an order that is still changing; the wait gives up after 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.form->folderView()->isSorting(); }, 20000));
    const auto sorted = recorder.of(QAccessible::TableModelChanged, view);
    EXPECT_FALSE(sorted.empty());
    expectTableOfShownFolder();
}

TEST_F(ListAccessibilityTest, CompactListIsAListOfNamesAndTheHiddenViewAnswersNothing)
{
    AccessibilityRecorder recorder;
    QListView *compact = list->listView();
    QAccessibleInterface *hidden = QAccessible::queryAccessibleInterface(compact);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->role(), QAccessible::List);
    EXPECT_TRUE(hidden->state().invisible);
    // A hidden view still has its role but offers no children, so a reader cannot walk the same
    // folder twice.
    EXPECT_EQ(hidden->childCount(), 0);
    EXPECT_EQ(hidden->tableInterface(), nullptr);

    // Moving in the report view says nothing about the hidden list.
    view->setFocus();
    click(0);
    QTest::keyClick(view, Qt::Key_Down);
    // Lets any delayed event go out before the record is searched; otherwise a late one from the
    // hidden list would be missed.
    QApplication::processEvents();
    for (const auto &e : recorder.events)
        EXPECT_FALSE(e.object == compact
                     && (e.type == QAccessible::Focus || e.type == QAccessible::SelectionAdd
                         || e.type == QAccessible::SelectionRemove))
            << "event " << e.type << " of the hidden list";

    w.form->ShowListBtn->click();
    ASSERT_TRUE(list->isListMode());
    // Asked again after the switch, since the state and the children now have to be those of a
    // visible list.
    QAccessibleInterface *shownList = QAccessible::queryAccessibleInterface(compact);
    ASSERT_NE(shownList, nullptr);
    EXPECT_FALSE(shownList->state().invisible);
    EXPECT_EQ(shownList->tableInterface(), nullptr);
    // The list has no header children, so child r is row r: five entries give 5 children here
    // against 24 in the table.
    ASSERT_EQ(shownList->childCount(), model->rowCount());
    for (int r = 0; r < model->rowCount(); ++r) {
        QAccessibleInterface *item = shownList->child(r);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_EQ(item->text(QAccessible::Name), shown(r, 0));
        EXPECT_EQ(shownList->indexOfChild(item), r);
    }
    // Now the report view is the hidden one.
    EXPECT_TRUE(table()->state().invisible);
    EXPECT_EQ(table()->childCount(), 0);

    // The list's events name its items by row.
    compact->setFocus();
    // Flushes what taking the focus sends, so that after the clear the record holds the effect of
    // the Down key.
    QApplication::processEvents();
    recorder.clear();
    QTest::keyClick(compact, Qt::Key_Down);
    QApplication::processEvents();
    // Read after the key press; the expected name follows wherever the key led and no start row is
    // assumed.
    const int current = compact->currentIndex().row();
    const auto focus = recorder.of(QAccessible::Focus, compact);
    ASSERT_FALSE(focus.empty());
    EXPECT_EQ(focus.back().role, QAccessible::ListItem);
    EXPECT_EQ(focus.back().name, shown(current, 0));
    EXPECT_TRUE(focus.back().focused);
    const auto added = recorder.of(QAccessible::SelectionAdd, compact);
    // Exactly one, so a row announced twice or a neighbour announced with it fails.
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].name, shown(current, 0));
    EXPECT_TRUE(added[0].selected);
    EXPECT_TRUE(recorder.of(QAccessible::Focus, view).empty());
}

TEST_F(ListAccessibilityTest, FocusFollowsTheCurrentCell)
{
    AccessibilityRecorder recorder;
    view->setFocus();
    click(0);
    QApplication::processEvents();

    // Nothing is sent while no assistive technology listens.
    AccessibilityRecorder::setActive(false);
    // Emptied after the switch-off, so the click's own events cannot make the two checks below
    // fail.
    recorder.clear();
    QTest::keyClick(view, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_TRUE(recorder.of(QAccessible::Focus, view).empty());
    EXPECT_TRUE(recorder.of(QAccessible::SelectionAdd, view).empty());
    AccessibilityRecorder::setActive(true);
    // Takes back the Down pressed while inactive: the current row went from 0 to 1 and returns to
    // 0.
    QTest::keyClick(view, Qt::Key_Up);

    // Checks the last focus event against the current cell, then empties the recorder for the next
    // step. A failed ASSERT leaves just the lambda, and the recorder is then not emptied.
    const auto expectFocusOnCurrent = [&](const char *what) {
        SCOPED_TRACE(what);
        QApplication::processEvents(); // the focus goes out once the move is done with
        const auto focus = recorder.of(QAccessible::Focus, view);
        ASSERT_FALSE(focus.empty());
        // Taken after the events are processed, so it is the cell the view finally settled on.
        const QModelIndex current = view->currentIndex();
        EXPECT_EQ(focus.back().role, QAccessible::Cell);
        EXPECT_EQ(focus.back().row, current.row());
        EXPECT_EQ(focus.back().column, current.column());
        EXPECT_EQ(focus.back().name, shown(current.row(), current.column()));
        EXPECT_TRUE(focus.back().focused);
        EXPECT_TRUE(focus.back().selected);
        recorder.clear();
    };
    struct Move
    {
        const char *what;
        std::function<void()> act;
        // The row the move must end on, which depends on where the move before it stopped.
        int expectedRow;
    };
    // Row 4 with the five fixture entries.
    const int last = model->rowCount() - 1;
    // The order matters, as each move starts where the last one ended: 3, 4, 3, 0, 1, 2, 4, 0,
    // then the row of notes.md. A move put in between shifts the expected rows after it.
    const Move moves[] = {
        {"click", [&] { click(3); }, 3},
        {"Down", [&] { QTest::keyClick(view, Qt::Key_Down); }, 4},
        {"Up", [&] { QTest::keyClick(view, Qt::Key_Up); }, 3},
        {"Home", [&] { QTest::keyClick(view, Qt::Key_Home); }, 0},
        {"Down", [&] { QTest::keyClick(view, Qt::Key_Down); }, 1},
        {"Down again", [&] { QTest::keyClick(view, Qt::Key_Down); }, 2},
        {"End", [&] { QTest::keyClick(view, Qt::Key_End); }, last},
        {"Home again", [&] { QTest::keyClick(view, Qt::Key_Home); }, 0},
        {"type-ahead", [&] { QTest::keyClicks(view, QStringLiteral("no")); }, w.rowOf(QStringLiteral("notes.md"))},
    };
    for (const Move &move : moves) {
        recorder.clear();
        move.act();
        // Checked first, because the focus check compares with the current cell and would also
        // pass on a wrong row.
        ASSERT_EQ(view->currentIndex().row(), move.expectedRow) << move.what;
        expectFocusOnCurrent(move.what);
    }

    // A selection the window asks for after a re-listing.
    dir.file("omega.txt", 1);
    ASSERT_TRUE(w.show(dir.path()));
    // The re-listing may send focus events of its own; without this they could pass for the answer
    // to the selection request.
    recorder.clear();
    // The name is given without its extension, as the name column shows it, and must still find
    // omega.txt.
    w.form->SelectName(QStringLiteral("omega"));
    QApplication::processEvents();
    ASSERT_EQ(view->currentIndex().row(), w.rowOf(QStringLiteral("omega.txt")));
    expectFocusOnCurrent("selection request");

    // The list coming back to the view puts the reader on the current cell.
    w.form->TreeView1->setFocus();
    QApplication::processEvents();
    recorder.clear();
    view->setFocus();
    QApplication::processEvents();
    expectFocusOnCurrent("focus back in the list");
}

TEST_F(ListAccessibilityTest, SelectionEventsSayWhatCameAndWent)
{
    AccessibilityRecorder recorder;
    view->setFocus();
    struct Click
    {
        const char *what;
        int row;
        Qt::KeyboardModifiers modifiers;
    };
    // Each click works on the selection the one before it left, so the order is part of the test.
    const Click clicks[] = {
        {"click", 1, {}},
        {"Ctrl+click another", 3, Qt::ControlModifier},
        {"Ctrl+click the first again", 1, Qt::ControlModifier},
        {"Shift+click", 4, Qt::ShiftModifier},
        {"Shift+click back", 2, Qt::ShiftModifier},
        {"plain click", 0, {}},
    };
    for (const Click &c : clicks) {
        SCOPED_TRACE(c.what);
        const std::set<int> before = selectedRows();
        recorder.clear();
        click(c.row, c.modifiers);
        // Read straight after the click with no event processing here, so the selection events are
        // expected during the click, unlike the focus event.
        const std::set<int> after = selectedRows();
        std::set<int> came, went;
        // The expected rows come from the view's own selection: going from {1, 3} to {3} gives
        // nothing in came and {1} in went.
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::inserter(came, came.end()));
        std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::inserter(went, went.end()));
        // A click that changed nothing would compare empty sets with empty sets and prove nothing.
        ASSERT_FALSE(came.empty() && went.empty());
        // Rows that stayed selected must not be announced again, so the whole sets are compared
        // and not just searched.
        EXPECT_EQ(rowsOf(recorder, QAccessible::SelectionAdd), came);
        EXPECT_EQ(rowsOf(recorder, QAccessible::SelectionRemove), went);
        for (const auto &e : recorder.of(QAccessible::SelectionAdd, view))
            EXPECT_TRUE(e.selected) << e.row;
        for (const auto &e : recorder.of(QAccessible::SelectionRemove, view))
            EXPECT_FALSE(e.selected) << e.row;
        // The table says the same when asked.
        QAccessibleTableInterface *t = table()->tableInterface();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->selectedRowCount(), int(after.size()));
        const QList<int> listed = t->selectedRows();
        // Compared as sets, so the table may list its rows in any order.
        EXPECT_EQ(std::set<int>(listed.begin(), listed.end()), after);
    }
}

// A model of a million rows that counts what is asked of it.
class CountingModel final : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex &parent = {}) const override
    {
        ++calls;
        // Zero under a valid parent, as a flat table needs: no row has children.
        return parent.isValid() ? 0 : 1000000;
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        ++calls;
        return parent.isValid() ? 0 : 4;
    }
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override
    {
        ++calls;
        // The base class checks the bounds through rowCount and columnCount, so one call with
        // valid numbers adds 3 to the count, not 1.
        return QAbstractTableModel::index(row, column, parent);
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        ++calls;
        if (role != Qt::DisplayRole)
            return {};
        // Row and column are written into the text, so a cell read from the wrong place shows: row
        // 999999, column 0 gives r999999c0.
        return QStringLiteral("r%1c%2").arg(index.row()).arg(index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        ++calls;
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        ++calls;
        return QAbstractTableModel::flags(index);
    }
    // Mutable because the overrides that count are const.
    mutable int calls = 0;
};

TEST(ReportViewAccessibility, AMillionRowsAnswerWithoutAPassOverThem)
{
    AccessibilityRecorder recorder;
    // Declared before the view, so it is destroyed after it and the view does not outlive its
    // model.
    CountingModel model;
    ReportView view;
    // A report view shown as a window of its own is hidden before it goes.
    const auto hideAtEnd = qScopeGuard([&] { view.hide(); });
    view.setModel(&model);
    view.resize(600, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QApplication::processEvents();

    // Showing and laying out the view has its own calls; they are finished by now and are left out
    // of the count.
    model.calls = 0;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(iface, nullptr);
    QAccessibleTableInterface *t = iface->tableInterface();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rowCount(), 1000000);
    // The last row, where an answer found by counting up from the top would cost the most.
    QAccessibleInterface *cell = t->cellAt(999999, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("r999999c0"));
    ASSERT_NE(cell->tableCellInterface(), nullptr);
    EXPECT_EQ(cell->tableCellInterface()->rowIndex(), 999999);
    // A loose ceiling: a few calls per question fit under it, while a single pass over the rows
    // would make a million.
    EXPECT_LT(model.calls, 100);

    // A reader walking far and wide does not make the table keep every cell
    // it was shown: the cells a step away from the rows in view are let go
    // and the ones in view stay.
    QAccessibleInterface *top = t->cellAt(0, 0);
    const QAccessible::Id topId = QAccessible::uniqueId(top);
    // Kept by id, because this cell is expected to be deleted during the walk.
    const QAccessible::Id farId = QAccessible::uniqueId(t->cellAt(500000, 1));
    // Touches 20000 different cells, rows 1000 to 20999; neither row 0 nor row 500000 is among
    // them, so the walk does not refresh the two cells checked below.
    for (int row = 1000; row < 1000 + 20000; ++row)
        t->cellAt(row, 0);
    EXPECT_EQ(QAccessible::accessibleInterface(farId), nullptr);
    // The same object, not a new one made for the same place, so a reader's hold on a visible cell
    // survives the walk.
    EXPECT_EQ(QAccessible::accessibleInterface(topId), top);
}

} // namespace
