#include "core/base/DateTimeValue.h"
#include "core/listing/Sorting.h"
#include "support/core/QtPrinters.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

using namespace zelk;

namespace {

TFileRec file(const char *name, qint64 size = 0, double date = 0)
{
    TFileRec r;
    r.name = QString::fromUtf8(name);
    const qsizetype dot = r.name.lastIndexOf(u'.');
    r.ext = dot >= 0 ? r.name.mid(dot) : QString();
    r.size = size;
    r.date = date;
    r.FileAttrib = 32;
    return r;
}

TFileRec folder(const char *name, double date = 0)
{
    TFileRec r;
    r.name = QString::fromUtf8(name);
    r.ext = QStringLiteral("DIR");
    r.isDir = true;
    r.date = date;
    r.FileAttrib = 16;
    return r;
}

QStringList names(const TFileList &files)
{
    QStringList out;
    for (const TFileRec &r : files)
        out << r.name;
    return out;
}

TEST(CompareText, FoldsOnlyAsciiLetters)
{
    struct Case
    {
        const char16_t *l, *r;
        int sign;
    };
    const Case cases[] = {
        {u"apple.txt", u"Banana.txt", -1},
        {u"b", u"C", -1},
        {u"C", u"_", -1},
        {u"_", u"ä", -1},
        {u"ä", u"あ", -1},
        {u"a_b", u"aZ", 1},
        {u"ABC", u"abc", 0},
        {u"ab", u"abc", -1},
        {u"Ä", u"ä", -1}, // outside a-z nothing is folded
        {u"", u"", 0},
    };
    for (const Case &c : cases) {
        const int got = compareText(QStringView(c.l), QStringView(c.r));
        EXPECT_EQ((got > 0) - (got < 0), c.sign)
            << QString::fromUtf16(c.l).toStdString() << " vs " << QString::fromUtf16(c.r).toStdString();
    }
}

TEST(CompareSize, FiveBytesOrLessAreEqualOverTheFullRange)
{
    constexpr qint64 maxSize = std::numeric_limits<qint64>::max();
    constexpr qint64 minSize = std::numeric_limits<qint64>::min();
    struct Case
    {
        qint64 l, r;
        int sign;
    };
    const Case cases[] = {
        {100, 104, 0},
        {100, 105, 0},
        {105, 100, 0},
        {100, 106, -1},
        {106, 100, 1},
        {0, 15, -1}, // 1.5 rounds to 2
        {0, 25, -1}, // 2.5 rounds to 2
        {30LL << 30, 1024, 1},
        {1024, 30LL << 30, -1},
        {maxSize, 0, 1},
        {0, maxSize, -1},
        {maxSize, minSize, 1},
        {minSize, maxSize, -1},
        {maxSize, maxSize - 5, 0},
        {maxSize, maxSize - 6, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(compareSize(c.l, c.r), c.sign) << c.l << " vs " << c.r;
}

TEST(CompareDate, SameMillisecondIsEqual)
{
    const double ms = 1.0 / 86400000.0;
    EXPECT_EQ(compareDate(45000.5, 45000.5 + 0.2 * ms), 0);
    EXPECT_EQ(compareDate(45000.5, 45000.5 + ms), -1);
    EXPECT_EQ(compareDate(45001.0, 45000.5), 1);
}

// Dates before 1899-12-30 are negative, with the time of day still counting
// forward in the fraction; they order by the moment they stand for.
TEST(CompareDate, FollowsTheTimeLineBeforeTheEpoch)
{
    const auto at = [](int y, int m, int d, int h, int n) { return encodeDateTime(y, m, d, h, n, 0, 0); };
    struct Case
    {
        double left, right;
        int sign;
    };
    const Case cases[] = {
        {at(1899, 12, 29, 6, 0), at(1899, 12, 29, 18, 0), -1}, // same day: morning first
        {at(1899, 12, 29, 18, 0), at(1899, 12, 29, 6, 0), 1},
        {at(1899, 12, 29, 23, 59), at(1899, 12, 30, 0, 0), -1}, // across the epoch
        {at(1899, 12, 28, 23, 0), at(1899, 12, 29, 1, 0), -1},  // across midnight before it
        {at(1850, 1, 1, 12, 0), at(1850, 1, 1, 12, 0), 0},
        {at(1850, 1, 1, 12, 0), at(1850, 1, 1, 12, 0) - 0.2 / 86400000.0, 0}, // same millisecond
        {at(1700, 6, 1, 0, 0), at(2024, 3, 5, 14, 7), -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(compareDate(c.left, c.right), c.sign) << c.left << " vs " << c.right;

    // Two files of one such day sort with the earlier time first.
    TFileList files{file("late.txt", 1, at(1899, 12, 29, 18, 0)), file("early.txt", 1, at(1899, 12, 29, 6, 0))};
    SortFile(files, 4);
    EXPECT_EQ(files.front().name, QStringLiteral("early.txt"));
    SortFile(files, -4);
    EXPECT_EQ(files.front().name, QStringLiteral("late.txt"));
}

class SortFileTest : public ::testing::TestWithParam<std::pair<int, std::vector<const char *>>>
{};

TFileList sample()
{
    return {file("b.txt", 300, 3), folder("Zeta", 1),      file("A.doc", 100, 2),
            folder("alpha", 2),    file("c.pdf", 2000, 1), file("_x.txt", 50, 4)};
}

TEST_P(SortFileTest, FoldersFirstThenTheKey)
{
    TFileList files = sample();
    SortFile(files, GetParam().first);
    QStringList expected;
    for (const char *n : GetParam().second)
        expected << QString::fromUtf8(n);
    QStringList got = names(files);
    if (std::abs(GetParam().first) == 3) {
        // Folders all have size 0: equal, in no defined order.
        std::sort(got.begin(), got.begin() + 2);
        std::sort(expected.begin(), expected.begin() + 2);
    }
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(
    EightOrders, SortFileTest,
    ::testing::Values(
        std::pair<int, std::vector<const char *>>{1, {"alpha", "Zeta", "A.doc", "b.txt", "c.pdf", "_x.txt"}},
        std::pair<int, std::vector<const char *>>{-1, {"Zeta", "alpha", "_x.txt", "c.pdf", "b.txt", "A.doc"}},
        std::pair<int, std::vector<const char *>>{3, {"alpha", "Zeta", "_x.txt", "A.doc", "b.txt", "c.pdf"}},
        std::pair<int, std::vector<const char *>>{-3, {"alpha", "Zeta", "c.pdf", "b.txt", "A.doc", "_x.txt"}},
        std::pair<int, std::vector<const char *>>{4, {"Zeta", "alpha", "c.pdf", "A.doc", "b.txt", "_x.txt"}},
        std::pair<int, std::vector<const char *>>{-4, {"alpha", "Zeta", "_x.txt", "b.txt", "A.doc", "c.pdf"}}));

// Folders are all "DIR" under the kind key and files of one extension have
// no order among themselves: check the groups, not the order inside them.
TEST(SortFile, ByKind)
{
    for (int no : {2, -2}) {
        TFileList files = sample();
        SortFile(files, no);
        QStringList kinds;
        for (const TFileRec &r : files)
            kinds << r.ext;
        const QStringList expected = no > 0 ? QStringList{"DIR", "DIR", ".doc", ".pdf", ".txt", ".txt"}
                                            : QStringList{"DIR", "DIR", ".txt", ".txt", ".pdf", ".doc"};
        EXPECT_EQ(kinds, expected);
    }
}

TEST(SortFile, OtherValuesLeaveTheOrder)
{
    for (int no : {0, 5, 7, -5, 100}) {
        TFileList files = sample();
        SortFile(files, no);
        EXPECT_EQ(names(files), names(sample())) << no;
    }
}

// Sizes a few bytes apart chain into equal pairs; the sort must still end
// with every pair that differs by more than 5 bytes in order.
TEST(SortFile, NearEqualSizesStayConsistent)
{
    TFileList files;
    for (int i = 0; i < 2000; ++i)
        files.push_back(file("f", qint64((i * 7919) % 2000) * 3));
    SortFile(files, 3);
    for (size_t i = 0; i < files.size(); ++i)
        for (size_t j = i + 1; j < files.size(); j += 97)
            EXPECT_LE(compareFiles(files[i], files[j], 3), 0);
}

TEST(CompareFiles, FolderFirstIsNeverReversed)
{
    const TFileRec f = file("a.txt"), d = folder("z");
    for (int no : {1, -1, 2, -2, 3, -3, 4, -4}) {
        EXPECT_LT(compareFiles(d, f, no), 0) << no;
        EXPECT_GT(compareFiles(f, d, no), 0) << no;
    }
}

} // namespace

namespace {

// A list with every kind of tie: names that differ only in letter case or
// after the fourth character, shared kinds, sizes a few bytes apart, dates
// in the same millisecond, folders among the files.
TFileList tieRichList(int count)
{
    const char *const exts[] = {".txt", ".TXT", ".jpg", "", ".tar.gz", ".ä", ".日本"};
    TFileList files;
    unsigned seed = 12345;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int i = 0; i < count; ++i) {
        const unsigned r = next();
        // Some agree in their first sixteen characters and differ after them.
        const QByteArray stem =
            QByteArray(r & 1 ? "Abcd" : "aBCd") + (r & 2 ? "efghijklmnopqrs" : "") + QByteArray::number(next() % 500);
        const QByteArray name = stem + exts[next() % 7];
        TFileRec rec = (r % 17 == 0) ? folder(name.constData(), 45000 + (next() % 50) / 86400000.0)
                                     : file(name.constData(), qint64(next() % 200), 45000 + (next() % 50) / 86400000.0);
        files.push_back(rec);
    }
    return files;
}

TEST(SortedOrder, AnySplitGivesTheComparisonsOrderWithTiesInTheirPresentOrder)
{
    const TFileList files = tieRichList(12000);
    const std::atomic_bool never{false};
    for (int no : {1, -1, 2, -2, 3, -3, 4, -4}) {
        SCOPED_TRACE(no);
        // The reference: a stable sort by the comparison, an exact size
        // deciding where it calls sizes equal.
        std::vector<quint32> expected(files.size());
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] = quint32(i);
        std::stable_sort(expected.begin(), expected.end(), [&](quint32 l, quint32 r) {
            const int c = compareFiles(files[l], files[r], no);
            if (c != 0 || std::abs(no) != 3)
                return c < 0;
            return no > 0 ? files[l].size < files[r].size : files[l].size > files[r].size;
        });
        for (int threads : {1, 2, 3, 5, 8, 16}) {
            SCOPED_TRACE(threads);
            EXPECT_EQ(sortedOrder(SortKeys(files, no), threads, never), expected);
        }
    }
}

TEST(SortedOrder, ACancelledSortGivesNothingAndChangesNothing)
{
    TFileList files = tieRichList(1000);
    const QStringList before = names(files);
    const std::atomic_bool cancelled{true};
    const std::vector<quint32> order = sortedOrder(SortKeys(files, 1), 2, cancelled);
    EXPECT_TRUE(order.empty());
    applyOrder(files, order);
    EXPECT_EQ(names(files), before);
}

} // namespace
