#pragma once

// Numbers from the settings file, brought into the range where they make
// sense before anything uses them. Plain arithmetic on 64-bit values, so that
// no value the file may hold can overflow it; nothing here needs a window.

#include <QRect>
#include <QSize>
#include <QtGlobal>

namespace zelk {

// Larger than any screen, small enough that sums of a few never overflow an
// int (Qt's own limit for a widget's size).
constexpr int kMaxWindowCoordinate = (1 << 24) - 1;

// `value` brought into [low, high]; when the range is empty, `high` wins.
constexpr int clampTo(qint64 value, int low, int high)
{
    if (value > high)
        return high;
    if (value < low)
        return low > high ? high : low;
    return int(value);
}

// The window's saved place made to fit `available`, the usable area of a
// screen. `left` and `top` are the window's outer corner (where its title
// bar begins, as QWidget::move takes it), `width` and `height` the size of
// what lies below the title bar (as QWidget::resize takes it). The size
// becomes at least `minimum` and at most the area (less the title bar's
// height), and the window with its title bar lies inside the area. A saved
// place that fits comes back unchanged.
QRect fitWindowGeometry(qint64 left, qint64 top, qint64 width, qint64 height, const QRect &available,
                        const QSize &minimum, int titleBarHeight);

// Sizes of the two panes of a splitter `total` long whose first pane is asked
// to be `first` long (at most `firstLimit`): the second gets what is left,
// but at least `secondMinimum`.
struct SplitterSizes
{
    int first = 0;
    int second = 0;
};
SplitterSizes splitterSizes(qint64 total, qint64 first, int firstLimit, int secondMinimum);

} // namespace zelk
