#pragma once

#include <QRect>

class QAbstractItemView;
class QPainter;

namespace zelk {

// Where the items dragged over a view of the file list would land, as the
// view draws it: a folder row, the list itself (the shown folder), or
// nowhere. Both views of the list keep one and draw it last, over their rows.
class DropHighlight
{
public:
    enum class Kind { None, Row, List };

    Kind kind() const { return m_kind; }
    // The row marked; -1 unless kind() is Row.
    int row() const { return m_kind == Kind::Row ? m_row : -1; }

    // Marks the row (`row` >= 0) or the list (-1) in `view`, or nothing;
    // repaints the view only when the mark changed.
    void set(QAbstractItemView *view, Kind kind, int row = -1);

    // Draws the mark over what the view drew: `rowRect` is where the
    // marked row stands in the viewport.
    void paint(QPainter &painter, const QAbstractItemView *view, const QRect &rowRect) const;

private:
    Kind m_kind = Kind::None;
    int m_row = -1;
};

} // namespace zelk
