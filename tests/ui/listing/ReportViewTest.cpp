// The report view lays out its rows without a pass over each of them, and
// must still look and answer exactly as the tree view it stands in for: a
// QTreeView set up as the list used to set it up is shown over the same rows
// in the same place, and the two are compared pixel for pixel and key for key.
#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "support/ui/Fixtures.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace zelk;
using zelk::test::FixtureDir;
using zelk::test::Window;

namespace {

// Holds a plain QTreeView and the report view in the same list widget over one model, so that both
// get the same place, size and rows. Whatever affects the drawing is copied from the report view
// to the tree; a difference in the pictures then comes from the views themselves.
class ReportViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Seventy rows are more than the window can hold, so there is something to scroll and page
        // through. Sizes run from 1 to 69001 bytes without a repeat, and the number is padded to
        // two digits, as in "file 03".
        for (int i = 0; i < 70; ++i)
            dir.file(QStringLiteral("file %1 of the report view.txt").arg(i, 2, 10, QLatin1Char('0')).toUtf8(),
                     qint64(i) * 1000 + 1);
        // A name to be cut short, a dot file and a link bring less common rows into the pictures.
        dir.file("a-rather-long-file-name-that-will-surely-be-cut-short-in-its-column.doc", 5);
        dir.file(".hidden-entry", 7);
        dir.symlink("file 03 of the report view.txt", "link to three.txt");
        dir.dir("Folder one");
        dir.dir("folder two");
        w.form->resize(760, 420);
        w.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
        ASSERT_TRUE(w.settle());
        ASSERT_TRUE(w.show(dir.path()));
        list = w.form->folderView()->view();
        report = list->reportView();

        // The tree view as the list set it up before it had a view of its own.
        tree = new QTreeView;
        tree->setModel(report->model());
        tree->setRootIsDecorated(false);
        tree->setItemsExpandable(false);
        tree->setUniformRowHeights(true);
        tree->setAllColumnsShowFocus(true);
        tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
        tree->setSelectionBehavior(QAbstractItemView::SelectRows);
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        tree->setSortingEnabled(false);
        tree->header()->setSectionsClickable(true);
        tree->header()->setStretchLastSection(false);
        tree->header()->setSectionsMovable(false);
        tree->setTextElideMode(report->textElideMode());
        // The arrow is shown while sorting by the tree stays off: the model is shared, so a sort
        // started from the tree could reorder the report view's rows as well.
        tree->header()->setSortIndicatorShown(true);
        // A view does not take ownership of its delegate; this one stays the report view's.
        tree->setItemDelegate(report->itemDelegate());
        tree->setPalette(report->palette());
        tree->setFont(report->font());
        tree->setIconSize(report->iconSize());
        list->addWidget(tree);
        matchHeaders();
    }

    void TearDown() override
    {
        // The tree is still null when an assertion ended SetUp early. Otherwise the borrowed
        // delegate is detached before the tree goes.
        if (tree) {
            tree->setItemDelegate(nullptr);
            delete tree;
        }
    }

    // Copies in one direction only, from the report view to the tree. A test changes the report
    // view's columns and calls this to bring the tree along.
    void matchHeaders()
    {
        for (int c = 0; c < FileListModel::colCount; ++c)
            tree->setColumnWidth(c, report->columnWidth(c));
        tree->header()->setSortIndicator(report->header()->sortIndicatorSection(),
                                         report->header()->sortIndicatorOrder());
    }

    // Shows one of the two views in the list's place, as the user would
    // see it (focused or not), and returns what it draws.
    QImage shot(QAbstractItemView *view, bool focused)
    {
        // Only the current widget is shown, so each view is pictured at the same place and size.
        list->setCurrentWidget(view);
        if (focused)
            view->setFocus();
        else
            w.form->findChild<QLineEdit *>()->setFocus();
        // Lets pending layout, scroll and focus events take effect before the picture is taken.
        QApplication::processEvents();
        return view->grab().toImage();
    }

    // Both views show the same rows in the same state: the same pictures.
    void expectSamePictures(const char *what)
    {
        SCOPED_TRACE(what);
        matchHeaders();
        for (bool focused : {true, false}) {
            const QImage fromTree = shot(tree, focused);
            const QImage fromReport = shot(report, focused);
            // A differing size ends the comparison here, as pictures of unequal size could not
            // match anyway.
            ASSERT_EQ(fromTree.size(), fromReport.size());
            EXPECT_TRUE(fromTree == fromReport) << (focused ? "focused" : "not focused");
        }
        list->setCurrentWidget(report);
    }

    // The vertical value is a row number, the horizontal one an offset in pixels. A scroll bar
    // clamps what it is given to its range, so each view is made current, and with that given its
    // place and size, before its bars are set.
    void scrollBoth(int row, int x)
    {
        for (QAbstractItemView *view :
             {static_cast<QAbstractItemView *>(tree), static_cast<QAbstractItemView *>(report)}) {
            list->setCurrentWidget(view);
            view->verticalScrollBar()->setValue(row);
            view->horizontalScrollBar()->setValue(x);
        }
    }

    Window w;
    FixtureDir dir;
    FileListView *list = nullptr;
    ReportView *report = nullptr;
    QTreeView *tree = nullptr;
};

TEST_F(ReportViewTest, DrawsAsTheTreeViewDid)
{
    QItemSelectionModel *selection = report->selectionModel();
    // With one selection model between them, a selection made once appears in both views.
    tree->setSelectionModel(selection);
    const auto rowIndex = [&](const QString &name) { return report->model()->index(w.rowOf(name), 0); };
    const auto selectRows = [&](const QStringList &names, const QString &current) {
        selection->clearSelection();
        for (const QString &name : names)
            selection->select(rowIndex(name), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // NoUpdate moves the current row without touching the selection, so one entry can be
        // selected while another is current.
        selection->setCurrentIndex(rowIndex(current), QItemSelectionModel::NoUpdate);
    };

    expectSamePictures("as listed");

    selectRows({QStringLiteral("file 01 of the report view.txt"), QStringLiteral("file 02 of the report view.txt")},
               QStringLiteral("file 02 of the report view.txt"));
    expectSamePictures("two rows selected, the second current");

    selectRows({QStringLiteral(".hidden-entry")}, QStringLiteral("link to three.txt"));
    expectSamePictures("a hidden entry selected, a link current");

    scrollBoth(40, 0);
    selectRows({QStringLiteral("file 45 of the report view.txt")}, QStringLiteral("file 45 of the report view.txt"));
    expectSamePictures("scrolled down");

    // A names column of 90 pixels cuts the names short, and 400 for column 3 makes the rows wide
    // enough to scroll sideways.
    report->setColumnWidth(0, 90);
    report->setColumnWidth(3, 400);
    // The tree needs the new widths before the scroll; with the old ones its bar could have a
    // shorter range and stop at another offset.
    matchHeaders();
    scrollBoth(40, 60);
    expectSamePictures("narrow names, scrolled sideways");

    scrollBoth(40, 500);
    expectSamePictures("scrolled sideways past the names");

    w.form->findChild<QCheckBox *>(QStringLiteral("ColorRowCheck"))->setChecked(true);
    scrollBoth(0, 0);
    expectSamePictures("odd rows tinted");

    w.form->ListView1ColumnClick(2);
    // Sorting may go on after the call returns, so the pictures wait until it has ended, for 20
    // seconds at the longest. The arrow reaches the tree through matchHeaders.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.form->folderView()->isSorting(); }, 20000));
    expectSamePictures("sorted by size, the header's arrow on it");

    // (A view given the focus with nothing current makes its first row
    // current; the view not shown then scrolls to it once shown: at the top
    // both show it already.)
    scrollBoth(0, 0);
    // clear() drops the current row too, where clearSelection() would keep it.
    selection->clear();
    expectSamePictures("nothing selected, nothing current");
}

// One step the user takes on a view: keys, clicks, the wheel.
struct Step
{
    const char *what;
    std::function<void(QAbstractItemView *)> act;
};

// Only the height comes from the row. The fixed x keeps the point inside the viewport when the
// view is scrolled sideways and the row's first cell lies outside it.
QPoint rowPoint(QAbstractItemView *view, int row, int x = 30)
{
    return QPoint(x, view->visualRect(view->model()->index(row, 0)).center().y());
}

void key(QAbstractItemView *view, int k, Qt::KeyboardModifiers mods = {})
{
    QTest::keyClick(view, Qt::Key(k), mods);
}

void text(QAbstractItemView *view, const QString &typed)
{
    // Sent as single key clicks by Latin-1 code, so the text is limited to such characters.
    for (QChar c : typed)
        QTest::keyClick(view, c.toLatin1());
}

// The order matters: each step starts from the current row, selection and scroll position the one
// before it left. The first needs a view with nothing current, and the clicks with Shift and Ctrl
// build on the plain click before them. A step put in between changes what the later ones test.
const Step kSteps[] = {
    {"Down with nothing current", [](QAbstractItemView *v) { key(v, Qt::Key_Down); }},
    {"Down", [](QAbstractItemView *v) { key(v, Qt::Key_Down); }},
    {"Shift+Down", [](QAbstractItemView *v) { key(v, Qt::Key_Down, Qt::ShiftModifier); }},
    {"Page Down", [](QAbstractItemView *v) { key(v, Qt::Key_PageDown); }},
    {"Page Down again", [](QAbstractItemView *v) { key(v, Qt::Key_PageDown); }},
    {"Shift+Page Up", [](QAbstractItemView *v) { key(v, Qt::Key_PageUp, Qt::ShiftModifier); }},
    {"End", [](QAbstractItemView *v) { key(v, Qt::Key_End); }},
    {"Page Down at the end", [](QAbstractItemView *v) { key(v, Qt::Key_PageDown); }},
    {"Up", [](QAbstractItemView *v) { key(v, Qt::Key_Up); }},
    {"Ctrl+Up (moves the current row only)", [](QAbstractItemView *v) { key(v, Qt::Key_Up, Qt::ControlModifier); }},
    {"Ctrl+Space", [](QAbstractItemView *v) { key(v, Qt::Key_Space, Qt::ControlModifier); }},
    {"Home", [](QAbstractItemView *v) { key(v, Qt::Key_Home); }},
    {"Shift+End", [](QAbstractItemView *v) { key(v, Qt::Key_End, Qt::ShiftModifier); }},
    {"Right scrolls sideways", [](QAbstractItemView *v) { key(v, Qt::Key_Right); }},
    {"Right again", [](QAbstractItemView *v) { key(v, Qt::Key_Right); }},
    {"Left", [](QAbstractItemView *v) { key(v, Qt::Key_Left); }},
    {"Ctrl+A", [](QAbstractItemView *v) { key(v, Qt::Key_A, Qt::ControlModifier); }},
    {"typing a name's start", [](QAbstractItemView *v) { text(v, QStringLiteral("file 3")); }},
    {"the same letter again and again", [](QAbstractItemView *v) { text(v, QStringLiteral("fff")); }},
    {"a letter no name starts with", [](QAbstractItemView *v) { text(v, QStringLiteral("q")); }},
    {"a click on a row",
     [](QAbstractItemView *v) {
         // Brings row 3 into view first; a point taken from a row outside the viewport would miss
         // it.
         v->scrollTo(v->model()->index(3, 0));
         QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, rowPoint(v, 3));
     }},
    {"Shift+click further down",
     [](QAbstractItemView *v) {
         // Extends the selection from row 3, clicked before, to row 7. The x of 300 is well away
         // from the row's left end.
         QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowPoint(v, 7, 300));
     }},
    {"Ctrl+click inside the selection",
     [](QAbstractItemView *v) {
         // Ctrl toggles the row: of rows 3 to 7 the fifth is taken out, which leaves 3, 4, 6 and
         // 7.
         QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(v, 5));
     }},
    {"the wheel down",
     [](QAbstractItemView *v) {
         // An angle of 120 is one notch of a usual wheel, and the minus sign turns it down.
         QWheelEvent wheel(QPointF(40, 40), v->viewport()->mapToGlobal(QPointF(40, 40)), QPoint(), QPoint(0, -120),
                           Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
         QApplication::sendEvent(v->viewport(), &wheel);
     }},
    {"a click below the last row",
     [](QAbstractItemView *v) {
         // Rows scroll by whole rows, so a strip without one can remain at the bottom once the end
         // is reached.
         v->scrollTo(v->model()->index(v->model()->rowCount() - 1, 0));
         QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(30, v->viewport()->height() - 2));
     }},
    {"a drag of the pointer over rows (no item dragged)",
     [](QAbstractItemView *v) {
         // With dragging on, a press and a move on a row could start a drag and drop. With it off,
         // the move selects from row 2 to row 6. It stays off for the steps that follow.
         v->setDragEnabled(false);
         v->verticalScrollBar()->setValue(0);
         QTest::mousePress(v->viewport(), Qt::LeftButton, {}, rowPoint(v, 2));
         // A move has no button of its own; the left button is passed as held down, without which
         // the view would not take it for a drag.
         QMouseEvent move(QEvent::MouseMove, QPointF(rowPoint(v, 6)),
                          v->viewport()->mapToGlobal(QPointF(rowPoint(v, 6))), Qt::NoButton, Qt::LeftButton,
                          Qt::NoModifier);
         QApplication::sendEvent(v->viewport(), &move);
         QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, rowPoint(v, 6));
     }},
    {"a double click on a row",
     [](QAbstractItemView *v) {
         // Qt's item views emit doubleClicked only for the row pressed before, so a press and
         // release come first.
         QTest::mousePress(v->viewport(), Qt::LeftButton, {}, rowPoint(v, 4));
         QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, rowPoint(v, 4));
         QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, rowPoint(v, 4));
     }},
};

// What a view's state is after a step, as the user sees and the window reads it.
struct State
{
    // -1 stands for no row, as row() gives for an invalid index.
    int current = -1;
    QList<int> selected;
    int top = -1;
    int sideways = -1;
    int doubleClicks = 0;
    bool operator==(const State &) const = default;
};

// GoogleTest prints both states with this when a comparison fails.
std::ostream &operator<<(std::ostream &out, const State &s)
{
    out << "current " << s.current << ", top " << s.top << ", sideways " << s.sideways << ", double clicks "
        << s.doubleClicks << ", selected";
    for (int row : s.selected)
        out << ' ' << row;
    return out;
}

TEST_F(ReportViewTest, AnswersKeysClicksAndTheWheelAsTheTreeViewDid)
{
    // Each view with a selection of its own, both at the list's place and size.
    tree->setSelectionModel(new QItemSelectionModel(tree->model(), tree));
    // Leaves nothing selected or current in the report view, as in the tree's fresh selection
    // model.
    report->selectionModel()->clear();
    int doubleClicks[2] = {0, 0};
    QObject::connect(tree, &QAbstractItemView::doubleClicked, [&] { ++doubleClicks[0]; });
    QObject::connect(report, &QAbstractItemView::doubleClicked, [&] { ++doubleClicks[1]; });
    QAbstractItemView *views[2] = {tree, report};
    const auto stateOf = [&](int which) {
        QAbstractItemView *view = views[which];
        State s;
        s.current = view->currentIndex().row();
        for (const QModelIndex &index : view->selectionModel()->selectedRows())
            s.selected << index.row();
        // The selection model gives the rows in no promised order; sorted, the lists compare by
        // content.
        std::sort(s.selected.begin(), s.selected.end());
        // The row under the viewport's top left corner is the first one in view.
        s.top = view->indexAt(QPoint(1, 1)).row();
        s.sideways = view->horizontalScrollBar()->value();
        s.doubleClicks = doubleClicks[which];
        return s;
    };
    for (const Step &step : kSteps) {
        SCOPED_TRACE(step.what);
        State after[2];
        for (int which : {0, 1}) {
            // Paging depends on the viewport's height, so the view has to be shown in the list's
            // place before the step.
            list->setCurrentWidget(views[which]);
            views[which]->setFocus();
            QApplication::processEvents();
            step.act(views[which]);
            // Layout and scrolling put off by the step are done before the state is read.
            QApplication::processEvents();
            after[which] = stateOf(which);
        }
        // The tree's state is the expected one. Since the state carries over, the first step
        // reported is the one to look at; later ones may only repeat its difference.
        EXPECT_EQ(after[1], after[0]);
    }
    list->setCurrentWidget(report);
}

TEST_F(ReportViewTest, FitsAColumnToItsCellsOnADoubleClickOfItsEdgeAsTheTreeViewDid)
{
    for (int column : {0, 1, 3}) {
        // Starting from a width too narrow for the cells makes sure that fitting has to change it.
        report->setColumnWidth(column, 30);
        tree->setColumnWidth(column, 30);
        list->setCurrentWidget(tree);
        QApplication::processEvents();
        // The tree is shown at this point because its fitting goes by the rows in view.
        tree->resizeColumnToContents(column);
        list->setCurrentWidget(report);
        QApplication::processEvents();
        QHeaderView *header = report->header();
        // One pixel inside the column's right edge, where the header takes the pointer for its
        // resize handle.
        const QPoint edge(header->sectionViewportPosition(column) + header->sectionSize(column) - 1,
                          header->height() / 2);
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, edge);
        EXPECT_EQ(report->columnWidth(column), tree->columnWidth(column)) << "column " << column;
        // Guards against both views having left the column at 30, which the comparison above would
        // accept.
        EXPECT_GT(report->columnWidth(column), 30) << "column " << column;
    }
}

// A model of a million rows that counts how often a view asks it for a cell.
class CountingModel final : public QAbstractTableModel
{
public:
    // A valid parent has no children, which makes this a flat table.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : rows; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override
    {
        // A view has to build an index for a row before it can ask for its content, so counting
        // here catches each visit.
        ++asked;
        return QAbstractTableModel::index(row, column, parent);
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(QString::number(index.row())) : QVariant();
    }
    // Reports the new rows as a change of layout, not as an insertion, so a view has to handle the
    // whole list as changed.
    void grow(int more)
    {
        emit layoutAboutToBeChanged();
        rows += more;
        emit layoutChanged();
    }
    void insertAt(int row)
    {
        beginInsertRows({}, row, row);
        // The count changes between the begin and end calls, as Qt requires of a model that
        // inserts rows.
        ++rows;
        endInsertRows();
    }
    int rows = 1000000;
    mutable int asked = 0;
};

// Rows coming and going in a million are laid out again by visiting the
// rows in view only, where a tree view visits every row.
TEST(ReportViewLayout, VisitsOnlyTheRowsInView)
{
    // Declared ahead of the views, so that it is destroyed after them.
    CountingModel rows;
    ReportView view;
    view.setModel(&rows);
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.scrollTo(rows.index(500000, 0));
    // Counts the index calls one change costs. Pending events are run before the counter is reset,
    // so that earlier work is not charged to the change.
    const auto relaidOut = [&](const std::function<void()> &change) {
        QApplication::processEvents();
        rows.asked = 0;
        change();
        view.grab(); // lays out and draws the rows in view
        return rows.asked;
    };
    // 2000 leaves room for several calls per cell in a view 300 pixels high, yet is only a
    // five-hundredth of a million rows.
    EXPECT_LT(relaidOut([&] { rows.grow(1000); }), 2000);
    // Row 10 lies far above the rows in view, so what is shown shifts without a visit of the rows
    // between.
    EXPECT_LT(relaidOut([&] { rows.insertAt(10); }), 2000);
    // The bar counts rows, 1001001 by now, and at its maximum the last page is full.
    EXPECT_EQ(view.verticalScrollBar()->maximum(), rows.rows - view.verticalScrollBar()->pageStep());

    QTreeView tree; // the same change costs a tree view a visit of every row
    tree.setModel(&rows);
    tree.setUniformRowHeights(true);
    tree.resize(400, 300);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    // Hidden, the report view no longer adds to the count the tree is measured by.
    view.hide();
    QApplication::processEvents();
    rows.asked = 0;
    rows.grow(1);
    tree.grab();
    // Shows that the counter does register a pass over the rows, which gives the low counts above
    // their meaning.
    EXPECT_GT(rows.asked, rows.rows);
}

} // namespace
