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
    m_keys = std::make_unique_for_overwrite<Key[]>(count);
    m_count = count;
    // Each key reads its record's text wherever it lies on the heap: a
    // long list is spread over threads.
    forEachSlice(count, sortThreads(count), [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const TFileRec &rec = rows[i];
            Key &k = m_keys[i];
            k.row = quint32(i);
            k.isDir = rec.isDir;
            k.length = 0;
            for (quint64 &word : k.prefix)
                word = 0;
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

    // Each thread sorts a part; then neighbouring parts are merged into a
    // second buffer and back, level by level, each merge cut into pieces
    // of equal output so that the last levels keep every thread busy too.
    const size_t n = keys.m_count;
    threads = std::clamp(threads, 1, 16);
    if (n < size_t(threads) * 2)
        threads = 1;
    std::vector<size_t> bounds(size_t(threads) + 1);
    for (int t = 0; t <= threads; ++t)
        bounds[size_t(t)] = n * size_t(t) / size_t(threads);
    // Parts and pieces are taken one at a time as threads come free, so that
    // one the system refused to start leaves none undone.
    const auto eachOf = [threads](size_t count, const std::function<void(size_t)> &body) {
        forEachSlice(
            count, threads,
            [&](size_t first, size_t last) {
                for (size_t i = first; i < last; ++i)
                    body(i);
            },
            1);
    };
    SortKeys::Key *from = keys.m_keys.get();
    eachOf(size_t(threads), [&](size_t t) {
        if (!cancel.load(std::memory_order_relaxed))
            std::sort(from + bounds[t], from + bounds[t + 1], before);
    });
    std::unique_ptr<SortKeys::Key[]> spare;
    SortKeys::Key *to = nullptr;
    while (bounds.size() > 2) {
        if (cancel.load())
            return {};
        if (!spare) {
            spare = std::make_unique_for_overwrite<SortKeys::Key[]>(n);
            to = spare.get();
        }
        struct Piece
        {
            size_t a, aEnd, b, bEnd, out;
        };
        std::vector<Piece> pieces;
        std::vector<size_t> merged;
        const size_t pairs = (bounds.size() - 1) / 2;
        const size_t cuts = std::max<size_t>(1, size_t(threads) / std::max<size_t>(pairs, 1));
        for (size_t p = 0; p + 1 < bounds.size(); p += 2) {
            merged.push_back(bounds[p]);
            // A part left without a neighbour is merged with nothing.
            const size_t a = bounds[p], mid = bounds[p + 1];
            const size_t end = p + 2 < bounds.size() ? bounds[p + 2] : mid;
            const size_t m = mid - a, total = end - a;
            // Where output position `at` of this merge takes its first
            // elements from: as many of the left part as come before it.
            const auto leftTaken = [&](size_t at) {
                size_t lo = at > end - mid ? at - (end - mid) : 0, hi = std::min(at, m);
                while (lo < hi) {
                    const size_t i = (lo + hi) / 2;
                    if (before(from[a + i], from[mid + (at - i) - 1]))
                        lo = i + 1;
                    else
                        hi = i;
                }
                return lo;
            };
            size_t left = 0;
            for (size_t c = 1; c <= cuts; ++c) {
                const size_t at = total * c / cuts;
                const size_t nextLeft = c == cuts ? m : leftTaken(at);
                const size_t startAt = total * (c - 1) / cuts;
                pieces.push_back({a + left, a + nextLeft, mid + (startAt - left), mid + (at - nextLeft), a + startAt});
                left = nextLeft;
            }
        }
        merged.push_back(n);
        eachOf(pieces.size(), [&](size_t i) {
            const Piece &piece = pieces[i];
            std::merge(from + piece.a, from + piece.aEnd, from + piece.b, from + piece.bEnd, to + piece.out, before);
        });
        std::swap(from, to);
        bounds = std::move(merged);
    }
    if (cancel.load())
        return {};
    order.resize(n);
    forEachSlice(n, threads, [&](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i)
            order[i] = from[i].row;
    });
    return order;
}

namespace {

// A list of `count` empty records whose memory is first touched on several
// threads: on one, the page faults of a million records cost more than the
// moves that fill them.
TFileList emptyRecords(size_t count, int threads)
{
    TFileList list;
    if (count >= kParallelSortFrom && threads > 1) {
        list.reserve(count);
        volatile char *bytes = reinterpret_cast<char *>(list.data());
        forEachSlice(
            count * sizeof(TFileRec), threads,
            [bytes](size_t from, size_t to) {
                for (size_t at = from; at < to; at += 4096)
                    bytes[at] = 0;
            },
            size_t(1) << 20);
    }
    list.resize(count);
    return list;
}

} // namespace

TFileList reorder(TFileList &files, const std::vector<quint32> &order)
{
    if (order.size() != files.size())
        return {};
    // Every record moves once, to a place of its own: the parts can go on
    // threads of their own.
    const int threads = sortThreads(order.size());
    TFileList sorted = emptyRecords(files.size(), threads);
    forEachSlice(order.size(), threads, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            sorted[i] = std::move(files[order[i]]);
    });
    std::swap(files, sorted);
    return sorted;
}

void applyOrder(TFileList &files, const std::vector<quint32> &order)
{
    reorder(files, order);
}

TFileList copyInOrder(const TFileRec *rows, const std::vector<quint32> &order, int threads)
{
    threads = order.size() < kParallelSortFrom ? 1 : std::clamp(threads, 1, 16);
    TFileList copy = emptyRecords(order.size(), threads);
    forEachSlice(order.size(), threads, [&](size_t from, size_t to) {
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
