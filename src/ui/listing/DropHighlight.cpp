#include "ui/listing/DropHighlight.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QPainter>

namespace zelk {

void DropHighlight::set(QAbstractItemView *view, Kind kind, int row)
{
    if (kind == Kind::Row && row < 0)
        kind = Kind::List;
    if (kind != Kind::Row)
        row = -1;
    if (kind == m_kind && row == m_row)
        return;
    m_kind = kind;
    m_row = row;
    view->viewport()->update();
}

void DropHighlight::paint(QPainter &painter, const QAbstractItemView *view, const QRect &rowRect) const
{
    if (m_kind == Kind::None)
        return;
    const QPalette &palette = view->palette();
    QColor mark = palette.color(QPalette::Active, QPalette::Highlight);
    painter.save();
    if (m_kind == Kind::List) {
        // The whole list takes them: a frame inside its edge.
        painter.setPen(QPen(mark, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(view->viewport()->rect()).adjusted(1, 1, -1, -1));
    } else if (rowRect.isValid()) {
        // The folder row takes them: tinted and framed; on a selected row,
        // whose background is the highlight already, the frame takes the
        // text's colour so it still shows.
        const QModelIndex index = view->model() ? view->model()->index(m_row, 0, view->rootIndex()) : QModelIndex();
        const bool selected = index.isValid() && view->selectionModel() && view->selectionModel()->isSelected(index);
        QColor tint = mark;
        tint.setAlpha(70);
        painter.fillRect(rowRect, tint);
        painter.setPen(QPen(selected ? palette.color(QPalette::Active, QPalette::HighlightedText) : mark, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rowRect).adjusted(1, 1, -1, -1));
    }
    painter.restore();
}

} // namespace zelk
