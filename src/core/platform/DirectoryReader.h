#pragma once

#include "core/platform/FileSystem.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace zelk::platform {

// Attribute bits of an entry, with the values the rest of the program uses.
enum FileAttribute : int {
    faReadOnly = 1,
    faHidden = 2,
    faSystem = 4,
    faDirectory = 16,
    faArchive = 32,
    faReparsePoint = 1024,
};

// One entry as the directory search returns it.
struct DirEntry
{
    QString name; // decoded with decodeFileName
    int attributes = 0;
    qint64 size = 0; // follows a symbolic link; a dangling link gives its own
    double date = 0; // last-write time, local date-time value
};

// What the folder total takes from one folder.
struct FolderSizes
{
    qint64 files = 0;                   // the sizes of its entries that are not folders, added up
    std::vector<QByteArray> subfolders; // names of its entries that are folders, links to folders included
};

// Reads a folder once, entry by entry. Implementations run on a worker
// thread and must not touch anything but their arguments.
//
// Paths are absolute. One that is not (an empty one too) names no folder,
// whatever the process's current folder is: nothing is read (read and
// readSizes return false, subfolders is empty, diskSpace all zeros).
class DirectoryReader
{
public:
    virtual ~DirectoryReader() = default;

    // Calls `wanted` with each name first; only for wanted names the entry's
    // data is read (so an unwanted name costs no system call) and `visit`
    // gets the entry. "." and ".." are offered too, as folders. An entry
    // that is gone by the time its data is read is left out. Stops early
    // when `cancel` becomes true. Returns false when the folder cannot be
    // opened.
    // `wanted` may be called from several threads at once; `visit` is
    // called on the calling thread only, in the order the folder lists its
    // entries.
    virtual bool read(const QString &path, const std::function<bool(const QString &name)> &wanted,
                      const std::function<void(DirEntry &entry)> &visit, const std::atomic_bool &cancel) = 0;

    // The subfolders of a folder (links to folders included), in the order
    // the folder lists them, at most `limit` of them (a limit of 1 answers
    // "has it any?"). Hidden ones only with `includeHidden`. Empty when the
    // folder cannot be read.
    virtual QStringList subfolders(const QString &path, bool includeHidden, int limit);

    // Reads one folder for the folder total, names as bytes, nothing
    // decoded. Once the folder is open, `enter` gets its device and inode
    // (both 0 when they cannot be known); when it says no, nothing is read.
    // Sizes are lengths in bytes as the listing shows them (a link followed,
    // a dangling link its own); an entry that vanishes meanwhile is left
    // out. Stops early when `cancel` becomes true. Fills `out` (its storage
    // is reused); returns false, with `out` empty, when the folder cannot be
    // opened or `enter` said no.
    virtual bool readSizes(const QByteArray &path, FolderSizes &out,
                           const std::function<bool(quint64 device, quint64 inode)> &enter,
                           const std::atomic_bool &cancel);

    // Free and total space of the volume that holds the folder.
    virtual DiskSpace diskSpace(const QString &path);

    // Why the folder cannot be read now, asked after a read that could not
    // open it: a positive errno value (ENOENT, EACCES, ENOTDIR...), 0 when
    // it opens after all.
    virtual int unreadableReason(const QString &path);
};

// How the reader over the real file system reads the entries' data.
struct SystemReaderOptions
{
    // Threads that read entries' data at once; 0 lets the folder's file
    // system decide (the machine's cores for a local disk, many requests in
    // flight for a network or user-space file system or one that answers
    // slowly).
    int workers = 0;
    // Called on the reading thread just before an entry's data is read,
    // with the folder's path and the entry's name as bytes: a test changes
    // the folder there.
    std::function<void(const QString &folder, const QByteArray &name)> beforeStat;
};

// The reader over the real file system (getdents, then one fstatat per
// entry relative to the folder's descriptor, spread over a few threads).
std::shared_ptr<DirectoryReader> systemDirectoryReader();
std::shared_ptr<DirectoryReader> makeSystemDirectoryReader(SystemReaderOptions options);

// How many entries' data the system reader asks for at once in this
// folder, as it would decide it (0 when the folder cannot be opened or the
// path is not absolute).
int statWorkersFor(const QString &path);

} // namespace zelk::platform
