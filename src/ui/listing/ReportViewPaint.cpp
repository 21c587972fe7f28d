// How the report view draws its rows and measures its cells: as a tree view
// without branches does, so that the list looks the same whichever of the
// two shows it.
#include "ui/listing/ReportView.h"

#include <QHeaderView>
#include <QHoverEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTimerEvent>

#include <algorithm>

namespace zelk {

// Rows go first and the drop marking last, so that cells cannot cover it. A marked row outside the
// list, or a row height of zero, hands m_drop an empty rectangle; its paint is still called.
void ReportView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    paintRows(painter, event->region());
    // Last, over the rows, and also over a list without any.
    const int marked = m_drop.row();
    const QRect markedRect = marked >= 0 && marked < rows() && m_rowHeight > 0
        ? QRect(0, rowTop(marked), viewport()->width(), m_rowHeight)
        : QRect();
    m_drop.paint(painter, this, markedRect);
}

// Turns the exposed region into rows and a span of visual columns and gives each row to drawRow.
// Without rows, columns, a delegate or a row height it draws nothing.
void ReportView::paintRows(QPainter &painter, const QRegion &region)
{
    const int count = rows();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State state = option.state;
    if (count == 0 || m_header->count() == 0 || !itemDelegate() || m_rowHeight <= 0)
        return;
    // The scroll bar counts rows, not pixels: its value is the row whose top stands at y = 0. A
    // value past the last row ends the painting before the model is asked for a row that does not
    // exist.
    const int first = verticalScrollBar()->value();
    if (first < 0 || first >= count)
        return;
    const int viewportWidth = viewport()->width();
    const bool multipleRects = region.rectCount() > 1;
    QList<int> drawn;
    for (const QRect &rect : region) {
        // With several rectangles each is widened to the full width and a row is drawn once, in
        // its first rectangle. Two rectangles side by side over row 5 would otherwise draw its
        // cells twice, the second time over the first.
        const QRect area = multipleRects ? QRect(0, rect.y(), viewportWidth, rect.height()) : rect;
        // The visual columns the area spans.
        int left = m_header->visualIndexAt(area.left());
        int right = m_header->visualIndexAt(area.right());
        // visualIndexAt gives -1 where no section lies, as in the space beyond the last column.
        // The missing end then becomes the outermost column on that side, which is mirrored in a
        // right-to-left layout.
        if (isRightToLeft()) {
            left = left == -1 ? m_header->count() - 1 : left;
            right = right == -1 ? 0 : right;
        } else {
            left = left == -1 ? 0 : left;
            right = right == -1 ? m_header->count() - 1 : right;
        }
        if (left > right)
            std::swap(left, right);

        int row = first;
        int y = 0;
        // Skips the rows that end above the area. With rows 20 high and an area from y = 45, the
        // tops 0 and 20 are passed and drawing starts at y = 40, two rows below the first.
        for (; row < count; ++row) {
            if (y + m_rowHeight > area.top())
                break;
            y += m_rowHeight;
        }
        for (; row < count && y <= area.bottom(); ++row) {
            option.rect.setRect(0, y, viewportWidth, m_rowHeight);
            option.state = state | (row < count - 1 ? QStyle::State_Sibling : QStyle::State_None);
            if (!multipleRects || !drawn.contains(row)) {
                drawRow(&painter, option, row, left, right);
                if (multipleRects)
                    drawn.append(row);
            }
            y += m_rowHeight;
        }
    }
}

// Draws the cells from visual column left to right, both included, then the focus frame over them.
// The option brings the row's place and the view's state; the copy in opt is changed from cell to
// cell.
void ReportView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, int row, int left, int right) const
{
    QStyleOptionViewItem opt = option;
    const int y = option.rect.y();
    const int height = option.rect.height();
    const QModelIndex root = rootIndex();
    const QModelIndex rowIndex = model()->index(row, 0, root);
    const QModelIndex current = currentIndex();
    const QModelIndex hover = m_hover;
    const bool reverse = isRightToLeft();
    const QStyle::State state = opt.state;
    const bool enabled = (state & QStyle::State_Enabled) != 0;
    const bool widgetHasFocus = hasFocus();

    // The focus goes around the whole row, also when the current cell is
    // scrolled out of sight.
    bool currentRowHasFocus = false;
    // Looks for the current cell in the columns outside the repainted span; the cells inside it
    // are compared as they are drawn below. Without this, repainting a few columns of the row
    // would lose their part of the frame.
    if (widgetHasFocus && current.isValid()) {
        for (int c = 0; c < left && !currentRowHasFocus; ++c)
            currentRowHasFocus = model()->index(row, m_header->logicalIndex(c), root) == current;
        for (int c = right; c < m_header->count() && !currentRowHasFocus; ++c)
            currentRowHasFocus = model()->index(row, m_header->logicalIndex(c), root) == current;
    }

    // Whole rows are selected: the selection fills the first cell up to
    // the next one, not only around the text.
    opt.showDecorationSelected = true;
    // An invalid hover index has row -1, which matches no row, so nothing is lit while the pointer
    // is away.
    const bool hoverRow = rowIndex.parent() == hover.parent() && row == hover.row();

    // The visible sections from left to right, and where each stands in
    // the row (first, middle, last) for the style.
    const int columnCount = m_header->count();
    // The nearest visible neighbours outside the span, -1 for none. They give a cell the same
    // position in a partial repaint as in a full one: if just the middle one of three columns is
    // repainted, it is still Middle and not OnlyOne.
    int beforeLeft = -1;
    int afterRight = -1;
    for (int visual = left - 1; visual >= 0; --visual) {
        const int logical = m_header->logicalIndex(visual);
        if (!m_header->isSectionHidden(logical)) {
            beforeLeft = logical;
            break;
        }
    }
    QList<int> sections;
    for (int visual = left; visual < columnCount; ++visual) {
        const int logical = m_header->logicalIndex(visual);
        if (m_header->isSectionHidden(logical))
            continue;
        if (visual > right) {
            afterRight = logical;
            break;
        }
        sections << logical;
    }

    for (qsizetype k = 0; k < sections.size(); ++k) {
        const int section = sections.at(k);
        const int next = k + 1 >= sections.size() ? afterRight : sections.at(k + 1);
        const int previous = k == 0 ? beforeLeft : sections.at(k - 1);
        // These are logical numbers, and column 0 starts a group of its own wherever it has been
        // moved. In the order 1, 2, 0, column 1 is Beginning, column 2 is End because 0 follows,
        // and column 0 is OnlyOne; in the order 0, 1, 2 they are Beginning, Middle and End.
        if (columnCount == 1 || (next == 0 && previous == -1) || (section == 0 && next == -1))
            opt.viewItemPosition = QStyleOptionViewItem::OnlyOne;
        else if (section == 0 || (next != 0 && previous == -1))
            opt.viewItemPosition = QStyleOptionViewItem::Beginning;
        else if (next == 0 || next == -1)
            opt.viewItemPosition = QStyleOptionViewItem::End;
        else
            opt.viewItemPosition = QStyleOptionViewItem::Middle;

        const int position = m_header->sectionViewportPosition(section);
        const int width = m_header->sectionSize(section);
        const QModelIndex index = model()->index(row, section, root);
        if (!index.isValid())
            continue;
        // Starts again from the row's state, since opt is shared and the previous cell's selected
        // or disabled flags would otherwise carry over.
        opt.state = state;
        if (selectionModel()->isSelected(index))
            opt.state |= QStyle::State_Selected;
        if (widgetHasFocus && current == index)
            currentRowHasFocus = true;
        opt.state.setFlag(QStyle::State_MouseOver, hoverRow || index == hover);
        // A disabled item in an enabled view is greyed by itself. The colour group is set for each
        // cell, so the grey does not spread to the next one. In a disabled view the option keeps
        // the palette it came with.
        if (enabled) {
            QPalette::ColorGroup group;
            if (!(model()->flags(index) & Qt::ItemIsEnabled)) {
                opt.state &= ~QStyle::State_Enabled;
                group = QPalette::Disabled;
            } else if (opt.state & QStyle::State_Active) {
                group = QPalette::Active;
            } else {
                group = QPalette::Inactive;
            }
            opt.palette.setCurrentColorGroup(group);
        }

        if (section == 0) {
            // The first column's branch area: no width, rows have no
            // parents here, but the style is asked as for any row.
            opt.rect = QRect(reverse ? position + width : position, y, 0, height);
            const bool showDecorationSelected = opt.showDecorationSelected;
            // The style's own answer holds for this one primitive; afterwards the forced value
            // returns, because the delegate needs it to fill the whole cell.
            opt.showDecorationSelected = style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, &opt, this);
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &opt, painter, this);
            opt.showDecorationSelected = showDecorationSelected;
        }
        const QStyle::State cellState = opt.state;
        // The background panel is drawn as if unselected. The full state is put back before the
        // delegate runs, so the delegate still paints the selection.
        opt.state &= ~QStyle::State_Selected;
        opt.rect.setRect(position, y, width, height);
        style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &opt, painter, this);
        opt.state = cellState;

        itemDelegateForIndex(index)->paint(painter, opt, index);
    }

    if (currentRowHasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.state |= QStyle::State_KeyboardFocusChange;
        const QPalette::ColorGroup group =
            (option.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        focus.backgroundColor = option.palette.color(
            group, selectionModel()->isSelected(rowIndex) ? QPalette::Highlight : QPalette::Window);
        // Reads the caller's option, not opt, where the flag was forced on. The rectangle is laid
        // out from left to right and then mirrored by visualRect if needed. With a header 500
        // long, scrolled by 120, and x = 0, it starts at -120 and is 500 wide.
        const int x = option.showDecorationSelected ? 0 : m_header->sectionPosition(0);
        const QRect rect(x - m_header->offset(), y, m_header->length() - x, height);
        focus.rect = style()->visualRect(layoutDirection(), viewport()->rect(), rect);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter);
    }
}

// Repaints the full width of both the row that loses the focus and the row that gains it, then
// lets the base class do its part. An invalid index, as when there was no current cell before, is
// skipped.
void ReportView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The focus is drawn around the whole row.
    for (const QModelIndex &index : {previous, current}) {
        if (!index.isValid())
            continue;
        QRect rect = visualRect(index);
        // The order matters: setX moves the left edge and keeps the right one, which changes the
        // width, so the width has to be set after it.
        rect.setX(0);
        rect.setWidth(viewport()->width());
        viewport()->update(rect);
    }
    QAbstractItemView::currentChanged(current, previous);
}

// Keeps m_hover, from which drawRow lights a whole row instead of one cell. Every event still goes
// on to the base class.
bool ReportView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove: {
        const QModelIndex index = indexAt(static_cast<QHoverEvent *>(event)->position().toPoint());
        if (index != m_hover) {
            QRect rect = visualRect(index);
            rect.setX(0);
            rect.setWidth(viewport()->width());
            viewport()->update(rect);
        }
        m_hover = index;
        break;
    }
    case QEvent::HoverLeave: m_hover = QModelIndex(); break;
    default: break;
    }
    return QAbstractItemView::viewportEvent(event);
}

// Gathers resized columns and handles them together once the event loop is reached again: three
// resizes in a row start one timer and cost one repaint. A timer id of 0 means that none is
// running.
void ReportView::columnResized(int column)
{
    m_columnsToUpdate.append(column);
    if (m_columnResizeTimer == 0)
        m_columnResizeTimer = startTimer(0);
}

void ReportView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_columnResizeTimer) {
        QAbstractItemView::timerEvent(event);
        return;
    }
    // The geometry comes first, because the section positions read below depend on the scroll
    // offset. The timer id is cleared after it, so a column resized meanwhile joins this pass
    // instead of starting another timer.
    updateGeometries();
    killTimer(m_columnResizeTimer);
    m_columnResizeTimer = 0;
    QRect rect;
    const int height = viewport()->height();
    const int width = viewport()->width();
    for (qsizetype i = m_columnsToUpdate.size() - 1; i >= 0; --i) {
        const int column = m_columnsToUpdate.at(i);
        const int x = m_header->sectionViewportPosition(column);
        // A new width also shifts the columns after it, so the repaint runs from the column to the
        // far edge. In a viewport 800 wide, a column at x = 300 repaints 300 to 799; mirrored, it
        // runs from 0 to the column's right edge.
        rect |= isRightToLeft() ? QRect(0, 0, x + columnWidth(column), height) : QRect(x, 0, width - x, height);
    }
    viewport()->update(rect.normalized());
    m_columnsToUpdate.clear();
}

int ReportView::sizeHintForColumn(int column) const
{
    // The widest cell of the rows in view, and of up to the header's
    // precision of rows around them.
    const int count = rows();
    if (count == 0)
        return -1;
    ensurePolished();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const auto widen = [&](int width, int row) {
        const QModelIndex index = model()->index(row, column, rootIndex());
        return std::max(width, itemDelegateForIndex(index)->sizeHint(option, index).width());
    };
    const int precision = m_header->resizeContentsPrecision();
    int start = verticalScrollBar()->value();
    int end = -1;
    // Ends at the first row that reaches below the viewport. With rows 20 high, a viewport of 100
    // and row 10 on top, rows 10 to 14 fill it exactly and end becomes 15.
    if (start >= 0 && start < count && m_rowHeight > 0) {
        end = count - 1;
        for (int row = start, y = 0; row < count; ++row) {
            y += m_rowHeight;
            if (y > viewport()->height()) {
                end = row;
                break;
            }
        }
    } else {
        start = -1;
    }
    // When the view reaches the last row, or has no usable position, the range is counted back
    // from the end: from row 0 for a negative precision, by about a viewport of rows for 0,
    // otherwise by precision rows.
    if (start < 0 || end < 0 || end == count - 1) {
        end = count - 1;
        if (precision < 0) {
            start = 0;
        } else if (precision == 0) {
            start = std::max(0, end - 1);
            int remaining = viewport()->height();
            while (start > 0 && remaining > 0) {
                remaining -= m_rowHeight;
                --start;
            }
        } else {
            start = std::max(0, end - precision);
        }
    }
    int width = 0;
    int processed = 0;
    for (int row = start; row <= end; ++row) {
        width = widen(width, row);
        if (++processed == precision)
            break;
    }
    --end;
    if (precision == 0)
        processed = 0;
    // Widens the sample below and above in turn until precision steps are counted; when one side
    // runs out, the other takes over. With 6 counted and a precision of 10, the steps go below,
    // above, below, above. A negative precision is never met, so the loop runs to both ends of the
    // list; 0 stops it at once.
    while (processed != precision && (start > 0 || end < count - 1)) {
        if ((processed % 2 && start > 0) || end == count - 1)
            width = widen(width, --start);
        else
            width = widen(width, ++end);
        ++processed;
    }
    return width;
}

void ReportView::resizeColumnToContents(int column)
{
    // A pending layout is carried out first, so that the measuring works with current rows and
    // scroll position.
    executeDelayedItemsLayout();
    if (column < 0 || column >= m_header->count())
        return;
    const int contents = sizeHintForColumn(column);
    const int header = m_header->isHidden() ? 0 : m_header->sectionSizeHint(column);
    // An empty list measures -1, so the header's hint decides, or 0 if the header is hidden.
    m_header->resizeSection(column, std::max(contents, header));
}

} // namespace zelk
