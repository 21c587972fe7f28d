#include "core/listing/RowUpdate.h"

#include "core/base/TaskRunner.h"
#include "core/listing/Sorting.h"

#include <QHash>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>

namespace zelk {

namespace {

// Positions (into `seq`) of a longest strictly increasing subsequence of
// its `count` values.
std::vector<size_t> longestIncreasing(const size_t *seq, size_t count)
{
    std::vector<size_t> tails; // index into seq of the smallest tail per length
    std::vector<size_t> previous(count, SIZE_MAX);
    for (size_t i = 0; i < count; ++i) {
        const auto it = std::lower_bound(tails.begin(), tails.end(), seq[i],
                                         [&](size_t t, size_t value) { return seq[t] < value; });
        if (it != tails.begin())
            previous[i] = *(it - 1);
        if (it == tails.end())
            tails.push_back(i);
        else
            *it = i;
    }
    std::vector<size_t> result(tails.size());
    size_t at = tails.empty() ? SIZE_MAX : tails.back();
    for (size_t k = tails.size(); k-- > 0;) {
        result[k] = at;
        at = previous[at];
    }
    return result;
}

// How many pairs (shown row `oldRow(k)`, listed entry `newRow(k)`), k from
// 0, have the same name before the first that does not; the new rows of
// those among them that show something else go to `changed`, in k's order.
// A long list is compared in parts on several threads: each stops at its
// first difference, and the parts after the first one that found one count
// for nothing.
constexpr size_t kAhead = 16;

template<class OldRow, class NewRow>
size_t sameNamesRun(const TFileRec *shown, const TFileList &files, size_t count, OldRow oldRow, NewRow newRow,
                    std::vector<int> &changed)
{
    const int threads = count >= 50000 ? sortThreads(count) : 1;
    struct Part
    {
        size_t from = 0, to = 0, end = 0; // end: the first pair of another name, or `to`
        std::vector<int> changed;
        bool done = false;
    };
    std::vector<Part> parts(static_cast<size_t>(threads));
    for (size_t t = 0; t < parts.size(); ++t) {
        parts[t].from = count * t / parts.size();
        parts[t].to = count * (t + 1) / parts.size();
    }
    const auto compare = [&](Part &part) {
        size_t k = part.from;
        for (; k < part.to; ++k) {
            // The names lie anywhere on the heap: asking for the ones a few
            // pairs ahead keeps the memory busy instead of waiting on each.
            if (k + kAhead < part.to) {
                __builtin_prefetch(shown[oldRow(k + kAhead)].name.constData());
                __builtin_prefetch(files[newRow(k + kAhead)].name.constData());
            }
            const TFileRec &a = shown[oldRow(k)];
            const TFileRec &b = files[newRow(k)];
            if (a.name != b.name)
                break;
            if (!sameRowContent(a, b))
                part.changed.push_back(int(newRow(k)));
        }
        part.end = k;
        part.done = true;
    };
    if (threads > 1)
        runInParallel(threads, [&](int t) { compare(parts[size_t(t)]); });
    size_t run = 0;
    for (Part &part : parts) {
        if (!part.done) // its thread was refused
            compare(part);
        changed.insert(changed.end(), part.changed.begin(), part.changed.end());
        run = part.end;
        if (part.end < part.to)
            break;
    }
    return run;
}

} // namespace

bool sameRowContent(const TFileRec &a, const TFileRec &b)
{
    return a.ext == b.ext && a.isDir == b.isDir && a.size == b.size && a.date == b.date && a.FileAttrib == b.FileAttrib;
}

RowUpdatePlan planRowUpdate(const TFileRec *shown, size_t shownCount, const TFileList &files, quint64 version)
{
    RowUpdatePlan plan;
    plan.version = version;
    plan.valid = true;

    // The rows at the front and at the back that the new listing holds at
    // the same places: a few changes leave most of a long list so, and
    // these need no lookup. (Each of them is in every longest run of rows
    // kept, below: all rows before it go before it, all after it after.)
    // Whether they show something else is seen in the same pass over them.
    const size_t newCount = files.size();
    std::vector<int> changedBack;
    const size_t front = sameNamesRun(
        shown, files, std::min(shownCount, newCount), [](size_t k) { return k; }, [](size_t k) { return k; },
        plan.changed);
    const size_t back = sameNamesRun(
        shown, files, std::min(shownCount, newCount) - front, [&](size_t k) { return shownCount - 1 - k; },
        [&](size_t k) { return newCount - 1 - k; }, changedBack);
    plan.newRowOfOld.assign(shownCount, -1);
    plan.keep.assign(shownCount, false);
    plan.placed.assign(newCount, false);
    const auto keepAt = [&](size_t oldRow, size_t newRow) {
        plan.newRowOfOld[oldRow] = int(newRow);
        plan.keep[oldRow] = true;
        plan.placed[newRow] = true;
    };
    for (size_t i = 0; i < front; ++i)
        keepAt(i, i);
    for (size_t k = back; k > 0; --k)
        keepAt(shownCount - k, newCount - k);
    // Between them, where each old row's entry stands in the new listing
    // (names are unique in a folder); of those, the rows kept in place: the
    // longest run of old rows already in the new order. The others (gone,
    // or moved by a new size or date) are removed, and what is missing then
    // is inserted.
    const size_t oldEnd = shownCount - back, newEnd = newCount - back;
    if (front < oldEnd && front < newEnd) {
        QHash<QString, int> newPosition;
        newPosition.reserve(qsizetype(newEnd - front));
        for (size_t i = front; i < newEnd; ++i)
            newPosition.insert(files[i].name, int(i));
        std::vector<size_t> presentRows, presentTargets;
        presentRows.reserve(oldEnd - front);
        presentTargets.reserve(oldEnd - front);
        for (size_t i = front; i < oldEnd; ++i) {
            const auto it = newPosition.constFind(shown[i].name);
            if (it != newPosition.cend()) {
                plan.newRowOfOld[i] = *it;
                presentRows.push_back(i);
                presentTargets.push_back(size_t(*it));
            }
        }
        for (size_t k : longestIncreasing(presentTargets.data(), presentTargets.size()))
            keepAt(presentRows[k], presentTargets[k]);
        // The rows kept whose contents changed: found here, so that the
        // window touches those alone (kept rows stand in the new order, so
        // these come ascending, after the front's and before the back's).
        for (size_t i = front; i < oldEnd; ++i)
            if (plan.keep[i] && !sameRowContent(shown[i], files[size_t(plan.newRowOfOld[i])]))
                plan.changed.push_back(plan.newRowOfOld[i]);
    }
    plan.changed.insert(plan.changed.end(), changedBack.rbegin(), changedBack.rend());
    for (size_t i = 0; i < plan.keep.size(); ++i)
        if (!plan.keep[i] && (i == 0 || plan.keep[i - 1]))
            ++plan.ranges;
    for (size_t i = 0; i < plan.placed.size(); ++i)
        if (!plan.placed[i] && (i == 0 || plan.placed[i - 1]))
            ++plan.ranges;
    return plan;
}

RowUpdatePlan planByReadOrder(const TFileRec *shown, size_t shownCount, quint64 version, const ReadOrder &order,
                              int sortNo, const TFileList &files)
{
    const size_t n = files.size();
    if (n == 0 || order.size() != n || shownCount != n)
        return {};
    const int key = std::abs(sortNo);
    std::atomic_bool differs{false};
    std::mutex changedMutex;
    std::vector<int> changed;
    forEachSlice(n, n >= 50000 ? sortThreads(n) : 1, [&](size_t from, size_t to) {
        std::vector<int> mine;
        for (size_t i = from; i < to && !differs.load(std::memory_order_relaxed); ++i) {
            if (i + kAhead < to) {
                __builtin_prefetch(shown[i + kAhead].name.constData());
                __builtin_prefetch(files[order[i + kAhead]].name.constData());
            }
            const quint32 read = order[i];
            if (read >= n) {
                differs = true;
                break;
            }
            const TFileRec &row = shown[i];
            const TFileRec &rec = files[read];
            // The sort saw the name, the kind (folders first) and its key;
            // anything else may change without moving the row.
            const bool sameKey = (key != 3 || row.size == rec.size) && (key != 4 || row.date == rec.date);
            if (row.name != rec.name || row.isDir != rec.isDir || row.ext != rec.ext || !sameKey) {
                differs = true;
                break;
            }
            if (!sameRowContent(row, rec))
                mine.push_back(int(i));
        }
        if (!mine.empty()) {
            std::lock_guard lock(changedMutex);
            changed.insert(changed.end(), mine.begin(), mine.end());
        }
    });
    if (differs)
        return {};
    RowUpdatePlan plan;
    plan.version = version;
    plan.keep.assign(n, true);
    plan.placed.assign(n, true);
    plan.newRowOfOld.resize(n);
    for (size_t i = 0; i < n; ++i)
        plan.newRowOfOld[i] = int(i);
    std::sort(changed.begin(), changed.end());
    plan.changed = std::move(changed);
    plan.valid = true;
    return plan;
}

} // namespace zelk
