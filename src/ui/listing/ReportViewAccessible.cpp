/*
 * Presents the report view and the compact list to assistive technology as a table or a list whose
 * cells are made on demand. Qt asks itemViewFactory() for an interface, which builds an
 * ItemTableAccessible for a view that owns an ItemViewAccessibility, and the table makes and keeps
 * an ItemCellAccessible per position asked for. In the other direction ItemViewAccessibility
 * listens to the model, the selection and the view's events, moves the kept cells along, then
 * sends accessibility events. Events name a cell by its child index, so child() and childIndex()
 * must stay inverse to each other. Table and hook point at each other, and each tells the other
 * when it is destroyed. watch() has to run after the view gets another model or selection model,
 * or the hook goes on following the old one.
 */
#include "ui/listing/ReportViewAccessible.h"

#include "ui/listing/CompactListView.h"
#include "ui/listing/FileListModel.h"
#include "ui/listing/ReportView.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace zelk {

namespace {

using ModelChange = QAccessibleTableModelChangeEvent;

QHeaderView *headerOf(const QAbstractItemView *view)
{
    // Null for the compact list. Callers read null as "no header row", which decides whether child
    // indexes start at the header or at row 0.
    const auto *report = qobject_cast<const ReportView *>(view);
    return report ? report->header() : nullptr;
}

ItemViewAccessibility *accessibilityOf(const QObject *view)
{
    // The hook is a direct child of its view, as its constructor makes it. Looking no deeper keeps
    // the hook of a view nested inside this one from being taken for it.
    return view ? view->findChild<ItemViewAccessibility *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

quint64 cellKey(int row, int column)
{
    // Row in the upper half, column in the lower: row 2, column 3 gives 0x0000000200000003.
    // Through quint32 the header's row -1 becomes 0xFFFFFFFF, which no model row can equal, so
    // header cells share the hash without clashing.
    return (quint64(quint32(row)) << 32) | quint32(column);
}

// The selected rows of `selection` under `root` as runs [first, last],
// sorted and merged: a selection of whole rows holds one range per run of
// columns, and runs may touch.
std::vector<std::pair<int, int>> rowRuns(const QItemSelection &selection, const QModelIndex &root)
{
    std::vector<std::pair<int, int>> runs;
    // Ranges under another parent are skipped, because their row numbers count from that parent
    // and would mix with those of the root.
    for (const QItemSelectionRange &range : selection)
        if (range.isValid() && range.parent() == root)
            runs.emplace_back(range.top(), range.bottom());
    // The merge below compares a run with the last merged one alone, which is enough only when the
    // runs come in order of their first row.
    std::sort(runs.begin(), runs.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto &run : runs) {
        // The + 1 joins runs that touch as well as those that overlap: (0,2), (0,2), (3,3), (5,7)
        // become (0,3), (5,7). Without the merge a row selected in several column ranges would be
        // counted once for each of them.
        if (!merged.empty() && run.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, run.second);
        else
            merged.push_back(run);
    }
    return merged;
}

} // namespace

// Declared ahead because the table's releaseCells() takes a test on cells, while the cell class
// further down calls the table's cell() and so needs the table complete.
class ItemCellAccessible;

// The interface of a view: the table (report view) or the list (compact
// list). Its cells are made when asked for and kept by position; the view's
// hook moves them along when rows come or go before any event says so.
class ItemTableAccessible final : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    ItemTableAccessible(QAbstractItemView *view, ItemViewAccessibility *notes);
    ~ItemTableAccessible() override;

    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface *> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override;
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int column) const override;
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; } // rows are selected whole
    bool unselectRow(int row) override;
    bool unselectColumn(int) override { return false; }
    // The view's hook has brought the cells up to date before the event
    // went out (see rowsChanged).
    void modelChange(QAccessibleTableModelChangeEvent *) override {}

    // Rows came, went or changed: the cells kept follow them.
    void rowsChanged(ModelChange::ModelChangeType type, int first, int last);
    // Called when the hook dies before the table. From then on showing() is false, so the table
    // reports no rows and the paths that use m_notes end before they reach it.
    void forgetNotes() { m_notes = nullptr; }

    // The cast holds because the constructor accepts nothing but a QAbstractItemView as the
    // object.
    QAbstractItemView *view() const { return static_cast<QAbstractItemView *>(object()); }
    ItemViewAccessibility::Shape shape() const { return m_shape; }
    bool showing() const { return m_notes && m_notes->isShowing(); }
    // The cell at a model row and column, made when first asked for; row -1
    // is the header.
    QAccessibleInterface *cell(int row, int column) const;

    // Cells beyond this many are let go, except those near the rows in view.
    static constexpr int kKeptCells = 4096;
    // selectedCells() lists the cells of at most this many rows; a reader
    // speaks a larger selection by its count.
    static constexpr int kListedRows = 256;

private:
    // Const, as is m_cells mutable, because the const cell() makes room in the cache while it
    // answers a query.
    void releaseCells(const std::function<bool(ItemCellAccessible *)> &release) const;
    void releaseFarCells() const;
    std::vector<std::pair<int, int>> selectedRuns() const;

    ItemViewAccessibility *m_notes;
    // Copied from the hook rather than read through it, so that the table still knows its shape
    // after forgetNotes().
    const ItemViewAccessibility::Shape m_shape;
    // Ids by cellKey(). An id whose interface has been deleted looks up as null, where a kept
    // pointer would dangle. The key must match the row and column the cell itself holds, so
    // rowsChanged() changes both together.
    mutable QHash<quint64, QAccessible::Id> m_cells;
};

// One cell of the table (or one item of the list), or a header cell (row -1).
class ItemCellAccessible final : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    ItemCellAccessible(QAbstractItemView *view, ItemViewAccessibility::Shape shape, int row, int column)
        : m_view(view), m_shape(shape), m_row(row), m_column(column)
    {}

    int row() const { return m_row; }
    int column() const { return m_column; }
    void setRow(int row) { m_row = row; }
    bool isHeader() const { return m_row < 0; }

    // The other queries rest on this check: a reader may hold a cell after its view is gone or
    // hidden, or after the model has shrunk below its position. A header cell needs just its
    // column to exist, so it stays valid over an empty list.
    bool isValid() const override
    {
        const QAbstractItemModel *model = m_view ? m_view->model() : nullptr;
        if (!model || !m_view->isVisible() || m_column >= model->columnCount(m_view->rootIndex()))
            return false;
        return isHeader() || m_row < model->rowCount(m_view->rootIndex());
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    // Asked of Qt each time instead of stored: Qt keeps one interface per object, so this is the
    // same table that made the cell, and indexOfChild() can compare it with itself.
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        // Only the name is given. It is read from the model at each call, which is why changed
        // data needs no work on the kept cells.
        if (t != QAccessible::Name || !isValid())
            return {};
        if (isHeader())
            return m_view->model()->headerData(m_column, Qt::Horizontal, Qt::DisplayRole).toString();
        return index().data(Qt::DisplayRole).toString();
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        if (isHeader()) {
            QHeaderView *header = headerOf(m_view);
            if (!header || header->isHidden())
                return {};
            // The section's place takes in the header's scrolling and any reordering of columns,
            // since it is looked up by logical column. It is relative to the header's viewport,
            // hence the mapping to screen coordinates below.
            const QRect section(header->sectionViewportPosition(m_column), 0, header->sectionSize(m_column),
                                header->height());
            return QRect(header->viewport()->mapToGlobal(section.topLeft()), section.size());
        }
        // visualRect() answers in viewport coordinates, while accessibility rectangles are in
        // screen coordinates. An empty answer is passed on as it is, since mapping it would give
        // it a place on the screen.
        const QRect area = m_view->visualRect(index());
        if (!area.isValid())
            return {};
        return QRect(m_view->viewport()->mapToGlobal(area.topLeft()), area.size());
    }

    QAccessible::Role role() const override
    {
        if (isHeader())
            return QAccessible::ColumnHeader;
        return m_shape == ItemViewAccessibility::Shape::Table ? QAccessible::Cell : QAccessible::ListItem;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        // Everything below reads the model or the view through index(), so a cell that no longer
        // stands for anything must stop here.
        if (!isValid()) {
            state.invisible = true;
            return state;
        }
        if (isHeader())
            return state;
        const QModelIndex at = index();
        const QRect area = m_view->visualRect(at);
        // Offscreen is not invisible: a row scrolled out of view still exists and can be reached
        // by scrolling.
        if (!area.isValid() || !m_view->viewport()->rect().intersects(area))
            state.offscreen = true;
        state.selectable = true;
        state.focusable = true;
        if (m_view->selectionMode() == QAbstractItemView::ExtendedSelection)
            state.extSelectable = true;
        if (m_view->selectionMode() == QAbstractItemView::MultiSelection
            || m_view->selectionMode() == QAbstractItemView::ExtendedSelection)
            state.multiSelectable = true;
        state.selected = isSelected();
        const QModelIndex current = m_view->currentIndex();
        // In a list the item stands for the whole row, so the current column is ignored. In a
        // table just the cell in the current column has the focus, matching the child index that
        // sendFocus() reports.
        state.focused = m_view->hasFocus() && current.row() == m_row
            && (m_shape == ItemViewAccessibility::Shape::List || current.column() == m_column);
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Header cells get no cell interface, since their row -1 is not a table row. The cast
        // matters: with two base classes the interface's address differs from that of the object,
        // and the caller receives a bare void pointer.
        if (type == QAccessible::TableCellInterface && !isHeader())
            return static_cast<QAccessibleTableCellInterface *>(this);
        return nullptr;
    }

    bool isSelected() const override
    {
        const QItemSelectionModel *selection = m_view ? m_view->selectionModel() : nullptr;
        return selection && !isHeader() && selection->isSelected(index());
    }
    QList<QAccessibleInterface *> columnHeaderCells() const override
    {
        auto *table = dynamic_cast<ItemTableAccessible *>(parent());
        // The parent is null once the view is gone, and the cast of null then gives null, so this
        // one test covers that case too.
        if (!table || m_shape != ItemViewAccessibility::Shape::Table || isHeader() || !headerOf(m_view))
            return {};
        return {table->cell(-1, m_column)};
    }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    // A list shows one column to readers whichever model column it draws, so its items report 0
    // and not the column they were made with.
    int columnIndex() const override { return m_shape == ItemViewAccessibility::Shape::List ? 0 : m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

private:
    QModelIndex index() const { return m_view->model()->index(m_row, m_column, m_view->rootIndex()); }

    // Guarded, because a reader can hold the cell longer than the view lives; it turns null then
    // and isValid() answers false.
    QPointer<QAbstractItemView> m_view;
    const ItemViewAccessibility::Shape m_shape;
    int m_row;
    // Never changes, unlike the row: when columns come or go the hook reports a reset and the
    // cells are dropped instead of moved.
    const int m_column;
};

ItemTableAccessible::ItemTableAccessible(QAbstractItemView *view, ItemViewAccessibility *notes)
    : QAccessibleWidget(view,
                        notes->shape() == ItemViewAccessibility::Shape::Table ? QAccessible::Table : QAccessible::List),
      m_notes(notes),
      m_shape(notes->shape())
{
    // Lets the hook pass row changes to this table before it sends events. The destructor takes
    // the pointer back, provided the hook is still there.
    notes->setInterface(this);
}

ItemTableAccessible::~ItemTableAccessible()
{
    if (m_notes)
        m_notes->setInterface(nullptr);
    // The cells are registered with Qt under their own ids and have no object whose end would
    // remove them, so the table has to delete them itself.
    for (const QAccessible::Id id : std::as_const(m_cells))
        QAccessible::deleteAccessibleInterface(id);
}

QAccessible::State ItemTableAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    const QAbstractItemView::SelectionMode mode = view()->selectionMode();
    state.multiSelectable = mode == QAbstractItemView::MultiSelection || mode == QAbstractItemView::ExtendedSelection;
    state.extSelectable = mode == QAbstractItemView::ExtendedSelection;
    if (!showing())
        state.invisible = true;
    return state;
}

int ItemTableAccessible::rowCount() const
{
    const QAbstractItemModel *model = view()->model();
    // No rows while the view is hidden, so readers do not walk a list that is not on screen. The
    // hook announces a reset when the view is shown again. A count above zero also proves that
    // m_notes is set, which child() and cellAt() rely on.
    return model && showing() ? model->rowCount(view()->rootIndex()) : 0;
}

int ItemTableAccessible::columnCount() const
{
    const QAbstractItemModel *model = view()->model();
    if (!model || !showing())
        return 0;
    return m_shape == ItemViewAccessibility::Shape::List ? 1 : model->columnCount(view()->rootIndex());
}

int ItemTableAccessible::childCount() const
{
    const int rows = rowCount();
    if (m_shape == ItemViewAccessibility::Shape::List)
        return rows;
    const int columns = columnCount();
    // The header counts as one more row in front: 10 rows of 4 columns make 44 children, of which
    // 0 to 3 are header cells.
    return columns == 0 ? 0 : (rows + (headerOf(view()) ? 1 : 0)) * columns;
}

QAccessibleInterface *ItemTableAccessible::cell(int row, int column) const
{
    const quint64 key = cellKey(row, column);
    // The same position gives the same interface for as long as it is kept, so a reader can
    // compare what it gets with what it holds.
    if (const auto found = m_cells.constFind(key); found != m_cells.cend())
        return QAccessible::accessibleInterface(*found);
    // Checked before the new cell is added, so that the cell about to be returned cannot be the
    // one let go. The limit is a trigger and not a hard bound: cells near the view stay even if
    // they exceed it.
    if (m_cells.size() >= kKeptCells)
        releaseFarCells();
    auto *made = new ItemCellAccessible(view(), m_shape, row, column);
    m_cells.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
}

QAccessibleInterface *ItemTableAccessible::child(int index) const
{
    if (index < 0)
        return nullptr;
    // In a list the child index is the row. rowCount() is zero without the hook, so the row check
    // also keeps m_notes from being used when null.
    if (m_shape == ItemViewAccessibility::Shape::List)
        return index < rowCount() ? cell(index, m_notes->listColumn()) : nullptr;
    const int columns = columnCount();
    if (columns == 0)
        return nullptr;
    // Taking one off for the header makes the first row of indexes row -1. With 4 columns index 9
    // is 9 / 4 - 1 = row 1, column 1, and childIndex(1, 1) gives (1 + 1) * 4 + 1 = 9 again.
    const int row = index / columns - (headerOf(view()) ? 1 : 0);
    if (row >= rowCount())
        return nullptr;
    return cell(row, index % columns);
}

int ItemTableAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    const auto *cellIface = dynamic_cast<const ItemCellAccessible *>(child);
    // A cell of another view must not be given an index here: its row and column would yield a
    // plausible but foreign position.
    if (!cellIface || !m_notes || cellIface->parent() != this)
        return -1;
    return m_notes->childIndex(cellIface->row(), cellIface->column());
}

QAccessibleInterface *ItemTableAccessible::cellAt(int row, int column) const
{
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return nullptr;
    // The column passed in counts the columns shown to readers, which for a list is 0 alone. It is
    // exchanged for the model column the list draws, so that the item shares its cache entry with
    // those from child() and focusChild().
    return cell(row, m_shape == ItemViewAccessibility::Shape::List ? m_notes->listColumn() : column);
}

QAccessibleInterface *ItemTableAccessible::childAt(int x, int y) const
{
    if (!showing())
        return nullptr;
    const QPoint global(x, y);
    if (QHeaderView *header = headerOf(view()); header && header->isVisible()) {
        const QPoint at = header->viewport()->mapFromGlobal(global);
        // The header is tried first, as it lies outside the view's viewport. A point beyond its
        // last section gives no cell and does not fall through to the rows.
        if (header->viewport()->rect().contains(at)) {
            const int column = header->logicalIndexAt(at.x());
            return column >= 0 ? cell(-1, column) : nullptr;
        }
    }
    const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(global));
    if (!index.isValid())
        return nullptr;
    return cell(index.row(), m_shape == ItemViewAccessibility::Shape::List ? m_notes->listColumn() : index.column());
}

QAccessibleInterface *ItemTableAccessible::focusChild() const
{
    const QModelIndex current = view()->currentIndex();
    if (!current.isValid() || !showing())
        return nullptr;
    // The same column choice as in sendFocus(), so that a reader asking for the focused child gets
    // the cell the focus event named.
    return cell(current.row(),
                m_shape == ItemViewAccessibility::Shape::List ? m_notes->listColumn() : current.column());
}

void *ItemTableAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // A list is a list: readers treat anything with a table interface as a
    // table of rows and columns.
    if (type == QAccessible::TableInterface && m_shape == ItemViewAccessibility::Shape::Table)
        return static_cast<QAccessibleTableInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

std::vector<std::pair<int, int>> ItemTableAccessible::selectedRuns() const
{
    const QItemSelectionModel *selection = view()->selectionModel();
    if (!selection || !showing())
        return {};
    return rowRuns(selection->selection(), view()->rootIndex());
}

int ItemTableAccessible::selectedRowCount() const
{
    int count = 0;
    for (const auto &[first, last] : selectedRuns())
        count += last - first + 1;
    return count;
}

int ItemTableAccessible::selectedCellCount() const
{
    // Counts the whole selection, whereas selectedCells() stops after kListedRows rows: 1000 rows
    // of 4 columns count as 4000 but list 1024 cells.
    return selectedRowCount() * columnCount();
}

QList<int> ItemTableAccessible::selectedRows() const
{
    QList<int> rows;
    for (const auto &[first, last] : selectedRuns())
        for (int row = first; row <= last; ++row)
            rows << row;
    return rows;
}

QList<QAccessibleInterface *> ItemTableAccessible::selectedCells() const
{
    QList<QAccessibleInterface *> cells;
    const int columns = columnCount();
    int listed = 0;
    // The limit is on the total over all runs, so listed is not reset from one run to the next.
    for (const auto &[first, last] : selectedRuns())
        for (int row = first; row <= last && listed < kListedRows; ++row, ++listed)
            for (int column = 0; column < columns; ++column)
                cells << cellAt(row, column);
    return cells;
}

int ItemTableAccessible::selectedColumnCount() const
{
    // Columns are selected all together or not at all, so column 0 answers for the rest. With no
    // columns or no rows the result is 0.
    return isColumnSelected(0) ? columnCount() : 0;
}

QList<int> ItemTableAccessible::selectedColumns() const
{
    QList<int> columns;
    for (int column = 0, count = selectedColumnCount(); column < count; ++column)
        columns << column;
    return columns;
}

bool ItemTableAccessible::isColumnSelected(int column) const
{
    // Rows are selected whole: a column is selected when every row is.
    const int rows = rowCount();
    if (rows == 0 || column < 0 || column >= columnCount())
        return false;
    const auto runs = selectedRuns();
    // The runs are merged, so a full selection is exactly one run from row 0 to the last row. Two
    // runs mean that at least one row between them is left out.
    return runs.size() == 1 && runs.front().first == 0 && runs.front().second >= rows - 1;
}

bool ItemTableAccessible::isRowSelected(int row) const
{
    const QItemSelectionModel *selection = view()->selectionModel();
    return selection && showing() && selection->isRowSelected(row, view()->rootIndex());
}

QString ItemTableAccessible::columnDescription(int column) const
{
    const QAbstractItemModel *model = view()->model();
    if (!model || column < 0 || column >= columnCount())
        return {};
    return model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

bool ItemTableAccessible::selectRow(int row)
{
    QItemSelectionModel *selection = view()->selectionModel();
    if (!selection || row < 0 || row >= rowCount() || view()->selectionMode() == QAbstractItemView::NoSelection)
        return false;
    const QModelIndex index = view()->model()->index(row, 0, view()->rootIndex());
    // The index names column 0 and the Rows flag widens it to the whole row, as the view's own
    // selection does. Without Clear the row is added to what is selected already, which single
    // selection must not allow.
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    if (view()->selectionMode() == QAbstractItemView::SingleSelection)
        flags |= QItemSelectionModel::Clear;
    selection->select(index, flags);
    return true;
}

bool ItemTableAccessible::unselectRow(int row)
{
    QItemSelectionModel *selection = view()->selectionModel();
    if (!selection || row < 0 || row >= rowCount())
        return false;
    selection->select(view()->model()->index(row, 0, view()->rootIndex()),
                      QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    return true;
}

void ItemTableAccessible::releaseCells(const std::function<bool(ItemCellAccessible *)> &release) const
{
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        // The cast relies on cell() being the one place that adds new ids, all of them of
        // ItemCellAccessible. A null result means the interface is gone already, and just its
        // entry remains to be erased.
        auto *cellIface = static_cast<ItemCellAccessible *>(QAccessible::accessibleInterface(it.value()));
        if (!cellIface || release(cellIface)) {
            if (cellIface)
                QAccessible::deleteAccessibleInterface(it.value());
            it = m_cells.erase(it);
        } else {
            ++it;
        }
    }
}

void ItemTableAccessible::releaseFarCells() const
{
    // Kept: the header, the current row and the rows within a page of the
    // rows in view. A reader that still holds one let go finds it gone and
    // asks the table again.
    const QRect viewport = view()->viewport()->rect();
    // One viewport height is added above and below: for a viewport 600 high, cells between -600
    // and 1200 stay. Nothing is added sideways.
    const QRect near = viewport.adjusted(0, -viewport.height(), 0, viewport.height());
    const int current = view()->currentIndex().row();
    const QAbstractItemModel *model = view()->model();
    releaseCells([&](ItemCellAccessible *c) {
        // The answer is whether to let the cell go. Without a model that is true for all of them,
        // header included; with one, the header and the current row stay.
        if (c->isHeader() || c->row() == current || !model)
            return !model;
        const QRect area = view()->visualRect(model->index(c->row(), c->column(), view()->rootIndex()));
        return !area.isValid() || !near.intersects(area);
    });
}

void ItemTableAccessible::rowsChanged(ModelChange::ModelChangeType type, int first, int last)
{
    if (m_cells.isEmpty())
        return;
    switch (type) {
    case ModelChange::DataChanged: return; // the cells read their texts when asked
    case ModelChange::RowsInserted:
    case ModelChange::RowsRemoved: {
        const int count = last - first + 1;
        const bool removed = type == ModelChange::RowsRemoved;
        // The cells of removed rows must go before the rest move up, or the cell of row 5 would
        // land on the key of row 2 while that one is still there.
        if (removed)
            releaseCells(
                [&](ItemCellAccessible *c) { return !c->isHeader() && c->row() >= first && c->row() <= last; });
        // Built anew, since changing keys in place would let a moved cell overwrite one not yet
        // moved. The ids stay the same, so a reader's hold on a cell survives the move.
        QHash<quint64, QAccessible::Id> moved;
        moved.reserve(m_cells.size());
        for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
            auto *c = static_cast<ItemCellAccessible *>(QAccessible::accessibleInterface(it.value()));
            if (!c)
                continue;
            // After inserting rows 2 to 4 the cell of row 2 moves to 5; after removing rows 2 to 4
            // the cell of row 5 moves to 2. Header cells keep row -1.
            if (!c->isHeader() && c->row() >= (removed ? last + 1 : first))
                c->setRow(c->row() + (removed ? -count : count));
            moved.insert(cellKey(c->row(), c->column()), it.value());
        }
        m_cells.swap(moved);
        return;
    }
    default: // another model, another order, other columns: every cell goes
        releaseCells([](ItemCellAccessible *) { return true; });
        return;
    }
}

namespace {

QAccessibleInterface *itemViewFactory(const QString &className, QObject *object)
{
    // Qt offers the object's class name and then those of its base classes to the factories, so an
    // exact match also serves subclasses. Null leaves the object to the other factories.
    if (className != QLatin1String(ReportView::staticMetaObject.className())
        && className != QLatin1String(CompactListView::staticMetaObject.className()))
        return nullptr;
    auto *view = qobject_cast<QAbstractItemView *>(object);
    // Runs before the null test on the view because accessibilityOf() accepts null. A view without
    // a hook is left to Qt's own interface, since the table cannot work without one.
    ItemViewAccessibility *notes = accessibilityOf(view);
    if (!view || !notes)
        return nullptr;
    return new ItemTableAccessible(view, notes);
}

} // namespace

void ItemViewAccessibility::installFactory()
{
    // A static local runs its initializer once per process, so creating further views does not
    // install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(itemViewFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

ItemViewAccessibility::ItemViewAccessibility(QAbstractItemView *view, Shape shape)
    : QObject(view), m_view(view), m_shape(shape)
{
    installFactory();
    view->installEventFilter(this);
}

ItemViewAccessibility::~ItemViewAccessibility()
{
    // The view may still have its interface at this point, and that would otherwise keep a pointer
    // to this object.
    if (m_table)
        m_table->forgetNotes();
}

int ItemViewAccessibility::listColumn() const
{
    const auto *list = qobject_cast<const QListView *>(m_view);
    return list ? list->modelColumn() : 0;
}

bool ItemViewAccessibility::isShowing() const
{
    return m_view->isVisible();
}

int ItemViewAccessibility::childIndex(int row, int column) const
{
    if (m_shape == Shape::List)
        return row;
    const QAbstractItemModel *model = m_view->model();
    const int columns = model ? model->columnCount(m_view->rootIndex()) : 0;
    // The inverse of ItemTableAccessible::child(), header row included; change the two together.
    // Row -1 gives the header's own indexes, so column 2 of the header is child 2.
    return (row + (headerOf(m_view) ? 1 : 0)) * columns + column;
}

void ItemViewAccessibility::watch()
{
    // Comparing with what was followed last makes repeated calls harmless: signals are not
    // connected twice and no needless reset goes out.
    if (m_model != m_view->model()) {
        // Cuts all connections from the old model to this object at once, the lambdas among them,
        // since they were connected with this object as their context.
        if (m_model)
            disconnect(m_model, nullptr, this, nullptr);
        m_model = m_view->model();
        if (QAbstractItemModel *model = m_model) {
            // These changes cannot be expressed as one run of rows coming or going, so the cells
            // are dropped and readers told to start afresh. The -1 means that no rows are named.
            const auto reset = [this] { rowsChanged(ModelChange::ModelReset, -1, -1); };
            connect(model, &QAbstractItemModel::modelReset, this, reset);
            connect(model, &QAbstractItemModel::layoutChanged, this, reset);
            connect(model, &QAbstractItemModel::rowsMoved, this, reset);
            connect(model, &QAbstractItemModel::columnsInserted, this, reset);
            connect(model, &QAbstractItemModel::columnsRemoved, this, reset);
            connect(model, &QAbstractItemModel::rowsInserted, this,
                    [this](const QModelIndex &parent, int first, int last) {
                        // Rows under another parent are not shown by the view, and moving cells by
                        // their numbers would put them on the wrong rows.
                        if (parent == m_view->rootIndex())
                            rowsChanged(ModelChange::RowsInserted, first, last);
                    });
            connect(model, &QAbstractItemModel::rowsRemoved, this,
                    [this](const QModelIndex &parent, int first, int last) {
                        if (parent == m_view->rootIndex())
                            rowsChanged(ModelChange::RowsRemoved, first, last);
                    });
            connect(model, &QAbstractItemModel::dataChanged, this,
                    [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                        if (topLeft.parent() == m_view->rootIndex())
                            rowsChanged(ModelChange::DataChanged, topLeft.row(), bottomRight.row());
                    });
            // A sort moves every entry without a signal of the model's own
            // (see FileListModel::rowsRefreshed): each row shows another one.
            if (auto *files = qobject_cast<FileListModel *>(model))
                connect(files, &FileListModel::rowsRefreshed, this, [this] {
                    if (const int rows = m_view->model()->rowCount(m_view->rootIndex()); rows > 0)
                        rowsChanged(ModelChange::DataChanged, 0, rows - 1);
                });
        }
        // The kept cells belong to positions in the previous model, so they go too. This also runs
        // when the model has been taken away.
        rowsChanged(ModelChange::ModelReset, -1, -1);
    }
    // Tested apart from the model, because a view can be given another selection model while its
    // model stays.
    if (m_selection != m_view->selectionModel()) {
        if (m_selection)
            disconnect(m_selection, nullptr, this, nullptr);
        m_selection = m_view->selectionModel();
        if (m_selection) {
            connect(m_selection, &QItemSelectionModel::currentChanged, this, &ItemViewAccessibility::currentChanged);
            connect(m_selection, &QItemSelectionModel::selectionChanged, this,
                    &ItemViewAccessibility::selectionChanged);
        }
    }
}

void ItemViewAccessibility::rowsChanged(int type, int first, int last)
{
    const auto change = ModelChange::ModelChangeType(type);
    // The cells kept move first, whoever listens: a reader that comes later
    // must not find them on the rows they were on.
    if (m_table)
        m_table->rowsChanged(change, first, last);
    // Only the sending of events depends on these tests. Table change events make no sense for a
    // list, which offers readers no table interface.
    if (!QAccessible::isActive() || m_shape != Shape::Table || !isShowing())
        return;
    ModelChange event(m_view, change);
    // For a reset the event keeps its default of no rows. For a run of rows the full width is
    // reported, even when the model said that just some columns changed.
    if (first >= 0) {
        event.setFirstRow(first);
        event.setLastRow(last);
        event.setFirstColumn(0);
        event.setLastColumn(m_view->model()->columnCount(m_view->rootIndex()) - 1);
    }
    QAccessible::updateAccessibility(&event);
}

void ItemViewAccessibility::sendFocus(const QModelIndex &index)
{
    QAccessibleEvent event(m_view, QAccessible::Focus);
    // The event is sent for the view, and Qt finds the cell by calling child() with this index on
    // the view's interface. A wrong index would make the reader speak another cell.
    event.setChild(childIndex(index.row(), m_shape == Shape::List ? listColumn() : index.column()));
    QAccessible::updateAccessibility(&event);
}

void ItemViewAccessibility::currentChanged(const QModelIndex &current)
{
    // Without the focus in the view a new current row must stay silent, or it would draw the
    // reader away from the widget in use.
    if (!QAccessible::isActive() || !current.isValid() || !isShowing() || !m_view->hasFocus())
        return;
    // Once the move is over: a click makes its row current before it selects
    // it, and keys held down move many rows before the reader could say one.
    focusCurrentLater();
}

void ItemViewAccessibility::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    if (!QAccessible::isActive() || !isShowing())
        return;
    const QModelIndex root = m_view->rootIndex();
    const auto added = rowRuns(selected, root);
    const auto removed = rowRuns(deselected, root);
    int rows = 0;
    for (const auto *runs : {&added, &removed})
        for (const auto &[first, last] : *runs)
            rows += last - first + 1;
    // Rows going out and coming in count together. Past the limit a single event says that the
    // selection changed, in place of one event per row, which for selecting all of a long list
    // would swamp the reader.
    if (rows > kMaxRowEvents) {
        QAccessibleEvent event(m_view, QAccessible::SelectionWithin);
        QAccessible::updateAccessibility(&event);
        return;
    }
    // Each row by its first cell (the name): what went out, then what came in.
    const int column = m_shape == Shape::List ? listColumn() : 0;
    // Moving a single selection from row 3 to row 7 thus sends SelectionRemove for row 3 and then
    // SelectionAdd for row 7.
    for (const auto &[runs, type] :
         {std::pair{&removed, QAccessible::SelectionRemove}, std::pair{&added, QAccessible::SelectionAdd}})
        for (const auto &[first, last] : *runs)
            for (int row = first; row <= last; ++row) {
                QAccessibleEvent event(m_view, type);
                event.setChild(childIndex(row, column));
                QAccessible::updateAccessibility(&event);
            }
}

void ItemViewAccessibility::focusCurrentLater()
{
    // After the event that moved the current cell is done with: then the
    // cell is as it stays (a click selects its row after making it current),
    // and after a focus-in the widget's own focus event (for the view as a
    // whole) is out, so that a reader lands on the cell.
    if (m_focusPending)
        return;
    m_focusPending = true;
    // With this object as context the timer does not fire once the hook is destroyed. However many
    // moves came in the meantime, one focus event goes out, for the index that is current by then.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the tests, so that a call ending without an event does not block later
        // ones.
        m_focusPending = false;
        const QModelIndex current = m_view->currentIndex();
        // Asked again because the view may have lost the focus, been hidden or lost its current
        // row since the timer was set.
        if (QAccessible::isActive() && current.isValid() && isShowing() && m_view->hasFocus())
            sendFocus(current);
    });
}

bool ItemViewAccessibility::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && QAccessible::isActive()) {
        if (event->type() == QEvent::FocusIn)
            focusCurrentLater();
        else if (event->type() == QEvent::Show)
            rowsChanged(ModelChange::ModelReset, -1, -1); // rows again, after none while hidden
    }
    // The event is only observed: the base class returns false, so the view still handles it.
    return QObject::eventFilter(watched, event);
}

} // namespace zelk
