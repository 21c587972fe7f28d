#include "core/platform/LocalTime.h"
#include "support/core/FixtureDir.h"

#include <gtest/gtest.h>

using namespace zelk;

namespace {

// The converter a listing uses gives what the system's conversion gives,
// in zones with daylight saving, half and three-quarter hour offsets, odd
// historical offsets, and across the changes.
class LocalDatesTest : public ::testing::TestWithParam<const char *>
{};

TEST_P(LocalDatesTest, AgreesWithTheSystemEverywhere)
{
    test::TimeZoneScope zone(GetParam());
    platform::LocalDates dates;
    int checked = 0, differing = 0;
    qint64 firstDiffering = 0;
    const auto check = [&](qint64 seconds, long nanoseconds) {
        if (dates.dateOf(seconds, nanoseconds) != platform::fileTimeToDate(seconds, nanoseconds) && differing++ == 0)
            firstDiffering = seconds;
        ++checked;
    };
    // Two years in steps of 7 minutes 13 seconds: every change of the clock
    // in them, each hour met many times.
    for (qint64 t = 1709251200; t < 1709251200 + 2 * 366 * 86400; t += 433)
        check(t, (t * 7919) % 1000000000);
    // Before 1970 and far before, where zones had offsets of odd minutes.
    for (qint64 t = -2500000000; t < 0; t += 86400 * 3 + 611)
        check(t, 999999999);
    // Far ahead, and the ends of the hours around a change.
    for (qint64 t : {qint64(4102444800), qint64(32503680000), qint64(1711846799), qint64(1711846800),
                     qint64(1729990799), qint64(1729990800), qint64(-1), qint64(0)})
        check(t, 0);
    EXPECT_EQ(differing, 0) << "first at " << firstDiffering;
    EXPECT_GT(checked, 100000);
}

INSTANTIATE_TEST_SUITE_P(Zones, LocalDatesTest,
                         ::testing::Values("UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe",
                                           "Asia/Kolkata", "Pacific/Chatham", "Europe/Amsterdam", "America/St_Johns",
                                           "right/Europe/London"));

} // namespace
