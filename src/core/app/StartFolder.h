#pragma once

#include <QString>

namespace zelk {

// The folder the window opens on when the command line names none.
// A program carried on a volume of its own (a stick, a data disk, a folder
// of the user's) starts at the top of that volume, `mountPoint`, the one
// that holds `programFolder`. A program installed into the system (its file
// under /usr or /opt) starts in the user's home: the top of the system's own
// volume holds nothing of the user's. Both come back with a trailing "/";
// without a home the volume is taken.
QString startFolderOf(const QString &programFolder, const QString &mountPoint, const QString &homeFolder);

} // namespace zelk
