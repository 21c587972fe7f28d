#include "core/listing/RowUpdate.h"

#include <QHash>

#include <algorithm>
#include <climits>

namespace zelk {

namespace {

// Positions (into `seq`) of a longest strictly increasing subsequence.
std::vector<size_t> longestIncreasing(const std::vector<size_t> &seq)
{
    std::vector<size_t> tails;            // index into seq of the smallest tail per length
    std::vector<size_t> previous(seq.size(), SIZE_MAX);
    for (size_t i = 0; i < seq.size(); ++i) {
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

} // namespace

bool sameRowContent(const TFileRec &a, const TFileRec &b)
{
    return a.ext == b.ext && a.isDir == b.isDir && a.size == b.size && a.date == b.date
        && a.FileAttrib == b.FileAttrib;
}

RowUpdatePlan planRowUpdate(const TFileRec *shown, size_t shownCount, const TFileList &files, quint64 version)
{
    RowUpdatePlan plan;
    plan.version = version;
    plan.valid = true;

    // Where each old row's entry stands in the new listing (names are unique
    // in a folder).
    QHash<QString, int> newPosition;
    newPosition.reserve(qsizetype(files.size()));
    for (size_t i = 0; i < files.size(); ++i)
        newPosition.insert(files[i].name, int(i));
    plan.newRowOfOld.assign(shownCount, -1);
    std::vector<size_t> presentRows, presentTargets;
    presentRows.reserve(shownCount);
    presentTargets.reserve(shownCount);
    for (size_t i = 0; i < shownCount; ++i) {
        const auto it = newPosition.constFind(shown[i].name);
        if (it != newPosition.cend()) {
            plan.newRowOfOld[i] = *it;
            presentRows.push_back(i);
            presentTargets.push_back(size_t(*it));
        }
    }
    // Rows kept in place: the longest run of old rows already in the new
    // order. The others (gone, or moved by a new size or date) are removed,
    // and what is missing then is inserted.
    plan.keep.assign(shownCount, false);
    plan.placed.assign(files.size(), false);
    for (size_t k : longestIncreasing(presentTargets)) {
        plan.keep[presentRows[k]] = true;
        plan.placed[presentTargets[k]] = true;
    }
    // The rows kept whose contents changed: found here, so that the window
    // touches those alone (kept rows stand in the new order: ascending).
    for (size_t i = 0; i < plan.keep.size(); ++i)
        if (plan.keep[i] && !sameRowContent(shown[i], files[size_t(plan.newRowOfOld[i])]))
            plan.changed.push_back(plan.newRowOfOld[i]);
    for (size_t i = 0; i < plan.keep.size(); ++i)
        if (!plan.keep[i] && (i == 0 || plan.keep[i - 1]))
            ++plan.ranges;
    for (size_t i = 0; i < plan.placed.size(); ++i)
        if (!plan.placed[i] && (i == 0 || plan.placed[i - 1]))
            ++plan.ranges;
    return plan;
}

} // namespace zelk
