#pragma once

#include "core/listing/FileRec.h"

#include <QString>

#include <memory>
#include <vector>

namespace zelk {

// How the rows of one moment become a new listing of the same folder: which
// rows stay where they are, which go, which come, and where every old row's
// entry stands in the new listing. Worked out on a worker for a long list;
// the window then only moves rows.
struct RowUpdatePlan
{
    quint64 version = 0;          // of the rows it was worked out for
    std::vector<bool> keep;       // old row i stays, in its order
    std::vector<bool> placed;     // new row j is a kept old row
    std::vector<int> newRowOfOld; // -1 for an entry gone
    std::vector<int> changed;     // new rows of kept entries whose size, date or attributes changed, ascending
    size_t ranges = 0;            // separate runs of rows removed or inserted
    bool valid = false;
};

// Whether a row kept in place shows the same as its entry in the new listing.
bool sameRowContent(const TFileRec &a, const TFileRec &b);

// `shown` are the rows on screen, `files` the new listing in the order the
// rows are to show it.
RowUpdatePlan planRowUpdate(const TFileRec *shown, size_t shownCount, const TFileList &files, quint64 version);

// A folder read again gives its names in the same order while none came or
// went. When `files` (in read order) hold, read for read, the names of the
// rows on screen, which were sorted by `sortNo` into `order`, and the same
// sort key (a size or a date may have changed under another order), that
// order holds for them too: the plan keeps every row, and new row i is
// files[order[i]]; `changed` marks the rows whose contents changed. An
// invalid plan otherwise. `files` stay as read either way.
RowUpdatePlan planByReadOrder(const TFileRec *shown, size_t shownCount, quint64 version, const ReadOrder &order,
                              int sortNo, const TFileList &files);

} // namespace zelk
