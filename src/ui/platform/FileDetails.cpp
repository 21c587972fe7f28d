/*
 * Reads one file system entry into a FileDetails value. readFileDetails asks statx about the entry
 * itself and, when that is a symbolic link, asks again about its target, whose answer then
 * supplies the size, mode, ids and times. The helpers turn the numeric ids into names and read the
 * link's text. A failure of the first statx ends the read with only the error set; later failures
 * leave a fallback value instead.
 */
#include "ui/platform/FileDetails.h"

#include "core/platform/FileNames.h"

#include <QByteArray>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk::platform {

namespace {

FileTime timeOf(const struct statx_timestamp &t)
{
    return {true, qint64(t.tv_sec), long(t.tv_nsec)};
}

// The buffer size the user database asks for, with room to grow.
long startBufferSize(int name)
{
    // sysconf gives -1 where the system sets no limit, so the size is only a first guess and the
    // callers grow it.
    const long n = ::sysconf(name);
    return n > 0 ? n : 1024;
}

QString userName(uid_t uid)
{
    std::vector<char> buffer(size_t(startBufferSize(_SC_GETPW_R_SIZE_MAX)));
    for (;;) {
        struct passwd pw = {};
        struct passwd *found = nullptr;
        // The name is stored inside buffer, so it is copied out before buffer goes. ERANGE means
        // too small: from 1024 bytes, ten doublings reach 1 MiB, and another ERANGE there falls
        // through to the number.
        const int rc = ::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (size_t(1) << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc == 0 && found && found->pw_name)
            return QString::fromLocal8Bit(found->pw_name);
        // An id without an account is no error for getpwuid_r: it returns 0 and leaves found null.
        return QString::number(uid);
    }
}

QString groupName(gid_t gid)
{
    std::vector<char> buffer(size_t(startBufferSize(_SC_GETGR_R_SIZE_MAX)));
    for (;;) {
        struct group gr = {};
        struct group *found = nullptr;
        const int rc = ::getgrgid_r(gid, &gr, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (size_t(1) << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc == 0 && found && found->gr_name)
            return QString::fromLocal8Bit(found->gr_name);
        return QString::number(gid);
    }
}

QString readLinkText(const QByteArray &path)
{
    std::vector<char> buffer(256);
    for (;;) {
        // readlink adds no terminating NUL and cuts a long target silently, so a full buffer may
        // hold only part of it. A target of 256 bytes fills the first buffer and is read again
        // with 512.
        const ssize_t n = ::readlink(path.constData(), buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (size_t(n) < buffer.size())
            return decodeFileName(buffer.data(), n);
        if (buffer.size() >= (size_t(1) << 16))
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

constexpr unsigned kWanted = STATX_BASIC_STATS | STATX_BTIME;

} // namespace

FileDetails readFileDetails(const QString &path)
{
    FileDetails d;
    const QByteArray bytes = encodeFileName(path);

    struct statx own = {};
    if (::statx(AT_FDCWD, bytes.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kWanted, &own) != 0) {
        d.error = errno;
        return d;
    }
    // Starts as the link's own data, which stays in place when the target cannot be read.
    struct statx st = own;
    if (S_ISLNK(own.stx_mode)) {
        d.isLink = true;
        d.linkTarget = readLinkText(bytes);
        struct statx target = {};
        if (::statx(AT_FDCWD, bytes.constData(), AT_NO_AUTOMOUNT, kWanted, &target) == 0)
            st = target;
        else
            d.dangling = true;
    }

    d.isDir = S_ISDIR(st.stx_mode);
    d.size = d.isDir ? 0 : qint64(st.stx_size);
    d.mode = st.stx_mode;
    d.uid = st.stx_uid;
    d.gid = st.stx_gid;
    d.owner = userName(d.uid);
    d.group = groupName(d.gid);
    // A file system that keeps no creation time leaves the bit clear (and
    // some report a zero time with it set: taken as unknown too).
    if ((st.stx_mask & STATX_BTIME) && (st.stx_btime.tv_sec != 0 || st.stx_btime.tv_nsec != 0))
        d.birth = timeOf(st.stx_btime);
    d.modified = timeOf(st.stx_mtime);
    d.accessed = timeOf(st.stx_atime);
    d.changed = timeOf(st.stx_ctime);
    const uid_t me = ::geteuid();
    // A mode change follows the link, so a dangling one has nothing to change.
    d.mayChangeMode = !d.dangling && (me == 0 || me == d.uid);
    return d;
}

} // namespace zelk::platform
