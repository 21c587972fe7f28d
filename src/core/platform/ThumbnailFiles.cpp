/*
 * Reads the status of thumbnail sources and creates, replaces and removes files in the cache. Both
 * functions that create a file call makePrivateFolders first, then try random hidden names with
 * O_EXCL, so an existing file or link is never opened by mistake. writeCacheFile fills such a file
 * and renames it into place, while makeCacheTempFile leaves it empty for the caller. No state is
 * kept between calls.
 */
#include "core/platform/ThumbnailFiles.h"

#include "core/platform/FileNames.h"
#include "core/platform/SafeWrite.h"
#include "core/platform/StatPass.h"

#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace zelk::platform {

namespace {

// Loops because write may take only part of the bytes; `done` marks where the next call resumes.
// Empty input returns 0 without a write.
int writeWhole(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        done += n;
    }
    return 0;
}

} // namespace

std::optional<ThumbnailSourceStatus> thumbnailSourceStatus(const QString &path)
{
    if (!path.startsWith(u'/'))
        return std::nullopt;
    const QByteArray bytes = encodeFileName(path);
    struct stat st = {};
    if (::stat(bytes.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    ThumbnailSourceStatus status;
    status.mtime = qint64(st.st_mtim.tv_sec);
    status.size = qint64(st.st_size);
    struct statfs fs = {};
    // When statfs fails, the file counts as local.
    status.remote = ::statfs(bytes.constData(), &fs) == 0 && isRemoteFileSystem(long(fs.f_type));
    return status;
}

int makePrivateFolders(const QString &folder)
{
    if (!folder.startsWith(u'/'))
        return -EINVAL;
    QByteArray bytes = encodeFileName(folder);
    // With a trailing slash left on, the last slash would give the same folder as its own parent.
    // A lone "/" stays.
    while (bytes.size() > 1 && bytes.endsWith('/'))
        bytes.chop(1);
    struct stat st = {};
    if (::stat(bytes.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : -ENOTDIR;
    const qsizetype slash = bytes.lastIndexOf('/');
    // Recurses until a folder exists, then creates on the way back: with only "/a" present,
    // "/a/b/c" makes "/a/b" and then "/a/b/c". A slash at 0 means the parent is the root.
    if (slash > 0) {
        const int parent = makePrivateFolders(decodeFileName(bytes.left(slash)));
        if (parent < 0)
            return parent;
    }
    // EEXIST means someone else made it since the stat above.
    if (::mkdir(bytes.constData(), 0700) != 0 && errno != EEXIST)
        return -errno;
    return 0;
}

int writeCacheFile(const QString &folder, const QByteArray &name, const QByteArray &bytes)
{
    const int made = makePrivateFolders(folder);
    if (made < 0)
        return made;
    QByteArray dir = encodeFileName(folder);
    if (!dir.endsWith('/'))
        dir += '/';
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = dir + partFileName(name);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return -errno;
    }
    if (fd < 0)
        return -EEXIST;
    int r = writeWhole(fd, bytes);
    // The umask may have taken bits from the mode given to open; this sets exactly 0600.
    if (r == 0 && ::fchmod(fd, 0600) != 0)
        r = -errno;
    // Close can report a late write error, so it counts as failure, but an earlier error is kept.
    if (::close(fd) != 0 && r == 0)
        r = -errno;
    if (r == 0 && ::rename(temp.constData(), (dir + name).constData()) != 0)
        r = -errno;
    if (r != 0)
        ::unlink(temp.constData());
    return r;
}

std::optional<QString> makeCacheTempFile(const QString &folder, const QByteArray &suffix)
{
    if (makePrivateFolders(folder) < 0)
        return std::nullopt;
    QByteArray dir = encodeFileName(folder);
    if (!dir.endsWith('/'))
        dir += '/';
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = ".zelk-thumbnailer-";
        // The -1 leaves out the terminating NUL, so the index runs from 0 to 35.
        for (int i = 0; i < 10; ++i)
            name += alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))];
        name += suffix;
        const int fd = ::open((dir + name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return decodeFileName(dir + name);
        }
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

void removeCacheFile(const QString &path)
{
    ::unlink(encodeFileName(path).constData());
}

} // namespace zelk::platform
