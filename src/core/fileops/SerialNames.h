#pragma once

#include "core/listing/FileRec.h"

#include <QString>

#include <optional>
#include <vector>

namespace zelk {

// The running number as the serial rename writes it: at least `digits`
// digits, padded with zeros on the left, a minus sign in front of the
// padded digits ("-07"). A digit count of 0 gives as many digits as the
// number needs. Empty for a negative digit count, which is no format.
std::optional<QString> serialNumberText(qint64 counter, int digits);

// What the serial rename asks for.
struct SerialRenameRequest
{
    QString folder;   // the shown folder, with its trailing "/"
    QString newName;  // the common new name, as typed
    qint64 start = 0; // number of the first selected entry
    int digits = 2;
    bool numberAfter = true; // "img01" rather than "01img"
};

struct SerialRename
{
    QString oldPath;
    QString newPath;
};

// The renames for the selected entries, in the order given (the list's
// order). Each entry keeps its extension; a folder gets none ("DIR" is its
// kind, not an extension). Every entry takes a number, whether its rename
// will succeed or not. Empty when the new name is empty; nullopt when the
// digit count is no valid format and an entry would need it.
std::optional<std::vector<SerialRename>> serialRenames(const SerialRenameRequest &request,
                                                       const std::vector<TFileRec> &selected);

} // namespace zelk
