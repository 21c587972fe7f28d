/*
 * Carries out file operations as direct Linux system calls and reports failure as a negative errno
 * in the return value, so callers need not look at errno. Calls that take a folder descriptor
 * first pass stray, which keeps the process's current folder out of play. Renaming without
 * replacing has a chain of fallbacks for file systems that lack the atomic call, and an unnamed
 * temporary file from openTempFile gets its name later through linkTempFile. Trash work is handed
 * on to the functions of Trash.h. systemFileOps gives out one shared instance.
 */
#include "core/platform/FileOpsSystem.h"

#include "core/platform/Trash.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk::platform {

namespace {

// Must wrap the system call directly: another call in between could change errno. Results from 0
// up, such as a descriptor, pass through.
inline int result(int r)
{
    return r < 0 ? -errno : r;
}

inline qint64 result64(ssize_t r)
{
    return r < 0 ? -qint64(errno) : qint64(r);
}

// Sizes are in bytes but blocks count units of 512 bytes, so a sparse file can have far fewer
// blocks than its size suggests.
void fill(FileStatus &status, const struct stat &st)
{
    status.mode = st.st_mode;
    status.size = qint64(st.st_size);
    status.device = st.st_dev;
    status.inode = st.st_ino;
    status.rdev = st.st_rdev;
    status.owner = st.st_uid;
    status.group = st.st_gid;
    status.blocks = qint64(st.st_blocks);
    status.accessed = st.st_atim;
    status.modified = st.st_mtim;
}

// A name looked up from no open folder: the process's current folder
// would stand in for one. The engine works on absolute paths alone, so such
// a name names nothing, as the kernel says of an empty one.
inline bool stray(int dirFd, const QByteArray &name = QByteArray())
{
    // An absolute name passes, as the kernel then ignores the folder. With the default empty name,
    // AT_FDCWD alone is enough to be refused.
    return dirFd == AT_FDCWD && !name.startsWith('/');
}

// Compares device and inode, since an inode number is unique only within its device. Links are not
// followed, and a failed look-up counts as different.
bool sameEntry(int oldDirFd, const QByteArray &oldName, int newDirFd, const QByteArray &newName)
{
    struct stat a
    {
    }, b{};
    return fstatat(oldDirFd, oldName.constData(), &a, AT_SYMLINK_NOFOLLOW) == 0
        && fstatat(newDirFd, newName.constData(), &b, AT_SYMLINK_NOFOLLOW) == 0 && a.st_dev == b.st_dev
        && a.st_ino == b.st_ino;
}

class SystemFileOps final : public FileOpsSystem
{
public:
    int openAt(int dirFd, const QByteArray &name, int flags, mode_t mode) override
    {
        if (stray(dirFd, name))
            return -ENOENT;
        // O_CLOEXEC is added whatever the caller passes, so programs started later do not inherit
        // the descriptor. An open interrupted by a signal is simply repeated.
        int fd;
        do
            fd = ::openat(dirFd, name.constData(), flags | O_CLOEXEC, mode);
        while (fd < 0 && errno == EINTR);
        return result(fd);
    }

    // Not repeated on EINTR: Linux has released the descriptor by then, and a second close could
    // hit one that another thread has just been given.
    int close(int fd) override { return result(::close(fd)); }

    int statAt(int dirFd, const QByteArray &name, FileStatus &status, bool followLinks) override
    {
        if (stray(dirFd, name))
            return -ENOENT;
        // The caller's status is written only on success and keeps its old content after an error.
        struct stat st = {};
        if (::fstatat(dirFd, name.constData(), &st, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) < 0)
            return -errno;
        fill(status, st);
        return 0;
    }

    int stat(int fd, FileStatus &status) override
    {
        struct stat st = {};
        if (::fstat(fd, &st) < 0)
            return -errno;
        fill(status, st);
        return 0;
    }

    // Appends to items without clearing them; when reading breaks off with an error, the entries
    // found so far stay in the list.
    int listFolder(int dirFd, std::vector<FolderItem> &items) override
    {
        if (stray(dirFd))
            return -ENOENT;
        // The listing needs its own descriptor: closedir closes it.
        const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return -errno;
        DIR *dir = ::fdopendir(fd);
        // Without a stream nobody else owns fd, so it is closed here. The error is saved first
        // because close may overwrite errno.
        if (!dir) {
            const int e = errno;
            ::close(fd);
            return -e;
        }
        // readdir returns null both at the end and on failure; only errno tells them apart, so it
        // has to start at 0.
        errno = 0;
        while (const struct dirent *d = ::readdir(dir)) {
            const char *n = d->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                continue;
            // Some file systems do not report the type; d_type is then DT_UNKNOWN and a status
            // call has to settle it.
            items.push_back({QByteArray(n), d->d_type});
        }
        const int e = errno;
        ::closedir(dir);
        return -e;
    }

    // The ioctl goes to the destination and takes the source as its argument. Both files then
    // share their blocks until one is written to.
    int cloneFile(int srcFd, int dstFd) override { return result(::ioctl(dstFd, FICLONE, srcFd)); }

    // Null offsets make the call use and advance the positions of both descriptors, so repeated
    // calls continue where the last one stopped. It may copy less than asked; 0 means the source
    // has ended.
    qint64 copyFileRange(int srcFd, int dstFd, size_t length) override
    {
        ssize_t n;
        do
            n = ::copy_file_range(srcFd, nullptr, dstFd, nullptr, length, 0);
        while (n < 0 && errno == EINTR);
        return result64(n);
    }

    qint64 read(int fd, void *buffer, size_t length) override
    {
        ssize_t n;
        do
            n = ::read(fd, buffer, length);
        while (n < 0 && errno == EINTR);
        return result64(n);
    }

    // May write less than length; writeAll below loops until everything is out.
    qint64 write(int fd, const void *buffer, size_t length) override
    {
        ssize_t n;
        do
            n = ::write(fd, buffer, length);
        while (n < 0 && errno == EINTR);
        return result64(n);
    }

    int fsync(int fd) override { return result(::fsync(fd)); }

    qint64 seek(int fd, qint64 offset, int whence) override { return result64(::lseek(fd, off_t(offset), whence)); }

    int truncate(int fd, qint64 size) override
    {
        int r;
        do
            r = ::ftruncate(fd, off_t(size));
        while (r < 0 && errno == EINTR);
        return result(r);
    }
    // Flushes the whole file system that holds fd, not just that one file.
    int syncFileSystem(int fd) override { return result(::syncfs(fd)); }

    int makeFolderAt(int dirFd, const QByteArray &name, mode_t mode) override
    {
        if (stray(dirFd, name))
            return -ENOENT;
        return result(::mkdirat(dirFd, name.constData(), mode));
    }

    // Only the link's own name is checked: target is stored as text and may well be relative.
    int symlinkAt(const QByteArray &target, int dirFd, const QByteArray &name) override
    {
        if (stray(dirFd, name))
            return -ENOENT;
        return result(::symlinkat(target.constData(), dirFd, name.constData()));
    }

    int readLinkAt(int dirFd, const QByteArray &name, QByteArray &target) override
    {
        if (stray(dirFd, name))
            return -ENOENT;
        // readlinkat cuts a long target without an error, so a completely filled buffer counts as
        // too short and is enlarged fourfold: 256, 1024, 4096 and so on.
        QByteArray buf(256, Qt::Uninitialized);
        for (;;) {
            const ssize_t n = ::readlinkat(dirFd, name.constData(), buf.data(), size_t(buf.size()));
            if (n < 0)
                return -errno;
            if (n < buf.size()) {
                buf.truncate(n);
                target = buf;
                return 0;
            }
            // Bounds the growth: 1 MiB is not yet above the limit, so the last try uses 4 MiB.
            if (buf.size() > (1 << 20))
                return -ENAMETOOLONG;
            buf.resize(buf.size() * 4);
        }
    }

    int makeNodeAt(int dirFd, const QByteArray &name, mode_t mode, dev_t device) override
    {
        if (stray(dirFd, name))
            return -ENOENT;
        return result(::mknodat(dirFd, name.constData(), mode, device));
    }

    int changeMode(int fd, mode_t mode) override { return result(::fchmod(fd, mode)); }
    int changeOwner(int fd, uid_t owner, gid_t group) override { return result(::fchown(fd, owner, group)); }

    // Follows a symbolic link and changes its target, unlike setTimesAt, which changes the link
    // itself.
    int changeModeAt(int dirFd, const QByteArray &name, mode_t mode) override
    {
        if (stray(dirFd, name))
            return -ENOENT;
        return result(::fchmodat(dirFd, name.constData(), mode, 0));
    }

    int setTimes(int fd, const struct timespec times[2]) override { return result(::futimens(fd, times)); }

    int setTimesAt(int dirFd, const QByteArray &name, const struct timespec times[2]) override
    {
        if (stray(dirFd, name))
            return -ENOENT;
        return result(::utimensat(dirFd, name.constData(), times, AT_SYMLINK_NOFOLLOW));
    }

    int setTimesOfTarget(int dirFd, const QByteArray &name, const struct timespec times[2]) override
    {
        if (stray(dirFd, name))
            return -ENOENT;
        return result(::utimensat(dirFd, name.constData(), times, 0));
    }

    // Tries the atomic kernel call first. Only errors that can mean the flag is not supported lead
    // to checkedRename; others, such as EXDEV, go back to the caller.
    int renameNoReplace(int oldDirFd, const QByteArray &oldName, int newDirFd, const QByteArray &newName) override
    {
        if (stray(oldDirFd, oldName) || stray(newDirFd, newName))
            return -ENOENT;
        if (::renameat2(oldDirFd, oldName.constData(), newDirFd, newName.constData(), RENAME_NOREPLACE) == 0)
            return 0;
        const int e = errno;
        if (e == EEXIST) {
            // On a file system that ignores letter case the new name can be
            // the entry itself under another case: that rename replaces nothing.
            if (oldName != newName && sameEntry(oldDirFd, oldName, newDirFd, newName))
                return result(::renameat(oldDirFd, oldName.constData(), newDirFd, newName.constData()));
            return -EEXIST;
        }
        if (e != EINVAL && e != ENOSYS && e != EOPNOTSUPP)
            return -e;
        return checkedRename(oldDirFd, oldName, newDirFd, newName);
    }

    int renameReplace(int oldDirFd, const QByteArray &oldName, int newDirFd, const QByteArray &newName) override
    {
        if (stray(oldDirFd, oldName) || stray(newDirFd, newName))
            return -ENOENT;
        return result(::renameat(oldDirFd, oldName.constData(), newDirFd, newName.constData()));
    }

    // With folder set, only an empty folder is removed; without it, a folder is refused. A
    // symbolic link goes itself, never its target.
    int removeAt(int dirFd, const QByteArray &name, bool folder) override
    {
        if (stray(dirFd, name))
            return -ENOENT;
        return result(::unlinkat(dirFd, name.constData(), folder ? AT_REMOVEDIR : 0));
    }

    // AT_EACCESS asks for the effective user and group, the ones real operations are judged by,
    // instead of the real ones.
    int checkAccess(int dirFd, const QByteArray &name, int mode) override
    {
        if (stray(dirFd, name))
            return -ENOENT;
        return result(::faccessat(dirFd, name.constData(), mode, AT_EACCESS));
    }

    // The file has no name and disappears with its last descriptor unless linkTempFile names it
    // before that.
    int openTempFile(int dirFd, mode_t mode) override
    {
        if (stray(dirFd))
            return -ENOENT;
        int fd;
        do
            fd = ::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        while (fd < 0 && errno == EINTR);
        return result(fd);
    }

    int linkTempFile(int fd, int dirFd, const QByteArray &name) override
    {
        // Linking the descriptor itself (AT_EMPTY_PATH) is the quicker way
        // but needs a privilege (CAP_DAC_READ_SEARCH); its name in /proc
        // needs none. Once the first is refused, only the second is tried.
        if (stray(dirFd, name))
            return -ENOENT;
        // Shared by all threads. Relaxed order is enough because the flag guards no other data; at
        // worst several threads try the first way once more.
        static std::atomic_bool emptyPathRefused{false};
        if (!emptyPathRefused.load(std::memory_order_relaxed)) {
            if (::linkat(fd, "", dirFd, name.constData(), AT_EMPTY_PATH) == 0)
                return 0;
            // Other errors, such as EEXIST for a name already taken, are the real answer, and the
            // second way would not change them.
            if (errno != EPERM && errno != ENOENT && errno != EINVAL)
                return -errno;
            emptyPathRefused = true;
        }
        char proc[64];
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
        // The /proc entry is a symbolic link, so it has to be followed to reach the file behind
        // the descriptor.
        return result(::linkat(AT_FDCWD, proc, dirFd, name.constData(), AT_SYMLINK_FOLLOW));
    }

    int moveToTrash(const QString &path, QString &reason, QString &trashedAs) override
    {
        return trashItem(path, reason, trashedAs);
    }

    int restoreFromTrash(const QString &trashedAs, const QString &destination) override
    {
        return restoreTrashedItem(trashedAs, destination);
    }

private:
    // For file systems without RENAME_NOREPLACE. A hard link fails when the
    // name is taken, atomically; where links are not offered either (folders,
    // FAT), a look-up just before the rename is the best there is.
    static int checkedRename(int oldDirFd, const QByteArray &oldName, int newDirFd, const QByteArray &newName)
    {
        struct stat st = {};
        if (fstatat(oldDirFd, oldName.constData(), &st, AT_SYMLINK_NOFOLLOW) < 0)
            return -errno;
        // Linux does not hard-link folders, so they go straight to the look-up below.
        if (!S_ISDIR(st.st_mode)) {
            if (::linkat(oldDirFd, oldName.constData(), newDirFd, newName.constData(), 0) == 0) {
                if (::unlinkat(oldDirFd, oldName.constData(), 0) == 0)
                    return 0;
                // The old name could not be removed, so the new one is taken back; otherwise the
                // failed move would leave the file under both. errno is saved before that second
                // unlinkat.
                const int e = errno;
                ::unlinkat(newDirFd, newName.constData(), 0);
                return -e;
            }
            if (errno == EEXIST) {
                if (oldName != newName && sameEntry(oldDirFd, oldName, newDirFd, newName))
                    return result(::renameat(oldDirFd, oldName.constData(), newDirFd, newName.constData()));
                return -EEXIST;
            }
            // These errors mean a link is not possible here or the file has no links left
            // (EMLINK), so the look-up gets its turn. Anything else ends the move.
            if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
                return -errno;
        }
        // A taken name is accepted when it is the same entry, so a change of letter case alone
        // still goes through.
        struct stat taken = {};
        if (fstatat(newDirFd, newName.constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0
            && !(taken.st_dev == st.st_dev && taken.st_ino == st.st_ino))
            return -EEXIST;
        return result(::renameat(oldDirFd, oldName.constData(), newDirFd, newName.constData()));
    }
};

} // namespace

// Returns 0 once everything is written, or the negative error; part of the data may be in the file
// by then. If 10000 bytes are asked for and 4096 go out, the next call asks for 5904.
int writeAll(FileOpsSystem &sys, int fd, const void *buffer, size_t length)
{
    const char *p = static_cast<const char *>(buffer);
    for (size_t done = 0; done < length;) {
        const qint64 n = sys.write(fd, p + done, length - done);
        // A write of 0 bytes would repeat for ever, so it is reported as a full disk.
        if (n <= 0)
            return n < 0 ? int(n) : -ENOSPC;
        done += size_t(n);
    }
    return 0;
}

std::shared_ptr<FileOpsSystem> systemFileOps()
{
    // Created on first use; the language makes this safe when several threads arrive at once.
    static const std::shared_ptr<FileOpsSystem> ops = std::make_shared<SystemFileOps>();
    return ops;
}

} // namespace zelk::platform
