#pragma once

#include <QPoint>

#include <map>
#include <optional>
#include <utility>

class QWidget;

namespace zelk {

// A length the scale changes: its length at 96, and the one last set.
struct ScaledLength
{
    double base = 0;
    int applied = -1;
};
struct ScaledFont
{
    double base = 0;
    double applied = -1;
};

// The length to give `length` at scale `to` (1 at 96 pixels per inch), when
// it is `current` now at scale `from`. One that still has the length the
// last scaling gave it keeps its base, so 96 -> 144 -> 192 -> 96 ends exactly
// where it began; one the user changed since gets its base from what it is now.
int rescaled(ScaledLength &length, int current, double from, double to);

// What the window keeps from one scaling to the next.
struct WindowScaling
{
    // The window's font size at 96.
    double designedPointSize = 9;
    ScaledLength width, height, columns[4];
    // The left pane's width and the drive list's height.
    ScaledLength split, drives;
    // Widgets with a font of their own.
    std::map<const QWidget *, ScaledFont> fonts;
    // Where the window was before a larger scale moved it onto the screen,
    // and where that move put it.
    std::optional<QPoint> placeBeforeFit;
    QPoint fittedPlace;
    // Splitter lengths a scale set before the window was shown (left pane, drive list).
    std::optional<std::pair<int, int>> pendingSplits;
};

} // namespace zelk
