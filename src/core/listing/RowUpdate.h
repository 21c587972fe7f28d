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

} // namespace zelk
