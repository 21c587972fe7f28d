#pragma once

// What the files of a freedesktop trash say, read and written as bytes: a
// ".trashinfo" (the original path, percent-encoded byte by byte, and the
// local deletion time) and the trash's "directorysizes" cache (one line per
// trashed folder: its size in bytes, the last-write time of its info file in
// seconds, and its percent-encoded name in "files"). Nothing here touches the
// file system but the cache's own read and rewrite.

#include <QByteArray>
#include <QDateTime>
#include <QtGlobal>

#include <QList>

#include <atomic>
#include <map>

namespace zelk::platform {

class FileOpsSystem;

// The name of an item's info file in "info": "<name>.trashinfo".
QByteArray trashInfoName(const QByteArray &name);
extern const QByteArray kTrashInfoSuffix;

struct ParsedTrashInfo
{
    bool isInfo = false;    // a "[Trash Info]" group with a Path= key
    QByteArray rawPath;     // Path= as written
    QByteArray path;        // percent-decoded bytes; empty when not decodable
    bool decodable = false; // every '%' followed by two hex digits, no NUL
    QDateTime
        deletionDate; // the local date and time as written, held as UTC (no zone conversion); invalid when missing or malformed
};

// Reads the "[Trash Info]" group of an info file's bytes. The first Path=
// and DeletionDate= of the group count; lines of other groups are ignored.
ParsedTrashInfo parseTrashInfo(const QByteArray &bytes);

// Strict percent-decoding: false (and `out` empty) for a '%' not followed by
// two hex digits or for an encoded NUL, which no path can hold.
bool percentDecode(const QByteArray &encoded, QByteArray &out);

// One line of "directorysizes".
struct DirectorySize
{
    qint64 bytes = 0;
    qint64 infoMtime = 0; // seconds: valid only while the info file has this last-write time
};

// Name in "files" (decoded bytes) -> its line. Malformed lines are dropped.
std::map<QByteArray, DirectorySize> parseDirectorySizes(const QByteArray &bytes);
QByteArray formatDirectorySizes(const std::map<QByteArray, DirectorySize> &sizes);

// Rewrites the "directorysizes" of the trash folder open as `trashFd`:
// `remove` names go, then `add` (a name with its line) comes in. Written to a
// part file beside it and renamed into place, so a reader sees the old cache
// or the new one; another program's lines are kept. 0 or -errno.
int updateDirectorySizes(FileOpsSystem &sys, int trashFd, const QList<QByteArray> &remove,
                         const std::map<QByteArray, DirectorySize> &add);

// Reads the cache of the trash folder open as `trashFd`; empty when missing,
// not a plain file, or larger than any sane cache.
std::map<QByteArray, DirectorySize> readDirectorySizes(FileOpsSystem &sys, int trashFd);

// Reads a small plain file of the open folder `dirFd` without following a
// link or blocking on a FIFO: false when it is not a plain file, cannot be
// read or is larger than `limit`. `mtime` gets its last-write time (seconds).
bool readSmallFile(FileOpsSystem &sys, int dirFd, const QByteArray &name, qint64 limit, QByteArray &out,
                   qint64 *mtime = nullptr);

// The same for a name its folder's listing gave as a plain file (DT_REG),
// with one call fewer: no status is asked for. Still no link is followed and
// no FIFO blocks the open, and nothing larger than `limit` is taken (one
// byte more is read to tell). A read that comes back short at the end of a
// line is taken as the end of the file; one that ends inside a line is
// read on until the end, so a line is never taken cut off.
bool readListedPlainFile(FileOpsSystem &sys, int dirFd, const QByteArray &name, qint64 limit, QByteArray &out);

// The bytes under a trashed folder that the cache counts: the sizes of
// every entry that is not a folder, links not followed, added up. Stops,
// with what it has, once `cancel` says so. -1 when the folder cannot be opened.
qint64 countTrashedBytes(FileOpsSystem &sys, int dirFd, const QByteArray &name,
                         const std::atomic_bool *cancel = nullptr);

} // namespace zelk::platform
