#pragma once

// Taking a command back: the stamps a copy leaves (undo takes back only a
// copy as it was left) and the undo of a whole record. runFileCommand
// (core/fileops/FileCommand.h) runs it for an UndoCommand; canUndo and
// redoCommand are defined beside it. Qt Core and the platform layer only.

#include "core/fileops/FileCommand.h"
#include "core/platform/FileOpsSystem.h"

#include <QList>
#include <QString>

namespace zelk::commands {

// The entry at `path` (a trailing "/" ignored), 0 or -errno.
int statPath(platform::FileOpsSystem &sys, const QString &path, platform::FileStatus &st, bool follow);

// Every regular file of the entry at `path` as it stands now, a folder as
// "<relative>/" with size -1 (links not followed): what a copy records and
// its undo compares.
QList<FileStamp> stampsOf(platform::FileOpsSystem &sys, const QString &path);

// Takes back the items of `record`, the last first; what came back goes
// into out.items, what stays into out.left with the reason.
CommandOutcome undo(const CommandRecord &record, FileOpHost &host, platform::FileOpsSystem &sys);

} // namespace zelk::commands
