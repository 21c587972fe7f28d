#pragma once

class QPainter;
class QPalette;
class QRect;

namespace zelk {

// A link's mark: a small curved arrow in the lower left corner of `icon`
// (half its width), on a plate of the background so it reads on any icon
// or picture.
void drawLinkEmblem(QPainter *painter, const QRect &icon, const QPalette &palette);

} // namespace zelk
