/*
 * Checks the exact text and rounding that sizes, disk usage and free space are given, with tables
 * of inputs and expected results walked in a loop.
 */
#include "core/text/SizeText.h"

#include <gtest/gtest.h>

using namespace zelk;

namespace {

TEST(FormatSize, ThreeSignificantDigits)
{
    const QLocale c = QLocale::c();
    struct Case
    {
        qint64 size;
        const char *text;
    };
    // The unit changes at 1000, not at 1024: 1000 bytes are 1000 / 1024 = 0.98 KB. Rounding does
    // not move on to the next unit: 1023999 / 1024 = 999.999 stays "1000 KB". From 1000 TB on
    // there is no unit left.
    const Case cases[] = {
        {0, "0 Bytes"},
        {999, "999 Bytes"},
        {1000, "0.98 KB"},
        {1023, "1.00 KB"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {12345, "12.1 KB"},
        {126000, "123 KB"},
        {1023999, "1000 KB"},
        {1024000, "0.98 MB"},
        {1048576, "1.00 MB"},
        {1048576000, "0.98 GB"},
        {1073741824000, "0.98 TB"},
        {1099511627775999, "1000 TB"},
        {1099511627776000, "ERROR"},
        {std::numeric_limits<qint64>::max(), "ERROR"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(FormatSize(k.size, c).toStdString(), k.text) << k.size;
}

TEST(FormatSize, LocaleDecimalSeparator)
{
    EXPECT_EQ(FormatSize(1536, QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("1,50 KB"));
    // A size rounded up to 1000 gets no group separator, which German would write as "1.000".
    EXPECT_EQ(FormatSize(1023999, QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("1000 KB"));
}

TEST(DiskUsage, RoundsHalfToEven)
{
    struct Case
    {
        qint64 free, total;
        int usage;
    };
    // A half goes to the even neighbour, so 99.5 gives 100 but 98.5 gives 98. The last row would
    // overflow a qint64 if multiplied by 100.
    const Case cases[] = {
        {0, 1000, 100}, // full
        {1000, 1000, 0},
        {5, 1000, 100},  // 99.5 -> 100
        {15, 1000, 98},  // 98.5 -> 98
        {25, 1000, 98},  // 97.5 -> 98
        {251, 1000, 75}, // 74.9
        {120LL << 30, 476LL << 30, 75},
        {1, std::numeric_limits<qint64>::max(), 100},
    };
    for (const Case &k : cases)
        EXPECT_EQ(diskUsagePercent(k.free, k.total), k.usage) << k.free << "/" << k.total;
}

TEST(DiskSpaceText, WordedWithTheMountPoint)
{
    const QLocale c = QLocale::c();
    EXPECT_EQ(diskSpaceText(QStringLiteral("/home/"), 120LL << 30, 476LL << 30, c),
              QStringLiteral("/home/ Free = 120 GB / 476 GB 使用量 : 75 %  "));
    EXPECT_TRUE(diskSpaceText(QStringLiteral("/"), 0, 1, c).isEmpty());
    // A total of 0 has no percentage to work out.
    EXPECT_TRUE(diskSpaceText(QStringLiteral("/"), 0, 0, c).isEmpty());
}

} // namespace
