#include "core/listing/Sorting.h"

#include "core/base/TaskRunner.h"
#include "core/platform/FileNames.h"
#include "core/platform/ProcessLimits.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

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

namespace {

quint16 foldUnit(char16_t c)
{
    return c >= u'a' && c <= u'z' ? quint16(c - 32) : quint16(c);
}

// The first code units of a text as compareText sees them, packed so that
// comparing the words in turn decides whenever they differ: a shorter text
// pads with 0, below every unit a name can hold.
void textPrefix(const QString &text, quint64 (&prefix)[SortKeys::kPrefixUnits / 4])
{
    const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = std::min<qsizetype>(text.size(), SortKeys::kPrefixUnits);
    for (int w = 0; w < SortKeys::kPrefixUnits / 4; ++w) {
        quint64 word = 0;
        for (int i = w * 4; i < w * 4 + 4; ++i)
            word = (word << 16) | (i < n ? foldUnit(p[i]) : 0);
        prefix[w] = word;
    }
}

// A signed number as an unsigned one of the same order.
quint64 ordered(qint64 value)
{
    return quint64(value) ^ (quint64(1) << 63);
}

// Below this many records one thread sorts faster than two start.
constexpr size_t kParallelSortFrom = 20000;

} // namespace

SortKeys::SortKeys(const TFileRec *rows, size_t count, int no) : m_no(no), m_rows(rows)
{
    if (!isValidSortNo(no)) {
        m_count = count; // the rows stay as they are
        return;
    }
    const int key = std::abs(no);
    m_keys.resize(count);
    m_count = count;
    // Each key reads its record's text wherever it lies on the heap: a
    // long list is spread over threads.
    forEachSlice(count, sortThreads(count), [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const TFileRec &rec = rows[i];
            Key &k = m_keys[i];
            k.row = quint32(i);
            k.isDir = rec.isDir;
            switch (key) {
            case 1:
                textPrefix(rec.name, k.prefix);
                k.length = quint32(rec.name.size());
                break;
            case 2:
                textPrefix(rec.ext, k.prefix);
                k.length = quint32(rec.ext.size());
                break;
            case 3: k.prefix[0] = ordered(rec.size); break;
            case 4: k.prefix[0] = ordered(toMilliseconds(rec.date)); break;
            }
        }
    });
}

int sortThreads(size_t count)
{
    if (count < kParallelSortFrom)
        return 1;
    return std::clamp(platform::usableCores(), 1, 8);
}

std::vector<quint32> sortedOrder(SortKeys keys, int threads, const std::atomic_bool &cancel)
{
    std::vector<SortKeys::Key> &k = keys.m_keys;
    std::vector<quint32> order;
    if (!isValidSortNo(keys.m_no)) {
        order.resize(keys.m_count);
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = quint32(i);
        return order;
    }
    const int key = std::abs(keys.m_no);
    const bool ascending = keys.m_no > 0;
    const TFileRec *rows = keys.m_rows;
    constexpr int words = SortKeys::kPrefixUnits / 4;
    // Folders first in every order; then the key, reversed for a
    // descending order; then the present order. "Equal within 5 bytes" is
    // not transitive, which a sort must not be fed; ordering such sizes by
    // their exact value keeps every pair the comparison orders in its order.
    const auto before = [key, ascending, rows](const SortKeys::Key &l, const SortKeys::Key &r) {
        if (l.isDir != r.isDir)
            return l.isDir;
        int c = 0;
        for (int w = 0; w < words && c == 0; ++w)
            if (l.prefix[w] != r.prefix[w])
                c = l.prefix[w] < r.prefix[w] ? -1 : 1;
        // Texts that agree that far and go on: the records decide.
        if (c == 0 && key <= 2 && (l.length > SortKeys::kPrefixUnits || r.length > SortKeys::kPrefixUnits)) {
            c = key == 1 ? compareText(rows[l.row].name, rows[r.row].name)
                         : compareText(rows[l.row].ext, rows[r.row].ext);
        }
        if (c != 0)
            return ascending ? c < 0 : c > 0;
        return l.row < r.row;
    };

    // Each thread sorts a part, then the parts are merged pairwise.
    threads = std::clamp(threads, 1, 16);
    if (k.size() < size_t(threads) * 2)
        threads = 1;
    std::vector<size_t> bounds(size_t(threads) + 1);
    for (int t = 0; t <= threads; ++t)
        bounds[size_t(t)] = k.size() * size_t(t) / size_t(threads);
    // Parts and merges are taken as threads come free, so that one the
    // system refused to start leaves none undone.
    const auto eachOf = [](int count, const std::function<void(size_t)> &body) {
        std::atomic<int> next{0};
        runInParallel(count, [&](int) {
            for (int i = next++; i < count; i = next++)
                body(size_t(i));
        });
    };
    eachOf(threads, [&](size_t t) {
        if (!cancel.load(std::memory_order_relaxed))
            std::sort(k.begin() + qptrdiff(bounds[t]), k.begin() + qptrdiff(bounds[t + 1]), before);
    });
    for (size_t width = 1; width < size_t(threads); width *= 2) {
        if (cancel.load())
            return {};
        std::vector<std::pair<size_t, size_t>> merges; // (first part, parts in the second half)
        for (size_t first = 0; first + width < size_t(threads); first += 2 * width)
            merges.emplace_back(first, std::min(first + 2 * width, size_t(threads)));
        eachOf(int(merges.size()), [&](size_t m) {
            const auto [first, end] = merges[m];
            std::inplace_merge(k.begin() + qptrdiff(bounds[first]), k.begin() + qptrdiff(bounds[first + width]),
                               k.begin() + qptrdiff(bounds[end]), before);
        });
    }
    if (cancel.load())
        return {};
    order.resize(k.size());
    for (size_t i = 0; i < k.size(); ++i)
        order[i] = k[i].row;
    return order;
}

void applyOrder(TFileList &files, const std::vector<quint32> &order)
{
    if (order.size() != files.size())
        return;
    // Every record moves once, to a place of its own: the parts can go on
    // threads of their own.
    TFileList sorted(files.size());
    forEachSlice(order.size(), sortThreads(order.size()), [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            sorted[i] = std::move(files[order[i]]);
    });
    files = std::move(sorted);
}

TFileList copyInOrder(const TFileRec *rows, const std::vector<quint32> &order, int threads)
{
    TFileList copy(order.size());
    forEachSlice(order.size(), order.size() < kParallelSortFrom ? 1 : std::clamp(threads, 1, 16),
                 [&](size_t from, size_t to) {
                     for (size_t i = from; i < to; ++i)
                         copy[i] = copyRecord(rows[order[i]]);
                 });
    return copy;
}

void SortFile(TFileList &files, int no)
{
    if (!isValidSortNo(no))
        return;
    const std::atomic_bool never{false};
    applyOrder(files, sortedOrder(SortKeys(files, no), sortThreads(files.size()), never));
}

} // namespace zelk
