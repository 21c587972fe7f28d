/*
 * Paints the link mark as vector shapes measured in sevenths of the plate's side, so the same
 * arrow scales with the icon, and leaves the painter's pen, brush and hints as it found them.
 */
#include "ui/listing/LinkEmblem.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>

namespace zelk {

void drawLinkEmblem(QPainter *painter, const QRect &icon, const QPalette &palette)
{
    // A small curved arrow in the icon's lower left corner, on a plate of
    // the background so it reads on any icon.
    const int size = std::max(7, icon.width() / 2);
    // QRect::bottom() is the last pixel row inside the icon, hence the + 1. A 16 pixel icon at the
    // origin gets an 8 by 8 plate with its top at 15 + 1 - 8 = 8.
    const QRectF box(icon.left(), icon.bottom() + 1 - size, size, size);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(palette.color(QPalette::Text), 1));
    painter->setBrush(palette.color(QPalette::Base));
    painter->drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
    QPainterPath arrow;
    const qreal u = size / 7.0;
    arrow.moveTo(box.left() + 1.5 * u, box.bottom() - 1.5 * u);
    arrow.quadTo(box.left() + 1.5 * u, box.top() + 2.5 * u, box.right() - 2 * u, box.top() + 2.5 * u);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(palette.color(QPalette::Text), std::max(1.0, u)));
    painter->drawPath(arrow);
    QPainterPath head;
    head.moveTo(box.right() - 1 * u, box.top() + 2.5 * u);
    head.lineTo(box.right() - 3 * u, box.top() + 1 * u);
    head.lineTo(box.right() - 3 * u, box.top() + 4 * u);
    head.closeSubpath();
    painter->setBrush(palette.color(QPalette::Text));
    painter->drawPath(head);
    painter->restore();
}

} // namespace zelk
