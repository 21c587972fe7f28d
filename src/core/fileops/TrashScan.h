#pragma once

// Reads every trash of the user for the trash place, one worker per volume,
// so that a volume that stopped answering (a hung network share) holds up
// nothing but its own part: the parts arrive one by one, as each volume
// answers, and the place shows them as they come. A hung volume's worker
// stays stuck in its call; the runner counts it against that volume alone
// (the volume's mount point is the task's resource) and the next scan of
// that volume waits behind it instead of stacking threads on it.

#include "core/platform/TrashEntries.h"
#include "core/platform/TrashFolders.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace zelk {

class TaskRunner;

// One place to look: the home trash, or a mounted volume's trashes.
struct TrashScanSource
{
    bool home = false;
    QByteArray dataHome;          // home: $XDG_DATA_HOME (or ~/.local/share)
    platform::TrashVolume volume; // otherwise: the volume
};

// What one source gave.
struct TrashScanPart
{
    TrashScanSource source;
    std::vector<platform::TrashLocation> locations; // the trash folders that passed the checks
    std::vector<platform::TrashEntry> entries;
    // Changes whenever what the part would show changes (an item came or
    // went, its info or the item was rewritten, a problem came or went):
    // the place compares parts by this instead of entry by entry.
    quint64 fingerprint = 0;
};

// The fingerprint of the part's locations and entries (made on the worker
// that read them; a large part's on the threads of `parallel` when given).
quint64 trashPartFingerprint(const TrashScanPart &part, const platform::TrashParallelRun &parallel = {});

// The home trash first, then every mounted volume. Reads the mount table:
// call it on a worker, as the scan's tasks are.
std::vector<TrashScanSource> userTrashSources();

// Reads one source: on a worker (it may block as long as the volume does).
// With `parallel`, a large trash is read on as many threads as a listing of
// a folder on its volume uses.
TrashScanPart scanTrashSource(platform::FileOpsSystem &sys, const TrashScanSource &source, uid_t uid,
                              const std::atomic_bool &cancel, const platform::TrashParallelRun &parallel = {});

// Starts one task per source on `runner`, keys `keyPrefix` + its index
// (runner.cancelWithPrefix(keyPrefix) stops them all). `onPart` runs on the
// runner's thread for each source as it is read; `onAllDone` after the
// last one, which a hung volume may hold back for ever: the place never
// waits for it.
void startTrashScan(TaskRunner &runner, const QString &keyPrefix, std::shared_ptr<platform::FileOpsSystem> sys,
                    std::vector<TrashScanSource> sources, uid_t uid, std::function<void(TrashScanPart)> onPart,
                    std::function<void()> onAllDone = {});

} // namespace zelk
