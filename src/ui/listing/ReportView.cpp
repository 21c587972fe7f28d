/*
 * Lays out the rows under the root index as a table of one row height, and answers where a cell
 * is, what lies under a point and where a key leads. A layout stores the row count and the first
 * row's height in m_rows and m_rowHeight, and row positions follow from them by arithmetic. A
 * header child holds the columns' order, widths and sideways offset. Insertions and removals just
 * schedule a layout, so code that needs the current count calls rows() or
 * executeDelayedItemsLayout() first. updateGeometries places the header and sets the scroll bars.
 */
#include "ui/listing/ReportView.h"

#include "ui/listing/ReportViewAccessible.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

namespace zelk {

ReportView::ReportView(QWidget *parent)
    : QAbstractItemView(parent),
      m_header(new QHeaderView(Qt::Horizontal, this)),
      m_accessibility(new ItemViewAccessibility(this, ItemViewAccessibility::Shape::Table))
{
    // What a tree view starts with.
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setHorizontalScrollMode(ScrollPerPixel);
    // Scrolling per item makes the vertical bar's value the number of the first row shown. rowTop,
    // rowAt, scrollTo and verticalOffset count on that unit.
    setVerticalScrollMode(ScrollPerItem);
    m_header->setSectionsMovable(true);
    m_header->setStretchLastSection(true);
    m_header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Keeps column 0 leftmost in reading order, which setSelection relies on when it takes cell
    // (0, 0) for a missing top corner.
    m_header->setFirstSectionMovable(false);
    m_header->setSortIndicatorShown(false);
    m_header->setSectionsClickable(false);
    connect(m_header, &QHeaderView::sectionResized, this, [this](int column) { columnResized(column); });
    connect(m_header, &QHeaderView::sectionMoved, this, [this] { viewport()->update(); });
    // Row height is measured over the columns, so the first columns to appear call for a new
    // layout.
    connect(m_header, &QHeaderView::sectionCountChanged, this, [this](int oldCount, int newCount) {
        if (oldCount == 0 && newCount > 0)
            scheduleDelayedItemsLayout();
        if (isVisible())
            updateGeometries();
        viewport()->update();
    });
    connect(m_header, &QHeaderView::sectionHandleDoubleClicked, this, &ReportView::resizeColumnToContents);
    connect(m_header, &QHeaderView::geometriesChanged, this, &ReportView::updateGeometries);
}

void ReportView::setModel(QAbstractItemModel *newModel)
{
    if (newModel == model())
        return;
    // The lambda connected below has no name to disconnect it by, so the old model's rowsRemoved
    // is cut from this view as a whole.
    if (model())
        disconnect(model(), &QAbstractItemModel::rowsRemoved, this, nullptr);
    m_inGeometries = true; // the header's signals wait for the view
    m_header->setModel(newModel);
    m_inGeometries = false;
    QAbstractItemView::setModel(newModel);
    // The layout scheduled by rowsAboutToBeRemoved can be carried out early, by a rows() call
    // while the model still holds the old rows. Scheduling again after the removal gets the count
    // taken anew.
    if (newModel)
        connect(newModel, &QAbstractItemModel::rowsRemoved, this, [this] { scheduleDelayedItemsLayout(); });
    m_accessibility->watch();
}

void ReportView::setSelectionModel(QItemSelectionModel *selectionModel)
{
    // Header and view share one selection model, so the header's sections follow the same
    // selection as the cells.
    m_header->setSelectionModel(selectionModel);
    QAbstractItemView::setSelectionModel(selectionModel);
    m_accessibility->watch();
}

void ReportView::setColumnWidth(int column, int width)
{
    m_header->resizeSection(column, width);
}

int ReportView::columnWidth(int column) const
{
    return m_header->sectionSize(column);
}

// Carries out a pending layout before reading the count, which is why a const method has to cast:
// the layout writes m_rows and m_rowHeight. Geometry code asks here and not m_rows when a model
// change may still be waiting.
int ReportView::rows() const
{
    const_cast<ReportView *>(this)->executeDelayedItemsLayout();
    return m_rows;
}

void ReportView::doItemsLayout()
{
    // The whole layout of a flat list of rows of one height: their count.
    QAbstractItemModel *rowsModel = model();
    m_rows = rowsModel && rowsModel->hasChildren(rootIndex()) ? rowsModel->rowCount(rootIndex()) : 0;
    // Measuring needs a row, so an empty list keeps the height it had before.
    if (m_rows > 0)
        m_rowHeight = rowSizeHint(0);
    // The base layout calls updateGeometries, which works out the scroll ranges from m_rows and
    // m_rowHeight, so both are set before it runs.
    QAbstractItemView::doItemsLayout();
    m_header->doItemsLayout();
}

// The tallest size hint among the row's cells in columns that are not hidden, or -1 when there is
// no such cell. In a visible view the measuring starts at the column at the viewport's left edge;
// before that, or with no sections yet, the model's column count sets the range.
int ReportView::rowSizeHint(int row) const
{
    int count = m_header->count();
    const bool emptyHeader = count == 0;
    int start = -1;
    if (count && isVisible())
        start = m_header->visualIndexAt(0);
    else
        count = model()->columnCount(rootIndex());
    int end;
    if (isRightToLeft()) {
        start = start == -1 ? count - 1 : start;
        end = 0;
    } else {
        start = start == -1 ? 0 : start;
        end = count - 1;
    }
    // Right to left, the first visual column lies at the right, so the range was built backwards
    // and is turned round for the loop.
    if (end < start)
        std::swap(start, end);
    int height = -1;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect.setWidth(-1);
    for (int column = start; column <= end; ++column) {
        const int logical = emptyHeader ? column : m_header->logicalIndex(column);
        if (m_header->isSectionHidden(logical))
            continue;
        const QModelIndex index = model()->index(row, logical, rootIndex());
        if (index.isValid())
            height = std::max(height, itemDelegateForIndex(index)->sizeHint(option, index).height());
    }
    return height;
}

// The row's top in viewport pixels, negative for rows scrolled off above. With 20 pixel rows and
// the bar at 5, row 7 starts at 40 and row 4 at -20. Without a measured height the answer is -1.
int ReportView::rowTop(int row) const
{
    if (m_rowHeight <= 0)
        return -1;
    return m_rowHeight * (row - verticalScrollBar()->value());
}

int ReportView::rowAt(int y) const
{
    const int count = rows();
    if (count == 0 || m_rowHeight <= 0)
        return -1;
    // Integer division rounds towards zero, which would put a point just above the viewport into
    // the first row shown. The shift rounds it down: with 20 pixel rows, y = -1 becomes -20 and
    // gives one row up, and y = -21 becomes -40 and gives two. moveCursor needs this for paging
    // up.
    if (y < 0)
        y -= m_rowHeight - 1;
    const int row = verticalScrollBar()->value() + y / m_rowHeight;
    return row >= count || row < 0 ? -1 : row;
}

// Hiding is a matter of columns here; rows have no hidden state.
bool ReportView::isIndexHidden(const QModelIndex &index) const
{
    return m_header->isSectionHidden(index.column());
}

QRect ReportView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != model() || isIndexHidden(index) || index.parent() != rootIndex())
        return {};
    // rows() also brings m_rowHeight up to date, so this check has to come before the rectangle is
    // built. A cell scrolled out of view still gets its rectangle, outside the viewport.
    if (index.row() >= rows())
        return {};
    return QRect(m_header->sectionViewportPosition(index.column()), rowTop(index.row()),
                 m_header->sectionSize(index.column()), m_rowHeight);
}

QModelIndex ReportView::indexAt(const QPoint &point) const
{
    const int row = rowAt(point.y());
    if (row < 0)
        return {};
    const QModelIndex first = model()->index(row, 0, rootIndex());
    const int column = m_header->logicalIndexAt(point.x());
    if (column == first.column())
        return first;
    // Beside the last section the header answers -1, so a point right of the columns hits no cell
    // even at the height of a row.
    if (column < 0)
        return {};
    return first.sibling(row, column);
}

int ReportView::horizontalOffset() const
{
    return m_header->offset();
}

// The bar counts rows while the base class wants pixels.
int ReportView::verticalOffset() const
{
    return verticalScrollBar()->value() * m_rowHeight;
}

void ReportView::updateScrollBars()
{
    QSize viewportSize = viewport()->size();
    if (!viewportSize.isValid())
        viewportSize = QSize(0, 0);
    const int count = rows();
    int rowsInViewport = m_rowHeight <= 0 ? count : viewportSize.height() / m_rowHeight;
    // A viewport lower than one row still counts as showing one, so the range ends at count - 1
    // and the last row can be reached.
    if (count > 0)
        rowsInViewport = std::max(1, rowsInViewport);
    QScrollBar *vbar = verticalScrollBar();
    // 30 rows with 5 fitting give a range of 0 to 25. When the rows fit, the upper end is zero or
    // negative, and setRange then leaves 0 as the one value.
    vbar->setRange(0, count - rowsInViewport);
    vbar->setPageStep(rowsInViewport);
    vbar->setSingleStep(1);

    const int columnCount = m_header->count();
    int columnsInViewport = 0;
    // Counts how many whole columns fit, from the last one back. This serves the sideways step
    // further down.
    for (int width = 0, column = columnCount - 1; column >= 0; --column) {
        width += m_header->sectionSize(m_header->logicalIndex(column));
        if (width > viewportSize.width())
            break;
        ++columnsInViewport;
    }
    if (columnCount > 0)
        columnsInViewport = std::max(1, columnsInViewport);
    const int length = m_header->length();
    // maximumViewportSize() is the room without scroll bars. If rows and columns fit into it, the
    // width is taken from there; otherwise a bar already showing could take the very space that
    // makes it necessary.
    const QSize maxSize = maximumViewportSize();
    if (maxSize.width() >= length && vbar->maximum() <= 0)
        viewportSize = maxSize;
    QScrollBar *hbar = horizontalScrollBar();
    hbar->setPageStep(viewportSize.width());
    hbar->setRange(0, std::max(length - viewportSize.width(), 0));
    // The step is a share of the width: 600 pixels with 3 whole columns give 600 / 4 = 150. It
    // does not go below 2 pixels.
    hbar->setSingleStep(std::max(viewportSize.width() / (columnsInViewport + 1), 2));
}

void ReportView::updateGeometries()
{
    // Setting the margins resizes the viewport, and placing the header can make it emit
    // geometriesChanged; both lead back here. The flag stops that recursion, and setModel raises
    // it too.
    if (m_inGeometries)
        return;
    m_inGeometries = true;
    int height = 0;
    if (!m_header->isHidden()) {
        height = std::max(m_header->minimumHeight(), m_header->sizeHint().height());
        height = std::min(height, m_header->maximumHeight());
    }
    // The header stands in the viewport's top margin, so y = 0 in the viewport is the top of the
    // first row shown, not of the header.
    setViewportMargins(0, height, 0, 0);
    const QRect area = viewport()->geometry();
    m_header->setGeometry(area.left(), area.top() - height, area.width(), height);
    // Called by name since it is a protected slot of the header.
    QMetaObject::invokeMethod(m_header, "updateGeometries");
    updateScrollBars();
    m_inGeometries = false;
    QAbstractItemView::updateGeometries();
}

void ReportView::scrollContentsBy(int dx, int dy)
{
    // The header takes the bar's value itself rather than adding dx, so the titles cannot drift
    // from the cells.
    if (dx)
        m_header->setOffset(horizontalScrollBar()->value());
    const int height = m_rowHeight <= 0 ? sizeHintForRow(0) : m_rowHeight;
    if (rows() == 0 || height == 0)
        return;
    // Many rows at once: all of it is drawn again anyway.
    const int maxDeltaY = std::min(m_rows, viewport()->height() / height);
    if (std::abs(dy) > std::abs(maxDeltaY)) {
        verticalScrollBar()->update();
        viewport()->update();
        return;
    }
    // dy counts rows and is handed on in pixels: -3 rows of 20 pixels make -60.
    QAbstractItemView::scrollContentsBy(dx, dy * height);
}

void ReportView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != model())
        return;
    // The layout and the ranges have to be current first, because a scroll bar clamps setValue to
    // its range and a row just added could otherwise be out of reach.
    executeDelayedItemsLayout();
    updateScrollBars();
    const int row = index.parent() == rootIndex() && index.row() < m_rows ? index.row() : -1;
    if (row < 0)
        return;
    const QRect area = viewport()->rect();

    QScrollBar *vbar = verticalScrollBar();
    const int top = vbar->value();
    // The first row below those shown whole, so a row cut off at the lower edge counts as out of
    // view and is scrolled in.
    const int bottom = top + vbar->pageStep();
    if (hint == EnsureVisible && row >= top && row < bottom) {
        // in view already
    } else if (hint == PositionAtTop || (hint == EnsureVisible && row < top)) {
        vbar->setValue(row);
    } else { // the row at the bottom, or in the middle
        int item = row;
        // Walks up from the row until the space is used up, to find the row that must come first.
        // With 20 pixel rows in 100 pixels, row 30 at the bottom gives 26, showing 26 to 30;
        // centred, y starts at 69 and gives 28, showing 28 to 32. Near the top the walk ends at
        // -1, which the bar clamps to 0.
        int y = hint == PositionAtCenter ? area.height() / 2 + m_rowHeight - 1 : area.height();
        if (y > m_rowHeight) {
            while (item >= 0) {
                y -= m_rowHeight;
                if (y < 0) {
                    ++item;
                    break;
                }
                --item;
            }
        }
        vbar->setValue(item);
    }

    const int viewportWidth = viewport()->width();
    const int offset = m_header->offset();
    const int position = m_header->sectionPosition(index.column());
    const int cellWidth = m_header->sectionSize(index.column());
    QScrollBar *hbar = horizontalScrollBar();
    // Sideways, centring comes first. Otherwise a cell cut off at the left, or wider than the
    // viewport, shows its left edge, and one cut off at the right is moved in just far enough:
    // position 500 and width 200 in 600 pixels give an offset of 100.
    if (hint == PositionAtCenter) {
        hbar->setValue(position - (viewportWidth - cellWidth) / 2);
    } else if (position - offset < 0 || cellWidth > viewportWidth) {
        hbar->setValue(position);
    } else if (position - offset + cellWidth > viewportWidth) {
        hbar->setValue(position - viewportWidth + cellWidth);
    }
}

QModelIndex ReportView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    executeDelayedItemsLayout();
    const int count = m_rows;
    // True for a disabled row within the list. Rows -1 and count are not skipped, and that is what
    // ends the loops below at either edge.
    const auto skipped = [&](int row) {
        return row >= 0 && row < count && !(model()->flags(model()->index(row, 0, rootIndex())) & Qt::ItemIsEnabled);
    };
    // The next enabled row, or the given row itself when none follows, so the cursor stays put at
    // the end. above does the same upwards.
    const auto below = [&](int row) {
        int next = row;
        while (skipped(++next)) {}
        return next < count ? next : row;
    };
    const auto above = [&](int row) {
        int next = row;
        while (skipped(--next)) {}
        return next < 0 ? row : next;
    };
    const auto at = [&](int row, int column) {
        return row < 0 || row >= count ? QModelIndex() : model()->index(row, column, rootIndex());
    };

    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        // With no current cell a key goes to the first enabled row, in the first column shown. If
        // there is no enabled row, below(-1) gives -1 and at() turns it into an invalid index.
        const int row = below(-1);
        int column = 0;
        while (column < m_header->count() && m_header->isSectionHidden(m_header->logicalIndex(column)))
            ++column;
        if (row < count && column < m_header->count())
            return at(row, m_header->logicalIndex(column));
        return {};
    }
    // A current row beyond the laid out count is treated as row 0.
    const int row = std::max(0, current.row() < count ? current.row() : -1);
    if (isRightToLeft()) {
        if (cursorAction == MoveRight)
            cursorAction = MoveLeft;
        else if (cursorAction == MoveLeft)
            cursorAction = MoveRight;
    }
    switch (cursorAction) {
    case MoveNext:
    case MoveDown: return at(below(row), current.column());
    case MovePrevious:
    case MoveUp: return at(above(row), current.column());
    case MoveLeft:
    case MoveRight: {
        // Rows have no children to go into: sideways is scrolling.
        QScrollBar *bar = horizontalScrollBar();
        bar->setValue(bar->value() + (cursorAction == MoveLeft ? -bar->singleStep() : bar->singleStep()));
        updateGeometries();
        viewport()->update();
        break;
    }
    case MovePageUp: {
        // The row one viewport height up. With 20 pixel rows, 100 pixels and the bar at 10, row 12
        // has its top at 40, and y = -60 leads to row 7. Above the first row rowAt gives -1, which
        // becomes row 0; disabled rows there send the search down again.
        int up = rowAt(rowTop(row) - viewport()->height());
        while (skipped(up))
            --up;
        if (up == -1)
            up = 0;
        while (skipped(up))
            ++up;
        return at(up >= count ? 0 : up, current.column());
    }
    case MovePageDown: {
        // The mirror image of paging up: past the end rowAt gives -1, which here stands for the
        // last row, and disabled rows there send the search back up.
        int down = rowAt(rowTop(row) + viewport()->height());
        while (skipped(down))
            ++down;
        if (down == -1 || down >= count)
            down = count - 1;
        while (skipped(down))
            --down;
        return at(down == -1 ? count - 1 : down, current.column());
    }
    case MoveHome: {
        int home = 0;
        while (skipped(home))
            ++home;
        return at(home >= count ? 0 : home, current.column());
    }
    case MoveEnd: {
        int end = count - 1;
        while (skipped(end))
            --end;
        return at(end == -1 ? count - 1 : end, current.column());
    }
    }
    return current;
}

void ReportView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel() || rect.isNull())
        return;
    executeDelayedItemsLayout();
    // The rectangle may be drawn in either direction, so its corners are sorted first. Right to
    // left, the starting corner is the right one.
    const QPoint tl(isRightToLeft() ? std::max(rect.left(), rect.right()) : std::min(rect.left(), rect.right()),
                    std::min(rect.top(), rect.bottom()));
    const QPoint br(isRightToLeft() ? std::min(rect.left(), rect.right()) : std::max(rect.left(), rect.right()),
                    std::max(rect.top(), rect.bottom()));
    QModelIndex topLeft = indexAt(tl);
    QModelIndex bottomRight = indexAt(br);
    if (!topLeft.isValid() && !bottomRight.isValid()) {
        if (command & QItemSelectionModel::Clear)
            selectionModel()->clear();
        return;
    }
    // One corner outside the cells stretches the selection to that end of the table: a drag from
    // row 3 to below the last row selects from row 3 to the end.
    if (!topLeft.isValid() && m_rows > 0)
        topLeft = model()->index(0, 0, rootIndex());
    if (!bottomRight.isValid() && m_rows > 0)
        bottomRight = model()->index(m_rows - 1, m_header->logicalIndex(m_header->count() - 1), rootIndex());
    const auto enabled = [&](const QModelIndex &index) { return bool(model()->flags(index) & Qt::ItemIsEnabled); };
    if (!enabled(topLeft) || !enabled(bottomRight))
        return;

    // The visible columns between the two, in runs of neighbouring ones.
    const int firstVisual =
        std::min(m_header->visualIndex(topLeft.column()), m_header->visualIndex(bottomRight.column()));
    const int lastVisual =
        std::max(m_header->visualIndex(topLeft.column()), m_header->visualIndex(bottomRight.column()));
    QList<int> columns;
    for (int visual = firstVisual; visual <= lastVisual; ++visual)
        if (const int logical = m_header->logicalIndex(visual); !m_header->isSectionHidden(logical))
            columns << logical;
    // A selection range spans neighbouring logical columns, but moved columns can stand in another
    // order. Visual columns 0, 3, 1 are sorted to 0, 1, 3 and give two ranges, 0 to 1 and 3 alone.
    std::sort(columns.begin(), columns.end());
    QItemSelection selection;
    const int top = topLeft.row();
    const int bottom = bottomRight.row();
    for (qsizetype i = 0; i < columns.size();) {
        qsizetype j = i;
        while (j + 1 < columns.size() && columns[j + 1] == columns[j] + 1)
            ++j;
        if (top <= bottom)
            selection.append(QItemSelectionRange(model()->index(top, columns[i], rootIndex()),
                                                 model()->index(bottom, columns[j], rootIndex())));
        i = j + 1;
    }
    selectionModel()->select(selection, command);
}

QRegion ReportView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    const QRect viewportRect = viewport()->rect();
    for (const QItemSelectionRange &range : selection) {
        if (!range.isValid())
            continue;
        const int columnCount = model()->columnCount(range.parent());
        // A hidden column has an empty rectangle, so the left end moves right and the right end
        // moves left until each meets a column that is shown.
        QModelIndex left = range.topLeft();
        while (left.isValid() && isIndexHidden(left))
            left = left.column() + 1 < columnCount ? model()->index(left.row(), left.column() + 1, range.parent())
                                                   : QModelIndex();
        QModelIndex right = range.bottomRight();
        while (right.isValid() && isIndexHidden(right))
            right =
                right.column() > 0 ? model()->index(right.row(), right.column() - 1, range.parent()) : QModelIndex();
        if (!left.isValid() || !right.isValid())
            continue;
        QRect combined = visualRect(left) | visualRect(right);
        combined.setX(m_header->sectionViewportPosition(isRightToLeft() ? range.right() : range.left()));
        // Ranges scrolled wholly out of view add nothing to the region.
        if (viewportRect.intersects(combined))
            region += combined;
    }
    return region;
}

QSize ReportView::viewportSizeHint() const
{
    // The hint is the columns' full length by the lower edge of the last row, plus the header's
    // height unless it is hidden. An empty list, or a hidden column 0, which has no rectangle to
    // measure, falls back to the base's hint.
    const int count = rows();
    if (count == 0)
        return QAbstractItemView::viewportSizeHint();
    const QRect last = visualRect(model()->index(count - 1, 0, rootIndex()));
    if (!last.isValid())
        return QAbstractItemView::viewportSizeHint();
    return QSize(m_header->length(), last.bottom() + 1) + QSize(0, m_header->isHidden() ? 0 : m_header->height());
}

// m_rows is left alone here; the scheduled layout counts again, so several insertions in a row can
// share one count.
void ReportView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    if (parent == rootIndex())
        scheduleDelayedItemsLayout();
    QAbstractItemView::rowsInserted(parent, start, end);
}

void ReportView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    scheduleDelayedItemsLayout();
}

void ReportView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    // The first row's cells give every row its height.
    if (topLeft.isValid() && topLeft.row() == 0 && topLeft.parent() == rootIndex() && m_rows > 0) {
        const int height = rowSizeHint(0);
        // An unchanged height needs no new scroll ranges, and the base takes care of the changed
        // cells.
        if (height != m_rowHeight) {
            m_rowHeight = height;
            updateScrollBars();
            viewport()->update();
        }
    }
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void ReportView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Below the last row a double click does nothing (the press before it
    // cleared the selection already).
    const QPoint at = event->position().toPoint();
    // The point is tested by its height alone, so a double click beside the columns, level with a
    // row, still goes on to the base.
    if (state() != NoState || !viewport()->rect().contains(at) || rowAt(at.y()) < 0)
        return;
    QAbstractItemView::mouseDoubleClickEvent(event);
}

void ReportView::keyboardSearch(const QString &search)
{
    // Typing goes to the next row starting with what was typed; the same
    // letter again goes on to the next row starting with it.
    QAbstractItemModel *rowsModel = model();
    if (!rowsModel || !rowsModel->rowCount(rootIndex()) || !rowsModel->columnCount(rootIndex()) || rows() == 0)
        return;
    QModelIndex start = currentIndex().isValid() ? currentIndex() : rowsModel->index(0, 0, rootIndex());
    bool skipRow = false;
    const bool timeWasValid = m_keyboardInputTime.isValid();
    // restart() returns the time since the last key and begins measuring anew in one step.
    const qint64 elapsed = timeWasValid ? m_keyboardInputTime.restart() : 0;
    if (!timeWasValid)
        m_keyboardInputTime.start();
    // After a pause longer than the system's interval the text starts afresh, and the search
    // leaves out the current row so that a letter moves on from it. Within the interval the text
    // grows and the current row stays in the search, as it may still match.
    if (search.isEmpty() || !timeWasValid || elapsed > QApplication::keyboardInputInterval()) {
        m_keyboardInput = search;
        skipRow = currentIndex().isValid();
    } else {
        m_keyboardInput += search;
    }
    bool sameKey = false;
    if (m_keyboardInput.length() > 1) {
        // "aa" has two of its last letter in two characters, so it counts as one key repeated and
        // searches for "a" from the next row. "ab" does not, and is searched for as typed.
        sameKey = m_keyboardInput.count(m_keyboardInput.back()) == m_keyboardInput.length();
        if (sameKey)
            skipRow = true;
    }
    if (skipRow) {
        const int next = start.row() + 1;
        // From the last row the search goes on at the first, as MatchWrap does further on.
        start = rowsModel->index(next < m_rows ? next : 0, start.column(), rootIndex());
    }
    if (start.row() >= m_rows)
        return;
    const QString text = sameKey ? QString(m_keyboardInput.at(0)) : m_keyboardInput;
    const QModelIndexList match =
        rowsModel->match(start, Qt::DisplayRole, text, 1, Qt::MatchStartsWith | Qt::MatchWrap);
    QModelIndex found = match.isEmpty() || match.front().row() >= m_rows ? QModelIndex() : match.front();
    if (found.isValid() && start.column() > 0)
        found = found.sibling(found.row(), start.column());
    if (found.isValid())
        setCurrentIndex(found);
}

} // namespace zelk
