/*
 * Clamps saved window and splitter numbers in 64-bit arithmetic and narrows them to int once they
 * are bounded.
 */
#include "core/settings/SaneValues.h"

#include <algorithm>

namespace zelk {

QRect fitWindowGeometry(qint64 left, qint64 top, qint64 width, qint64 height, const QRect &available,
                        const QSize &minimum, int titleBarHeight)
{
    const qint64 areaLeft = available.left();
    const qint64 areaTop = available.top();
    const qint64 areaWidth = std::max(0, available.width());
    const qint64 bar = std::clamp<qint64>(titleBarHeight, 0, std::max(0, available.height()));
    const qint64 areaHeight = std::max<qint64>(0, available.height() - bar);

    // The minimum yields to a smaller area, which also keeps the lower bound from passing the
    // upper, as std::clamp requires: a minimum of 400 in an area of 300 gives 300.
    const qint64 w = std::clamp<qint64>(width, std::min<qint64>(std::max(0, minimum.width()), areaWidth), areaWidth);
    const qint64 h =
        std::clamp<qint64>(height, std::min<qint64>(std::max(0, minimum.height()), areaHeight), areaHeight);
    // What is left of the area beside the window is where its corner may go.
    const qint64 x = std::clamp<qint64>(left, areaLeft, areaLeft + areaWidth - w);
    // The bar is already taken off areaHeight: with 1000 available, a bar of 30 and h of 500, y
    // stops at 470.
    const qint64 y = std::clamp<qint64>(top, areaTop, areaTop + areaHeight - h);
    return QRect(int(x), int(y), int(w), int(h));
}

SplitterSizes splitterSizes(qint64 total, qint64 first, int firstLimit, int secondMinimum)
{
    const qint64 whole = std::clamp<qint64>(total, 0, kMaxWindowCoordinate);
    const qint64 a = std::clamp<qint64>(first, 0, std::clamp(firstLimit, 0, kMaxWindowCoordinate));
    // The second pane's minimum outranks the total, so the sum can exceed `whole`.
    const qint64 b = std::max<qint64>(whole - a, std::clamp(secondMinimum, 0, kMaxWindowCoordinate));
    return {int(a), int(b)};
}

} // namespace zelk
