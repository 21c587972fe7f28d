/*
 * Carries out file operations through Linux system calls and reports failure as a negated errno
 * code, success as zero or more. Many calls take a folder descriptor and a name, so they stay tied
 * to the opened folder even if its path changes meanwhile. Renames that must not overwrite try the
 * kernel's atomic form first and fall back to a hard link or a look-up. The trash methods work on
 * whole paths: moving there reports where the entry ended up, and restoring needs that same path.
 */
#include "platform/FileOpsSystem.h"

#include "platform/FileNames.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk::platform {

namespace {

// Must wrap the system call directly, since another call in between could change errno.
inline int result(int r)
{
    return r < 0 ? -errno : r;
}

inline qint64 result64(ssize_t r)
{
    return r < 0 ? -qint64(errno) : qint64(r);
}

void fill(FileStatus &status, const struct stat &st)
{
    status.mode = st.st_mode;
    status.size = qint64(st.st_size);
    status.device = st.st_dev;
    status.inode = st.st_ino;
    status.rdev = st.st_rdev;
    status.accessed = st.st_atim;
    status.modified = st.st_mtim;
}

// Compares device and inode, because inode numbers are unique only within one device. Links are
// not followed, so a symbolic link differs from its target. If either look-up fails, the answer is
// false.
bool sameEntry(int oldDirFd, const QByteArray &oldName, int newDirFd, const QByteArray &newName)
{
    struct stat a {}, b {};
    return fstatat(oldDirFd, oldName.constData(), &a, AT_SYMLINK_NOFOLLOW) == 0
        && fstatat(newDirFd, newName.constData(), &b, AT_SYMLINK_NOFOLLOW) == 0
        && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

class SystemFileOps final : public FileOpsSystem
{
public:
    // Retries when a signal interrupts the call. O_CLOEXEC is added to the caller's flags so that
    // programs started later do not inherit the descriptor; `mode` matters only when the flags
    // create a file.
    int openAt(int dirFd, const QByteArray &name, int flags, mode_t mode) override
    {
        int fd;
        do
            fd = ::openat(dirFd, name.constData(), flags | O_CLOEXEC, mode);
        while (fd < 0 && errno == EINTR);
        return result(fd);
    }

    // Not retried on EINTR: Linux has released the descriptor by then, and a second close could
    // hit one just opened by another thread.
    int close(int fd) override { return result(::close(fd)); }

    int statAt(int dirFd, const QByteArray &name, FileStatus &status, bool followLinks) override
    {
        struct stat st {};
        if (::fstatat(dirFd, name.constData(), &st, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) < 0)
            return -errno;
        fill(status, st);
        return 0;
    }

    int stat(int fd, FileStatus &status) override
    {
        struct stat st {};
        if (::fstat(fd, &st) < 0)
            return -errno;
        fill(status, st);
        return 0;
    }

    // Appends to `items` without clearing it, and leaves out "." and "..". If reading fails
    // midway, the entries read so far stay in the list.
    int listFolder(int dirFd, std::vector<FolderItem> &items) override
    {
        // The listing needs its own descriptor: closedir closes it.
        const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return -errno;
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            // Saved first, as close() may overwrite errno. Without a DIR the descriptor still
            // belongs to this method.
            const int e = errno;
            ::close(fd);
            return -e;
        }
        // readdir returns null both at the end and on an error; only errno tells them apart, so it
        // has to start at 0.
        errno = 0;
        while (const struct dirent *d = ::readdir(dir)) {
            const char *n = d->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                continue;
            // Some file systems report DT_UNKNOWN here, so the type is a hint and not a certainty.
            items.push_back({QByteArray(n), d->d_type});
        }
        const int e = errno;
        ::closedir(dir);
        return -e;
    }

    // Makes the destination share the source's data blocks. It works only within one file system
    // that supports this; otherwise the error is returned.
    int cloneFile(int srcFd, int dstFd) override { return result(::ioctl(dstFd, FICLONE, srcFd)); }

    // The null offsets make the kernel use and advance both descriptors' own positions, so
    // repeated calls continue where the last one stopped. It may copy less than `length`; 0 means
    // the end of the source.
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

    // May write fewer bytes than asked; the count is returned, and the rest is up to the caller.
    qint64 write(int fd, const void *buffer, size_t length) override
    {
        ssize_t n;
        do
            n = ::write(fd, buffer, length);
        while (n < 0 && errno == EINTR);
        return result64(n);
    }

    int fsync(int fd) override { return result(::fsync(fd)); }
    int syncFileSystem(int fd) override { return result(::syncfs(fd)); }

    int makeFolderAt(int dirFd, const QByteArray &name, mode_t mode) override
    {
        return result(::mkdirat(dirFd, name.constData(), mode));
    }

    int symlinkAt(const QByteArray &target, int dirFd, const QByteArray &name) override
    {
        return result(::symlinkat(target.constData(), dirFd, name.constData()));
    }

    int readLinkAt(int dirFd, const QByteArray &name, QByteArray &target) override
    {
        QByteArray buf(256, Qt::Uninitialized);
        for (;;) {
            const ssize_t n = ::readlinkat(dirFd, name.constData(), buf.data(), size_t(buf.size()));
            if (n < 0)
                return -errno;
            // readlinkat cuts a long target without an error, so a completely filled buffer counts
            // as too short. It grows from 256 to 1024, 4096 and so on; the last try has 4 MiB, and
            // after that the method gives up. `target` is set only on success.
            if (n < buf.size()) {
                buf.truncate(n);
                target = buf;
                return 0;
            }
            if (buf.size() > (1 << 20))
                return -ENAMETOOLONG;
            buf.resize(buf.size() * 4);
        }
    }

    int makeNodeAt(int dirFd, const QByteArray &name, mode_t mode, dev_t device) override
    {
        return result(::mknodat(dirFd, name.constData(), mode, device));
    }

    int changeMode(int fd, mode_t mode) override { return result(::fchmod(fd, mode)); }

    // Follows a symbolic link and changes its target, unlike setTimesAt, which changes the link
    // itself.
    int changeModeAt(int dirFd, const QByteArray &name, mode_t mode) override
    {
        return result(::fchmodat(dirFd, name.constData(), mode, 0));
    }

    int setTimes(int fd, const struct timespec times[2]) override { return result(::futimens(fd, times)); }

    int setTimesAt(int dirFd, const QByteArray &name, const struct timespec times[2]) override
    {
        return result(::utimensat(dirFd, name.constData(), times, AT_SYMLINK_NOFOLLOW));
    }

    int setTimesOfTarget(int dirFd, const QByteArray &name, const struct timespec times[2]) override
    {
        return result(::utimensat(dirFd, name.constData(), times, 0));
    }

    int renameNoReplace(int oldDirFd, const QByteArray &oldName, int newDirFd, const QByteArray &newName) override
    {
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
        // These codes can mean that the flag is not supported. EINVAL also comes from moving a
        // folder into itself; the plain rename at the end of checkedRename then fails in the same
        // way.
        if (e != EINVAL && e != ENOSYS && e != EOPNOTSUPP)
            return -e;
        return checkedRename(oldDirFd, oldName, newDirFd, newName);
    }

    int renameReplace(int oldDirFd, const QByteArray &oldName, int newDirFd, const QByteArray &newName) override
    {
        return result(::renameat(oldDirFd, oldName.constData(), newDirFd, newName.constData()));
    }

    // `folder` must match the entry: AT_REMOVEDIR removes only empty folders, and without it a
    // folder is refused.
    int removeAt(int dirFd, const QByteArray &name, bool folder) override
    {
        return result(::unlinkat(dirFd, name.constData(), folder ? AT_REMOVEDIR : 0));
    }

    int moveToTrash(const QString &path, QString &reason, QString &trashedAs) override
    {
        // QFile speaks UTF-8 names only: a name carrying other bytes would
        // reach it as a different name.
        if (QFile::encodeName(path) != encodeFileName(path)) {
            reason = QStringLiteral("名前に UTF-8 でない文字が含まれています");
            return -EILSEQ;
        }
        // QFile falls back to a "files" folder under the process's current
        // folder, and calls that a success, when it cannot set up the home
        // trash. So the home trash is made ready here first, and a trash
        // folder that is a symbolic link is not used at all.
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (data.isEmpty() || !QDir().mkpath(data)) {
            reason = QStringLiteral("ごみ箱のフォルダーを作成できません");
            return -ENOENT;
        }
        const QByteArray trash = encodeFileName(data) + "/Trash";
        // The parent comes first, because mkdir creates one level only. Mode 0700 keeps the trash
        // private to the user.
        for (const QByteArray &dir : {trash, trash + "/files", trash + "/info"}) {
            struct stat st {};
            if (::lstat(dir.constData(), &st) != 0 && ::mkdir(dir.constData(), 0700) != 0) {
                reason = QStringLiteral("ごみ箱のフォルダーを作成できません");
                return -errno;
            }
            // Looked up again because the entry may have existed already as a link or a plain
            // file. lstat does not follow links, so a link to a folder fails the S_ISDIR test.
            if (::lstat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                reason = S_ISLNK(st.st_mode) ? QStringLiteral("ごみ箱のフォルダーがシンボリックリンクのため使えません")
                                             : QStringLiteral("ごみ箱のフォルダーがありません");
                return -ENOTDIR;
            }
        }
        QFile file(path);
        if (!file.moveToTrash()) {
            reason = QStringLiteral("ごみ箱に移動できません");
            return -EPERM;
        }
        // After a successful move Qt sets fileName() to the place in the trash. A relative name
        // there reveals the fallback folder described above.
        if (!file.fileName().startsWith(u'/')) {
            // Strayed after all: put it back where it was.
            ::renameat2(AT_FDCWD, encodeFileName(file.fileName()).constData(), AT_FDCWD, encodeFileName(path).constData(),
                        RENAME_NOREPLACE);
            reason = QStringLiteral("ごみ箱に移動できません");
            return -EIO;
        }
        trashedAs = file.fileName();
        return 0;
    }

    // Returns -ENOENT unless the path lies directly in a "files" folder and both the entry and its
    // info file exist. An entry already at the destination is not overwritten.
    int restoreFromTrash(const QString &trashedAs, const QString &destination) override
    {
        const qsizetype slash = trashedAs.lastIndexOf(u'/');
        const QString filesDir = trashedAs.left(slash);
        if (!filesDir.endsWith(QStringLiteral("/files")))
            return -ENOENT;
        // "/x/Trash/files/a.txt" has the folder "/x/Trash/files"; dropping 5 characters leaves
        // "/x/Trash/", which gives "/x/Trash/info/a.txt.trashinfo".
        const QByteArray info = encodeFileName(filesDir.chopped(5) + QStringLiteral("info/") + trashedAs.mid(slash + 1)
                                               + QStringLiteral(".trashinfo"));
        struct stat st {};
        if (::lstat(info.constData(), &st) != 0 || ::lstat(encodeFileName(trashedAs).constData(), &st) != 0)
            return -ENOENT;
        const int r = renameNoReplace(AT_FDCWD, encodeFileName(trashedAs), AT_FDCWD, encodeFileName(destination));
        // Removed only after the move worked, so that a failed restore leaves the trash entry
        // complete.
        if (r == 0)
            ::unlink(info.constData());
        return r;
    }

private:
    // For file systems without RENAME_NOREPLACE. A hard link fails when the
    // name is taken, atomically; where links are not offered either (folders,
    // FAT), a look-up just before the rename is the best there is.
    static int checkedRename(int oldDirFd, const QByteArray &oldName, int newDirFd, const QByteArray &newName)
    {
        struct stat st {};
        if (fstatat(oldDirFd, oldName.constData(), &st, AT_SYMLINK_NOFOLLOW) < 0)
            return -errno;
        // Folders cannot be hard-linked, so they go straight to the look-up.
        if (!S_ISDIR(st.st_mode)) {
            if (::linkat(oldDirFd, oldName.constData(), newDirFd, newName.constData(), 0) == 0) {
                if (::unlinkat(oldDirFd, oldName.constData(), 0) == 0)
                    return 0;
                // The old name could not be removed, so the new link is taken back and the file
                // does not end up under two names. errno is saved before the second unlink can
                // change it.
                const int e = errno;
                ::unlinkat(newDirFd, newName.constData(), 0);
                return -e;
            }
            if (errno == EEXIST) {
                if (oldName != newName && sameEntry(oldDirFd, oldName, newDirFd, newName))
                    return result(::renameat(oldDirFd, oldName.constData(), newDirFd, newName.constData()));
                return -EEXIST;
            }
            // These codes mean that no link can be made here, though a rename may still work.
            // Other errors are final.
            if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
                return -errno;
        }
        struct stat taken {};
        // A match with the entry itself does not count as taken, which lets a folder change only
        // the case of its name where case is ignored.
        if (fstatat(newDirFd, newName.constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0
            && !(taken.st_dev == st.st_dev && taken.st_ino == st.st_ino))
            return -EEXIST;
        return result(::renameat(oldDirFd, oldName.constData(), newDirFd, newName.constData()));
    }
};

} // namespace

// One instance for the whole program, created on first use. It has no fields, so callers share no
// state through it.
std::shared_ptr<FileOpsSystem> systemFileOps()
{
    static const std::shared_ptr<FileOpsSystem> ops = std::make_shared<SystemFileOps>();
    return ops;
}

} // namespace zelk::platform
