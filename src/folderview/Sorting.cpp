#include "folderview/Sorting.h"

#include "platform/FileNames.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zelk {

int compareText(QStringView left, QStringView right)
{
    const qsizetype n = std::min(left.size(), right.size());
    const char16_t *l = reinterpret_cast<const char16_t *>(left.utf16());
    const char16_t *r = reinterpret_cast<const char16_t *>(right.utf16());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t a = l[i], b = r[i];
        if (a == b)
            continue;
        if (a >= u'a' && a <= u'z')
            a -= 32;
        if (b >= u'a' && b <= u'z')
            b -= 32;
        if (a != b)
            return a < b ? -1 : 1;
    }
    if (left.size() == right.size())
        return 0;
    return left.size() < right.size() ? -1 : 1;
}

int compareSize(qint64 left, qint64 right)
{
    // Compute the difference in 128 bits so sizes far apart cannot overflow.
    const __int128 diff = __int128(left) - __int128(right);
    const __int128 mag = diff < 0 ? -diff : diff;
    __int128 q = mag / 10;
    const __int128 r = mag % 10;
    if (r > 5 || (r == 5 && (q & 1)))
        ++q;
    if (q == 0)
        return 0;
    return diff < 0 ? -1 : 1;
}

namespace {

// A point on the time line in milliseconds. Before 1899-12-30 the value is
// negative but its fraction still counts forward as the time of day
// (-1.25 is 06:00 and -1.75 is 18:00 of 1899-12-29), so the raw numbers
// would put the later hour of such a day first.
qint64 toMilliseconds(double date)
{
    constexpr qint64 kDay = 86400000;
    if (!(date < 0))
        return qint64(std::llround(date * double(kDay)));
    const double whole = std::trunc(date);
    return qint64(whole) * kDay + qint64(std::llround((whole - date) * double(kDay)));
}

int compareKey(const TFileRec &left, const TFileRec &right, int key)
{
    switch (key) {
    case 1: return compareText(left.name, right.name);
    case 2: return compareText(left.ext, right.ext);
    case 3: return compareSize(left.size, right.size);
    case 4: return compareDate(left.date, right.date);
    }
    return 0;
}

} // namespace

int compareDate(double left, double right)
{
    const qint64 l = toMilliseconds(left), r = toMilliseconds(right);
    return l < r ? -1 : (l > r ? 1 : 0);
}

int compareEntryNames(const QString &left, const QString &right)
{
    const qsizetype n = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t a = QChar::toUpper(left.at(i).unicode());
        const char16_t b = QChar::toUpper(right.at(i).unicode());
        if (a != b)
            return a < b ? -1 : 1;
    }
    if (left.size() != right.size())
        return left.size() < right.size() ? -1 : 1;
    const QByteArray l = platform::encodeFileName(left), r = platform::encodeFileName(right);
    const int c = std::memcmp(l.constData(), r.constData(), size_t(std::min(l.size(), r.size())));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return l.size() == r.size() ? 0 : (l.size() < r.size() ? -1 : 1);
}

void sortEntryNames(QStringList &names)
{
    std::sort(names.begin(), names.end(),
              [](const QString &l, const QString &r) { return compareEntryNames(l, r) < 0; });
}

bool isValidSortNo(int no)
{
    return no != 0 && no >= -4 && no <= 4;
}

int compareFiles(const TFileRec &left, const TFileRec &right, int no)
{
    if (left.isDir != right.isDir)
        return left.isDir ? -1 : 1;
    const int c = compareKey(left, right, std::abs(no));
    return no < 0 ? -c : c;
}

void SortFile(TFileList &files, int no)
{
    if (!isValidSortNo(no))
        return;
    const int key = std::abs(no);
    const int dir = no < 0 ? -1 : 1;
    // "Equal within 5 bytes" is not transitive, which a sort must not be fed;
    // ordering equal sizes by their exact value keeps every pair the
    // comparison orders in its order and gives the sort a strict weak order.
    std::sort(files.begin(), files.end(), [key, dir](const TFileRec &l, const TFileRec &r) {
        if (l.isDir != r.isDir)
            return l.isDir;
        if (key == 3)
            return dir > 0 ? l.size < r.size : l.size > r.size;
        return dir * compareKey(l, r, key) < 0;
    });
}

} // namespace zelk
