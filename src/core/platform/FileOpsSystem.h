#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <sys/types.h>

#include <ctime>
#include <memory>
#include <vector>

namespace zelk::platform {

// What the file operations need to know of an entry (lstat or fstat).
struct FileStatus
{
    mode_t mode = 0;
    qint64 size = 0;
    dev_t device = 0; // the file system that holds it
    ino_t inode = 0;
    dev_t rdev = 0; // for device nodes
    uid_t owner = 0;
    gid_t group = 0;
    qint64 blocks = 0; // 512-byte blocks it takes on the disk (fewer than its size: it has holes)
    struct timespec accessed = {};
    struct timespec modified = {};
};

// One name of a folder, as the folder lists it.
struct FolderItem
{
    QByteArray name;
    unsigned char type = 0; // DT_* of the listing; DT_UNKNOWN when the file system gives none
};

// The system calls of the copy, move, delete and trash engine. Names are
// bytes; every call is relative to an open folder descriptor (AT_FDCWD with an
// absolute path works too; with any other name, -ENOENT: nothing depends on
// the process's current folder). Calls return the result of the system call or
// -errno, never throw and keep no state of their own (beyond what the real
// one learns once of the system: whether it may link a descriptor directly),
// so one object serves any number of threads. Tests wrap the real one to
// inject faults.
class FileOpsSystem
{
public:
    virtual ~FileOpsSystem() = default;

    virtual int openAt(int dirFd, const QByteArray &name, int flags, mode_t mode = 0) = 0;
    virtual int close(int fd) = 0;
    virtual int statAt(int dirFd, const QByteArray &name, FileStatus &status, bool followLinks) = 0;
    virtual int stat(int fd, FileStatus &status) = 0;
    // The names of the open folder `dirFd`, "." and ".." left out.
    virtual int listFolder(int dirFd, std::vector<FolderItem> &items) = 0;

    // Shares the blocks of `srcFd` with `dstFd` (FICLONE) where the file system offers it.
    virtual int cloneFile(int srcFd, int dstFd) = 0;
    // copy_file_range from the current offsets; bytes copied, 0 at the end, or -errno.
    virtual qint64 copyFileRange(int srcFd, int dstFd, size_t length) = 0;
    virtual qint64 read(int fd, void *buffer, size_t length) = 0;
    virtual qint64 write(int fd, const void *buffer, size_t length) = 0;
    virtual int fsync(int fd) = 0;
    // lseek: the new offset or -errno; SEEK_DATA past the last data gives -ENXIO.
    virtual qint64 seek(int fd, qint64 offset, int whence) = 0;
    // Sets the size of the open file (ftruncate); what it grows by is a hole.
    virtual int truncate(int fd, qint64 size) = 0;
    // Flushes the whole file system that holds `fd` (syncfs).
    virtual int syncFileSystem(int fd) = 0;

    virtual int makeFolderAt(int dirFd, const QByteArray &name, mode_t mode) = 0;
    virtual int symlinkAt(const QByteArray &target, int dirFd, const QByteArray &name) = 0;
    virtual int readLinkAt(int dirFd, const QByteArray &name, QByteArray &target) = 0;
    virtual int makeNodeAt(int dirFd, const QByteArray &name, mode_t mode, dev_t device) = 0;
    virtual int changeMode(int fd, mode_t mode) = 0;
    // Owner and group of the open file (fchown); -1 keeps one as it is.
    virtual int changeOwner(int fd, uid_t owner, gid_t group) = 0;
    // The mode of a name; a symbolic link's target's (fchmodat).
    virtual int changeModeAt(int dirFd, const QByteArray &name, mode_t mode) = 0;
    // Sets access and modification times of the open file (futimens).
    virtual int setTimes(int fd, const struct timespec times[2]) = 0;
    // The same for a name, the link itself for a symbolic link (utimensat).
    virtual int setTimesAt(int dirFd, const QByteArray &name, const struct timespec times[2]) = 0;
    // The same for what the name leads to: a symbolic link's target.
    virtual int setTimesOfTarget(int dirFd, const QByteArray &name, const struct timespec times[2]) = 0;

    // Renames without ever replacing an existing name: renameat2 with
    // RENAME_NOREPLACE, and where the file system refuses that flag a checked
    // fallback (a hard link and unlink for files, a look-up before the rename
    // for the rest). -EEXIST when the new name is taken.
    virtual int renameNoReplace(int oldDirFd, const QByteArray &oldName, int newDirFd, const QByteArray &newName) = 0;
    // A rename that replaces the new name: only for a replace the user chose.
    virtual int renameReplace(int oldDirFd, const QByteArray &oldName, int newDirFd, const QByteArray &newName) = 0;
    // unlinkat; `folder` removes an empty folder.
    virtual int removeAt(int dirFd, const QByteArray &name, bool folder) = 0;
    // May this user do `mode` (R_OK, W_OK, X_OK) on the name (faccessat with
    // the effective ids)? 0 or -errno.
    virtual int checkAccess(int dirFd, const QByteArray &name, int mode) = 0;

    // An unnamed file in the open folder (O_TMPFILE), open for writing; it
    // vanishes with its descriptor unless it is given a name. An error where
    // the file system offers none.
    virtual int openTempFile(int dirFd, mode_t mode) = 0;
    // Gives an unnamed file its name in a folder. Never replaces: -EEXIST
    // when the name is taken.
    virtual int linkTempFile(int fd, int dirFd, const QByteArray &name) = 0;

    // Moves an absolute path to the desktop's trash (core/platform/Trash.h).
    // 0 with the item's absolute path inside the trash's "files" folder in
    // `trashedAs`; or a negative error with the reason in `reason` when the
    // item cannot be trashed.
    virtual int moveToTrash(const QString &path, QString &reason, QString &trashedAs) = 0;
    // Puts a trashed item (`trashedAs` as moveToTrash gave it) back at the
    // absolute path `destination`, never replacing: -EEXIST when the name is
    // taken, -ENOENT when the item or its ".trashinfo" has gone.
    virtual int restoreFromTrash(const QString &trashedAs, const QString &destination) = 0;
};

// The implementation over the real system calls.
std::shared_ptr<FileOpsSystem> systemFileOps();

// Writes the whole of `buffer` to `fd`, in as many writes as it takes: 0, or
// the -errno of the write that failed; a write that takes nothing means a
// full disk (-ENOSPC).
int writeAll(FileOpsSystem &sys, int fd, const void *buffer, size_t length);

} // namespace zelk::platform
