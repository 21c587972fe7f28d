#pragma once

// The copy primitive of the file-operation engine: one regular file from an
// open source folder to an open destination folder, whole or not at all,
// and the way a finished entry takes the place of one the user chose to
// replace.

#include "core/platform/FileOpsSystem.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include <cerrno>

namespace zelk::engine {

// One copy_file_range call copies a chunk; Cancel and progress come in
// between. The chunk grows while calls are quick (a call has a cost of its
// own in the kernel) and shrinks on slow devices, so Cancel answers within
// about a quarter of a second either way.
constexpr size_t kChunkFirst = size_t(16) << 20;
constexpr size_t kChunkMin = size_t(1) << 20;
constexpr size_t kChunkMax = size_t(1) << 30;
constexpr std::chrono::milliseconds kChunkQuick{80};
constexpr std::chrono::milliseconds kChunkSlow{300};
constexpr size_t kBufferSize = size_t(1) << 20; // the read/write fallback's one buffer

// The file system does not offer the call (as opposed to: it failed).
inline bool notOffered(int error)
{
    return error == -EOPNOTSUPP || error == -ENOTTY || error == -EXDEV || error == -EINVAL || error == -ENOSYS
        || error == -EBADF || error == -ENOTSUP;
}

// Retry: the user asked to run the failed step again.
enum class Outcome { Done, Skipped, Failed, Cancelled, Pending, Retry };

// Which side of a copy or move a failure lies on: the source could not be
// read, or the destination folder refused to take it.
enum class Side { Neither, Source, Destination };

// What the job's thread and its helper threads share.
struct Shared
{
    std::atomic_bool stop{false};
    std::atomic_bool cloneOff{false}; // the file system refused FICLONE once: don't ask again
    std::atomic_bool rangeOff{false}; // the same for copy_file_range
    std::atomic<qint64> bytes{0};     // bytes written to the destination
};

// A failure the system has no number for.
enum class Why { Error, Missing, Changed };

// What a replace did with the entry it replaced.
struct Displacement
{
    bool happened = false;
    QString trashedAs; // where the old entry went in the trash; empty: it is gone for good
};

struct CopyOutcome
{
    Outcome outcome = Outcome::Done;
    int error = 0;
    Side side = Side::Neither;
    Why why = Why::Error;
    QString reason;   // a text of our own in place of the error's
    qint64 bytes = 0; // what this copy added to Shared::bytes (taken back for a retry)
    Displacement displaced;
};

inline CopyOutcome failedAt(Side side, int error, Why why = Why::Error, const QString &reason = {})
{
    CopyOutcome o;
    o.outcome = Outcome::Failed;
    o.error = error;
    o.side = side;
    o.why = why;
    o.reason = reason;
    return o;
}

// A source the system cannot find went away under us.
inline Why missingOr(int error)
{
    return error == -ENOENT ? Why::Missing : Why::Error;
}

QByteArray tempName(const QByteArray &name);

struct CopyRequest
{
    int srcDirFd = -1;
    QByteArray name;
    int dstDirFd = -1;
    QByteArray dstName;
    QString dstFolder;    // the destination folder's path, to trash what a replace displaces
    bool replace = false; // the user chose to replace the entry of that name
    bool forMove = false; // the source goes next: check that the copy holds all of it
};

// Copies one regular file and gives the copy its name only when it is
// whole. The copy is written to an unnamed file where the destination's file
// system offers them (a crash or a kill leaves nothing behind), else to a
// hidden part file beside the destination that every way out but a crash
// removes again. Holes of a sparse source stay holes. Talks to nobody: the
// caller turns the outcome into questions.
CopyOutcome copyRegularFile(platform::FileOpsSystem &sys, Shared &shared, std::unique_ptr<char[]> &buffer,
                            const CopyRequest &request, const std::function<bool()> &stopped,
                            const std::function<void()> &chunkDone);

// Gives a finished new entry the name `dstName` of an existing entry that
// the user chose to replace, keeping the old one recoverable: the old entry
// goes to the trash, then `place` (which never replaces) gives the new one
// its name; should that fail, the old entry comes back from the trash.
// Where the trash cannot take the old entry, `placeOver` replaces it as a
// plain rename does. 0 or -errno; `displaced` says what became of the old.
int placeReplacing(platform::FileOpsSystem &sys, const QString &dstFolder, const QByteArray &dstName,
                   const std::function<int()> &place, const std::function<int()> &placeOver, Displacement &displaced);

} // namespace zelk::engine
