/*
 * Feeds ordinary and extreme numbers to three functions that turn wide integers into values a
 * window can use: a clamp, a window position and size, and the two parts of a splitter. Each test
 * walks a table of inputs and expected results and puts the case into the failure text. The inputs
 * are qint64, so that values past the int range reach the functions unwrapped. The tests share no
 * state.
 */
#include "core/settings/SaneValues.h"

#include "support/core/QtPrinters.h"

#include <gtest/gtest.h>

#include <climits>

using namespace zelk;

namespace {

void PrintTo(const QRect &r, std::ostream *os)
{
    *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}

TEST(SaneValues, ClampTo)
{
    struct Case
    {
        qint64 value;
        int low, high, expected;
    };
    const Case cases[] = {
        {5, 0, 10, 5},
        {-1, 0, 10, 0},
        {11, 0, 10, 10},
        {INT_MIN, 96, 192, 96},
        {INT_MAX, 96, 192, 192},
        {qint64(INT_MAX) * 4, 0, INT_MAX, INT_MAX},
        {-qint64(INT_MAX) * 4, INT_MIN, 0, INT_MIN},
        {7, 10, 5, 5}, // an empty range: the upper end
    };
    for (const Case &c : cases)
        EXPECT_EQ(clampTo(c.value, c.low, c.high), c.expected) << c.value << " in " << c.low << ".." << c.high;
}

// The window's outer corner and its size below a 30-pixel title bar, on a
// 1920 x 1040 area (a 40-pixel panel below), and on a second screen left of
// and above the first.
TEST(SaneValues, FitWindowGeometry)
{
    const QRect area(0, 0, 1920, 1040);
    const QRect leftScreen(-1280, -200, 1280, 1024);
    const QSize minimum(600, 400);
    const int bar = 30;
    struct Case
    {
        const char *name;
        qint64 left, top, width, height;
        QRect available;
        QRect expected;
    };
    // The corner is the outer one, but width and height exclude the bar, so the largest height is
    // 1040 - 30 = 1010. With the size settled, the corner moves in: 1920 - 940 = 980 when off to
    // the right, 1040 - 30 - 650 = 360 when off below. The area wins over the minimum: 500 x 300
    // gives 500 x 270.
    const Case cases[] = {
        {"fits: unchanged", 100, 100, 940, 650, area, QRect(100, 100, 940, 650)},
        {"fills the area exactly", 0, 0, 1920, 1010, area, QRect(0, 0, 1920, 1010)},
        {"off to the right", 100000, 100, 940, 650, area, QRect(980, 100, 940, 650)},
        {"off below", 100, 100000, 940, 650, area, QRect(100, 360, 940, 650)},
        {"off to the left", -5000, 100, 940, 650, area, QRect(0, 100, 940, 650)},
        {"title bar above the screen", 100, -10, 940, 650, area, QRect(100, 0, 940, 650)},
        {"half off the bottom edge", 100, 800, 940, 650, area, QRect(100, 360, 940, 650)},
        {"larger than the screen", 50, 50, 4000, 3000, area, QRect(0, 0, 1920, 1010)},
        {"smaller than the minimum", 100, 100, 10, 10, area, QRect(100, 100, 600, 400)},
        {"negative size", 100, 100, -940, -650, area, QRect(100, 100, 600, 400)},
        {"every value at INT_MAX", INT_MAX, INT_MAX, INT_MAX, INT_MAX, area, QRect(0, 0, 1920, 1010)},
        {"every value at INT_MIN", INT_MIN, INT_MIN, INT_MIN, INT_MIN, area, QRect(0, 0, 600, 400)},
        {"on a screen left of and above", -1200, -150, 800, 600, leftScreen, QRect(-1200, -150, 800, 600)},
        {"off that screen", 5000, -5000, 800, 600, leftScreen, QRect(-800, -200, 800, 600)},
        {"a screen smaller than the minimum", 0, 0, 900, 900, QRect(0, 0, 500, 300), QRect(0, 0, 500, 270)},
        {"no area at all", 10, 10, 940, 650, QRect(), QRect(0, 0, 0, 0)},
    };
    for (const Case &c : cases) {
        const QRect fitted = fitWindowGeometry(c.left, c.top, c.width, c.height, c.available, minimum, bar);
        EXPECT_EQ(fitted, c.expected) << c.name;
        // Nothing lies inside an empty area, so only the expected zero rectangle is checked there.
        if (!c.available.isEmpty()) {
            // The title bar and the window inside the area.
            EXPECT_TRUE(c.available.contains(QRect(fitted.x(), fitted.y(), fitted.width(), fitted.height() + bar)))
                << c.name;
        }
    }
}

TEST(SaneValues, SplitterSizes)
{
    struct Case
    {
        const char *name;
        qint64 total, first;
        int limit, secondMinimum;
        int expectedFirst, expectedSecond;
    };
    // The first part is held to 0..limit, the second gets the rest but at least its minimum: 500 -
    // 75 = 425, while 500 - 450 = 50 becomes 100. The two may thus add up to more than the total.
    // A total beyond kMaxWindowCoordinate is cut to it before the subtraction.
    const Case cases[] = {
        {"as asked", 500, 75, 650, 100, 75, 425},
        {"the second keeps its minimum", 500, 450, 650, 100, 450, 100},
        {"negative", 500, -20, 650, 100, 0, 500},
        {"INT_MIN", 500, INT_MIN, 650, 100, 0, 500},
        {"INT_MAX, held to the window", 500, INT_MAX, 650, 100, 650, 100},
        {"a splitter not laid out yet", 0, 75, 650, 100, 75, 100},
        {"total beyond any screen", qint64(INT_MAX) * 2, 75, INT_MAX, 100, 75, kMaxWindowCoordinate - 75},
    };
    for (const Case &c : cases) {
        const SplitterSizes sizes = splitterSizes(c.total, c.first, c.limit, c.secondMinimum);
        EXPECT_EQ(sizes.first, c.expectedFirst) << c.name;
        EXPECT_EQ(sizes.second, c.expectedSecond) << c.name;
    }
}

} // namespace
