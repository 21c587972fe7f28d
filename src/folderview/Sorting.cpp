#include "folderview/Sorting.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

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

qint64 toMilliseconds(double date)
{
    return qint64(std::llround(date * 86400000.0));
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
