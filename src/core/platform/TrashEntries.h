#pragma once

// The items of one trash folder: each name of "files" paired with its
// "info/<name>.trashinfo". An entry that does not pair up or whose info
// cannot be trusted is listed all the same, with what is wrong with it, so
// the user can see it and remove it; nothing outside the trash is ever done
// for such an entry (no restore: its original path is not to be believed).

#include "core/platform/FileOpsSystem.h"
#include "core/platform/TrashFolders.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>
#include <vector>

namespace zelk::platform {

// What is wrong with an entry; several may hold at once.
enum TrashProblem : unsigned {
    TrashFine = 0,
    InfoWithoutFile = 1u << 0, // the info is there, the item in "files" is not
    FileWithoutInfo = 1u << 1, // the item is there, its info is not
    UnreadableInfo = 1u << 2,  // the info is no plain file, too large, unreadable, or no trash info
    UndecodablePath = 1u << 3, // Path= has a broken percent escape or an encoded NUL
    DotsInPath = 1u << 4,      // Path= has "." or ".." components, or empty ones
    OutsideVolume =
        1u << 5, // Path= names a place outside the volume of its trash (above its top, or on a volume mounted below it)
    BadDate = 1u << 6, // DeletionDate= is missing or malformed: shown as the date 0, as any date that does not convert
    NotUtf8 = 1u << 7, // the original path's bytes are not UTF-8: kept as bytes, shown as the names are
};

// The problems that forbid a restore. A bad date and a path that is not
// UTF-8 do not: the item and where it came from are known.
constexpr unsigned kBlockingProblems =
    InfoWithoutFile | FileWithoutInfo | UnreadableInfo | UndecodablePath | DotsInPath | OutsideVolume;

struct TrashEntry
{
    QByteArray trashPath;    // the trash folder it lies in (TrashLocation::path)
    QByteArray name;         // its name in "files" (and "info" without ".trashinfo")
    QByteArray originalPath; // absolute, decoded bytes; empty when not to be trusted
    QDateTime
        deletionDate; // local, as written (held as UTC: date() and time() are the info's); invalid when the info gave none that reads
    bool hasFile = false;
    bool hasInfo = false;
    FileStatus status;    // lstat of the item in "files" (when hasFile)
    qint64 infoMtime = 0; // last-write time of the info (seconds); read for a folder's (or an unknown) item only
    // A folder's size from the trash's "directorysizes" while the cache's
    // line matches the info's time; -1 when unknown (count it on a worker:
    // countTrashedBytes).
    qint64 folderSize = -1;
    unsigned problems = TrashFine;
    bool othersLook = true; // other programs list this trash too

    bool restorable() const { return (problems & kBlockingProblems) == 0; }
    bool isFolder() const;
    // The absolute paths of the item and of its info, as bytes.
    QByteArray filePath() const { return trashPath + "/files/" + name; }
    QByteArray infoPath() const { return trashPath + "/info/" + name + ".trashinfo"; }
    // What the list shows as the name: the original's last component, else
    // the name in "files".
    QString displayName() const;
    // The original folder, as the list shows it; empty when not known.
    QString originalFolder() const;
};

// Checks a decoded Path= against its trash and gives the absolute original
// path (empty with the problem bits set when it is not to be trusted).
QByteArray resolveOriginalPath(const QByteArray &decoded, const TrashLocation &location, unsigned &problems);

// Runs body(0) .. body(count - 1) at the same time and returns when all have
// returned: body(0) on the calling thread, the others on threads started for
// the run (runInParallel, or a task's own parallel()), which may take
// descriptor tables of their own.
using TrashParallelRun = std::function<void(int count, const std::function<void(int index)> &body)>;

// Reads every entry of the trash folder. May block as long as its volume
// does: call it on a worker. Stops early (with what it has) once `cancel` is
// set. False when the trash's "files" or "info" cannot be opened. With
// `parallel`, a large trash's infos and items are read on `workers` threads
// (each item costs an info read and an lstat: on one thread a trash lists
// several times slower than a folder as large). The info of an item the
// listing gives as no folder is read without a status call: open, one read,
// close.
bool listTrashEntries(FileOpsSystem &sys, const TrashLocation &location, std::vector<TrashEntry> &out,
                      const std::atomic_bool *cancel = nullptr, const TrashParallelRun &parallel = {}, int workers = 1);

// Whether the bytes are valid UTF-8.
bool isUtf8(const QByteArray &bytes);

} // namespace zelk::platform
