#pragma once

// What the trash place does with its items: put one back (元に戻す), remove
// one for good (完全に削除), and empty the trash (ゴミ箱を空にする). Each runs
// synchronously on the caller's worker and talks through a FileOpHost
// (progress and Cancel; it asks nothing: a taken name comes back as -EEXIST
// for the caller to ask about). Every call goes through FileOpsSystem.
//
// What they promise:
// - a restore never replaces an existing name, and never touches anything
//   for an entry whose info is broken;
// - on one volume a restore is a rename; across volumes the item is copied
//   under a hidden name beside its destination, renamed into place once
//   whole, and only then removed from the trash, its info last: killed at
//   any moment, the item is whole in the trash or whole at its destination
//   (at worst a hidden part copy stays beside the destination);
// - a removal takes the item first and its info after, so "info" never
//   names an item that is half gone without saying so;
// - "directorysizes" loses the line of every folder that leaves the trash.

#include "core/fileops/FileOperation.h"
#include "core/platform/TrashEntries.h"

#include <QList>
#include <QString>

#include <vector>

namespace zelk {

// Puts `entry` back at the absolute path `destination` (its original path,
// or another the user chose). A missing folder above it is made again.
// 0; -EEXIST when the name is taken (nothing changed); -ECANCELED when the
// host cancelled (nothing changed: the item is whole in the trash);
// -EINVAL for an entry that may not be restored; else -errno. `reason` gets
// the Japanese text of a failure.
int restoreTrashEntry(const platform::TrashEntry &entry, const QString &destination, FileOpHost &host,
                      platform::FileOpsSystem &sys, QString &reason);

// Removes `entry` from its trash for good: the item in "files" (a folder
// with everything in it), then its info, then its "directorysizes" line.
// Works for broken entries too, inside the trash only. 0 or -errno with
// `reason`.
int eraseTrashEntry(const platform::TrashEntry &entry, FileOpHost &host, platform::FileOpsSystem &sys, QString &reason);

struct EmptyTrashResult
{
    qint64 removed = 0;          // entries removed whole
    QList<FileOpFailure> failed; // the item's path in the trash and why it stayed
    bool cancelled = false;
};

// Removes every entry of the list, going on past those it cannot remove.
EmptyTrashResult emptyTrash(const std::vector<platform::TrashEntry> &entries, FileOpHost &host,
                            platform::FileOpsSystem &sys);

} // namespace zelk
