#include "ui/settings/Scaling.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace zelk;

namespace {

struct RoundTrip
{
    int start;               // the length at 96
    std::vector<int> scales; // pixels per inch, in turn, the last one 96
};

void PrintTo(const RoundTrip &c, std::ostream *out)
{
    *out << c.start << " through";
    for (int dpi : c.scales)
        *out << ' ' << dpi;
}

class ScaledLengthRoundTrip : public ::testing::TestWithParam<RoundTrip>
{};

// However many scales a length goes through, back at 96 it has its length
// of the start again: no rounding piles up.
TEST_P(ScaledLengthRoundTrip, BackAt96IsTheStartLength)
{
    const RoundTrip &c = GetParam();
    ScaledLength length;
    int current = c.start;
    double from = 1.0;
    for (int dpi : c.scales) {
        const double to = dpi / 96.0;
        current = rescaled(length, current, from, to);
        EXPECT_NEAR(current, c.start * to, 0.5) << "at " << dpi;
        from = to;
    }
    EXPECT_EQ(current, c.start);
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledLengthRoundTrip,
                         ::testing::Values(RoundTrip{200, {144, 192, 96}}, RoundTrip{75, {144, 192, 96}},
                                           RoundTrip{73, {144, 120, 96}}, RoundTrip{73, {120, 168, 120, 96}},
                                           RoundTrip{7, {120, 144, 168, 192, 168, 144, 120, 96}},
                                           RoundTrip{963, {168, 120, 192, 96}}),
                         [](const ::testing::TestParamInfo<RoundTrip> &info) {
                             std::string name = std::to_string(info.param.start);
                             for (int dpi : info.param.scales)
                                 name += "_" + std::to_string(dpi);
                             return name;
                         });

// A length the user changed since the last scaling (a column dragged wider)
// is scaled from what it is now.
TEST(ScaledLength, AChangedLengthIsScaledFromItsNewLength)
{
    ScaledLength length;
    EXPECT_EQ(rescaled(length, 200, 1.0, 1.5), 300);
    EXPECT_EQ(rescaled(length, 330, 1.5, 1.0), 220);
    EXPECT_EQ(rescaled(length, 220, 1.0, 2.0), 440);
}

} // namespace
