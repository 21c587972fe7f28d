#include "ui/listing/CompactListView.h"

#include <QPainter>

namespace zelk {

void CompactListView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    QPainter painter(viewport());
    const int row = m_drop.row();
    const QModelIndex index = row >= 0 && model() ? model()->index(row, 0, rootIndex()) : QModelIndex();
    m_drop.paint(painter, this, index.isValid() ? visualRect(index) : QRect());
}

} // namespace zelk
